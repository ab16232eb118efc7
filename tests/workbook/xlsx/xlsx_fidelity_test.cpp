// Writes that change only what changed: a cell given the text it reads as stays as it is, texts
// the host gave out go back as the values they came from, foreign texts are typed as a person
// typing them gets, and workbooks of five writers survive a Delete and its Undo.
#include "xlsx_test_util.h"

#include "common/text.h"
#include "workbook/hosts/xlsx/xlsx_text.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <sstream>
#include <vector>

namespace velmora::xlsx::test {
namespace {

using namespace automation;

// What a cell holds, read straight from the saved XML, independent of the host.
struct CellFacts
{
    // Folded from the cell's t attribute: a missing t and "n" both become n, while s, str and
    // inlineStr all become text. Two equal facts therefore do not tell a shared string from an
    // inline one; a test that cares has to look at t itself.
    std::string kind; // n, text, b, e, d
    // The characters as stored, never parsed as a number, so 7.0 and 7 are different values here.
    // For strings it is the joined text without markup.
    std::string value;
    // Starts with "=" whenever the cell has an f element, so even an f without text differs from a
    // cell that has no formula.
    std::string formula;
    // The s attribute as text, an index into cellXfs. Index 0 is stored as empty, because a cell
    // without s uses format 0 as well.
    std::string style;
    std::string rich; // the runs of a rich text
    bool operator==(const CellFacts&) const = default;
};

// GoogleTest finds this operator and prints both sides of a failed EXPECT_EQ with it, instead of
// dumping raw bytes.
std::ostream& operator<<(std::ostream& out, const CellFacts& f)
{
    return out << "{" << f.kind << " \"" << f.value << "\" f=\"" << f.formula << "\" s=\""
               << f.style << "\" rich=\"" << f.rich << "\"}";
}

// Serializes the children only, without the node's own tag, so a rich text gives the same string
// whether it sat in a shared si or in an inline is. The raw format adds no indentation that could
// differ between two files.
std::string Printed(const pugi::xml_node& node)
{
    std::ostringstream out;
    for (pugi::xml_node child : node.children())
        child.print(out, "", pugi::format_raw);
    return out.str();
}

// Appends to text, so callers pass empty strings. Direct t children and the t of each run are
// joined in document order; other children, such as phonetic rPh, add nothing. A single r is
// enough to make the item rich, and rich is then the whole item, printed again with the same
// result for each further run.
void StringItem(const pugi::xml_node& item, std::string& text, std::string& rich)
{
    for (pugi::xml_node child : item.children()) {
        if (std::string_view(child.name()) == "t")
            text += child.text().get();
        if (std::string_view(child.name()) == "r") {
            text += child.child("t").text().get();
            rich = Printed(item);
        }
    }
}

// Every cell of a worksheet part by reference (no namespace prefixes in these fixtures).
std::map<std::string, CellFacts> Cells(std::map<std::string, std::string>& entries,
                                       const std::string& part)
{
    // Without a shared strings part the second document stays empty. Its document element is then
    // a null node with no children, so the loop over si runs zero times.
    pugi::xml_document sheet, strings;
    EXPECT_TRUE(sheet.load_string(entries.at(part).c_str())) << part;
    if (entries.count("xl/sharedStrings.xml"))
        strings.load_string(entries["xl/sharedStrings.xml"].c_str());
    // The nodes are handles into the strings document, which has to stay alive as long as they are
    // used.
    std::vector<pugi::xml_node> items;
    for (pugi::xml_node si : strings.document_element().children("si"))
        items.push_back(si);
    std::map<std::string, CellFacts> cells;
    for (pugi::xml_node row : sheet.document_element().child("sheetData").children("row")) {
        for (pugi::xml_node c : row.children("c")) {
            CellFacts f;
            std::string t = c.attribute("t").value();
            // Types other than the number and string ones pass through unchanged, so b, e and d
            // keep their own letter.
            f.kind = t.empty() || t == "n"                          ? "n"
                     : (t == "s" || t == "str" || t == "inlineStr") ? "text"
                                                                    : t;
            if (t == "s") {
                // For t="s" the v element holds an index into the shared strings, not the text. An
                // index past the end leaves value empty, which shows up as a mismatch in the
                // comparison instead of a read out of bounds.
                std::size_t index = c.child("v").text().as_uint();
                if (index < items.size())
                    StringItem(items[index], f.value, f.rich);
            } else if (t == "inlineStr") {
                StringItem(c.child("is"), f.value, f.rich);
            } else {
                // Numbers, booleans, errors, dates and the cached text of t="str" all sit directly
                // in v.
                f.value = c.child("v").text().get();
            }
            if (pugi::xml_node formula = c.child("f"))
                f.formula = std::string("=") + formula.text().get();
            f.style = c.attribute("s").value();
            // An explicit s="0" and no s at all mean the same format, and writers differ in which
            // they use, so both compare equal.
            if (f.style == "0")
                f.style.clear();
            // Keyed by the r attribute, such as "C3", so the cells must carry one.
            cells[c.attribute("r").value()] = f;
        }
    }
    return cells;
}

// Takes the column first, while CellRefText takes the row first. Both count from 1: Ref(3, 2) is
// C2.
std::u16string Ref(int column, int row)
{
    return FromUtf8(
        CellRefText(static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(column)));
}

// Each test runs once per fixture file, on a copy in its own temporary folder, so the saves never
// touch the fixture itself.
class Writers : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        book = dir / "items.xlsx";
        std::filesystem::copy_file(DataPath(std::string("workbook/writers/") + GetParam()), book);
    }
    // The cells of a sheet as the link reads them, rows 1 to lastRow, columns A to X.
    std::vector<std::vector<std::u16string>> ReadAll(Session& session, IDispatch* sheet,
                                                     int lastRow)
    {
        // Rows are indexed by their sheet number, with entry 0 left empty, but columns count from
        // 0: rows[3][2] is cell C3.
        std::vector<std::vector<std::u16string>> rows(lastRow + 1);
        for (int r = 1; r <= lastRow; ++r) {
            for (int c = 1; c <= kColumns; ++c)
                rows[r].push_back(session.Read(sheet, Ref(c, r)));
        }
        return rows;
    }
    // Takes a row as ReadAll returns it, with at least kColumns texts. The ASSERT leaves only this
    // helper: the test is marked as failed but goes on with its next statement.
    void WriteRow(Session& session, IDispatch* sheet, int row,
                  const std::vector<std::u16string>& texts)
    {
        for (int c = 1; c <= kColumns; ++c)
            ASSERT_TRUE(session.Write(sheet, Ref(c, row), texts[c - 1])) << ToUtf8(Ref(c, row));
    }
    // A to X. ReadAll and WriteRow share it, so a row that was read always has enough texts to be
    // written back.
    static constexpr int kColumns = 24;
    static constexpr int kItemRows = 6; // captions and five items
    TempDir dir;
    std::filesystem::path book;
};

