// The object model over a book in memory: the shared cases, and what only the object model
// decides (chart sheets among the sheets, an engine's refusals as their codes).
#include "workbook/hosts/object_model.h"

#include "support/test_support.h"
#include "workbook/automation/members.h"
#include "workbook/memory_book.h"
#include "workbook/object_model_cases.h"

#include <gtest/gtest.h>

#include <deque>

namespace velmora::test {
namespace {

using namespace automation;

// The cells of items-libreoffice.xlsx the shared cases read.
std::vector<MemorySheet> ItemsBook()
{
    MemorySheet items{u"Items"};
    // V2, V3 and V4 appear twice, first as a number and then as a formula, and the loop puts them
    // in that order. Each number is what its formula gives: G3 18 plus H3 2 is 20 in V3, and V2 is
    // 5 because H2 is left empty.
    const std::pair<const char*, MemoryCell> cells[] = {
        {"A1", u"No"},      {"B1", u"NameK"},   {"C1", u"NameE"},      {"D1", u"Part"},
        {"A2", 1001.0},     {"B2", u"낡은 단검"}, {"C2", u"Old Dagger"}, {"G2", 5.0},
        {"V2", 5.0},        {"A3", 1002.0},     {"G3", 18.0},          {"H3", 2.0},
        {"V3", 20.0},       {"A4", 1003.0},     {"G4", 32.0},          {"V4", 32.0},
        {"A5", 1004.0},     {"A41", 2005.0},    {"V41", 1.0},       {"V2", u"=G2+H2"},     {"V3", u"=G3+H3"},
        {"V4", u"=G4+H4"},  {"V41", u"=G41+H41"},
    };
    for (const auto& [ref, value] : cells)
        items.Put(ref, value);
    MemorySheet images{u"Images"};
    images.cells[{1, 1}] = u"Index";
    images.cells[{7, 5}] = 40.0;
    MemorySheet notes{u"Notes"};
    notes.cells[{1, 1}] = u"아이템 테이블 메모";
    notes.cells[{5, 1}] = u"Last review: season 2 items";
    // The order is the sheets' order in the book. The chart sheet test inserts at position two and
    // counts on Images being the second worksheet.
    return {items, images, notes};
}

TEST(ObjectModel, TheSharedCasesOverABookInMemory)
{
    MemoryStore store;
    // A deque grows without moving its elements, so the folders of earlier cases stay in place
    // until the test ends.
    std::deque<TempDir> dirs; // one folder for each case
    // The lambdas hold store and dirs by reference, so both must outlive every use of the engine.
    const ObjectModelEngine engine{"in memory",
                                   [&] { return hosts::CreateApplication(store.Opener()); },
                                   [&] {
                                       // Each case gets a new folder, so the same file name still
                                       // makes a path of its own in the store.
                                       const auto path = dirs.emplace_back().path() / "items.xlsx";
                                       store.Add(path, ItemsBook());
                                       return path;
                                   }};
    RunObjectModelCases(engine, CaseGroup::Cells);
    // A run covers one group and the default is Cells, so the second group needs its own call.
    RunObjectModelCases(engine, CaseGroup::RowsFormulasAndSteps);
}

// The model's own references, by the cases LibreOffice recorded for the built-in engine's
// row shift (tests/data/workbook/row_shift) that a model of cells and ranges covers.
TEST(ObjectModel, TheBookInMemoryMovesReferencesAsASpreadsheetDoes)
{
    // Their positions are the sheet numbers used below: 0 is Items, 1 is Other, 2 is the one whose
    // apostrophe a formula must double inside quotes.
    const std::vector<MemorySheet> sheets = {MemorySheet{u"Items"}, MemorySheet{u"Other"},
                                             MemorySheet{u"It's 품목"}};
    // The formula stands on sheet number "on", while the rows are inserted or deleted on sheet 0.
    // A reference without a sheet name therefore moves only when "on" is 0.
    struct Shift
    {
        const char16_t* formula;
        std::size_t on;
        bool insert;
        std::uint32_t row, count;
        const char16_t* after;
    };
    // Deleting 3 rows from row 4 removes 4 to 6: A5 and A6 become #REF!, but A3:A7 keeps its two
    // remaining rows as A3:A4. Inserting 2 at row 5 moves A5:A7 to A7:A9 and leaves A4. A single
    // cell pushed past the last row, 1048576, is #REF!, while a range ending there keeps its end.
    // Text in quotes and function names such as LOG10 are not references.
    const Shift shifts[] = {
        {u"=A5", 0, false, 5, 1, u"=#REF!"},
        {u"=A5+$B$6", 0, false, 5, 1, u"=#REF!+$B$5"},
        {u"=SUM(A4:A6)", 0, false, 5, 1, u"=SUM(A4:A5)"},
        {u"=SUM(A$5:$A6)", 0, false, 5, 1, u"=SUM(A$5:$A5)"},
        {u"=\"A5\"&A5&\"it\"\"s A5\"", 0, false, 5, 1, u"=\"A5\"&#REF!&\"it\"\"s A5\""},
        {u"=LOG10(A6)+ATAN2(A6,1)", 0, false, 5, 1, u"=LOG10(A5)+ATAN2(A5,1)"},
        {u"=A5^2+1E3-A6%", 0, false, 4, 3, u"=#REF!^2+1E3-#REF!%"},
        {u"=SUM(A3:A7)", 0, false, 4, 3, u"=SUM(A3:A4)"},
        {u"=Items!A5+A6", 2, false, 5, 1, u"=#REF!+A6"},
        {u"=Items!A4:B6", 1, false, 5, 1, u"=Items!A4:B5"},
        {u"='Items'!A6+Other!A6", 1, false, 5, 1, u"='Items'!A5+Other!A6"},
        {u"='It''s 품목'!A6", 0, false, 5, 1, u"='It''s 품목'!A6"},
        {u"=SUM(A3:A7)", 0, true, 5, 2, u"=SUM(A3:A9)"},
        {u"=SUM(A5:A7)+A4", 0, true, 5, 2, u"=SUM(A7:A9)+A4"},
        {u"=Items!A5", 1, true, 1, 1, u"=Items!A6"},
        {u"=A1048576", 0, true, 8, 1, u"=#REF!"},
        {u"=SUM(A3:A1048576)", 0, true, 8, 1, u"=SUM(A3:A1048576)"},
    };
    for (const Shift& shift : shifts) {
        EXPECT_EQ(ToUtf8(ShiftedFormula(shift.formula, sheets, shift.on, 0, shift.insert,
                                        shift.row, shift.count)),
                  ToUtf8(shift.after))
            << ToUtf8(shift.formula) << (shift.insert ? " insert " : " delete ") << shift.row;
    }
    // A defined name's references name their sheet; one without stays.
    EXPECT_EQ(ToUtf8(ShiftedFormula(u"=Items!$A$6:$A$9+B7", sheets, std::nullopt, 0, false, 5, 1)),
              "=Items!$A$5:$A$8+B7");
}

// One call by name; the answer as text (VT_I4, VT_BSTR), "<object>", or the failure's code.
struct Caller
{
    // Borrowed: Caller neither adds nor releases a reference, so whoever holds the object must
    // keep it alive during the calls.
    IDispatch* object;
    std::string operator()(const char16_t* name, std::vector<Variant> args = {}) const
    {
        Variant result;
        // Both flags are passed so that one helper can call methods such as Open and read
        // properties such as Count.
        const bool ok = InvokeAutomationArgs(DISPATCH_METHOD | DISPATCH_PROPERTYGET, &result,
                                             object, name, std::int32_t(args.size()),
                                             args.data());
        if (!ok)
            return "failed " + std::to_string(LastInvokeResult());
        // Any other type becomes "?", so an unexpected kind of answer fails the comparison.
        std::string text = result.vt == VT_DISPATCH ? "<object>"
                           : result.vt == VT_I4     ? std::to_string(result.lVal)
                           : result.vt == VT_BSTR   ? ToUtf8(BstrView(result.bstrVal))
                                                    : "?";
        // The text must be built first, since this frees the string or releases the object. A test
        // that needs the object itself invokes directly and keeps the Variant.
        VariantClear(&result);
        return text;
    }
};

// Has to match the text Caller builds for a failure, as the two are compared as strings.
std::string FailedWith(HRESULT hr)
{
    return "failed " + std::to_string(hr);
}

TEST(ObjectModel, AChartSheetCountsAmongSheetsButNotWorksheetsAndHasOnlyAName)
{
    TempDir dir;
    MemoryStore store;
    std::vector<MemorySheet> sheets = ItemsBook();
    // The book becomes Items, Chart, Images, Notes: four sheets but three worksheets, so index 2
    // means Chart in Sheets and Images in Worksheets.
    sheets.insert(sheets.begin() + 1, MemorySheet{u"Chart", hosts::SheetKind::Chartsheet});
    store.Add(dir / "chart.xlsx", sheets);
    IDispatch* app = hosts::CreateApplication(store.Opener());
    const Caller call{app};
    const std::u16string path = (dir / "chart.xlsx").u16string();
    ArgString book(path);
    EXPECT_EQ(call(u"Workbooks"), "<object>");
    Variant workbooks;
    ASSERT_TRUE(InvokeAutomation(DISPATCH_PROPERTYGET, &workbooks, app, u"Workbooks", 0));
    // The workbook reference is dropped at once, yet the book stays open: the application's Sheets
    // and Worksheets answer for it below.
    EXPECT_EQ(Caller{workbooks.pdispVal}(u"Open", {book.AsVariant()}), "<object>");
    VariantClear(&workbooks);

    Variant sheetsObject, worksheets;
    ASSERT_TRUE(InvokeAutomation(DISPATCH_PROPERTYGET, &sheetsObject, app, u"Sheets", 0));
    ASSERT_TRUE(InvokeAutomation(DISPATCH_PROPERTYGET, &worksheets, app, u"Worksheets", 0));
    EXPECT_EQ(Caller{sheetsObject.pdispVal}(u"Count"), "4");
    EXPECT_EQ(Caller{worksheets.pdispVal}(u"Count"), "3");
    VariantClear(&sheetsObject);
    VariantClear(&worksheets);

    Variant chart;
    ASSERT_TRUE(InvokeAutomation(DISPATCH_PROPERTYGET, &chart, app, u"Sheets", 1, MakeInt(2)));
    const Caller chartCall{chart.pdispVal};
    EXPECT_EQ(chartCall(u"Name"), "Chart");
    EXPECT_EQ(chartCall(u"UsedRange"), FailedWith(DISP_E_UNKNOWNNAME));
    EXPECT_EQ(chartCall(u"Range", {MakeInt(1)}), FailedWith(DISP_E_UNKNOWNNAME));
    // Calling by id skips the name lookup, so the chart sheet must refuse the member here too,
    // with a different code.
    EXPECT_EQ(chart.pdispVal->Invoke(IdOf(Member::UsedRange), 0, DISPATCH_PROPERTYGET, nullptr,
                                     nullptr),
              DISP_E_MEMBERNOTFOUND);
    VariantClear(&chart);
    // Lower case on purpose: Sheets still finds "Chart", so the bad index from Worksheets comes
    // from the sheet's kind, not its spelling.
    ArgString chartName(u"chart");
    EXPECT_EQ(call(u"Worksheets", {chartName.AsVariant()}), FailedWith(DISP_E_BADINDEX));
    EXPECT_EQ(call(u"Sheets", {chartName.AsVariant()}), "<object>");
    Variant second;
    ASSERT_TRUE(InvokeAutomation(DISPATCH_PROPERTYGET, &second, app, u"Worksheets", 1, MakeInt(2)));
    EXPECT_EQ(Caller{second.pdispVal}(u"Name"), "Images");
    VariantClear(&second);
    app->Release();
}

TEST(ObjectModel, AnEnginesRefusalsKeepTheirCodesAndReasons)
{
    TempDir dir;
    MemoryStore store;
    store.Add(dir / "locked.xlsx", ItemsBook());
    // Holds the options of the latest open, so the checks can see what Open's arguments turned
    // into.
    hosts::OpenOptions seen;
    IDispatch* app = hosts::CreateApplication(
        [&](const std::filesystem::path& path, const hosts::OpenOptions& options,
            std::string& error, hosts::OpenRefusal& refusal) -> std::unique_ptr<hosts::Book> {
            seen = options;
            // Stands in for a file locked by someone else: a plain open is refused with a reason
            // and a kind, and one that accepts read-only goes on to the store.
            if (!options.readOnlyIfLocked) {
                error = "locked by Other Designer";
                refusal = hosts::OpenRefusal::Locked;
                return nullptr;
            }
            return store.Opener()(path, options, error, refusal);
        });
    Variant workbooks;
    ASSERT_TRUE(InvokeAutomation(DISPATCH_PROPERTYGET, &workbooks, app, u"Workbooks", 0));
    const Caller open{workbooks.pdispVal};
    ArgString path((dir / "locked.xlsx").u16string());
    // Clears any earlier text, so the reason read below can only come from this Open.
    ClearErrorInfo();
    EXPECT_EQ(open(u"Open", {path.AsVariant()}), FailedWith(STG_E_LOCKVIOLATION));
    EXPECT_EQ(GetErrorInfo(), u"locked by Other Designer");
    EXPECT_FALSE(seen.readOnlyIfLocked);
    // The second argument, true, reaches the opener as readOnlyIfLocked, and the same path now
    // opens.
    EXPECT_EQ(open(u"Open", {path.AsVariant(), MakeBool(true)}), "<object>");
    EXPECT_TRUE(seen.readOnlyIfLocked);
    VariantClear(&workbooks);
    app->Release();
}

} // namespace
} // namespace velmora::test
