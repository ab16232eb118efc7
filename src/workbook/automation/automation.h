// A small automation layer: values, strings and dispatch objects of the kind a workbook host
// answers, and the server registry that stands in for creating a server by its ProgID.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::automation {

using HRESULT = std::int32_t;
using DISPID = std::int32_t;
using LCID = std::uint32_t;
using SCODE = std::int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006u);
inline constexpr HRESULT DISP_E_OVERFLOW = static_cast<HRESULT>(0x8002000Au);
inline constexpr HRESULT DISP_E_BADINDEX = static_cast<HRESULT>(0x8002000Bu);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = static_cast<HRESULT>(0x8002000Eu);
inline constexpr HRESULT DISP_E_EXCEPTION = static_cast<HRESULT>(0x80020009u);
inline constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3u);
// The object changed since it was last read: a host refuses to save over a file that changed.
inline constexpr HRESULT E_CHANGED_STATE = static_cast<HRESULT>(0x8000000Cu);
// Another program holds the file locked: a host refuses to open it, unless told to read it only.
inline constexpr HRESULT STG_E_LOCKVIOLATION = static_cast<HRESULT>(0x80030021u);

inline bool Succeeded(HRESULT hr)
{
    return hr >= 0;
}
inline bool Failed(HRESULT hr)
{
    return hr < 0;
}

inline constexpr std::uint16_t DISPATCH_METHOD = 1;
inline constexpr std::uint16_t DISPATCH_PROPERTYGET = 2;
inline constexpr std::uint16_t DISPATCH_PROPERTYPUT = 4;
inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

// Length-prefixed UTF-16 string, owned by whoever allocated it; freed exactly once.
using BSTR = char16_t*;
BSTR SysAllocString(std::u16string_view text);
void SysFreeString(BSTR text); // null is fine
std::uint32_t SysStringLen(BSTR text);
inline std::u16string_view BstrView(BSTR text)
{
    return text ? std::u16string_view(text, SysStringLen(text)) : std::u16string_view();
}
// Strings allocated and not yet freed, for tests that check ownership.
std::int64_t LiveStringCount();

enum VarType : std::uint16_t {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I4 = 3,
    VT_R8 = 5,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_ARRAY = 0x2000,
};
inline constexpr std::int16_t VARIANT_TRUE = -1;
inline constexpr std::int16_t VARIANT_FALSE = 0;
inline constexpr std::uint16_t VARIANT_NOUSEROVERRIDE = 0x1;

class IDispatch;
struct SafeArray;

// A tagged value, copied bit for bit; the strings and objects inside stay owned by whoever
// made the value until VariantClear.
struct Variant
{
    std::uint16_t vt = VT_EMPTY;
    union {
        std::int32_t lVal;
        double dblVal;
        double date; // days since 1899-12-30, fraction = time of day
        std::int16_t boolVal;
        SCODE scode;
        BSTR bstrVal;
        IDispatch* pdispVal;
        SafeArray* parray; // VT_ARRAY | VT_VARIANT
    };
    Variant() : dblVal(0) {}
};

// A rows x columns block of values, as a multi-cell range's Value gives it.
struct SafeArray
{
    std::uint32_t rows = 0;
    std::uint32_t columns = 0;
    Variant* data = nullptr; // row-major
};
SafeArray* SafeArrayCreate(std::uint32_t rows, std::uint32_t columns);
void SafeArrayDestroy(SafeArray* array); // clears every element

