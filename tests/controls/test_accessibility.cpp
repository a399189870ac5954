// The skinned controls as assistive tools see them, through Qt's accessibility interfaces (what
// the AT-SPI bridge reads on a desktop).
#include "ControlsTestSupport.h"
#include "controls/ControlAccessibility.h"
#include "controls/IPTButton.h"
#include "controls/IPTButtonSmall.h"
#include "controls/SunPanel.h"
#include "controls/XP_Button_Small.h"
#include "controls/XP_GroupBox.h"
#include "controls/XP_RadioBox.h"

#include <QAccessible>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace lumidrop {
namespace {

// One row of the table-driven test: a factory that builds the control, and the role, name,
// description, action names and checkable and checked state its accessible interface must report.
// checkable and checked default to false, so only the radio box rows spell them out.
struct Case {
    const char* what;
    // The factory gets the fixture's window as parent and returns the new control; the loop
    // deletes it again once its row is checked.
    std::function<QWidget*(QWidget* window)> make;
    QAccessible::Role role;
    QString name;
    QString description;
    QStringList actions;
    bool checkable = false;
    bool checked = false;
};

class ControlAccessibility : public ::testing::Test {
protected:
    void SetUp() override {
        test::controlsApp();
        installControlAccessibility();
        window = std::make_unique<QWidget>();
        window->resize(400, 200);
    }

    std::unique_ptr<QWidget> window;
};

// Builds a skinned button of the given type as a child of window and sets its caption. It returns
// a plain QWidget* so every row's factory has the same signature.
template <typename Button>
QWidget* button(QWidget* window, const QString& caption) {
    auto* b = new Button(window);
    b->setCaption(caption);
    return b;
}

TEST_F(ControlAccessibility, EachControlHasItsRoleNameStateAndActions) {
    // The action names come from Qt's own accessors rather than literal strings, so the comparison
    // holds whatever text Qt uses for them.
    const QString press = QAccessibleActionInterface::pressAction();
    const QString setFocus = QAccessibleActionInterface::setFocusAction();
    const QString showMenu = QAccessibleActionInterface::showMenuAction();
    const std::vector<Case> cases{
        {"a button named by its caption, without its accelerator's &",
         [](QWidget* w) { return button<TIPTButton>(w, QStringLiteral("&Copy")); },
         QAccessible::Button,
         "Copy",
         "",
         {press, setFocus}},
        {"the small button of the album group",
         [](QWidget* w) { return button<TXP_ButtonSmall>(w, QStringLiteral("Camera Roll")); },
         QAccessible::Button,
         "Camera Roll",
         "",
         {press, setFocus}},
        {"a picture button without a caption is named by its hint",
         [](QWidget* w) {
             auto* b = new TIPTButtonSmall(w);
             b->setToolTip(QStringLiteral("Minimize"));
             return b;
         },
         QAccessible::Button,
         "Minimize",
         "",
         {press, setFocus}},
        {"a name given for assistive tools comes first; the hint then describes",
         [](QWidget* w) {
             auto* b = new TIPTButtonSmall(w);
             b->setToolTip(QStringLiteral("http://www.example.org/help"));
             b->setAccessibleName(QStringLiteral("Help"));
             return b;
         },
         QAccessible::Button,
         "Help",
         "http://www.example.org/help",
         {press, setFocus}},
        {"a disabled button offers no press, its hint says why",
         [](QWidget* w) {
             QWidget* b = button<TIPTButton>(w, QStringLiteral("Copy"));
             b->setToolTip(QStringLiteral("Select photos first"));
             b->setEnabled(false);
             return b;
         },
         QAccessible::Button,
         "Copy",
         "Select photos first",
         {}},
        {"a radio box, not checked",
         [](QWidget* w) {
             auto* r = new TXP_RadioBox(w);
             r->setCaption(QStringLiteral("&BMP"));
             return r;
         },
         QAccessible::RadioButton,
         "BMP",
         "",
         {press, setFocus},
         true,
         false},
        {"a radio box, checked",
         [](QWidget* w) {
             auto* r = new TXP_RadioBox(w);
             r->setCaption(QStringLiteral("Jpeg"));
             r->setChecked(true);
             return r;
         },
         QAccessible::RadioButton,
         "Jpeg",
         "",
         {press, setFocus},
         true,
         true},
        {"a group box",
         [](QWidget* w) {
             auto* g = new TXP_GroupBox(w);
             g->setCaption(QStringLiteral("backup format"));
             return g;
         },
         QAccessible::Grouping,
         "backup format",
         "",
         {}},
        {"the status line, named by its whole text when the caption is cut",
         [](QWidget* w) {
             auto* p = new TSunPanel(w);
             p->setObjectName(QStringLiteral("Notifier"));
             p->resize(120, 24);
             p->setFitsCaption(true);
             p->setCaption(QStringLiteral("12 photos in album Photo Library and more"));
             return p;
         },
         QAccessible::StatusBar,
         "12 photos in album Photo Library and more",
         "",
         {}},
        {"the File menu button",
         [](QWidget* w) {
             auto* p = new TSunPanel(w);
             p->setObjectName(QStringLiteral("PanelSelect"));
             p->setFocusPolicy(Qt::StrongFocus);
             p->setCaption(QStringLiteral("&File"));
             return p;
         },
         QAccessible::ButtonMenu,
         "File",
         "",
         {showMenu, setFocus}},
        {"a plain panel",
         [](QWidget* w) { return new TSunPanel(w); },
         QAccessible::Pane,
         "",
         "",
         {}},
    };
    // Each row is checked in the same way: build, query the interface, compare role, Name and
    // Description texts, the two state bits, then the action names joined with ", ". Because the
    // lists are joined in order, the order matters too, e.g. press must come before setFocus.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget* control = c.make(window.get());
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(control);
        // An ASSERT failure returns from the whole test function, so rows after a failing one are
        // not checked.
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->role(), c.role);
        EXPECT_EQ(a->text(QAccessible::Name), c.name);
        EXPECT_EQ(a->text(QAccessible::Description), c.description);
        const QAccessible::State state = a->state();
        EXPECT_EQ(bool(state.checkable), c.checkable);
        EXPECT_EQ(bool(state.checked), c.checked);
        QAccessibleActionInterface* actions = a->actionInterface();
        // Rows that expect no actions still need an action interface; their empty list is compared
        // as an empty joined string.
        ASSERT_NE(actions, nullptr);
        EXPECT_EQ(actions->actionNames().join(", "), c.actions.join(", "));
        // Deleting the control also takes it out of the window, so each row starts with only its
        // own control present.
        delete control;
    }
}

