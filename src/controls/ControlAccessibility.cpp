/*
 * Gives the skinned controls accessibility interfaces. Once installed, controlFactory maps four
 * class names to interfaces built on SkinnedAccessible, which names a control by its accessible
 * name, caption or hint and offers the press or show-menu action of its kind. Buttons press
 * through click, radio boxes report and set their checked state, group boxes are plain groupings,
 * and panels take their role from their object name. The two notify functions send Qt
 * accessibility events about a changed name or checked state, only while accessibility is active.
 */
#include "controls/ControlAccessibility.h"

#include "controls/SkinButtonBase.h"
#include "controls/SkinRules.h"
#include "controls/SunPanel.h"
#include "controls/XP_GroupBox.h"
#include "controls/XP_RadioBox.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QVariant>
#include <QWidget>

namespace lumidrop {

namespace {

// The name of a skinned control: the name given for assistive tools, else its caption, else its
// hint (the title bar's picture buttons).
QString controlName(const QWidget& widget) {
    // The caption is read as the "Caption" property, with its accelerator marks removed by
    // withoutAccelerators; an empty name and caption leave the hint.
    if (!widget.accessibleName().isEmpty())
        return widget.accessibleName();
    const QString caption = withoutAccelerators(widget.property("Caption").toString());
    if (!caption.isEmpty())
        return caption;
    return widget.toolTip();
}

// What every skinned control shares: its name, its role, and the press action of its kind.
class SkinnedAccessible : public QAccessibleWidget {
public:
    SkinnedAccessible(QWidget* widget, QAccessible::Role role, const QString& action = {})
        : QAccessibleWidget(widget, role), action_(action) {}

    // The kind's action is listed first, and only while the widget is enabled, so a disabled
    // control offers it to no assistive tool.
    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (!action_.isEmpty() && widget()->isEnabled())
            names.prepend(action_);
        return names;
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return controlName(*widget());
        // An explicit accessible description wins; otherwise the hint serves as the description
        // unless it only repeats the name.
        if (t == QAccessible::Description && widget()->accessibleDescription().isEmpty()) {
            // A hint that says more than the name (a cut caption's whole text, why Copy is off).
            const QString hint = widget()->toolTip();
            return hint == controlName(*widget()) ? QString() : hint;
        }
        return QAccessibleWidget::text(t);
    }

private:
    QString action_;
};

class ButtonAccessible : public SkinnedAccessible {
public:
    explicit ButtonAccessible(QWidget* widget)
        : SkinnedAccessible(widget, QAccessible::Button,
                            QAccessibleActionInterface::pressAction()) {}

    // The cast holds because the factory builds ButtonAccessible only for a TSkinButtonBase class
    // name.
    void doAction(const QString& name) override {
        if (name == pressAction() && widget()->isEnabled())
            static_cast<TSkinButtonBase*>(widget())->click();
        else
            QAccessibleWidget::doAction(name);
    }
};

class RadioAccessible : public SkinnedAccessible {
public:
    explicit RadioAccessible(QWidget* widget)
        : SkinnedAccessible(widget, QAccessible::RadioButton,
                            QAccessibleActionInterface::pressAction()) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        // checkable is always set; checked follows the radio box itself.
        s.checked = static_cast<const TXP_RadioBox*>(widget())->isChecked();
        return s;
    }

    void doAction(const QString& name) override {
        // Pressing only checks, so pressing a checked radio box leaves it checked.
        if (name == pressAction() && widget()->isEnabled())
            static_cast<TXP_RadioBox*>(widget())->setChecked(true);
        else
            QAccessibleWidget::doAction(name);
    }
};

// The status line, the File menu button and the plain panels.
QAccessible::Role panelRole(const QWidget& panel) {
    // "Notifier" is the status bar, "PanelSelect" a menu button, and any other object name a plain
    // pane.
    const QString name = panel.objectName();
    if (name == QLatin1String("Notifier"))
        return QAccessible::StatusBar;
    if (name == QLatin1String("PanelSelect"))
        return QAccessible::ButtonMenu;
    return QAccessible::Pane;
}

class PanelAccessible : public SkinnedAccessible {
public:
    // Only the menu-button panel gets an action, showMenuAction; other panels get none.
    explicit PanelAccessible(QWidget* widget)
        : SkinnedAccessible(widget, panelRole(*widget),
                            panelRole(*widget) == QAccessible::ButtonMenu
                                ? QAccessibleActionInterface::showMenuAction()
                                : QString()) {}

    QString text(QAccessible::Text t) const override {
        // A panel's caption as drawn is cut; assistive tools get it whole.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            const QString hint = widget()->toolTip();
            const QString caption = static_cast<const TSunPanel*>(widget())->Caption();
            return hint.isEmpty() ? withoutAccelerators(caption) : hint;
        }
        return SkinnedAccessible::text(t);
    }

    void doAction(const QString& name) override {
        // The File menu opens as a click on it does.
        if (name == showMenuAction() && role() == QAccessible::ButtonMenu) {
            // A left-button press at the panel's centre, sent straight to the widget, goes through
            // the panel's own mouse handling.
            const QPointF centre = QRectF(widget()->rect()).center();
            QMouseEvent press(QEvent::MouseButtonPress, centre, widget()->mapToGlobal(centre),
                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(widget(), &press);
            return;
        }
        QAccessibleWidget::doAction(name);
    }
};

// Non-widgets and other classes give null, leaving them to Qt's other interfaces.
QAccessibleInterface* controlFactory(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    if (className == QLatin1String("lumidrop::TSkinButtonBase"))
        return new ButtonAccessible(widget);
    if (className == QLatin1String("lumidrop::TXP_RadioBox"))
        return new RadioAccessible(widget);
    if (className == QLatin1String("lumidrop::TXP_GroupBox"))
        return new SkinnedAccessible(widget, QAccessible::Grouping);
    if (className == QLatin1String("lumidrop::TSunPanel"))
        return new PanelAccessible(widget);
    return nullptr;
}

}  // namespace

void installControlAccessibility() {
    // Qt keeps a factory once, however often it is installed.
    QAccessible::installFactory(controlFactory);
}

void notifyAccessibleNameChanged(QWidget& control) {
    // Without an active accessibility client no event is built.
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(&control, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void notifyAccessibleCheckedChanged(QWidget& control) {
    if (!QAccessible::isActive())
        return;
    // The change event names the flag that changed, not its new value; a reader asks state() for
    // that.
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(&control, changed);
    QAccessible::updateAccessibility(&event);
}

}  // namespace lumidrop
