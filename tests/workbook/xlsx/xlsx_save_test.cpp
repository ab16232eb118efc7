/*
 * Drives saving end to end: a workbook is put into a temporary directory, opened in a Session,
 * changed through cell writes and, except where unsaved changes are the point, saved. The outcome
 * is judged from the file on disk, either as raw bytes, as zip entries or through a second
 * Session, because the first one could answer from memory. Workbooks are copies of fixtures or are
 * built from FormulaBook with the package helpers. Several tests close the writing session in an
 * inner block before they look at the file, and snapshots taken before the first save show which
 * parts had to stay unchanged.
 */
#include "xlsx_test_util.h"

#include "common/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <pugixml.hpp>
#include <zip.h>

namespace velmora::xlsx::test {
namespace {

using namespace automation;

// Works on a copy so that the fixture itself is never written. The target name is fixed and
// copy_file throws when the target exists, so one directory takes one call. Mode 0640 differs from
// the 0644 that a new file commonly gets, which makes lost permissions visible.
std::filesystem::path CopyFixture(const TempDir& dir, const char* name = "items-libreoffice.xlsx")
{
    auto path = dir / "book.xlsx";
    std::filesystem::copy_file(DataPath(std::string("workbook/") + name), path);
    std::filesystem::permissions(path, std::filesystem::perms(0640));
    return path;
}

TEST(Save, IsAtomicKeepsPermissionsAndCanBeRepeated)
{
    TempDir dir;
    auto book = CopyFixture(dir);
    Session session;
    ASSERT_TRUE(session.Open(book));
    Object items = session.Worksheet(1);
    ASSERT_TRUE(session.Write(items.get(), u"A2", u"5001"));
    ASSERT_TRUE(session.Save());
    ASSERT_TRUE(session.Write(items.get(), u"A3", u"5002"));
    ASSERT_TRUE(session.Save()) << ToUtf8(session.lastError); // against the file just saved
    // The mask drops the file type and unknown bits, so the comparison is on the mode bits alone.
    EXPECT_EQ(std::filesystem::status(book).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0640));
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, 1); // no temporary file left beside it
    // A2 was written before the first save and A3 before the second, so finding both shows that
    // the second save built on the first instead of on the workbook as it was opened.
    Session reopened;
    ASSERT_TRUE(reopened.Open(book));
    EXPECT_EQ(reopened.Read(reopened.Worksheet(1).get(), u"A2"), u"5001");
    EXPECT_EQ(reopened.Read(reopened.Worksheet(1).get(), u"A3"), u"5002");
}

TEST(Save, AWorkbookChangedOnDiskIsNotOverwritten)
{
    TempDir dir;
    auto book = CopyFixture(dir);
    Session session;
    ASSERT_TRUE(session.Open(book));
    Object items = session.Worksheet(1);
    // An edit is pending, so the refusal below cannot be explained by there being nothing to
    // store.
    ASSERT_TRUE(session.Write(items.get(), u"B2", u"mine"));

    // Someone else saved the workbook meanwhile: their version stays.
    const std::string theirs = ReadFile(DataPath("workbook/items-openpyxl.xlsx"));
    // The session still has the workbook open while the file under the same path gets other
    // content.
    WriteFile(book, theirs);
    EXPECT_FALSE(session.Save());
    EXPECT_TRUE(Contains(session.lastError, "changed on disk")) << ToUtf8(session.lastError);
    EXPECT_EQ(ReadFile(book), theirs);

    // A missing file is refused like a changed one: the save must not bring back a workbook that
    // was deleted meanwhile.
    std::filesystem::remove(book);
    EXPECT_FALSE(session.Save());
    EXPECT_FALSE(std::filesystem::exists(book));
}

