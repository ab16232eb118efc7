/*
 * Tests the automation layer from its strings up to calls on objects: text conversion, ownership
 * of what a Variant holds, per-thread state and servers made by ProgID lie between. Ownership
 * tests read LiveStringCount first and check only the difference, so strings alive elsewhere do
 * not disturb them. Call tests aim at a Probe, which records what reached it and answers as told,
 * and then compare its records and counters with what was passed. Results are often preset to a
 * known value, which shows whether a failed call wrote to them.
 */
#include "workbook/automation/automation.h"

#include "common/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace velmora::automation {
namespace {

// Knows one member, "Value" (id 7); keeps a bit copy of what each Invoke received.
class Probe : public DispatchObject
{
public:
    // What Invoke returns; a test changes it to see how the caller treats another status.
    HRESULT answer = S_OK;
    int lookups = 0;
    int invokes = 0;
    LCID lookupLocale = 0;
    LCID invokeLocale = 0;
    DISPID id = 0;
    std::uint16_t flags = 0;
    bool hadArray = false;
    std::uint32_t argCount = 0;
    std::vector<Variant> args; // bit copies, argCount + 1 of them
    std::vector<DISPID> named;

    HRESULT GetIDsOfNames(const char16_t* name, LCID locale, DISPID* out) override
    {
        ++lookups;
        lookupLocale = locale;
        if (!MemberNameEquals(name, u"Value"))
            return DISP_E_UNKNOWNNAME;
        *out = 7;
        return S_OK;
    }
    HRESULT Invoke(DISPID dispid, LCID locale, std::uint16_t callFlags, DispParams* params,
                   Variant* result) override
    {
        ++invokes;
        id = dispid;
        invokeLocale = locale;
        flags = callFlags;
        hadArray = params->args != nullptr;
        argCount = params->argCount;
        // Reads one element past argCount on purpose: the caller promises a spare there, so even a
        // call without arguments leaves one element in args. The copies own nothing, and their
        // pointers are good only while the caller's values live.
        args.assign(params->args, params->args + params->argCount + 1);
        named.assign(params->namedArgs, params->namedArgs + params->namedArgCount);
        // Written whatever the answer is, so a failing answer also arrives with 42 already stored.
        if (result)
            *result = MakeInt(42);
        return answer;
    }
};

// The tag and the eight value bytes (the padding between them carries nothing).
bool SameBits(const Variant& a, const Variant& b)
{
    // Comparing bytes rather than doubles lets the eight bytes stand for any kind of value:
    // strings and objects compare by pointer, a NaN equals itself, and 0.0 differs from -0.0.
    return a.vt == b.vt && std::memcmp(&a.dblVal, &b.dblVal, sizeof a.dblVal) == 0;
}

TEST(Strings, CarryTheirLengthAndAreCountedUntilFreed)
{
    const std::int64_t before = LiveStringCount();
    // The explicit length 3 keeps the nul in the middle; a view made from a bare pointer would end
    // after the first letter.
    const char16_t withNul[] = {u'a', u'\0', u'b'};
    BSTR text = SysAllocString(std::u16string_view(withNul, 3));
    BSTR empty = SysAllocString(u"");
    ASSERT_NE(empty, nullptr); // the empty string is a real string, not null
    EXPECT_EQ(SysStringLen(text), 3u);
    EXPECT_EQ(BstrView(text), std::u16string_view(withNul, 3));
    EXPECT_EQ(text[3], u'\0');
    EXPECT_EQ(SysStringLen(empty), 0u);
    EXPECT_EQ(BstrView(nullptr), u"");
    // The empty string counts as well, hence two. Freeing null below takes nothing off, or the
    // count would end under its start.
    EXPECT_EQ(LiveStringCount(), before + 2);
    SysFreeString(text);
    SysFreeString(empty);
    SysFreeString(nullptr);
    EXPECT_EQ(LiveStringCount(), before);
}

TEST(Strings, AFreedBlockTakenAgainHoldsTheNewTextWhole)
{
    // Freed and made in turn, as a read does: each string whole, longer and shorter ones than
    // the block freed before it, past the room a freed block is kept for too.
    const std::int64_t before = LiveStringCount();
    for (std::size_t length : {20, 3, 0, 7, 8, 9, 15, 16, 255, 300, 1, 256, 40}) {
        // The letter follows from the length, so neighbours in the list differ: 20 gives u, the
        // next length 3 gives d. Units left over from the block's previous text would show up in
        // the comparison.
        const std::u16string text(length, static_cast<char16_t>(u'a' + length % 26));
        BSTR made = SysAllocString(text);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(SysStringLen(made), length);
        EXPECT_EQ(BstrView(made), text);
        EXPECT_EQ(made[length], u'\0');
        EXPECT_EQ(LiveStringCount(), before + 1);
        SysFreeString(made);
        // A block kept for reuse no longer counts as a live string.
        EXPECT_EQ(LiveStringCount(), before);
    }
}

TEST(StringsDeathTest, FreeingAStringTwiceStopsTheProgram)
{
    // The second free finds the block kept for the next string.
    BSTR text = SysAllocString(u"kept");
    SysFreeString(text);
    // The statement runs in a child process, so this process frees the string only once. The empty
    // pattern accepts whatever the child prints.
    EXPECT_DEATH(SysFreeString(text), "");
}

TEST(Strings, ArgumentStringsReadLikeAllocatedOnesAndOnlyLongOnesAreCounted)
{
    const std::int64_t before = LiveStringCount();
    // These two lengths sit on either side of the boundary: kLocalUnits units still fit inside the
    // ArgString, one more needs a counted string.
    const std::u16string longest(ArgString::kLocalUnits, u'x');
    const std::u16string tooLong(ArgString::kLocalUnits + 1, u'y');
    for (const std::u16string& text : {std::u16string(), std::u16string(u"B3:B3"), longest}) {
        const ArgString arg(text);
        ASSERT_NE(arg.get(), nullptr);
        EXPECT_EQ(BstrView(arg.get()), text);
        EXPECT_EQ(arg.get()[text.size()], u'\0');
        EXPECT_EQ(LiveStringCount(), before) << text.size();
        // What a callee keeps of it is a copy of its own.
        Variant kept;
        // given only borrows the text held by arg and must not be cleared. kept owns a string of
        // its own, which is why it is cleared before the count is checked again.
        const Variant given = arg.AsVariant();
        ASSERT_EQ(VariantCopy(&kept, &given), S_OK);
        EXPECT_NE(kept.bstrVal, arg.get());
        EXPECT_EQ(BstrView(kept.bstrVal), text);
        VariantClear(&kept);
    }
    {
        // The inner scope destroys the ArgString, so the last count of the test also proves that
        // its long string was freed.
        const ArgString arg(tooLong);
        EXPECT_EQ(BstrView(arg.get()), tooLong);
        EXPECT_EQ(LiveStringCount(), before + 1);
    }
    // Room written in place, short and long alike.
    for (const std::u16string& text : {std::u16string(u"A1:A1"), tooLong}) {
        // Built from a length alone, the object already reports that length and ends in a nul. The
        // copy below fills just the units before it, so the terminator checked afterwards comes
        // from the constructor.
        ArgString room(text.size());
        ASSERT_NE(room.get(), nullptr);
        std::copy(text.begin(), text.end(), room.get());
        EXPECT_EQ(BstrView(room.get()), text);
        EXPECT_EQ(room.get()[text.size()], u'\0');
    }
    EXPECT_EQ(LiveStringCount(), before);
}

TEST(StringsDeathTest, FreeingAnArgumentStringStopsTheProgram)
{
    // Text this short lies inside the ArgString and was not handed out by SysAllocString, so
    // SysFreeString has to refuse it.
    const ArgString arg(u"C4:C4");
    EXPECT_DEATH(SysFreeString(arg.get()), "");
}

TEST(VariantText, ValuesBecomeTheirText)
{
    struct Case
    {
        Variant value;
        std::u16string_view text;
    };
    // The smallest int is written as a subtraction because 2147483648 does not fit an int before
    // the minus applies. Doubles keep 15 significant digits, so 99.99999999999999, which has 16,
    // becomes 100. Dates count days from 1899-12-30 with the time as a fraction: 13:45 is 49500 of
    // 86400 seconds. For -1.25 the day is -1 and the fraction 0.25 still means 06:00.
    const Case cases[] = {
        {MakeInt(12), u"12"},
        {MakeInt(-2147483647 - 1), u"-2147483648"},
        {MakeInt(2147483647), u"2147483647"},
        {MakeInt(0), u"0"},
        {MakeInt(-105), u"-105"},
        {MakeDouble(12), u"12"},
        {MakeDouble(1.5), u"1.5"},
        {MakeDouble(-7), u"-7"},
        {MakeDouble(1e21), u"1E+21"},
        {MakeDouble(99.99999999999999), u"100"},
        {MakeDouble(0.1), u"0.1"},
        {MakeDouble(123456789012345678.0), u"1.23456789012346E+17"},
        {MakeDouble(1e-7), u"1E-07"},
        {MakeBool(true), u"TRUE"},
        {MakeBool(false), u"FALSE"},
        {MakeError(kErrNA), u"#N/A"},
        {MakeError(kErrDiv0), u"#DIV/0!"},
        {MakeError(kErrName), u"#NAME?"},
        {MakeError(kErrSpill), u"#SPILL!"},
        {Variant(), u""},
        {MakeDate(45296), u"2024-01-05"},
        {MakeDate(45296 + (13 * 3600 + 45 * 60) / 86400.0), u"2024-01-05T13:45:00"},
        {MakeDate(45296 + 0.4 / 86400), u"2024-01-05"},           // under half a second
        {MakeDate(45296 + 59.6 / 86400), u"2024-01-05T00:01:00"}, // rounds up
        {MakeDate(45296.9999999), u"2024-01-06"},                 // rounds into the next day
        {MakeDate(0), u"1899-12-30"},
        {MakeDate(60), u"1900-02-28"},
        {MakeDate(61), u"1900-03-01"},
        {MakeDate(-1.25), u"1899-12-29T06:00:00"}, // before the epoch the time still counts up
        {MakeDate(2958465), u"9999-12-31"},
        {MakeDate(-657434), u"0100-01-01"},
    };
    for (const Case& c : cases) {
        Variant converted;
        ASSERT_EQ(VariantChangeType(&converted, &c.value, VARIANT_NOUSEROVERRIDE, VT_BSTR), S_OK)
            << "vt " << c.value.vt;
        ASSERT_EQ(converted.vt, VT_BSTR);
        EXPECT_EQ(BstrView(converted.bstrVal), c.text) << "vt " << c.value.vt;
        VariantClear(&converted);
    }
}

TEST(VariantText, DoublesMatchCsPercent15G)
{
    // The fixed values sit where the format changes. 999999999999999 has 15 digits and stays
    // plain, 1e15 needs 16 and becomes 1E+15, and 1e15 - 0.5 rounds up to that same text. At the
    // small end 1e-4 is 0.0001 but 1e-5 is 1E-05.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1e15,
                                  1e16,
                                  12.0,
                                  -7.0,
                                  999999999999999.0,
                                  -999999999999999.0,
                                  1e15 - 0.5,
                                  9007199254740993.0,
                                  123456789012345.6,
                                  1e-5,
                                  1e-4,
                                  0.5e-300,
                                  1.7976931348623157e308,
                                  5e-324,
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity()};
    // The seed is fixed, so each run tests the same numbers and a failure can be repeated.
    std::mt19937_64 random(20240105);
    for (int i = 0; i < 20000; ++i) {
        // Random bits taken as a double reach every range of exponents, which random numbers from
        // an interval would hardly do.
        const std::uint64_t bits = random();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        if (!std::isnan(d))
            values.push_back(d);
        // The shift leaves 44 bits, at most 17592186044415, and the division turns them into a
        // number with up to three decimals, much like an amount typed into a cell.
        values.push_back(static_cast<double>(static_cast<std::int64_t>(bits >> 20)) / 1000.0);
        // Whole numbers of every length up to 17 digits, signed.
        values.push_back(static_cast<double>(static_cast<std::int64_t>(bits) >> (i % 64)));
    }
    for (double d : values) {
        // The C library is the reference. Its longest text here has a sign, 15 digits, a point and
        // an exponent like E+308, 22 characters in all, so 64 is ample.
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.15G", d);
        const Variant value = MakeDouble(d);
        std::u16string text;
        ASSERT_EQ(VariantToText(&value, text, 255), S_OK);
        ASSERT_EQ(ToUtf8(text), expected) << d;
    }
}

