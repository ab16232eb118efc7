// The lists sorted by a click on a caption: numbers as numbers, texts by the collator, up, down
// and back to the table's order, in the view alone. The core's rows keep their numbers: a
// pick, Apply, Delete, the selection and the finder act on the row the designer sees, and an
// operation keeps the order asked for.
#include "form/form_fixture.h"

#include "form/form_bindings.h"
#include "form/item_finder.h"
#include "items/item_table.h"

#include <QHeaderView>
#include <QTest>

namespace velmora::test {
namespace {

constexpr int kAllList = 1003;
constexpr int kWeaponList = 1001;
constexpr int kApply = 1062;
constexpr int kDelete = 1064;
constexpr int kAtkEdit = 1039;
constexpr int kAtk = int(ItemColumn::Atk);
constexpr int kNameE = int(ItemColumn::NameE);

class ListSortTest : public FormTest
{
protected:
    void SetUp() override
    {
        Start(tool);
        Import();
    }
    void ClickCaption(int listId, int column)
    {
        QHeaderView* header = List(listId)->horizontalHeader();
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    }
    // A column's cells as the list shows them, top to bottom.
    QStringList Shown(int listId, int column) const
    {
        QStringList cells;
        for (int row = 0; row < Rows(listId); ++row)
            if (!List(listId)->isRowHidden(row))
                cells.append(Cell(listId, row, column));
        return cells;
    }
    // The same column in the table's own order.
    QStringList InTable(int category, int column) const
    {
        const ItemTable& table = view->Session().items.tables[std::size_t(category)];
        QStringList cells;
        for (int row = 0; row < table.RowCount(); ++row)
            cells.append(QString::fromStdU16String(table.Cell(row, column)));
        return cells;
    }
    int TableRow(int listId, int viewRow) const { return view->Lists().TableRow(listId, viewRow); }
};

std::vector<double> Numbers(const QStringList& cells)
{
    std::vector<double> values;
    for (const QString& cell : cells)
        values.push_back(cell.toDouble());
    return values;
}

TEST_F(ListSortTest, ACaptionSortsUpThenDownThenGivesTheTablesOrderBack)
{
    const QStringList tableOrder = InTable(0, kAtk);
    ClickCaption(kAllList, kAtk);
    std::vector<double> atk = Numbers(Shown(kAllList, kAtk));
    // As numbers: "5" before "18", which as texts it would follow.
    EXPECT_TRUE(std::is_sorted(atk.begin(), atk.end()));
    EXPECT_TRUE(List(kAllList)->horizontalHeader()->isSortIndicatorShown());
    ClickCaption(kAllList, kAtk);
    atk = Numbers(Shown(kAllList, kAtk));
    EXPECT_TRUE(std::is_sorted(atk.rbegin(), atk.rend()));
    ClickCaption(kAllList, kAtk);
    EXPECT_EQ(Shown(kAllList, kAtk), tableOrder);
    EXPECT_FALSE(List(kAllList)->horizontalHeader()->isSortIndicatorShown());

    // Texts by the collator, letter case aside; equal cells keep the table's order.
    ClickCaption(kAllList, kNameE);
    const QStringList names = Shown(kAllList, kNameE);
    for (int i = 1; i < names.size(); ++i)
        EXPECT_LE(names[i - 1].compare(names[i], Qt::CaseInsensitive), 0) << names[i].toStdString();
    // The table itself is as it was, and so is every other tab's list.
    EXPECT_EQ(InTable(0, kAtk), tableOrder);
    // The item lists are one list to the designer: the weapon tab is sorted the same way.
    ClickTab(int(ItemCategory::Weapon));
    const QStringList weapons = Shown(kWeaponList, kNameE);
    EXPECT_TRUE(
        std::is_sorted(weapons.begin(), weapons.end(), [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        }));
}

TEST(SortedTableModel, CellsOrderEmptyThenNumbersByValueThenTexts)
{
    // "inf" is a word; "apple" goes before "Banana", letter case aside.
    const QStringList ordered = {"", "-2", "1.5", "10", "apple", "Banana", "inf", "나무"};
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    for (int i = 0; i < ordered.size(); ++i)
        for (int j = 0; j < ordered.size(); ++j)
            EXPECT_EQ(SortedTableModel::CellLess(ordered[i], ordered[j], collator), i < j)
                << ordered[i].toStdString() << " / " << ordered[j].toStdString();
}

TEST_F(ListSortTest, APickApplyAndDeleteActOnTheRowShownAndKeepTheOrder)
{
    ClickCaption(kAllList, kAtk);
    ClickCaption(kAllList, kAtk); // down: the strongest first
    const int top = TableRow(kAllList, 0);
    ASSERT_NE(top, 0);
    const QString topNo = Cell(kAllList, 0, 0);
    DoubleClick(kAllList, 0);
    EXPECT_EQ(view->Session().items.selectedItemRow, top);
    EXPECT_EQ(Edit(1015)->text(), topNo);

    // An Apply that makes it the weakest: it goes to the bottom, the list stays sorted down,
    // the core wrote the row picked and the pick follows it.
    Type(kAtkEdit, "-100");
    Click(kApply);
    EXPECT_EQ(QString::fromStdU16String(view->Session().items.All().Cell(top, kAtk)), "-100");
    EXPECT_EQ(Cell(kAllList, Rows(kAllList) - 1, 0), topNo);
    std::vector<double> atk = Numbers(Shown(kAllList, kAtk));
    EXPECT_TRUE(std::is_sorted(atk.rbegin(), atk.rend()));
    EXPECT_EQ(view->Session().items.selectedItemRow, top);

    // Delete removes the row highlighted in the view, whichever row of the table it is.
    const int second = TableRow(kAllList, 1);
    const std::u16string secondNo = view->Session().items.All().Cell(second, 0);
    const int before = Rows(kAllList);
    ClickRow(kAllList, 1);
    EXPECT_TRUE(view->Session().items.All().IsSelected(second));
    Click(kDelete);
    EXPECT_EQ(Rows(kAllList), before - 1);
    for (int row = 0; row < view->Session().items.All().RowCount(); ++row)
        EXPECT_NE(view->Session().items.All().Cell(row, 0), secondNo);
    atk = Numbers(Shown(kAllList, kAtk));
    EXPECT_TRUE(std::is_sorted(atk.rbegin(), atk.rend()));
    EXPECT_TRUE(List(kAllList)->horizontalHeader()->isSortIndicatorShown());
}

TEST_F(ListSortTest, TheViewsSelectionAndTheTablesAreOneStateThroughTheOrder)
{
    ClickCaption(kAllList, kNameE);
    QTableView* all = List(kAllList);
    ClickRow(kAllList, 2);
    QTest::mouseClick(all->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      all->visualRect(all->model()->index(4, 0)).center());
    const ItemTable& table = view->Session().items.All();
    std::set<int> expected = {TableRow(kAllList, 2), TableRow(kAllList, 3), TableRow(kAllList, 4)};
    for (int row = 0; row < table.RowCount(); ++row)
        EXPECT_EQ(table.IsSelected(row), expected.count(row) == 1) << row;
    // The core's selection shows at the rows that show its rows.
    view->Run([&] { view->Session().items.tables[0].SelectOnly({7}); });
    const int shownAt = view->Lists().ViewRow(kAllList, 7);
    for (int row = 0; row < Rows(kAllList); ++row)
        EXPECT_EQ(all->selectionModel()->isRowSelected(row), row == shownAt) << row;
}

TEST_F(ListSortTest, TheFinderHidesAndEntersTheRowsTheDesignerSees)
{
    ClickCaption(kAllList, kAtk);
    ClickCaption(kAllList, kAtk);
    CItemFinder* finder = view->Finder();
    finder->setFocus();
    QTest::keyClicks(finder, "dagger");
    const ItemTable& table = view->Session().items.All();
    for (int row = 0; row < Rows(kAllList); ++row)
        EXPECT_EQ(List(kAllList)->isRowHidden(row),
                  !ItemRowMatches(table, TableRow(kAllList, row), "dagger"))
            << row;
    // Enter shows the first row found as the list shows them.
    int first = 0;
    while (List(kAllList)->isRowHidden(first))
        ++first;
    QTest::keyClick(finder, Qt::Key_Return);
    EXPECT_EQ(view->Session().items.selectedItemRow, TableRow(kAllList, first));
    EXPECT_EQ(Edit(1015)->text(), Cell(kAllList, first, 0));
}

} // namespace
} // namespace velmora::test