inline void VariantInit(Variant* value)
{
    value->vt = VT_EMPTY;
    value->dblVal = 0;
}
// to takes from's type and value bit for bit, owning nothing new. Field by field: a copy in one
// piece would wait for a value just built in two.
inline void CopyVariantBits(const Variant& from, Variant& to)
{
    to.vt = from.vt;
    std::memcpy(&to.dblVal, &from.dblVal, sizeof to.dblVal);
}
// Frees the string, releases the object or destroys the array; leaves VT_EMPTY.
HRESULT VariantClearOwned(Variant* value);
inline HRESULT VariantClear(Variant* value)
{
    // Inline for the values that own nothing, as most values a cell read gives.
    if (value && value->vt != VT_BSTR && value->vt != VT_DISPATCH &&
        value->vt != (VT_ARRAY | VT_VARIANT)) {
        VariantInit(value);
        return S_OK;
    }
    return VariantClearOwned(value);
}
// A deep copy: a new string, an added reference.
HRESULT VariantCopy(Variant* dest, const Variant* source);
// Only VT_BSTR as the target: text stays text; VT_I4 "%d"; VT_R8 "%.15G"; VT_BOOL
// "TRUE"/"FALSE"; VT_DATE ISO 8601 (date, and "T" time when it has one); VT_ERROR the
// worksheet error code ("#N/A"); VT_EMPTY the empty text; anything else (VT_NULL, objects,
// arrays, unknown error codes) DISP_E_TYPEMISMATCH. dest may equal source.
// A date outside the years 100 to 9999 gives DISP_E_OVERFLOW; dest is left as it was on failure.
HRESULT VariantChangeType(Variant* dest, const Variant* source, std::uint16_t flags,
                          std::uint16_t targetType);
// The text VariantChangeType gives (VT_EMPTY the empty text), cut to maxUnits and written into
// out without making a platform string; out is untouched on failure.
HRESULT VariantToText(const Variant* value, std::u16string& out, std::size_t maxUnits);
// Units of the scratch a number's text is written into.
inline constexpr std::size_t kNumberTextUnits = 48;
// The text VariantToText gives a whole number below 1e15 (an integer), in scratch; nothing
// for any other number and for -0, which take the general path.
std::optional<std::u16string_view> WholeNumberText(double number,
                                                   char16_t (&scratch)[kNumberTextUnits]);

// Inline, so that a value is built where it is stored instead of coming back from a call.
inline Variant MakeInt(std::int32_t value)
{
    Variant v;
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}
inline Variant MakeDouble(double value)
{
    Variant v;
    v.vt = VT_R8;
    v.dblVal = value;
    return v;
}
inline Variant MakeBool(bool value)
{
    Variant v;
    v.vt = VT_BOOL;
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}
inline Variant MakeDate(double value)
{
    Variant v;
    v.vt = VT_DATE;
    v.date = value;
    return v;
}
inline Variant MakeError(SCODE code)
{
    Variant v;
    v.vt = VT_ERROR;
    v.scode = code;
    return v;
}
Variant MakeString(std::u16string_view text);  // allocates; the caller frees it
inline Variant MakeDispatch(IDispatch* object) // adds no reference
{
    Variant v;
    v.vt = VT_DISPATCH;
    v.pdispVal = object;
    return v;
}

// A string argument of the caller's: a callee only reads its arguments during the call, so a
// short text is laid out like a BSTR in storage of its own instead of being allocated. A longer
// one is allocated and freed as usual. SysFreeString on a short one stops the program, as a
// second free does: a callee never owns an argument.
class ArgString
{
public:
    explicit ArgString(std::u16string_view text);
    // Room for `length` units, written through get() before the call. Inline: every cell read
    // and write makes one.
    explicit ArgString(std::size_t length)
    {
        if (length > kLocalUnits) {
            text_ = AllocLong(length);
            return;
        }
        const std::uint32_t prefix[2] = {kLocalMagic, static_cast<std::uint32_t>(length)};
        std::memcpy(local_, prefix, sizeof prefix);
        text_ = reinterpret_cast<BSTR>(local_ + sizeof prefix);
        text_[length] = u'\0';
    }
    ~ArgString()
    {
        if (static_cast<void*>(text_) != static_cast<void*>(local_ + 8))
            SysFreeString(text_);
    }
    ArgString(const ArgString&) = delete;
    ArgString& operator=(const ArgString&) = delete;
    BSTR get() const { return text_; } // null only when a long text found no memory
    Variant AsVariant() const
    {
        Variant v;
        v.vt = VT_BSTR;
        v.bstrVal = text_;
        return v;
    }

