/*
 * Drives a workbook host through COM automation, holding references from the application down to
 * the selected worksheet. Open starts a server and opens the file, SelectSheet picks the
 * worksheet, and the cell, row and range calls then work on that sheet; Quit ends the server and
 * lets all references go. Cell calls make a range object for one address, invoke a member on it
 * and release it again. Most failures pass through Fail, which keeps a reason until TakeLastError
 * hands it out, and started_ guards nearly every call to the host.
 */
#include "workbook/workbook_link.h"

#include "common/text.h"
#include "workbook/cell_text.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace velmora {

using namespace automation;

namespace {

// Created by the first Instance call and deleted by DestroyInstance; null in between and before.
WorkbookLink* instance = nullptr;

// The members called by name, as the table names them.
constexpr const char16_t* Called(Member member)
{
    return NameOf(member).data();
}

constexpr DISPID kDispidName = IdOf(Member::Name);
constexpr DISPID kDispidCount = IdOf(Member::Count);
constexpr DISPID kDispidUsedRange = IdOf(Member::UsedRange);
constexpr DISPID kDispidAddress = IdOf(Member::Address);

// A range text is two addresses and a colon.
constexpr std::size_t kRangeTextMax = 2 * cells::kCellAddressMax + 1;
// GetCellRange relies on this: it writes through get() without the null test that texts of free
// length need.
static_assert(kRangeTextMax <= ArgString::kLocalUnits, "a range text is never allocated");
// A sheet name goes into a 256-unit buffer with its terminator.
constexpr std::size_t kSheetNameMax = 255;

// Clears the caller's pointer too, so a second call on the same member does nothing.
void ReleaseObject(IDispatch*& object)
{
    if (object) {
        object->Release();
        object = nullptr;
    }
}

// The object a call answered with; anything else that came back is freed.
IDispatch* TakeObject(Variant& value)
{
    if (value.vt == VT_DISPATCH && value.pdispVal) {
        IDispatch* object = value.pdispVal;
        // VariantInit empties the value without releasing what it holds: the reference passes to
        // the caller, who must release it.
        VariantInit(&value);
        return object;
    }
    VariantClear(&value);
    return nullptr;
}

// A property get that answers with an object; the call is made by `get` into the result.
template <typename Get> [[gnu::always_inline]] inline IDispatch* GetObjectWith(Get get)
{
    Variant result;
    if (!get(&result)) {
        // Null tells of failure; recording a reason is left to the caller, as for some callers a
        // missing object is an ordinary answer.
        VariantClear(&result);
        return nullptr;
    }
    return TakeObject(result);
}

IDispatch* GetObject(IDispatch* from, const char16_t* name)
{
    return GetObjectWith([&](Variant* result) {
        return InvokeAutomation(DISPATCH_PROPERTYGET, result, from, name, 0);
    });
}

IDispatch* GetObject(IDispatch* from, const char16_t* name, Variant argument)
{
    return GetObjectWith([&](Variant* result) {
        return InvokeAutomation(DISPATCH_PROPERTYGET, result, from, name, 1, argument);
    });
}

IDispatch* GetObjectById(IDispatch* from, DISPID id)
{
    return GetObjectWith([&](Variant* result) {
        return InvokeAutomationById(DISPATCH_PROPERTYGET, result, from, id, 0);
    });
}

} // namespace

WorkbookLink::WorkbookLink()
{
    comInitialized_ = CoInitialize() == S_OK;
}

// Releases references but does not ask the host to quit, so Quit must come first where the server
// is to end. The releases stand before CoUninitialize because COM objects must not be used after
// it.
WorkbookLink::~WorkbookLink()
{
    // Normally Quit ran before; references still held must not outlive the link.
    ReleaseAll();
    if (comInitialized_)
        CoUninitialize();
}

WorkbookLink& WorkbookLink::Instance()
{
    if (!instance)
        instance = new WorkbookLink();
    return *instance;
}

void WorkbookLink::DestroyInstance()
{
    // The pointer is cleared before the destructor runs, so a later Instance makes a new link;
    // with none there, deleting null does nothing.
    delete std::exchange(instance, nullptr);
}

