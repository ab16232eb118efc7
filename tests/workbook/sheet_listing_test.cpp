/*
 * Drives the sheet-choosing dialog against a fake automation host and checks its list, the index
 * it keeps and the calls it causes. A path goes to the link, the dialog is shown, and the tests
 * then read the listing's fields beside the host's call records. The link and the listing outlive
 * a single showing, so a second one in the same test meets the state left by the first.
 */
#include "workbook/sheet_listing.h"

#include "workbook/fake_host.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmora {
namespace {

using test::FakeBook;
using test::FakeSheet;

// Builds worksheets with a name and no cells, since these tests look at names alone; the false
// marks them as not being charts.
FakeBook Named(std::initializer_list<std::u16string> names)
{
    FakeBook book;
    for (const std::u16string& name : names)
        book.sheets.push_back(FakeSheet{name, false, {}, u"$A$1"});
    return book;
}

class SheetListingTest : public test::LinkTest
{
protected:
    using Names = std::vector<std::u16string>;

    // The path must reach the link first, because OnInitDialog is handed only the link.
    void Show(const std::u16string& path)
    {
        link.SetRequestedPath(path);
        listing.OnInitDialog(link);
    }

    // A call that was not made yields the number of recorded calls, so comparing positions alone
    // would not notice a missing second call.
    std::ptrdiff_t IndexOf(const std::string& call) const
    {
        const auto names = host.CallNames();
        return std::find(names.begin(), names.end(), call) - names.begin();
    }

    WorkbookLink& link = WorkbookLink::Instance();
    SheetListing listing;
};

TEST_F(SheetListingTest, FirstShowingOpensTheWorkbookAndListsItsWorksheets)
{
    const auto path = AddBook("items.xlsx", Named({u"Items", u"Images", u"Notes"}));
    Show(path);
    EXPECT_EQ(listing.openedPath, path);
    EXPECT_EQ(listing.names, (Names{u"Items", u"Images", u"Notes"}));
    EXPECT_EQ(host.CountCalls("Workbooks.Open"), 1);
    EXPECT_EQ(host.CountCalls("Application.Quit"), 0); // nothing was running
    EXPECT_EQ(host.CountCalls("Worksheets.Count"), 4); // once per entry and once to stop
    EXPECT_EQ(listing.selectedIndex, -1);

    listing.OnOK(1);
    EXPECT_EQ(listing.selectedIndex, 1);
    // The list counts from 0 and SelectSheet from 1: entry 1 becomes sheet 2, Images.
    ASSERT_TRUE(link.SelectSheet(listing.selectedIndex + 1));
    std::u16string name;
    ASSERT_TRUE(link.GetSheetName(link.CurrentSheet(), name));
    EXPECT_EQ(name, u"Images");
}

TEST_F(SheetListingTest, TheSamePathAgainRefillsTheListWithoutQuitOrOpen)
{
    const auto path = AddBook("items.xlsx", Named({u"Items", u"Images"}));
    Show(path);
    host.ClearRecords();
    Show(path);
    EXPECT_EQ(host.CountCalls("Application.Quit"), 0);
    EXPECT_EQ(host.CountCalls("Workbooks.Open"), 0);
    EXPECT_EQ(listing.names, (Names{u"Items", u"Images"}));
}

TEST_F(SheetListingTest, ADifferentPathQuitsTheServerThenOpensTheNewWorkbook)
{
    Show(AddBook("first.xlsx", Named({u"Items"})));
    const auto second = AddBook("second.xlsx", Named({u"Weapons", u"Images"}));
    host.ClearRecords();
    Show(second);
    EXPECT_LT(IndexOf("Application.Quit"), IndexOf("Workbooks.Open"));
    EXPECT_EQ(host.CountCalls("Workbooks.Open"), 1);
    // Counts both showings, as ClearRecords does not reset the number of servers started.
    EXPECT_EQ(host.serversStarted, 2);
    EXPECT_EQ(listing.openedPath, second);
    EXPECT_EQ(listing.names, (Names{u"Weapons", u"Images"}));
}

TEST_F(SheetListingTest, AWorkbookThatFailedToOpenIsNotRetriedForTheSamePath)
{
    const auto missing = FromUtf8((dir / "missing.xlsx").string());
    Show(missing);
    // The path is remembered even though opening failed, which is what holds back a second attempt
    // below.
    EXPECT_EQ(listing.openedPath, missing);
    EXPECT_TRUE(listing.names.empty());
    listing.OnOK(-1);
    EXPECT_EQ(listing.selectedIndex, -1);

    Show(missing);
    EXPECT_EQ(host.serversStarted, 1);
    EXPECT_TRUE(listing.names.empty());
}

TEST_F(SheetListingTest, UnreadableNamesAreEmptyEntries)
{
    Show(AddBook("items.xlsx", Named({u"Items", u"Images"})));
    // Only the names fail; the count still works, so the list keeps its two entries.
    host.failing = {u"Name"};
    Show(listing.openedPath);
    EXPECT_EQ(listing.names, (Names{u"", u""}));
}

TEST_F(SheetListingTest, OkTakesTheSelectionAndCancelKeepsTheEarlierOne)
{
    Show(AddBook("items.xlsx", Named({u"Items", u"Images", u"Notes"})));
    listing.OnOK(2);
    EXPECT_EQ(listing.selectedIndex, 2);
    Show(listing.openedPath);
    listing.OnCancel();
    EXPECT_EQ(listing.selectedIndex, 2);
    listing.OnOK(-1); // OK without a choice
    EXPECT_EQ(listing.selectedIndex, -1);
    listing.OnOK(3); // past the list: nothing chosen
    EXPECT_EQ(listing.selectedIndex, -1);
}

} // namespace
} // namespace velmora
