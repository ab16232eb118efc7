/*
 * Exercises the link that drives a spreadsheet application through IDispatch calls, using a fake
 * host that records calls, name lookups and live objects. Open starts the application and fetches
 * its workbook objects, SelectSheet adds a worksheet, and cell and row operations then go through
 * a range that is released before they return. Most checks compare the recorded names, flags and
 * arguments with the exact sequence expected, so an extra or reordered call fails them. Failures
 * are produced by listing member names in the host's failing set. The link is one shared instance,
 * and its calls need a workbook opened first and, for cells, a selected sheet.
 */
#include "workbook/workbook_link.h"

#include "common/text.h"
#include "workbook/fake_host.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

namespace velmora {
namespace {

using namespace automation;
using test::FakeBook;
using test::FakeHost;
using test::CallRecord;
using test::FakeSheet;

// A marker that none of the ranges used here can produce, so an output the link did not write
// stays recognisable.
constexpr std::uint32_t kUnset = 999;

// Cells are keyed by column, then row, so {1, 2} is A2. Row 2 of Items holds one kind of value per
// column, and column 8 is left unset to stand for an empty cell.
FakeBook ThreeSheets()
{
    FakeBook book;
    FakeSheet items{u"Items", false, {}, u"$A$1:$T$120"};
    items.cells[{1, 1}] = std::u16string(u"No");
    items.cells[{1, 2}] = std::int32_t(12);
    items.cells[{2, 2}] = 1.5;
    items.cells[{3, 2}] = true;
    // Day 45296 is 2024-01-05 and the half day is noon, which gives the text 2024-01-05T12:00:00
    // when read.
    items.cells[{4, 2}] = test::Date{45296.5};
    items.cells[{5, 2}] = test::ErrorValue{kErrNA};
    // Longer than the 32767 characters a read returns, so the cut can be seen.
    items.cells[{6, 2}] = std::u16string(40000, u'x');
    items.cells[{7, 2}] = std::u16string(u"");
    book.sheets.push_back(items);
    book.sheets.push_back({u"Images", false, {}, u"$A$1:$E$40"});
    book.sheets.push_back({u"Notes", false, {}, u"$A$1"});
    return book;
}

class WorkbookLinkTest : public test::LinkTest
{
protected:
    // Leaves no worksheet selected and the calls of opening still recorded, so tests select a
    // sheet and clear the records themselves. It uses EXPECT because the ASSERT macros need a
    // function that returns void.
    WorkbookLink& Opened(FakeBook book = ThreeSheets())
    {
        WorkbookLink& link = WorkbookLink::Instance();
        EXPECT_TRUE(link.Open(AddBook("book.xlsx", std::move(book))));
        return link;
    }
};

TEST_F(WorkbookLinkTest, OpenStartsTheHostAndMakesExactlyTheCallsOfItsSteps)
{
    WorkbookLink& link = WorkbookLink::Instance();
    const std::u16string path = AddBook("items.xlsx", ThreeSheets());
    ASSERT_TRUE(link.Open(path));
    EXPECT_TRUE(link.Started());
    // The application, Workbooks, the workbook and Sheets; no worksheet before SelectSheet.
    EXPECT_EQ(host.liveObjects, 4);
    EXPECT_EQ(host.CallNames(), (std::vector<std::string>{"Application.Workbooks", "Workbooks.Open",
                                                          "Application.Sheets"}));
    EXPECT_EQ(host.calls[0].flags, DISPATCH_PROPERTYGET);
    EXPECT_EQ(host.calls[1].flags, DISPATCH_METHOD);
    EXPECT_EQ(host.calls[1].argTypes, std::vector<std::uint16_t>{VT_BSTR});
    EXPECT_EQ(host.calls[1].argTexts, std::vector<std::u16string>{path});
    EXPECT_EQ(host.calls[2].flags, DISPATCH_PROPERTYGET);
    EXPECT_EQ(host.calls[2].argCount, 0u);
    for (const auto& call : host.calls) {
        EXPECT_EQ(call.locale, LOCALE_SYSTEM_DEFAULT);
        EXPECT_EQ(call.namedCount, 0u);
        EXPECT_TRUE(call.argArrayPresent);
    }
    // One lookup for each of the three calls. Names are looked up under the user's locale, while
    // the calls themselves carry the system locale.
    ASSERT_EQ(host.lookups.size(), 3u);
    for (const auto& lookup : host.lookups)
        EXPECT_EQ(lookup.locale, LOCALE_USER_DEFAULT);
}

TEST_F(WorkbookLinkTest, ReadCellTurnsEachValueIntoText)
{
    WorkbookLink& link = Opened();
    ASSERT_TRUE(link.SelectSheet(1));
    struct Case
    {
        std::uint32_t column, row;
        std::u16string text;
    };
    const Case cases[] = {
        {1, 1, u"No"},
        {1, 2, u"12"},
        {2, 2, u"1.5"},
        {3, 2, u"TRUE"},
        {4, 2, u"2024-01-05T12:00:00"},
        {5, 2, u"#N/A"},
        {6, 2, std::u16string(32767, u'x')}, // whole, up to what a cell can hold
        {7, 2, u""},
        {8, 2, u""}, // empty value
    };
    for (const Case& c : cases) {
        // Starting from old text shows that a successful read replaces the buffer, even when the
        // cell is empty and the result is no text at all.
        std::u16string buffer = u"stale";
        // Taken before the read, so an equal count afterwards means the temporary range was let
        // go.
        const int objects = host.liveObjects;
        ASSERT_TRUE(link.ReadCell(c.column, c.row, buffer)) << c.column;
        EXPECT_EQ(buffer, c.text) << c.column;
        EXPECT_EQ(host.liveObjects, objects) << "the range was not released";
    }
}

TEST_F(WorkbookLinkTest, ReadCellAsksForTheRangeAndItsValue)
{
    WorkbookLink& link = Opened();
    ASSERT_TRUE(link.SelectSheet(1));
    host.ClearRecords();
    std::u16string buffer;
    ASSERT_TRUE(link.ReadCell(27, 3000, buffer));
    EXPECT_EQ(host.CallNames(), (std::vector<std::string>{"Worksheet.Range", "Range.Value"}));
    EXPECT_EQ(host.calls[0].flags, DISPATCH_PROPERTYGET);
    // Column 27 is one past Z, hence AA. A single cell is still written as a range with both ends
    // given.
    EXPECT_EQ(host.calls[0].argTexts, std::vector<std::u16string>{u"AA3000:AA3000"});
    EXPECT_EQ(host.calls[1].flags, DISPATCH_PROPERTYGET);
    EXPECT_EQ(host.calls[1].argCount, 0u);
    EXPECT_TRUE(host.calls[1].wantsResult);
}

TEST_F(WorkbookLinkTest, CellCallsLookUpRangeAndValueOncePerSelectedSheet)
{
    WorkbookLink& link = Opened();
    // Joins object and member in the form CallNames uses, so lookups can be compared with the same
    // kind of list.
    auto lookupNames = [&] {
        std::vector<std::string> names;
        for (const auto& lookup : host.lookups)
            names.push_back(lookup.object + "." + ToUtf8(lookup.name));
        return names;
    };
    const std::vector<std::string> once = {"Worksheet.Range", "Range.Value"};
    ASSERT_TRUE(link.SelectSheet(1));
    host.ClearRecords();
    std::u16string buffer;
    // Reads and writes alternate to show that both share the remembered ids: three rows with one
    // read and one write each make six calls to either member, but a single lookup.
    for (std::uint32_t row = 1; row <= 3; ++row) {
        ASSERT_TRUE(link.ReadCell(1, row, buffer));
        ASSERT_TRUE(link.WriteCell(2, row, u"x"));
    }
    EXPECT_EQ(lookupNames(), once);
    EXPECT_EQ(host.CountCalls("Worksheet.Range"), 6);
    EXPECT_EQ(host.CountCalls("Range.Value"), 6);

    // Another sheet, and a new server after another Open, are asked again.
    ASSERT_TRUE(link.SelectSheet(2));
    host.ClearRecords();
    ASSERT_TRUE(link.ReadCell(1, 1, buffer));
    ASSERT_TRUE(link.ReadCell(1, 2, buffer));
    // The remembered ids belong to the selected sheet, so choosing another one makes the link ask
    // again, once, and not for the second read.
    EXPECT_EQ(lookupNames(), once);
    ASSERT_TRUE(link.Open(AddBook("other.xlsx", ThreeSheets())));
    ASSERT_TRUE(link.SelectSheet(1));
    host.ClearRecords();
    ASSERT_TRUE(link.ReadCell(1, 1, buffer));
    EXPECT_EQ(lookupNames(), once);
}

TEST_F(WorkbookLinkTest, FailedReadsLeaveTheBufferAlone)
{
    WorkbookLink& link = WorkbookLink::Instance();
    std::u16string buffer = u"kept";
    EXPECT_FALSE(link.ReadCell(1, 1, buffer)); // nothing opened
    EXPECT_TRUE(host.calls.empty());

    ASSERT_TRUE(link.Open(AddBook("book.xlsx", ThreeSheets())));
    EXPECT_FALSE(link.ReadCell(1, 1, buffer)); // no worksheet selected
    ASSERT_TRUE(link.SelectSheet(1));
    host.ClearRecords();
    // Column 0 stands for the entire row, which is why the address has no letters. The range
    // itself is fetched, and the failure comes only when its value has to become text.
    EXPECT_FALSE(link.ReadCell(0, 2, buffer)); // the whole row cannot become text
    EXPECT_EQ(host.calls[0].argTexts, std::vector<std::u16string>{u"2:2"});
    // The two failures strike at different steps: first the range is already held when its value
    // fails, then there is no range at all. Neither may touch the buffer or leave an object
    // behind.
    host.failing = {u"Value"};
    EXPECT_FALSE(link.ReadCell(1, 2, buffer));
    host.failing = {u"Range"};
    EXPECT_FALSE(link.ReadCell(1, 2, buffer));
    EXPECT_EQ(buffer, u"kept");
    // The five are the application, Workbooks, the workbook, Sheets and the selected worksheet.
    EXPECT_EQ(host.liveObjects, 5); // the link's own five, no range left behind
}

TEST_F(WorkbookLinkTest, WriteCellPutsTheTextAsAStringWithTheNamedArgument)
{
    WorkbookLink& link = WorkbookLink::Instance();
    EXPECT_FALSE(link.WriteCell(1, 1, u"x")); // nothing opened
    ASSERT_TRUE(link.Open(AddBook("book.xlsx", ThreeSheets())));
    ASSERT_TRUE(link.SelectSheet(1));
    host.ClearRecords();
    ASSERT_TRUE(link.WriteCell(3, 4, u"12"));
    ASSERT_EQ(host.CallNames(), (std::vector<std::string>{"Worksheet.Range", "Range.Value"}));
    EXPECT_EQ(host.calls[0].argTexts, std::vector<std::u16string>{u"C4:C4"});
    const auto& put = host.calls[1];
    EXPECT_EQ(put.flags, DISPATCH_PROPERTYPUT);
    EXPECT_EQ(put.argCount, 1u);
    // The digits travel as a string; the link does not turn them into a number.
    EXPECT_EQ(put.argTypes, std::vector<std::uint16_t>{VT_BSTR});
    EXPECT_EQ(put.argTexts, std::vector<std::u16string>{u"12"});
    // IDispatch requires the new value of a property put to be passed as an argument named
    // DISPID_PROPERTYPUT, so the one argument is also the one named argument.
    EXPECT_EQ(put.namedCount, 1u);
    EXPECT_EQ(put.named, DISPID_PROPERTYPUT);
    EXPECT_FALSE(put.wantsResult);

    std::u16string buffer;
    ASSERT_TRUE(link.ReadCell(3, 4, buffer));
    EXPECT_EQ(buffer, u"12");
    // Clearing a cell sends a string of length zero, not an empty variant, so the argument type
    // stays the same as for other text.
    ASSERT_TRUE(link.WriteCell(3, 4, u""));
    EXPECT_EQ(host.calls.back().argTexts, std::vector<std::u16string>{u""});
    EXPECT_EQ(host.calls.back().argTypes, std::vector<std::uint16_t>{VT_BSTR});
    ASSERT_TRUE(link.ReadCell(3, 4, buffer));
    EXPECT_EQ(buffer, u"");

    host.failing = {u"Value"};
    EXPECT_FALSE(link.WriteCell(3, 4, u"lost"));
}

TEST_F(WorkbookLinkTest, RowOperationsGoThroughRowsAndTheRangesDeleteAndInsert)
{
    WorkbookLink& link = WorkbookLink::Instance();
    EXPECT_FALSE(link.DeleteRows(2)); // nothing opened
    ASSERT_TRUE(link.Open(AddBook("book.xlsx", ThreeSheets())));
    EXPECT_FALSE(link.DeleteRows(2)); // no worksheet chosen
    ASSERT_TRUE(link.SelectSheet(1));
    host.ClearRecords();
    ASSERT_TRUE(link.DeleteRows(1));
    ASSERT_EQ(host.CallNames(), (std::vector<std::string>{"Worksheet.Rows", "Range.Delete"}));
    EXPECT_EQ(host.calls[0].flags, DISPATCH_PROPERTYGET);
    // A single row is passed as an integer index, whereas several rows go as text such as 1:3, as
    // the insert below shows.
    EXPECT_EQ(host.calls[0].argTypes, std::vector<std::uint16_t>{VT_I4});
    EXPECT_EQ(host.calls[0].argInts, std::vector<std::int32_t>{1});
    EXPECT_EQ(host.calls[1].flags, DISPATCH_METHOD);
    EXPECT_EQ(host.calls[1].argCount, 0u);
    std::u16string buffer;
    ASSERT_TRUE(link.ReadCell(1, 1, buffer));
    EXPECT_EQ(buffer, u"12"); // row 2 moved up
    host.ClearRecords();
    ASSERT_TRUE(link.InsertRows(1, 3));
    ASSERT_EQ(host.CallNames(), (std::vector<std::string>{"Worksheet.Rows", "Range.Insert"}));
    // Three rows from row 1 on cover 1:3, so the 12 that had moved up to row 1 is now in row 4 and
    // row 1 is blank.
    EXPECT_EQ(host.calls[0].argTexts, std::vector<std::u16string>{u"1:3"});
    ASSERT_TRUE(link.ReadCell(1, 4, buffer));
    EXPECT_EQ(buffer, u"12");
    ASSERT_TRUE(link.ReadCell(1, 1, buffer));
    EXPECT_EQ(buffer, u"");
    // Rows count from 1 and at least one row must be named, so a first row of 0 or a count of 0 is
    // refused.
    EXPECT_FALSE(link.DeleteRows(0));
    EXPECT_FALSE(link.InsertRows(2, 0));

    host.failing = {u"Delete"};
    host.failureText = u"the rows are protected";
    // Aims at the row holding the 12, so the read that follows proves a refused delete changed
    // nothing.
    EXPECT_FALSE(link.DeleteRows(4));
    EXPECT_EQ(link.TakeLastError(), u"the rows are protected");
    ASSERT_TRUE(link.ReadCell(1, 4, buffer));
    EXPECT_EQ(buffer, u"12");
    EXPECT_EQ(host.liveObjects, 5) << "the rows' range was not released";
}

TEST_F(WorkbookLinkTest, FormulasAreReadAndWrittenThroughTheFormulaProperty)
{
    WorkbookLink& link = WorkbookLink::Instance();
    ASSERT_TRUE(link.Open(AddBook("book.xlsx", ThreeSheets())));
    ASSERT_TRUE(link.SelectSheet(1));
    host.ClearRecords();
    ASSERT_TRUE(link.WriteFormula(22, 2, u"=G2+H2"));
    ASSERT_EQ(host.CallNames(), (std::vector<std::string>{"Worksheet.Range", "Range.Formula"}));
    EXPECT_EQ(host.calls[1].flags, DISPATCH_PROPERTYPUT);
    EXPECT_EQ(host.calls[1].argTexts, std::vector<std::u16string>{u"=G2+H2"});
    EXPECT_EQ(host.calls[1].named, DISPID_PROPERTYPUT);
    std::u16string buffer;
    ASSERT_TRUE(link.ReadFormula(22, 2, buffer));
    EXPECT_EQ(buffer, u"=G2+H2");
    // A2 holds the number 12 and no formula. Reading it this way still succeeds, so success does
    // not mean that a formula is there; HasFormula answers that.
    ASSERT_TRUE(link.ReadFormula(1, 2, buffer));
    EXPECT_EQ(buffer, u"12"); // a value reads as its text
    bool has = false;
    ASSERT_TRUE(link.HasFormula(22, 2, has));
    EXPECT_TRUE(has);
    ASSERT_TRUE(link.HasFormula(1, 2, has));
    EXPECT_FALSE(has);

    // Both outputs are set beforehand to values that a careless failure path would overwrite.
    host.failing = {u"Formula", u"HasFormula"};
    buffer = u"kept";
    has = true;
    EXPECT_FALSE(link.ReadFormula(22, 2, buffer));
    EXPECT_FALSE(link.HasFormula(22, 2, has));
    EXPECT_FALSE(link.WriteFormula(22, 2, u"=1"));
    EXPECT_EQ(buffer, u"kept");
    EXPECT_TRUE(has);
}

TEST_F(WorkbookLinkTest, UndoStepsAreTheApplicationsMembers)
{
    WorkbookLink& link = WorkbookLink::Instance();
    EXPECT_FALSE(link.BeginStep()); // nothing started
    ASSERT_TRUE(link.Open(AddBook("book.xlsx", ThreeSheets())));
    ASSERT_TRUE(link.SelectSheet(1));
    host.ClearRecords();
    // The write and the deletion fall between BeginStep and EndStep, so they count as one step and
    // a single undo takes back both: A1 is No again and row 2 is back with its 12.
    ASSERT_TRUE(link.BeginStep());
    ASSERT_TRUE(link.WriteCell(1, 1, u"changed"));
    ASSERT_TRUE(link.DeleteRows(2));
    ASSERT_TRUE(link.EndStep());
    std::uint32_t steps = 0;
    ASSERT_TRUE(link.UndoSteps(steps));
    EXPECT_EQ(steps, 1u);
    ASSERT_TRUE(link.UndoStep());
    std::u16string buffer;
    ASSERT_TRUE(link.ReadCell(1, 1, buffer));
    EXPECT_EQ(buffer, u"No");
    ASSERT_TRUE(link.ReadCell(1, 2, buffer));
    EXPECT_EQ(buffer, u"12");
    EXPECT_FALSE(link.UndoStep()); // none left
    ASSERT_TRUE(link.BeginStep());
    ASSERT_TRUE(link.EndStep());
    ASSERT_TRUE(link.ForgetSteps());
    ASSERT_TRUE(link.UndoSteps(steps));
    EXPECT_EQ(steps, 0u);
    // The undo that failed for want of a step is in the list too, so the refusal comes from the
    // host and not from a check in the link.
    const std::vector<std::string> expected = {
        "Application.BeginStep", "Worksheet.Range",  "Range.Value",
        "Worksheet.Rows",        "Range.Delete",     "Application.EndStep",
        "Application.UndoSteps", "Application.Undo", "Worksheet.Range",
        "Range.Value",           "Worksheet.Range",  "Range.Value",
        "Application.Undo",      "Application.BeginStep", "Application.EndStep",
        "Application.ForgetSteps", "Application.UndoSteps"};
    EXPECT_EQ(host.CallNames(), expected);
    for (const CallRecord& call : host.calls) {
        // UndoSteps is exempt because it is asked for a number, while the other application
        // members here are plain actions without arguments.
        if (call.object == "Application" && call.member != u"UndoSteps") {
            EXPECT_EQ(call.flags, DISPATCH_METHOD);
            EXPECT_EQ(call.argCount, 0u);
        }
    }
}

TEST_F(WorkbookLinkTest, SelectSheetPassesTheIndexAndKeepsTheOldSheetOnFailure)
{
    FakeBook book = ThreeSheets();
    // The book's vector counts from 0 and SelectSheet from 1, so this cell belongs to sheet 2. Its
    // text differs from A1 of Items, which lets the last read tell which sheet is in use.
    book.sheets[1].cells[{1, 1}] = std::u16string(u"Image");
    WorkbookLink& link = Opened(book);
    EXPECT_FALSE(link.SelectSheet(0));
    EXPECT_EQ(link.CurrentSheet(), 0);
    ASSERT_TRUE(link.SelectSheet(2));
    EXPECT_EQ(host.calls.back().argTypes, std::vector<std::uint16_t>{VT_I4});
    EXPECT_EQ(host.calls.back().argInts, std::vector<std::int32_t>{2});
    // The book has three sheets, so 4 is the first index past the end. The worksheet already held
    // must survive the failed attempt together with its number.
    EXPECT_FALSE(link.SelectSheet(4));
    EXPECT_EQ(link.CurrentSheet(), 2);
    std::u16string cell;
    ASSERT_TRUE(link.ReadCell(1, 1, cell));
    EXPECT_EQ(cell, u"Image"); // Images is still the sheet read
}

TEST_F(WorkbookLinkTest, GetSheetNameReadsThroughWorksheetsAndRestoresTheCurrentSheet)
{
    FakeBook book = ThreeSheets();
    // Longer than the 255 characters a name is cut to further down.
    book.sheets[2].name = std::u16string(300, u'n');
    WorkbookLink& link = Opened(book);
    std::u16string name;
    ASSERT_TRUE(link.GetSheetName(2, name));
    EXPECT_EQ(name, u"Images");
    EXPECT_EQ(link.CurrentSheet(), 2); // nothing was current before: the named sheet stays

    ASSERT_TRUE(link.SelectSheet(1));
    host.ClearRecords();
    // The call at position 0 fetches sheet 3 and the one at position 1 reads its name by a fixed
    // dispatch id. Afterwards the link must be back on sheet 1 in both its number and the
    // worksheet it reads from.
    ASSERT_TRUE(link.GetSheetName(3, name));
    EXPECT_EQ(name, std::u16string(255, u'n'));
    EXPECT_EQ(host.calls[1].member, u"Name");
    EXPECT_EQ(host.calls[1].id, 0x6E);
    EXPECT_EQ(link.CurrentSheet(), 1);
    std::u16string cell;
    ASSERT_TRUE(link.ReadCell(1, 1, cell));
    EXPECT_EQ(cell, u"No"); // Items is current again

    // True here means that a name was read, not that the index exists, so a caller has to check
    // the index against GetSheetCount.
    ASSERT_TRUE(link.GetSheetName(9, name)); // rejected index: the current sheet's name
    EXPECT_EQ(name, u"Items");

    host.failing = {u"Name"};
    name = u"kept";
    EXPECT_FALSE(link.GetSheetName(2, name));
    EXPECT_EQ(name, u"kept");
}

TEST_F(WorkbookLinkTest, SheetCountCountsWorksheetsSoAChartSheetIsNotListed)
{
    FakeBook book;
    book.sheets.push_back({u"Items", false, {}, u"$A$1"});
    book.sheets.push_back({u"Chart1", true, {}, u"$A$1"});
    book.sheets.push_back({u"Images", false, {}, u"$A$1"});
    WorkbookLink& link = Opened(book);
    host.ClearRecords();
    ASSERT_EQ(link.GetSheetCount(), 2u);
    EXPECT_EQ(host.CallNames(),
              (std::vector<std::string>{"Application.Worksheets", "Worksheets.Count"}));
    EXPECT_EQ(host.calls[0].argCount, 0u);
    EXPECT_EQ(host.calls[1].id, 0x76);
    EXPECT_EQ(host.calls[1].flags, DISPATCH_PROPERTYGET);
    std::u16string first, second;
    // Indexes follow the worksheets alone: Images is third in the book but has index 2, so
    // counting and naming agree.
    ASSERT_TRUE(link.GetSheetName(1, first));
    ASSERT_TRUE(link.GetSheetName(2, second));
    EXPECT_EQ(first, u"Items");
    EXPECT_EQ(second, u"Images");

    host.failing = {u"Count"};
    // A failed count also comes back as 0, so this result alone does not tell an error from a
    // workbook without worksheets.
    EXPECT_EQ(link.GetSheetCount(), 0u);
}

TEST_F(WorkbookLinkTest, UsedRangeIsParsedAndClamped)
{
    FakeBook book = ThreeSheets();
    book.sheets[0].usedAddress = u"$B$3:$AD$4000";
    WorkbookLink& link = Opened(book);
    std::uint32_t v[4] = {kUnset, kUnset, kUnset, kUnset};
    EXPECT_FALSE(link.GetUsedRange(v[0], v[1], v[2], v[3])); // no worksheet
    ASSERT_TRUE(link.SelectSheet(1));
    host.ClearRecords();
    ASSERT_TRUE(link.GetUsedRange(v[0], v[1], v[2], v[3]));
    // B3 gives column 2 and row 3. The far corner AD4000 is column 30 and row 4000, which are
    // limited to 26 and 3000.
    EXPECT_EQ(std::vector<std::uint32_t>(v, v + 4), (std::vector<std::uint32_t>{2, 3, 26, 3000}));
    EXPECT_EQ(host.calls[0].id, 0x19C);
    EXPECT_EQ(host.calls[1].id, 0xEC);
    EXPECT_EQ(host.lookups.size(), 0u); // both by dispatch id

    ASSERT_TRUE(link.SelectSheet(3)); // "$A$1": one cell, which the parse refuses
    std::uint32_t w[4] = {kUnset, kUnset, kUnset, kUnset};
    // The first corner is already stored when the missing second one is noticed, so the outputs
    // hold 1, 1 and two untouched values. They may be used only after a result of true.
    EXPECT_FALSE(link.GetUsedRange(w[0], w[1], w[2], w[3]));
    EXPECT_EQ(std::vector<std::uint32_t>(w, w + 4),
              (std::vector<std::uint32_t>{1, 1, kUnset, kUnset}));
    EXPECT_EQ(host.liveObjects, 5);
}

TEST_F(WorkbookLinkTest, QuitReleasesEverythingOnceAndTheSecondQuitDoesNothing)
{
    WorkbookLink& link = Opened();
    ASSERT_TRUE(link.SelectSheet(2));
    host.ClearRecords();
    ASSERT_TRUE(link.Quit());
    EXPECT_EQ(host.CallNames(), std::vector<std::string>{"Application.Quit"});
    EXPECT_EQ(host.calls[0].flags, DISPATCH_METHOD);
    EXPECT_EQ(host.liveObjects, 0);
    EXPECT_FALSE(link.Started());
    // The sheet number outlives the server, so it does not show that a worksheet is held; Started
    // does tell whether a server is there.
    EXPECT_EQ(link.CurrentSheet(), 2);
    EXPECT_EQ(link.GetSheetCount(), 0u);
    EXPECT_FALSE(link.Save());

    host.ClearRecords();
    EXPECT_FALSE(link.Quit());
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(WorkbookLinkTest, OpenOfAMissingFileLeavesTheServerRunning)
{
    WorkbookLink& link = WorkbookLink::Instance();
    // The server is started before the path is looked at, and the link finds the file missing by
    // itself, so Workbooks.Open is not called. The caller still has a server to quit.
    EXPECT_FALSE(link.Open(FromUtf8((dir / "missing.xlsx").string())));
    EXPECT_FALSE(link.TakeLastError().empty());
    EXPECT_TRUE(link.Started());
    EXPECT_EQ(link.GetSheetCount(), 0u);
    EXPECT_EQ(host.CountCalls("Workbooks.Open"), 0);
    EXPECT_FALSE(link.Open(u""));
    // A NUL cuts the path short for the file system; such a path is refused as missing.
    const std::u16string real = AddBook("real.xlsx", ThreeSheets());
    // The length is given explicitly because a NUL inside a literal would end the string when it
    // is built from a pointer.
    EXPECT_FALSE(link.Open(real + std::u16string(1, u'\0') + u"x"));
    EXPECT_EQ(host.CountCalls("Workbooks.Open"), 0);
    EXPECT_TRUE(link.Quit());
}

TEST_F(WorkbookLinkTest, ALockedWorkbookOpensReadOnlyOnlyWhenAskedTo)
{
    WorkbookLink& link = WorkbookLink::Instance();
    const std::u16string path = AddBook("locked.xlsx", ThreeSheets());
    host.locked.insert(path);
    EXPECT_FALSE(link.Open(path));
    // Tells a lock apart from other reasons for failing. The last recorded call still carries just
    // the path, so the link did not try read-only by itself.
    EXPECT_TRUE(link.OpenFoundLocked());
    EXPECT_EQ(link.TakeLastError(), u"locked by another program");
    EXPECT_EQ(host.calls.back().argTypes, std::vector<std::uint16_t>{VT_BSTR});

    host.ClearRecords();
    ASSERT_TRUE(link.Open(path, LockedWorkbook::OpenReadOnly));
    EXPECT_FALSE(link.OpenFoundLocked());
    // A successful open ends with Workbooks.Open followed by Application.Sheets, so the open is
    // the last call but one. Its extra boolean argument appears only when read-only was asked for.
    const CallRecord& open = host.calls[host.calls.size() - 2]; // before Application.Sheets
    EXPECT_EQ(open.member, u"Open");
    EXPECT_EQ(open.argTypes, (std::vector<std::uint16_t>{VT_BSTR, VT_BOOL}));
    // Asked once: the next open refuses it again.
    EXPECT_FALSE(link.Open(path));
    EXPECT_TRUE(link.OpenFoundLocked());
}

TEST_F(WorkbookLinkTest, TheHostsReasonIsKeptForTheCaller)
{
    WorkbookLink& link = WorkbookLink::Instance();
    host.failureText = u"the file is not a workbook";
    const std::u16string path = AddBook("broken.xlsx", ThreeSheets());
    host.failing = {u"Open"};
    EXPECT_FALSE(link.Open(path));
    // Taking the reason also clears it, so it has to be stored by the caller if it is needed
    // twice.
    EXPECT_EQ(link.TakeLastError(), u"the file is not a workbook");
    EXPECT_EQ(link.TakeLastError(), u""); // taken once

    host.failing.clear();
    ASSERT_TRUE(link.Open(path));
    EXPECT_TRUE(link.Save());
    host.failureText = u"the file changed on disk";
    host.failing = {u"Save"};
    EXPECT_FALSE(link.Save());
    EXPECT_EQ(link.TakeLastError(), u"the file changed on disk");
    EXPECT_EQ(host.calls.back().flags, DISPATCH_METHOD);
    EXPECT_EQ(host.calls.back().argCount, 0u);
}

TEST_F(WorkbookLinkTest, WithoutAHostNothingStarts)
{
    // The link creates its server by this registered name, so without the entry creation fails
    // before there is anything to quit. The reason for the failure is still available.
    UnregisterServer(u"Excel.Application");
    WorkbookLink& link = WorkbookLink::Instance();
    EXPECT_FALSE(link.Open(AddBook("book.xlsx", ThreeSheets())));
    EXPECT_FALSE(link.Started());
    EXPECT_FALSE(link.TakeLastError().empty());
    EXPECT_FALSE(link.Quit());
}

TEST_F(WorkbookLinkTest, WorkbooksFailingLeavesNoServerBehind)
{
    // The application exists by the time Workbooks fails, so StartExcel has to release it again
    // instead of staying half started.
    host.failing = {u"Workbooks"};
    WorkbookLink& link = WorkbookLink::Instance();
    EXPECT_FALSE(link.StartExcel());
    EXPECT_FALSE(link.Started());
    EXPECT_EQ(host.liveObjects, 0);
}

TEST_F(WorkbookLinkTest, OpeningAgainWithoutQuitEndsTheEarlierServer)
{
    WorkbookLink& link = Opened();
    ASSERT_TRUE(link.SelectSheet(1));
    host.ClearRecords();
    ASSERT_TRUE(link.Open(AddBook("second.xlsx", ThreeSheets())));
    // The old server is told to quit before anything else is called. The worksheet selected in it
    // goes as well, which is why four objects remain and not five.
    EXPECT_EQ(host.CallNames().front(), "Application.Quit");
    EXPECT_EQ(host.serversStarted, 2);
    EXPECT_EQ(host.liveObjects, 4); // only the new server's application, workbooks, workbook, sheets
}

TEST_F(WorkbookLinkTest, InstanceBalancesOnlyTheInitialisationItMade)
{
    // Drops an instance that may already exist, so that the one used below is created on the new
    // thread. Initialisation is counted per thread, and a new thread starts without any.
    WorkbookLink::DestroyInstance();
    // Each starting value is the opposite of the expected one, so a thread that skipped its work
    // could not pass.
    bool fresh = false, already = true;
    HRESULT afterFresh = E_FAIL, afterAlready = E_FAIL;
    std::thread([&] {
        fresh = WorkbookLink::Instance().InitializedAutomation();
        WorkbookLink::DestroyInstance();
        // CoInitialize returns S_OK for a thread's first initialisation and S_FALSE when one is
        // still in force, so S_OK shows that destroying the instance undid its own.
        afterFresh = CoInitialize(); // back to uninitialised
        CoUninitialize();
    }).join();
    std::thread([&] {
        CoInitialize();
        already = WorkbookLink::Instance().InitializedAutomation();
        WorkbookLink::DestroyInstance();
        afterAlready = CoInitialize(); // the thread's own start-up still stands
        // Two calls, one for each CoInitialize made in this thread; the instance made none that
        // counts, so it has nothing to balance.
        CoUninitialize();
        CoUninitialize();
    }).join();
    EXPECT_TRUE(fresh);
    EXPECT_EQ(afterFresh, S_OK);
    EXPECT_FALSE(already);
    EXPECT_EQ(afterAlready, S_FALSE);

    WorkbookLink& first = WorkbookLink::Instance();
    EXPECT_EQ(&WorkbookLink::Instance(), &first);
    // Marks the first object, so that the empty path after DestroyInstance proves a new one was
    // built.
    first.SetRequestedPath(u"x");
    WorkbookLink::DestroyInstance();
    EXPECT_EQ(WorkbookLink::Instance().RequestedPath(), u""); // a fresh object
}

} // namespace
} // namespace velmora