// The range object of one cell, "B3:B3", or of the whole row, "3:3", for column 0. Inline in
// ReadCell and WriteCell: one call less for every cell.
[[gnu::always_inline]] inline IDispatch* WorkbookLink::GetCellRange(std::uint32_t column,
                                                                    std::uint32_t row)
{
    // For B3 the address takes 2 units, so the text takes 5: one copy at 0, the colon at 2, the
    // other copy at 3.
    const std::size_t length = cells::CellAddressLength(column, row);
    ArgString text(2 * length + 1);
    cells::WriteCellAddress(column, row, length, text.get(), text.get() + length + 1);
    text.get()[length] = u':';
    return GetObjectWith([&](Variant* result) {
        return InvokeAutomation(DISPATCH_PROPERTYGET, result, worksheet_, rangeMember_, 1,
                                text.AsVariant());
    });
}

// Goes from the worksheet up to the application. It leaves started_ alone, which the caller must
// set to match.
void WorkbookLink::ReleaseAll()
{
    rangeMember_.Forget();
    valueMember_.Forget();
    ReleaseObject(worksheet_);
    ReleaseObject(sheets_);
    ReleaseObject(workbook_);
    ReleaseObject(workbooks_);
    ReleaseObject(application_);
}

// On success both the application and its workbook collection are held; on failure neither is, and
// started_ stays false.
bool WorkbookLink::StartExcel()
{
    // A server still running from an earlier Open is ended first, so that no reference of it
    // is mixed with the new one's.
    if (started_)
        Quit();
    ClearErrorInfo();
    IDispatch* server = nullptr;
    const HRESULT hr = CreateServer(u"Excel.Application", &server);
    if (Failed(hr) || !server) {
        // The host's own reason comes first; the fixed texts below fill in only when it gave none.
        Fail();
        if (lastError_.empty())
            lastError_ = hr == CO_E_CLASSSTRING ? u"no workbook host is registered"
                                                : u"the workbook host did not start";
        return false;
    }
    ReleaseObject(application_);
    application_ = server;
    IDispatch* collection = GetObject(application_, Called(Member::Workbooks));
    if (!collection) {
        // Not started, so no Quit would ever end it: let it go now.
        ReleaseObject(application_);
        return Fail();
    }
    ReleaseObject(workbooks_);
    workbooks_ = collection;
    // Set only once both references are held, since other calls take it as leave to use
    // application_.
    started_ = true;
    return true;
}

// The server is started before the path is looked at, so a failure after that leaves it running;
// Quit or the next Open ends it. openFoundLocked_ tells a caller that the file was locked and that
// asking to open it read-only may help.
bool WorkbookLink::Open(const std::u16string& path, LockedWorkbook locked)
{
    openFoundLocked_ = false;
    if (!StartExcel())
        return false;
    ClearErrorInfo();
    // A NUL inside would make the check below look at a shorter path than the host opens.
    std::error_code error;
    if (path.empty() || path.find(u'\0') != std::u16string::npos ||
        !std::filesystem::exists(std::filesystem::path(ToUtf8(path)), error))
        return Fail(u"the file does not exist");
    {
        ArgString pathText(path);
        if (!pathText.get())
            return Fail(u"out of memory");
        Variant result;
        // The later arguments only when asked for: a host of the common kind takes one.
        const bool readOnlyIfLocked = locked == LockedWorkbook::OpenReadOnly;
        // Arguments go by position, so a read-only link must pass all three, the second one too:
        // with Refuse the host gets the path, false and true.
        const int count = readOnly_ ? 3 : readOnlyIfLocked ? 2 : 1;
        if (!InvokeAutomation(DISPATCH_METHOD, &result, workbooks_, Called(Member::Open), count,
                              pathText.AsVariant(), MakeBool(readOnlyIfLocked),
                              MakeBool(readOnly_))) {
            // Read at once, as it speaks of the latest invoke and another call would replace it.
            openFoundLocked_ = LastInvokeResult() == STG_E_LOCKVIOLATION;
            VariantClear(&result);
            return Fail();
        }
        IDispatch* opened = TakeObject(result);
        if (!opened)
            return Fail(u"the workbook host answered Open without a workbook");
        // The old workbook is let go only when the new one is in hand.
        ReleaseObject(workbook_);
        workbook_ = opened;
    }
    IDispatch* collection = GetObject(application_, Called(Member::Sheets));
    if (!collection)
        return Fail();
    ReleaseObject(sheets_);
    sheets_ = collection;
    return true;
}

