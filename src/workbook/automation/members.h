// The members of the workbook objects, by name and dispatch id: the one table the link calls
// by and the object model (workbook/hosts/object_model.h) answers by. The ids are those a
// spreadsheet's automation gives the same members; StaleFormulas is this host's own.
#pragma once

#include "workbook/automation/automation.h"

#include <string_view>

namespace velmora::automation {

enum class Member : DISPID {
    Item = DISPID_VALUE, // the default member of a collection
    Value = 0x06,
    Name = 0x6E,
    Count = 0x76,
    Range = 0xC5,
    Address = 0xEC,
    Save = 0x11B,
    Saved = 0x12A,
    Quit = 0x12E,
    UsedRange = 0x19C,
    Sheets = 0x1E5,
    Worksheets = 0x1EE,
    Workbooks = 0x23C,
    Open = 0x783,
    StaleFormulas = 0x10001,
};

constexpr DISPID IdOf(Member member)
{
    return static_cast<DISPID>(member);
}

// The name GetIDsOfNames takes (in any ASCII letter case) for the member.
constexpr std::u16string_view NameOf(Member member)
{
    switch (member) {
    case Member::Item:
        return u"Item";
    case Member::Value:
        return u"Value";
    case Member::Name:
        return u"Name";
    case Member::Count:
        return u"Count";
    case Member::Range:
        return u"Range";
    case Member::Address:
        return u"Address";
    case Member::Save:
        return u"Save";
    case Member::Saved:
        return u"Saved";
    case Member::Quit:
        return u"Quit";
    case Member::UsedRange:
        return u"UsedRange";
    case Member::Sheets:
        return u"Sheets";
    case Member::Worksheets:
        return u"Worksheets";
    case Member::Workbooks:
        return u"Workbooks";
    case Member::Open:
        return u"Open";
    case Member::StaleFormulas:
        return u"StaleFormulas";
    }
    return {};
}

// Every member, for the tests and fakes that answer them all.
inline constexpr Member kAllMembers[] = {
    Member::Item,      Member::Value,  Member::Name,       Member::Count,
    Member::Range,     Member::Address, Member::Save,      Member::Saved,
    Member::Quit,      Member::UsedRange, Member::Sheets,  Member::Worksheets,
    Member::Workbooks, Member::Open,   Member::StaleFormulas,
};

} // namespace velmora::automation
