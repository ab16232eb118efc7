/*
 * Edits workbooks through a host session, saves them, and checks the result in two ways: by
 * reading cells in a second session, and by parsing the sheet XML from the saved package. The
 * first way shows that values survive, the second that formats, order, formulas and neighbouring
 * elements do. Books come from copied fixtures or are built from XML text in a temporary
 * directory. Save has to come before the second session opens the book or the package is unzipped,
 * since both look at the file on disk.
 */
#include "xlsx_test_util.h"

#include "common/text.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <set>
#include <sstream>
#include <sys/stat.h>

namespace velmora::xlsx::test {
namespace {

using namespace automation;

// One edit together with what must be read back. The text read can differ from the text written,
// because numeric text is stored as a number: 007 reads as 7 and -3.5e2 as -350.
struct Write
{
    const char16_t* range;
    std::u16string text;
    const char16_t* reads; // the text read back
    // The variant type expected after reopening, which tells the text =1+1 from a formula result
    // and a cleared cell from an empty string.
    int type;
};

// What a designer's edit writes: numbers typed as text, text that looks like a formula,
// a cleared cell, cells in a new row past the end, characters XML cannot hold.
const Write kWrites[] = {
    {u"B2", u"12", u"12", VT_R8},
    {u"B3", u"007", u"7", VT_R8},
    {u"L7", u"1.25", u"1.25", VT_R8},
    {u"C2", u"=1+1", u"=1+1", VT_BSTR},
    {u"E2", u"TRUE", u"TRUE", VT_BOOL},
    {u"D2", u"", u"", VT_EMPTY},
    {u"C3", u"  padded  ", u"  padded  ", VT_BSTR},
    {u"C4", u"ctl\x01_x0041_\r\nline", u"ctl\x01_x0041_\r\nline", VT_BSTR},
    {u"A45", u"새 아이템", u"새 아이템", VT_BSTR},
    {u"AB45", u"-3.5e2", u"-350", VT_R8},
};

std::string SheetXml(const std::filesystem::path& book)
{
    // A package without this entry gives an empty string, because the lookup in the temporary map
    // creates the missing key.
    return ZipEntries(book)["xl/worksheets/sheet1.xml"];
}

// Rows and the cells in each row stand in ascending order, as readers demand.
void ExpectOrdered(const std::string& xml)
{
    pugi::xml_document doc;
    // A failed assertion here leaves only this helper, and the calling test goes on.
    ASSERT_TRUE(doc.load_string(xml.c_str()));
    pugi::xml_node data = doc.document_element().child("sheetData");
    long lastRow = 0;
    for (pugi::xml_node row : data.children("row")) {
        // A missing r attribute reads as 0 and fails the comparison below, so each row needs an
        // explicit number.
        long r = row.attribute("r").as_int();
        EXPECT_GT(r, lastRow);
        lastRow = r;
        std::string lastCell;
        for (pugi::xml_node c : row.children("c")) {
            std::string ref = c.attribute("r").value();
            std::string letters = ref.substr(0, ref.find_first_of("0123456789"));
            // Padding on the left to three characters makes text order equal column order: Z
            // becomes two spaces and Z, which sorts before a space and AA. Unpadded, AA would sort
            // before Z. The reference must have no more than three letters.
            std::string key = std::string(3 - letters.size(), ' ') + letters;
            EXPECT_GT(key, lastCell) << ref;
            lastCell = key;
        }
    }
}

// The parameter is the file name of a fixture in the workbook test data folder.
class RoundTrip : public ::testing::TestWithParam<const char*>
{
};

// Takes a snapshot of cells and package entries, applies kWrites, saves, and then compares both
// snapshots with the saved book.
TEST_P(RoundTrip, WrittenCellsReadBackAndEveryOtherPartStaysByteForByte)
{
    TempDir dir;
    const auto book = dir / "items.xlsx";
    // Saving replaces the opened file, so the test works on a copy and leaves the fixture as it
    // was.
    std::filesystem::copy_file(DataPath(std::string("workbook/") + GetParam()), book);
    // Both forms are kept: the inflated bytes show whether a part's content changed, the raw ones
    // whether an unchanged part was deflated again instead of being copied.
    const auto before = ZipEntries(book), beforeRaw = ZipEntries(book, true);
    std::set<std::u16string> written;
    std::map<std::u16string, std::u16string> original;
    {
        // The inner scope ends this session before the book is opened again, so the later reads
        // cannot be answered from its memory.
        Session session;
        ASSERT_TRUE(session.Open(book));
        Object items = session.Worksheet(1);
        // Columns A to V and rows 1 to 41 are recorded before the first write, so that a side
        // effect on a neighbouring cell shows up later.
        for (char16_t column = u'A'; column <= u'V'; ++column) {
            for (int row = 1; row <= 41; ++row) {
                std::u16string ref = std::u16string(1, column) + FromUtf8(std::to_string(row));
                original[ref] = session.Read(items.get(), ref);
            }
        }
        for (const Write& w : kWrites) {
            ASSERT_TRUE(session.Write(items.get(), w.range, w.text)) << ToUtf8(w.range);
            written.insert(w.range);
        }
        // Read in a second loop, after all writes, so that a later write that disturbs an earlier
        // cell is noticed.
        for (const Write& w : kWrites)
            EXPECT_EQ(session.Read(items.get(), w.range), w.reads) << ToUtf8(w.range);
        // AB45 is the last entry of kWrites and lies beyond the recorded cells in both directions,
        // so it sets the far corner of the used range.
        EXPECT_EQ(session.UsedAddress(items.get()), u"$A$1:$AB$45");
        ASSERT_TRUE(session.Save()) << ToUtf8(session.lastError);
    }

    Session reopened;
    ASSERT_TRUE(reopened.Open(book)) << ToUtf8(reopened.lastError);
    Object items = reopened.Worksheet(1);
    for (const Write& w : kWrites) {
        EXPECT_EQ(reopened.Read(items.get(), w.range), w.reads) << ToUtf8(w.range);
        EXPECT_EQ(reopened.ReadType(items.get(), w.range), w.type) << ToUtf8(w.range);
    }
    for (const auto& [ref, text] : original) {
        // Cells in kWrites have new values by now and were compared above; the others must give
        // the text recorded before the edit.
        if (!written.count(ref)) {
            EXPECT_EQ(reopened.Read(items.get(), ref), text) << ToUtf8(ref);
        }
    }
    EXPECT_EQ(reopened.UsedAddress(items.get()), u"$A$1:$AB$45");
    EXPECT_EQ(reopened.Read(reopened.Worksheet(3).get(), u"A5"), u"Last review: season 2 items");

    const auto after = ZipEntries(book), afterRaw = ZipEntries(book, true);
    // Equal counts, together with the lookup of the old names below, mean that saving neither
    // added nor dropped an entry.
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [name, bytes] : before) {
        // The edited sheet has to differ, and the workbook part is allowed to. The remaining
        // entries must match in both forms.
        if (name == "xl/worksheets/sheet1.xml" || name == "xl/workbook.xml")
            continue;
        EXPECT_EQ(after.at(name), bytes) << name;
        EXPECT_EQ(afterRaw.at(name), beforeRaw.at(name)) << name << " was compressed again";
    }
    ExpectOrdered(SheetXml(book));
}

INSTANTIATE_TEST_SUITE_P(Writers, RoundTrip,
                         ::testing::Values("items-openpyxl.xlsx", "items-libreoffice.xlsx"));

// Covers three kinds of write: text over a cell with a style (B2), a number over a formula (V2),
// and a cell in a new row past the end (A60).
TEST(Writing, AWrittenSheetKeepsItsFormattingAndLosesOnlyTheReplacedFormula)
{
    TempDir dir;
    const auto book = dir / "items.xlsx";
    std::filesystem::copy_file(DataPath("workbook/items-libreoffice.xlsx"), book);
    const std::string original = SheetXml(book);
    {
        Session session;
        ASSERT_TRUE(session.Open(book));
        Object items = session.Worksheet(1);
        ASSERT_TRUE(session.Write(items.get(), u"B2", u"단검"));
        ASSERT_TRUE(session.Write(items.get(), u"V2", u"99"));
        ASSERT_TRUE(session.Write(items.get(), u"A60", u"1"));
        ASSERT_TRUE(session.Save());
    }
    const std::string saved = SheetXml(book);
    pugi::xml_document a, b;
    ASSERT_TRUE(a.load_string(original.c_str()));
    ASSERT_TRUE(b.load_string(saved.c_str()));
    pugi::xml_node oldRoot = a.document_element(), newRoot = b.document_element();
    // Everything but the cell table is as it was, element for element.
    for (const char* part : {"sheetPr", "sheetViews", "sheetFormatPr", "cols", "pageMargins",
                             "pageSetup", "headerFooter", "legacyDrawing", "printOptions"}) {
        // Raw format adds no indentation, so the two strings differ only when the elements do.
        std::ostringstream x, y;
        oldRoot.child(part).print(x, "", pugi::format_raw);
        newRoot.child(part).print(y, "", pugi::format_raw);
        // A missing element prints as nothing, and two missing ones would compare equal. This
        // makes sure the fixture really has the part.
        EXPECT_FALSE(x.str().empty()) << part;
        EXPECT_EQ(x.str(), y.str()) << part;
    }
    // Row 60 comes from the write to A60, while column Y was already in use, as the writes reach
    // no further than V.
    EXPECT_STREQ(newRoot.child("dimension").attribute("ref").value(), "A1:Y60");
    pugi::xml_node data = newRoot.child("sheetData");
    pugi::xml_node b2 =
        data.find_child_by_attribute("row", "r", "2").find_child_by_attribute("c", "r", "B2");
    EXPECT_STREQ(b2.attribute("s").value(), "3"); // its style stays
    // The new text is kept inside the cell itself, not as an index into the shared strings.
    EXPECT_STREQ(b2.attribute("t").value(), "inlineStr");
    pugi::xml_node v2 =
        data.find_child_by_attribute("row", "r", "2").find_child_by_attribute("c", "r", "V2");
    // A formula left beside the new value would replace it at the next calculation.
    EXPECT_FALSE(v2.child("f"));
    EXPECT_STREQ(v2.child_value("v"), "99");
    pugi::xml_node v3 =
        data.find_child_by_attribute("row", "r", "3").find_child_by_attribute("c", "r", "V3");
    // V3 was not written, so it keeps a formula of its own, with references for its own row, after
    // V2 has lost one.
    EXPECT_STREQ(v3.child_value("f"), "G3+H3");
    // The rows between the old end and the new one are untouched, the new row comes last.
    EXPECT_STREQ(data.last_child().attribute("r").value(), "60");
    EXPECT_STREQ(data.last_child().previous_sibling().attribute("r").value(), "50");
}

TEST(Writing, NewCellsTakeTheirRowsOrColumnsFormatAndKeepTheOrder)
{
    TempDir dir;
    BookSpec layout;
    // Row 2 has a gap at C, row 9 has a format but no cells, and columns E and F (5 to 6) have a
    // format. Rows 1, 5 and 12 do not exist yet.
    layout.sheets = {{"A", Worksheet("<row r=\"2\" spans=\"2:4\"><c r=\"B2\"><v>1</v></c>"
                                     "<c r=\"D2\"><v>2</v></c></row>"
                                     "<row r=\"9\" s=\"4\" customFormat=\"1\"/>",
                                     "<dimension ref=\"B2:D9\"/><cols><col min=\"5\" max=\"6\" "
                                     "style=\"7\" width=\"12\"/></cols>")}};
    WriteWorkbook(dir / "book.xlsx", layout);
    {
        Session session;
        ASSERT_TRUE(session.Open(dir / "book.xlsx"));
        Object sheet = session.Worksheet(1);
        // The order is mixed on purpose: C2 goes between two cells, A2 before the first one, C9
        // into an empty row, A1 into a new first row and Z12 into a new last one. Each cell gets
        // its own reference as text, so a misplaced value is easy to recognise.
        for (const char16_t* ref : {u"C2", u"A2", u"E5", u"C9", u"A1", u"Z12"})
            ASSERT_TRUE(session.Write(sheet.get(), ref, ref)) << ToUtf8(ref);
        ASSERT_TRUE(session.Save());
    }
    const std::string xml = SheetXml(dir / "book.xlsx");
    ExpectOrdered(xml);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml.c_str()));
    pugi::xml_node root = doc.document_element(), data = root.child("sheetData");
    // A missing row or cell gives a null node, whose attributes read as empty text, so a
    // comparison fails without a crash.
    auto cell = [&](const char* row, const char* ref) {
        return data.find_child_by_attribute("row", "r", row).find_child_by_attribute("c", "r", ref);
    };
    EXPECT_STREQ(cell("5", "E5").attribute("s").value(), "7"); // the column's format
    EXPECT_STREQ(cell("9", "C9").attribute("s").value(), "4"); // the row's own format
    EXPECT_FALSE(cell("1", "A1").attribute("s"));
    // The row declared columns 2 to 4; writing A2 widens this to start at 1.
    EXPECT_STREQ(data.find_child_by_attribute("row", "r", "2").attribute("spans").value(), "1:4");
    EXPECT_STREQ(root.child("dimension").attribute("ref").value(), "A1:Z12");
    Session reopened;
    ASSERT_TRUE(reopened.Open(dir / "book.xlsx"));
    Object sheet = reopened.Worksheet(1);
    for (const char16_t* ref : {u"C2", u"A2", u"E5", u"C9", u"A1", u"Z12"})
        EXPECT_EQ(reopened.Read(sheet.get(), ref), ref);
    // D2 was not written and has to survive the insertions on both sides of it.
    EXPECT_EQ(reopened.Read(sheet.get(), u"D2"), u"2");
}

