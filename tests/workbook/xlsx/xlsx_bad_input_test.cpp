/*
 * Feeds damaged, foreign and contradictory files to the xlsx reader and checks that they are
 * refused with a fitting reason, or read by what they really contain. Many tests build the parts
 * of a small workbook in memory, alter one of them, zip them and open the result through a
 * Session, which keeps the reason of a failed open; the limits test calls the workbook class
 * directly. Faults in the package or workbook part fail the open, while worksheets are read on
 * first use, so their faults appear with the first cell or range call, whose reason comes from
 * GetErrorInfo.
 */
#include "xlsx_test_util.h"

#include "common/text.h"
#include "workbook/hosts/xlsx/xlsx_workbook.h"

#include <gtest/gtest.h>

#include <cstring>

namespace velmora::xlsx::test {
namespace {

using namespace automation;

TEST(OtherFormats, XlsAndOdsAreRefusedWithTheirReason)
{
    TempDir dir;
    // The content decides, not the name.
    std::filesystem::copy_file(DataPath("workbook/items-libreoffice.xls"), dir / "renamed.xlsx");
    struct Case
    {
        std::filesystem::path path;
        const char* reason;
    } cases[] = {{DataPath("workbook/items-libreoffice.xls"), "(.xls)"},
                 {dir / "renamed.xlsx", "(.xls)"},
                 {DataPath("workbook/items-libreoffice.ods"), "(.ods)"}};
    for (const Case& c : cases) {
        Session session;
        EXPECT_FALSE(session.Open(c.path)) << c.path;
        EXPECT_TRUE(Contains(session.lastError, c.reason)) << ToUtf8(session.lastError);
        EXPECT_EQ(session.Count(u"Sheets"), -1); // no empty workbook stands in
    }
}

TEST(BadInput, FilesThatAreNoWorkbookFailToOpen)
{
    TempDir dir;
    std::string fixture = ReadFile(DataPath("workbook/items-libreoffice.xlsx"));
    // The lengths are given because the bytes contain NULs, where a plain C string would end; the
    // last piece is 14 characters of two bytes each, 28 in all.
    std::string compound = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) +
                           std::string(200, '\0') +
                           std::string("E\0n\0c\0r\0y\0p\0t\0i\0o\0n\0"
                                       "I\0n\0f\0o\0",
                                       28);
    // Both cut files still start like a zip, so the reason is damage and not a foreign format. Ten
    // bytes are enough: they belong to the end record, at least 22 bytes long, through which a
    // zip's directory is found. The last case lacks only the closing workbook tag.
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"empty.xlsx", "", "empty"},
        {"text.xlsx", "No,NameK\n1001,dagger\n", "not a zip"},
        {"truncated.xlsx", fixture.substr(0, fixture.size() / 2), "damaged"},
        {"tail-cut.xlsx", fixture.substr(0, fixture.size() - 10), "damaged"},
        {"encrypted.xlsx", compound, "encrypted"},
        {"no-workbook.xlsx", MakeZip({{"hello.txt", "hi"}}), "no workbook part"},
        {"not-a-workbook.xlsx",
         MakeZip({{"_rels/.rels",
                   "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                   "relationships\"><Relationship Id=\"r\" Type=\"http://schemas.openxmlformats."
                   "org/officeDocument/2006/relationships/officeDocument\" "
                   "Target=\"xl/workbook.xml\"/></Relationships>"},
                  {"xl/workbook.xml", "<workbook><sheets><sheet name=\"A\" r:id=\"x\" "
                                      "xmlns:r=\"r\"/></sheets>"}}),
         "not well-formed"},
    };
    for (const Case& c : cases) {
        WriteFile(dir / c.name, c.bytes);
        Session session;
        EXPECT_FALSE(session.Open(dir / c.name)) << c.name;
        EXPECT_TRUE(Contains(session.lastError, c.reason))
            << c.name << ": " << ToUtf8(session.lastError);
    }
    Session session;
    EXPECT_FALSE(session.Open(dir / "missing.xlsx"));
    EXPECT_TRUE(Contains(session.lastError, "missing.xlsx")) << ToUtf8(session.lastError);
}