TEST(Save, UnsavedChangesLeaveTheFileAlone)
{
    TempDir dir;
    auto book = CopyFixture(dir);
    const std::string original = ReadFile(book);
    {
        // The block destroys the session before the bytes are compared, so a write during Quit or
        // during the release of its objects would be caught as well.
        Session session;
        ASSERT_TRUE(session.Open(book));
        ASSERT_TRUE(session.Write(session.Worksheet(1).get(), u"B2", u"unsaved"));
        ASSERT_TRUE(InvokeAutomation(DISPATCH_METHOD, nullptr, session.application(), u"Quit", 0));
    }
    EXPECT_EQ(ReadFile(book), original);
}

TEST(Save, AFailedWriteLeavesTheOldFile)
{
    TempDir dir;
    auto book = CopyFixture(dir);
    const std::string original = ReadFile(book);
    Session session;
    ASSERT_TRUE(session.Open(book));
    ASSERT_TRUE(session.Write(session.Worksheet(1).get(), u"B2", u"x"));
    {
        // The limit lives only in this block. The file comparison and the second save run after
        // its destructor, which is why the later save can succeed with the same pending edit.
        velmora::test::FileSizeLimit diskFull(1000);
        EXPECT_FALSE(session.Save());
    }
    EXPECT_FALSE(session.lastError.empty());
    // Comparing whole contents also catches a file that was truncated or partly overwritten, which
    // a check for existence would miss.
    EXPECT_EQ(ReadFile(book), original);
    // The failed save changed nothing: the next one still works.
    ASSERT_TRUE(session.Save()) << ToUtf8(session.lastError);
    Session reopened;
    ASSERT_TRUE(reopened.Open(book));
    EXPECT_EQ(reopened.Read(reopened.Worksheet(1).get(), u"B2"), u"x");
}

