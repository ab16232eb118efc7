#include "xlsx_test_util.h"

#include "common/cpus.h"

#include "workbook/hosts/xlsx/xlsx_sheet.h"

#include <gtest/gtest.h>

#include <sstream>

namespace velmora::xlsx::test {
namespace {

// Cut at every row, not at all, and indexed from the bytes before any tree.
SheetOptions InPieces()
{
    SheetOptions options;
    options.piecesFromBytes = 0;
    options.pieceBytes = 1;
    options.scan = false;
    return options;
}

SheetOptions Whole()
{
    SheetOptions options;
    options.piecesFromBytes = std::size_t(1) << 40;
    options.scan = false;
    return options;
}

SheetOptions Scanned(bool inPieces = false)
{
    SheetOptions options;
    options.piecesFromBytes = inPieces ? 0 : std::size_t(1) << 40;
    return options;
}

// Nothing indexed at once, every row a piece of its own, indexed as reads reach it.
SheetOptions ScannedOnDemand()
{
    SheetOptions options;
    options.piecesFromBytes = 0;
    options.indexAheadBytes = 0;
    options.scanPieceBytes = 1;
    return options;
}

// Every part inflated a window at a time: its first three rows kept, the rest measured in
// windows of a few rows and let go.
SheetOptions Streamed()
{
    SheetOptions options;
    options.indexAheadBytes = 0;
    options.keepRows = 3;
    options.scanPieceBytes = 64;
    options.streamWindowBytes = 2048;
    return options;
}

BookSpec Book(const std::string& sheet)
{
    BookSpec layout;
    layout.sheets = {{"A", sheet}};
    return layout;
}

struct Loaded
{
    std::unique_ptr<Package> package;
    std::unique_ptr<Sheet> sheet;
    std::string error;
};

Loaded Load(const std::filesystem::path& book, const SheetOptions& options)
{
    Loaded loaded;
    loaded.package = Package::Open(book, loaded.error);
    if (loaded.package)
        loaded.sheet =
            Sheet::Load(*loaded.package, "xl/worksheets/sheet1.xml", options, loaded.error);
    return loaded;
}

void ExpectSameCells(Sheet& a, Sheet& b)
{
    CellRect ra, rb;
    ASSERT_EQ(a.UsedRange(ra), b.UsedRange(rb));
    ASSERT_EQ(RectRefText(ra), RectRefText(rb));
    for (std::uint32_t row = 1; row <= ra.lastRow + 1; ++row) {
        for (std::uint32_t column = 1; column <= ra.lastColumn + 1; ++column) {
            const CellSlot* x = a.FindCell(row, column);
            const CellSlot* y = b.FindCell(row, column);
            ASSERT_EQ(x == nullptr, y == nullptr) << CellRefText(row, column);
            if (!x)
                continue;
            EXPECT_EQ(x->kind, y->kind) << CellRefText(row, column);
            EXPECT_EQ(x->hasValue, y->hasValue) << CellRefText(row, column);
            EXPECT_EQ(x->stored, y->stored) << CellRefText(row, column);
            EXPECT_EQ(x->readable, y->readable) << CellRefText(row, column);
            EXPECT_EQ(x->style, y->style) << CellRefText(row, column);
            // The slot's number means something for numbers only.
            if (x->kind == ValueKind::Number) {
                EXPECT_EQ(x->number, y->number) << CellRefText(row, column);
            } else if (x->kind == ValueKind::Shared && x->stored) {
                EXPECT_EQ(x->sharedIndex, y->sharedIndex) << CellRefText(row, column);
            }
            std::string sa, sb, ta, tb, ma, mb;
            EXPECT_EQ(a.StoredText(*x, sa), b.StoredText(*y, sb)) << CellRefText(row, column);
            EXPECT_EQ(a.HasValueElement(*x), b.HasValueElement(*y)) << CellRefText(row, column);
            a.AppendCellText(*x, ta);
            b.AppendCellText(*y, tb);
            EXPECT_EQ(ta, tb) << CellRefText(row, column);
            EXPECT_EQ(a.InlineRich(*x, &ma), b.InlineRich(*y, &mb)) << CellRefText(row, column);
            EXPECT_EQ(ma, mb) << CellRefText(row, column);
        }
    }
}

// Saved parts are long: say where they part.
::testing::AssertionResult SameText(const std::string& a, const std::string& b)
{
    if (a == b)
        return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    return ::testing::AssertionFailure()
           << "they differ at byte " << at << ": \"" << a.substr(at > 40 ? at - 40 : 0, 80)
           << "\" against \"" << b.substr(at > 40 ? at - 40 : 0, 80) << "\"";
}

// The same markup, however each printed it: both parsed and printed again.
::testing::AssertionResult SameXml(const std::string& a, const std::string& b)
{
    auto reprinted = [](const std::string& text) {
        pugi::xml_document doc;
        if (!doc.load_buffer(text.data(), text.size(), kXmlParseOptions))
            return "not well-formed: " + text;
        std::ostringstream out;
        doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
        return out.str();
    };
    return SameText(reprinted(a), reprinted(b));
}

// Rows 1, 1 + step, 1 + 2 step ...
std::string Rows(int count, const std::string& separator = "", int step = 1)
{
    std::string rows;
    for (int r = 1; r <= count * step; r += step) {
        std::string n = std::to_string(r);
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"B" + n +
                "\" t=\"inlineStr\"><is><t>텍스트 " + n + "</t></is></c></row>" + separator;
    }
    return rows;
}

// A sheet read in pieces reads, writes and saves exactly as the whole part does.
TEST(Pieces, ReadAndWriteExactlyAsTheWholePart)
{
    TempDir dir;
    std::filesystem::copy_file(DataPath("workbook/items-openpyxl.xlsx"), dir / "openpyxl.xlsx");
    std::filesystem::copy_file(DataPath("workbook/items-libreoffice.xlsx"), dir / "lo.xlsx");
    const std::string prefixed =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<x:worksheet xmlns:x=\"http://"
        "schemas.openxmlformats.org/spreadsheetml/2006/main\">\n  <x:dimension ref=\"A1:B40\"/>"
        "\n  <x:sheetData>\n" +
        [] {
            std::string rows = Rows(40, "\n  ");
            std::string out;
            for (std::size_t i = 0; i < rows.size(); ++i) {
                out += rows[i];
                if (rows[i] == '<')
                    out += rows[i + 1] == '/' ? "" : "x:";
                if (rows[i] == '/' && rows[i - 1] == '<')
                    out += "x:";
            }
            return out;
        }() +
        "</x:sheetData>\n  <x:pageMargins left=\"1\"/>\n</x:worksheet>\n";
    WriteFile(dir / "prefixed.xlsx", MakeZip(WorkbookParts(Book(prefixed))));
    BookSpec spaced;
    spaced.sheets = {{"A", Worksheet("\n" + Rows(30, "\n\t", 2), "<dimension ref=\"A1:B59\"/>",
                                     "<mergeCells count=\"1\"><mergeCell ref=\"C1:D1\"/>"
                                     "</mergeCells>")}};
    WriteWorkbook(dir / "spaced.xlsx", spaced);
    // What the scan decodes itself: references, line ends, kept white space, runs, formulas,
    // values of every type, empty and self-closed elements, cells without references.
    BookSpec kinds;
    kinds.sheets = {
        {"A",
         Worksheet(
             "<row r=\"1\" spans=\"1:9\"><c r=\"A1\" t=\"inlineStr\"><is><t>a &amp; b &lt;c&gt; "
             "&#54620;&#xAE00; &quot;q&apos;</t></is></c><c r=\"B1\" t=\"inlineStr\"><is><t "
             "xml:space=\"preserve\"> two\r\nlines </t></is></c><c r=\"C1\" t=\"inlineStr\"><is>"
             "<r><rPr><b/></rPr><t>bold</t></r><r><t> plain</t></r><rPh sb=\"0\" eb=\"1\"><t>x</t>"
             "</rPh></is></c><c r=\"D1\" t=\"str\"><f>A1&amp;\"!\"</f><v>a &amp; b!</v></c>"
             "<c r=\"E1\" t=\"b\"><v>1</v></c><c r=\"F1\" t=\"e\"><v>#N/A</v></c>"
             "<c r=\"G1\" t=\"d\"><v>2024-01-05T13:45:00</v></c><c r=\"H1\" s=\"1\"><v>1.5e3</v>"
             "</c><c r=\"I1\"><v>not a number</v></c></row>"
             "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"/><c r=\"B2\"><v/></c><c r=\"C2\"><f>1+1</f>"
             "</c><c r=\"D2\" t=\"inlineStr\"><is><t/></is></c><c r=\"E2\" t=\"s\"><v>99</v></c>"
             "<c r=\"F2\" t=\"inlineStr\"><is>\n <t>spaced</t>\n</is></c></row>"
             "<row r=\"4\"/><row><c><v>7</v></c><c><v>8</v></c><extLst><ext "
             "uri=\"u\"/></extLst></row>",
             "<dimension ref=\"A1:I5\"/>")}};
    WriteWorkbook(dir / "kinds.xlsx", kinds);
    // References the scan reads in the same step as the tag only when they are the usual ones:
    // any other spelling, and a repeated attribute (the last one counts), as the tree reads it.
    BookSpec refs;
    refs.sheets = {
        {"A",
         Worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"b1\"><v>2</v></c>"
                   "<c r=\"C01\"><v>3</v></c><c r=\"$D$1\"><v>4</v></c><c r=\"Z1\" "
                   "r=\"E1\"><v>5</v></c><c r=\"F1\" t=\"inlineStr\" r=\"G1\"><is><t>g</t>"
                   "</is></c><c r=\"H1\" r=\"H1\"><v>6</v></c></row><row r=\"12\"><c r=\"A12\" "
                   "s=\"0\"><v>7</v></c><c r=\"AB12\"><v>8</v></c><c r=\"AC12\"/></row>")}};
    WriteWorkbook(dir / "refs.xlsx", refs);