TEST(Writing, CellsWithoutReferencesKeepTheirPlacesAroundANewCell)
{
    TempDir dir;
    BookSpec layout;
    // A cell without a reference stands one column after the cell before it, and a row without a
    // number one row after the last. The 3 is therefore A2, and the explicit C2 leaves a gap at
    // B2.
    layout.sheets = {{"A", Worksheet("<row><c><v>1</v></c><c><v>2</v></c></row>"
                                     "<row><c><v>3</v></c><c r=\"C2\"><v>4</v></c></row>")}};
    WriteWorkbook(dir / "book.xlsx", layout);
    Session session;
    ASSERT_TRUE(session.Open(dir / "book.xlsx"));
    Object sheet = session.Worksheet(1);
    EXPECT_EQ(session.Read(sheet.get(), u"B1"), u"2");
    EXPECT_EQ(session.Read(sheet.get(), u"C2"), u"4");
    // The new cell falls between one without a reference and one with. Placed wrongly, it would
    // shift the implied position of its neighbours.
    ASSERT_TRUE(session.Write(sheet.get(), u"B2", u"new"));
    ASSERT_TRUE(session.Save());
    Session reopened;
    ASSERT_TRUE(reopened.Open(dir / "book.xlsx"));
    Object again = reopened.Worksheet(1);
    const std::pair<const char16_t*, const char16_t*> cells[] = {
        {u"A1", u"1"}, {u"B1", u"2"}, {u"A2", u"3"}, {u"B2", u"new"}, {u"C2", u"4"}};
    for (const auto& [ref, text] : cells)
        EXPECT_EQ(reopened.Read(again.get(), ref), text) << ToUtf8(ref);
}

