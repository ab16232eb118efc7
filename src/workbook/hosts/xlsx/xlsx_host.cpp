/*
 * Answers automation calls on xlsx workbooks through a tree of dispatch objects. A call enters
 * HostObject::Invoke, is checked against the object's member table and reaches the class's
 * Dispatch wrapped in a Call. The application and its collections lead to workbooks and sheets; a
 * sheet parses range text into a RangeRef, and the range reads or writes the Workbook cell by
 * cell. HostState is shared by the application and its workbook collection, OpenBook by the
 * objects below them. Quitting marks the books closed, so workbook, sheet and range objects still
 * held afterwards fail.
 */
#include "workbook/hosts/xlsx/xlsx_host.h"

#include "common/text.h"
#include "workbook/hosts/workbook_save.h"
#include "workbook/hosts/xlsx/xlsx_text.h"
#include "workbook/hosts/xlsx/xlsx_workbook.h"

#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velmora::xlsx {

using namespace automation;

namespace {

// Dispatch ids of the members named only by name in the link.
constexpr DISPID kDispItem = DISPID_VALUE;
// Invoke finds a member by comparing ids, so two members of one table must not share a value.
constexpr DISPID kDispWorkbooks = 0x10001;
constexpr DISPID kDispSheets = 0x10002;
constexpr DISPID kDispWorksheets = 0x10003;
constexpr DISPID kDispSave = 0x10004;
constexpr DISPID kDispQuit = 0x10005;
constexpr DISPID kDispOpen = 0x10006;
constexpr DISPID kDispRange = 0x10007;
constexpr DISPID kDispValue = 0x10008;
constexpr DISPID kDispSaved = hosts::kDispSaved;

// A multi-cell Value gives an array; beyond this many cells it is refused, as is a put into
// more cells than a designer would ever fill at once.
constexpr std::uint64_t kMaxArrayCells = 1u << 18;
constexpr std::uint64_t kMaxPutCells = 10000;

// GetIDsOfNames turns the name into the id; Invoke only checks that the id is in the table.
struct Member
{
    const char16_t* name;
    DISPID id;
};

// The member every cell read and write asks for comes first: Invoke looks the id up in order.
constexpr Member kRangeMembers[] = {{u"Value", kDispValue}, {u"Address", kDispAddress}};
// A table also decides what Invoke lets through, and the Dispatch methods rely on that: their last
// branch takes whichever member is left without testing its id. A member added to a table needs
// its own branch there first.
constexpr Member kWorksheetMembers[] = {
    {u"Range", kDispRange}, {u"Name", kDispName}, {u"UsedRange", kDispUsedRange}};
// A sheet that is no worksheet has only a name; Range and UsedRange are unknown to it.
constexpr Member kOtherSheetMembers[] = {{u"Name", kDispName}};
constexpr Member kSheetsMembers[] = {{u"Count", kDispCount}, {u"Item", kDispItem}};
constexpr Member kWorkbookMembers[] = {{u"Name", kDispName},
                                       {u"Sheets", kDispSheets},
                                       {u"Worksheets", kDispWorksheets},
                                       {u"Save", kDispSave},
                                       {u"Saved", kDispSaved}};
constexpr Member kWorkbooksMembers[] = {
    {u"Count", kDispCount}, {u"Item", kDispItem}, {u"Open", kDispOpen}};
constexpr Member kApplicationMembers[] = {{u"Workbooks", kDispWorkbooks},
                                          {u"Sheets", kDispSheets},
                                          {u"Worksheets", kDispWorksheets},
                                          {u"Save", kDispSave},
                                          {u"Quit", kDispQuit}};

// Member names match without regard to ASCII letter case, as automation hosts match them.
bool SameMemberName(const char16_t* name, const char16_t* member)
{
    auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
    // Callers mostly spell the name as the table does: fold only where the units differ.
    for (; *member; ++name, ++member) {
        // A name that ends early fails here at its own terminator, so the loop does not read past
        // it.
        if (*name != *member && fold(*name) != fold(*member))
            return false;
    }
    // A longer name, such as Values against Value, still has units left and does not match.
    return *name == u'\0';
}

// Stores the reason as the automation error info and hands the code back, so a caller can report
// and return in one statement.
HRESULT Fail(HRESULT hr, std::u16string reason)
{
    SetErrorInfo(std::move(reason));
    return hr;
}

HRESULT Fail(const std::string& reason)
{
    return Fail(DISP_E_EXCEPTION, FromUtf8(reason));
}

// One open workbook, shared by every object that refers to it; closed when the application
// quits, after which those objects fail.
struct OpenBook
{
    std::unique_ptr<Workbook> book;
    // Set when the application closes its books. The Workbook itself lives until the last object
    // holding this struct is gone, so a late call finds the flag and not a dangling pointer.
    bool closed = false;
};

// Shared, so that a Workbooks collection held past Quit still sees the quit flag.
struct HostState
{
    bool quit = false;
    std::vector<std::shared_ptr<OpenBook>> books;
    // The workbook last opened, or asked for again, through Open. The application's own Sheets,
    // Worksheets and Save work on it; it is null before the first Open and after closing.
    std::shared_ptr<OpenBook> active;
};

// One Invoke as Dispatch sees it. The parameters and the result are borrowed, so a Call must not
// be kept after Dispatch returns.
struct Call
{
    std::uint16_t flags;
    DispParams* params;
    Variant* result;

