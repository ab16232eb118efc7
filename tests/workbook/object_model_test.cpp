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
    const std::pair<const char*, MemoryCell> cells[] = {
        {"A1", u"No"},   {"B1", u"NameK"},       {"C1", u"NameE"},      {"D1", u"Part"},
        {"A2", 1001.0},  {"B2", u"낡은 단검"}, {"C2", u"Old Dagger"}, {"G2", 5.0},
        {"V2", 5.0},     {"V41", 1.0},
    };
    for (const auto& [ref, value] : cells) {
        std::uint32_t row = 0, column = 0;
        cells::ParseCellRef(ref, row, column);
        items.cells[{row, column}] = value;
    }
    MemorySheet images{u"Images"};
    images.cells[{1, 1}] = u"Index";
    images.cells[{7, 5}] = 40.0;
    MemorySheet notes{u"Notes"};
    notes.cells[{1, 1}] = u"아이템 테이블 메모";
    notes.cells[{5, 1}] = u"Last review: season 2 items";
    return {items, images, notes};
}

TEST(ObjectModel, TheSharedCasesOverABookInMemory)
{
    MemoryStore store;
    std::deque<TempDir> dirs; // one folder for each case
    RunObjectModelCases({"in memory",
                         [&] { return hosts::CreateApplication(store.Opener()); },
                         [&] {
                             const auto path = dirs.emplace_back().path() / "items.xlsx";
                             store.Add(path, ItemsBook());
                             return path;
                         }});
}

// One call by name; the answer as text (VT_I4, VT_BSTR), "<object>", or the failure's code.
struct Caller
{
    IDispatch* object;
    std::string operator()(const char16_t* name, std::vector<Variant> args = {}) const
    {
        Variant result;
        const bool ok = InvokeAutomationArgs(DISPATCH_METHOD | DISPATCH_PROPERTYGET, &result,
                                             object, name, std::int32_t(args.size()),
                                             args.data());
        if (!ok)
            return "failed " + std::to_string(LastInvokeResult());
        std::string text = result.vt == VT_DISPATCH ? "<object>"
                           : result.vt == VT_I4     ? std::to_string(result.lVal)
                           : result.vt == VT_BSTR   ? ToUtf8(BstrView(result.bstrVal))
                                                    : "?";
        VariantClear(&result);
        return text;
    }
};

std::string FailedWith(HRESULT hr)
{
    return "failed " + std::to_string(hr);
}

TEST(ObjectModel, AChartSheetCountsAmongSheetsButNotWorksheetsAndHasOnlyAName)
{
    TempDir dir;
    MemoryStore store;
    std::vector<MemorySheet> sheets = ItemsBook();
    sheets.insert(sheets.begin() + 1, MemorySheet{u"Chart", hosts::SheetKind::Chartsheet});
    store.Add(dir / "chart.xlsx", sheets);
    IDispatch* app = hosts::CreateApplication(store.Opener());
    const Caller call{app};
    const std::u16string path = (dir / "chart.xlsx").u16string();
    ArgString book(path);
    EXPECT_EQ(call(u"Workbooks"), "<object>");
    Variant workbooks;
    ASSERT_TRUE(InvokeAutomation(DISPATCH_PROPERTYGET, &workbooks, app, u"Workbooks", 0));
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
    EXPECT_EQ(chart.pdispVal->Invoke(IdOf(Member::UsedRange), 0, DISPATCH_PROPERTYGET, nullptr,
                                     nullptr),
              DISP_E_MEMBERNOTFOUND);
    VariantClear(&chart);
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
    hosts::OpenOptions seen;
    IDispatch* app = hosts::CreateApplication(
        [&](const std::filesystem::path& path, const hosts::OpenOptions& options,
            std::string& error, hosts::OpenRefusal& refusal) -> std::unique_ptr<hosts::Book> {
            seen = options;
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
    ClearErrorInfo();
    EXPECT_EQ(open(u"Open", {path.AsVariant()}), FailedWith(STG_E_LOCKVIOLATION));
    EXPECT_EQ(GetErrorInfo(), u"locked by Other Designer");
    EXPECT_FALSE(seen.readOnlyIfLocked);
    EXPECT_EQ(open(u"Open", {path.AsVariant(), MakeBool(true)}), "<object>");
    EXPECT_TRUE(seen.readOnlyIfLocked);
    VariantClear(&workbooks);
    app->Release();
}

} // namespace
} // namespace velmora::test