TEST(Writing, ValuesOfOtherKindsAndRangesOfSeveralCells)
{
    TempDir dir;
    BookSpec layout;
    layout.sheets = {{"A", Worksheet("")}};
    WriteWorkbook(dir / "book.xlsx", layout);
    Session session;
    ASSERT_TRUE(session.Open(dir / "book.xlsx"));
    Object sheet = session.Worksheet(1);
    // Sets the Value property of a range directly, so that a test can pass variants that are not
    // text. The result tells whether the host accepted the value.
    auto put = [&](const std::u16string& range, Variant value) {
        Object cells = session.GetObject(sheet.get(), u"Range", range);
        return InvokeAutomation(DISPATCH_PROPERTYPUT, nullptr, cells.get(), u"Value", 1, value);
    };
    EXPECT_TRUE(put(u"A1", MakeInt(42)));
    EXPECT_TRUE(put(u"B1", MakeDouble(2.5)));
    EXPECT_TRUE(put(u"C1", MakeBool(true)));
    // A single value fills all four cells of the range; B3 is read below to show that it reaches
    // the last one.
    EXPECT_TRUE(put(u"A2:B3", MakeInt(7)));
    EXPECT_TRUE(put(u"A1", MakeInt(43)));
    // Dates and infinity are refused. D1 must stay empty afterwards, which the reads and the used
    // range below confirm.
    EXPECT_FALSE(put(u"D1", MakeDate(45296)));
    EXPECT_FALSE(put(u"D1", MakeDouble(std::numeric_limits<double>::infinity())));
    EXPECT_FALSE(put(u"1:1", MakeInt(1))); // a whole row is never filled
    EXPECT_FALSE(put(u"A:A", MakeInt(1)));
    EXPECT_EQ(session.Read(sheet.get(), u"A1"), u"43");
    EXPECT_EQ(session.Read(sheet.get(), u"B1"), u"2.5");
    EXPECT_EQ(session.Read(sheet.get(), u"C1"), u"TRUE");
    EXPECT_EQ(session.Read(sheet.get(), u"B3"), u"7");
    EXPECT_EQ(session.Read(sheet.get(), u"D1"), u"");
    // Column C comes from C1 and row 3 from the filled block. The refused writes to D1 must not
    // widen it.
    EXPECT_EQ(session.UsedAddress(sheet.get()), u"$A$1:$C$3");
    // An empty variant clears a cell just as empty text does. With C1 and the block cleared, the
    // used range shrinks to A1 and B1.
    EXPECT_TRUE(put(u"C1", Variant()));
    EXPECT_TRUE(session.Write(sheet.get(), u"A2:B3", u""));
    EXPECT_EQ(session.UsedAddress(sheet.get()), u"$A$1:$B$1");
    ASSERT_TRUE(session.Save());
    Session reopened;
    ASSERT_TRUE(reopened.Open(dir / "book.xlsx"));
    Object again = reopened.Worksheet(1);
    EXPECT_EQ(reopened.ReadType(again.get(), u"C1"), VT_EMPTY);
    EXPECT_EQ(reopened.UsedAddress(again.get()), u"$A$1:$B$1");
}