    // Property reads and method calls are treated alike, so Range or Item works with either flag.
    // Save and Quit test the method flag themselves.
    bool Get() const { return flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD); }
    bool Put() const { return flags & DISPATCH_PROPERTYPUT; }
    std::uint32_t Count() const { return params->argCount; }
    // Count has to be checked first: without arguments there is no element 0.
    const Variant& Arg() const { return params->args[0]; }
    // Takes over the value it is given. When the caller wants no result, the value is cleared
    // here, or its string, array or object would leak; whoever calls Return must therefore not
    // clear it again.
    HRESULT Return(const Variant& value)
    {
        if (!result) {
            Variant unwanted = value;
            return VariantClear(&unwanted), S_OK;
        }
        CopyVariantBits(value, *result);
        return S_OK;
    }
    // Passes one reference on to the caller: a new object's first one, or the one NewRange took
    // for it.
    HRESULT ReturnObject(IDispatch* object) { return Return(MakeDispatch(object)); }
};

// Resolves names and ids against one member table, so a derived Dispatch sees only ids from its
// own table and is left to check flags and arguments.
class HostObject : public DispatchObject
{
public:
    // Only a span is kept, so the table must outlive the object, as the constexpr tables above do.
    explicit HostObject(std::span<const Member> members) : members_(members) {}

    HRESULT GetIDsOfNames(const char16_t* name, LCID, DISPID* id) override
    {
        if (!name || !id)
            return E_POINTER;
        // A caller asks for the same member again and again: the last one found is tried
        // first.
        if (SameMemberName(name, members_[lastFound_].name)) {
            *id = members_[lastFound_].id;
            return S_OK;
        }
        for (std::size_t i = 0; i < members_.size(); ++i) {
            if (SameMemberName(name, members_[i].name)) {
                lastFound_ = i;
                *id = members_[i].id;
                return S_OK;
            }
        }
        *id = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }

    HRESULT Invoke(DISPID id, LCID, std::uint16_t flags, DispParams* params,
                   Variant* result) override
    {
        // An empty parameter block stands in for a null one, which spares each Dispatch the test.
        if (!params) {
            DispParams none;
            return InvokeWith(id, flags, none, result);
        }
        return InvokeWith(id, flags, *params, result);
    }

protected:
    virtual HRESULT Dispatch(DISPID id, Call& call) = 0;

private:
    HRESULT InvokeWith(DISPID id, std::uint16_t flags, DispParams& params, Variant* result)
    {
        if (params.argCount > 0 && !params.args)
            return E_INVALIDARG;
        // An id from another object's table ends in "member not found", for example Quit's id sent
        // to a range.
        for (const Member& member : members_) {
            if (member.id == id) {
                Call call{flags, &params, result};
                return Dispatch(id, call);
            }
        }
        return DISP_E_MEMBERNOTFOUND;
    }

    std::span<const Member> members_; // never empty
    // Index into members_. Zero is valid before any lookup because the table has at least one
    // entry.
    std::size_t lastFound_ = 0;
};

// "2", "$2": a row alone.
bool ParseWholeRow(std::string_view part, std::uint32_t& row)
{
    if (!part.empty() && part[0] == '$')
        part.remove_prefix(1);
    std::uint32_t column = 0;
    // Borrows the cell parser by adding a column: "12" is read as "A12", so the row limit is
    // tested in one place. The digit test must come first, or "B2" would become "AB2" and read as
    // a cell.
    return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos &&
           ParseCellRef("A" + std::string(part), row, column);
}

