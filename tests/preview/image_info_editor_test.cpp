/*
 * Checks the image table editor without a form: typing into the four edits, adding, applying and
 * deleting rows, and exporting the table as animation records. EditorWith builds the table as an
 * import would, Type fills the edits, and Rows reads the table back for comparison. A double-click
 * chooses the row that Apply and Delete act on; with no row chosen they do nothing. The export
 * tests read the bytes at fixed offsets, so they also pin down the record layout.
 */
#include "common/fields.h"
#include "preview/animation_list_file.h"
#include "preview/image_info_editor.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Row = std::vector<std::u16string>;

// An image table as an import leaves it: the five captions and the given rows.
ImageInfoEditor EditorWith(const std::vector<Row>& rows)
{
    ImageInfoEditor editor;
    // The columns go in before the rows: a cell has nowhere to go without its column, as the test
    // without columns shows.
    for (const char16_t* caption : {u"Index", u"FileName", u"FrameNums", u"Width", u"Height"})
        editor.imageTable.InsertColumn(editor.imageTable.ColumnCount(), caption);
    for (const Row& cells : rows) {
        // InsertRow takes the text of column 0, so a row needs at least that one cell; the loop
        // fills the others from column 1.
        const int r = editor.imageTable.InsertRow(editor.imageTable.RowCount(), cells[0]);
        for (std::size_t c = 1; c < cells.size(); ++c)
            editor.imageTable.SetCell(r, int(c), cells[c]);
    }
    return editor;
}

// The edits leave out the Index column, so edits[f] belongs to table column f + 1. At most four
// texts fit.
void Type(ImageInfoEditor& editor, const Row& texts)
{
    for (std::size_t f = 0; f < texts.size(); ++f)
        editor.edits[f] = texts[f];
}

std::vector<Row> Rows(const ImageInfoEditor& editor)
{
    std::vector<Row> rows;
    for (int r = 0; r < editor.imageTable.RowCount(); ++r)
        rows.push_back(editor.imageTable.RowCells(r));
    return rows;
}

TEST(ImageInfoEditor, AddedRowsAreNumberedByPositionAndRenumberedAfterADelete)
{
    ImageInfoEditor editor = EditorWith({});
    for (const char16_t* name : {u"a.png", u"b.png", u"c.png"}) {
        Type(editor, {name, u"1", u"32", u"32"});
        editor.AddImageInfo();
    }
    editor.OnImageInfoDblClk(1);
    EXPECT_EQ(editor.edits[0], u"b.png");
    editor.DeleteImageInfo();
    // Delete drops the selection; otherwise a second delete would take the row that moved up into
    // its place.
    EXPECT_EQ(editor.selectedImageRow, -1);
    EXPECT_EQ(Rows(editor), (std::vector<Row>{{u"0", u"a.png", u"1", u"32", u"32"},
                                              {u"1", u"c.png", u"1", u"32", u"32"}}));
    // A second delete without a new double-click does nothing.
    editor.DeleteImageInfo();
    EXPECT_EQ(editor.imageTable.RowCount(), 2);
}

TEST(ImageInfoEditor, ADoubleClickFillsOrEmptiesTheEditsAndApplyWritesThemBack)
{
    ImageInfoEditor editor = EditorWith({{u"7", u"sword.png", u"4", u"128", u"40"}});
    editor.OnImageInfoDblClk(0);
    EXPECT_EQ(editor.edits, (std::array<std::u16string, 4>{u"sword.png", u"4", u"128", u"40"}));
    EXPECT_TRUE(editor.imageTable.IsSelected(0));
    editor.edits[1] = u"six";
    editor.ApplyImageInfo();
    // Column 0 is left as it is; nothing is validated.
    EXPECT_EQ(Rows(editor), (std::vector<Row>{{u"7", u"sword.png", u"six", u"128", u"40"}}));

    // There is no row 3, so the selection is cleared along with the edits. The Apply below must
    // then write nothing, or the empty edits would wipe a row.
    editor.OnImageInfoDblClk(3);
    EXPECT_EQ(editor.selectedImageRow, -1);
    EXPECT_EQ(editor.edits, (std::array<std::u16string, 4>{}));
    editor.ApplyImageInfo();
    EXPECT_EQ(Rows(editor)[0][2], u"six");
}

