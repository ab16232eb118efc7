// Whole texts in the lists: after an import every column fits its cells and its caption (within
// a cap), a double-click on a caption's edge fits that column whole, and a width the designer
// drags is shared by the nine item lists and kept by caption; the stat summary's labels and
// the drop-down lists' entries are whole.
#include "form/form_fixture.h"

#include "form/form_bindings.h"
#include "items/item_table.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QSignalSpy>
#include <QStyleOptionHeader>
#include <QTest>

namespace velmora::test {
namespace {

constexpr int kAllList = 1003;
constexpr int kWeaponList = 1001;
constexpr int kNameE = int(ItemColumn::NameE);

class ListColumnsTest : public FormTest
{
protected:
    void SetUp() override
    {
        Start(tool);
        Import();
    }
    // What a cell's text needs inside its column, as the delegate lays it out.
    static int Needed(QTableView* list, const QString& text)
    {
        const int margin =
            2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
        return list->fontMetrics().horizontalAdvance(text) + margin;
    }
    static int CaptionNeeded(QTableView* list, int column)
    {
        QHeaderView* header = list->horizontalHeader();
        return header->fontMetrics().horizontalAdvance(
                   list->model()->headerData(column, Qt::Horizontal).toString()) +
               2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    }
    int Cap() const { return view->Controls().units.X(FormLists::kFitCapUnits); }
    QPoint Edge(QHeaderView* header, int column) const
    {
        return {header->sectionViewportPosition(column) + header->sectionSize(column) - 1,
                header->height() / 2};
    }
    void Drag(QHeaderView* header, int column, int by)
    {
        const QPoint from = Edge(header, column);
        QTest::mousePress(header->viewport(), Qt::LeftButton, {}, from);
        QTest::mouseMove(header->viewport(), from + QPoint(by / 2, 0));
        QTest::mouseMove(header->viewport(), from + QPoint(by, 0));
        QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, from + QPoint(by, 0));
    }
};

TEST_F(ListColumnsTest, AfterAnImportEveryCellAndCaptionIsWhole)
{
    for (const int id : {kAllList, kWeaponList, kImageListId}) {
        QTableView* list = List(id);
        for (int c = 0; c < list->model()->columnCount(); ++c) {
            SCOPED_TRACE(list->model()->headerData(c, Qt::Horizontal).toString().toStdString());
            EXPECT_GE(list->columnWidth(c), CaptionNeeded(list, c));
            for (int row = 0; row < Rows(id); ++row)
                EXPECT_GE(list->columnWidth(c), Needed(list, Cell(id, row, c))) << row;
            // The nine lists are as wide, column for column.
            if (id == kWeaponList) {
                EXPECT_EQ(list->columnWidth(c), List(kAllList)->columnWidth(c));
            }
        }
    }
    // The stat summary's labels too; its values take the rest.
    QTableView* stats = List(kStatListId);
    for (int row = 0; row < Rows(kStatListId); ++row)
        EXPECT_GE(stats->columnWidth(0), Needed(stats, Cell(kStatListId, row, 0))) << row;
    EXPECT_EQ(stats->columnWidth(0) + stats->columnWidth(1), stats->viewport()->width());
}

TEST_F(ListColumnsTest, AVeryLongTextIsFittedWithinTheCapAndWholeOnADoubleClick)
{
    const QString longName = QString("A Name Long Enough To Pass Any Sensible Column ").repeated(3);
    DoubleClick(kAllList, 1);
    Type(1036, longName);
    Click(1062);
    Import();
    QTableView* all = List(kAllList);
    EXPECT_EQ(all->columnWidth(kNameE), Cap());
    EXPECT_LT(all->columnWidth(kNameE), Needed(all, longName));

    // Asked for, the column shows it whole, as far as the list is wide.
    QSignalSpy designer(&view->Lists(), &FormLists::DesignerWidthsChanged);
    QHeaderView* header = all->horizontalHeader();
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, Edge(header, kNameE));
    EXPECT_EQ(all->columnWidth(kNameE),
              std::min(Needed(all, longName) + 1 + int(all->showGrid()), all->viewport()->width()));
    EXPECT_EQ(List(kWeaponList)->columnWidth(kNameE), all->columnWidth(kNameE));
    EXPECT_EQ(designer.count(), 1);
    EXPECT_EQ(view->Lists().DesignerWidths(FormLists::kItems).value("NameE"),
              all->columnWidth(kNameE));
}

TEST_F(ListColumnsTest, AWidthTheDesignerDragsIsSharedAndOutlivesTheNextImport)
{
    QTableView* all = List(kAllList);
    const int before = all->columnWidth(kNameE);
    Drag(all->horizontalHeader(), kNameE, 40);
    EXPECT_EQ(all->columnWidth(kNameE), before + 40);
    EXPECT_EQ(List(kWeaponList)->columnWidth(kNameE), before + 40);
    const QHash<QString, int> set = view->Lists().DesignerWidths(FormLists::kItems);
    EXPECT_EQ(set, (QHash<QString, int>{{"NameE", before + 40}}));
    // A new import fits the others again; the designer's stays.
    Import();
    EXPECT_EQ(all->columnWidth(kNameE), before + 40);
    // A tab switch rebuilds the weapon list: its widths come back with it.
    ClickTab(int(ItemCategory::Weapon));
    EXPECT_EQ(List(kWeaponList)->columnWidth(kNameE), before + 40);
    EXPECT_EQ(List(kWeaponList)->columnWidth(0), all->columnWidth(0));
    // The view's own resizes (the summary's stretching last column) are not the designer's.
    view->resize(view->size() + QSize(50, 0));
    QApplication::processEvents();
    EXPECT_TRUE(view->Lists().DesignerWidths(FormLists::kStats).isEmpty());
}

TEST_F(ListColumnsTest, WidthsFromAnEarlierSessionComeWithTheColumns)
{
    Start(tool);
    view->Lists().SetDesignerWidths(FormLists::kItems, {{"NameK", 177}, {"Nothing", 9}});
    view->Lists().SetDesignerWidths(FormLists::kCharacters, {{"NameE", 123}});
    EXPECT_EQ(List(kCharacterListId)->columnWidth(2), 123);
    Import();
    EXPECT_EQ(List(kAllList)->columnWidth(int(ItemColumn::NameK)), 177);
    EXPECT_EQ(List(1009)->columnWidth(int(ItemColumn::NameK)), 177);
}

TEST_F(ListColumnsTest, ADropDownListIsWideEnoughForItsLongestEntry)
{
    // Equipment names are longer than their 45-unit boxes.
    for (const int id : {1055, 1052, 1034}) {
        QComboBox* combo = Combo(id);
        ASSERT_GT(combo->count(), 0) << id;
        int longest = 0;
        for (int i = 0; i < combo->count(); ++i)
            longest = std::max(longest, combo->fontMetrics().horizontalAdvance(combo->itemText(i)));
        combo->showPopup();
        QAbstractItemView* list = combo->view();
        EXPECT_GE(list->viewport()->width(), longest + 2) << id;
        EXPECT_GE(list->window()->width(), combo->width()) << id;
        combo->hidePopup();
    }
}

} // namespace
} // namespace velmora::test