// "C", "$C": a column alone.
bool ParseWholeColumn(std::string_view part, std::uint32_t& column)
{
    if (!part.empty() && part[0] == '$')
        part.remove_prefix(1);
    std::uint32_t row = 0;
    constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // The same with a row added: "C" is read as "C1". Without the letter test "C2" would become
    // "C21" and pass as column C.
    return !part.empty() && part.find_first_not_of(kLetters) == std::string_view::npos &&
           ParseCellRef(std::string(part) + "1", row, column);
}

// "B3", "$A$1:$C$5", "1:1", "$2:$4", "A:A".
struct RangeRef
{
    // The rect alone cannot tell 1:1 from A1:XFD1. The shape keeps them apart for the address text
    // and for puts, which refuse whole rows and columns.
    enum class Shape { Cells, Rows, Columns };
    Shape shape = Shape::Cells;
    // Bounds are 1-based and inclusive. Sizes are computed as last - first + 1 in unsigned
    // numbers, so first must not exceed last; that is why parsed pairs go through Normalize.
    CellRect rect;
};

// Whole rows and columns ("1:1", "$A:$C"); anything else is refused.
std::optional<RangeRef> ParseLineRange(std::u16string_view text)
{
    // The longest reference is "$XFD$1048576:$XFD$1048576".
    char ascii[32];
    if (text.size() >= sizeof ascii)
        return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Refused and not cut to a byte: U+0141 would otherwise turn into 0x41, an "A".
        if (text[i] > 0x7F)
            return std::nullopt;
        ascii[i] = static_cast<char>(text[i]);
    }
    std::string_view view(ascii, text.size());
    std::size_t colon = view.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    std::string_view first = view.substr(0, colon);
    std::string_view second = view.substr(colon + 1);
    RangeRef ref;
    CellRect& r = ref.rect;
    // A half-failed attempt may leave a bound behind in r, but a branch that succeeds has set all
    // four. A mixed pair such as "1:C" matches neither branch.
    if (ParseWholeRow(first, r.firstRow) && ParseWholeRow(second, r.lastRow)) {
        ref.shape = RangeRef::Shape::Rows;
        r.firstColumn = 1;
        r.lastColumn = kMaxColumn;
    } else if (ParseWholeColumn(first, r.firstColumn) && ParseWholeColumn(second, r.lastColumn)) {
        ref.shape = RangeRef::Shape::Columns;
        r.firstRow = 1;
        r.lastRow = kMaxRow;
    } else {
        return std::nullopt;
    }
    Normalize(r);
    return ref;
}