TEST_P(Writers, EveryCellGivenItsOwnTextLeavesTheFileAsItWas)
{
    // The bytes of the whole package rather than its unpacked parts, so the comparison at the end
    // also covers the compression and the order of the entries.
    const std::string before = ReadFile(book);
    {
        // The inner block ends the session before the file is compared.
        Session session;
        ASSERT_TRUE(session.Open(book)) << ToUtf8(session.lastError);
        for (int index : {1, 2}) {
            Object sheet = session.Worksheet(index);
            // Seven rows: the six with content and the one below, so writing an empty text where
            // the items have ended must leave no trace either.
            auto rows = ReadAll(session, sheet.get(), kItemRows + 1);
            for (int r = 1; r <= kItemRows + 1; ++r)
                WriteRow(session, sheet.get(), r, rows[r]);
        }
        // Saving has to succeed even though no write changed anything.
        ASSERT_TRUE(session.Save()) << ToUtf8(session.lastError);
    }
    EXPECT_EQ(ReadFile(book), before);
}

// A Delete moves the rows below up by writing back the texts reads gave; its Undo writes the
// old texts again. Only formulas of the moved rows become their values.
TEST_P(Writers, DeleteAndUndoBringBackEveryValueTypeAndFormat)
{
    auto before = ZipEntries(book);
    auto itemsBefore = Cells(before, "xl/worksheets/sheet1.xml");
    auto imagesBefore = Cells(before, "xl/worksheets/sheet2.xml");
    // The first item row, right below the captions.
    const int deleted = 2;
    {
        Session session;
        ASSERT_TRUE(session.Open(book)) << ToUtf8(session.lastError);
        Object items = session.Worksheet(1);
        auto rows = ReadAll(session, items.get(), kItemRows + 1);
        // The long name in row 3 is read whole.
        EXPECT_EQ(rows[3][2].size(), 391u);
        // Row 2 gets the texts of row 3, and so on until row 6 gets those of row 7, just past the
        // items, which empties it. All texts come from the snapshot taken before the first write,
        // so a row already overwritten does not spoil the next one.
        for (int r = deleted; r <= kItemRows; ++r)
            WriteRow(session, items.get(), r, rows[r + 1]);
        // The same snapshot again, this time each row's own texts, from row 6 up to row 2.
        for (int r = kItemRows; r >= deleted; --r)
            WriteRow(session, items.get(), r, rows[r]);
        // The image table written back with one frame count changed.
        Object images = session.Worksheet(2);
        // Row 3, index 2 is C3, the cell whose expected value is set to 7 further down. The other
        // cells are given the text they just read as.
        auto imageRows = ReadAll(session, images.get(), 4);
        imageRows[3][2] = u"7";
        for (int r = 1; r <= 4; ++r)
            WriteRow(session, images.get(), r, imageRows[r]);
        ASSERT_TRUE(session.Save()) << ToUtf8(session.lastError);
    }

    auto after = ZipEntries(book);
    auto itemsAfter = Cells(after, "xl/worksheets/sheet1.xml");
    for (const auto& [ref, facts] : itemsBefore) {
        ASSERT_TRUE(itemsAfter.count(ref)) << ref;
        // The expectation is the cell as it was before, with its kind, stored value, style and
        // runs. Dropping the formula is the only difference allowed.
        CellFacts expected = facts;
        std::uint32_t row = 0, column = 0;
        // The row decides whether the formula may go: row 1 lies above the deleted row and was not
        // written, so a formula there has to survive.
        ParseCellRef(ref, row, column);
        // A moved formula with a cached value keeps the value; without one it was never moved.
        if (!facts.formula.empty() && row >= deleted && !facts.value.empty())
            expected.formula.clear();
        EXPECT_EQ(itemsAfter[ref], expected) << GetParam() << " " << ref;
    }
    auto imagesAfter = Cells(after, "xl/worksheets/sheet2.xml");
    // Only the value is replaced in the expectation, so C3 must keep its kind and style through
    // the edit. The maps are then compared whole, which also catches a cell that was added or
    // lost.
    imagesBefore["C3"].value = "7";
    EXPECT_EQ(imagesAfter, imagesBefore) << GetParam();
    // Other parts as they were; the workbook asks for a recalculation.
    for (const auto& [name, bytes] : before) {
        // These two were compared cell by cell above; their XML need not be the same byte for
        // byte.
        if (name == "xl/worksheets/sheet1.xml" || name == "xl/worksheets/sheet2.xml")
            continue;
        // Checked for the recalculation flag only, since the flag itself changes this part.
        // Formulas that stayed may depend on cells that were written, and their cached values
        // would otherwise be shown as they are.
        if (name == "xl/workbook.xml") {
            pugi::xml_document doc;
            ASSERT_TRUE(doc.load_string(after.at(name).c_str()));
            EXPECT_TRUE(
                doc.document_element().child("calcPr").attribute("fullCalcOnLoad").as_bool());
            continue;
        }
        // Any styles and shared strings parts are among those compared here, so moving the rows
        // there and back may add neither a format nor a string. A part the save dropped makes at()
        // throw, which fails the test.
        EXPECT_EQ(after.at(name), bytes) << GetParam() << " " << name;
    }
    Session reopened;
    EXPECT_TRUE(reopened.Open(book)) << ToUtf8(reopened.lastError);
}