// Two worksheets over one part would each save their own copy of it: the workbook is refused.
TEST(BadInput, WorksheetsSharingAPartAreRefused)
{
    TempDir dir;
    const std::string sheet = Worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
    // The text must contain the sought part: otherwise find gives npos and replace throws
    // std::out_of_range.
    auto replace = [](std::string text, const std::string& from, const std::string& to) {
        return text.replace(text.find(from), from.size(), to);
    };
    BookSpec twoSheets;
    twoSheets.sheets = {{"Items", sheet}, {"Images", sheet}};
    Parts sameId = WorkbookParts(twoSheets);
    // Copied before the edits below, so that each variant carries one fault only.
    Parts otherCase = sameId;
    for (auto& [name, bytes] : sameId)
        if (name == "xl/workbook.xml")
            bytes = replace(bytes, "r:id=\"rId2\"", "r:id=\"rId1\"");
    // The ids stay distinct here, but part names are compared without regard to case, so
    // Sheet1.xml and sheet1.xml are one part.
    for (auto& [name, bytes] : otherCase)
        if (name == "xl/_rels/workbook.xml.rels")
            bytes = replace(bytes, "worksheets/sheet2.xml", "worksheets/Sheet1.xml");
    for (const auto& [file, parts] :
         {std::pair{"same-id.xlsx", sameId}, {"case.xlsx", otherCase}}) {
        WriteFile(dir / file, MakeZip(parts));
        Session session;
        EXPECT_FALSE(session.Open(dir / file)) << file;
        EXPECT_TRUE(Contains(session.lastError, "\"Items\" and \"Images\" share one part"))
            << file << ": " << ToUtf8(session.lastError);
    }
}

// Sheets are read on first use: a damaged one fails there, with its reason, and leaves the
// other sheets readable.
TEST(BadInput, DamagedSheetsFailCleanlyOnFirstUse)
{
    // A reader that resolved the entity would put the file's text into A1; the document type alone
    // must be reason enough to refuse.
    const std::string entity =
        "<?xml version=\"1.0\"?><!DOCTYPE worksheet [<!ENTITY xxe SYSTEM "
        "\"file:///etc/passwd\">]><worksheet xmlns=\"http://schemas.openxmlformats.org/"
        "spreadsheetml/2006/main\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>"
        "&xxe;</t></is></c></row></sheetData></worksheet>";
    // Rows and cells have to come in ascending order without repeats, and a cell's address has to
    // agree with its row. Row 1048577 is one past the last row, 1048576, and shared string 9 is
    // asked of a workbook that is given no shared strings at all.
    struct Case
    {
        const char* name;
        std::string xml;
        const char* reason;
    } cases[] = {
        {"external entity", entity, "document type"},
        {"malformed", "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c>", "well-formed"},
        {"past the last row", Worksheet("<row r=\"1048577\"><c r=\"A1048577\"><v>1</v></c></row>"),
         "row"},
        {"cell of another row", Worksheet("<row r=\"2\"><c r=\"A3\"><v>1</v></c></row>"), "A3"},
        {"cells out of order",
         Worksheet("<row r=\"1\"><c r=\"B1\"><v>1</v></c><c r=\"A1\"><v>2</v></c></row>"), "order"},
        {"cell twice",
         Worksheet("<row r=\"1\"><c r=\"B1\"><v>1</v></c><c r=\"B1\"><v>2</v></c></row>"), "order"},
        {"rows out of order",
         Worksheet("<row r=\"5\"><c r=\"A5\"><v>1</v></c></row><row r=\"2\"/>"), "order"},
        {"no cell table", "<worksheet xmlns=\"x\"/>", "no worksheet"},
        {"bad shared string", Worksheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>9</v></c></row>"),
         "shared string"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        BookSpec layout;
        layout.sheets = {{"Good", Worksheet("<row r=\"1\"><c r=\"A1\"><v>5</v></c></row>")},
                         {"Bad", c.xml}};
        WriteWorkbook(dir / "book.xlsx", layout);
        Session session;
        // The open succeeds although the second sheet is bad, as no sheet's content is read yet.
        ASSERT_TRUE(session.Open(dir / "book.xlsx")) << c.name << ToUtf8(session.lastError);
        Object bad = session.Worksheet(2);
        ASSERT_TRUE(bad) << c.name;
        EXPECT_EQ(session.Read(bad.get(), u"A1"), u"<failed>") << c.name;
        // Taken before the read of the good sheet, so that it is the failed read's reason that is
        // checked.
        std::u16string reason = GetErrorInfo();
        EXPECT_TRUE(Contains(reason, c.reason)) << c.name << ": " << ToUtf8(reason);
        EXPECT_FALSE(Contains(reason, "root:")) << c.name; // nothing of /etc/passwd
        EXPECT_EQ(session.Read(session.Worksheet(1).get(), u"A1"), u"5") << c.name;
    }
}

TEST(BadInput, ADocumentTypeInTheWorkbookPartFailsTheOpen)
{
    TempDir dir;
    BookSpec layout;
    layout.sheets = {{"A", Worksheet("")}};
    Parts parts = WorkbookParts(layout);
    for (auto& [name, xml] : parts) {
        // Placed directly before the root element, where XML allows a document type, so that is
        // the only thing wrong with the part.
        if (name == "xl/workbook.xml")
            xml.insert(xml.find("<workbook"), "<!DOCTYPE workbook [<!ENTITY a \"aaaa\">]>");
    }
    WriteFile(dir / "book.xlsx", MakeZip(parts));
    Session session;
    EXPECT_FALSE(session.Open(dir / "book.xlsx"));
    EXPECT_TRUE(Contains(session.lastError, "document type")) << ToUtf8(session.lastError);
}

TEST(BadInput, AHugeDimensionIsNotTrusted)
{
    TempDir dir;
    BookSpec layout;
    // The dimension claims every column and row of a sheet, but the used range is worked out from
    // the cells present, here B2 alone. Sizing anything by the claim would mean 16384 * 1048576
    // cells.
    layout.sheets = {{"A", Worksheet("<row r=\"2\"><c r=\"B2\"><v>1</v></c></row>",
                                     "<dimension ref=\"A1:XFD1048576\"/>")}};
    WriteWorkbook(dir / "book.xlsx", layout);
    Session session;
    ASSERT_TRUE(session.Open(dir / "book.xlsx"));
    EXPECT_EQ(session.UsedAddress(session.Worksheet(1).get()), u"$B$2");
}

// A zip bomb: a part that inflates far beyond what its few compressed bytes suggest.
TEST(BadInput, InflatedSizesAndCellCountsAreCapped)
{
    TempDir dir;
    // Twenty rows of one cell each: twice the cell limit set below, and small enough to pass the
    // size limit.
    std::string rows;
    for (int r = 1; r <= 20; ++r)
        rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) +
                "\"><v>1</v></c></row>";
    BookSpec layout;
    // 4 << 20 is 4194304 spaces of padding, which with the markup explains the 419 looked for in
    // the message; spaces compress so well that the whole file stays under 64 KiB.
    layout.sheets = {{"Bomb", Worksheet(rows, "", std::string(4 << 20, ' '))},
                     {"Cells", Worksheet(rows)}};
    WriteWorkbook(dir / "bomb.xlsx", layout);
    EXPECT_LT(std::filesystem::file_size(dir / "bomb.xlsx"), 64u << 10);

    // The part limit of 1 MiB stops the first sheet and the limit of 10 cells the second, each
    // when its used range is asked for, since opening does not inflate the sheets.
    WorkbookLimits limits;
    limits.package.maxPartBytes = 1 << 20;
    limits.sheet.maxCells = 10;
    std::string error;
    auto book = Workbook::Open(dir / "bomb.xlsx", error, limits);
    ASSERT_TRUE(book) << error;
    CellRect rect;
    bool empty = true;
    EXPECT_FALSE(book->GetUsedRange(0, rect, empty, error));
    EXPECT_NE(error.find("inflates to 419"), std::string::npos) << error;
    EXPECT_FALSE(book->GetUsedRange(1, rect, empty, error));
    EXPECT_NE(error.find("more than 10 cells"), std::string::npos) << error;

    // Now the part is below its own limit of 8 MiB, and its 4 MiB run into the total of 2 MiB
    // instead, so the two limits are shown to work separately.
    limits.package.maxPartBytes = 8 << 20;
    limits.package.maxTotalInflated = 2 << 20;
    book = Workbook::Open(dir / "bomb.xlsx", error, limits);
    ASSERT_TRUE(book) << error;
    EXPECT_FALSE(book->GetUsedRange(0, rect, empty, error));
}

