// Strings, values and arrays of the automation layer.
#include "workbook/automation/automation.h"

#include "common/sanitizers.h"
#include "common/text.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace velmora::automation {

namespace {

// The block is [magic][length in units][units...][NUL]; the string points at the units so the
// length sits right before them.
struct StringHeader
{
    std::uint32_t magic;
    std::uint32_t length;
};
constexpr std::uint32_t kLiveMagic = 0x52545342u; // "BSTR"
constexpr std::uint32_t kDeadMagic = 0x44414544u; // "DEAD"
static_assert(sizeof(StringHeader) == 8);

std::atomic<std::int64_t> liveStrings{0};

StringHeader* HeaderOf(BSTR text)
{
    return reinterpret_cast<StringHeader*>(reinterpret_cast<char*>(text) - sizeof(StringHeader));
}

} // namespace

namespace {

// Units of room in a block for `length` units and the terminator: rounded up, so that a freed
// block tells its room by its length alone.
constexpr std::size_t kRoomStep = 8;
std::size_t RoomFor(std::size_t length)
{
    return (length + kRoomStep) & ~(kRoomStep - 1);
}

// A string freed while the thread ends, after its spare block went, is freed at once.
thread_local bool spareGone = false;

// The last small block freed on this thread, taken by the next string that fits in it: a read
// frees each cell's string right after the host made it.
struct SpareBlock
{
    StringHeader* block = nullptr;
    std::size_t room = 0;
    ~SpareBlock()
    {
        std::free(std::exchange(block, nullptr));
        spareGone = true;
    }
};
constexpr std::size_t kSpareRoomMax = 256;
// Under AddressSanitizer every freed block goes back at once, so that a string used after its
// free is still caught.
constexpr bool kKeepSpare = !kAddressSanitizer;
thread_local SpareBlock spareBlock;

// A string of `length` units with its terminator, the units left for the caller to write.
BSTR AllocUnits(std::size_t length)
{
    if (length > (std::numeric_limits<std::uint32_t>::max() - sizeof(StringHeader)) / 2 - 1)
        return nullptr;
    const std::size_t room = RoomFor(length);
    StringHeader* header = nullptr;
    if (spareBlock.block && room <= spareBlock.room) {
        header = std::exchange(spareBlock.block, nullptr);
    } else {
        header =
            static_cast<StringHeader*>(std::malloc(sizeof(StringHeader) + room * sizeof(char16_t)));
        if (!header)
            return nullptr;
    }
    header->magic = kLiveMagic;
    header->length = static_cast<std::uint32_t>(length);
    auto* units = reinterpret_cast<char16_t*>(header + 1);
    units[length] = u'\0';
    liveStrings.fetch_add(1, std::memory_order_relaxed);
    return units;
}

} // namespace

BSTR SysAllocString(std::u16string_view text)
{
    BSTR units = AllocUnits(text.size());
    if (units && !text.empty())
        std::memcpy(units, text.data(), text.size() * sizeof(char16_t));
    return units;
}

void SysFreeString(BSTR text)
{
    if (!text)
        return;
    StringHeader* header = HeaderOf(text);
    // A second free or a foreign pointer would corrupt the heap; stop at once instead.
    if (header->magic != kLiveMagic)
        std::abort();
    header->magic = kDeadMagic;
    liveStrings.fetch_sub(1, std::memory_order_relaxed);
    // Its room is at least what its length rounds up to (a block taken again may be larger).
    const std::size_t room = RoomFor(header->length);
    if (kKeepSpare && !spareBlock.block && room <= kSpareRoomMax && !spareGone) {
        spareBlock.block = header;
        spareBlock.room = room;
        return;
    }
    std::free(header);
}

std::uint32_t SysStringLen(BSTR text)
{
    return text ? HeaderOf(text)->length : 0;
}

std::int64_t LiveStringCount()
{
    return liveStrings.load(std::memory_order_relaxed);
}

BSTR ArgString::AllocLong(std::size_t length)
{
    return AllocUnits(length);
}

ArgString::ArgString(std::u16string_view text) : ArgString(text.size())
{
    if (text_ && !text.empty())
        std::memcpy(text_, text.data(), text.size() * sizeof(char16_t));
}

SafeArray* SafeArrayCreate(std::uint32_t rows, std::uint32_t columns)
{
    const std::uint64_t count = std::uint64_t(rows) * columns;
    if (count > (std::uint64_t(1) << 28))
        return nullptr;
    auto* array = new (std::nothrow) SafeArray;
    if (!array)
        return nullptr;
    array->data = new (std::nothrow) Variant[count ? count : 1];
    if (!array->data) {
        delete array;
        return nullptr;
    }
    array->rows = rows;
    array->columns = columns;
    return array;
}

void SafeArrayDestroy(SafeArray* array)
{
    if (!array)
        return;
    const std::uint64_t count = std::uint64_t(array->rows) * array->columns;
    for (std::uint64_t i = 0; i < count; ++i)
        VariantClear(&array->data[i]);
    delete[] array->data;
    delete array;
}