TEST(VariantText, TextWithoutAPlatformStringIsCutAndLeftAloneOnFailure)
{
    const std::int64_t before = LiveStringCount();
    // 300 letters against a limit of 255: the text is cut and the call still succeeds.
    Variant text = MakeString(std::u16string(300, u'a'));
    std::u16string out = u"old";
    ASSERT_EQ(VariantToText(&text, out, 255), S_OK);
    EXPECT_EQ(out, std::u16string(255, u'a'));
    // An empty value has a text, the empty one, so it replaces the old content. That is a success,
    // unlike the error further down, which has no text and must leave out as it was.
    const Variant empty;
    ASSERT_EQ(VariantToText(&empty, out, 255), S_OK);
    EXPECT_EQ(out, u"");
    out = u"old";
    const Variant error = MakeError(E_FAIL);
    EXPECT_EQ(VariantToText(&error, out, 255), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(out, u"old");
    VariantClear(&text);
    EXPECT_EQ(LiveStringCount(), before);
}

TEST(VariantText, ValuesWithoutTextFailAndLeaveTheDestination)
{
    Probe probe;
    Variant null;
    null.vt = VT_NULL;
    Variant array;
    array.vt = VT_ARRAY | VT_VARIANT;
    array.parray = SafeArrayCreate(1, 2);
    struct Case
    {
        Variant value;
        HRESULT expected;
    };
    // The cases are bit copies and own nothing, so the array is destroyed once, after the loop.
    // The two date limits lie one day outside the range that converts: 2958465 is 9999-12-31 and
    // -657434 is 0100-01-01.
    const Case cases[] = {
        {null, DISP_E_TYPEMISMATCH},
        {MakeDispatch(&probe), DISP_E_TYPEMISMATCH},
        {array, DISP_E_TYPEMISMATCH},
        {MakeError(static_cast<SCODE>(0x800A0001u)), DISP_E_TYPEMISMATCH},
        {MakeError(E_FAIL), DISP_E_TYPEMISMATCH},
        {MakeDate(2958466), DISP_E_OVERFLOW},
        {MakeDate(-657435), DISP_E_OVERFLOW},
        {MakeDate(std::numeric_limits<double>::quiet_NaN()), DISP_E_OVERFLOW},
    };
    for (const Case& c : cases) {
        // The 5 is a marker: a conversion that cleared or half wrote its destination before
        // failing would change it.
        Variant dest = MakeInt(5);
        EXPECT_EQ(VariantChangeType(&dest, &c.value, 0, VT_BSTR), c.expected) << c.value.vt;
        EXPECT_TRUE(SameBits(dest, MakeInt(5)));
    }
    // Even an int asked to become an int is refused, so a caller cannot use this call as a general
    // conversion.
    Variant twelve = MakeInt(12);
    EXPECT_EQ(VariantChangeType(&twelve, &twelve, 0, VT_I4), DISP_E_TYPEMISMATCH);
    SafeArrayDestroy(array.parray);
}

TEST(VariantText, InPlaceConversionFreesNothingItShouldNotAndLeaksNothing)
{
    const std::int64_t before = LiveStringCount();
    Variant text = MakeString(u"kept");
    BSTR original = text.bstrVal;
    ASSERT_EQ(VariantChangeType(&text, &text, 0, VT_BSTR), S_OK);
    EXPECT_EQ(text.bstrVal, original); // text stays the very same string
    Variant number = MakeDouble(2.5);
    // Source and destination are the same value here, so the number has to be read before the new
    // string is stored over it.
    ASSERT_EQ(VariantChangeType(&number, &number, 0, VT_BSTR), S_OK);
    EXPECT_EQ(BstrView(number.bstrVal), u"2.5");
    // Into another value that held a string: that string is freed, the source kept.
    Variant copy = MakeString(u"old");
    ASSERT_EQ(VariantChangeType(&copy, &text, 0, VT_BSTR), S_OK);
    EXPECT_EQ(BstrView(copy.bstrVal), u"kept");
    EXPECT_NE(copy.bstrVal, text.bstrVal);
    // Three strings are left to free: the kept one, its copy and 2.5. Had the conversion not freed
    // the old text, the count would stay one too high.
    VariantClear(&text);
    VariantClear(&number);
    VariantClear(&copy);
    EXPECT_EQ(LiveStringCount(), before);
}

TEST(Variants, ClearAndCopyOwnWhatTheyHold)
{
    const std::int64_t before = LiveStringCount();
    auto* probe = new Probe; // one reference
    probe->AddRef();         // and ours, to watch it

    Variant array;
    array.vt = VT_ARRAY | VT_VARIANT;
    // Two by two gives four elements. Filling the first and the last shows that copying and
    // clearing walk the whole array.
    array.parray = SafeArrayCreate(2, 2);
    array.parray->data[0] = MakeString(u"a");
    array.parray->data[3] = MakeDispatch(probe); // the array owns the first reference
    Variant copy;
    ASSERT_EQ(VariantCopy(&copy, &array), S_OK);
    EXPECT_NE(copy.parray, array.parray);
    EXPECT_NE(copy.parray->data[0].bstrVal, array.parray->data[0].bstrVal);
    // One string in each array: the copy made its own instead of sharing the pointer.
    EXPECT_EQ(LiveStringCount(), before + 2);
    EXPECT_EQ(probe->AddRef(), 4u); // ours, the array's, the copy's, this one
    probe->Release();

    // The references go down step by step: three before this call, two once the array is cleared,
    // one once the copy is cleared, and none after the last Release.
    VariantClear(&array);
    EXPECT_EQ(array.vt, VT_EMPTY);
    VariantClear(&copy);
    EXPECT_EQ(LiveStringCount(), before);
    EXPECT_EQ(probe->Release(), 0u); // ours was the last
}

TEST(MemberNames, CompareWithoutAsciiCase)
{
    EXPECT_TRUE(MemberNameEquals(u"Worksheets", u"WORKSHEETS"));
    EXPECT_TRUE(MemberNameEquals(u"value", u"Value"));
    EXPECT_FALSE(MemberNameEquals(u"Value", u"Values"));
    EXPECT_FALSE(MemberNameEquals(u"Sheets", u"Worksheets"));
    // The two letters here, C4 and E4, and the two brackets below, 5B and 7B, differ by 0x20 just
    // like an ASCII letter and its other case. Folding that bit without first checking for a
    // letter would make them equal.
    EXPECT_FALSE(MemberNameEquals(u"\u00C4", u"\u00E4")); // only ASCII folds
    EXPECT_FALSE(MemberNameEquals(u"[", u"{"));           // neighbours of the letters do not
}

TEST(ThreadState, ErrorInfoAndInitialisationArePerThread)
{
    SetErrorInfo(u"main reason");
    std::u16string seenElsewhere = u"unset";
    HRESULT firstThere = E_FAIL, secondThere = E_FAIL;
    std::thread other([&] {
        seenElsewhere = GetErrorInfo();
        firstThere = CoInitialize();
        secondThere = CoInitialize();
        // Two calls, because the initialisation that answered S_FALSE counts too and needs its own
        // counterpart.
        CoUninitialize();
        CoUninitialize();
    });
    // The lambda writes to locals of this test, so they may be read only after the join.
    other.join();
    EXPECT_EQ(seenElsewhere, u"");
    EXPECT_EQ(firstThere, S_OK);
    EXPECT_EQ(secondThere, S_FALSE);
    EXPECT_EQ(GetErrorInfo(), u"main reason");
    EXPECT_EQ(GetErrorInfo(), u""); // taking it forgets it
    SetErrorInfo(u"x");
    ClearErrorInfo();
    EXPECT_EQ(GetErrorInfo(), u"");

    HRESULT again = E_FAIL;
    std::thread balanced([&] {
        CoInitialize();
        CoUninitialize();
        again = CoInitialize(); // fully uninitialised: a fresh start
        CoUninitialize();
    });
    balanced.join();
    EXPECT_EQ(again, S_OK);
}

TEST(Servers, AreCreatedByProgIdFromTheRegistry)
{
    // Starts as a pointer that is not null, so the null found afterwards must have been written by
    // the failing call.
    IDispatch* out = reinterpret_cast<IDispatch*>(0x1);
    EXPECT_EQ(CreateServer(u"Velmora.Test.Nothing", &out), CO_E_CLASSSTRING);
    EXPECT_EQ(out, nullptr);

    int made = 0;
    // made counts the runs of this factory. It ends at 1: registering does not run it, one
    // creation does, and after the replacement it is not used again.
    RegisterServer(u"Velmora.Test.Probe", [&]() -> IDispatch* {
        ++made;
        return new Probe;
    });
    ASSERT_EQ(CreateServer(u"velmora.test.PROBE", &out), S_OK); // ProgIDs ignore case
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Release(), 0u); // a new server comes with exactly one reference

    RegisterServer(u"Velmora.Test.Probe", [] { return static_cast<IDispatch*>(nullptr); });
    EXPECT_TRUE(Failed(CreateServer(u"Velmora.Test.Probe", &out))); // replaced; and it failed
    EXPECT_EQ(out, nullptr);
    UnregisterServer(u"Velmora.Test.Probe");
    EXPECT_EQ(CreateServer(u"Velmora.Test.Probe", &out), CO_E_CLASSSTRING);
    EXPECT_EQ(made, 1);
}