bool WorkbookLink::Quit()
{
    if (!started_)
        return false;
    // The host's answer is not looked at: the references go and started_ is cleared either way.
    // The call must precede ReleaseAll, which drops application_.
    InvokeAutomation(DISPATCH_METHOD, nullptr, application_, Called(Member::Quit), 0);
    ReleaseAll();
    started_ = false;
    return true;
}

bool WorkbookLink::SelectSheet(std::int32_t index)
{
    if (!started_)
        return false;
    // Asked for before the old worksheet is released, so a failed selection leaves the former
    // sheet, its number and the remembered members in place.
    IDispatch* sheet = GetObject(application_, Called(Member::Worksheets), MakeInt(index));
    if (!sheet)
        return Fail();
    ReleaseObject(worksheet_);
    worksheet_ = sheet;
    currentSheet_ = index;
    // Another sheet may be another kind of object, with ranges of another kind.
    rangeMember_.Forget();
    valueMember_.Forget();
    return true;
}

bool WorkbookLink::GetSheetName(std::int32_t index, std::u16string& buffer)
{
    // The name is read through worksheet_, so the sheet asked for has to be selected; this is the
    // number to go back to.
    const std::int32_t remembered = currentSheet_;
    SelectSheet(index);
    Variant name;
    if (!InvokeAutomationById(DISPATCH_PROPERTYGET, &name, worksheet_, kDispidName, 0) ||
        Failed(VariantToText(&name, buffer, kSheetNameMax))) {
        VariantClear(&name);
        return Fail();
    }
    VariantClear(&name);
    SelectSheet(remembered);
    return true;
}

std::uint32_t WorkbookLink::GetSheetCount()
{
    if (!started_)
        return 0;
    // Worksheets, not Sheets: names and selection go through Worksheets, and a chart sheet
    // counted here would list one name twice and select nothing at the end.
    IDispatch* collection = GetObject(application_, Called(Member::Worksheets));
    if (!collection) {
        Fail();
        return 0;
    }
    Variant count;
    const bool ok = InvokeAutomationById(DISPATCH_PROPERTYGET, &count, collection, kDispidCount, 0);
    // The collection is this call's own reference and is released on success and failure alike.
    collection->Release();
    std::uint32_t result = 0;
    // A negative count must not reach the cast, where -1 would become 4294967295. An answer of
    // another type counts as 0.
    if (ok && count.vt == VT_I4 && count.lVal > 0)
        result = static_cast<std::uint32_t>(count.lVal);
    if (!ok)
        Fail();
    VariantClear(&count);
    return result;
}

// Asks Sheets and not Worksheets, so the name of a chart sheet counts as taken too. A sheet not
// found is an answer and no failure: lastError_ is left as it was.
bool WorkbookLink::HasSheetNamed(std::u16string_view name)
{
    if (!started_)
        return false;
    ArgString text(name);
    IDispatch* sheet = text.get() ? GetObject(application_, Called(Member::Sheets), text.AsVariant()) : nullptr;
    if (!sheet)
        return false;
    sheet->Release();
    return true;
}

// Reads the used range of the selected worksheet from its address text, so SelectSheet must have
// succeeded before.
bool WorkbookLink::GetUsedRange(std::uint32_t& firstColumn, std::uint32_t& firstRow,
                                std::uint32_t& lastColumn, std::uint32_t& lastRow)
{
    IDispatch* range = GetObjectById(worksheet_, kDispidUsedRange);
    if (!range)
        return Fail();
    Variant address;
    bool ok = InvokeAutomationById(DISPATCH_PROPERTYGET, &address, range, kDispidAddress, 0) &&
              address.vt == VT_BSTR;
    if (!ok)
        Fail();
    // Parsed only when the answer was a string, as bstrVal means nothing for another type.
    ok = ok && cells::ParseUsedRangeAddress(ToUtf8(BstrView(address.bstrVal)), firstColumn,
                                            firstRow, lastColumn, lastRow);
    VariantClear(&address);
    range->Release();
    if (!ok)
        return false;
    // Kept before the limits are applied, so that a sheet larger than they allow can still be told
    // from one that fits.
    uncutLastColumn_ = lastColumn;
    uncutLastRow_ = lastRow;
    if (lastColumn > kMaxColumns)
        lastColumn = kMaxColumns;
    if (lastRow > kMaxRows)
        lastRow = kMaxRows;
    return true;
}