    static constexpr std::size_t kLocalUnits = 63;
    // The magic of a short one's length prefix, which SysFreeString refuses.
    static constexpr std::uint32_t kLocalMagic = 0x4C43434Cu; // "LCCL"

private:
    static BSTR AllocLong(std::size_t length);
    // The length prefix, the units and their terminator.
    alignas(std::uint32_t) unsigned char local_[8 + (kLocalUnits + 1) * sizeof(char16_t)];
    BSTR text_;
};

// Worksheet error values as the host reports them (0x800A0000 + the error number).
inline constexpr SCODE kErrNull = static_cast<SCODE>(0x800A07D0u);        // #NULL!
inline constexpr SCODE kErrDiv0 = static_cast<SCODE>(0x800A07D7u);        // #DIV/0!
inline constexpr SCODE kErrValue = static_cast<SCODE>(0x800A07DFu);       // #VALUE!
inline constexpr SCODE kErrRef = static_cast<SCODE>(0x800A07E7u);         // #REF!
inline constexpr SCODE kErrName = static_cast<SCODE>(0x800A07EDu);        // #NAME?
inline constexpr SCODE kErrNum = static_cast<SCODE>(0x800A07F4u);         // #NUM!
inline constexpr SCODE kErrNA = static_cast<SCODE>(0x800A07FAu);          // #N/A
inline constexpr SCODE kErrGettingData = static_cast<SCODE>(0x800A07FBu); // #GETTING_DATA
inline constexpr SCODE kErrSpill = static_cast<SCODE>(0x800A07FDu);       // #SPILL!
inline constexpr SCODE kErrConnect = static_cast<SCODE>(0x800A07FEu);     // #CONNECT!
inline constexpr SCODE kErrBlocked = static_cast<SCODE>(0x800A07FFu);     // #BLOCKED!
inline constexpr SCODE kErrUnknown = static_cast<SCODE>(0x800A0800u);     // #UNKNOWN!
inline constexpr SCODE kErrField = static_cast<SCODE>(0x800A0801u);       // #FIELD!
inline constexpr SCODE kErrCalc = static_cast<SCODE>(0x800A0802u);        // #CALC!
// Error code text for an error value, empty when it is none of those.
std::u16string ErrorCodeText(SCODE code);
// The error value for an error code text ("#N/A"), or 0.
SCODE ErrorCodeFromText(std::u16string_view text);

struct DispParams
{
    Variant* args = nullptr; // in the order the caller gave them, plus one spare element
    DISPID* namedArgs = nullptr;
    std::uint32_t argCount = 0;
    std::uint32_t namedArgCount = 0;
};

// A reference-counted automation object. A new object starts with one reference, owned by
// whoever created it.
class IDispatch
{
public:
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;
    virtual HRESULT GetIDsOfNames(const char16_t* name, LCID locale, DISPID* id) = 0;
    virtual HRESULT Invoke(DISPID id, LCID locale, std::uint16_t flags, DispParams* params,
                           Variant* result) = 0;

protected:
    virtual ~IDispatch() = default;
};

// Reference counting for objects of this layer.
class DispatchObject : public IDispatch
{
public:
    std::uint32_t AddRef() override { return ++refCount_; }
    std::uint32_t Release() override;

private:
    std::uint32_t refCount_ = 1;
};

// Member names compare without regard to ASCII letter case, as automation hosts match them.
bool MemberNameEquals(std::u16string_view a, std::u16string_view b);

// Rich error text of the last failing call on this thread, set by the object that failed.
void SetErrorInfo(std::u16string text);
std::u16string GetErrorInfo(); // and forget it
void ClearErrorInfo();

// Per-thread automation start-up: S_OK the first time, S_FALSE when already started.
HRESULT CoInitialize();
void CoUninitialize();

