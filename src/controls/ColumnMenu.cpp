/*
 * Builds a QMenu whose only entry is a QWidgetAction holding one panel. The panel's horizontal
 * layout holds one vertical layout per column, a sunken bar between neighbouring columns, and each
 * item is a flat QPushButton that mirrors its QAction. FItems records each item's column and row,
 * which cellOf, itemButton and the keyboard handling search in order. The menu filters key presses
 * on its buttons: arrows move focus through moveFocus, while Enter, Return, Space and clicks go
 * through choose.
 */
#include "controls/ColumnMenu.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <cstdlib>

namespace lumidrop {

TColumnMenu::TColumnMenu(QWidget* parent) : QMenu(parent) {
    FPanel = new QWidget(this);
    FPanel->setObjectName(QStringLiteral("ColumnMenuPanel"));
    FColumns = new QHBoxLayout(FPanel);
    FColumns->setContentsMargins(2, 2, 2, 2);
    FColumns->setSpacing(2);
    FPanelAction = new QWidgetAction(this);
    FPanelAction->setDefaultWidget(FPanel);
    QMenu::addAction(FPanelAction);
    // The items' texts may have changed since the menu last measured its panel (captions are set
    // after the menu is built): a change of the panel's action has it measured anew.
    connect(this, &QMenu::aboutToShow, this, [this] {
        FPanel->adjustSize();
        // Changing the data makes the action emit changed, which has QMenu lay itself out again
        // with the newly measured panel; the counter only has to differ from its last value.
        FPanelAction->setData(FPanelAction->data().toInt() + 1);
    });
    FPanel->setStyleSheet(
        QStringLiteral("QPushButton { border: none; padding: 4px 18px 4px 18px; text-align: left;"
                       " background: transparent; }"
                       "QPushButton:hover, QPushButton:focus { background: palette(highlight);"
                       " color: palette(highlighted-text); }"
                       "QPushButton:disabled { background: transparent; color: palette(mid); }"));
}

void TColumnMenu::addItem(QAction* action, bool startsColumn) {
    // The first item always opens a column, even without startsColumn; a bar goes in only before
    // the second and later columns.
    if (startsColumn || FColumnLayouts.isEmpty()) {
        if (!FColumnLayouts.isEmpty()) {
            auto* bar = new QFrame(FPanel);
            bar->setFrameShape(QFrame::VLine);
            bar->setFrameShadow(QFrame::Sunken);
            FColumns->addWidget(bar);
        }
        auto* column = new QVBoxLayout;
        column->setSpacing(0);
        // Each column ends in a stretch, so a short column keeps its buttons at the top.
        column->addStretch(1);
        FColumns->addLayout(column);
        FColumnLayouts << column;
    }
    QVBoxLayout* column = FColumnLayouts.last();
    auto* button = new QPushButton(FPanel);
    button->setObjectName(action->objectName() + QStringLiteral("Item"));
    button->setFlat(true);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setFocusPolicy(Qt::StrongFocus);
    button->installEventFilter(this);
    // follow copies text, enabled and visible state; it runs now and again on every change of the
    // action, with the button as the connection's context, so the connection ends when the button
    // is deleted.
    const auto follow = [action, button] {
        button->setText(action->text());
        button->setEnabled(action->isEnabled());
        button->setVisible(action->isVisible());
    };
    follow();
    connect(action, &QAction::changed, button, follow);
    connect(button, &QPushButton::clicked, this, [this, action] { choose(action); });
    // Enter and Space choose through the menu's own handling, not the button's.
    button->setAutoDefault(false);
    // Inserting before the stretch makes row the number of buttons already in the column: an empty
    // column has count 1 (the stretch alone), so its first button gets row 0 and the next row 1.
    const int row = column->count() - 1;  // above the closing stretch
    column->insertWidget(row, button);
    // The column index is that of the last layout, e.g. 1 once a second column has been started.
    FItems.append({action, button, int(FColumnLayouts.size()) - 1, row});
    updateSize();
}

std::optional<QPoint> TColumnMenu::cellOf(const QAction* action) const {
    for (const Item& item : FItems)
        if (item.action == action)
            return QPoint(item.column, item.row);
    return std::nullopt;
}

QPushButton* TColumnMenu::itemButton(const QAction* action) const {
    for (const Item& item : FItems)
        if (item.action == action)
            return item.button;
    return nullptr;
}

void TColumnMenu::choose(QAction* action) {
    // The menu goes first: the action may open a dialog of its own.
    close();
    // A disabled action only closes the menu.
    if (action->isEnabled())
        action->trigger();
}

void TColumnMenu::updateSize() {
    // The menu itself takes its size from the panel's when it is first shown.
    FPanel->adjustSize();
}

void TColumnMenu::showEvent(QShowEvent* event) {
    QMenu::showEvent(event);
    for (const Item& item : FItems) {
        // Focus goes to the first enabled, visible item in insertion order, so the arrow keys work
        // as soon as the menu opens.
        if (item.button->isEnabled() && item.button->isVisible()) {
            item.button->setFocus(Qt::PopupFocusReason);
            break;
        }
    }
}

void TColumnMenu::moveFocus(const Item& from, int columns, int rows) {
    // The nearest usable item in that direction: down or up the column, or the same row (or the
    // last one) of the next column.
    const Item* best = nullptr;
    for (const Item& item : FItems) {
        if (!item.button->isEnabled() || !item.button->isVisible())
            continue;
        // For a vertical move only items in the same column on the requested side count: (item.row
        // - from.row) * rows is positive below for rows 1 and above for rows -1. For a horizontal
        // move any item in the neighbouring column counts, and the nearest row wins, e.g. from row
        // 3 into a column holding rows 0 and 1, row 1 is chosen. On equal distances the earlier
        // item in FItems stays.
        if (rows != 0 && item.column == from.column && (item.row - from.row) * rows > 0) {
            if (!best || std::abs(item.row - from.row) < std::abs(best->row - from.row))
                best = &item;
        } else if (columns != 0 && item.column == from.column + columns) {
            if (!best || std::abs(item.row - from.row) < std::abs(best->row - from.row))
                best = &item;
        }
    }
    // With nothing usable in that direction, focus stays where it is.
    if (best)
        best->button->setFocus(Qt::TabFocusReason);
}

bool TColumnMenu::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QMenu::eventFilter(watched, event);
    const Item* from = nullptr;
    for (const Item& item : FItems)
        if (item.button == watched)
            from = &item;
    // Key presses on anything other than an item button go on to QMenu.
    if (!from)
        return QMenu::eventFilter(watched, event);
    // Handled keys return true so the button never sees them; any other key goes on to
    // QMenu::eventFilter.
    switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Up:
            moveFocus(*from, 0, -1);
            return true;
        case Qt::Key_Down:
            moveFocus(*from, 0, 1);
            return true;
        case Qt::Key_Left:
            moveFocus(*from, -1, 0);
            return true;
        case Qt::Key_Right:
            moveFocus(*from, 1, 0);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            choose(from->action);
            return true;
        default:
            return QMenu::eventFilter(watched, event);
    }
}

}  // namespace lumidrop