TEST(Invoke, NullObjectOrUnknownNameFailsBeforeInvoke)
{
    // The 7 must survive each failing call of this test, those without an object and the one with
    // an unknown name.
    Variant result = MakeInt(7);
    EXPECT_FALSE(InvokeAutomation(DISPATCH_PROPERTYGET, &result, nullptr, u"Value", 0));
    EXPECT_FALSE(InvokeAutomationById(DISPATCH_PROPERTYGET, &result, nullptr, 7, 0));
    EXPECT_TRUE(SameBits(result, MakeInt(7)));

    Probe probe;
    EXPECT_FALSE(InvokeAutomation(DISPATCH_PROPERTYGET, &result, &probe, u"Nope", 0));
    EXPECT_EQ(probe.lookups, 1);
    EXPECT_EQ(probe.invokes, 0);
    EXPECT_TRUE(SameBits(result, MakeInt(7)));
}

TEST(Invoke, GetWithoutArgumentsPassesAnEmptyArrayAndTheTwoLocales)
{
    Probe probe;
    Variant result;
    ASSERT_TRUE(InvokeAutomation(DISPATCH_PROPERTYGET, &result, &probe, u"value", 0));
    EXPECT_EQ(probe.lookupLocale, LOCALE_USER_DEFAULT);
    EXPECT_EQ(probe.invokeLocale, LOCALE_SYSTEM_DEFAULT);
    EXPECT_EQ(probe.id, 7);
    EXPECT_EQ(probe.flags, DISPATCH_PROPERTYGET);
    EXPECT_TRUE(probe.hadArray);
    EXPECT_EQ(probe.argCount, 0u);
    EXPECT_TRUE(probe.named.empty());
    EXPECT_EQ(result.lVal, 42);

    // The Probe's lookup never gives out 0x76, but its Invoke takes any id, so this shows that the
    // id is passed on unchanged.
    ASSERT_TRUE(InvokeAutomationById(DISPATCH_METHOD, nullptr, &probe, 0x76, 0));
    EXPECT_EQ(probe.lookups, 1); // by id: no lookup
    EXPECT_EQ(probe.id, 0x76);
    EXPECT_EQ(probe.flags, DISPATCH_METHOD);
    EXPECT_EQ(probe.invokeLocale, LOCALE_SYSTEM_DEFAULT);
}

