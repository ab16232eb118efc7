#include "workbook/workbook_link.h"

#include "common/text.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>

namespace velmora {

using namespace automation;

namespace {

WorkbookLink* instance = nullptr;

constexpr DISPID kDispidName = 0x6E;
constexpr DISPID kDispidCount = 0x76;
constexpr DISPID kDispidUsedRange = 0x19C;
constexpr DISPID kDispidAddress = 0xEC;

// Longest address: 7 letters and 10 digits; a range text is two of them and a colon.
constexpr std::size_t kAddressMax = 17;
constexpr std::size_t kRangeTextMax = 2 * kAddressMax + 1;
// A sheet name goes into a 256-unit buffer with its terminator.
constexpr std::size_t kSheetNameMax = 255;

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

// Units of a cell address: bijective base-26 letters (none for column 0), decimal digits.
std::size_t AddressLength(std::uint32_t column, std::uint32_t row)
{
    std::size_t letters = column != 0;
    for (std::uint32_t c = column; c > 26; c = (c - 1) / 26)
        ++letters;
    std::size_t digits = 1;
    for (; row >= 10000; row /= 10000)
        digits += 4;
    return letters + digits + (row >= 10) + (row >= 100) + (row >= 1000);
}

// The address into out[0, length) and into copy[0, length).
template <typename Char>
[[gnu::always_inline]] inline void WriteAddress(std::uint32_t column, std::uint32_t row,
                                                std::size_t length, Char* out, Char* copy)
{
    // From the last digit backwards, two at a time; every unit is stored, never moved, so that
    // the callee's first read of the text finds it whole.
    Char* end = out + length;
    Char* copyEnd = copy + length;
    for (; row >= 100; row /= 100) {
        const std::uint32_t pair = row % 100 * 2;
        *--end = *--copyEnd = static_cast<Char>(kDigitPairs[pair + 1]);
        *--end = *--copyEnd = static_cast<Char>(kDigitPairs[pair]);
    }
    if (row >= 10) {
        *--end = *--copyEnd = static_cast<Char>(kDigitPairs[2 * row + 1]);
        *--end = *--copyEnd = static_cast<Char>(kDigitPairs[2 * row]);
    } else {
        *--end = *--copyEnd = static_cast<Char>('0' + row);
    }
    if (column <= 26) {
        if (column != 0)
            *--end = *--copyEnd = static_cast<Char>('A' + column - 1);
        return;
    }
    for (std::uint32_t c = column; c > 0; c = (c - 1) / 26)
        *--end = *--copyEnd = static_cast<Char>('A' + (c - 1) % 26);
}
static_assert(kRangeTextMax <= ArgString::kLocalUnits, "a range text is never allocated");

constexpr std::size_t kFieldMax = 16;

// The characters up to `stop` (or the end); none of them may be `stop`.
bool TakeField(std::string_view& rest, char stop, std::string_view& field, bool& found)
{
    const std::size_t end = rest.find(stop);
    found = end != std::string_view::npos;
    field = rest.substr(0, found ? end : rest.size());
    if (field.size() > kFieldMax)
        return false;
    rest.remove_prefix(found ? end + 1 : rest.size());
    return true;
}

bool LettersToNumber(std::string_view letters, std::uint32_t& value)
{
    if (letters.empty())
        return false;
    std::uint64_t number = 0;
    for (char c : letters) {
        if (c < 'A' || c > 'Z')
            return false;
        number = std::min<std::uint64_t>(number * 26 + static_cast<std::uint64_t>(c - 64),
                                         std::numeric_limits<std::uint32_t>::max());
    }
    value = static_cast<std::uint32_t>(number);
    return true;
}

// Leading digits; the reading stops at the first other character.
std::uint32_t LeadingNumber(std::string_view digits)
{
    std::uint64_t number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            break;
        number = std::min<std::uint64_t>(number * 10 + (c - '0'),
                                         std::numeric_limits<std::uint32_t>::max());
    }
    return static_cast<std::uint32_t>(number);
}

} // namespace

WorkbookLink::WorkbookLink()
{
    comInitialized = CoInitialize() == S_OK;
}

WorkbookLink::~WorkbookLink()
{
    // Normally Quit ran before; references still held must not outlive the link.
    ReleaseAll();
    if (comInitialized)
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
    delete std::exchange(instance, nullptr);
}

// The range object of one cell, "B3:B3", or of the whole row, "3:3", for column 0. Inline in
// ReadCell and WriteCell: one call less for every cell.
[[gnu::always_inline]] inline IDispatch* WorkbookLink::GetCellRange(std::uint32_t column,
                                                                    std::uint32_t row)
{
    const std::size_t length = AddressLength(column, row);
    ArgString text(2 * length + 1);
    WriteAddress(column, row, length, text.get(), text.get() + length + 1);
    text.get()[length] = u':';
    return GetObjectWith([&](Variant* result) {
        return InvokeAutomation(DISPATCH_PROPERTYGET, result, worksheet, rangeMember_, 1,
                                text.AsVariant());
    });
}

