// The keyboard reaches every control of the form: Tab and Shift+Tab go through them in the
// template's order, lists included, and the arrow keys move within a list.
#include "form/form_fixture.h"

#include "form/form_bindings.h"
#include "form/item_finder.h"

#include <QApplication>
#include <QTest>

namespace velmora::test {
namespace {

class KeyboardTest : public FormTest
{
protected:
    // The controls Tab stops at, in order: the template's tab stops as shown now, with the
    // item search just before the item list it searches.
    std::vector<QWidget*> Chain() const
    {
        std::vector<QWidget*> chain;
        for (QWidget* widget : view->Controls().inOrder) {
            if (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisible() ||
                !widget->isEnabled())
                continue;
            if (widget == view->Control(kItemListIds[view->Session().items.currentTab]))
                chain.push_back(view->Finder());
            chain.push_back(widget);
        }
        return chain;
    }
    static QString Name(QWidget* widget)
    {
        return widget ? widget->objectName() : QStringLiteral("(none)");
    }
};

TEST_F(KeyboardTest, TabAndShiftTabGoThroughEveryControlInTemplateOrderListsIncluded)
{
    Start(tool);
    Import();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    for (int tab : {int(ItemCategory::All), int(ItemCategory::Ring)}) {
        ClickTab(tab);
        const std::vector<QWidget*> chain = Chain();
        ASSERT_GT(chain.size(), 50u);
        for (std::size_t i = 0; i < chain.size(); ++i) {
            QWidget* next = chain[(i + 1) % chain.size()];
            QWidget* previous = chain[(i + chain.size() - 1) % chain.size()];
            chain[i]->setFocus(Qt::OtherFocusReason);
            ASSERT_EQ(QApplication::focusWidget(), chain[i]) << Name(chain[i]).toStdString();
            QTest::keyClick(chain[i], Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), next)
                << "Tab from " << Name(chain[i]).toStdString() << " reached "
                << Name(QApplication::focusWidget()).toStdString() << ", not "
                << Name(next).toStdString();
            chain[i]->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(chain[i], Qt::Key_Backtab, Qt::ShiftModifier);
            EXPECT_EQ(QApplication::focusWidget(), previous)
                << "Shift+Tab from " << Name(chain[i]).toStdString() << " reached "
                << Name(QApplication::focusWidget()).toStdString() << ", not "
                << Name(previous).toStdString();
        }
    }
    // Within a list the arrow keys move.
    QTableView* all = List(kItemListIds[0]);
    ClickTab(0);
    ClickRow(kItemListIds[0], 2);
    QTest::keyClick(all, Qt::Key_Down);
    EXPECT_EQ(all->currentIndex().row(), 3);
    EXPECT_EQ(QApplication::focusWidget(), all);
    // Enter picks the row selected, in the image list too.
    ClickRow(kImageListId, 2);
    PressEnter(List(kImageListId));
    EXPECT_EQ(view->Session().images.selectedImageRow, 2);
    EXPECT_EQ(Edit(1103)->text(), Cell(kImageListId, 2, 1));
}

} // namespace
} // namespace velmora::test