bool WorkbookLink::ReadCell(std::uint32_t column, std::uint32_t row, std::u16string& buffer)
{
    if (!started_)
        return false;
    // The range is this call's own reference: from here on each way out has to release it.
    IDispatch* range = GetCellRange(column, row);
    if (!range)
        return Fail();
    Variant value;
    // The conversion of VariantChangeType, written straight into the buffer: no string is made
    // for a number only to be copied and freed. A whole-row value or an unknown error code
    // cannot become text: the read fails.
    const bool ok = InvokeAutomation(DISPATCH_PROPERTYGET, &value, range, valueMember_, 0) &&
                    Succeeded(VariantToText(&value, buffer, kCellTextMax));
    if (!ok)
        Fail();
    VariantClear(&value);
    range->Release();
    return ok;
}

bool WorkbookLink::WriteCell(std::uint32_t column, std::uint32_t row, std::u16string_view text)
{
    if (!started_)
        return false;
    IDispatch* range = GetCellRange(column, row);
    if (!range)
        return Fail();
    const ArgString value(text);
    // A cell text may be long enough to need memory, so get() is tested here, unlike in
    // GetCellRange. A null text skips the call and counts as failure.
    const bool ok = value.get() && InvokeAutomation(DISPATCH_PROPERTYPUT, nullptr, range,
                                                    valueMember_, 1, value.AsVariant());
    range->Release();
    // Fail returns false, so this gives ok and records a reason only when the write failed.
    return ok || Fail();
}

bool WorkbookLink::ReadFormula(std::uint32_t column, std::uint32_t row, std::u16string& buffer)
{
    if (!started_)
        return false;
    IDispatch* range = GetCellRange(column, row);
    if (!range)
        return Fail();
    Variant value;
    // Differs from ReadCell in the member asked, which goes by name on each call and not through a
    // remembered member.
    const bool ok = InvokeAutomation(DISPATCH_PROPERTYGET, &value, range, Called(Member::Formula),
                                     0) &&
                    Succeeded(VariantToText(&value, buffer, kCellTextMax));
    if (!ok)
        Fail();
    VariantClear(&value);
    range->Release();
    return ok;
}

bool WorkbookLink::WriteFormula(std::uint32_t column, std::uint32_t row,
                                std::u16string_view formula)
{
    if (!started_)
        return false;
    IDispatch* range = GetCellRange(column, row);
    if (!range)
        return Fail();
    const ArgString value(formula);
    // As in WriteCell, a text that could not be allocated is not sent.
    const bool ok = value.get() && InvokeAutomation(DISPATCH_PROPERTYPUT, nullptr, range,
                                                    Called(Member::Formula), 1, value.AsVariant());
    range->Release();
    return ok || Fail();
}

bool WorkbookLink::HasFormula(std::uint32_t column, std::uint32_t row, bool& has)
{
    if (!started_)
        return false;
    IDispatch* range = GetCellRange(column, row);
    if (!range)
        return Fail();
    Variant value;
    // Only a boolean is an answer. For a whole row, column 0, Excel answers Null when some cells
    // have formulas and others do not; that counts as failure, and has keeps its value.
    const bool ok =
        InvokeAutomation(DISPATCH_PROPERTYGET, &value, range, Called(Member::HasFormula), 0) &&
        value.vt == VT_BOOL;
    if (ok)
        has = value.boolVal != VARIANT_FALSE;
    else
        Fail();
    VariantClear(&value);
    range->Release();
    return ok;
}

bool WorkbookLink::RowOperation(Member operation, std::uint32_t row, std::uint32_t count)
{
    // Arguments out of range are refused without a call and without a new lastError_. Row numbers
    // start at 1.
    if (!started_ || !worksheet_ || row < 1 || count < 1)
        return false;
    ClearErrorInfo();
    IDispatch* rows = nullptr;
    if (count == 1) {
        rows = GetObject(worksheet_, Called(Member::Rows), MakeInt(std::int32_t(row)));
    } else {
        // Both ends are included, hence the - 1: row 3 with count 3 becomes "3:5". A single row
        // goes as a number above.
        ArgString text(FromUtf8(std::to_string(row) + ":" + std::to_string(row + count - 1)));
        rows = text.get() ? GetObject(worksheet_, Called(Member::Rows), text.AsVariant()) : nullptr;
    }
    if (!rows)
        return Fail();
    const bool ok = InvokeAutomation(DISPATCH_METHOD, nullptr, rows, Called(operation), 0);
    rows->Release();
    return ok || Fail();
}

bool WorkbookLink::DeleteRows(std::uint32_t row, std::uint32_t count)
{
    return RowOperation(Member::Delete, row, count);
}

