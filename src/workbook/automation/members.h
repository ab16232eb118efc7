// The members of the workbook objects, by name and dispatch id: the one table the link calls
// by and the object model (workbook/hosts/object_model.h) answers by. The ids are those a
// spreadsheet's automation gives the same members; those from 0x10001 on are this host's own
// (what a spreadsheet's automation has no member for: stale formulas, undo steps).
#pragma once

#include "workbook/automation/automation.h"

#include <string_view>

namespace velmora::automation {

enum class Member : DISPID {
    Item = DISPID_VALUE, // the default member of a collection
    Value = 0x06,
    Name = 0x6E,
    Delete = 0x75,
    Count = 0x76,
    Range = 0xC5,
    Address = 0xEC,
    Insert = 0xFC,
    Rows = 0x102,
    Formula = 0x105,
    HasFormula = 0x10B,
    Save = 0x11B,
    Saved = 0x12A,
    Quit = 0x12E,
    Undo = 0x12F,
    UsedRange = 0x19C,
    Sheets = 0x1E5,
    Worksheets = 0x1EE,
    Workbooks = 0x23C,
    Open = 0x783,
    StaleFormulas = 0x10001,
    BeginStep = 0x10002,
    EndStep = 0x10003,
    ForgetSteps = 0x10004,
    UndoSteps = 0x10005,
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
    case Member::Delete:
        return u"Delete";
    case Member::Count:
        return u"Count";
    case Member::Range:
        return u"Range";
    case Member::Address:
        return u"Address";
    case Member::Insert:
        return u"Insert";
    case Member::Rows:
        return u"Rows";
    case Member::Formula:
        return u"Formula";
    case Member::HasFormula:
        return u"HasFormula";
    case Member::Save:
        return u"Save";
    case Member::Saved:
        return u"Saved";
    case Member::Quit:
        return u"Quit";
    case Member::Undo:
        return u"Undo";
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
    case Member::BeginStep:
        return u"BeginStep";
    case Member::EndStep:
        return u"EndStep";
    case Member::ForgetSteps:
        return u"ForgetSteps";
    case Member::UndoSteps:
        return u"UndoSteps";
    }
    return {};
}

// Every member, for the tests and fakes that answer them all.
inline constexpr Member kAllMembers[] = {
    Member::Item,        Member::Value,      Member::Name,       Member::Delete,
    Member::Count,       Member::Range,      Member::Address,    Member::Insert,
    Member::Rows,        Member::Formula,    Member::HasFormula, Member::Save,
    Member::Saved,       Member::Quit,       Member::Undo,       Member::UsedRange,
    Member::Sheets,      Member::Worksheets, Member::Workbooks,  Member::Open,
    Member::StaleFormulas, Member::BeginStep, Member::EndStep,   Member::ForgetSteps,
    Member::UndoSteps,
};

} // namespace velmora::automation