void WorkbookLink::ReleaseAll()
{
    rangeMember_.Forget();
    valueMember_.Forget();
    ReleaseObject(worksheet);
    ReleaseObject(sheets);
    ReleaseObject(workbook);
    ReleaseObject(workbooks);
    ReleaseObject(application);
}

bool WorkbookLink::StartExcel()
{
    // A server still running from an earlier Open is ended first, so that no reference of it
    // is mixed with the new one's.
    if (started)
        Quit();
    ClearErrorInfo();
    IDispatch* server = nullptr;
    const HRESULT hr = CreateServer(u"Excel.Application", &server);
    if (Failed(hr) || !server) {
        Fail();
        if (lastError_.empty())
            lastError_ = hr == CO_E_CLASSSTRING ? u"no workbook host is registered"
                                                : u"the workbook host did not start";
        return false;
    }
    ReleaseObject(application);
    application = server;
    IDispatch* collection = GetObject(application, u"Workbooks");
    if (!collection) {
        // Not started, so no Quit would ever end it: let it go now.
        ReleaseObject(application);
        return Fail();
    }
    ReleaseObject(workbooks);
    workbooks = collection;
    started = true;
    return true;
}

bool WorkbookLink::Open(const std::u16string& path)
{
    cellsWritten_ = false;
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
        if (!InvokeAutomation(DISPATCH_METHOD, &result, workbooks, u"Open", 1,
                              pathText.AsVariant())) {
            openFoundLocked_ = LastInvokeResult() == STG_E_LOCKVIOLATION;
            VariantClear(&result);
            return Fail();
        }
        IDispatch* opened = TakeObject(result);
        if (!opened)
            return Fail(u"the workbook host answered Open without a workbook");
        ReleaseObject(workbook);
        workbook = opened;
    }
    IDispatch* collection = GetObject(application, u"Sheets");
    if (!collection)
        return Fail();
    ReleaseObject(sheets);
    sheets = collection;
    return true;
}

bool WorkbookLink::Quit()
{
    if (!started)
        return false;
    InvokeAutomation(DISPATCH_METHOD, nullptr, application, u"Quit", 0);
    ReleaseAll();
    started = false;
    return true;
}

bool WorkbookLink::SelectSheet(std::int32_t index)
{
    if (!started)
        return false;
    IDispatch* sheet = GetObject(application, u"Worksheets", MakeInt(index));
    if (!sheet)
        return Fail();
    ReleaseObject(worksheet);
    worksheet = sheet;
    currentSheet = index;
    // Another sheet may be another kind of object, with ranges of another kind.
    rangeMember_.Forget();
    valueMember_.Forget();
    return true;
}