bool WorkbookLink::InsertRows(std::uint32_t row, std::uint32_t count)
{
    return RowOperation(Member::Insert, row, count);
}

// For application members without arguments or result. Old error information is cleared first, so
// that what Fail reads belongs to this call.
bool WorkbookLink::ApplicationMethod(Member method)
{
    if (!started_)
        return false;
    ClearErrorInfo();
    if (!InvokeAutomation(DISPATCH_METHOD, nullptr, application_, Called(method), 0))
        return Fail();
    return true;
}

bool WorkbookLink::BeginStep()
{
    return ApplicationMethod(Member::BeginStep);
}

bool WorkbookLink::EndStep()
{
    return ApplicationMethod(Member::EndStep);
}

bool WorkbookLink::UndoStep()
{
    return ApplicationMethod(Member::Undo);
}

bool WorkbookLink::ForgetSteps()
{
    return ApplicationMethod(Member::ForgetSteps);
}

bool WorkbookLink::UndoSteps(std::uint32_t& count)
{
    if (!started_)
        return false;
    Variant answer;
    // The type and sign are checked before the cast; on failure count is not written.
    const bool ok =
        InvokeAutomation(DISPATCH_PROPERTYGET, &answer, application_, Called(Member::UndoSteps), 0) &&
        answer.vt == VT_I4 && answer.lVal >= 0;
    if (ok)
        count = std::uint32_t(answer.lVal);
    else
        Fail();
    VariantClear(&answer);
    return ok;
}

// True only when the host says so. A host that does not know the member, or answers with another
// type, gives false, just as one with nothing stale does.
bool WorkbookLink::FormulasNotRecalculated(std::uint32_t lastColumn)
{
    // Also without writes of this session's: an earlier one may have saved them.
    if (!started_ || currentSheet_ <= 0)
        return false;
    Variant answer;
    const bool asked =
        InvokeAutomation(DISPATCH_PROPERTYGET, &answer, application_, Called(Member::StaleFormulas), 2,
                         MakeInt(currentSheet_), MakeInt(static_cast<std::int32_t>(lastColumn)));
    const bool stale = asked && answer.vt == VT_BOOL && answer.boolVal != VARIANT_FALSE;
    VariantClear(&answer);
    // A refusal here is expected from some hosts, so its error is cleared and cannot turn up as
    // the reason of a later failure.
    ClearErrorInfo();
    return stale;
}

bool WorkbookLink::Save(bool overwriteChangedFile)
{
    saveFoundFileChanged_ = false;
    if (!started_)
        return false;
    ClearErrorInfo();
    // The argument is passed only to overwrite, so an ordinary save also works with a host whose
    // Save takes none.
    const bool saved =
        overwriteChangedFile
            ? InvokeAutomation(DISPATCH_METHOD, nullptr, application_, Called(Member::Save), 1, MakeBool(true))
            : InvokeAutomation(DISPATCH_METHOD, nullptr, application_, Called(Member::Save), 0);
    if (saved)
        return true;
    // Tells the caller that the save was refused because the file had changed, and so that calling
    // again with overwriteChangedFile may succeed.
    saveFoundFileChanged_ = LastInvokeResult() == E_CHANGED_STATE;
    return Fail();
}

bool WorkbookLink::HasUnsavedChanges()
{
    if (!started_ || !workbook_)
        return false;
    Variant saved;
    if (!InvokeAutomation(DISPATCH_PROPERTYGET, &saved, workbook_, Called(Member::Saved), 0)) {
        VariantClear(&saved);
        // A host that cannot tell is taken to hold changes: asking once too often loses nothing.
        return true;
    }
    // Anything but a clear true counts as unsaved, an empty answer included.
    const bool unsaved = !(saved.vt == VT_BOOL && saved.boolVal != VARIANT_FALSE);
    VariantClear(&saved);
    return unsaved;
}

// Returns false so that callers can write "return Fail()". Without a reason the text comes from
// the error information of the last call; either way it replaces the reason kept before.
bool WorkbookLink::Fail(std::u16string_view reason)
{
    lastError_ = reason.empty() ? GetErrorInfo() : std::u16string(reason);
    return false;
}

std::u16string WorkbookLink::TakeLastError()
{
    // Hands the reason out once: a second call gives an empty text until something fails again.
    return std::exchange(lastError_, std::u16string());
}

} // namespace velmora
