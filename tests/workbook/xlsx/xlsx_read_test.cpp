/*
 * Opens workbooks through the automation objects a Session hands out and checks the answers: cell
 * text and variant type, range addresses, sheet counts and names, and failures. Two stored
 * workbooks with the same three sheets come from the data folder; the other tests write a small
 * workbook from literal sheet XML into a temporary folder, so the stored form of each cell is
 * known. A test opens its own Session, takes a sheet object from it and hands that object back for
 * reading. Opening comes first and is asserted, since the later calls need the open workbook.
 */
#include "xlsx_test_util.h"

#include "common/text.h"
#include "workbook/automation/automation.h"

#include <gtest/gtest.h>

#include <span>

namespace velmora::xlsx::test {
namespace {

using namespace automation;

// One cell and what reading it must give. Numbers, dates and errors are compared as the text Read
// returns, so the type has to tell a stored number from a string of the same digits, and an empty
// string (VT_BSTR) from a cell without a value (VT_EMPTY).
struct Expected
{
    // Counts from 1, as Worksheet does. ExpectCells ignores it and reads the sheet it is handed.
    std::int32_t sheet;
    const char16_t* range;
    const char16_t* text;
    int type;
};

// Cells both fixture writers store, one with inline strings, one with shared strings.
const Expected kCommonCells[] = {
    {1, u"A1", u"No", VT_BSTR},
    {1, u"T1", u"Magic", VT_BSTR},
    {1, u"A2", u"1001", VT_R8},
    {1, u"B2", u"낡은 단검", VT_BSTR},
    {1, u"C2", u"Old Dagger", VT_BSTR},
    {1, u"E2", u"무기", VT_BSTR},
    {1, u"L7", u"1.5", VT_R8},
    {1, u"N7", u"-1", VT_R8},
    {1, u"B8", u"견습생 지팡이", VT_BSTR},
    {1, u"T30", u"WIND", VT_BSTR},
    {1, u"D36", u"", VT_EMPTY},
    {1, u"B36", u"이름 없는 돌", VT_BSTR},
    {1, u"A38", u"1001", VT_R8},
    {1, u"S41", u"5", VT_R8},
    {1, u"A42", u"", VT_EMPTY},
    {2, u"B3", u"helm_2f.bmp", VT_BSTR},
    {2, u"D2", u"128", VT_R8},
    {3, u"A5", u"Last review: season 2 items", VT_BSTR},
    {3, u"A3", u"Images 시트의 Index는 0부터 시작합니다 (Index starts at 0).", VT_BSTR},
};

// Each cell's text and type as sheet 1 reads them.
void ExpectCells(Session& session, IDispatch* sheet, std::span<const Expected> cases,
                 const char* when = "")
{
    // Uses EXPECT, so one wrong cell doesn't hide the rest of the table. The cell's name and the
    // caller's suffix in the message tell which cell and which pass went wrong.
    for (const Expected& cell : cases) {
        EXPECT_EQ(session.Read(sheet, cell.range), cell.text) << ToUtf8(cell.range) << when;
        EXPECT_EQ(session.ReadType(sheet, cell.range), cell.type) << ToUtf8(cell.range) << when;
    }
}

// The parameter is a file name below workbook/ in the test data, so a single test body holds for
// both writers' files.
class Fixture : public ::testing::TestWithParam<const char*>
{
};

TEST_P(Fixture, ReadsTheStoredValuesAndSheets)
{
    Session session;
    ASSERT_TRUE(session.Open(DataPath(std::string("workbook/") + GetParam())))
        << ToUtf8(session.lastError);
    EXPECT_EQ(session.Count(u"Sheets"), 3);
    EXPECT_EQ(session.Count(u"Worksheets"), 3);
    EXPECT_EQ(session.SheetName(1), u"Items");
    EXPECT_EQ(session.SheetName(2), u"Images");
    EXPECT_EQ(session.SheetName(3), u"Notes");
    // Keeps the three sheet objects for the whole loop, which works with plain pointers taken from
    // them.
    Object sheets[] = {session.Worksheet(1), session.Worksheet(2), session.Worksheet(3)};
    for (const Expected& cell : kCommonCells) {
        // Table numbers start at 1 and the array at 0: sheet 3 is sheets[2].
        IDispatch* sheet = sheets[cell.sheet - 1].get();
        // The two range forms the link builds, and the plain one.
        std::u16string single = cell.range;
        // A1 and A1:A1 must both give a single value with the same text and type, not an array of
        // one.
        for (const std::u16string& range : {single, single + u":" + single}) {
            EXPECT_EQ(session.Read(sheet, range), cell.text) << ToUtf8(range);
            EXPECT_EQ(session.ReadType(sheet, range), cell.type) << ToUtf8(range);
        }
    }
    // Only the second and third sheets are checked here. The used range of Items differs between
    // the two files, ending at V41 in one and T41 in the other, so another test covers it.
    EXPECT_EQ(session.UsedAddress(sheets[1].get()), u"$A$1:$E$7");
    EXPECT_EQ(session.UsedAddress(sheets[2].get()), u"$A$1:$A$5");
}

// A file added here must hold every cell of kCommonCells and the same three sheet names.
INSTANTIATE_TEST_SUITE_P(Writers, Fixture,
                         ::testing::Values("items-openpyxl.xlsx", "items-libreoffice.xlsx"));

TEST(Fixtures, BothWritersReadAlikeCellForCell)
{
    Session a, b;
    ASSERT_TRUE(a.Open(DataPath("workbook/items-openpyxl.xlsx")));
    ASSERT_TRUE(b.Open(DataPath("workbook/items-libreoffice.xlsx")));
    // Compares A1:T42 on each sheet, one row past the last used row of Items. Columns after T stay
    // out because only the LibreOffice file has values in V. The first difference ends the test,
    // as a shifted row would otherwise report hundreds.
    for (std::int32_t s = 1; s <= 3; ++s) {
        Object sa = a.Worksheet(s), sb = b.Worksheet(s);
        for (char16_t column = u'A'; column <= u'T'; ++column) {
            for (int row = 1; row <= 42; ++row) {
                // A single character is enough for the column, since the loop ends at T and never
                // needs a two-letter name.
                std::u16string ref = std::u16string(1, column) + FromUtf8(std::to_string(row));
                ASSERT_EQ(a.Read(sa.get(), ref), b.Read(sb.get(), ref)) << s << ToUtf8(ref);
            }
        }
    }
}

TEST(Fixtures, LibreOfficeFormulasAndStyledEmptyCells)
{
    Session session;
    ASSERT_TRUE(session.Open(DataPath("workbook/items-libreoffice.xlsx")));
    Object items = session.Worksheet(1);
    // Column V holds formulas below its heading, and reading them gives the stored results, not
    // the formula text.
    EXPECT_EQ(session.Read(items.get(), u"V1"), u"Atk+Def");
    EXPECT_EQ(session.Read(items.get(), u"V2"), u"5");
    EXPECT_EQ(session.Read(items.get(), u"V7"), u"20");
    EXPECT_EQ(session.Read(items.get(), u"V41"), u"1");
    EXPECT_EQ(session.ReadType(items.get(), u"U1"), VT_EMPTY); // styled, no value
    EXPECT_EQ(session.ReadType(items.get(), u"Y50"), VT_EMPTY);
    // The filled block X1:Y50 holds no value: the used range ends at V41.
    EXPECT_EQ(session.UsedAddress(items.get()), u"$A$1:$V$41");
    Session other;
    ASSERT_TRUE(other.Open(DataPath("workbook/items-openpyxl.xlsx")));
    // This file has no values in column V, so its used range ends two columns earlier.
    EXPECT_EQ(other.UsedAddress(other.Worksheet(1).get()), u"$A$1:$T$41");
}

TEST(Ranges, WholeRowAddressesAndBadArguments)
{
    Session session;
    ASSERT_TRUE(session.Open(DataPath("workbook/items-libreoffice.xlsx")));
    Object items = session.Worksheet(1);

    // "1:1" is the whole row: an array the link cannot turn into text.
    EXPECT_EQ(session.Read(items.get(), u"1:1"), u"<array>");
    Object row = session.GetObject(items.get(), u"Range", std::u16string(u"1:1"));
    Value value;
    ASSERT_TRUE(InvokeAutomation(DISPATCH_PROPERTYGET, &value.v, row.get(), u"Value", 0));
    // Asserted, as the lines below follow parray, which is only meaningful when the variant holds
    // an array.
    ASSERT_EQ(value.v.vt, VT_ARRAY | VT_VARIANT);
    ASSERT_EQ(value.v.parray->rows, 1u);
    // The array spans the sheet's full width and not just the used columns: XFD is 24 * 676 + 6 *
    // 26 + 4 = 16384.
    ASSERT_EQ(value.v.parray->columns, 16384u);
    EXPECT_EQ(BstrView(value.v.parray->data[0].bstrVal), u"No");
    // Array positions start at 0, so V, the 22nd column, is data[21], and data[22] is W, which
    // holds nothing.
    EXPECT_EQ(value.v.parray->data[21].vt, VT_BSTR); // V1
    EXPECT_EQ(value.v.parray->data[22].vt, VT_EMPTY);

    // Pairs of a range as asked for and the address it must report. Case, dollar signs and leading
    // zeros in the input make no difference, corners are put in order (C5:A1 becomes $A$1:$C$5),
    // and a range of one cell shrinks to that cell. Whole rows and columns keep their short form,
    // so 2:4 gives $2:$4.
    struct AddressCase
    {
        const char16_t* range;
        const char16_t* address;
    } addresses[] = {{u"b3", u"$B$3"},
                     {u"$B$3:$B$3", u"$B$3"},
                     {u"$b$3:B$3", u"$B$3"},
                     {u"C5:A1", u"$A$1:$C$5"},
                     {u"XFD1048576:a01", u"$A$1:$XFD$1048576"},
                     {u"2:4", u"$2:$4"},
                     {u"$4:2", u"$2:$4"},
                     {u"A:B", u"$A:$B"},
                     {u"b:$A", u"$A:$B"},
                     {u"XFD1048576", u"$XFD$1048576"},
                     // The link's own shape, one cell named twice.
                     {u"B3:B3", u"$B$3"},
                     {u"XFD1048576:XFD1048576", u"$XFD$1048576"},
                     {u"AB1048576:AB1048576", u"$AB$1048576"},
                     {u"a01:a01", u"$A$1"},
                     {u"B3:B4", u"$B$3:$B$4"}};
    for (const auto& c : addresses) {
        Object range = session.GetObject(items.get(), u"Range", std::u16string(c.range));
        Value address;
        ASSERT_TRUE(InvokeAutomationById(DISPATCH_PROPERTYGET, &address.v, range.get(), 0xEC, 0))
            << ToUtf8(c.range);
        EXPECT_EQ(BstrView(address.v.bstrVal), c.address);
    }
    // Each of these must yield no object and a failure code. Among them are the nearest misses at
    // the limits (row 0, column XFE, row 1048577), a cell mixed with a row or column, sheet names,
    // lists, doubled dollar signs, and blanks, which are not trimmed.
    for (const char16_t* bad :
         {u"", u"A0", u"XFE1", u"A1048577", u"A1:B", u"Items!A1", u"A1,B2", u"가1", u"1:A", u" A1",
          u"A1:", u":A1", u"A1:A1:", u"A1:B2:C3", u"A1:A1 ", u"A1:가1", u"AAAA1", u"A12345678",
          u"$$A1", u"A$$1", u"1:1:1", u"A:1",
          // One cell named twice, but past the sheet's end or no cell at all.
          u"A0:A0", u"XFE1:XFE1", u"A1048577:A1048577", u"AAAA1:AAAA1", u"A12345678:A12345678",
          u"1A:1A", u"A:1:A:1", u"A1A:A1A"}) {
        // Starts as success, so the Failed check below can pass only if the call stored a failure
        // itself.
        HRESULT hr = S_OK;
        Object range = session.GetObject(items.get(), u"Range", std::u16string(bad), &hr);
        EXPECT_FALSE(range) << ToUtf8(bad);
        EXPECT_TRUE(Failed(hr)) << ToUtf8(bad);
    }
    // Wrong argument kinds and counts fail; so do unknown members and worksheet numbers.
    HRESULT hr = S_OK;
    EXPECT_FALSE(session.GetObject(items.get(), u"Range", MakeInt(3), &hr));
    EXPECT_EQ(hr, DISP_E_TYPEMISMATCH);
    EXPECT_FALSE(session.GetObject(items.get(), u"Range", std::nullopt, &hr));
    EXPECT_EQ(hr, DISP_E_BADPARAMCOUNT);
    EXPECT_FALSE(session.GetObject(items.get(), u"Cells", std::nullopt, &hr));
    EXPECT_EQ(hr, DISP_E_UNKNOWNNAME);
    EXPECT_TRUE(Failed(items.get()->Invoke(0x12345, 0, DISPATCH_PROPERTYGET, nullptr, nullptr)));
    // The workbook has three worksheets counted from 1, so 0 and 4 are the nearest numbers
    // outside.
    for (std::int32_t index : {0, -1, 4})
        EXPECT_FALSE(session.Worksheet(index)) << index;
    // Member names and sheet names are both matched without regard to case, so notes finds Notes,
    // while a name no sheet has gives no object.
    EXPECT_TRUE(session.GetObject(session.application(), u"worksheets", MakeInt(3)));
    EXPECT_TRUE(session.GetObject(session.application(), u"WORKSHEETS", std::u16string(u"notes")));
    EXPECT_FALSE(session.GetObject(session.application(), u"Worksheets", std::u16string(u"Nope")));
}

TEST(Ranges, TheLinksDispatchIdsAnswerWithoutALookup)
{
    Session session;
    ASSERT_TRUE(session.Open(DataPath("workbook/items-openpyxl.xlsx")));
    Object items = session.Worksheet(1);
    Value used;
    // Calls by number alone, with no name passed: 0x19C on a sheet gives its used range as an
    // object, 0xEC on that range its address, and 0x6E on a sheet its name.
    ASSERT_TRUE(InvokeAutomationById(DISPATCH_PROPERTYGET, &used.v, items.get(), 0x19C, 0));
    // Asserted because the next call goes through pdispVal, which is valid only for this type. The
    // variable stays in scope until that call is done.
    ASSERT_EQ(used.v.vt, VT_DISPATCH);
    Value address;
    ASSERT_TRUE(InvokeAutomationById(DISPATCH_PROPERTYGET, &address.v, used.v.pdispVal, 0xEC, 0));
    EXPECT_EQ(BstrView(address.v.bstrVal), u"$A$1:$T$41");
    Value name;
    ASSERT_TRUE(InvokeAutomationById(DISPATCH_PROPERTYGET, &name.v, items.get(), 0x6E, 0));
    EXPECT_EQ(BstrView(name.v.bstrVal), u"Items");
}

// A small workbook per case shows each kind of stored value.
TEST(Values, EveryKindOfStoredValue)
{
    TempDir dir;
    BookSpec layout;
    // A cell's s attribute is a position in cellXfs, counted from 0, and not a format number. For
    // example s="2" picks the third xf, whose numFmtId 164 is the custom format with year, month,
    // day and time.
    layout.styles =
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<numFmts count=\"4\"><numFmt numFmtId=\"164\" formatCode=\"yyyy\\-mm\\-dd hh:mm\"/>"
        "<numFmt numFmtId=\"165\" formatCode=\"&quot;day&quot; 0.00\"/>"
        "<numFmt numFmtId=\"166\" formatCode=\"[h]:mm\"/>"
        "<numFmt numFmtId=\"167\" formatCode=\"[Red]#,##0;[Blue]\\-#,##0\"/></numFmts>"
        "<cellXfs count=\"7\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/>"
        "<xf numFmtId=\"165\"/><xf numFmtId=\"166\"/><xf numFmtId=\"167\"/><xf numFmtId=\"31\"/>"
        "</cellXfs></styleSheet>";
    // Cells refer to these entries by position from 0. Entry 1 checks that the runs are joined and
    // the phonetic text is left out. In entry 2, _x000D__x000A_ becomes a line break, while
    // _x005F_ becomes an underscore and the x0041_ after it is not decoded again.
    layout.sharedStrings =
        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<si><t>plain</t></si>"
        "<si><r><rPr><b/></rPr><t>굵은 </t></r><r><t xml:space=\"preserve\">글씨 </t></r>"
        "<rPh sb=\"0\" eb=\"1\"><t>ふりがな</t></rPh><phoneticPr fontId=\"1\"/></si>"
        "<si><t>line_x000D__x000A_next _x005F_x0041_ tab&#9;</t></si>"
        "<si><t/></si></sst>";
    std::string rows =
        "<row r=\"1\"><c r=\"A1\"><v>12</v></c><c r=\"B1\"><v>1e21</v></c>"
        "<c r=\"C1\"><v>99.99999999999999</v></c><c r=\"D1\"><v>-0.25</v></c></row>"
        "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c><c r=\"B2\" t=\"s\"><v>1</v></c>"
        "<c r=\"C2\" t=\"s\"><v>2</v></c><c r=\"D2\" t=\"s\"><v>3</v></c></row>"
        "<row r=\"3\"><c r=\"A3\" t=\"b\"><v>1</v></c><c r=\"B3\" t=\"b\"><v>0</v></c>"
        "<c r=\"C3\" t=\"e\"><v>#N/A</v></c><c r=\"D3\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c></row>"
        "<row r=\"4\"><c r=\"A4\" s=\"1\"><v>45296</v></c><c r=\"B4\" "
        "s=\"2\"><v>45296.5729166667</v>"
        "</c><c r=\"C4\" s=\"3\"><v>45296</v></c><c r=\"D4\" s=\"4\"><v>1.5</v></c>"
        "<c r=\"E4\" s=\"5\"><v>45296</v></c><c r=\"F4\" s=\"6\"><v>45296</v></c>"
        "<c r=\"G4\" s=\"1\"><v>-3</v></c></row>"
        "<row r=\"5\"><c r=\"A5\" t=\"inlineStr\"><is><r><t>in</t></r><r><t>line</t></r></is></c>"
        "<c r=\"B5\" t=\"str\"><f>\"a\"&amp;\"b\"</f><v>ab</v></c>"
        "<c r=\"C5\"><f>SUM(A1:A4)</f></c><c r=\"D5\" t=\"d\"><v>2024-01-05T13:45:00</v></c>"
        "</row><row r=\"7\"><c r=\"F7\"><f>NOW()</f></c></row>";
    layout.sheets = {{"Values", Worksheet(rows)}};
    WriteWorkbook(dir / "values.xlsx", layout);

    Session session;
    ASSERT_TRUE(session.Open(dir / "values.xlsx")) << ToUtf8(session.lastError);
    Object sheet = session.Worksheet(1);
    // C1 has sixteen significant digits, and its text comes out rounded to 100. In B4 the fraction
    // .5729166667 of 24 hours is 13:45, while A4 has no fraction and so shows no time. D4 is day 1
    // plus half a day, hence noon on 1900-01-01. E4 stays a number although its format contains
    // the letter d, which appears only in the bracketed color name. C5 has a formula but no stored
    // result and reads as empty.
    const Expected cases[] = {
        {1, u"A1", u"12", VT_R8},
        {1, u"B1", u"1E+21", VT_R8},
        {1, u"C1", u"100", VT_R8},
        {1, u"D1", u"-0.25", VT_R8},
        {1, u"A2", u"plain", VT_BSTR},
        {1, u"B2", u"굵은 글씨 ", VT_BSTR},
        {1, u"C2", u"line\r\nnext _x0041_ tab\t", VT_BSTR},
        {1, u"D2", u"", VT_BSTR},
        {1, u"A3", u"TRUE", VT_BOOL},
        {1, u"B3", u"FALSE", VT_BOOL},
        {1, u"C3", u"#N/A", VT_ERROR},
        {1, u"D3", u"#DIV/0!", VT_ERROR},
        {1, u"A4", u"2024-01-05", VT_DATE},
        {1, u"B4", u"2024-01-05T13:45:00", VT_DATE},
        {1, u"C4", u"45296", VT_R8}, // "day" is quoted text, no date
        {1, u"D4", u"1900-01-01T12:00:00", VT_DATE},
        {1, u"E4", u"45296", VT_R8},
        {1, u"F4", u"2024-01-05", VT_DATE}, // a built-in Korean date format
        {1, u"G4", u"-3", VT_R8},           // no date before the first day
        {1, u"A5", u"inline", VT_BSTR},
        {1, u"B5", u"ab", VT_BSTR},
        {1, u"C5", u"", VT_EMPTY},
        {1, u"D5", u"2024-01-05T13:45:00", VT_DATE},
    };
    ExpectCells(session, sheet.get(), cases);
    // A formula without a cached value still counts as used.
    EXPECT_EQ(session.UsedAddress(sheet.get()), u"$A$1:$G$7");
}

TEST(Values, EveryShapeOfTextReadsAlikeBeforeAndAfterTheFirstWrite)
{
    // A new row sends the part to the tree, which then reads the texts instead of the part's
    // bytes.
    TempDir dir;
    BookSpec layout;
    // Each cell stores its text in another way: entities, an _x000A_ escape, CDATA, a comment in
    // the middle, several runs, an empty element, a formula's string result, a character outside
    // the basic plane, phonetic text, and a prefixed element.
    const std::string rows =
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>plain</t></is></c>"
        "<c r=\"B1\" t=\"inlineStr\"><is><t>a &amp; b&#13;</t></is></c>"
        "<c r=\"C1\" t=\"inlineStr\"><is><t>line_x000A_next</t></is></c>"
        "<c r=\"D1\" t=\"inlineStr\"><is><t><![CDATA[<cdata>]]></t></is></c>"
        "<c r=\"E1\" t=\"inlineStr\"><is><t>be<!-- note -->fore</t></is></c>"
        "<c r=\"F1\" t=\"inlineStr\"><is><r><t>in</t></r><r><t>line</t></r></is></c>"
        "<c r=\"G1\" t=\"inlineStr\"><is><t/></is></c>"
        "<c r=\"H1\" t=\"str\"><f>\"ab\"</f><v>ab&amp;c</v></c>"
        "<c r=\"I1\" t=\"inlineStr\"><is><t>마법 \xF0\x9F\x99\x82</t></is></c>"
        "<c r=\"J1\" t=\"inlineStr\"><is><t>one</t><rPh sb=\"0\" eb=\"1\"><t>x</t></rPh></is></c>"
        "<c r=\"K1\" t=\"inlineStr\"><is><o:t xmlns:o=\"urn:other\">odd</o:t></is></c>"
        "<c r=\"L1\" t=\"str\"><f>\"\"</f><v></v></c></row>";
    layout.sheets = {{"Texts", Worksheet(rows)}};
    WriteWorkbook(dir / "texts.xlsx", layout);

    Session session;
    ASSERT_TRUE(session.Open(dir / "texts.xlsx")) << ToUtf8(session.lastError);
    Object sheet = session.Worksheet(1);
    // G1 and L1 are empty strings and not empty cells, because an empty t or v element is still a
    // stored text. J1 leaves out the phonetic x, and K1 is read although its t element carries a
    // foreign namespace.
    const Expected cases[] = {
        {1, u"A1", u"plain", VT_BSTR},
        {1, u"B1", u"a & b\r", VT_BSTR},
        {1, u"C1", u"line\nnext", VT_BSTR},
        {1, u"D1", u"<cdata>", VT_BSTR},
        {1, u"E1", u"before", VT_BSTR},
        {1, u"F1", u"inline", VT_BSTR},
        {1, u"G1", u"", VT_BSTR},
        {1, u"H1", u"ab&c", VT_BSTR},
        {1, u"I1", u"마법 \U0001F642", VT_BSTR},
        {1, u"J1", u"one", VT_BSTR},
        {1, u"K1", u"odd", VT_BSTR},
        {1, u"L1", u"", VT_BSTR},
    };
    ExpectCells(session, sheet.get(), cases);
    // The target has to lie in a row the sheet lacks. Only row 1 is stored, so writing A3 adds
    // one, which the second pass depends on.
    ASSERT_TRUE(session.Write(sheet.get(), u"A3", u"x")) << ToUtf8(session.lastError);
    // Runs the same table again, so neither text nor type may change through the write.
    ExpectCells(session, sheet.get(), cases, " after a write");
}

TEST(Values, The1904DateSystem)
{
    TempDir dir;
    BookSpec layout;
    // Moves day 0 to 1904-01-01, which is 1462 days later than the usual count: 43834 here is the
    // same day as 45296 there, 2024-01-05.
    layout.date1904 = true;
    layout.styles =
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"22\"/></cellXfs>"
        "</styleSheet>";
    // A1 and B1 carry a date and time format, while C1 has the same whole number as A1 but no
    // style, so it must stay a plain number.
    layout.sheets = {{"Dates", Worksheet("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>43834.25</v></c>"
                                         "<c r=\"B1\" s=\"1\"><v>0</v></c>"
                                         "<c r=\"C1\"><v>43834</v></c></row>")}};
    WriteWorkbook(dir / "dates.xlsx", layout);
    Session session;
    ASSERT_TRUE(session.Open(dir / "dates.xlsx"));
    Object sheet = session.Worksheet(1);
    EXPECT_EQ(session.Read(sheet.get(), u"A1"), u"2024-01-05T06:00:00");
    // Serial 0 is a real date in this system, the first day, and shows no time because it has no
    // fraction.
    EXPECT_EQ(session.Read(sheet.get(), u"B1"), u"1904-01-01");
    EXPECT_EQ(session.Read(sheet.get(), u"C1"), u"43834");
}

TEST(Sheets, ChartSheetsCountInSheetsButNotInWorksheets)
{
    TempDir dir;
    BookSpec layout;
    // The chart sheet, marked by the third field, sits between worksheets on purpose, so that a
    // sheet's place in the workbook and its worksheet number come apart.
    layout.sheets = {{"Data", Worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>")},
                     {"Chart", "", true},
                     {"Empty", Worksheet("")},
                     {"Single", Worksheet("<row r=\"3\"><c r=\"C3\"><v>7</v></c></row>")}};
    WriteWorkbook(dir / "chart.xlsx", layout);
    Session session;
    ASSERT_TRUE(session.Open(dir / "chart.xlsx")) << ToUtf8(session.lastError);
    EXPECT_EQ(session.Count(u"Sheets"), 4);
    EXPECT_EQ(session.Count(u"Worksheets"), 3);
    EXPECT_EQ(session.SheetName(1), u"Data");
    // Worksheet numbers skip the chart: Empty is third in the workbook but worksheet 2.
    EXPECT_EQ(session.SheetName(2), u"Empty");
    EXPECT_EQ(session.SheetName(3), u"Single");
    // There are four sheets but only three worksheets, so number 4 must fail here.
    EXPECT_FALSE(session.Worksheet(4));
    // Sheets counts the chart too, so its number 2 is the chart and not Empty. The object gives
    // its name but has no UsedRange, as it has no cells.
    Object chart = session.GetObject(session.application(), u"Sheets", MakeInt(2));
    ASSERT_TRUE(chart);
    Value name;
    ASSERT_TRUE(InvokeAutomationById(DISPATCH_PROPERTYGET, &name.v, chart.get(), 0x6E, 0));
    EXPECT_EQ(BstrView(name.v.bstrVal), u"Chart");
    EXPECT_FALSE(session.GetObject(chart.get(), u"UsedRange"));
    // An empty sheet reports $A$1, a sheet of one cell that cell alone.
    EXPECT_EQ(session.UsedAddress(session.Worksheet(2).get()), u"$A$1");
    EXPECT_EQ(session.UsedAddress(session.Worksheet(3).get()), u"$C$3");
}

TEST(Application, QuitEndsEveryObjectItGaveOut)
{
    Session session;
    ASSERT_TRUE(session.Open(DataPath("workbook/items-openpyxl.xlsx")));
    // Taken before Quit and held past it, so the read below goes through an object that outlives
    // the application's session.
    Object items = session.Worksheet(1);
    ASSERT_TRUE(InvokeAutomation(DISPATCH_METHOD, nullptr, session.application(), u"Quit", 0));
    // The old object must still answer the call, with a failure and not with the value it could
    // read before. Fetching a new sheet and saving must fail as well.
    EXPECT_EQ(session.Read(items.get(), u"A1"), u"<failed>");
    EXPECT_FALSE(session.Worksheet(1));
    EXPECT_FALSE(session.Save());
}

} // namespace
} // namespace velmora::xlsx::test