bool WorkbookLink::GetSheetName(std::int32_t index, std::u16string& buffer)
{
    const std::int32_t remembered = currentSheet;
    SelectSheet(index);
    Variant name;
    if (!InvokeAutomationById(DISPATCH_PROPERTYGET, &name, worksheet, kDispidName, 0) ||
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
    if (!started)
        return 0;
    // Worksheets, not Sheets: names and selection go through Worksheets, and a chart sheet
    // counted here would list one name twice and select nothing at the end.
    IDispatch* collection = GetObject(application, u"Worksheets");
    if (!collection) {
        Fail();
        return 0;
    }
    Variant count;
    const bool ok = InvokeAutomationById(DISPATCH_PROPERTYGET, &count, collection, kDispidCount, 0);
    collection->Release();
    std::uint32_t result = 0;
    if (ok && count.vt == VT_I4 && count.lVal > 0)
        result = static_cast<std::uint32_t>(count.lVal);
    if (!ok)
        Fail();
    VariantClear(&count);
    return result;
}

bool WorkbookLink::HasSheetNamed(std::u16string_view name)
{
    if (!started)
        return false;
    ArgString text(name);
    IDispatch* sheet = text.get() ? GetObject(application, u"Sheets", text.AsVariant()) : nullptr;
    if (!sheet)
        return false;
    sheet->Release();
    return true;
}

bool WorkbookLink::GetUsedRange(std::uint32_t& firstColumn, std::uint32_t& firstRow,
                                std::uint32_t& lastColumn, std::uint32_t& lastRow)
{
    IDispatch* range = GetObjectById(worksheet, kDispidUsedRange);
    if (!range)
        return Fail();
    Variant address;
    bool ok = InvokeAutomationById(DISPATCH_PROPERTYGET, &address, range, kDispidAddress, 0) &&
              address.vt == VT_BSTR;
    if (!ok)
        Fail();
    ok = ok && ParseUsedRangeAddress(ToUtf8(BstrView(address.bstrVal)), firstColumn, firstRow,
                                     lastColumn, lastRow);
    VariantClear(&address);
    range->Release();
    if (!ok)
        return false;
    uncutLastColumn = lastColumn;
    uncutLastRow = lastRow;
    if (lastColumn > kMaxColumns)
        lastColumn = kMaxColumns;
    if (lastRow > kMaxRows)
        lastRow = kMaxRows;
    return true;
}

bool WorkbookLink::ParseUsedRangeAddress(std::string_view text, std::uint32_t& firstColumn,
                                         std::uint32_t& firstRow, std::uint32_t& lastColumn,
                                         std::uint32_t& lastRow)
{
    if (text.empty() || text[0] != '$')
        return false;
    std::string_view rest = text.substr(1);
    std::string_view field;
    bool found = false;

    if (!TakeField(rest, '$', field, found) || !found || !LettersToNumber(field, firstColumn))
        return false;
    if (!TakeField(rest, ':', field, found))
        return false;
    firstRow = LeadingNumber(field);
    if (!found) // one cell: "$A$1"
        return false;

    if (rest.empty() || rest[0] != '$')
        return false;
    rest.remove_prefix(1);
    if (!TakeField(rest, '$', field, found) || !found || !LettersToNumber(field, lastColumn))
        return false;
    if (rest.size() > kFieldMax)
        return false;
    lastRow = LeadingNumber(rest);
    return true;
}

std::string WorkbookLink::CellAddress(std::uint32_t column, std::uint32_t row)
{
    std::string text(AddressLength(column, row), '\0');
    char copy[kAddressMax];
    WriteAddress(column, row, text.size(), text.data(), copy);
    return text;
}

bool WorkbookLink::ReadCell(std::uint32_t column, std::uint32_t row, std::u16string& buffer)
{
    if (!started)
        return false;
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
    if (!ok)
        return false;
    cursorColumn = column;
    cursorRow = row;
    return true;
}

bool WorkbookLink::WriteCell(std::uint32_t column, std::uint32_t row, std::u16string_view text)
{
    if (!started)
        return false;
    IDispatch* range = GetCellRange(column, row);
    if (!range)
        return Fail();
    const ArgString value(text);
    const bool ok = value.get() && InvokeAutomation(DISPATCH_PROPERTYPUT, nullptr, range,
                                                    valueMember_, 1, value.AsVariant());
    range->Release();
    cellsWritten_ = cellsWritten_ || ok;
    return ok || Fail();
}

bool WorkbookLink::FormulasNotRecalculated(std::uint32_t lastColumn)
{
    if (!started || !cellsWritten_ || currentSheet <= 0)
        return false;
    Variant answer;
    const bool asked =
        InvokeAutomation(DISPATCH_PROPERTYGET, &answer, application, u"StaleFormulas", 2,
                         MakeInt(currentSheet), MakeInt(static_cast<std::int32_t>(lastColumn)));
    const bool stale = asked && answer.vt == VT_BOOL && answer.boolVal != VARIANT_FALSE;
    VariantClear(&answer);
    ClearErrorInfo();
    return stale;
}

bool WorkbookLink::Save(bool overwriteChangedFile)
{
    saveFoundFileChanged_ = false;
    if (!started)
        return false;
    ClearErrorInfo();
    const bool saved =
        overwriteChangedFile
            ? InvokeAutomation(DISPATCH_METHOD, nullptr, application, u"Save", 1, MakeBool(true))
            : InvokeAutomation(DISPATCH_METHOD, nullptr, application, u"Save", 0);
    if (saved)
        return true;
    saveFoundFileChanged_ = LastInvokeResult() == E_CHANGED_STATE;
    return Fail();
}

bool WorkbookLink::HasUnsavedChanges()
{
    if (!started || !workbook)
        return false;
    Variant saved;
    if (!InvokeAutomation(DISPATCH_PROPERTYGET, &saved, workbook, u"Saved", 0)) {
        VariantClear(&saved);
        // A host that cannot tell is taken to hold changes: asking once too often loses nothing.
        return true;
    }
    const bool unsaved = !(saved.vt == VT_BOOL && saved.boolVal != VARIANT_FALSE);
    VariantClear(&saved);
    return unsaved;
}

bool WorkbookLink::Fail(std::u16string_view reason)
{
    lastError_ = reason.empty() ? GetErrorInfo() : std::u16string(reason);
    return false;
}

std::u16string WorkbookLink::TakeLastError()
{
    return std::exchange(lastError_, std::u16string());
}

} // namespace velmora