// A part whose header claims fewer bytes than it inflates to is not read past that claim.
TEST(BadInput, APartLargerThanItsHeaderSaysIsRefused)
{
    TempDir dir;
    BookSpec layout;
    layout.sheets = {{"A", Worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>", "",
                                     std::string(100000, ' '))}};
    std::string zip = MakeZip(WorkbookParts(layout));
    // A zip states the size twice, in the entry's local header and in the central directory, at
    // offsets 22 and 24; both are changed so that they agree on 1000 while the part inflates to
    // more than 100000 bytes.
    PatchHeaders(zip, "xl/worksheets/sheet1.xml", 22, 24, 1000); // the uncompressed size
    WriteFile(dir / "lie.xlsx", zip);
    Session session;
    ASSERT_TRUE(session.Open(dir / "lie.xlsx")) << ToUtf8(session.lastError);
    EXPECT_EQ(session.Read(session.Worksheet(1).get(), u"A1"), u"<failed>");
    EXPECT_TRUE(Contains(GetErrorInfo(), "damaged"));
}

// A part whose checksum fails is damaged, and said to be so; the other sheets still read. A
// large part's checksum is computed in pieces while its first rows are indexed.
TEST(BadInput, APartWhoseChecksumFailsIsReportedAsSuch)
{
    std::string large;
    for (int row = 1; row <= 100000; ++row) {
        const std::string r = std::to_string(row);
        large += "<row r=\"" + r + "\"><c r=\"A" + r + "\"><v>" + r + "</v></c><c r=\"B" + r +
                 "\"><v>6</v></c></row>";
    }
    for (const std::string& rows :
         {std::string("<row r=\"1\"><c r=\"A1\"><v>6</v></c></row>"), large}) {
        TempDir dir;
        BookSpec layout;
        layout.sheets = {{"Items", Worksheet("<row r=\"1\"><c r=\"A1\"><v>5</v></c></row>")},
                         {"Images", Worksheet(rows)}};
        std::string zip = MakeZip(WorkbookParts(layout));
        // Only the checksum is altered, in both headers; the sizes stay right, which is why the
        // reason may not speak of a size.
        PatchHeaders(zip, "xl/worksheets/sheet2.xml", 14, 16, 0x12345678); // the CRC-32
        WriteFile(dir / "crc.xlsx", zip);
        Session session;
        ASSERT_TRUE(session.Open(dir / "crc.xlsx")) << ToUtf8(session.lastError);
        Object images = session.Worksheet(2);
        EXPECT_EQ(session.UsedAddress(images.get()), u"<failed>") << rows.size();
        std::u16string reason = GetErrorInfo();
        EXPECT_TRUE(Contains(reason, "checksum")) << ToUtf8(reason);
        EXPECT_FALSE(Contains(reason, "size")) << ToUtf8(reason);
        // The failure is lasting: a later read must not be served from rows indexed before the
        // checksum was known to be wrong.
        EXPECT_EQ(session.Read(images.get(), u"A1"), u"<failed>");
        EXPECT_EQ(session.Read(session.Worksheet(1).get(), u"A1"), u"5");
    }
}

