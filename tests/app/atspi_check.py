#!/usr/bin/python3
"""Reads the running window over AT-SPI as a screen reader does: finds each control by its name
and role, presses a button through its action, walks the grid with the keyboard (xdotool) and
reads which tile is focused and selected, and follows Tab through every control.

    atspi_check.py WINDOW_ID OUT_FOLDER

Writes OUT_FOLDER/atspi-tree.txt (the window's tree) and OUT_FOLDER/focused-tile.png."""

import subprocess
import sys
import time

import pyatspi

window_id, out = sys.argv[1], sys.argv[2]
failures = []


def fail(text):
    failures.append(text)
    print("atspi-check: " + text, file=sys.stderr)


def wait_for(condition, seconds=15):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    return condition()


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "orvell-lumidrop":
            return app
    return None


def walk(node, depth=0):
    yield node, depth
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)


def find(root, role, name):
    for node, _ in walk(root):
        if node.getRoleName() == role and node.name == name:
            return node
    return None


def states(node):
    state = node.getState()
    return {pyatspi.stateToString(s) for s in state.getStates()}


def tree_text(root):
    lines = []
    for node, depth in walk(root):
        shown = sorted(states(node) & {"checked", "selected", "focused", "focusable", "enabled",
                                       "showing"})
        lines.append("%s[%s] %r %s" % ("  " * depth, node.getRoleName(), node.name, " ".join(shown)))
    return "\n".join(lines) + "\n"


def focused(root):
    """The control that has the keyboard: a list's current item says "focused" whether or not its
    list has the keyboard, so items count only through their list (focused_item)."""
    found = [node for node, _ in walk(root)
             if "focused" in states(node) and node.getRoleName() != "list item"]
    return found[-1] if found else None


def focused_item(parent):
    for i in range(parent.childCount):
        item = parent.getChildAtIndex(i)
        if item is not None and "focused" in states(item):
            return item
    return None


def described(node):
    return "%s %r" % (node.getRoleName(), node.name) if node is not None else "nothing"


def finish():
    """Leaves the tree as the check last read it, whether or not it passed."""
    with open(out + "/atspi-tree.txt", "w") as tree:
        tree.write(tree_text(app))
    sys.exit(1 if failures else 0)


def keys(*names):
    subprocess.run(["xdotool", "key", "--window", window_id, "--delay", "50", *names], check=True)


app = wait_for(application)
if app is None:
    sys.exit("atspi-check: the application is not on the accessibility bus")
frame = wait_for(lambda: app.childCount and app.getChildAtIndex(0))
grid = wait_for(lambda: find(frame, "list", "Camera Roll"))
if grid is None or not wait_for(lambda: grid.childCount == 6):
    fail("no grid named Camera Roll with the demo's six photos")
    finish()

# The keyboard starts on the grid, where the arrow keys and Space act.
start = described(wait_for(lambda: focused(frame)))
if start != "list 'Camera Roll'":
    fail("the window starts with %s focused, expected the grid" % start)

# Every control by its name and role.
expected = [
    ("push button", "Minimize"), ("push button", "Help"), ("push button", "Close"),
    ("push button", "File"), ("push button", "Photo Library"), ("push button", "Camera Roll"),
    ("push button", "Copy"), ("status bar", "Photos in iPhone Camera."),
    ("panel", "Select Albums"), ("list", "Select Albums"), ("list", "Camera Roll"),
    ("panel", "backup resolution"), ("panel", "backup format"),
    ("radio button", "Full Resolution"), ("radio button", "120*160"), ("radio button", "76*76"),
    ("radio button", "55*55"), ("radio button", "Jpeg"), ("radio button", "BMP"),
    ("list item", "IMG_0001.JPG"), ("list item", "IMG_0006.JPG"),
]
for role, name in expected:
    if find(frame, role, name) is None:
        fail("no %s named %r" % (role, name))
for name in ("Full Resolution", "Jpeg"):
    radio = find(frame, "radio button", name)
    if radio is not None and "checked" not in states(radio):
        fail("the radio button %r is not checked" % name)

# A button pressed through its action: the Photo Library opens, and the grid says so.
library = find(frame, "push button", "Photo Library")
action = library.queryAction()
print("actions:", [action.getName(i) for i in range(action.nActions)])
press = [i for i in range(action.nActions) if action.getName(i).lower() == "press"]
if not press:
    fail("the Photo Library button offers no Press action")
else:
    action.doAction(press[0])
grid = wait_for(lambda: find(frame, "list", "Photo Library"))
if grid is None or not wait_for(lambda: grid.childCount == 12):
    fail("the Photo Library's grid with twelve photos did not come")
    finish()

# The grid from the keyboard: focus it; the first Right lands on the first tile in view, two more
# on the third tile; Space selects it, Shift+Down extends the range to the tile below it (the grid
# has eight columns).
grid.queryComponent().grabFocus()
if not wait_for(lambda: "focused" in states(grid)):
    fail("the grid did not take the focus")
keys("Right", "Right", "Right")
tile = wait_for(lambda: focused_item(grid))
if tile is None or tile.getIndexInParent() != 2:
    fail("Right three times focused %r, expected the third tile" % (tile and tile.name))
keys("space")
if not wait_for(lambda: "selected" in states(grid.getChildAtIndex(2))):
    fail("Space did not select the focused tile")
keys("shift+Down")
wait_for(lambda: "selected" in states(grid.getChildAtIndex(10)))
selected = [i for i in range(grid.childCount) if "selected" in states(grid.getChildAtIndex(i))]
if selected != list(range(2, 11)):
    fail("Shift+Down selected %s, expected tiles 2 to 10" % selected)
subprocess.run(["import", "-window", window_id, out + "/focused-tile.png"], check=True)

# Tab reaches every control, in order, and comes back to the grid.
reached = []
before = described(focused(frame))
for _ in range(30):
    keys("Tab")
    # The focus moves when the window has taken the key: wait for it to leave the control before.
    now = described(wait_for(lambda: described(focused(frame)) != before and focused(frame)))
    if now in ("nothing", before):
        fail("Tab left %s focused" % now)
        break
    reached.append(now)
    before = now
    if now == "list 'Photo Library'":
        break
print("atspi-check: Tab reaches " + ", ".join(reached))
for role, name in [("push button", "Minimize"), ("push button", "Help"), ("push button", "Close"),
                   ("push button", "File"), ("push button", "Photo Library"),
                   ("push button", "Camera Roll"), ("list", "Select Albums"),
                   ("radio button", "Full Resolution"), ("radio button", "55*55"),
                   ("radio button", "BMP"), ("push button", "Copy"), ("list", "Photo Library")]:
    if "%s %r" % (role, name) not in reached:
        fail("Tab never reached the %s %r" % (role, name))

finish()
