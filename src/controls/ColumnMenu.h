#pragma once

#include <QList>
#include <QMenu>
#include <QPoint>

#include <optional>

class QAction;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;
class QWidgetAction;

namespace lumidrop {

// A popup menu whose items stand in columns side by side, a bar between them: an item can start a
// new column (as "Help" starts the File menu's second column). Qt's own menu breaks into columns
// only where the screen ends, so the items are buttons on one panel the menu shows. An item
// follows its action's text and enabled state; choosing it closes the menu first, then triggers
// the action. The arrow keys move between items (left and right between columns), Enter or Space
// chooses, Escape closes.
class TColumnMenu : public QMenu {
    Q_OBJECT
public:
    explicit TColumnMenu(QWidget* parent = nullptr);

    // Adds action below the last item, or at the top of a new column.
    void addItem(QAction* action, bool startsColumn = false);

    // The column and row (from 0) of an action's item; nothing when it has none.
    std::optional<QPoint> cellOf(const QAction* action) const;
    // The button that shows an action's item.
    QPushButton* itemButton(const QAction* action) const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Item {
        QAction* action;
        QPushButton* button;
        int column;
        int row;
    };
    void choose(QAction* action);
    void moveFocus(const Item& from, int columns, int rows);
    void updateSize();

    QWidget* FPanel = nullptr;
    QWidgetAction* FPanelAction = nullptr;
    QHBoxLayout* FColumns = nullptr;
    QList<QVBoxLayout*> FColumnLayouts;
    QList<Item> FItems;
};

}  // namespace lumidrop
