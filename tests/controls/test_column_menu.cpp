/*
 * Tests that TColumnMenu lays its actions out in columns, keeps each item button in step with its
 * action, closes before it triggers a chosen action, and moves focus with the arrow keys. The
 * fixture adds seven actions in order, flags only the last to start a new column, and disables
 * "Stop" so that keyboard navigation has an item to skip. Each test that shows the menu first
 * makes the window active, then pops the menu up and waits until it is exposed. Geometry, focus
 * and input are only checked after that point.
 */
#include "ControlsTestSupport.h"
#include "controls/ColumnMenu.h"

#include <QAction>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>
#include <memory>

namespace lumidrop {
namespace {

// The File menu's shape: six items in the first column, "Help" alone at the top of the second.
class ColumnMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::controlsApp();
        window = std::make_unique<QWidget>();
        menu = new TColumnMenu(window.get());
        for (const char* text : {"Copy", "Stop", "Select All", "Invert Select", "Clear Select",
                                 "Check Update", "Help"}) {
            auto* action = new QAction(QString::fromLatin1(text), menu);
            // The flag is true only for "Help", because actions.size() is still 6 when it is
            // added. The append comes after addItem, so the count does not yet include the current
            // action.
            menu->addItem(action, actions.size() == 6);
            actions << action;
        }
        // This is disabled after its button exists, so the test checks that the button follows
        // later changes to the action. The arrow-key test relies on this item being passed over.
        actions[1]->setEnabled(false);
    }
    // i indexes the actions in the order they were added, so 6 is "Help".
    QPushButton* button(int i) const { return menu->itemButton(actions[i]); }

    std::unique_ptr<QWidget> window;
    TColumnMenu* menu = nullptr;
    QList<QAction*> actions;
};

TEST_F(ColumnMenuTest, AnItemCanStartTheSecondColumn) {
    // cellOf returns (column, row): the first six actions fill rows 0 to 5 of column 0.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(menu->cellOf(actions[i]), QPoint(0, i)) << i;
    EXPECT_EQ(menu->cellOf(actions[6]), QPoint(1, 0));

    ASSERT_TRUE(test::showActive(window.get()));
    menu->popup(window->mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    // Side by side: Help level with Copy, right of every item of the first column.
    const QRect copy(button(0)->mapTo(menu, QPoint()), button(0)->size());
    const QRect help(button(6)->mapTo(menu, QPoint()), button(6)->size());
    EXPECT_EQ(help.top(), copy.top());
    for (int i = 0; i < 6; ++i) {
        const QRect item(button(i)->mapTo(menu, QPoint()), button(i)->size());
        // QRect::right() is left + width - 1, so a strict greater-than means Help does not overlap
        // any pixel of the first column.
        EXPECT_GT(help.left(), item.right()) << i;
        EXPECT_TRUE(menu->rect().contains(item)) << i;
    }
    EXPECT_TRUE(menu->rect().contains(help));
    EXPECT_EQ(button(6)->text(), "Help");
    EXPECT_FALSE(button(1)->isEnabled());
    // Enabling the action while the menu is open must re-enable its button straight away.
    actions[1]->setEnabled(true);
    EXPECT_TRUE(button(1)->isEnabled());
    menu->close();
}

TEST_F(ColumnMenuTest, ChoosingClosesTheMenuThenTriggersTheAction) {
    ASSERT_TRUE(test::showActive(window.get()));
    bool openWhenTriggered = true;
    QObject::connect(actions[6], &QAction::triggered,
                     [&] { openWhenTriggered = menu->isVisible(); });
    QSignalSpy help(actions[6], &QAction::triggered);
    menu->popup(window->mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QTest::mouseClick(button(6), Qt::LeftButton);
    EXPECT_EQ(help.count(), 1);
    EXPECT_FALSE(openWhenTriggered);
    EXPECT_FALSE(menu->isVisible());
}

TEST_F(ColumnMenuTest, ArrowKeysMoveBetweenItemsAndColumns) {
    ASSERT_TRUE(test::showActive(window.get()));
    QSignalSpy selectAll(actions[2], &QAction::triggered);
    menu->popup(window->mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    // The first item takes focus when the menu pops up.
    EXPECT_TRUE(button(0)->hasFocus());
    QTest::keyClick(button(0), Qt::Key_Right);
    // Right from row 0 of column 0 lands on row 0 of column 1, which only "Help" occupies.
    EXPECT_TRUE(button(6)->hasFocus());
    QTest::keyClick(button(6), Qt::Key_Left);
    EXPECT_TRUE(button(0)->hasFocus());
    QTest::keyClick(button(0), Qt::Key_Down);  // "Stop" is disabled: passed over
    EXPECT_TRUE(button(2)->hasFocus());
    QTest::keyClick(button(2), Qt::Key_Return);
    EXPECT_EQ(selectAll.count(), 1);
    EXPECT_FALSE(menu->isVisible());
}

}  // namespace
}  // namespace lumidrop
