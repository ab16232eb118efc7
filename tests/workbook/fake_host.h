// A recording stand-in for the workbook host: answers the members WorkbookLink calls over
// workbooks held in memory, and records every lookup and call it receives.
#pragma once

#include "workbook/automation/automation.h"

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
};

struct FakeBook
{
    std::vector<FakeSheet> sheets;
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

} // namespace velmora::test