// The press action must behave like a click: on a button it emits clicked once; on a radio box it
// checks the box, shows in the accessible checked state and emits clicked; on a disabled button it
// emits nothing.
TEST_F(ControlAccessibility, PressActsAsAClick) {
    auto* copy = new TIPTButton(window.get());
    copy->setCaption(QStringLiteral("Copy"));
    auto* jpeg = new TXP_RadioBox(window.get());
    jpeg->setCaption(QStringLiteral("Jpeg"));
    QSignalSpy copyClicks(copy, &TIPTButton::clicked);
    QSignalSpy jpegClicks(jpeg, &TXP_RadioBox::clicked);
    const QString press = QAccessibleActionInterface::pressAction();

    QAccessible::queryAccessibleInterface(copy)->actionInterface()->doAction(press);
    EXPECT_EQ(copyClicks.size(), 1);
    QAccessibleInterface* radio = QAccessible::queryAccessibleInterface(jpeg);
    radio->actionInterface()->doAction(press);
    EXPECT_TRUE(jpeg->isChecked());
    // The state is read from the interface after the action, so this checks that it follows the
    // widget's new checked value.
    EXPECT_TRUE(radio->state().checked);
    EXPECT_EQ(jpegClicks.size(), 1);

    // Disabled, a press does nothing, as a click would not.
    copy->setEnabled(false);
    QAccessible::queryAccessibleInterface(copy)->actionInterface()->doAction(press);
    // Still 1, the count left by the first press.
    EXPECT_EQ(copyClicks.size(), 1);
}

// The panel named PanelSelect offers showMenu rather than press. Its effect is measured by
// counting the mouse presses that reach the panel, because the window opens its menu on that
// press.
TEST_F(ControlAccessibility, ShowMenuPressesTheMenuButton) {
    auto* file = new TSunPanel(window.get());
    file->setObjectName(QStringLiteral("PanelSelect"));
    file->setCaption(QStringLiteral("File"));
    file->resize(90, 20);
    // The window opens its File menu on the panel's press, as it does for a click.
    struct PressCount : QObject {
        int presses = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::MouseButtonPress)
                ++presses;
            return false;
        }
    } counter;
    file->installEventFilter(&counter);
    QAccessible::queryAccessibleInterface(file)->actionInterface()->doAction(
        QAccessibleActionInterface::showMenuAction());
    EXPECT_EQ(counter.presses, 1);
}

}  // namespace
}  // namespace lumidrop
