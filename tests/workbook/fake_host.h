// A recording stand-in for the workbook host: answers the members WorkbookLink calls over
// workbooks held in memory, and records every lookup and call it receives.
#pragma once

#include "common/text.h"
#include "support/test_support.h"
#include "workbook/automation/automation.h"
#include "workbook/workbook_link.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace velmora::test {

struct Date
{
    double value;
};
struct ErrorValue
{
    automation::SCODE code;
};
using FakeCell =
    std::variant<std::monostate, std::int32_t, double, bool, Date, ErrorValue, std::u16string>;

struct FakeSheet
{
    std::u16string name;
    bool chart = false; // a chart sheet: counted by Sheets, not a worksheet
    std::map<std::pair<std::uint32_t, std::uint32_t>, FakeCell> cells; // (column, row)
    std::u16string usedAddress = u"$A$1:$T$120";
    // Formulas by cell ("=G2+H2"), with their values in cells; they move with row deletes and
    // inserts but keep their texts (the fake rewrites no reference).
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::u16string> formulas = {};
};

struct FakeBook
{
    std::vector<FakeSheet> sheets;
    // Each undo step as the book was before it.
    std::vector<std::vector<FakeSheet>> steps = {};
};

struct LookupRecord
{
    std::string object;
    std::u16string name;
    automation::LCID locale;
};

struct CallRecord
{
    std::string object;
    std::u16string member;
    automation::DISPID id;
    std::uint16_t flags;
    automation::LCID locale;
    std::uint32_t argCount;
    bool argArrayPresent;
    std::vector<std::uint16_t> argTypes;
    std::vector<std::u16string> argTexts; // VT_BSTR arguments
    std::vector<std::int32_t> argInts;    // VT_I4 arguments
    std::uint32_t namedCount;
    automation::DISPID named; // first named argument, 0 when none
    bool wantsResult;
};

class FakeHost
{
public:
    FakeHost();
    ~FakeHost(); // unregisters

    // Workbooks the host can open, by path.
    std::map<std::u16string, FakeBook> books;
    // Paths another program holds locked: Open refuses them unless asked to read them only.
    std::set<std::u16string> locked;
    // Member names whose calls fail; the failure carries failureText as error info.
    std::set<std::u16string> failing;
    std::u16string failureText;

    std::vector<LookupRecord> lookups;
    std::vector<CallRecord> calls;
    int serversStarted = 0;
    int liveObjects = 0;
    std::int64_t addRefs = 0;
    std::int64_t releases = 0;

    // "Object.Member" of every call, in order.
    std::vector<std::string> CallNames() const;
    int CountCalls(const std::string& objectDotMember) const;
    void ClearRecords();
};

// A fake host registered as "Excel.Application" for each test; afterwards the process-wide
// link is destroyed and every object and string it touched must be gone.
class LinkTest : public ::testing::Test
{
protected:
    void SetUp() override { stringsBefore_ = automation::LiveStringCount(); }

    void TearDown() override
    {
        WorkbookLink::DestroyInstance();
        EXPECT_EQ(host.liveObjects, 0) << "a reference was not released";
        EXPECT_EQ(automation::LiveStringCount(), stringsBefore_)
            << "a string was not freed exactly once";
    }

    // Open checks that the file exists, so each book has a (blank) file of its own.
    std::u16string AddBook(const std::string& name, FakeBook book)
    {
        const auto path = dir / name;
        WriteFile(path, "");
        std::u16string path16 = FromUtf8(path.string());
        host.books[path16] = std::move(book);
        return path16;
    }

    TempDir dir;
    FakeHost host;

private:
    std::int64_t stringsBefore_ = 0;
};

} // namespace velmora::test