// Five files and two tests give ten runs. The file name is the parameter, so it must exist under
// workbook/writers.
INSTANTIATE_TEST_SUITE_P(Fixtures, Writers,
                         ::testing::Values("libreoffice.xlsx", "openpyxl.xlsx", "xlsxwriter.xlsx",
                                           "exceljs.xlsx", "sheetjs.xlsx"));

// Three cell formats that the tests refer to by index: 0 is plain, 1 has the date format 164, 2
// uses the bold font 1. A format added by a save comes after them, from index 3 on.
const char kStyles[] =
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/></numFmts>"
    "<fonts count=\"2\"><font/><font><b/></font></fonts><fills count=\"1\"><fill/></fills>"
    "<borders count=\"1\"><border/></borders><cellXfs count=\"3\"><xf numFmtId=\"0\"/>"
    "<xf numFmtId=\"164\" applyNumberFormat=\"1\"/><xf numFmtId=\"0\" fontId=\"1\"/></cellXfs>"
    "</styleSheet>";

TEST(HandedOut, TextsGoBackAsTheValuesTheyCameFrom)
{
    TempDir dir;
    BookSpec layout;
    layout.styles = kStyles;
    // Item 0 is the text RICH in two runs, the first of them bold. F1 refers to it, so its copy
    // must bring back the runs and not just the letters.
    layout.sharedStrings = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                           "main\"><si><r><rPr><b/></rPr><t>RI</t></r><r><t>CH</t></r></si></sst>";
    // One cell per kind in row 1, several of which would change if their text were simply typed:
    // A1 is the text 1E3, which typing turns into the number 1000. Row 3 holds a number and a text
    // that both read as "1".
    layout.sheets = {
        {"A", Worksheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>1E3</t></is></c>"
                        "<c r=\"B1\"><v>0.33333333333333331</v></c>"
                        "<c r=\"C1\" s=\"1\"><v>45296</v></c>"
                        "<c r=\"D1\" t=\"b\"><v>0</v></c>"
                        "<c r=\"E1\" t=\"inlineStr\"><is><r><t>A</t></r><r><rPr><i/></rPr><t>B</t>"
                        "</r></is></c>"
                        "<c r=\"F1\" t=\"s\" s=\"2\"><v>0</v></c>"
                        "<c r=\"G1\"><f>1+1</f><v>2</v></c>"
                        "<c r=\"H1\" t=\"e\"><v>#N/A</v></c></row>"
                        "<row r=\"3\"><c r=\"A3\"><v>1</v></c>"
                        "<c r=\"B3\" t=\"inlineStr\"><is><t>1</t></is></c></row>")}};
    WriteWorkbook(dir / "book.xlsx", layout);
    {
        Session session;
        ASSERT_TRUE(session.Open(dir / "book.xlsx"));
        Object sheet = session.Worksheet(1);
        // Each cell of row 1 is read and its text written one row below, into a row the file does
        // not have yet.
        for (char16_t column = u'A'; column <= u'H'; ++column) {
            std::u16string text = session.Read(sheet.get(), std::u16string(1, column) + u"1");
            ASSERT_TRUE(session.Write(sheet.get(), std::u16string(1, column) + u"2", text));
        }
        // "1" came from a number and from a text: typed, it is the number.
        EXPECT_EQ(session.Read(sheet.get(), u"A3") + session.Read(sheet.get(), u"B3"), u"11");
        ASSERT_TRUE(session.Write(sheet.get(), u"C3", u"1"));
        ASSERT_TRUE(session.Save());
    }
    auto entries = ZipEntries(dir / "book.xlsx");
    auto cells = Cells(entries, "xl/worksheets/sheet1.xml");
    for (char column = 'A'; column <= 'H'; ++column) {
        std::string ref(1, column);
        // The copy must match its source in kind, value, style and runs. Only the formula is
        // dropped: G1 holds 1+1 with the cached value 2, and G2 gets just the 2.
        CellFacts expected = cells[ref + "1"];
        expected.formula.clear();
        EXPECT_EQ(cells[ref + "2"], expected) << ref;
    }
    // The loop compares the two rows with each other, so it would pass if a save had shortened
    // both numbers alike. The literal rules that out.
    EXPECT_EQ(cells["B2"].value, "0.33333333333333331");
    EXPECT_EQ(cells["C3"], (CellFacts{"n", "1", "", "", ""}));
}

