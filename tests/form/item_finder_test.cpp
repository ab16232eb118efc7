// Finding an item: the search field on the item tab row filters the shown list by No, NameK
// and NameE; Enter, the arrow keys and double-clicks act on the core's rows as on the whole
// list; Escape and another tab show every row again.
#include "form/form_fixture.h"

#include "form/form_bindings.h"
#include "form/item_finder.h"
#include "items/item_table.h"

#include <QTabBar>
#include <QTest>

// Failures print the text.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace velmora::test {
namespace {

constexpr int kAllList = 1003;
constexpr int kNoEdit = 1015;
constexpr int kNameKEdit = 1035;
constexpr int kApply = 1062;

class ItemFinderTest : public FormTest
{
protected:
    void SetUp() override
    {
        Start(tool);
        Import();
        finder = view->Finder();
        ASSERT_NE(finder, nullptr);
        ASSERT_TRUE(finder->isVisible());
    }
    void Find(const QString& text)
    {
        finder->setFocus();
        finder->selectAll();
        QTest::keyClick(finder, Qt::Key_Delete);
        // Hangul comes through the input method, which offscreen Qt has not: typed whole.
        if (!text.isEmpty() && text.front().unicode() >= 0x80) {
            finder->setText(text);
            emit finder->textEdited(text);
        } else {
            QTest::keyClicks(finder, text);
        }
    }
    // The No of every row the list shows, in order.
    QStringList ShownNos(int listId) const
    {
        QStringList nos;
        for (int row = 0; row < Rows(listId); ++row)
            if (!List(listId)->isRowHidden(row))
                nos.append(Cell(listId, row, 0));
        return nos;
    }

    CItemFinder* finder = nullptr;
};

TEST_F(ItemFinderTest, ShowsTheRowsWhoseNoOrNamesHoldTheTextInAnyLetterCase)
{
    const int all = Rows(kAllList);
    const struct
    {
        QString text;
        QStringList nos;
    } cases[] = {
        {"ring", {"7001", "7002", "7003", "7004", "7005"}},
        {"RiNg", {"7001", "7002", "7003", "7004", "7005"}},
        {QString::fromUtf16(u"반지"), {"7001", "7002", "7003", "7004", "7005"}},
        {"100", {"1001", "1002", "1003", "1004", "1005", "1006", "1007", "1008", "1001"}},
        {"plate h", {"2003"}},
        {"zzz", {}},
    };
    for (const auto& c : cases) {
        Find(c.text);
        EXPECT_EQ(ShownNos(kAllList), c.nos) << c.text.toStdString();
        EXPECT_EQ(finder->HiddenRows(), all - int(c.nos.size()));
        // The list keeps every row and its number; only the view hides them.
        EXPECT_EQ(Rows(kAllList), all);
    }
    QTest::keyClick(finder, Qt::Key_Escape);
    EXPECT_TRUE(finder->text().isEmpty());
    EXPECT_EQ(ShownNos(kAllList).size(), all);
}

TEST_F(ItemFinderTest, EnterArrowsAndDoubleClickActOnTheCoreRowFound)
{
    // "Ice Ring" stands in All row 26, far from the first shown row.
    Find("ice r");
    ASSERT_EQ(ShownNos(kAllList), QStringList{"7002"});
    QTest::keyClick(finder, Qt::Key_Return);
    EXPECT_EQ(Edit(kNameKEdit)->text(), QString::fromUtf16(u"얼음 반지"));
    EXPECT_EQ(view->Session().items.selectedItemRow, 26);
    EXPECT_TRUE(finder->hasFocus());

    // Down moves to the next row found, skipping the hidden ones; Enter shows it.
    Find("leather");
    QTest::keyClick(finder, Qt::Key_Down);
    QTest::keyClick(finder, Qt::Key_Down);
    QTest::keyClick(finder, Qt::Key_Return);
    EXPECT_EQ(Edit(kNoEdit)->text(), "3002");
    EXPECT_EQ(view->Session().items.selectedItemRow, 12);

    // A double-click on the fourth row shown hits the core's own row.
    DoubleClick(kAllList, 20);
    EXPECT_EQ(Edit(kNoEdit)->text(), "5002");
    EXPECT_EQ(view->Session().items.selectedItemRow, 20);
    EXPECT_EQ(view->Session().items.All().FirstSelectedRow(), 20);

    // Escape shows every row, the one found still selected and in sight.
    finder->setFocus();
    QTest::keyClick(finder, Qt::Key_Escape);
    EXPECT_EQ(finder->HiddenRows(), 0);
    EXPECT_EQ(view->Session().items.All().FirstSelectedRow(), 20);
    EXPECT_TRUE(List(kAllList)->viewport()->rect().intersects(
        List(kAllList)->visualRect(List(kAllList)->model()->index(20, 0))));
}

TEST_F(ItemFinderTest, TypingUnselectsWhatItHidesSoDeleteCannotTakeAHiddenRow)
{
    DoubleClick(kAllList, 0); // 1001 Old Dagger
    ASSERT_EQ(view->Session().items.All().FirstSelectedRow(), 0);
    const int rows = Rows(kAllList);
    Find("ring");
    EXPECT_EQ(view->Session().items.All().FirstSelectedRow(), -1);
    Click(1064); // 삭제
    EXPECT_EQ(Rows(kAllList), rows);
    EXPECT_EQ(Cell(kAllList, 0, 0), "1001");
}

TEST_F(ItemFinderTest, TheRowBeingEditedStaysShownAndAnotherTabIsFilteredAnew)
{
    Find("boots");
    ASSERT_EQ(ShownNos(kAllList), (QStringList{"6001", "6003"}));
    DoubleClick(kAllList, 24); // 6003 Plate Boots
    Type(1036, "Plate Sabatons");
    Click(kApply);
    // Edited out of the filter, but it is the row being worked on.
    EXPECT_EQ(Cell(kAllList, 24, 2), "Plate Sabatons");
    EXPECT_EQ(ShownNos(kAllList), (QStringList{"6001", "6003"}));

    ClickTab(int(ItemCategory::Foot));
    const int feet = kItemListIds[int(ItemCategory::Foot)];
    EXPECT_EQ(ShownNos(feet), (QStringList{"6001"}));
    // The list left behind shows every row again.
    EXPECT_EQ(ShownNos(kAllList).size(), Rows(kAllList));
    DoubleClick(feet, 0);
    EXPECT_EQ(Edit(1036)->text(), "Leather Boots");
}

TEST_F(ItemFinderTest, CtrlFGoesToTheFieldWhichSitsOnTheTabRowClearOfTheTabs)
{
    Edit(kNoEdit)->setFocus();
    QTest::keyClick(Edit(kNoEdit), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(finder->hasFocus());
    const auto* tabs = view->Get<DialogTabControl>(kTabControlId);
    const QTabBar* bar = tabs->TabBar();
    EXPECT_EQ(finder->parentWidget(), tabs);
    EXPECT_LE(finder->geometry().bottom(), bar->height());
    EXPECT_LE(finder->geometry().right(), tabs->width());
    EXPECT_GT(finder->geometry().left(), bar->tabRect(bar->count() - 1).right());
    // Tab reaches it too, just before the item lists (KeyboardTest).
    EXPECT_TRUE(finder->focusPolicy() & Qt::TabFocus);
}

} // namespace
} // namespace velmora::test