// Shorter than a call of std::char_traits<char16_t>::compare for a dozen units.
bool SameUnits(const char16_t* a, const char16_t* b, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

// The link's own shape, one cell named twice ("B3:B3") in capitals without "$", read and
// compared with its twin in one pass. Anything else, a cell past the sheet's end too, is left
// to the general parse.
bool ParseSameCellTwice(std::u16string_view text, CellRect& r)
{
    // The text must be twice the cell plus a colon: "B3:B3" has 5 units, so half is 2, the colon
    // stands at index 2 and the twin starts at 3.
    const std::size_t half = text.size() / 2;
    if (text.size() % 2 == 0 || half < 2 || text[half] != u':')
        return false;
    const char16_t* const cell = text.data();
    const char16_t* const twin = cell + half + 1;
    std::uint32_t column = 0, row = 0;
    std::size_t i = 0;
    for (; i < half; ++i) {
        // The cast to 16 bits wraps units below "A" to large numbers, so one comparison rules out
        // both sides: for "3", 0x33 - 0x41 becomes 0xFFF2.
        const std::uint32_t letter = static_cast<char16_t>(cell[i] - u'A');
        if (letter >= 26)
            break;
        if (cell[i] != twin[i])
            return false;
        // Letters count in base 26 from A = 1: "AB" gives 1, then 1 * 26 + 2 = 28.
        column = column * 26 + letter + 1;
    }
    const std::size_t letters = i;
    for (; i < half; ++i) {
        const std::uint32_t digit = static_cast<char16_t>(cell[i] - u'0');
        if (digit >= 10 || cell[i] != twin[i])
            return false;
        row = row * 10 + digit;
    }
    // Lengths are tested after the loops. A long run may wrap the unsigned sums, but more than
    // three letters or seven digits is refused whatever they hold.
    const std::size_t digits = half - letters;
    if (letters == 0 || letters > 3 || digits == 0 || digits > 7 || row == 0 || row > kMaxRow ||
        column > kMaxColumn)
        return false;
    r = CellRect{row, column, row, column};
    return true;
}

// Tries the cheapest reading first: one cell named twice, one cell, a pair of corners, and last
// whole rows or columns. What a failed attempt leaves in ref is not used, since ParseLineRange
// fills a RangeRef of its own.
std::optional<RangeRef> ParseRangeText(std::u16string_view text)
{
    // Cells straight from the text: the link names every cell it reads ("B3:B3").
    RangeRef ref;
    CellRect& r = ref.rect;
    if (ParseSameCellTwice(text, r))
        return ref;
    // The result is the number of units read, zero for no cell. For "B3:C5" it is 2, and the
    // second corner starts at index 3.
    if (std::size_t end = ParseCellRefPrefix(text, r.firstRow, r.firstColumn)) {
        if (end == text.size()) {
            r.lastRow = r.firstRow;
            r.lastColumn = r.firstColumn;
            return ref;
        }
        if (text[end] == u':') {
            std::u16string_view second = text.substr(end + 1);
            // A twin in another spelling, such as "$B$3:$B$3", needs no second parse either.
            if (second.size() == end && SameUnits(second.data(), text.data(), end)) {
                r.lastRow = r.firstRow;
                r.lastColumn = r.firstColumn;
                return ref;
            }
            // Empty text must be ruled out: zero units read equals its size, so "B3:" would pass
            // without a second corner.
            if (ParseCellRefPrefix(second, r.lastRow, r.lastColumn) == second.size() &&
                !second.empty()) {
                Normalize(r);
                return ref;
            }
        }
    }
    return ParseLineRange(text);
}

// Writes the absolute form: $B$3 for one cell, $B$3:$C$5 for a block. A single whole row or column
// is still written as a pair, such as $2:$2.
std::u16string AddressText(const RangeRef& ref)
{
    const CellRect& r = ref.rect;
    std::string text;
    switch (ref.shape) {
    case RangeRef::Shape::Rows:
        text = "$" + std::to_string(r.firstRow) + ":$" + std::to_string(r.lastRow);
        break;
    case RangeRef::Shape::Columns:
        text = "$" + ColumnLetters(r.firstColumn) + ":$" + ColumnLetters(r.lastColumn);
        break;
    case RangeRef::Shape::Cells:
        text = "$" + ColumnLetters(r.firstColumn) + "$" + std::to_string(r.firstRow);
        if (r.lastRow != r.firstRow || r.lastColumn != r.firstColumn)
            text += ":$" + ColumnLetters(r.lastColumn) + "$" + std::to_string(r.lastRow);
        break;
    }
    return FromUtf8(text);
}

// Shared checks of every object that works on a workbook.
class BookObject : public HostObject
{
protected:
    BookObject(std::shared_ptr<OpenBook> book, std::span<const Member> members)
        : HostObject(members), book_(std::move(book))
    {}
    // A derived Dispatch calls this before anything else. Without it, an object kept past Quit
    // would go on reading and changing a workbook the application has let go.
    HRESULT CheckOpen() const
    {
        return book_->closed ? Fail(E_FAIL, u"the workbook is no longer open") : S_OK;
    }
    Workbook& book() const { return *book_->book; }
    std::shared_ptr<OpenBook> book_;
};

// Holds where the cells are, not what is in them, so each Value call goes to the workbook anew.
class RangeObject : public BookObject
{
public:
    RangeObject(std::shared_ptr<OpenBook> book, std::size_t sheet, RangeRef ref)
        : BookObject(std::move(book), kRangeMembers), sheet_(sheet), ref_(ref)
    {}
    // Lets SheetObject point a range that nobody else holds at other cells of the same sheet.
    void Reset(RangeRef ref) { ref_ = ref; }

protected:
    HRESULT Dispatch(DISPID id, Call& call) override
    {
        if (HRESULT hr = CheckOpen(); Failed(hr))
            return hr;
        // Address checks its own flags, so it goes before the put test. Past this line the id can
        // only be Value.
        if (id == kDispAddress)
            return Address(call);
        if (call.Put())
            return PutValue(call);
        if (!call.Get())
            return DISP_E_MEMBERNOTFOUND;
        if (call.Count() != 0)
            return DISP_E_BADPARAMCOUNT;
        const CellRect& r = ref_.rect;
        // One cell gives a plain value and a larger range an array, so B3 and B3:B4 answer with
        // different types.
        if (r.firstRow != r.lastRow || r.firstColumn != r.lastColumn)
            return GetValues(call);
        Variant value;
        std::string error;
        if (!book().GetValue(sheet_, r.firstRow, r.firstColumn, value, error))
            return Fail(error);
        return call.Return(value);
    }

private:
    // Out of line, as the many cells' Value and the puts: a cell read keeps few registers.
    [[gnu::noinline]] HRESULT Address(Call& call)
    {
        if (!call.Get())
            return DISP_E_MEMBERNOTFOUND;
        return call.Return(MakeString(AddressText(ref_)));
    }

    [[gnu::noinline]] HRESULT GetValues(Call& call)
    {
        const CellRect& r = ref_.rect;
        std::string error;
        // Kept in 64 bits for the product: a full sheet of 2^20 rows by 2^14 columns is 2^34
        // cells, more than 32 bits hold.
        std::uint64_t rows = r.lastRow - r.firstRow + 1;
        std::uint64_t columns = r.lastColumn - r.firstColumn + 1;
        // Tested before anything is allocated. A:A with 1,048,576 cells is over the limit of
        // 262,144, while 1:1 with 16,384 passes.
        if (rows * columns > kMaxArrayCells)
            return Fail(E_OUTOFMEMORY, u"the range holds too many cells to give as one value");
        SafeArray* array =
            SafeArrayCreate(static_cast<std::uint32_t>(rows), static_cast<std::uint32_t>(columns));
        if (!array)
            return E_OUTOFMEMORY;
        for (std::uint64_t i = 0; i < rows; ++i) {
            for (std::uint64_t j = 0; j < columns; ++j) {
                // Cells lie row after row: in a range three columns wide, i = 1 and j = 2 give
                // index 1 * 3 + 2 = 5.
                Variant& cell = array->data[i * columns + j];
                if (!book().GetValue(sheet_, static_cast<std::uint32_t>(r.firstRow + i),
                                     static_cast<std::uint32_t>(r.firstColumn + j), cell, error)) {
                    // Nothing else owns the array yet, so it is freed here together with the cells
                    // already read.
                    SafeArrayDestroy(array);
                    return Fail(error);
                }
            }
        }
        Variant value;
        value.vt = VT_ARRAY | VT_VARIANT;
        value.parray = array;
        return call.Return(value);
    }

    // Writes one value into each cell of the range. Shape, size and type are checked before the
    // loop, so an argument refused for these leaves the sheet untouched.
    [[gnu::noinline]] HRESULT PutValue(Call& call)
    {
        if (call.Count() != 1)
            return DISP_E_BADPARAMCOUNT;
        if (ref_.shape != RangeRef::Shape::Cells)
            return Fail(E_INVALIDARG, u"values are written into cells, not into whole rows or "
                                      u"columns");
        const CellRect& r = ref_.rect;
        std::uint64_t cells =
            std::uint64_t(r.lastRow - r.firstRow + 1) * (r.lastColumn - r.firstColumn + 1);
        if (cells > kMaxPutCells)
            return Fail(E_INVALIDARG, u"the range holds too many cells to fill at once");
        const Variant& arg = call.Arg();
        CellInput input;
        switch (arg.vt) {
        // Text goes to SetText in the loop and makes no use of input. An empty or null argument
        // passes input on in its default state.
        case VT_BSTR:
            break;
        case VT_EMPTY:
        case VT_NULL:
            break;
        case VT_I4:
            input.kind = CellInput::Kind::Number;
            input.number = arg.lVal;
            break;
        case VT_R8:
            // NaN and the infinities are refused before a cell is written.
            if (!std::isfinite(arg.dblVal))
                return DISP_E_TYPEMISMATCH;
            input.kind = CellInput::Kind::Number;
            input.number = arg.dblVal;
            break;
        case VT_BOOL:
            input.kind = CellInput::Kind::Boolean;
            // VARIANT_TRUE is -1, but a caller that sends 1 is taken as true as well.
            input.boolean = arg.boolVal != VARIANT_FALSE;
            break;
        // Arrays end here too: a put fills the range with one value and does not spread several
        // over it.
        default:
            return DISP_E_TYPEMISMATCH;
        }
        std::string error;
        for (std::uint32_t row = r.firstRow; row <= r.lastRow; ++row) {
            for (std::uint32_t column = r.firstColumn; column <= r.lastColumn; ++column) {
                bool ok = arg.vt == VT_BSTR
                              ? book().SetText(sheet_, row, column, BstrView(arg.bstrVal), error)
                              : book().SetValue(sheet_, row, column, input, error);
                // Stops at the first cell that fails; those before it keep their new value.
                if (!ok)
                    return Fail(error);
            }
        }
        return S_OK;
    }

    std::size_t sheet_;
    RangeRef ref_;
};

class SheetObject : public BookObject
{
public:
    // The sheet's kind picks the member table once, for the object's lifetime. The pointer is
    // copied into the base and not moved, because the second argument reads it too and C++ does
    // not fix which of the two is evaluated first.
    SheetObject(std::shared_ptr<OpenBook> book, std::size_t sheet)
        : BookObject(book, book->book->Kind(sheet) == SheetKind::Worksheet
                               ? std::span<const Member>(kWorksheetMembers)
                               : std::span<const Member>(kOtherSheetMembers)),
          sheet_(sheet)
    {}
    // Gives up only the sheet's own reference; a range still held by a caller lives on.
    ~SheetObject() override
    {
        if (spare_)
            spare_->Release();
    }

protected:
    HRESULT Dispatch(DISPID id, Call& call) override
    {
        if (HRESULT hr = CheckOpen(); Failed(hr))
            return hr;
        if (!call.Get())
            return DISP_E_MEMBERNOTFOUND;
        if (id == kDispRange) {
            // One text names the whole range; two corners given as two arguments are refused as a
            // wrong count.
            if (call.Count() != 1)
                return DISP_E_BADPARAMCOUNT;
            if (call.Arg().vt != VT_BSTR)
                return DISP_E_TYPEMISMATCH;
            auto ref = ParseRangeText(BstrView(call.Arg().bstrVal));
            if (!ref)
                return NoCellReference(call.Arg());
            return call.ReturnObject(NewRange(*ref));
        }
        return id == kDispName ? Name(call) : UsedRange(call);
    }

private:
    // Out of line: a cell read, which asks for Range, keeps few registers.
    [[gnu::noinline]] HRESULT Name(Call& call)
    {
        if (call.Count() != 0)
            return DISP_E_BADPARAMCOUNT;
        return call.Return(MakeString(book().SheetName(sheet_)));
    }

    [[gnu::noinline]] HRESULT UsedRange(Call& call)
    {
        if (call.Count() != 0)
            return DISP_E_BADPARAMCOUNT;
        RangeRef ref;
        bool empty = true;
        std::string error;
        if (!book().GetUsedRange(sheet_, ref.rect, empty, error))
            return Fail(error);
        // An empty sheet answers A1 instead of failing, so a caller can treat the result like that
        // of a filled one.
        if (empty)
            ref.rect = CellRect{1, 1, 1, 1};
        return call.ReturnObject(NewRange(ref));
    }

    [[gnu::noinline]] static HRESULT NoCellReference(const Variant& text)
    {
        return Fail(E_INVALIDARG,
                    u"\"" + std::u16string(BstrView(text.bstrVal)) + u"\" is no cell reference");
    }

    // A cell is read with a range object made and released each time: the last one comes
    // back when nobody else holds it any more.
    RangeObject* NewRange(const RangeRef& ref)
    {
        if (spare_) {
            // AddRef gives the new count. Two means the sheet's reference and the one just taken
            // for the caller, so nobody else would see the cells change under them.
            if (spare_->AddRef() == 2) {
                spare_->Reset(ref);
                return spare_;
            }
            // Somebody still holds this range. The first release returns the reference just taken,
            // the second the sheet's own, and the object stays with its holder.
            spare_->Release();
            spare_->Release();
        }
        spare_ = new RangeObject(book_, sheet_, ref);
        // The new object needs two references: one for spare_ and one for the caller.
        spare_->AddRef();
        return spare_;
    }

    std::size_t sheet_;
    RangeObject* spare_ = nullptr; // holds one reference
};

// Keeps no list of its own: a count or lookup walks the workbook's sheets each time and, for
// Worksheets, skips the other kinds.
class SheetsObject : public BookObject
{
public:
    SheetsObject(std::shared_ptr<OpenBook> book, bool worksheetsOnly)
        : BookObject(std::move(book), kSheetsMembers), worksheetsOnly_(worksheetsOnly)
    {}

    // The sheet an index (1-based, among worksheets only when asked) or a name stands for.
    static HRESULT Item(const std::shared_ptr<OpenBook>& book, bool worksheetsOnly,
                        const Variant& index, Call& call)
    {
        // Checked here as well because the application's Sheets(index) reaches this method without
        // passing through CheckOpen.
        if (book->closed)
            return Fail(E_FAIL, u"the workbook is no longer open");
        const Workbook& workbook = *book->book;
        auto counts = [&](std::size_t i) {
            return !worksheetsOnly || workbook.Kind(i) == SheetKind::Worksheet;
        };
        std::optional<std::size_t> found;
        if (index.vt == VT_BSTR) {
            // Only sheets that count are compared, so Worksheets does not find a sheet of another
            // kind by its name.
            for (std::size_t i = 0; i < workbook.SheetCount() && !found; ++i) {
                if (counts(i) && MemberNameEquals(workbook.SheetName(i), BstrView(index.bstrVal)))
                    found = i;
            }
        } else {
            // The index stays a double: 2.0 is taken as 2, 2.5 is a type mismatch, and a number
            // beyond the integer range just matches no sheet, with no cast to overflow.
            double number = 0;
            if (index.vt == VT_I4)
                number = index.lVal;
            else if (index.vt == VT_R8 && index.dblVal == std::floor(index.dblVal))
                number = index.dblVal;
            else
                return DISP_E_TYPEMISMATCH;
            double seen = 0;
            for (std::size_t i = 0; i < workbook.SheetCount() && !found; ++i) {
                // seen rises only for sheets that count. With a worksheet, a sheet of another kind
                // and a worksheet, Worksheets(2) skips i = 1 and stops at i = 2.
                if (counts(i) && ++seen == number)
                    found = i;
            }
        }
        if (!found)
            return DISP_E_BADINDEX;
        return call.ReturnObject(new SheetObject(book, *found));
    }

protected:
    HRESULT Dispatch(DISPID id, Call& call) override
    {
        if (HRESULT hr = CheckOpen(); Failed(hr))
            return hr;
        if (!call.Get())
            return DISP_E_MEMBERNOTFOUND;
        if (id == kDispCount) {
            std::int32_t count = 0;
            for (std::size_t i = 0; i < book().SheetCount(); ++i)
                count += !worksheetsOnly_ || book().Kind(i) == SheetKind::Worksheet;
            return call.Return(MakeInt(count));
        }
        if (call.Count() != 1)
            return DISP_E_BADPARAMCOUNT;
        return Item(book_, worksheetsOnly_, call.Arg(), call);
    }

private:
    bool worksheetsOnly_;
};

// Sheets or Worksheets of a workbook: the collection, or with an index one sheet of it.
HRESULT SheetsMember(const std::shared_ptr<OpenBook>& book, bool worksheetsOnly, Call& call)
{
    if (!call.Get())
        return DISP_E_MEMBERNOTFOUND;
    if (call.Count() == 0)
        return call.ReturnObject(new SheetsObject(book, worksheetsOnly));
    if (call.Count() != 1)
        return DISP_E_BADPARAMCOUNT;
    // Sheets(2) and Sheets.Item(2) thus end in the same lookup.
    return SheetsObject::Item(book, worksheetsOnly, call.Arg(), call);
}

// AnswerSave gets the arguments and a callback that does the writing. The lambda holds book by
// reference, so it must not be kept beyond this call.
HRESULT SaveBook(OpenBook& book, const Call& call)
{
    return hosts::AnswerSave(call.Count(), call.params->args,
                             [&](bool overwrite, std::string& error, bool& changedOnDisk) {
                                 return book.book->Save(error, overwrite, &changedOnDisk);
                             });
}

class WorkbookObject : public BookObject
{
public:
    explicit WorkbookObject(std::shared_ptr<OpenBook> book)
        : BookObject(std::move(book), kWorkbookMembers)
    {}

protected:
    HRESULT Dispatch(DISPID id, Call& call) override
    {
        if (HRESULT hr = CheckOpen(); Failed(hr))
            return hr;
        switch (id) {
        case kDispName:
            if (!call.Get())
                return DISP_E_MEMBERNOTFOUND;
            return call.Return(MakeString(FromUtf8(book().path().filename().string())));
        case kDispSheets:
        case kDispWorksheets:
            return SheetsMember(book_, id == kDispWorksheets, call);
        case kDispSaved:
            // True when nothing changed since the workbook was opened or last saved.
            if (!call.Get())
                return DISP_E_MEMBERNOTFOUND;
            return call.Return(MakeBool(!book().modified()));
        default:
            // Save is the one id left. It must come as a method call, so a plain property read
            // does not write the file.
            if (!(call.flags & DISPATCH_METHOD))
                return DISP_E_MEMBERNOTFOUND;
            return SaveBook(*book_, call);
        }
    }
};

// The open workbooks in the order they were opened, read from the HostState it shares with the
// application.
class WorkbooksObject : public HostObject
{
public:
    explicit WorkbooksObject(std::shared_ptr<HostState> host)
        : HostObject(kWorkbooksMembers), host_(std::move(host))
    {}

protected:
    HRESULT Dispatch(DISPID id, Call& call) override
    {
        if (host_->quit)
            return Fail(E_FAIL, u"the application has quit");
        if (!call.Get())
            return DISP_E_MEMBERNOTFOUND;
        if (id == kDispCount)
            return call.Return(MakeInt(static_cast<std::int32_t>(host_->books.size())));
        if (call.Count() != 1)
            return DISP_E_BADPARAMCOUNT;
        if (id == kDispItem) {
            // Unlike a sheet, a workbook is picked by integer only; a name or a double is a type
            // mismatch.
            if (call.Arg().vt != VT_I4)
                return DISP_E_TYPEMISMATCH;
            std::int32_t index = call.Arg().lVal;
            // Zero needs the first test: it would pass the size test, and index - 1 would be -1.
            if (index < 1 || static_cast<std::size_t>(index) > host_->books.size())
                return DISP_E_BADINDEX;
            return call.ReturnObject(new WorkbookObject(host_->books[index - 1]));
        }
        return Open(call);
    }

private:
    // Returns the book already open under the same resolved path, or loads it and adds it to the
    // list. Either way it becomes the active one; a failed load leaves the list and the active
    // book as they were.
    HRESULT Open(Call& call)
    {
        if (call.Arg().vt != VT_BSTR)
            return DISP_E_TYPEMISMATCH;
        std::u16string_view text = BstrView(call.Arg().bstrVal);
        if (text.empty())
            return Fail(E_INVALIDARG, u"no workbook path was given");
        std::filesystem::path path(ToUtf8(text));
        std::error_code ec;
        // Brings relative, dotted and linked spellings of one file to the same path, which the
        // comparison below needs. It accepts a path that does not exist, so a missing file is not
        // refused here.
        std::filesystem::path absolute = std::filesystem::weakly_canonical(path, ec);
        if (ec)
            absolute = path;
        // A workbook opened a second time is the one already open, with its changes.
        for (const auto& open : host_->books) {
            // The call sets ec anew for each book; one whose path cannot be resolved is passed
            // over.
            std::filesystem::path known = std::filesystem::weakly_canonical(open->book->path(), ec);
            if (!ec && known == absolute) {
                host_->active = open;
                return call.ReturnObject(new WorkbookObject(open));
            }
        }
        std::string error;
        WorkbookLimits limits;
        auto book = Workbook::Open(absolute, error, limits);
        if (!book)
            return Fail(error);
        auto open = std::make_shared<OpenBook>();
        open->book = std::move(book);
        // Listed only after a successful load, so book is not null in any listed entry and can be
        // used without a test.
        host_->books.push_back(open);
        host_->active = open;
        return call.ReturnObject(new WorkbookObject(open));
    }

    std::shared_ptr<HostState> host_;
};

// The root object: through HostState it holds the open workbooks, and it closes them on Quit or
// when it is destroyed.
class ApplicationObject : public HostObject
{
public:
    ApplicationObject() : HostObject(kApplicationMembers), host_(std::make_shared<HostState>()) {}
    ~ApplicationObject() override { Close(); }

protected:
    HRESULT Dispatch(DISPID id, Call& call) override
    {
        if (host_->quit)
            return Fail(E_FAIL, u"the application has quit");
        switch (id) {
        case kDispWorkbooks:
            if (!call.Get())
                return DISP_E_MEMBERNOTFOUND;
            return call.ReturnObject(new WorkbooksObject(host_));
        case kDispSheets:
        case kDispWorksheets:
            if (!host_->active)
                return Fail(E_FAIL, u"no workbook is open");
            return SheetsMember(host_->active, id == kDispWorksheets, call);
        case kDispSave:
            if (!(call.flags & DISPATCH_METHOD))
                return DISP_E_MEMBERNOTFOUND;
            if (!host_->active)
                return Fail(E_FAIL, u"no workbook is open");
            return SaveBook(*host_->active, call);
        default:
            if (!(call.flags & DISPATCH_METHOD))
                return DISP_E_MEMBERNOTFOUND;
            // Unsaved changes go with the application, as when it quits without asking.
            Close();
            // From here on the application and its Workbooks collection refuse calls, a second
            // Quit included.
            host_->quit = true;
            return S_OK;
        }
    }

private:
    // Marks each book before dropping it: clearing the list alone would leave a book usable
    // through any sheet still held. After Quit the destructor runs this again and finds nothing
    // left to do.
    void Close()
    {
        for (auto& book : host_->books)
            book->closed = true;
        host_->books.clear();
        host_->active.reset();
    }

    std::shared_ptr<HostState> host_;
};

} // namespace

// The object comes with one reference, which the caller has to release.
IDispatch* CreateApplication()
{
    return new ApplicationObject();
}

} // namespace velmora::xlsx