// A written value reads back at once and is saved as a new <v> would be, whichever <v> the
// cell held before.
TEST(Writing, AValueReplacedInPlaceIsSavedAsANewOne)
{
    struct Case
    {
        // The cell's XML before the edit. It must begin with the r attribute and a reference of
        // two characters, because the test cuts the reference out of this text.
        const char* before;
        // Both the text to write and the text expected when reading it back before saving.
        const char16_t* text;
        const char* after;
    };
    // The cases show what a rewrite keeps. The style s and unrelated children such as extLst stay;
    // a formula, a second v, rich text runs and the vm attribute go. The new v stands before
    // extLst even when the old one came after it, as in F1. Clearing a cell with a style leaves an
    // empty element, as in M1.
    const Case cases[] = {
        {"<c r=\"A1\"><v>1</v></c>", u"7", "<c r=\"A1\"><v>7</v></c>"},
        {"<c r=\"B1\"><v>12345</v></c>", u"7", "<c r=\"B1\"><v>7</v></c>"},
        {"<c r=\"C1\"><v xml:space=\"preserve\">1</v></c>", u"7", "<c r=\"C1\"><v>7</v></c>"},
        {"<c r=\"D1\"><v><![CDATA[1]]></v></c>", u"7", "<c r=\"D1\"><v>7</v></c>"},
        {"<c r=\"E1\"><v>1</v><extLst><ext uri=\"u\"/></extLst></c>", u"7",
         "<c r=\"E1\"><v>7</v><extLst><ext uri=\"u\"/></extLst></c>"},
        {"<c r=\"F1\"><extLst><ext uri=\"u\"/></extLst><v>1</v></c>", u"7",
         "<c r=\"F1\"><v>7</v><extLst><ext uri=\"u\"/></extLst></c>"},
        {"<c r=\"G1\"><v>1</v><f>2</f></c>", u"7", "<c r=\"G1\"><v>7</v></c>"},
        {"<c r=\"H1\"><v>1</v><v>2</v></c>", u"7", "<c r=\"H1\"><v>7</v></c>"},
        {"<c r=\"I1\"><v>1</v><x/></c>", u"7", "<c r=\"I1\"><x/><v>7</v></c>"},
        {"<c r=\"J1\"><v/></c>", u"7", "<c r=\"J1\"><v>7</v></c>"},
        {"<c r=\"K1\" t=\"b\"><v>0</v></c>", u"TRUE", "<c r=\"K1\" t=\"b\"><v>1</v></c>"},
        {"<c r=\"L1\"><v>1</v></c>", u"abc", "<c r=\"L1\" t=\"inlineStr\"><is><t>abc</t></is></c>"},
        {"<c r=\"M1\" s=\"1\"><v>1</v></c>", u"", "<c r=\"M1\" s=\"1\"/>"},
        {"<c r=\"N1\" t=\"inlineStr\"><is><t>a</t></is></c>", u"b",
         "<c r=\"N1\" t=\"inlineStr\"><is><t>b</t></is></c>"},
        {"<c r=\"O1\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> a</t></is></c>", u"b",
         "<c r=\"O1\" t=\"inlineStr\"><is><t>b</t></is></c>"},
        {"<c r=\"P1\" t=\"inlineStr\"><is><t>a</t></is></c>", u" b",
         "<c r=\"P1\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> b</t></is></c>"},
        {"<c r=\"Q1\" t=\"inlineStr\"><is><r><t>a</t></r></is></c>", u"b",
         "<c r=\"Q1\" t=\"inlineStr\"><is><t>b</t></is></c>"},
        {"<c r=\"R1\" t=\"inlineStr\" s=\"1\"><is><t>a</t></is></c>", u"b",
         "<c r=\"R1\" s=\"1\" t=\"inlineStr\"><is><t>b</t></is></c>"},
        {"<c r=\"S1\" t=\"inlineStr\"><is><t>a</t><rPh><t>x</t></rPh></is></c>", u"b",
         "<c r=\"S1\" t=\"inlineStr\"><is><t>b</t></is></c>"},
        {"<c r=\"T1\" t=\"inlineStr\" vm=\"1\"><is><t>a</t></is></c>", u"b",
         "<c r=\"T1\" t=\"inlineStr\"><is><t>b</t></is></c>"},
        {"<c r=\"U1\" t=\"inlineStr\"><is><t>a</t></is></c>", u"7", "<c r=\"U1\"><v>7</v></c>"},
        {"<c r=\"V1\" t=\"inlineStr\"><is><t a=\"1\">a</t></is><extLst/></c>", u"b",
         "<c r=\"V1\" t=\"inlineStr\"><is><t>b</t></is><extLst/></c>"},
        {"<c r=\"W1\"><v>1</v></c>", u"b", "<c r=\"W1\" t=\"inlineStr\"><is><t>b</t></is></c>"},
        // White space at either end is kept only where the text says so, for every reader.
        {"<c r=\"X1\" t=\"inlineStr\"><is><t>a</t></is></c>", u"b ",
         "<c r=\"X1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">b </t></is></c>"},
        {"<c r=\"Y1\"><v>1</v></c>", u"b\t",
         "<c r=\"Y1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">b\t</t></is></c>"},
    };
    std::string row = "<row r=\"1\">";
    // The references run from A1 to Y1 in table order, so the cells form one valid row and a
    // single save covers every case.
    for (const Case& c : cases)
        row += c.before;
    TempDir dir;
    BookSpec layout;
    layout.sheets = {{"A", Worksheet(row + "</row>")}};
    WriteWorkbook(dir / "book.xlsx", layout);
    // The opening of each cell up to the quote is six characters long, so the two from offset 6
    // are the reference, such as A1.
    auto ref = [](const Case& c) { return FromUtf8(std::string(c.before + 6, 2)); };
    {
        Session session;
        ASSERT_TRUE(session.Open(dir / "book.xlsx"));
        Object sheet = session.Worksheet(1);
        for (const Case& c : cases) {
            ASSERT_TRUE(session.Write(sheet.get(), ref(c), c.text)) << c.before;
            // Read while the session is still open, so the new value must be visible before it is
            // saved.
            EXPECT_EQ(session.Read(sheet.get(), ref(c)), c.text) << c.before;
        }
        ASSERT_TRUE(session.Save());
    }
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(SheetXml(dir / "book.xlsx").c_str()));
    pugi::xml_node saved = doc.document_element().child("sheetData").child("row");
    for (const Case& c : cases) {
        std::ostringstream printed;
        saved.find_child_by_attribute("c", "r", ToUtf8(ref(c)).c_str())
            .print(printed, "", pugi::format_raw);
        EXPECT_EQ(printed.str(), c.after) << c.before;
    }
}

} // namespace
} // namespace velmora::xlsx::test

