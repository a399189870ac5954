#pragma once

class QMouseEvent;
class QWidget;

namespace lumidrop {

// Moves a borderless window with the pointer through the window manager, from the button press
// that starts the move.
//
// A window manager that frames the window can leave Qt with a stale idea of where the window is
// (the place read while the frame was still being put in place); Qt then places dialogs over the
// wrong spot and starts the move from it, so the window jumps by the difference. The press's
// screen position, which the display server gives, minus its place in the window is where the
// window really is: Qt is told that first.
void startWindowMove(QWidget& window, const QMouseEvent& press);

// A borderless window with rounded corners (its mask) keeps them clear of its background. X11
// cuts the window to the mask; Wayland has no window shapes (the mask only keeps the pointer off
// the corners), so there the window is drawn on a transparent surface and the artwork's own clear
// corners show through. Call before the window is first shown.
void keepCornersClear(QWidget& window);

// Whether windows are placed by a Wayland compositor: the program cannot place them, nor read
// where they are.
bool compositorPlacesWindows();

// Puts the window where it shows centred on its screen's available area (the halvings truncated),
// before it is first shown, so that the window manager places it there from the start.
void centreOnScreen(QWidget& window);

}  // namespace lumidrop