    for (const char* name :
         {"openpyxl.xlsx", "lo.xlsx", "prefixed.xlsx", "spaced.xlsx", "kinds.xlsx", "refs.xlsx"}) {
        SCOPED_TRACE(name);
        Loaded pieces = Load(dir / name, InPieces());
        Loaded whole = Load(dir / name, Whole());
        Loaded scanned = Load(dir / name, Scanned());
        // Scanned on as many threads as the processors allow, the cuts anywhere.
        Loaded scannedInPieces = Load(dir / name, Scanned(true));
        Loaded onDemand = Load(dir / name, ScannedOnDemand());
        ASSERT_TRUE(onDemand.sheet) << onDemand.error;
        ASSERT_TRUE(pieces.sheet) << pieces.error;
        ASSERT_TRUE(whole.sheet) << whole.error;
        ASSERT_TRUE(scanned.sheet) << scanned.error;
        ASSERT_TRUE(scannedInPieces.sheet) << scannedInPieces.error;
        // With one processor there is nothing to share the parse with.
        EXPECT_EQ(pieces.sheet->readInPieces(),
                  UsableCpuCount() > 1 && std::string(name) != "kinds.xlsx");
        EXPECT_FALSE(whole.sheet->readInPieces());
        EXPECT_TRUE(scanned.sheet->scanned());
        // A piece that begins with an unnumbered row leaves the part to the tree.
        if (std::string(name) != "kinds.xlsx") {
            EXPECT_TRUE(scannedInPieces.sheet->scanned());
        }
        ExpectSameCells(*pieces.sheet, *whole.sheet);
        ExpectSameCells(*scanned.sheet, *whole.sheet);
        ExpectSameCells(*scannedInPieces.sheet, *whole.sheet);
        ExpectSameCells(*onDemand.sheet, *whole.sheet);
        EXPECT_TRUE(SameText(pieces.sheet->Serialize(), whole.sheet->Serialize()));
        // What reads gave out stays marked in the rows written in place and in the tree a new
        // cell then needs.
        const CellSlot* given = scannedInPieces.sheet->FindCell(1, 1);
        ASSERT_TRUE(given);
        const_cast<CellSlot*>(given)->handedOut = true;

        // New rows before, between and after the pieces, a new cell in a row, a cleared one.
        const std::pair<std::uint32_t, std::uint32_t> writes[] = {{1, 3},  {2, 1},   {7, 26},
                                                                  {45, 2}, {100, 1}, {3, 2}};
        for (const auto& [row, column] : writes) {
            bool replaced = false;
            std::string error;
            CellInput input;
            input.kind = CellInput::Kind::Text;
            input.text = u"새 값";
            if (row == 3)
                input.kind = CellInput::Kind::Empty;
            ASSERT_TRUE(pieces.sheet->Write(row, column, input, replaced, error)) << error;
            ASSERT_TRUE(whole.sheet->Write(row, column, input, replaced, error)) << error;
            ASSERT_TRUE(scanned.sheet->Write(row, column, input, replaced, error)) << error;
            ASSERT_TRUE(onDemand.sheet->Write(row, column, input, replaced, error)) << error;
            ASSERT_TRUE(scannedInPieces.sheet->Write(row, column, input, replaced, error)) << error;
        }
        // In place, new rows between rows, the dimension where it widens (with a prefix and
        // without), row 45 of lo.xlsx, formatted but empty; but for refs.xlsx, whose row 1 the
        // scan and the parser do not read alike, which goes to the tree.
        const bool inPlace = std::string(name) != "refs.xlsx";
        EXPECT_EQ(scanned.sheet->scanned(), inPlace);
        if (std::string(name) != "kinds.xlsx") {
            EXPECT_EQ(scannedInPieces.sheet->scanned(), inPlace);
        }
        // Unnumbered rows leave the part to the whole-part parser.
        EXPECT_EQ(scannedInPieces.sheet->readInPieces(),
                  !inPlace && std::string(name) != "kinds.xlsx");
        ASSERT_TRUE(scannedInPieces.sheet->FindCell(1, 2));
        EXPECT_TRUE(scannedInPieces.sheet->FindCell(1, 1)->handedOut);
        EXPECT_FALSE(scannedInPieces.sheet->FindCell(1, 2)->handedOut);
        ExpectSameCells(*pieces.sheet, *whole.sheet);
        ExpectSameCells(*scanned.sheet, *whole.sheet);
        EXPECT_TRUE(SameText(pieces.sheet->Serialize(), whole.sheet->Serialize()));
        // Written in place, the rows no write touched keep their bytes, which the tree prints
        // anew.
        EXPECT_TRUE(SameXml(scanned.sheet->Serialize(), whole.sheet->Serialize()));
        EXPECT_TRUE(SameXml(onDemand.sheet->Serialize(), whole.sheet->Serialize()));
        EXPECT_TRUE(SameXml(scannedInPieces.sheet->Serialize(), whole.sheet->Serialize()));
    }
}

// A write to a cell the scan indexed prints only that cell's row anew, a new cell goes into its
// row, a new row between the rows around it, and a dimension they widen is printed in its place:
// every other byte of the part stays as another program wrote it. What cannot be taken so (a
// shared formula's first cell, a row or a dimension that cannot be told apart) goes to the
// tree, which then holds
// the rows written before. Either way the cells read, and the part is saved, as the whole
// part's tree has them.
TEST(Pieces, AWriteInPlaceLeavesTheOtherRowsAsTheirBytesWere)
{
    struct Write
    {
        std::uint32_t row, column;
        const char16_t* text = nullptr; // with no number either: emptied
        double number = -1;
    };
    // Odd but valid markup around and in the rows: single quotes, spaces, entity references,
    // an empty element written out, a raw carriage return.
    const std::string odd = "<row r='1' spans=\"1:3\" ><c r='A1' t='inlineStr' ><is><t>a &#65; "
                            "b\r</t></is></c><c r=\"B1\" ><v>1</v></c><c r=\"C1\" s=\"0\"></c>"
                            "</row>\n";
    const std::string row2 = "<row r=\"2\"><c r=\"A2\"><v>2</v></c><c r=\"B2\" t=\"inlineStr\">"
                             "<is><t>two</t></is></c><c r=\"C2\"><f>A2*2</f><v>4</v></c></row>\n";
    const std::string row3 = "<row r=\"3\"><c r=\"A3\"><v>3</v></c><c r=\"B3\"><v>3</v></c></row >";
    const std::string rows = odd + row2 + row3;
    const std::string newD2 = "<c r=\"D2\" t=\"inlineStr\"><is><t>new</t></is></c>";
    const std::string row4 = "<row r=\"4\"><c r=\"A4\"><v>4</v></c></row>";
    struct Case
    {
        const char* name;
        std::vector<Write> writes;
        // Rows 2 on as saved when the part is written in place; empty: the tree takes it.
        std::string rowsAfter;
        // What comes before the rows, as read and as saved.
        std::string head = {};
        std::string headAfter = {};
    } cases[] = {
        {"a number and a text in one row",
         {{2, 1, nullptr, 7}, {2, 2, u" 새 값"}},
         "<row r=\"2\"><c r=\"A2\"><v>7</v></c><c r=\"B2\" t=\"inlineStr\"><is><t "
         "xml:space=\"preserve\"> 새 값</t></is></c><c r=\"C2\"><f>A2*2</f><v>4</v></c></row>\n" +
             row3},
        {"a cell emptied, then written again",
         {{2, 1}, {2, 2, u"x"}, {2, 1, nullptr, 8}},
         "<row r=\"2\"><c r=\"A2\"><v>8</v></c><c r=\"B2\" t=\"inlineStr\"><is><t>x</t></is>"
         "</c><c r=\"C2\"><f>A2*2</f><v>4</v></c></row>\n" +
             row3},
        {"a formula replaced",
         {{2, 1, nullptr, 7}, {2, 3, nullptr, 5}},
         "<row r=\"2\"><c r=\"A2\"><v>7</v></c><c r=\"B2\" t=\"inlineStr\"><is><t>two</t></is>"
         "</c><c r=\"C2\"><v>5</v></c></row>\n" +
             row3},
        {"a new cell in a row written in place",
         {{2, 1, nullptr, 7}, {2, 4, u"new"}},
         "<row r=\"2\"><c r=\"A2\"><v>7</v></c><c r=\"B2\" t=\"inlineStr\"><is><t>two</t></is>"
         "</c><c r=\"C2\"><f>A2*2</f><v>4</v></c>" +
             newD2 + "</row>\n" + row3},
        {"new rows after the last",
         {{4, 1, nullptr, 4}, {5, 2, u"five"}},
         row2 + row3 + row4 +
             "<row r=\"5\"><c r=\"B5\" t=\"inlineStr\"><is><t>five</t></is></c></row>"},
        {"a row whose end tag cannot be told apart", {{3, 1, nullptr, 9}}, ""},
        {"a new cell that widens the dimension",
         {{2, 4, u"new"}},
         row2.substr(0, row2.find("</row>")) + newD2 + "</row>\n" + row3,
         "<dimension  ref='A1:C3' />",
         "<dimension ref=\"A1:D3\"/>"},
        {"a new row that widens the dimension",
         {{4, 1, nullptr, 4}},
         row2 + row3 + row4,
         "<dimension ref=\"A1:C3\"/>",
         "<dimension ref=\"A1:C4\"/>"},
        {"a dimension with an end tag",
         {{4, 1, nullptr, 4}},
         "",
         "<dimension ref=\"A1:C3\"></dimension>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteWorkbook(dir / "book.xlsx", Book(Worksheet(rows, c.head)));
        Loaded scanned = Load(dir / "book.xlsx", Scanned());
        Loaded whole = Load(dir / "book.xlsx", Whole());
        ASSERT_TRUE(scanned.sheet && scanned.sheet->scanned()) << scanned.error;
        ASSERT_TRUE(whole.sheet) << whole.error;
        for (const Write& w : c.writes) {
            CellInput input;
            if (w.text) {
                input.kind = CellInput::Kind::Text;
                input.text = w.text;
            } else if (w.number >= 0) {
                input.kind = CellInput::Kind::Number;
                input.number = w.number;
            }
            bool replaced = false;
            std::string error;
            ASSERT_TRUE(scanned.sheet->Write(w.row, w.column, input, replaced, error)) << error;
            ASSERT_TRUE(whole.sheet->Write(w.row, w.column, input, replaced, error)) << error;
        }
        ExpectSameCells(*scanned.sheet, *whole.sheet);
        const std::string saved = scanned.sheet->Serialize();
        if (!c.rowsAfter.empty()) {
            EXPECT_TRUE(scanned.sheet->scanned());
            EXPECT_TRUE(SameText(saved, Worksheet(odd + c.rowsAfter, c.headAfter)));
            // Saved twice, written between: both writes, the rest still as it was.
            CellInput more;
            more.kind = CellInput::Kind::Number;
            more.number = 6;
            bool replaced = false;
            std::string error;
            ASSERT_TRUE(scanned.sheet->Write(1, 2, more, replaced, error)) << error;
            std::string again = scanned.sheet->Serialize();
            EXPECT_NE(again.find("<c r=\"B1\"><v>6</v></c>"), std::string::npos) << again;
            EXPECT_NE(again.find(c.rowsAfter), std::string::npos) << again;
        } else {
            EXPECT_FALSE(scanned.sheet->scanned());
            EXPECT_TRUE(SameText(saved, whole.sheet->Serialize()));
        }
    }
}

// Rows that hold no value yet, a formatted one closed in its start tag and one of empty cells,
// are told apart by where the scan found them, and take values in place.
TEST(Pieces, RowsWithoutValuesTakeValuesInPlace)
{
    const std::string first = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>";
    const std::string last = "<row r=\"4\"><c r=\"A4\"><v>4</v></c></row>";
    TempDir dir;
    WriteWorkbook(dir / "book.xlsx",
                  Book(Worksheet(first +
                                 "<row r=\"2\" ht=\"15\"/>\n<row r=\"3\"><c r=\"A3\" "
                                 "s=\"1\"/><c r=\"B3\"></c></row>" +
                                 last)));
    Loaded scanned = Load(dir / "book.xlsx", Scanned());
    Loaded whole = Load(dir / "book.xlsx", Whole());
    ASSERT_TRUE(scanned.sheet && scanned.sheet->scanned()) << scanned.error;
    ASSERT_TRUE(whole.sheet) << whole.error;
    for (auto [row, column] : {std::pair{2u, 1u}, {3u, 1u}, {3u, 2u}}) {
        CellInput input;
        input.kind = CellInput::Kind::Number;
        input.number = row * 10 + column;
        bool replaced = false;
        std::string error;
        ASSERT_TRUE(scanned.sheet->Write(row, column, input, replaced, error)) << error;
        ASSERT_TRUE(whole.sheet->Write(row, column, input, replaced, error)) << error;
    }
    ExpectSameCells(*scanned.sheet, *whole.sheet);
    EXPECT_TRUE(scanned.sheet->scanned());
    EXPECT_TRUE(SameText(scanned.sheet->Serialize(),
                         Worksheet(first +
                                   "<row r=\"2\" ht=\"15\"><c r=\"A2\"><v>21</v></c></row>\n"
                                   "<row r=\"3\"><c r=\"A3\" s=\"1\"><v>31</v></c><c "
                                   "r=\"B3\"><v>32</v></c></row>" +
                                   last)));
}

// New rows before, between and after the rows, in any order, go where the tree puts them: a
// row before the one after it, even when that one was written in place or added itself.
TEST(Pieces, RowsAddedAnywhereGoWhereTheTreePutsThem)
{
    TempDir dir;
    WriteWorkbook(dir / "book.xlsx", Book(Worksheet("\n<row r=\"2\"><c r=\"A2\"><v>2</v></c></row>"
                                                    "\n<row r=\"5\"><c r=\"A5\"><v>5</v></c>"
                                                    "</row>\n")));
    Loaded scanned = Load(dir / "book.xlsx", Scanned());
    Loaded whole = Load(dir / "book.xlsx", Whole());
    ASSERT_TRUE(scanned.sheet && scanned.sheet->scanned()) << scanned.error;
    ASSERT_TRUE(whole.sheet) << whole.error;
    for (std::uint32_t row : {5u, 4u, 3u, 1u, 7u, 6u, 8u}) {
        CellInput input;
        input.kind = CellInput::Kind::Number;
        input.number = row * 10;
        bool replaced = false;
        std::string error;
        ASSERT_TRUE(scanned.sheet->Write(row, 1 + row % 2, input, replaced, error)) << error;
        ASSERT_TRUE(whole.sheet->Write(row, 1 + row % 2, input, replaced, error)) << error;
    }
    ExpectSameCells(*scanned.sheet, *whole.sheet);
    EXPECT_TRUE(scanned.sheet->scanned());
    EXPECT_TRUE(SameXml(scanned.sheet->Serialize(), whole.sheet->Serialize()));
}

// The first cell of a shared formula holds the text the others read: replacing it gives each
// of them its own copy, which only the tree can do. The others, and any other formula, are
// replaced in place.
TEST(Pieces, OnlyASharedFormulasFirstCellSendsTheWriteToTheTree)
{
    const std::string rows =
        "<row r=\"1\"><c r=\"A1\"><f t=\"shared\" ref=\"A1:A3\" si=\"0\">B1*2</f><v>2</v></c>"
        "<c r=\"B1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\"><f t=\"shared\" si=\"0\"/>"
        "<v>4</v></c><c r=\"B2\"><v>2</v></c></row><row r=\"3\"><c r=\"A3\"><f t=\"shared\" "
        "si=\"0\"/><v>6</v></c><c r=\"B3\"><f>B2+1</f><v>3</v></c></row>";
    const struct
    {
        const char* name;
        std::uint32_t row, column;
        bool inPlace;
    } cases[] = {
        {"the first cell of a shared formula", 1, 1, false},
        {"another cell of it", 2, 1, true},
        {"a formula of its own", 3, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteWorkbook(dir / "book.xlsx", Book(Worksheet(rows)));
        Loaded scanned = Load(dir / "book.xlsx", Scanned());
        Loaded whole = Load(dir / "book.xlsx", Whole());
        ASSERT_TRUE(scanned.sheet && scanned.sheet->scanned()) << scanned.error;
        ASSERT_TRUE(whole.sheet) << whole.error;
        CellInput input;
        input.kind = CellInput::Kind::Number;
        input.number = 9;
        for (Sheet* sheet : {scanned.sheet.get(), whole.sheet.get()}) {
            bool replaced = false;
            std::string error;
            ASSERT_TRUE(sheet->Write(c.row, c.column, input, replaced, error)) << error;
            EXPECT_TRUE(replaced);
        }
        ExpectSameCells(*scanned.sheet, *whole.sheet);
        EXPECT_EQ(scanned.sheet->scanned(), c.inPlace);
        EXPECT_TRUE(SameXml(scanned.sheet->Serialize(), whole.sheet->Serialize()));
    }
}

// A sheet without rows takes its first rows in place, where the rows end.
TEST(Pieces, RowsAddedToASheetWithoutRowsGoWhereTheRowsEnd)
{
    for (const std::string& empty : {std::string(), std::string("\n  ")}) {
        SCOPED_TRACE("rows: \"" + empty + "\"");
        TempDir dir;
        WriteWorkbook(dir / "book.xlsx", Book(Worksheet(empty, "<dimension ref=\"A1\"/>")));
        Loaded scanned = Load(dir / "book.xlsx", Scanned());
        Loaded whole = Load(dir / "book.xlsx", Whole());
        ASSERT_TRUE(scanned.sheet && scanned.sheet->scanned()) << scanned.error;
        ASSERT_TRUE(whole.sheet) << whole.error;
        for (std::uint32_t row : {1u, 2u}) {
            CellInput input;
            input.kind = CellInput::Kind::Number;
            input.number = row * 10;
            bool replaced = false;
            std::string error;
            ASSERT_TRUE(scanned.sheet->Write(row, 1, input, replaced, error)) << error;
            ASSERT_TRUE(whole.sheet->Write(row, 1, input, replaced, error)) << error;
        }
        ExpectSameCells(*scanned.sheet, *whole.sheet);
        EXPECT_TRUE(scanned.sheet->scanned());
        EXPECT_TRUE(SameText(scanned.sheet->Serialize(),
                             Worksheet(empty + "<row r=\"1\"><c r=\"A1\"><v>10</v></c></row>"
                                               "<row r=\"2\"><c r=\"A2\"><v>20</v></c></row>",
                                       "<dimension ref=\"A1:A2\"/>")));
        EXPECT_TRUE(SameXml(scanned.sheet->Serialize(), whole.sheet->Serialize()));
    }
}

// Many rows written in place, in any order, are printed in the part's order, in runs on
// several processors, as the tree prints them.
TEST(Pieces, ManyRowsWrittenInPlaceSaveAsTheTreeDoes)
{
    TempDir dir;
    WriteWorkbook(dir / "book.xlsx", Book(Worksheet(Rows(700))));
    Loaded scanned = Load(dir / "book.xlsx", Scanned());
    Loaded whole = Load(dir / "book.xlsx", Whole());
    ASSERT_TRUE(scanned.sheet && whole.sheet);
    // Every other row from the bottom up, then the rest from the top down.
    std::vector<std::uint32_t> order;
    for (std::uint32_t row = 700; row >= 1; row -= 2)
        order.push_back(row);
    for (std::uint32_t row = 1; row <= 700; row += 2)
        order.push_back(row);
    // Some rows print far longer than they were.
    const std::u16string longText(3000, u'x');
    for (std::uint32_t row : order) {
        CellInput input;
        input.kind = CellInput::Kind::Number;
        input.number = 10000 + row;
        if (row % 50 == 0) {
            input.kind = CellInput::Kind::Text;
            input.text = longText;
        }
        bool replaced = false;
        std::string error;
        ASSERT_TRUE(scanned.sheet->Write(row, 1 + row % 2, input, replaced, error)) << error;
        ASSERT_TRUE(whole.sheet->Write(row, 1 + row % 2, input, replaced, error)) << error;
    }
    EXPECT_TRUE(scanned.sheet->scanned());
    ExpectSameCells(*scanned.sheet, *whole.sheet);
    // The tree drops the line end after the declaration, which the rows written in place keep.
    auto rows = [](const std::string& part) { return part.substr(part.find("<sheetData>")); };
    EXPECT_TRUE(SameText(rows(scanned.sheet->Serialize()), rows(whole.sheet->Serialize())));
}

// Markup that could hide a row's start tag leaves the part to the whole-part parser.
TEST(Pieces, MarkupThatCouldHideARowTagIsLeftToTheWholePart)
{
    const std::string rows = Rows(6);
    struct Case
    {
        const char* name;
        std::string xml;
        // Markup among the rows sends the part to the whole-part parser only when a cut falls
        // inside it, which depends on the processors there are to cut for.
        bool amongRows = false;
    } cases[] = {
        {"comment before the rows", Worksheet(rows, "<!-- <sheetData><row r=\"9\"> -->")},
        {"comment between rows",
         Worksheet(Rows(2) + "<!-- old:> <row r=\"3\"><c r=\"A3\"><v>9</v></c></row> -->" +
                   "<row r=\"5\"><c r=\"A5\"><v>5</v></c></row>"),
         true},
        {"CDATA in a cell",
         Worksheet(Rows(2) +
                   "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t><![CDATA[a><row "
                   "r=\"9\">]]></t></is></c></row>" +
                   "<row r=\"4\"><c r=\"A4\"><v>4</v></c></row>"),
         true},
        {"processing instruction after the rows", Worksheet(rows, "", "<?mso <row ?>")},
        {"other encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><worksheet><sheetData>" +
                               rows + "</sheetData></worksheet>"},
        {"no rows", Worksheet("")},
        {"implicit rows", Worksheet("<row><c><v>1</v></c></row><row><c><v>2</v></c></row>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFile(dir / "book.xlsx", MakeZip(WorkbookParts(Book(c.xml))));
        Loaded pieces = Load(dir / "book.xlsx", InPieces());
        Loaded whole = Load(dir / "book.xlsx", Whole());
        Loaded scanned = Load(dir / "book.xlsx", Scanned());
        ASSERT_TRUE(pieces.sheet) << pieces.error;
        ASSERT_TRUE(whole.sheet) << whole.error;
        ASSERT_TRUE(scanned.sheet) << scanned.error;
        if (!c.amongRows) {
            EXPECT_FALSE(pieces.sheet->readInPieces());
        }
        // Only markup that needs the parser leaves the part to it.
        EXPECT_EQ(scanned.sheet->scanned(),
                  std::string(c.name) == "implicit rows" || std::string(c.name) == "no rows");
        ExpectSameCells(*pieces.sheet, *whole.sheet);
        ExpectSameCells(*scanned.sheet, *whole.sheet);
        EXPECT_TRUE(SameText(pieces.sheet->Serialize(), whole.sheet->Serialize()));
    }
}

TEST(Pieces, ADamagedPartFailsAsTheWholePartDoes)
{
    const std::string cases[] = {
        Worksheet(Rows(3) + "<row r=\"2\"><c r=\"A2\"><v>1</v></c></row>"),
        Worksheet(Rows(3) + "<row r=\"4\"><c r=\"A4\"><v>1</v></row>"),
    };
    for (const std::string& xml : cases) {
        TempDir dir;
        WriteFile(dir / "book.xlsx", MakeZip(WorkbookParts(Book(xml))));
        Loaded pieces = Load(dir / "book.xlsx", InPieces());
        Loaded whole = Load(dir / "book.xlsx", Whole());
        Loaded scanned = Load(dir / "book.xlsx", Scanned());
        EXPECT_FALSE(pieces.sheet);
        EXPECT_FALSE(whole.sheet);
        EXPECT_FALSE(scanned.sheet);
        EXPECT_EQ(pieces.error, whole.error);
        EXPECT_EQ(scanned.error, whole.error);
        // Read on demand, the damage is told by the first read that reaches it.
        Loaded onDemand = Load(dir / "book.xlsx", ScannedOnDemand());
        ASSERT_TRUE(onDemand.sheet) << onDemand.error;
        std::string reason;
        EXPECT_FALSE(onDemand.sheet->MeasureAll(reason));
        EXPECT_EQ(reason, whole.error);
        EXPECT_FALSE(onDemand.sheet->IndexThrough(1, reason));
        EXPECT_EQ(reason, whole.error);
        EXPECT_FALSE(pieces.error.empty());
    }
}

// A large part inflated a window at a time reads, writes and saves as the part read whole:
// the used range from the rows measured and let go, the first rows from the bytes kept, any
// other row, and any write, from the part inflated again.
TEST(Streamed, ReadsWritesAndSavesAsThePartReadWhole)
{
    TempDir dir;
    std::filesystem::copy_file(DataPath("workbook/items-openpyxl.xlsx"), dir / "openpyxl.xlsx");
    std::filesystem::copy_file(DataPath("workbook/items-libreoffice.xlsx"), dir / "lo.xlsx");
    WriteFile(dir / "plain.xlsx", MakeZip(WorkbookParts(Book(Worksheet(Rows(60))))));
    BookSpec spaced;
    spaced.sheets = {{"A", Worksheet("\n" + Rows(30, "\n\t", 7), "<dimension ref=\"A1:B204\"/>",
                                     "<mergeCells count=\"1\"><mergeCell ref=\"C1:D1\"/>"
                                     "</mergeCells>")}};
    WriteWorkbook(dir / "spaced.xlsx", spaced);
    for (const char* name : {"openpyxl.xlsx", "lo.xlsx", "plain.xlsx", "spaced.xlsx"}) {
        SCOPED_TRACE(name);
        Loaded whole = Load(dir / name, Whole());
        Loaded scanned = Load(dir / name, Scanned());
        Loaded streamed = Load(dir / name, Streamed());
        ASSERT_TRUE(whole.sheet) << whole.error;
        ASSERT_TRUE(scanned.sheet) << scanned.error;
        ASSERT_TRUE(streamed.sheet) << streamed.error;
        ASSERT_TRUE(streamed.sheet->scanned());
        ASSERT_FALSE(streamed.sheet->holdsWhole());
        CellRect a, b;
        ASSERT_TRUE(whole.sheet->UsedRange(a));
        ASSERT_TRUE(streamed.sheet->UsedRange(b));
        EXPECT_EQ(RectRefText(b), RectRefText(a));
        // The kept rows read from the bytes kept.
        for (std::uint32_t row = 1; row <= 3; ++row) {
            for (std::uint32_t column = 1; column <= a.lastColumn; ++column) {
                const CellSlot* x = whole.sheet->FindCell(row, column);
                const CellSlot* y = streamed.sheet->FindCell(row, column);
                ASSERT_EQ(x == nullptr, y == nullptr) << CellRefText(row, column);
                if (x) {
                    std::string tx, ty;
                    whole.sheet->AppendCellText(*x, tx);
                    streamed.sheet->AppendCellText(*y, ty);
                    EXPECT_EQ(tx, ty) << CellRefText(row, column);
                }
            }
        }
        EXPECT_FALSE(streamed.sheet->holdsWhole());
        // Printed unwritten, the part is as it was.
        EXPECT_TRUE(SameText(streamed.sheet->Serialize(), scanned.sheet->Serialize()));
        ExpectSameCells(*streamed.sheet, *whole.sheet);
        EXPECT_TRUE(streamed.sheet->holdsWhole());

        // A write to a kept row inflates the part again: the save prints the rest as it was.
        Loaded written = Load(dir / name, Streamed());
        ASSERT_TRUE(written.sheet) << written.error;
        const std::pair<std::uint32_t, std::uint32_t> writes[] = {{2, 1}, {3, 27}, {80, 2}};
        for (const auto& [row, column] : writes) {
            bool replaced = false;
            std::string error;
            CellInput input;
            input.kind = CellInput::Kind::Text;
            input.text = u"새 값";
            ASSERT_TRUE(written.sheet->Write(row, column, input, replaced, error)) << error;
            ASSERT_TRUE(scanned.sheet->Write(row, column, input, replaced, error)) << error;
        }
        EXPECT_TRUE(written.sheet->scanned());
        ExpectSameCells(*written.sheet, *scanned.sheet);
        EXPECT_TRUE(SameText(written.sheet->Serialize(), scanned.sheet->Serialize()));
    }
}

// What the windows do not take is read whole and decided as before: the same cells, or the
// same refusal with the same reason, at the same call; and a part read so counts once against
// what a workbook may inflate.
TEST(Streamed, WhatTheWindowsDoNotTakeIsReadWholeAndDecidedAsBefore)
{
    const std::string rows = Rows(20);
    struct Case
    {
        const char* name;
        std::string xml;
        bool refused = false;
        std::uint32_t patch = 0; // a header field patched: 14 the checksum, 22 the size
    } cases[] = {
        {"a row longer than a window",
         Worksheet(Rows(8) + "<row r=\"30\"><c r=\"A30\" t=\"inlineStr\"><is><t>" +
                   std::string(3000, 'x') + "</t></is></c></row>")},
        {"a comment among the rows let go",
         Worksheet(Rows(12) + "<!-- <row r=\"13\"> --><row r=\"40\"><c r=\"A40\"><v>4</v>"
                              "</c></row>")},
        {"CDATA in a row let go",
         Worksheet(Rows(12) + "<row r=\"40\"><c r=\"A40\" t=\"inlineStr\"><is><t><![CDATA[<"
                              "row r=\"9\">]]></t></is></c></row>")},
        {"unnumbered rows let go", Worksheet(Rows(4) + "<row><c><v>1</v></c></row><row><c>"
                                                       "<v>2</v></c></row>")},
        {"a long tail", Worksheet(rows, "", "<extLst>" + std::string(2000, ' ') + "</extLst>")},
        {"rows out of order past the first", Worksheet(rows + Rows(1)), true},
        {"an element left open past the first",
         Worksheet(rows + "<row r=\"41\"><c r=\"A41\"><v>1</v></row>"), true},
        {"a checksum that fails", Worksheet(rows), true, 14},
        {"a size smaller than it inflates to", Worksheet(rows), true, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string zip = MakeZip(WorkbookParts(Book(c.xml)));
        if (c.patch == 14)
            PatchHeaders(zip, "xl/worksheets/sheet1.xml", 14, 16, 0x12345678);
        if (c.patch == 22)
            PatchHeaders(zip, "xl/worksheets/sheet1.xml", 22, 24,
                         static_cast<std::uint32_t>(c.xml.size() - 100));
        WriteFile(dir / "book.xlsx", zip);
        Loaded whole = Load(dir / "book.xlsx", Whole());
        Loaded streamed = Load(dir / "book.xlsx", Streamed());
        if (!c.refused) {
            ASSERT_TRUE(whole.sheet) << whole.error;
            ASSERT_TRUE(streamed.sheet) << streamed.error;
            ExpectSameCells(*streamed.sheet, *whole.sheet);
            EXPECT_TRUE(SameXml(streamed.sheet->Serialize(), c.xml));
            continue;
        }
        // Refused by the whole part's load; the scan of the bytes tells it at the used range
        // where it read the part's first rows before.
        ASSERT_FALSE(whole.sheet);
        std::string reason = streamed.error;
        if (streamed.sheet) {
            EXPECT_FALSE(streamed.sheet->MeasureAll(reason));
        }
        EXPECT_EQ(reason, whole.error);
        if (c.patch) {
            EXPECT_FALSE(streamed.sheet) << "the checksum and the size count before any read";
        }
    }

    // Read whole after the windows: counted once.
    TempDir dir;
    const std::string xml = cases[1].xml;
    WriteFile(dir / "book.xlsx", MakeZip(WorkbookParts(Book(xml))));
    PackageLimits limits;
    limits.maxTotalInflated = xml.size();
    std::string error;
    auto package = Package::Open(dir / "book.xlsx", error, limits);
    ASSERT_TRUE(package) << error;
    auto sheet = Sheet::Load(*package, "xl/worksheets/sheet1.xml", Streamed(), error);
    ASSERT_TRUE(sheet) << error;
    CellRect rect;
    EXPECT_TRUE(sheet->UsedRange(rect));
    EXPECT_EQ(RectRefText(rect), "A1:B40");
}

} // namespace
} // namespace velmora::xlsx::test
