// Dispatch objects, per-thread state, the server registry and the two call helpers.
#include "workbook/automation/automation.h"

#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace velmora::automation {

// The count is a plain integer, so threads must not add or release references to one object at the
// same time. It is copied to a local because the member is gone after the delete.
std::uint32_t DispatchObject::Release()
{
    const std::uint32_t left = --refCount_;
    if (left == 0)
        delete this;
    return left;
}

namespace {

// Only A to Z move, by 32 (65 becomes 97); an accented capital stays as it is and so differs from
// its small letter.
char16_t AsciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

} // namespace

bool MemberNameEquals(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

namespace {

// The call helpers below never clear this text, so it outlasts later calls on the thread until it
// is read, cleared or replaced.
thread_local std::u16string threadErrorInfo;
thread_local int threadInitCount = 0;
thread_local HRESULT threadLastInvoke = S_OK;

} // namespace

void SetErrorInfo(std::u16string text)
{
    threadErrorInfo = std::move(text);
}

std::u16string GetErrorInfo()
{
    // The exchange leaves an empty string behind, so a second read gives nothing.
    return std::exchange(threadErrorInfo, std::u16string());
}

void ClearErrorInfo()
{
    threadErrorInfo.clear();
}

HRESULT CoInitialize()
{
    // Counted like the platform's: every call, S_FALSE included, wants its CoUninitialize.
    return threadInitCount++ == 0 ? S_OK : S_FALSE;
}

// Two CoInitialize calls take the count to 2 and need two calls here before the next start-up
// answers S_OK again. A surplus call is ignored, which keeps the count from going negative.
void CoUninitialize()
{
    if (threadInitCount > 0)
        --threadInitCount;
}

namespace {

struct Registry
{
    std::mutex mutex;
    std::vector<std::pair<std::u16string, ServerFactory>> servers;

    // Built on first use, so a server can be registered even while other static objects are still
    // being constructed.
    static Registry& Get()
    {
        static Registry registry;
        return registry;
    }
};

} // namespace

void RegisterServer(std::u16string progId, ServerFactory factory)
{
    Registry& registry = Registry::Get();
    std::lock_guard lock(registry.mutex);
    // A name differing only in ASCII case replaces the factory in place and keeps the first
    // spelling, so a ProgID has at most one entry for the lookups to find.
    for (auto& entry : registry.servers) {
        if (MemberNameEquals(entry.first, progId)) {
            entry.second = std::move(factory);
            return;
        }
    }
    registry.servers.emplace_back(std::move(progId), std::move(factory));
}

void UnregisterServer(std::u16string_view progId)
{
    Registry& registry = Registry::Get();
    std::lock_guard lock(registry.mutex);
    std::erase_if(registry.servers,
                  [&](const auto& entry) { return MemberNameEquals(entry.first, progId); });
}

// Once out is known to be non-null it is set to null, so a failure never leaves an old pointer
// there.
HRESULT CreateServer(std::u16string_view progId, IDispatch** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    ServerFactory factory;
    {
        Registry& registry = Registry::Get();
        std::lock_guard lock(registry.mutex);
        for (const auto& entry : registry.servers) {
            if (MemberNameEquals(entry.first, progId)) {
                // A copy, because the entry may be replaced or removed once the lock is released.
                // Calling the factory under the lock would hang if it registered a server itself,
                // as the mutex is not recursive.
                factory = entry.second;
                break;
            }
        }
    }
    // Covers both a ProgID that was not found and one registered with an empty function.
    if (!factory)
        return CO_E_CLASSSTRING;
    // The factory runs outside the lock: a host may register helpers of its own.
    IDispatch* server = factory();
    if (!server)
        return E_FAIL;
    *out = server;
    return S_OK;
}

namespace {

// Most calls carry at most one argument; their array lives on the stack.
constexpr std::size_t kInlineValues = 4;

// Null args are fine for a count of 0. Callers check this before Call, whose cast to an unsigned
// size would turn a negative count into a huge one.
bool ArgumentsValid(std::int32_t argCount, const Variant* args)
{
    return argCount >= 0 && (argCount == 0 || args);
}

// The arguments, already copied with their spare after them, to the object. Inline, as Call
// below: every cell read and write makes two calls.
[[gnu::always_inline]] inline bool InvokeWith(std::uint16_t callType, Variant* result,
                                              IDispatch* object, DISPID id, std::int32_t argCount,
                                              Variant* values)
{
    // A local is enough for the named argument's id, since params points to it only during Invoke.
    DISPID putId = DISPID_PROPERTYPUT;
    DispParams params;
    params.args = values;
    params.argCount = static_cast<std::uint32_t>(argCount);
    if (callType & DISPATCH_PROPERTYPUT) {
        params.namedArgs = &putId;
        params.namedArgCount = 1;
    }
    threadLastInvoke = object->Invoke(id, LOCALE_SYSTEM_DEFAULT, callType, &params, result);
    // S_FALSE counts as success here; LastInvokeResult still tells it apart from S_OK.
    return Succeeded(threadLastInvoke);
}

// Into storage for argCount + 1 values, bit for bit: the caller keeps ownership of the strings
// and objects inside.
Variant* CopyArguments(std::int32_t argCount, const Variant* args, void* storage)
{
    // Two arguments fill values[0] and values[1], and values[2] becomes the empty spare. No
    // destructor or VariantClear runs on the copies, so strings and objects are not freed twice.
    auto* values = static_cast<Variant*>(storage);
    for (std::int32_t i = 0; i < argCount; ++i)
        CopyVariantBits(args[i], *new (values + i) Variant());
    new (values + argCount) Variant();
    return values;
}

[[gnu::noinline]] bool CallWithHeapValues(std::uint16_t callType, Variant* result,
                                          IDispatch* object, DISPID id, std::int32_t argCount,
                                          const Variant* args)
{
    // Running out of memory is answered as a failed call instead of an exception. The unique_ptr
    // frees the array on return but not what its values refer to.
    std::unique_ptr<Variant[]> values(new (std::nothrow) Variant[std::size_t(argCount) + 1]);
    if (!values) {
        threadLastInvoke = E_OUTOFMEMORY;
        return false;
    }
    return InvokeWith(callType, result, object, id, argCount,
                      CopyArguments(argCount, args, values.get()));
}

[[gnu::always_inline]] inline bool Call(std::uint16_t callType, Variant* result, IDispatch* object,
                                        DISPID id, std::int32_t argCount, const Variant* args)
{
    // The spare needs a slot too: three arguments fill the four stack slots, and a fourth sends
    // the call to the heap.
    if (static_cast<std::size_t>(argCount) >= kInlineValues)
        return CallWithHeapValues(callType, result, object, id, argCount, args);
    // Left unset: the arguments and the spare are copied over it.
    alignas(Variant) unsigned char storage[kInlineValues * sizeof(Variant)];
    return InvokeWith(callType, result, object, id, argCount,
                      CopyArguments(argCount, args, storage));
}

} // namespace

HRESULT LastInvokeResult()
{
    return threadLastInvoke;
}

bool InvokeAutomationArgs(std::uint16_t callType, Variant* result, IDispatch* object,
                          const char16_t* name, std::int32_t argCount, const Variant* args)
{
    // Refusals are recorded as well, so LastInvokeResult does not show the answer of an earlier
    // call.
    if (!object || !name || !ArgumentsValid(argCount, args)) {
        threadLastInvoke = E_INVALIDARG;
        return false;
    }
    // The name is looked up on every call here, so the object is called twice each time; the
    // MemberId overload saves the first of these.
    DISPID id = DISPID_UNKNOWN;
    threadLastInvoke = object->GetIDsOfNames(name, LOCALE_USER_DEFAULT, &id);
    if (Failed(threadLastInvoke))
        return false;
    return Call(callType, result, object, id, argCount, args);
}

// Out of line, so that the calls by id keep few registers.
bool MemberId::LookUp(IDispatch* object)
{
    DISPID id = DISPID_UNKNOWN;
    threadLastInvoke = object->GetIDsOfNames(name_, LOCALE_USER_DEFAULT, &id);
    if (Failed(threadLastInvoke))
        return false;
    id_ = id;
    known_ = true;
    return true;
}

bool InvokeAutomationArgs(std::uint16_t callType, Variant* result, IDispatch* object,
                          MemberId& member, std::int32_t argCount, const Variant* args)
{
    if (!object || !member.name_ || !ArgumentsValid(argCount, args)) {
        threadLastInvoke = E_INVALIDARG;
        return false;
    }
    // When the lookup fails, Invoke is not reached and LastInvokeResult holds the lookup's own
    // error.
    if (!member.known_ && !member.LookUp(object))
        return false;
    return Call(callType, result, object, member.id_, argCount, args);
}

// values must have argCount + 1 writable elements, and the object gets this very array. With two
// values and a count of 1, values[1] is overwritten with an empty value without being cleared, so
// a string in it stays the caller's to free.
bool InvokeAutomationCopied(std::uint16_t callType, Variant* result, IDispatch* object,
                            MemberId& member, std::int32_t argCount, Variant* values)
{
    if (!object || !member.name_ || !ArgumentsValid(argCount, values)) {
        threadLastInvoke = E_INVALIDARG;
        return false;
    }
    if (!member.known_ && !member.LookUp(object))
        return false;
    // The spare may lie over an argument given but not counted.
    VariantInit(values + argCount);
    return InvokeWith(callType, result, object, member.id_, argCount, values);
}

// No name is resolved, so an id the object does not know shows up only in what Invoke answers.
bool InvokeAutomationByIdArgs(std::uint16_t callType, Variant* result, IDispatch* object, DISPID id,
                              std::int32_t argCount, const Variant* args)
{
    if (!object || !ArgumentsValid(argCount, args)) {
        threadLastInvoke = E_INVALIDARG;
        return false;
    }
    return Call(callType, result, object, id, argCount, args);
}

} // namespace velmora::automation