// Whole numbers read as integers below 1e15 and in the general form from there; either way
// the text goes back as the number stored, and a cell given it as it reads stays as it is.
TEST(HandedOut, NumbersAtTheEdgesOfTheirFormsGoBackAsStored)
{
    // Every number is spelled in a way that printing it afresh could change: 0.50 could become
    // 0.5, and -0.0 could lose its sign. The first two lie on either side of 1e15, where the text
    // form changes.
    const char* stored[] = {"999999999999999.0",
                            "1000000000000000.0",
                            "-999999999999999.0",
                            "-0.0",
                            "0.0",
                            "-12.0",
                            "0.50",
                            "123456789012345.6"};
    // Row 1 is read and row 3 holds the same numbers unread. Row 2 is left out, so that the save
    // has to create its cells.
    std::string row1 = "<row r=\"1\">", row3 = "<row r=\"3\">";
    for (std::size_t i = 0; i < std::size(stored); ++i) {
        std::string column(1, static_cast<char>('A' + i));
        row1 += "<c r=\"" + column + "1\"><v>" + stored[i] + "</v></c>";
        row3 += "<c r=\"" + column + "3\"><v>" + stored[i] + "</v></c>";
    }
    TempDir dir;
    BookSpec layout;
    layout.sheets = {{"A", Worksheet(row1 + "</row>" + row3 + "</row>")}};
    WriteWorkbook(dir / "book.xlsx", layout);
    {
        Session session;
        ASSERT_TRUE(session.Open(dir / "book.xlsx"));
        Object sheet = session.Worksheet(1);
        for (std::size_t i = 0; i < std::size(stored); ++i) {
            std::u16string column(1, static_cast<char16_t>(u'A' + i));
            std::u16string text = session.Read(sheet.get(), column + u"1");
            // Row 3 is never read: only its own text leaves it as it is.
            ASSERT_TRUE(session.Write(sheet.get(), column + u"3", text)) << stored[i];
            // Row 2 has no number of its own to keep, so its spelling can only come from the cell
            // in row 1 that gave the text.
            ASSERT_TRUE(session.Write(sheet.get(), column + u"2", text)) << stored[i];
        }
        ASSERT_TRUE(session.Save());
    }
    auto entries = ZipEntries(dir / "book.xlsx");
    auto cells = Cells(entries, "xl/worksheets/sheet1.xml");
    for (std::size_t i = 0; i < std::size(stored); ++i) {
        std::string column(1, static_cast<char>('A' + i));
        // Compared as strings, not as numbers: -12.0 reads as -12, yet both rows must hold -12.0
        // in the file.
        EXPECT_EQ(cells[column + "2"].value, stored[i]) << column;
        EXPECT_EQ(cells[column + "3"].value, stored[i]) << column;
    }
}