// Server creation by ProgID ("Excel.Application"). A factory returns a new object with one
// reference, or null. An unknown ProgID fails with CO_E_CLASSSTRING.
using ServerFactory = std::function<IDispatch*()>;
void RegisterServer(std::u16string progId, ServerFactory factory); // replaces
void UnregisterServer(std::u16string_view progId);
HRESULT CreateServer(std::u16string_view progId, IDispatch** out);

// One automation call by member name (looked up with LOCALE_USER_DEFAULT) or by dispatch id,
// called with LOCALE_SYSTEM_DEFAULT. Arguments stay owned by the caller; they are copied bit for
// bit into an array of count + 1 values in the order given, freed on every path. A property put
// passes the one named argument DISPID_PROPERTYPUT. True on a non-negative result.
bool InvokeAutomationArgs(std::uint16_t callType, Variant* result, IDispatch* object,
                          const char16_t* name, std::int32_t argCount, const Variant* args);
bool InvokeAutomationByIdArgs(std::uint16_t callType, Variant* result, IDispatch* object, DISPID id,
                              std::int32_t argCount, const Variant* args);

// A member of one kind of object, looked up by name (as the calls above look it up) the first
// time it is called and by dispatch id from then on: names are resolved once, then every call
// goes by id. Forget it when objects of another kind may answer the calls.
class MemberId
{
public:
    explicit constexpr MemberId(const char16_t* name) : name_(name) {}
    void Forget() { known_ = false; }

private:
    friend bool InvokeAutomationArgs(std::uint16_t, Variant*, IDispatch*, MemberId&, std::int32_t,
                                     const Variant*);
    friend bool InvokeAutomationCopied(std::uint16_t, Variant*, IDispatch*, MemberId&, std::int32_t,
                                       Variant*);
    [[gnu::noinline]] bool LookUp(IDispatch* object);
    const char16_t* name_;
    DISPID id_ = DISPID_UNKNOWN;
    bool known_ = false;
};
// A failed lookup is not kept: the next call asks again.
bool InvokeAutomationArgs(std::uint16_t callType, Variant* result, IDispatch* object,
                          MemberId& member, std::int32_t argCount, const Variant* args);
// The same for values that are the caller's own copy already, with room for the spare after
// argCount of them: the template below, without a second copy.
bool InvokeAutomationCopied(std::uint16_t callType, Variant* result, IDispatch* object,
                            MemberId& member, std::int32_t argCount, Variant* values);

// What the last call of the three above on this thread answered (S_OK before any), so that a
// caller can tell one failure from another.
HRESULT LastInvokeResult();

template <typename... Args>
bool InvokeAutomation(std::uint16_t callType, Variant* result, IDispatch* object,
                      const char16_t* name, std::int32_t argCount, Args... args)
{
    // A count beyond the values given would read past them.
    if (argCount < 0 || argCount > static_cast<std::int32_t>(sizeof...(Args)))
        return false;
    const Variant values[sizeof...(Args) + 1] = {args..., Variant()};
    return InvokeAutomationArgs(callType, result, object, name, argCount, values);
}

template <typename... Args>
bool InvokeAutomation(std::uint16_t callType, Variant* result, IDispatch* object, MemberId& member,
                      std::int32_t argCount, Args... args)
{
    if (argCount < 0 || argCount > static_cast<std::int32_t>(sizeof...(Args)))
        return false;
    Variant values[sizeof...(Args) + 1] = {args..., Variant()};
    return InvokeAutomationCopied(callType, result, object, member, argCount, values);
}

template <typename... Args>
bool InvokeAutomationById(std::uint16_t callType, Variant* result, IDispatch* object, DISPID id,
                          std::int32_t argCount, Args... args)
{
    if (argCount < 0 || argCount > static_cast<std::int32_t>(sizeof...(Args)))
        return false;
    const Variant values[sizeof...(Args) + 1] = {args..., Variant()};
    return InvokeAutomationByIdArgs(callType, result, object, id, argCount, values);
}

} // namespace velmora::automation