// Cells that refer to a table the package lacks would read as empty texts or plain numbers.
TEST(BadInput, AWorkbookThatNamesAMissingPartIsRefused)
{
    BookSpec layout;
    // A1 takes its text from shared string 0 and its format from cell format 1, so it needs both
    // of the tables given below.
    layout.sheets = {
        {"A", Worksheet("<row r=\"1\"><c r=\"A1\" t=\"s\" s=\"1\"><v>0</v></c></row>")}};
    layout.sharedStrings = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                           "main\"><si><t>dagger</t></si></sst>";
    layout.styles = "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                    "main\"><cellXfs><xf/><xf numFmtId=\"14\"/></cellXfs></styleSheet>";
    for (auto [part, reason] : {std::pair("xl/sharedStrings.xml", "shared strings"),
                                std::pair("xl/styles.xml", "cell formats")}) {
        TempDir dir;
        Parts parts = WorkbookParts(layout);
        // Removes the part itself but leaves the workbook's reference to it, so the package names
        // something it does not hold.
        std::erase_if(parts, [&](const auto& p) { return p.first == part; });
        WriteFile(dir / "book.xlsx", MakeZip(parts));
        Session session;
        EXPECT_FALSE(session.Open(dir / "book.xlsx")) << part;
        EXPECT_TRUE(Contains(session.lastError, reason)) << ToUtf8(session.lastError);
        EXPECT_TRUE(Contains(session.lastError, part)) << ToUtf8(session.lastError);
    }
}

// Which of the two parts a sheet means cannot be known.
TEST(BadInput, ASheetWhoseIdTheWorkbookGivesTwiceIsRefused)
{
    BookSpec layout;
    layout.sheets = {{"A", Worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>")},
                     {"B", Worksheet("<row r=\"1\"><c r=\"A1\"><v>2</v></c></row>")}};
    Parts parts = WorkbookParts(layout);
    for (auto& [name, content] : parts) {
        if (name == "xl/_rels/workbook.xml.rels") {
            const std::size_t second = content.find("Id=\"rId2\"");
            ASSERT_NE(second, std::string::npos) << content;
            // Both relationships now carry rId1, the id sheet A uses, so the reason names A; sheet
            // B's rId2 no longer exists.
            content.replace(second, std::strlen("Id=\"rId2\""), "Id=\"rId1\"");
        }
    }
    TempDir dir;
    WriteFile(dir / "book.xlsx", MakeZip(parts));
    Session session;
    EXPECT_FALSE(session.Open(dir / "book.xlsx"));
    EXPECT_TRUE(Contains(session.lastError, "the sheet \"A\" names a part whose id the workbook "
                                            "gives twice"))
        << ToUtf8(session.lastError);
}

} // namespace
} // namespace velmora::xlsx::test