namespace velmora::xlsx::test {
namespace {

// A CR stored as a character reference is a CR; saving the sheet for another cell must not
// let it come back as LF.
TEST(Writing, UntouchedTextKeepsItsCarriageReturns)
{
    TempDir dir;
    BookSpec layout;
    // A1 holds a lone CR and B1 a CR with LF in a formula's stored result, so both inline text and
    // a v element are covered. An XML parser turns a literal CR into LF but leaves a character
    // reference alone, so the writer must put the reference back.
    layout.sheets = {
        {"A", Worksheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a&#13;b"
                        "</t></is></c><c r=\"B1\" t=\"str\"><f>\"x\"</f><v>c&#13;&#10;d"
                        "</v></c></row>")}};
    WriteWorkbook(dir / "book.xlsx", layout);
    {
        Session session;
        ASSERT_TRUE(session.Open(dir / "book.xlsx"));
        Object sheet = session.Worksheet(1);
        ASSERT_EQ(session.Read(sheet.get(), u"A1"), u"a\rb");
        // This edit makes the sheet part be written again, though neither cell with a CR is
        // touched.
        ASSERT_TRUE(session.Write(sheet.get(), u"C1", u"other"));
        ASSERT_TRUE(session.Save());
    }
    Session reopened;
    ASSERT_TRUE(reopened.Open(dir / "book.xlsx"));
    Object sheet = reopened.Worksheet(1);
    EXPECT_EQ(reopened.Read(sheet.get(), u"A1"), u"a\rb");
    // If the CR were written literally, the pair would come back as a single LF.
    EXPECT_EQ(reopened.Read(sheet.get(), u"B1"), u"c\r\nd");
    EXPECT_EQ(reopened.Read(sheet.get(), u"C1"), u"other");
}

} // namespace
} // namespace velmora::xlsx::test