HRESULT VariantClearOwned(Variant* value)
{
    if (!value)
        return E_POINTER;
    switch (value->vt) {
    case VT_BSTR:
        SysFreeString(value->bstrVal);
        break;
    case VT_DISPATCH:
        if (value->pdispVal)
            value->pdispVal->Release();
        break;
    case VT_ARRAY | VT_VARIANT:
        SafeArrayDestroy(value->parray);
        break;
    default:
        break;
    }
    VariantInit(value);
    return S_OK;
}

namespace {

HRESULT CopyInto(Variant& copy, const Variant& source)
{
    copy = source;
    switch (source.vt) {
    case VT_BSTR:
        if (source.bstrVal) {
            copy.bstrVal = SysAllocString(BstrView(source.bstrVal));
            if (!copy.bstrVal)
                return E_OUTOFMEMORY;
        }
        break;
    case VT_DISPATCH:
        if (source.pdispVal)
            source.pdispVal->AddRef();
        break;
    case VT_ARRAY | VT_VARIANT: {
        if (!source.parray)
            break;
        SafeArray* array = SafeArrayCreate(source.parray->rows, source.parray->columns);
        if (!array)
            return E_OUTOFMEMORY;
        const std::uint64_t count = std::uint64_t(array->rows) * array->columns;
        for (std::uint64_t i = 0; i < count; ++i) {
            if (Failed(CopyInto(array->data[i], source.parray->data[i]))) {
                VariantInit(&array->data[i]);
                SafeArrayDestroy(array);
                return E_OUTOFMEMORY;
            }
        }
        copy.parray = array;
        break;
    }
    default:
        break;
    }
    return S_OK;
}

} // namespace

HRESULT VariantCopy(Variant* dest, const Variant* source)
{
    if (!dest || !source)
        return E_POINTER;
    if (dest == source)
        return S_OK;
    Variant copy;
    HRESULT hr = CopyInto(copy, *source);
    if (Failed(hr))
        return hr;
    VariantClear(dest);
    *dest = copy;
    return S_OK;
}

namespace {

struct ErrorName
{
    SCODE code;
    std::u16string_view text;
};
constexpr ErrorName kErrorNames[] = {
    {kErrNull, u"#NULL!"},       {kErrDiv0, u"#DIV/0!"},
    {kErrValue, u"#VALUE!"},     {kErrRef, u"#REF!"},
    {kErrName, u"#NAME?"},       {kErrNum, u"#NUM!"},
    {kErrNA, u"#N/A"},           {kErrGettingData, u"#GETTING_DATA"},
    {kErrSpill, u"#SPILL!"},     {kErrConnect, u"#CONNECT!"},
    {kErrBlocked, u"#BLOCKED!"}, {kErrUnknown, u"#UNKNOWN!"},
    {kErrField, u"#FIELD!"},     {kErrCalc, u"#CALC!"},
};

std::size_t AsciiInto(char16_t* out, const char* text, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        out[i] = static_cast<unsigned char>(text[i]);
    return length;
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2);
}

// An automation date as ISO 8601; false outside the years 100 to 9999.
bool FormatDate(double value, char* out, std::size_t size, int& length)
{
    // The integer part counts days from 1899-12-30 (negative before it); the fraction is the
    // time of day whatever the sign.
    if (!(value > -657435.0 && value < 2958466.0))
        return false;
    std::int64_t dayNumber = static_cast<std::int64_t>(std::trunc(value));
    const double fraction = std::fabs(value - static_cast<double>(dayNumber));
    std::int64_t seconds = std::llround(fraction * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        dayNumber += 1;
    }
    std::int64_t year;
    unsigned month, day;
    CivilFromDays(dayNumber - 25569, year, month, day);
    if (year < 100 || year > 9999)
        return false;
    if (seconds == 0) {
        length = std::snprintf(out, size, "%04d-%02u-%02u", static_cast<int>(year), month, day);
    } else {
        length = std::snprintf(out, size, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(year),
                               month, day, static_cast<int>(seconds / 3600),
                               static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    }
    return true;
}

} // namespace

std::u16string ErrorCodeText(SCODE code)
{
    for (const ErrorName& entry : kErrorNames) {
        if (entry.code == code)
            return std::u16string(entry.text);
    }
    return {};
}

SCODE ErrorCodeFromText(std::u16string_view text)
{
    for (const ErrorName& entry : kErrorNames) {
        if (entry.text == text)
            return entry.code;
    }
    return 0;
}