// Formulas: B2:B4 share one formula whose text stands in B2; C2 has its own. The calculation
// chain lists all four.
BookSpec FormulaBook()
{
    BookSpec layout;
    // The cached values agree with the formulas: with A2 to A4 holding 1, 2 and 3, A2*2+$A$2 gives
    // 3, 5 and 7, and A2+1 gives 2. B3 and B4 hold just the shared index 0, so their text has to
    // be derived from B2. The second sheet has no formula and serves as a part that no edit
    // touches.
    layout.sheets = {
        {"Calc", Worksheet("<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\"><f t=\"shared\" "
                           "ref=\"B2:B4\" si=\"0\">A2*2+$A$2</f><v>3</v></c><c r=\"C2\"><f>A2+1</f>"
                           "<v>2</v></c></row><row r=\"3\"><c r=\"A3\"><v>2</v></c><c r=\"B3\">"
                           "<f t=\"shared\" si=\"0\"/><v>5</v></c></row><row r=\"4\"><c r=\"A4\">"
                           "<v>3</v></c><c r=\"B4\"><f t=\"shared\" si=\"0\"/><v>7</v></c></row>")},
        {"Other", Worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>")}};
    layout.calcChain = "<calcChain xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                       "main\"><c r=\"B2\" i=\"1\"/><c r=\"B3\"/><c r=\"B4\"/><c r=\"C2\"/>"
                       "</calcChain>";
    return layout;
}

TEST(Save, ReplacingAFormulaDropsTheCalculationChain)
{
    TempDir dir;
    auto book = dir / "calc.xlsx";
    WriteWorkbook(book, FormulaBook());
    // Taken before both sessions, so the comparisons at the end cover two saves in a row.
    const auto before = ZipEntries(book);
    {
        // A plain value written elsewhere keeps the chain.
        Session session;
        ASSERT_TRUE(session.Open(book));
        // A5 lies below the last row of the sheet, so this adds a cell and removes no formula.
        ASSERT_TRUE(session.Write(session.Worksheet(1).get(), u"A5", u"9"));
        ASSERT_TRUE(session.Save());
    }
    EXPECT_EQ(ZipEntries(book).count("xl/calcChain.xml"), 1u);
    {
        Session session;
        ASSERT_TRUE(session.Open(book));
        // C2 is listed in the chain. Once a constant replaces its formula, the chain would name a
        // cell that has none, so the whole part has to go.
        ASSERT_TRUE(session.Write(session.Worksheet(1).get(), u"C2", u"10"));
        ASSERT_TRUE(session.Save());
    }
    const auto after = ZipEntries(book);
    EXPECT_EQ(after.count("xl/calcChain.xml"), 0u);
    // The part's relationship and content type must go with it, otherwise the package would refer
    // to an entry that is no longer there.
    EXPECT_EQ(after.at("xl/_rels/workbook.xml.rels").find("calcChain"), std::string::npos);
    EXPECT_EQ(after.at("[Content_Types].xml").find("calcChain"), std::string::npos);
    // Only the chain's relationship is removed; the one for the second sheet shows that the others
    // remain.
    EXPECT_NE(after.at("xl/_rels/workbook.xml.rels").find("sheet2.xml"), std::string::npos);
    for (const char* same : {"xl/worksheets/sheet2.xml", "_rels/.rels"})
        EXPECT_EQ(after.at(same), before.at(same)) << same;
    // The workbook part only asks for a recalculation on open, placed after the sheets.
    EXPECT_NE(after.at("xl/workbook.xml").find("</sheets><calcPr fullCalcOnLoad=\"1\"/>"),
              std::string::npos)
        << after.at("xl/workbook.xml");
    Session reopened;
    ASSERT_TRUE(reopened.Open(book)) << ToUtf8(reopened.lastError);
    EXPECT_EQ(reopened.Read(reopened.Worksheet(1).get(), u"C2"), u"10");
    EXPECT_EQ(reopened.Read(reopened.Worksheet(1).get(), u"A5"), u"9");
}

// A damaged relationships part gives the styles and the calculation chain one id. The styles
// must be read from the start: the save drops the chain, and a date must not read as a number
// before it and as a date after it.
TEST(Save, AnIdGivenTwiceHidesNeitherPartBeforeOrAfterTheSave)
{
    BookSpec layout = FormulaBook();
    // Style index 1 selects the second xf below, whose number format 22 is a built-in date format.
    // Without the styles part the same cell is just the number 45000.5.
    layout.sheets[1].xml = Worksheet("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>45000.5</v></c></row>");
    layout.styles = "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                    "main\"><cellXfs><xf/><xf numFmtId=\"22\"/></cellXfs></styleSheet>";
    Parts parts = WorkbookParts(layout);
    for (auto& [name, content] : parts) {
        if (name != "xl/_rels/workbook.xml.rels")
            continue;
        // Sheets rId1 and rId2, the styles rId3, the chain rId4.
        const std::size_t chain = content.find("Id=\"rId4\"");
        ASSERT_NE(chain, std::string::npos) << content;
        // Both ids have the same length and only the first match is replaced, which is the Id
        // attribute of the chain's relationship.
        content.replace(chain, std::strlen("Id=\"rId4\""), "Id=\"rId3\"");
    }
    TempDir dir;
    const auto book = dir / "calc.xlsx";
    WriteFile(book, MakeZip(parts));
    {
        Session session;
        ASSERT_TRUE(session.Open(book)) << ToUtf8(session.lastError);
        EXPECT_EQ(session.ReadType(session.Worksheet(2).get(), u"A1"), VT_DATE);
        ASSERT_TRUE(session.Write(session.Worksheet(1).get(), u"C2", u"10")); // a formula goes
        ASSERT_TRUE(session.Save());
    }
    // Makes sure the chain is really gone, since the checks after it are about reading the styles
    // once the competing relationship has been dropped.
    ASSERT_EQ(ZipEntries(book).count("xl/calcChain.xml"), 0u);
    Session reopened;
    ASSERT_TRUE(reopened.Open(book)) << ToUtf8(reopened.lastError);
    EXPECT_EQ(reopened.ReadType(reopened.Worksheet(2).get(), u"A1"), VT_DATE);
    // Serial 45000 is 15 March 2023 and the fraction .5 is noon.
    EXPECT_EQ(reopened.Read(reopened.Worksheet(2).get(), u"A1"), u"2023-03-15T12:00:00");
}

TEST(Save, TheCellsThatShareAReplacedFormulaKeepTheirOwn)
{
    TempDir dir;
    auto book = dir / "calc.xlsx";
    WriteWorkbook(book, FormulaBook());
    {
        Session session;
        ASSERT_TRUE(session.Open(book));
        // B2 carries the text of the shared formula. Overwriting it would leave B3 and B4 with an
        // index that leads nowhere, so the save has to give them formulas of their own.
        ASSERT_TRUE(session.Write(session.Worksheet(1).get(), u"B2", u"0"));
        ASSERT_TRUE(session.Save());
    }
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(ZipEntries(book).at("xl/worksheets/sheet1.xml").c_str()));
    pugi::xml_node data = doc.document_element().child("sheetData");
    // Looks a formula up by row number and cell reference. pugixml passes null nodes along, so a
    // missing row or cell yields a null node instead of a crash.
    auto formula = [&](const char* row, const char* ref) {
        return data.find_child_by_attribute("row", "r", row)
            .find_child_by_attribute("c", "r", ref)
            .child("f");
    };
    EXPECT_FALSE(formula("2", "B2"));
    // The text is moved by the distance from B2: one row down turns A2 into A3, while the absolute
    // $A$2 stays.
    EXPECT_STREQ(formula("3", "B3").text().get(), "A3*2+$A$2");
    EXPECT_STREQ(formula("4", "B4").text().get(), "A4*2+$A$2");
    EXPECT_FALSE(formula("3", "B3").attribute("t"));
    EXPECT_STREQ(formula("2", "C2").text().get(), "A2+1");
    Session reopened;
    ASSERT_TRUE(reopened.Open(book));
    // The cached result survives the rewrite of the formula: 3*2+1 is 7.
    EXPECT_EQ(reopened.Read(reopened.Worksheet(1).get(), u"B4"), u"7");
}

// SheetJS dates its zip entries 0, which no header written afresh can repeat: the copied
// entries must agree with the rewritten directory, as the check after the save demands.
TEST(Save, AWorkbookWhoseEntriesAreDatedZeroSaves)
{
    TempDir dir;
    auto book = dir / "sheetjs.xlsx";
    std::filesystem::copy_file(DataPath("workbook/writers/sheetjs.xlsx"), book);
    const auto before = ZipEntries(book);
    {
        Session session;
        ASSERT_TRUE(session.Open(book));
        ASSERT_TRUE(session.Write(session.Worksheet(2).get(), u"C3", u"7"));
        ASSERT_TRUE(session.Save()) << ToUtf8(session.lastError);
    }
    int error = 0;
    // ZIP_CHECKCONS makes libzip compare the local headers with the central directory, so opening
    // fails if the two disagree on an entry.
    zip_t* archive = zip_open(book.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    EXPECT_NE(archive, nullptr) << error;
    if (archive)
        zip_discard(archive);
    const auto after = ZipEntries(book);
    for (const auto& [name, bytes] : before) {
        // The edited sheet and the workbook part, which receives the request to recalculate, may
        // differ. The other entries must come through byte for byte, and at() throws if one has
        // vanished.
        if (name != "xl/worksheets/sheet2.xml" && name != "xl/workbook.xml") {
            EXPECT_EQ(after.at(name), bytes) << name;
        }
    }
    Session reopened;
    ASSERT_TRUE(reopened.Open(book)) << ToUtf8(reopened.lastError);
    EXPECT_EQ(reopened.Read(reopened.Worksheet(2).get(), u"C3"), u"7");
}

} // namespace
} // namespace velmora::xlsx::test