// Of the cells a text was read from, the first in sheet, row and cell order decides what the text
// goes back as, whatever order they were read in; cells of other values or formats that gave it
// leave it to be typed, or without a format.
TEST(HandedOut, TheFirstCellInTheSheetsOrderDecidesWhatATextGoesBackAs)
{
    // One case below cuts this string at offset 7, the row digit of A1, and puts a 2 there to get
    // the same cell as A2. Changing what comes before that digit would break the cut.
    const std::string plain = "<c r=\"A1\" t=\"inlineStr\"><is><t>abc</t></is></c>";
    const std::string shared = "<c r=\"B1\" t=\"s\"><v>0</v></c>";
    const std::string rich =
        "<c r=\"C1\" t=\"inlineStr\"><is><r><rPr><b/></rPr><t>abc</t></r></is></c>";
    struct Case
    {
        const char* name;
        // An empty second leaves the workbook with a single sheet.
        std::string first, second; // the rows of each sheet
        // Empty for numbers, which are stored without a t attribute.
        std::string type;          // what a written "abc" or "7" is stored as
        CellFacts written;
    } cases[] = {
        {"plain before shared",
         "<row r=\"1\">" + plain + shared + "</row>",
         "",
         "inlineStr",
         {"text", "abc", "", "", ""}},
        {"shared before plain",
         "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>",
         "<row r=\"1\">" + plain + "</row>",
         "s",
         {"text", "abc", "", "", ""}},
        {"shared in a row above",
         "<row r=\"1\">" + shared + "</row><row r=\"2\">" + plain.substr(0, 7) + "2" +
             plain.substr(8) + "</row>",
         "",
         "s",
         {"text", "abc", "", "", ""}},
        {"rich alone",
         "<row r=\"1\">" + rich + "</row>",
         "",
         "inlineStr",
         {"text", "abc", "", "", "<r><rPr><b/></rPr><t>abc</t></r>"}},
        {"rich and plain",
         "<row r=\"1\">" + plain + rich + "</row>",
         "",
         "inlineStr",
         {"text", "abc", "", "", ""}},
        {"a number in one format",
         "<row r=\"1\"><c r=\"A1\" s=\"2\"><v>7.0</v></c></row>",
         "<row r=\"1\"><c r=\"A1\" s=\"2\"><v>7.0</v></c></row>",
         "",
         {"n", "7.0", "", "2", ""}},
        {"a number in two formats",
         "<row r=\"1\"><c r=\"A1\" s=\"2\"><v>7.0</v></c></row>",
         "<row r=\"1\"><c r=\"A1\"><v>7.0</v></c></row>",
         "",
         {"n", "7.0", "", "", ""}},
        {"a number and a text",
         "<row r=\"1\"><c r=\"A1\" s=\"2\"><v>7.0</v></c></row>",
         "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>7</t></is></c></row>",
         "",
         {"n", "7", "", "", ""}},
        {"two numbers",
         "<row r=\"1\"><c r=\"A1\"><v>7.0</v></c><c r=\"B1\"><v>7</v></c></row>",
         "",
         "",
         {"n", "7", "", "", ""}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        BookSpec layout;
        layout.styles = kStyles;
        layout.sharedStrings = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                               "main\"><si><t>abc</t></si></sst>";
        layout.sheets = {{"A", Worksheet(c.first)}};
        if (!c.second.empty())
            layout.sheets.push_back({"B", Worksheet(c.second)});
        WriteWorkbook(dir / "book.xlsx", layout);
        // All filled cells of a case read as the same text, abc or 7, so it does not matter which
        // read is kept.
        std::u16string text;
        {
            Session session;
            ASSERT_TRUE(session.Open(dir / "book.xlsx")) << c.name;
            // The last sheet and the last cells first.
            for (std::int32_t index = static_cast<std::int32_t>(layout.sheets.size()); index >= 1;
                 --index) {
                Object sheet = session.Worksheet(index);
                // Backwards through the sheet, so the cell that has to decide is read after the
                // others. Going by whichever cell was read first would fail here.
                for (const char16_t* ref : {u"C1", u"B1", u"A2", u"A1"}) {
                    std::u16string read = session.Read(sheet.get(), ref);
                    // Most cases fill only some of these cells; the empty ones must not replace
                    // the text.
                    if (!read.empty())
                        text = read;
                }
            }
            Object sheet = session.Worksheet(1);
            // Column Z is empty above row 9, so Z9 cannot take over the format of a cell above it.
            // Any style found there came with the text.
            ASSERT_TRUE(session.Write(sheet.get(), u"Z9", text)) << c.name;
            ASSERT_TRUE(session.Save()) << c.name;
        }
        auto entries = ZipEntries(dir / "book.xlsx");
        EXPECT_EQ(Cells(entries, "xl/worksheets/sheet1.xml")["Z9"], c.written) << c.name;
        // CellFacts folds shared and inline strings into one kind, so the t attribute is read from
        // the XML itself.
        pugi::xml_document saved;
        ASSERT_TRUE(saved.load_string(entries.at("xl/worksheets/sheet1.xml").c_str()));
        pugi::xml_node z9 = saved.document_element()
                                .child("sheetData")
                                .find_child_by_attribute("row", "r", "9")
                                .find_child_by_attribute("c", "r", "Z9");
        EXPECT_EQ(z9.attribute("t").value(), c.type) << c.name;
    }
}

// An inline string of any shape, once the sheet is a tree: given the text it reads as it stays
// as it is; given another it takes it.
TEST(OwnText, AnInlineStringGivenTheTextItReadsAsStaysAsItIs)
{
    // Each shape spells its text differently: as CDATA, in several t elements, in runs, with
    // phonetic text, with an escape, with spaces to preserve, or empty. Rebuilding the element
    // from the text alone would lose these differences.
    const char* shapes[] = {
        "<is><t>abc</t></is>",
        "<is><t><![CDATA[a<c]]></t></is>",
        "<is><t>ab</t><t>c</t></is>",
        "<is><r><t>ab</t></r><r><rPr><b/></rPr><t>c</t></r></is>",
        "<is><t>abc</t><rPh sb=\"0\" eb=\"1\"><t>X</t></rPh></is>",
        "<is><t>a_x0042_c</t></is>",
        "<is><t>\xED\x95\x9C\xEA\xB8\x80</t></is>",
        "<is><t xml:space=\"preserve\"> a </t></is>",
        "<is><t/></is>",
    };
    std::string row;
    // Both rows hold the same shapes. Row 1 is given its own text and must stay as it is, row 2 is
    // given a different text.
    for (char r : {'1', '2'}) {
        row += std::string("<row r=\"") + r + "\">";
        for (std::size_t i = 0; i < std::size(shapes); ++i)
            row += std::string("<c r=\"") + static_cast<char>('A' + i) + r + "\" t=\"inlineStr\">" +
                   shapes[i] + "</c>";
        row += "</row>";
    }
    TempDir dir;
    BookSpec layout;
    layout.sheets = {{"A", Worksheet(row)}};
    WriteWorkbook(dir / "book.xlsx", layout);
    const std::string before = ZipEntries(dir / "book.xlsx")["xl/worksheets/sheet1.xml"];
    std::vector<std::u16string> texts;
    {
        Session session;
        ASSERT_TRUE(session.Open(dir / "book.xlsx"));
        Object sheet = session.Worksheet(1);
        // Adding a cell comes first, so that the writes that follow meet the sheet as a tree.
        ASSERT_TRUE(session.Write(sheet.get(), u"Z9", u"tree"));
        for (std::size_t i = 0; i < std::size(shapes); ++i) {
            std::u16string column(1, static_cast<char16_t>(u'A' + i));
            // The text read from row 1 serves row 2 as well, as both hold the same shape. With "!"
            // appended it differs from what the cell reads as, so it has to be stored.
            texts.push_back(session.Read(sheet.get(), column + u"1"));
            ASSERT_TRUE(session.Write(sheet.get(), column + u"1", texts.back())) << shapes[i];
            ASSERT_TRUE(session.Write(sheet.get(), column + u"2", texts.back() + u"!"))
                << shapes[i];
        }
        ASSERT_TRUE(session.Save());
    }
    pugi::xml_document a, b;
    ASSERT_TRUE(a.load_string(before.c_str()));
    ASSERT_TRUE(b.load_string(ZipEntries(dir / "book.xlsx")["xl/worksheets/sheet1.xml"].c_str()));
    // The first row only: row 2 was changed on purpose and is checked by reading it.
    pugi::xml_node rowBefore = a.document_element().child("sheetData").child("row");
    pugi::xml_node rowAfter = b.document_element().child("sheetData").child("row");
    Session reopened;
    ASSERT_TRUE(reopened.Open(dir / "book.xlsx"));
    Object sheet = reopened.Worksheet(1);
    for (std::size_t i = 0; i < std::size(shapes); ++i) {
        std::string ref = std::string(1, static_cast<char>('A' + i)) + "1";
        // Both cells pass through the same parser and printer, so a difference in the output is a
        // difference in the markup, not in the layout of the file.
        std::ostringstream x, y;
        rowBefore.find_child_by_attribute("c", "r", ref.c_str()).print(x, "", pugi::format_raw);
        rowAfter.find_child_by_attribute("c", "r", ref.c_str()).print(y, "", pugi::format_raw);
        EXPECT_EQ(y.str(), x.str()) << shapes[i];
        std::u16string column(1, static_cast<char16_t>(u'A' + i));
        // Read in a new session, so the text comes from the saved file and not from what the first
        // session remembers.
        EXPECT_EQ(reopened.Read(sheet.get(), column + u"2"), texts[i] + u"!") << shapes[i];
    }
}

TEST(Typing, ForeignTextsAreTypedAsAPersonTypingThemGets)
{
    // No cell has given these texts out, so their form alone decides. Dates need two-digit months
    // and days, and a time needs its seconds: 2024-1-5 and 2024-01-05T13:45 stay texts. Letter
    // case does not matter for booleans, so false reads back as FALSE.
    struct Case
    {
        const char16_t* text;
        const char16_t* reads;
        // The VARIANT type of the value after reopening, which tells a real date from a text that
        // merely looks like one.
        int type;
    } cases[] = {
        {u"2024-01-05", u"2024-01-05", VT_DATE},
        {u"TRUE", u"TRUE", VT_BOOL},
        {u"false", u"FALSE", VT_BOOL},
        {u"2023-12-31T13:45:00", u"2023-12-31T13:45:00", VT_DATE},
        {u"1900-01-01", u"1900-01-01", VT_DATE},
        {u"1E3", u"1000", VT_R8},
        {u"2024-1-5", u"2024-1-5", VT_BSTR},
        {u"2024-01-05T13:45", u"2024-01-05T13:45", VT_BSTR},
        {u"TRUE!", u"TRUE!", VT_BSTR},
    };
    TempDir dir;
    BookSpec layout;
    layout.styles = kStyles;
    // A1 is bold and empty, and row 2 does not exist yet, so the first case, a date, lands in A2
    // right below a bold cell.
    layout.sheets = {{"A", Worksheet("<row r=\"1\"><c r=\"A1\" s=\"2\"/></row>")}};
    WriteWorkbook(dir / "book.xlsx", layout);
    {
        Session session;
        ASSERT_TRUE(session.Open(dir / "book.xlsx"));
        Object sheet = session.Worksheet(1);
        int column = 0;
        for (const Case& c : cases)
            ASSERT_TRUE(session.Write(sheet.get(), Ref(++column, 2), c.text));
        ASSERT_TRUE(session.Save());
    }
    Session reopened;
    ASSERT_TRUE(reopened.Open(dir / "book.xlsx"));
    Object sheet = reopened.Worksheet(1);
    // Advances exactly as in the writing loop, so that each case meets its own cell: the first is
    // in A2, the ninth in I2.
    int column = 0;
    for (const Case& c : cases) {
        ++column;
        EXPECT_EQ(reopened.Read(sheet.get(), Ref(column, 2)), c.reads) << ToUtf8(c.text);
        EXPECT_EQ(reopened.ReadType(sheet.get(), Ref(column, 2)), c.type) << ToUtf8(c.text);
    }
    // The date under the bold caption got a format of its own: the bold one with a date.
    auto entries = ZipEntries(dir / "book.xlsx");
    auto cells = Cells(entries, "xl/worksheets/sheet1.xml");
    pugi::xml_document styles;
    ASSERT_TRUE(styles.load_string(entries["xl/styles.xml"].c_str()));
    pugi::xml_node xfs = styles.document_element().child("cellXfs");
    std::vector<pugi::xml_node> list(xfs.children("xf").begin(), xfs.children("xf").end());
    // The count attribute has to follow when a format is appended.
    EXPECT_EQ(xfs.attribute("count").as_uint(), list.size());
    // stoul throws on an empty string, so a date stored without a format fails the test here.
    std::size_t style = std::stoul(cells["A2"].style);
    ASSERT_LT(style, list.size());
    // Font 1 is the bold one of kStyles, taken over from A1. The number format is the built-in 14,
    // although the workbook already has a date format of its own, 164.
    EXPECT_EQ(list[style].attribute("fontId").as_uint(), 1u);
    EXPECT_EQ(list[style].attribute("numFmtId").as_uint(), 14u);
}

// The formats a save added are the workbook's own from then on: a later save that adds another
// extends the table of formats as it now stands.
TEST(Typing, EachSaveOfANewKindOfDateAddsItsFormat)
{
    TempDir dir;
    BookSpec layout;
    layout.styles = kStyles;
    layout.sheets = {{"A", Worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>")}};
    WriteWorkbook(dir / "book.xlsx", layout);
    const struct
    {
        const char16_t* ref;
        const char16_t* text;
        unsigned format; // the built-in date, or date and time
    } dates[] = {{u"B1", u"2024-01-05", 14}, {u"C1", u"2024-01-05T13:45:00", 22}};
    {
        Session session;
        ASSERT_TRUE(session.Open(dir / "book.xlsx"));
        Object sheet = session.Worksheet(1);
        // One save after each write within a single session, so the second save has to start from
        // the formats the first one wrote, not from those the file was opened with.
        for (const auto& date : dates) {
            ASSERT_TRUE(session.Write(sheet.get(), date.ref, date.text));
            ASSERT_TRUE(session.Save()) << ToUtf8(date.text) << ": " << ToUtf8(session.lastError);
        }
    }
    Session reopened;
    ASSERT_TRUE(reopened.Open(dir / "book.xlsx"));
    Object sheet = reopened.Worksheet(1);
    auto entries = ZipEntries(dir / "book.xlsx");
    auto cells = Cells(entries, "xl/worksheets/sheet1.xml");
    pugi::xml_document styles;
    ASSERT_TRUE(styles.load_string(entries["xl/styles.xml"].c_str()));
    pugi::xml_node xfs = styles.document_element().child("cellXfs");
    std::vector<pugi::xml_node> list(xfs.children("xf").begin(), xfs.children("xf").end());
    // The three of kStyles plus one for each date make five. Losing the first save's format, or
    // adding it twice, would change the number.
    EXPECT_EQ(list.size(), 3u + std::size(dates));
    EXPECT_EQ(xfs.attribute("count").as_uint(), list.size());
    for (const auto& date : dates) {
        EXPECT_EQ(reopened.Read(sheet.get(), date.ref), date.text);
        EXPECT_EQ(reopened.ReadType(sheet.get(), date.ref), VT_DATE) << ToUtf8(date.ref);
        // The cell's style must lead to the format of its own kind of date: 14 for B1 and 22 for
        // C1.
        std::size_t style = std::stoul(cells[ToUtf8(date.ref)].style);
        ASSERT_LT(style, list.size());
        EXPECT_EQ(list[style].attribute("numFmtId").as_uint(), date.format) << ToUtf8(date.ref);
    }
}

TEST(AddedRows, ACellWithoutAFormatTakesTheFormatOfTheCellAbove)
{
    TempDir dir;
    BookSpec layout;
    layout.styles = kStyles;
    layout.sheets = {{"A", Worksheet("<row r=\"1\"><c r=\"A1\" s=\"2\"><v>1</v></c>"
                                     "<c r=\"B1\"><v>2</v></c></row>"
                                     "<row r=\"2\"><c r=\"A2\" s=\"2\"><v>1</v></c>"
                                     "<c r=\"B2\"><v>2</v></c></row>")}};
    WriteWorkbook(dir / "book.xlsx", layout);
    {
        Session session;
        ASSERT_TRUE(session.Open(dir / "book.xlsx"));
        Object sheet = session.Worksheet(1);
        // Rows 1 and 2 are in the file and row 3 is not, so A3 and B3 are in an added row while C2
        // is a new cell in an existing one.
        for (const char16_t* ref : {u"A3", u"B3", u"C2", u"C3"})
            ASSERT_TRUE(session.Write(sheet.get(), ref, u"new"));
        ASSERT_TRUE(session.Save());
    }
    auto entries = ZipEntries(dir / "book.xlsx");
    auto cells = Cells(entries, "xl/worksheets/sheet1.xml");
    // A2 above it has format 2, while B2 has none to pass on, so B3 stays without one.
    EXPECT_EQ(cells["A3"].style, "2");
    EXPECT_EQ(cells["B3"].style, "");
    // Only rows that were added: a new cell of an existing row keeps the sheet's default.
    EXPECT_EQ(cells["C2"].style, "");
}

// A range object is reused only when nobody holds it any more.
TEST(Ranges, ARangeStillHeldKeepsItsCell)
{
    TempDir dir;
    BookSpec layout;
    layout.sheets = {{"A", Worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                                     "<row r=\"2\"><c r=\"B2\"><v>2</v></c></row>")}};
    WriteWorkbook(dir / "book.xlsx", layout);
    Session session;
    ASSERT_TRUE(session.Open(dir / "book.xlsx"));
    Object sheet = session.Worksheet(1);
    // Still held when the second range is asked for, so the same object must not be handed out
    // again for B2.
    Object first = session.GetObject(sheet.get(), u"Range", std::u16string(u"A1"));
    Object second = session.GetObject(sheet.get(), u"Range", std::u16string(u"B2"));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
    Value address;
    // Asked only after the second range was made: had the object been reused, it would now answer
    // for B2.
    ASSERT_TRUE(InvokeAutomation(DISPATCH_PROPERTYGET, &address.v, first.get(), u"Address", 0));
    EXPECT_EQ(BstrView(address.v.bstrVal), u"$A$1");
    // A1 holds 1 and B2 holds 2, so the value also shows which cell the first range stands for.
    Value value;
    ASSERT_TRUE(InvokeAutomation(DISPATCH_PROPERTYGET, &value.v, first.get(), u"Value", 0));
    EXPECT_EQ(value.v.dblVal, 1.0);
}

} // namespace
} // namespace velmora::xlsx::test