TEST(Invoke, ArgumentsAreCopiedBitForBitInTheOrderGivenAndStayTheCallers)
{
    const std::int64_t before = LiveStringCount();
    Probe probe;
    Probe argumentObject;
    const Variant text = MakeString(u"B3:B3");
    const Variant object = MakeDispatch(&argumentObject);
    // A property put marks its value with one named argument, DISPID_PROPERTYPUT. The method call
    // below has none.
    ASSERT_TRUE(InvokeAutomation(DISPATCH_PROPERTYPUT, nullptr, &probe, u"Value", 1, text));
    EXPECT_EQ(probe.argCount, 1u);
    ASSERT_EQ(probe.named, std::vector<DISPID>{DISPID_PROPERTYPUT});
    EXPECT_TRUE(SameBits(probe.args[0], text));
    EXPECT_EQ(probe.args[1].vt, VT_EMPTY); // the spare element

    ASSERT_TRUE(
        InvokeAutomationById(DISPATCH_METHOD, nullptr, &probe, 1, 3, MakeInt(1), text, object));
    ASSERT_EQ(probe.argCount, 3u);
    // The arguments arrive first to last. COM's own argument array runs the other way, so an
    // object written for this layer must not read them in reverse.
    EXPECT_TRUE(SameBits(probe.args[0], MakeInt(1)));
    EXPECT_TRUE(SameBits(probe.args[1], text));
    EXPECT_TRUE(SameBits(probe.args[2], object));
    EXPECT_TRUE(probe.named.empty());

    // More than the inline room: the heap array behaves the same.
    ASSERT_TRUE(InvokeAutomationById(DISPATCH_METHOD, nullptr, &probe, 1, 6, MakeInt(1), MakeInt(2),
                                     MakeInt(3), MakeInt(4), MakeInt(5), MakeInt(6)));
    ASSERT_EQ(probe.argCount, 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(probe.args[i].lVal, i + 1);
    EXPECT_EQ(probe.args[6].vt, VT_EMPTY);

    // No reference taken, nothing freed: the string is still the caller's to free.
    EXPECT_EQ(argumentObject.AddRef(), 2u);
    argumentObject.Release();
    EXPECT_EQ(BstrView(text.bstrVal), u"B3:B3");
    EXPECT_EQ(LiveStringCount(), before + 1);
    // text is const, so its string is freed directly instead of through VariantClear.
    SysFreeString(text.bstrVal);
}

TEST(Invoke, AKeptMemberIsLookedUpOnceUntilForgottenAndAFailedLookupIsNotKept)
{
    Probe probe;
    MemberId value(u"VALUE");
    for (int i = 0; i < 3; ++i) {
        Variant result;
        ASSERT_TRUE(InvokeAutomation(DISPATCH_PROPERTYPUT, &result, &probe, value, 1, MakeInt(i)));
        EXPECT_EQ(probe.id, 7);
        EXPECT_EQ(probe.flags, DISPATCH_PROPERTYPUT);
        EXPECT_EQ(probe.args[0].lVal, i);
        ASSERT_EQ(probe.named, std::vector<DISPID>{DISPID_PROPERTYPUT});
        EXPECT_EQ(probe.invokeLocale, LOCALE_SYSTEM_DEFAULT);
    }
    EXPECT_EQ(probe.lookups, 1);
    EXPECT_EQ(probe.lookupLocale, LOCALE_USER_DEFAULT);
    // Forgetting drops the kept id, so the next call has to ask the object again and the lookups
    // go from 1 to 2.
    value.Forget();
    ASSERT_TRUE(InvokeAutomation(DISPATCH_PROPERTYGET, nullptr, &probe, value, 0));
    EXPECT_EQ(probe.lookups, 2);
    // An argument given but not counted is not passed: the spare lies where it was.
    ASSERT_TRUE(
        InvokeAutomation(DISPATCH_PROPERTYGET, nullptr, &probe, value, 1, MakeInt(8), MakeInt(9)));
    ASSERT_EQ(probe.argCount, 1u);
    EXPECT_EQ(probe.args[0].lVal, 8);
    EXPECT_EQ(probe.args[1].vt, VT_EMPTY);

    MemberId unknown(u"Cells");
    const int invokes = probe.invokes;
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(InvokeAutomation(DISPATCH_PROPERTYGET, nullptr, &probe, unknown, 0));
        EXPECT_EQ(LastInvokeResult(), DISP_E_UNKNOWNNAME);
    }
    // Two lookups before, and one more for each of the two failed calls: a failure is not
    // remembered, so a member that appears later can still be found.
    EXPECT_EQ(probe.lookups, 4);
    EXPECT_EQ(probe.invokes, invokes);
    // Bad calls fail before any lookup, as calls by name do.
    MemberId fresh(u"Value");
    EXPECT_FALSE(InvokeAutomation(DISPATCH_PROPERTYGET, nullptr, nullptr, fresh, 0));
    EXPECT_EQ(LastInvokeResult(), E_INVALIDARG);
    EXPECT_FALSE(InvokeAutomation(DISPATCH_METHOD, nullptr, &probe, fresh, 1));
    // Still 4: neither the null object nor the count of 1 without an argument led to a lookup of
    // fresh.
    EXPECT_EQ(probe.lookups, 4);
}