namespace {

constexpr std::size_t kScratchUnits = kNumberTextUnits;
constexpr std::size_t kShortText = 8;

// "%d" of number at the end of scratch, two digits at a time: the units go straight where the
// text is wanted, without a narrow copy first.
[[gnu::always_inline]] inline std::u16string_view IntegerText(std::int64_t number,
                                                              char16_t* scratch)
{
    char16_t* const end = scratch + kScratchUnits;
    char16_t* start = end;
    std::uint64_t magnitude =
        number < 0 ? 0 - static_cast<std::uint64_t>(number) : static_cast<std::uint64_t>(number);
    while (magnitude >= 100) {
        const auto pair = static_cast<unsigned>(magnitude % 100) * 2;
        magnitude /= 100;
        *--start = static_cast<char16_t>(kDigitPairs[pair + 1]);
        *--start = static_cast<char16_t>(kDigitPairs[pair]);
    }
    if (magnitude >= 10) {
        const auto pair = static_cast<unsigned>(magnitude) * 2;
        *--start = static_cast<char16_t>(kDigitPairs[pair + 1]);
        *--start = static_cast<char16_t>(kDigitPairs[pair]);
    } else {
        *--start = static_cast<char16_t>(u'0' + magnitude);
    }
    if (number < 0)
        *--start = u'-';
    return std::u16string_view(start, static_cast<std::size_t>(end - start));
}

// A whole number below 1e15 has at most 15 digits, so %.15G prints it as an integer; that is
// far quicker than the precision path. -0 keeps its sign there.
[[gnu::always_inline]] inline std::optional<std::u16string_view> WholeText(double number,
                                                                           char16_t* scratch)
{
    if (!(std::fabs(number) < 1e15))
        return std::nullopt;
    const auto whole = static_cast<std::int64_t>(number);
    if (static_cast<double>(whole) != number || (whole == 0 && std::signbit(number)))
        return std::nullopt;
    return IntegerText(whole, scratch);
}

// The text form of a value, in `scratch` (kScratchUnits) unless it is a string already held.
// Inline in both callers: a number read from a cell comes this way.
[[gnu::always_inline]] inline HRESULT FormatValue(const Variant& value, char16_t* scratch,
                                                  std::u16string_view& text)
{
    char narrow[48];
    switch (value.vt) {
    case VT_BSTR:
        text = BstrView(value.bstrVal);
        return S_OK;
    case VT_EMPTY:
        text = {};
        return S_OK;
    case VT_I4:
        text = IntegerText(value.lVal, scratch);
        return S_OK;
    case VT_R8: {
        const double number = value.dblVal;
        if (auto whole = WholeText(number, scratch)) {
            text = *whole;
            return S_OK;
        }
        // to_chars with a precision is printf's %.15g; %G wants the capitals.
        const auto end =
            std::to_chars(narrow, narrow + sizeof narrow, number, std::chars_format::general, 15)
                .ptr;
        for (char* c = narrow; c != end; ++c) {
            if (*c >= 'a' && *c <= 'z')
                *c = static_cast<char>(*c - 32);
        }
        text = std::u16string_view(scratch, AsciiInto(scratch, narrow, end - narrow));
        return S_OK;
    }
    case VT_BOOL:
        text = value.boolVal ? u"TRUE" : u"FALSE";
        return S_OK;
    case VT_DATE: {
        int n = 0;
        if (!FormatDate(value.date, narrow, sizeof narrow, n))
            return DISP_E_OVERFLOW;
        text = std::u16string_view(scratch, AsciiInto(scratch, narrow, n));
        return S_OK;
    }
    case VT_ERROR:
        for (const ErrorName& entry : kErrorNames) {
            if (entry.code == value.scode) {
                text = entry.text;
                return S_OK;
            }
        }
        return DISP_E_TYPEMISMATCH;
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

} // namespace

HRESULT VariantChangeType(Variant* dest, const Variant* source, std::uint16_t,
                          std::uint16_t targetType)
{
    if (!dest || !source)
        return E_POINTER;
    if (targetType != VT_BSTR)
        return DISP_E_TYPEMISMATCH;
    if (source->vt == VT_BSTR && dest == source)
        return S_OK;
    char16_t scratch[kScratchUnits];
    std::u16string_view text;
    const HRESULT hr = FormatValue(*source, scratch, text);
    if (Failed(hr))
        return hr;
    BSTR converted = SysAllocString(text);
    if (!converted)
        return E_OUTOFMEMORY;
    VariantClear(dest);
    dest->vt = VT_BSTR;
    dest->bstrVal = converted;
    return S_OK;
}

std::optional<std::u16string_view> WholeNumberText(double number,
                                                   char16_t (&scratch)[kNumberTextUnits])
{
    return WholeText(number, scratch);
}

HRESULT VariantToText(const Variant* value, std::u16string& out, std::size_t maxUnits)
{
    if (!value)
        return E_POINTER;
    char16_t scratch[kScratchUnits];
    std::u16string_view text;
    const HRESULT hr = FormatValue(*value, scratch, text);
    if (Failed(hr))
        return hr;
    text = text.substr(0, maxUnits);
    out.clear();
    // A short text (a number, mostly) unit by unit into the room the string has; anything
    // else appended: the same units and room as an assign, with less work.
    if (text.size() <= kShortText && text.size() <= out.capacity()) {
        for (char16_t unit : text)
            out.push_back(unit);
    } else {
        out.append(text.data(), text.size());
    }
    return hr;
}

Variant MakeString(std::u16string_view text)
{
    Variant v;
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(text);
    return v;
}

} // namespace velmora::automation
