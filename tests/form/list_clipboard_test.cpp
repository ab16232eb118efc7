// Copy and paste with spreadsheets: Ctrl+C copies the rows highlighted as tab-separated text
// under the captions, in the order shown; Ctrl+V in an item list adds such rows as items after
// a question that says how many and which are left out; Delete in a list is its Delete button.
#include "form/form_fixture.h"

#include "common/tsv.h"
#include "form/form_bindings.h"
#include "items/item_table.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>

namespace velmora::test {
namespace {

constexpr int kAllList = 1003;

class ListClipboardTest : public FormTest
{
protected:
    void SetUp() override
    {
        Start(tool);
        Import();
        QGuiApplication::clipboard()->clear();
    }
    void Key(int listId, QKeySequence::StandardKey key)
    {
        List(listId)->setFocus();
        const QKeySequence sequence(key);
        QTest::keyClick(List(listId), Qt::Key(sequence[0].key()), sequence[0].keyboardModifiers());
    }
    void Highlight(int listId, std::initializer_list<int> rows)
    {
        QTableView* list = List(listId);
        list->clearSelection();
        for (const int row : rows)
            list->selectionModel()->select(list->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    TsvRows Clipboard() const
    {
        return ReadTsv(QGuiApplication::clipboard()->text().toStdU16String());
    }
    std::vector<std::u16string> AllRow(int row) const
    {
        const auto& cells = view->Session().items.All().RowCells(row);
        return {cells.begin(), cells.end()};
    }
};

TEST_F(ListClipboardTest, CopiesTheRowsHighlightedUnderTheCaptionsInTheOrderShown)
{
    // Sorted down by No: the copy follows what the designer sees.
    QHeaderView* header = List(kAllList)->horizontalHeader();
    for (int i = 0; i < 2; ++i)
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
    Highlight(kAllList, {3, 1});
    Key(kAllList, QKeySequence::Copy);
    const TsvRows copied = Clipboard();
    ASSERT_EQ(copied.size(), 3u);
    const auto& captions = view->Session().items.All().Columns();
    EXPECT_EQ(copied[0], captions);
    EXPECT_EQ(copied[1], AllRow(view->Lists().TableRow(kAllList, 1)));
    EXPECT_EQ(copied[2], AllRow(view->Lists().TableRow(kAllList, 3)));

    // The character list and the image list copy alike; nothing highlighted copies nothing.
    Highlight(kImageListId, {5});
    Key(kImageListId, QKeySequence::Copy);
    EXPECT_EQ(Clipboard().back()[1], u"staff_6f.tga");
    List(kCharacterListId)->clearSelection();
    Key(kCharacterListId, QKeySequence::Copy);
    EXPECT_EQ(Clipboard().back()[1], u"staff_6f.tga");
}

TEST_F(ListClipboardTest, ACopyPastedBackAddsTheSameRows)
{
    const ItemTable& all = view->Session().items.All();
    const std::vector<std::u16string> first = AllRow(1), second = AllRow(2);
    Highlight(kAllList, {1, 2});
    Key(kAllList, QKeySequence::Copy);
    // Those rows gone, Ctrl+V brings them back at the end, as Add would.
    for (int i = 0; i < 2; ++i) {
        ClickRow(kAllList, 1);
        QTest::keyClick(List(kAllList), Qt::Key_Delete);
    }
    const int rows = all.RowCount();
    messages.confirmAnswer = true;
    Key(kAllList, QKeySequence::Paste);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_NE(messages.messages[0].text.find(u"붙여 넣은 행 2개를"), std::u16string::npos);
    ASSERT_EQ(all.RowCount(), rows + 2);
    // Twenty cells written; the cells past Magic (none here) have no field.
    auto twenty = [](std::vector<std::u16string> cells) {
        cells.resize(kItemColumnCount);
        return cells;
    };
    EXPECT_EQ(twenty(AllRow(rows)), twenty(first));
    EXPECT_EQ(twenty(AllRow(rows + 1)), twenty(second));
    // The last one added is in sight.
    const QRect shown = List(kAllList)->viewport()->rect();
    EXPECT_TRUE(
        shown.intersects(List(kAllList)->visualRect(List(kAllList)->model()->index(rows + 1, 0))));
    // Pasted again, every No is taken: nothing to add, and the box says which and why.
    messages.messages.clear();
    Key(kAllList, QKeySequence::Paste);
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_NE(messages.messages[0].text.find(u"같은 No의 아이템이 있습니다"), std::u16string::npos);
    EXPECT_EQ(all.RowCount(), rows + 2);
}

TEST_F(ListClipboardTest, TheQuestionNamesTheRowsLeftOutAndANoAddsNothing)
{
    const ItemTable& all = view->Session().items.All();
    const int rows = all.RowCount();
    TsvRows pasted = {AllRow(0), AllRow(1)};
    pasted[1][0] = u"8888";
    QGuiApplication::clipboard()->setText(QString::fromStdU16String(WriteTsv(pasted)));
    messages.confirmAnswer = false;
    Key(kAllList, QKeySequence::Paste);
    ASSERT_EQ(messages.messages.size(), 1u);
    const std::u16string& asked = messages.messages[0].text;
    EXPECT_NE(asked.find(u"붙여 넣은 행 1개를"), std::u16string::npos);
    EXPECT_NE(asked.find(u"추가하지 않을 행 1개:\n1행 (No 1001): 같은 No의 아이템이 있습니다"),
              std::u16string::npos)
        << std::string(asked.begin(), asked.end());
    EXPECT_EQ(all.RowCount(), rows);
    EXPECT_TRUE(view->Session().items.itemUndoHistory.empty());

    // Text that is no item rows is told, and nothing asked.
    messages.messages.clear();
    QGuiApplication::clipboard()->setText("just a word");
    QSignalSpy noted(view.get(), &CDBMainView::Noted);
    Key(kAllList, QKeySequence::Paste);
    EXPECT_TRUE(messages.messages.empty());
    ASSERT_EQ(noted.count(), 1);
    EXPECT_TRUE(noted[0][0].toString().startsWith(QString::fromUtf16(u"붙여 넣지 않았습니다")));
}

TEST_F(ListClipboardTest, DeleteInAListIsItsDeleteButton)
{
    const int items = view->Session().items.All().RowCount();
    ClickRow(kAllList, 4);
    QTest::keyClick(List(kAllList), Qt::Key_Delete);
    EXPECT_EQ(view->Session().items.All().RowCount(), items - 1);
    const int characters = Rows(kCharacterListId);
    ClickRow(kCharacterListId, 0);
    QTest::keyClick(List(kCharacterListId), Qt::Key_Delete);
    EXPECT_EQ(Rows(kCharacterListId), characters - 1);
    const int images = Rows(kImageListId);
    ClickRow(kImageListId, 5);
    QTest::keyClick(List(kImageListId), Qt::Key_Delete);
    EXPECT_EQ(Rows(kImageListId), images - 1);
    // Undo takes them back in turn, as after the buttons.
    view->Undo();
    EXPECT_EQ(Rows(kImageListId), images);
}

} // namespace
} // namespace velmora::test