TEST(Invoke, ResultFollowsTheStatusAndBadCountsNeverReachTheObject)
{
    Probe probe;
    // S_FALSE is a success code in COM, so the call counts as done; DISP_E_EXCEPTION below is a
    // failure code.
    probe.answer = S_FALSE;
    EXPECT_TRUE(InvokeAutomationById(DISPATCH_METHOD, nullptr, &probe, 1, 0));
    probe.answer = DISP_E_EXCEPTION;
    EXPECT_FALSE(InvokeAutomationById(DISPATCH_METHOD, nullptr, &probe, 1, 0));
    EXPECT_FALSE(InvokeAutomation(DISPATCH_METHOD, nullptr, &probe, u"Value", 0));
    const int invokes = probe.invokes;

    probe.answer = S_OK;
    // One argument for a count of 2, none for 1, a negative count and a null array for 1 all fail
    // before Invoke. Too many arguments are a different matter: the surplus is left out and the
    // call goes through.
    EXPECT_FALSE(InvokeAutomationById(DISPATCH_METHOD, nullptr, &probe, 1, 2, MakeInt(1)));
    EXPECT_FALSE(InvokeAutomation(DISPATCH_METHOD, nullptr, &probe, u"Value", 1));
    EXPECT_FALSE(InvokeAutomationById(DISPATCH_METHOD, nullptr, &probe, 1, -1));
    EXPECT_FALSE(InvokeAutomationByIdArgs(DISPATCH_METHOD, nullptr, &probe, 1, 1, nullptr));
    EXPECT_EQ(probe.invokes, invokes);
}

} // namespace
} // namespace velmora::automation