TEST(ImageInfoEditor, WithoutColumnsAnAddedRowExportsAnEmptyNameAndZeros)
{
    ImageInfoEditor editor;
    Type(editor, {u"x.png", u"2", u"3", u"4"});
    editor.AddImageInfo();
    std::string expected;
    // A default record has an empty name and zeros, so the typed 2, 3 and 4 must not show up in
    // the export.
    AppendAnimationRecord(expected, {});
    EXPECT_EQ(editor.ImageListBytes(), expected);
}

TEST(ImageInfoEditor, ExportsOneRecordPerRowWithTheTextToIntRule)
{
    const std::u16string name70(70, u'n');
    const std::u16string name63(63, u'm');
    ImageInfoEditor editor = EditorWith(
        {{u"0", name70, u"4 frames", u"128", u"40"}, {u" 12", name63, u"many", u"-3", u"2x"}});
    const std::string bytes = editor.ImageListBytes();
    ASSERT_EQ(bytes.size(), 2 * kAnimationRecordBytes);
    // Reads the number at a byte offset. In a record the index is at 0, the name of 64 two-byte
    // units at 4, and frame count, width and height at 132, 136 and 140.
    auto at = [&](std::size_t offset) {
        return ReadInt32(reinterpret_cast<const unsigned char*>(bytes.data()) + offset);
    };
    EXPECT_EQ(at(0), 0);
    // 70 units: the first 64 fill the field, no terminator.
    for (std::size_t i = 0; i < 64; ++i)
        ASSERT_EQ(bytes.substr(4 + 2 * i, 2), std::string("n\0", 2)) << i;
    // Leading digits count and the rest is dropped: "4 frames" gives 4 and "2x" gives 2. In the
    // second row " 12" gives 12 despite the space, and "many" gives 0.
    EXPECT_EQ(at(132), 4);
    EXPECT_EQ(at(136), 128);
    EXPECT_EQ(at(140), 40);
    const std::size_t second = kAnimationRecordBytes;
    EXPECT_EQ(at(second), 12);
    // 63 units and one NUL unit.
    EXPECT_EQ(bytes.substr(second + 4 + 124, 2), std::string("m\0", 2));
    EXPECT_EQ(bytes.substr(second + 4 + 126, 2), std::string(2, '\0'));
    EXPECT_EQ(at(second + 132), 0);
    EXPECT_EQ(at(second + 136), -3);
    EXPECT_EQ(at(second + 140), 2);
}

TEST(ImageInfoEditor, ExportTellsTheOutcomeAndKeepsTheOldFileOnFailure)
{
    test::TempDir dir;
    RecordingMessageSink messages;
    ImageInfoEditor empty = EditorWith({});
    // An empty table is no error: it writes a file of no bytes and reports success.
    ASSERT_TRUE(empty.ExportImageList(dir / "AnimationList.vkal", messages));
    EXPECT_EQ(test::ReadFile(dir / "AnimationList.vkal"), "");
    EXPECT_EQ(messages.messages,
              (std::vector<Message>{{u"Complete", u"이미지 인덱스 익스포트 완료"}}));

    messages.messages.clear();
    test::WriteFile(dir / "old.vkal", "old");
    ImageInfoEditor editor = EditorWith({{u"0", u"a.png", u"1", u"2", u"3"}});
    {
        // One record of 144 bytes does not fit into 16, so the write breaks off. The limit ends
        // with this block, leaving the next failure to the missing folder alone.
        test::FileSizeLimit full(16); // a disk that fills up part way
        EXPECT_FALSE(editor.ExportImageList(dir / "old.vkal", messages));
    }
    EXPECT_FALSE(editor.ExportImageList(dir / "missing" / "AnimationList.vkal", messages));
    EXPECT_EQ(test::ReadFile(dir / "old.vkal"), "old");
    // Both failures raise the same message, one each.
    EXPECT_EQ(messages.messages,
              (std::vector<Message>(2, {u"데이터 오류", u"등록된 캐릭터 리스트가 없습니다"})));
}

TEST(ImageInfoEditor, ReloadRunsWhatThePreviewBound)
{
    ImageInfoEditor editor;
    editor.ReloadAnimData(); // unbound: nothing happens
    int reloads = 0;
    editor.reloadAnimation = [&] { ++reloads; };
    editor.ReloadAnimData();
    // The call made before binding is not caught up on later.
    EXPECT_EQ(reloads, 1);
}

} // namespace
} // namespace velmora
