/*
 * Answers automation calls on a tree of objects (application, workbooks, sheets, ranges) by
 * turning them into operations on a Book. GetIDsOfNames turns a name into an id, Invoke finds that
 * id in the object's own member list, and the object's switch checks flags and arguments before
 * the work is done. Answers leave through Call::Return, which hands over ownership, and refusals
 * leave as an HRESULT, often with a reason set by Fail. The application and its workbooks
 * collection share one Host. The objects of one workbook share its OpenBook, which loses its Book
 * at Quit, so that objects still held fail cleanly.
 */
#include "workbook/hosts/object_model.h"

#include "common/text.h"
#include "workbook/automation/members.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace velmora::hosts {

using namespace automation;
using cells::CellRect;
using cells::RangeRef;

namespace {

// A multi-cell Value gives an array; beyond this many cells it is refused, as is a put into
// more cells than a designer would ever fill at once.
constexpr std::uint64_t kMaxArrayCells = 1u << 18;
// The limit itself is allowed: 1000 rows by 10 columns is 10000 cells and is filled, while 1001
// rows by 10 columns is refused before anything is written.
constexpr std::uint64_t kMaxPutCells = 10000;

// A failure that carries a text goes through here, so that the reason is set before the code is
// returned. Codes such as DISP_E_TYPEMISMATCH are returned directly and set no reason.
HRESULT Fail(HRESULT hr, std::u16string reason)
{
    SetErrorInfo(std::move(reason));
    return hr;
}

// An engine's refusal, with its reason.
[[gnu::noinline]] HRESULT EngineFailure(const std::string& reason)
{
    return Fail(DISP_E_EXCEPTION, FromUtf8(reason));
}

// Given by BookObject::Answer when the shared OpenBook has no Book left, which is the state
// Host::Close leaves behind for objects still held.
[[gnu::noinline]] HRESULT NoLongerOpen()
{
    return Fail(E_FAIL, u"the workbook is no longer open");
}

// Given by the application and the workbooks collection, which test Host::quit before they look at
// the member asked for.
HRESULT HasQuit()
{
    return Fail(E_FAIL, u"the application has quit");
}

HRESULT NoWorkbookOpen()
{
    return Fail(E_FAIL, u"no workbook is open");
}

// One call: its flags, its arguments and where its answer goes.
struct Call
{
    std::uint16_t flags;
    // A reference to the caller's arguments, so a Call must not outlive the Invoke that made it.
    const DispParams& params;
    // Null when the caller wants no answer; Return handles that case, so the members need not test
    // it.
    Variant* result;

    // A property get; a method call gives too, as a caller may ask either way.
    bool Gets() const { return flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD); }
    bool Puts() const { return flags & DISPATCH_PROPERTYPUT; }
    bool IsMethod() const { return flags & DISPATCH_METHOD; }
    std::uint32_t Count() const { return params.argCount; }
    // Arguments stand in call order, the first at 0, not reversed as in the argument array of COM
    // Automation. The index is not checked here, so each user tests Count first.
    const Variant& Arg(std::uint32_t i) const { return params.args[i]; }

    // Takes over what the value owns, be it a string, an array or an object reference. With a
    // result the bits move there and no reference is added, so the caller must not clear the value
    // afterwards. Without one the value is cleared here, since otherwise an answer nobody asked
    // for would leak.
    HRESULT Return(const Variant& value) const
    {
        if (!result) {
            Variant unwanted = value;
            return VariantClear(&unwanted), S_OK;
        }
        CopyVariantBits(value, *result);
        return S_OK;
    }
    // Passes on one reference that the caller of Return owns: the first one of a new object, or
    // the one NewRange added for the receiver.
    HRESULT Return(IDispatch* object) const { return Return(MakeDispatch(object)); }
};

// A property that only gives, with `count` arguments: answer() gives it.
template <typename Answer>
[[gnu::always_inline]] inline HRESULT Give(const Call& call, std::uint32_t count, Answer&& answer)
{
    // The flags are tested before the count, so a put on a read-only property is an unknown member
    // whatever its arguments. Because answer() runs after both tests, the lambdas may read Arg up
    // to `count` without testing again.
    if (!call.Gets())
        return DISP_E_MEMBERNOTFOUND;
    if (call.Count() != count)
        return DISP_E_BADPARAMCOUNT;
    return answer();
}

// An optional boolean argument `i`, false when not given.
HRESULT OptionalBool(const Call& call, std::uint32_t i, bool& value)
{
    // The default is set before any return, so leaving out an argument also overwrites whatever
    // the caller's variable held. For Open(path, True) the count is 2: argument 1 is read and
    // argument 2 becomes false.
    value = false;
    if (call.Count() <= i)
        return S_OK;
    if (call.Arg(i).vt != VT_BOOL)
        return DISP_E_TYPEMISMATCH;
    value = call.Arg(i).boolVal != VARIANT_FALSE;
    return S_OK;
}

// A value put other than as text: nothing, a number or a boolean (a text stays kind Empty, for
// the caller to put as text).
HRESULT Typed(const Variant& arg, TypedValue& typed)
{
    switch (arg.vt) {
    case VT_BSTR:
    case VT_EMPTY:
    case VT_NULL:
        // All three leave kind Empty, so the caller must tell a text from nothing by the
        // argument's vt, not by the typed value.
        return S_OK;
    case VT_I4:
        typed.kind = TypedValue::Kind::Number;
        typed.number = arg.lVal;
        return S_OK;
    case VT_R8:
        // NaN and the infinities are refused here, so a number that reaches Book::SetValue from a
        // put is finite.
        if (!std::isfinite(arg.dblVal))
            return DISP_E_TYPEMISMATCH;
        typed.kind = TypedValue::Kind::Number;
        typed.number = arg.dblVal;
        return S_OK;
    case VT_BOOL:
        typed.kind = TypedValue::Kind::Boolean;
        // Any value other than VARIANT_FALSE counts as true, not just VARIANT_TRUE.
        typed.boolean = arg.boolVal != VARIANT_FALSE;
        return S_OK;
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

// An object of the model: its members are its own list of the one table's, looked up by name
// (the last one found tried first) and answered by id.
class ModelObject : public DispatchObject
{
public:
    explicit ModelObject(std::span<const Member> members) : members_(members) {}

    HRESULT GetIDsOfNames(const char16_t* name, LCID, DISPID* id) final
    {
        if (!name || !id)
            return E_POINTER;
        const std::u16string_view wanted(name);
        // Callers tend to ask for one name again and again, and then this single comparison is
        // enough. Index 0 is valid from the start because the list is never empty.
        if (MemberNameEquals(wanted, NameOf(members_[lastFound_]))) {
            *id = IdOf(members_[lastFound_]);
            return S_OK;
        }
        for (std::size_t i = 0; i < members_.size(); ++i) {
            if (MemberNameEquals(wanted, NameOf(members_[i]))) {
                lastFound_ = i;
                *id = IdOf(members_[i]);
                return S_OK;
            }
        }
        *id = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }

    HRESULT Invoke(DISPID id, LCID, std::uint16_t flags, DispParams* params,
                   Variant* result) final
    {
        // Null params mean a call without arguments. An empty DispParams stands in for them, so
        // that InvokeWith and the members can rely on a reference.
        if (!params) {
            const DispParams none;
            return InvokeWith(id, flags, none, result);
        }
        return InvokeWith(id, flags, *params, result);
    }

protected:
    // One case for each member of the object's list.
    virtual HRESULT Answer(Member member, const Call& call) = 0;

private:
    [[gnu::always_inline]] HRESULT InvokeWith(DISPID id, std::uint16_t flags,
                                              const DispParams& params, Variant* result)
    {
        // A count without an array is refused here, so Arg has an array to read whenever Count is
        // above zero.
        if (params.argCount > 0 && !params.args)
            return E_INVALIDARG;
        // The members first in the list are the ones every cell read and write asks for.
        for (const Member member : members_) {
            // Ids come from one table shared by all kinds of object, so an id may be valid and
            // still not belong to this one. Looking it up in the object's own list refuses such an
            // id before Answer is called.
            if (IdOf(member) == id)
                return Answer(member, Call{flags, params, result});
        }
        return DISP_E_MEMBERNOTFOUND;
    }

    // A view, not a copy: the constexpr tables below outlive every object that points at them.
    std::span<const Member> members_; // never empty
    std::size_t lastFound_ = 0;
};

// The order in these lists matters for speed, because both the name and the id lookup walk them
// from the front. Value leads the range list and Range the worksheet list, the two members a cell
// read uses. A member added to a list also needs its case in the object's switch, or it has an id
// but answers DISP_E_MEMBERNOTFOUND.
constexpr Member kApplicationMembers[] = {
    Member::Workbooks, Member::Sheets,    Member::Worksheets,  Member::Save,
    Member::Quit,      Member::StaleFormulas, Member::Undo,    Member::BeginStep,
    Member::EndStep,   Member::ForgetSteps,   Member::UndoSteps};
constexpr Member kWorkbooksMembers[] = {Member::Count, Member::Item, Member::Open};
constexpr Member kWorkbookMembers[] = {Member::Name, Member::Sheets, Member::Worksheets,
                                       Member::Save, Member::Saved};
constexpr Member kSheetsMembers[] = {Member::Count, Member::Item};
constexpr Member kWorksheetMembers[] = {Member::Range, Member::Name, Member::UsedRange,
                                        Member::Rows};
// For a sheet that is not a worksheet: it has a name but no cells, so Range or Rows on it is
// already an unknown name.
constexpr Member kOtherSheetMembers[] = {Member::Name};
constexpr Member kRangeMembers[] = {Member::Value,      Member::Address, Member::Formula,
                                    Member::HasFormula, Member::Delete,  Member::Insert};

// One open workbook, shared by every object of it; its book is gone once the application
// quits, and those objects fail from then on.
struct OpenBook
{
    std::unique_ptr<Book> book;
    bool inStep = false; // between BeginStep and EndStep
};

// State shared by the application and its workbooks collection. A workbook in `books` has its
// Book, because Close empties the list at the same time as it drops the Books; code that walks the
// list relies on this.
struct Host
{
    // Gives the Book for a path, or null with an error text and the kind of refusal.
    BookOpener open;
    bool quit = false;
    std::vector<std::shared_ptr<OpenBook>> books;
    std::shared_ptr<OpenBook> active; // the one opened last

    // Drops each Book but not necessarily its OpenBook, which objects still held keep alive. They
    // then find a null book and answer with NoLongerOpen, where dropping just the list would leave
    // the Books open for as long as somebody held a sheet or a range.
    void Close()
    {
        for (auto& open : books)
            open->book.reset();
        books.clear();
        active.reset();
    }
};

// An object of one workbook: it fails once the workbook is closed, and answers on its book
// otherwise (Object::AnswerOn, one case for each member of its list).
template <typename Object> class BookObject : public ModelObject
{
protected:
    BookObject(std::span<const Member> members, const std::shared_ptr<OpenBook>& open)
        : ModelObject(members), open_(open)
    {}

    // Shared ownership keeps the OpenBook itself alive, so that testing its book after a Quit is
    // valid.
    std::shared_ptr<OpenBook> open_;

private:
    HRESULT Answer(Member member, const Call& call) final
    {
        // Looked up on each call and not kept in the object, since a Quit may come between two
        // calls.
        Book* book = open_->book.get();
        if (!book)
            return NoLongerOpen();
        // The derived type is known at compile time, so AnswerOn needs no second virtual call
        // after Answer.
        return static_cast<Object*>(this)->AnswerOn(*book, member, call);
    }
};

// A rectangle of cells on one sheet. It holds the sheet's index and a share of the OpenBook, not
// the SheetObject that made it, so it can outlive that object.
class RangeObject final : public BookObject<RangeObject>
{
public:
    RangeObject(const std::shared_ptr<OpenBook>& open, std::size_t sheet, const RangeRef& range)
        : BookObject(kRangeMembers, open), sheet_(sheet), range_(range)
    {}
    // Lets SheetObject::NewRange use the object again for another rectangle. Sheet and workbook
    // stay as they are, which is right because a sheet object reuses just its own ranges.
    void Reset(const RangeRef& range) { range_ = range; }

private:
    // AnswerOn is private, and the base class calls it through its static_cast.
    friend BookObject;
    HRESULT AnswerOn(Book& book, Member member, const Call& call)
    {
        switch (member) {
        case Member::Value:
            if (call.Puts())
                return PutValue(book, call);
            // Puts is tested first and Give handles the rest, so a call that carries the put flag
            // is treated as a put even if get flags are set too.
            return Give(call, 0, [&] { return GetValue(book, call); });
        case Member::Address:
            return Give(call, 0, [&] { return Address(call); });
        case Member::Formula:
            if (call.Puts())
                return PutFormula(book, call);
            return Give(call, 0, [&] { return GetFormula(book, call); });
        case Member::HasFormula:
            return Give(call, 0, [&] { return HasFormula(book, call); });
        case Member::Delete:
            return RowOperation(book, call, false);
        case Member::Insert:
            return RowOperation(book, call, true);
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
    }

    HRESULT GetValue(Book& book, const Call& call)
    {
        const CellRect& r = range_.rect;
        // The single cell, the common case, is told apart by comparing the corners and makes no
        // array. A range of several cells goes to GetValues.
        if (r.firstRow != r.lastRow || r.firstColumn != r.lastColumn)
            return GetValues(book, call);
        Variant value;
        std::string error;
        if (!book.GetValue(sheet_, r.firstRow, r.firstColumn, value, error))
            return EngineFailure(error);
        return call.Return(value);
    }

    // Out of line, as the puts and the address: a cell read keeps few registers.
    [[gnu::noinline]] HRESULT GetValues(Book& book, const Call& call)
    {
        const CellRect& r = range_.rect;
        // 512 rows by 512 columns is 262144 cells, exactly the limit, and is given; one row more
        // is refused. The test comes before the array is made, so that whole rows or columns do
        // not ask for a huge allocation.
        if (r.Cells() > kMaxArrayCells)
            return Fail(E_OUTOFMEMORY, u"the range holds too many cells to give as one value");
        SafeArray* array = SafeArrayCreate(r.Rows(), r.Columns());
        if (!array)
            return E_OUTOFMEMORY;
        std::string error;
        if (!book.GetValues(sheet_, r, array->data, error)) {
            // The array belongs to this method until Return takes it, so a failed read has to
            // destroy it here.
            SafeArrayDestroy(array);
            return EngineFailure(error);
        }
        Variant value;
        value.vt = VT_ARRAY | VT_VARIANT;
        value.parray = array;
        return call.Return(value);
    }

    [[gnu::noinline]] HRESULT PutValue(Book& book, const Call& call)
    {
        if (call.Count() != 1)
            return DISP_E_BADPARAMCOUNT;
        // A range such as "2:4" is refused by its shape, before its cells are counted, so that the
        // caller learns the real reason.
        if (range_.shape != RangeRef::Shape::Cells)
            return Fail(E_INVALIDARG,
                        u"values are written into cells, not into whole rows or columns");
        const CellRect& r = range_.rect;
        if (r.Cells() > kMaxPutCells)
            return Fail(E_INVALIDARG, u"the range holds too many cells to fill at once");
        const Variant& arg = call.Arg(0);
        TypedValue typed;
        // The type is checked once, before the loop, so an argument that cannot be put leaves all
        // cells untouched. For a text this succeeds and `typed` is not used.
        if (HRESULT hr = Typed(arg, typed); Failed(hr))
            return hr;
        std::string error;
        for (std::uint32_t row = r.firstRow; row <= r.lastRow; ++row) {
            for (std::uint32_t column = r.firstColumn; column <= r.lastColumn; ++column) {
                // The same value goes into each cell, row by row. A failure ends the loop at that
                // cell, and the cells before it have already been put.
                const bool ok = arg.vt == VT_BSTR
                                    ? book.SetText(sheet_, row, column, BstrView(arg.bstrVal), error)
                                    : book.SetValue(sheet_, row, column, typed, error);
                if (!ok)
                    return EngineFailure(error);
            }
        }
        return S_OK;
    }

    [[gnu::noinline]] HRESULT Address(const Call& call)
    {
        return call.Return(MakeString(cells::RangeAddress(range_)));
    }

    // One cell's formula as text; more cells as an array of them.
    [[gnu::noinline]] HRESULT GetFormula(Book& book, const Call& call)
    {
        std::string error;
        // The lambda and EachCell share `error`: the lambda returns false after the book has
        // filled it, and EachCell then reports it.
        return EachCell(call, [&](std::uint32_t row, std::uint32_t column, Variant& value) {
            std::u16string formula;
            if (!book.GetFormula(sheet_, row, column, formula, error))
                return false;
            value = MakeString(formula);
            return true;
        }, error);
    }

    // Into one cell: a formula when the text starts with "=", else as Value puts it.
    [[gnu::noinline]] HRESULT PutFormula(Book& book, const Call& call)
    {
        if (call.Count() != 1)
            return DISP_E_BADPARAMCOUNT;
        const CellRect& r = range_.rect;
        // The shape is tested as well as the count, so whole rows or columns are refused even if
        // they came down to one cell.
        if (range_.shape != RangeRef::Shape::Cells || r.Cells() != 1)
            return Fail(E_INVALIDARG, u"a formula is put into one cell at a time");
        const Variant& arg = call.Arg(0);
        std::string error;
        if (arg.vt == VT_BSTR) {
            // The text is passed on whole; whether it starts with "=" is not looked at here but
            // left to the book.
            if (!book.SetFormula(sheet_, r.firstRow, r.firstColumn, BstrView(arg.bstrVal), error))
                return EngineFailure(error);
            return S_OK;
        }
        TypedValue typed;
        if (HRESULT hr = Typed(arg, typed); Failed(hr))
            return hr;
        if (!book.SetValue(sheet_, r.firstRow, r.firstColumn, typed, error))
            return EngineFailure(error);
        return S_OK;
    }

    // True when every cell holds a formula, false when none does, VT_NULL when some do.
    [[gnu::noinline]] HRESULT HasFormula(Book& book, const Call& call)
    {
        const CellRect& r = range_.rect;
        // Nothing is allocated here, but each cell is asked separately, so the size limit of
        // arrays also bounds the time this takes.
        if (r.Cells() > kMaxArrayCells)
            return Fail(E_OUTOFMEMORY, u"the range holds too many cells to look at");
        std::uint64_t formulas = 0;
        std::string error;
        for (std::uint32_t row = r.firstRow; row <= r.lastRow; ++row) {
            for (std::uint32_t column = r.firstColumn; column <= r.lastColumn; ++column) {
                bool has = false;
                if (!book.HasFormula(sheet_, row, column, has, error))
                    return EngineFailure(error);
                formulas += has;
            }
        }
        // For a range of 4 cells, a count of 4 gives true, 0 gives false, and 1 to 3 give VT_NULL.
        // A single cell can count just 0 or 1, so it never comes out as mixed.
        if (formulas != 0 && formulas != r.Cells()) {
            Variant mixed;
            mixed.vt = VT_NULL;
            return call.Return(mixed);
        }
        return call.Return(MakeBool(formulas != 0));
    }

    // Delete([shift]) and Insert([shift[, format origin]]) of whole rows; the shift is
    // always up or down for them. Inserted rows take the format of the row above (origin 0).
    [[gnu::noinline]] HRESULT RowOperation(Book& book, const Call& call, bool insert)
    {
        if (!call.IsMethod())
            return DISP_E_MEMBERNOTFOUND;
        // Insert takes up to two arguments and Delete up to one; both may be called with none.
        if (call.Count() > (insert ? 2u : 1u))
            return DISP_E_BADPARAMCOUNT;
        for (std::uint32_t i = 0; i < call.Count(); ++i) {
            // The shift must be an integer, but its value is not looked at, since whole rows can
            // move in one direction only.
            if (call.Arg(i).vt != VT_I4)
                return DISP_E_TYPEMISMATCH;
        }
        if (insert && call.Count() == 2 && call.Arg(1).lVal != 0)
            return Fail(E_INVALIDARG, u"inserted rows take the format of the row above");
        if (range_.shape != RangeRef::Shape::Rows)
            return Fail(E_INVALIDARG, u"only whole rows are deleted or inserted");
        const CellRect& r = range_.rect;
        std::string error;
        // The book wants the first row and how many, not first and last: rows "2:4" become row 2
        // and a count of 3.
        const bool done = insert ? book.InsertRows(sheet_, r.firstRow, r.Rows(), error)
                                 : book.DeleteRows(sheet_, r.firstRow, r.Rows(), error);
        if (!done)
            return EngineFailure(error);
        return call.Return(Variant());
    }

    // cell() fills each cell's value: one as itself, more as an array.
    template <typename Cell>
    HRESULT EachCell(const Call& call, Cell&& cell, std::string& error)
    {
        const CellRect& r = range_.rect;
        // One cell answers with a plain value, so that the caller gets no 1 by 1 array. The
        // `error` that is reported is the one cell() filled before it returned false.
        if (r.Cells() == 1) {
            Variant value;
            if (!cell(r.firstRow, r.firstColumn, value))
                return EngineFailure(error);
            return call.Return(value);
        }
        if (r.Cells() > kMaxArrayCells)
            return Fail(E_OUTOFMEMORY, u"the range holds too many cells to give as one value");
        SafeArray* array = SafeArrayCreate(r.Rows(), r.Columns());
        if (!array)
            return E_OUTOFMEMORY;
        for (std::uint32_t i = 0; i < r.Rows(); ++i) {
            for (std::uint32_t j = 0; j < r.Columns(); ++j) {
                // The array is filled row after row, the layout Book::GetValues uses too. With 2
                // rows of 3 columns, i = 1 and j = 2 give index 1 * 3 + 2 = 5, the last of the 6
                // slots.
                if (!cell(r.firstRow + i, r.firstColumn + j,
                          array->data[std::size_t(i) * r.Columns() + j])) {
                    SafeArrayDestroy(array);
                    return EngineFailure(error);
                }
            }
        }
        Variant value;
        value.vt = VT_ARRAY | VT_VARIANT;
        value.parray = array;
        return call.Return(value);
    }

    std::size_t sheet_;
    RangeRef range_;
};

// One sheet, known by its index among all sheets of the book. It makes the ranges of the sheet and
// keeps the last one for reuse.
class SheetObject final : public BookObject<SheetObject>
{
public:
    // Asks the book for the sheet's kind to choose the member list, so the workbook must still be
    // open when a sheet object is made. SheetItem is reached from calls that have already made
    // sure of that.
    SheetObject(const std::shared_ptr<OpenBook>& open, std::size_t sheet)
        : BookObject(open->book->Kind(sheet) == SheetKind::Worksheet
                         ? std::span<const Member>(kWorksheetMembers)
                         : std::span<const Member>(kOtherSheetMembers),
                     open),
          sheet_(sheet)
    {}
    ~SheetObject() override
    {
        // Gives back just the sheet's own reference; a range the caller still holds lives on.
        if (spare_)
            spare_->Release();
    }

private:
    friend BookObject;
    HRESULT AnswerOn(Book& book, Member member, const Call& call)
    {
        switch (member) {
        case Member::Range:
            return Give(call, 1, [&] { return Range(call.Arg(0), call); });
        case Member::Name:
            return Give(call, 0, [&] { return Name(book, call); });
        case Member::UsedRange:
            return Give(call, 0, [&] { return UsedRange(book, call); });
        case Member::Rows:
            if (!call.Gets())
                return DISP_E_MEMBERNOTFOUND;
            if (call.Count() > 1)
                return DISP_E_BADPARAMCOUNT;
            return Rows(call);
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
    }

    // Rows: every row; Rows(n): row n; Rows("2:4"): those rows.
    [[gnu::noinline]] HRESULT Rows(const Call& call)
    {
        RangeRef range;
        range.shape = RangeRef::Shape::Rows;
        // Starts as the whole sheet, from row 1 to kMaxRow over all columns. A number given as
        // index narrows just the rows and keeps the full width.
        range.rect = CellRect{1, 1, cells::kMaxRow, cells::kMaxColumn};
        if (call.Count() == 0)
            return call.Return(NewRange(range));
        const Variant& index = call.Arg(0);
        if (index.vt == VT_BSTR) {
            const std::optional<RangeRef> rows = cells::ParseRange(BstrView(index.bstrVal));
            // A text that parses as cells, such as "A2:B4", is refused too: Rows takes whole rows
            // only.
            if (!rows || rows->shape != RangeRef::Shape::Rows)
                return Fail(E_INVALIDARG, u"\"" + std::u16string(BstrView(index.bstrVal)) +
                                              u"\" names no whole rows");
            return call.Return(NewRange(*rows));
        }
        // Both number types meet in a double, so 3 and 3.0 name the same row. 2.5 is a type
        // mismatch, and so is NaN, as it does not equal its own floor.
        double number = 0;
        if (index.vt == VT_I4)
            number = index.lVal;
        else if (index.vt == VT_R8 && index.dblVal == std::floor(index.dblVal))
            number = index.dblVal;
        else
            return DISP_E_TYPEMISMATCH;
        // This test must come before the cast below, because converting a double outside the range
        // of the integer type is undefined in C++. It also catches 0, negative numbers and
        // infinity.
        if (number < 1 || number > cells::kMaxRow)
            return DISP_E_BADINDEX;
        range.rect.firstRow = range.rect.lastRow = std::uint32_t(number);
        return call.Return(NewRange(range));
    }

    HRESULT Range(const Variant& text, const Call& call)
    {
        if (text.vt != VT_BSTR)
            return DISP_E_TYPEMISMATCH;
        const std::optional<RangeRef> range = cells::ParseRange(BstrView(text.bstrVal));
        if (!range)
            return NoCellReference(text);
        return call.Return(NewRange(*range));
    }

    // Out of line: a cell read, which asks for Range, keeps few registers.
    [[gnu::noinline]] HRESULT Name(const Book& book, const Call& call)
    {
        return call.Return(MakeString(book.SheetName(sheet_)));
    }

    [[gnu::noinline]] HRESULT UsedRange(Book& book, const Call& call)
    {
        RangeRef range;
        bool empty = true;
        std::string error;
        if (!book.GetUsedRange(sheet_, range.rect, empty, error))
            return EngineFailure(error);
        // A sheet with nothing in it still gives a range, the single cell in row 1 and column 1,
        // so the caller need not handle a missing object.
        if (empty)
            range.rect = CellRect{1, 1, 1, 1};
        return call.Return(NewRange(range));
    }

    [[gnu::noinline]] static HRESULT NoCellReference(const Variant& text)
    {
        return Fail(E_INVALIDARG,
                    u"\"" + std::u16string(BstrView(text.bstrVal)) + u"\" is no cell reference");
    }

    // A cell is read with a range object made and released each time: the last one comes
    // back when nobody else holds it any more.
    RangeObject* NewRange(const RangeRef& range)
    {
        if (spare_) {
            // The count after AddRef tells who holds the range: 2 means the sheet and this call
            // only, so it can be changed without anyone noticing. That second reference then goes
            // to the caller.
            if (spare_->AddRef() == 2) {
                spare_->Reset(range);
                return spare_;
            }
            // Somebody still holds the old range, and resetting it would move it under them. One
            // Release undoes the AddRef just made and the other gives up the sheet's own
            // reference, so the range now belongs to its holders alone.
            spare_->Release();
            spare_->Release();
        }
        spare_ = new RangeObject(open_, sheet_, range);
        // One reference is for the sheet and one for the caller. Once the caller releases its own,
        // the next AddRef above gives 2 again and the object is reused.
        spare_->AddRef();
        return spare_;
    }

    std::size_t sheet_;
    RangeObject* spare_ = nullptr; // holds one reference
};

// The sheet an index (1-based, among worksheets only when asked) or a name (in any ASCII
// letter case) stands for.
HRESULT FindSheet(const Book& book, bool worksheetsOnly, const Variant& index, std::size_t& found)
{
    // Decides which sheets take part; the others are skipped by name and are not counted by
    // number.
    auto counts = [&](std::size_t i) {
        return !worksheetsOnly || book.Kind(i) == SheetKind::Worksheet;
    };
    if (index.vt == VT_BSTR) {
        for (std::size_t i = 0; i < book.SheetCount(); ++i) {
            if (counts(i) && MemberNameEquals(book.SheetName(i), BstrView(index.bstrVal))) {
                found = i;
                return S_OK;
            }
        }
        return DISP_E_BADINDEX;
    }
    double number = 0;
    if (index.vt == VT_I4)
        number = index.lVal;
    else if (index.vt == VT_R8 && index.dblVal == std::floor(index.dblVal))
        number = index.dblVal;
    else
        return DISP_E_TYPEMISMATCH;
    // Counts matching sheets up to the number asked for, while `found` gets the index among all
    // sheets. With a worksheet, another kind of sheet and a worksheet, number 2 among worksheets
    // gives found = 2, the third sheet. The count is 1 at the first match, so 0 and negative
    // numbers match nothing and end as DISP_E_BADINDEX.
    double seen = 0;
    for (std::size_t i = 0; i < book.SheetCount(); ++i) {
        if (counts(i) && ++seen == number) {
            found = i;
            return S_OK;
        }
    }
    return DISP_E_BADINDEX;
}

// Reads argument 0 without a test and uses the book directly, so its callers have checked the
// count and that the workbook is open.
HRESULT SheetItem(const std::shared_ptr<OpenBook>& open, bool worksheetsOnly, const Call& call)
{
    std::size_t sheet = 0;
    if (HRESULT hr = FindSheet(*open->book, worksheetsOnly, call.Arg(0), sheet); Failed(hr))
        return hr;
    return call.Return(new SheetObject(open, sheet));
}

// Holds no list of sheets, just the filter: Count and Item ask the book anew on each call, so they
// show its sheets as they are at that moment.
class SheetsObject final : public BookObject<SheetsObject>
{
public:
    SheetsObject(const std::shared_ptr<OpenBook>& open, bool worksheetsOnly)
        : BookObject(kSheetsMembers, open), worksheetsOnly_(worksheetsOnly)
    {}

private:
    friend BookObject;
    HRESULT AnswerOn(const Book& book, Member member, const Call& call)
    {
        switch (member) {
        case Member::Count:
            return Give(call, 0, [&] {
                std::int32_t count = 0;
                for (std::size_t i = 0; i < book.SheetCount(); ++i)
                    count += !worksheetsOnly_ || book.Kind(i) == SheetKind::Worksheet;
                return call.Return(MakeInt(count));
            });
        case Member::Item:
            return Give(call, 1, [&] { return SheetItem(open_, worksheetsOnly_, call); });
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
    }

    bool worksheetsOnly_;
};

// Sheets or Worksheets of a workbook: the collection, or with an index one sheet of it.
HRESULT SheetsMember(const std::shared_ptr<OpenBook>& open, bool worksheetsOnly, const Call& call)
{
    if (!call.Gets())
        return DISP_E_MEMBERNOTFOUND;
    // Without an argument the collection is given; with one, the sheet is given directly, so
    // Sheets(1) and Sheets.Item(1) end in the same SheetItem.
    if (call.Count() == 0)
        return call.Return(new SheetsObject(open, worksheetsOnly));
    if (call.Count() != 1)
        return DISP_E_BADPARAMCOUNT;
    return SheetItem(open, worksheetsOnly, call);
}

// Save([overwrite]): a file another program changed is E_CHANGED_STATE, so that the caller
// can ask the user.
HRESULT SaveMember(Book& book, const Call& call)
{
    if (!call.IsMethod())
        return DISP_E_MEMBERNOTFOUND;
    if (call.Count() > 1)
        return DISP_E_BADPARAMCOUNT;
    bool overwrite = false;
    if (HRESULT hr = OptionalBool(call, 0, overwrite); Failed(hr))
        return hr;
    // A read-only workbook is refused before the engine is asked, and overwrite does not change
    // that. The reason doubles as the flag: an empty text means the workbook may be saved.
    if (!book.ReadOnlyReason().empty())
        return Fail(DISP_E_EXCEPTION, FromUtf8(book.ReadOnlyReason()));
    std::string error;
    bool changedOnDisk = false;
    // `changedOnDisk` is read only after a failure, where it picks the code: the caller can answer
    // E_CHANGED_STATE by calling Save again with overwrite true, while other failures are
    // DISP_E_EXCEPTION.
    if (book.Save(overwrite, error, changedOnDisk))
        return S_OK;
    return Fail(changedOnDisk ? E_CHANGED_STATE : DISP_E_EXCEPTION, FromUtf8(error));
}

class WorkbookObject final : public BookObject<WorkbookObject>
{
public:
    explicit WorkbookObject(const std::shared_ptr<OpenBook>& open)
        : BookObject(kWorkbookMembers, open)
    {}

private:
    friend BookObject;
    HRESULT AnswerOn(Book& book, Member member, const Call& call)
    {
        switch (member) {
        case Member::Name:
            return Give(call, 0, [&] {
                return call.Return(MakeString(FromUtf8(book.Path().filename().string())));
            });
        case Member::Sheets:
            return SheetsMember(open_, false, call);
        case Member::Worksheets:
            return SheetsMember(open_, true, call);
        case Member::Save:
            return SaveMember(book, call);
        case Member::Saved:
            // True when nothing was written since the workbook was opened or last saved.
            return Give(call, 0, [&] { return call.Return(MakeBool(!book.Modified())); });
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
    }
};

// The workbook a 1-based number stands for, in the order they were opened.
HRESULT WorkbookItem(const Host& host, const Call& call)
{
    if (call.Arg(0).vt != VT_I4)
        return DISP_E_TYPEMISMATCH;
    const std::int32_t index = call.Arg(0).lVal;
    // The lower bound is tested first, since a negative index turned into size_t would be a huge
    // number. Number 1 is books[0], the first one opened.
    if (index < 1 || static_cast<std::size_t>(index) > host.books.size())
        return DISP_E_BADINDEX;
    return call.Return(new WorkbookObject(host.books[index - 1]));
}

class WorkbooksObject final : public ModelObject
{
public:
    explicit WorkbooksObject(std::shared_ptr<Host> host)
        : ModelObject(kWorkbooksMembers), host_(std::move(host))
    {}

protected:
    HRESULT Answer(Member member, const Call& call) override
    {
        // Quit empties the list of books but a held collection still has the Host, so without this
        // test Count would answer 0 and Open would open a workbook again.
        if (host_->quit)
            return HasQuit();
        switch (member) {
        case Member::Count:
            return Give(call, 0, [&] {
                return call.Return(MakeInt(static_cast<std::int32_t>(host_->books.size())));
            });
        case Member::Item:
            return Give(call, 1, [&] { return WorkbookItem(*host_, call); });
        case Member::Open:
            return Open(call);
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
    }

private:
    HRESULT Open(const Call& call)
    {
        if (!call.Gets())
            return DISP_E_MEMBERNOTFOUND;
        if (call.Count() < 1 || call.Count() > 3)
            return DISP_E_BADPARAMCOUNT;
        if (call.Arg(0).vt != VT_BSTR)
            return DISP_E_TYPEMISMATCH;
        OpenOptions options;
        // Both flags are false unless given, and a flag of another type is refused before the file
        // is touched.
        if (HRESULT hr = OptionalBool(call, 1, options.readOnlyIfLocked); Failed(hr))
            return hr;
        if (HRESULT hr = OptionalBool(call, 2, options.readOnly); Failed(hr))
            return hr;
        const std::u16string_view text = BstrView(call.Arg(0).bstrVal);
        if (text.empty())
            return Fail(E_INVALIDARG, u"no workbook path was given");
        // The file system would see a shorter path than the one given.
        if (text.find(u'\0') != std::u16string_view::npos)
            return Fail(E_INVALIDARG, u"the workbook path holds a NUL character");
        const std::filesystem::path given(ToUtf8(text));
        std::error_code ec;
        // Resolves links and dots as far as the path exists, and also works when the file itself
        // is missing. If that fails, the absolute path is used, and the engine then reports what
        // is wrong with it.
        std::filesystem::path path = std::filesystem::weakly_canonical(given, ec);
        if (ec)
            path = std::filesystem::absolute(given, ec);
        // A workbook opened a second time is the one already open, with its changes.
        for (const auto& open : host_->books) {
            // Asks the file system whether both paths lead to the same file, so another spelling
            // or a link also finds the open workbook. An error counts as no match, since the
            // overload with `ec` does not throw. The workbook found becomes the active one, and
            // the options of this call have no effect on it.
            if (std::filesystem::equivalent(open->book->Path(), path, ec)) {
                host_->active = open;
                return call.Return(new WorkbookObject(open));
            }
        }
        std::string error;
        // Starts as Other, so a refusal that the opener does not mark as a lock is reported as
        // DISP_E_EXCEPTION.
        OpenRefusal refusal = OpenRefusal::Other;
        std::unique_ptr<Book> book = host_->open(path, options, error, refusal);
        if (!book)
            return Fail(refusal == OpenRefusal::Locked ? STG_E_LOCKVIOLATION : DISP_E_EXCEPTION,
                        FromUtf8(error));
        // A reason the engine has already given is kept, as it says more than the general one set
        // here. Either way the text is what SaveMember reports when it refuses to save.
        if (options.readOnly && book->ReadOnlyReason().empty())
            book->SetReadOnly("the workbook was opened read-only; nothing was saved");
        auto open = std::make_shared<OpenBook>(OpenBook{std::move(book)});
        // Added at the end, because the place in this list is the number by which Workbooks finds
        // the workbook. Nothing is added when opening failed, so the list holds no empty entries.
        host_->books.push_back(open);
        host_->active = open;
        return call.Return(new WorkbookObject(open));
    }

    std::shared_ptr<Host> host_;
};

class ApplicationObject final : public ModelObject
{
public:
    explicit ApplicationObject(BookOpener open)
        : ModelObject(kApplicationMembers), host_(std::make_shared<Host>())
    {
        host_->open = std::move(open);
    }
    // Releasing the application closes the workbooks even if a collection still holds the Host;
    // without this they would stay open as long as that object lives.
    ~ApplicationObject() override { host_->Close(); }

protected:
    HRESULT Answer(Member member, const Call& call) override
    {
        if (host_->quit)
            return HasQuit();
        switch (member) {
        case Member::Workbooks:
            // The collection, or with a number one workbook of it.
            if (!call.Gets())
                return DISP_E_MEMBERNOTFOUND;
            if (call.Count() == 0)
                return call.Return(new WorkbooksObject(host_));
            if (call.Count() != 1)
                return DISP_E_BADPARAMCOUNT;
            return WorkbookItem(*host_, call);
        case Member::Sheets:
            // There is no active workbook until the first one has been opened. When there is one,
            // its Book is present too, because Close resets both together.
            if (!host_->active)
                return NoWorkbookOpen();
            return SheetsMember(host_->active, false, call);
        case Member::Worksheets:
            if (!host_->active)
                return NoWorkbookOpen();
            return SheetsMember(host_->active, true, call);
        case Member::Save:
            if (!host_->active)
                return NoWorkbookOpen();
            return SaveMember(*host_->active->book, call);
        case Member::Quit:
            if (!call.IsMethod())
                return DISP_E_MEMBERNOTFOUND;
            // Unsaved changes go with the application, as when it quits without asking.
            host_->Close();
            // Set after Close and never cleared: from here on this application and its collections
            // answer with HasQuit.
            host_->quit = true;
            return S_OK;
        case Member::StaleFormulas:
            return Give(call, 2, [&] { return StaleFormulas(call); });
        case Member::Undo:
        case Member::BeginStep:
        case Member::EndStep:
        case Member::ForgetSteps:
            return StepMethod(member, call);
        case Member::UndoSteps:
            return Give(call, 0, [&] {
                if (!host_->active)
                    return NoWorkbookOpen();
                return call.Return(
                    MakeInt(std::int32_t(host_->active->book->UndoSteps())));
            });
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
    }

private:
    // The undo steps of the workbook opened last: BeginStep and EndStep around what one step
    // changes, Undo of the last step, ForgetSteps. Steps do not nest, and the last two wait
    // for the step open to end.
    HRESULT StepMethod(Member member, const Call& call)
    {
        if (!call.IsMethod())
            return DISP_E_MEMBERNOTFOUND;
        if (call.Count() != 0)
            return DISP_E_BADPARAMCOUNT;
        if (!host_->active)
            return NoWorkbookOpen();
        OpenBook& open = *host_->active;
        Book& book = *open.book;
        switch (member) {
        case Member::BeginStep:
            // The open step is tracked per workbook, not per application, so opening another
            // workbook leaves it open there. The step methods then act on the newly active
            // workbook, which has no open step yet.
            if (open.inStep)
                return Fail(E_FAIL, u"a step is open already");
            open.inStep = true;
            book.BeginStep();
            return S_OK;
        case Member::EndStep:
            if (!open.inStep)
                return Fail(E_FAIL, u"no step is open");
            open.inStep = false;
            book.EndStep();
            return S_OK;
        default:
            break;
        }
        // Undo and ForgetSteps get here; both are refused inside a step, because what it has
        // changed so far is not yet a finished step.
        if (open.inStep)
            return Fail(E_FAIL, u"a step is still open");
        if (member == Member::ForgetSteps) {
            book.ForgetSteps();
            return S_OK;
        }
        // Tested first so that the caller gets this reason and not whatever the engine would say
        // with nothing to undo.
        if (book.UndoSteps() == 0)
            return Fail(E_FAIL, u"there is no step to undo");
        std::string error;
        if (!book.UndoStep(error))
            return EngineFailure(error);
        return S_OK;
    }

    // StaleFormulas(worksheet, last column): whether formulas there may still show values of
    // before this session's writes.
    HRESULT StaleFormulas(const Call& call)
    {
        // Give has already made sure there are two arguments. Both must be integers, so unlike
        // Sheets, this takes no sheet by name even though FindSheet could.
        if (call.Arg(0).vt != VT_I4 || call.Arg(1).vt != VT_I4)
            return DISP_E_TYPEMISMATCH;
        if (!host_->active)
            return NoWorkbookOpen();
        Book& book = *host_->active->book;
        std::size_t sheet = 0;
        if (HRESULT hr = FindSheet(book, true, call.Arg(0), sheet); Failed(hr))
            return hr;
        // The sign is tested before the cast, as -1 would turn into column 4294967295. With zero
        // or a negative column no column is meant, so the answer is false and the book is not
        // asked.
        const std::int32_t lastColumn = call.Arg(1).lVal;
        return call.Return(
            MakeBool(lastColumn > 0 && book.StaleFormulas(sheet, std::uint32_t(lastColumn))));
    }

    std::shared_ptr<Host> host_;
};

} // namespace

namespace {

// Fills in the reason and gives false in one step. The Book functions below return it, and it
// reaches the caller through EngineFailure as DISP_E_EXCEPTION.
bool NotByThisEngine(std::string& error)
{
    error = "this workbook engine cannot do that";
    return false;
}

} // namespace

bool Book::DeleteRows(std::size_t, std::uint32_t, std::uint32_t, std::string& error)
{
    return NotByThisEngine(error);
}

bool Book::InsertRows(std::size_t, std::uint32_t, std::uint32_t, std::string& error)
{
    return NotByThisEngine(error);
}

bool Book::GetFormula(std::size_t, std::uint32_t, std::uint32_t, std::u16string&,
                      std::string& error)
{
    return NotByThisEngine(error);
}

bool Book::SetFormula(std::size_t, std::uint32_t, std::uint32_t, std::u16string_view,
                      std::string& error)
{
    return NotByThisEngine(error);
}

bool Book::UndoStep(std::string& error)
{
    return NotByThisEngine(error);
}

// Works out the answer from GetFormula and GetValue, so an engine that offers both needs nothing
// more for this. A failure of either is passed on with its error.
bool Book::HasFormula(std::size_t sheet, std::uint32_t row, std::uint32_t column, bool& has,
                      std::string& error)
{
    std::u16string formula;
    if (!GetFormula(sheet, row, column, formula, error))
        return false;
    // Set before the early return below, so a cell whose Formula is empty or does not start with
    // "=" is answered with false and its value is never read.
    has = false;
    if (formula.empty() || formula[0] != u'=')
        return true;
    // A text that starts with "=" is its own Formula: its value reads the same.
    Variant value;
    if (!GetValue(sheet, row, column, value, error))
        return false;
    // A formula "=A1+1" that shows 3 has a number as its value, so `has` is true. A cell with the
    // plain text "=A1+1" gives that same text as its value, so `has` is false.
    has = !(value.vt == VT_BSTR && BstrView(value.bstrVal) == formula);
    // The value may own a string, so it is cleared here, but only after the comparison, which
    // reads that string.
    VariantClear(&value);
    return true;
}

// Reads cell by cell into `values`, which must have room for Rows() * Columns() entries. On a
// failure the entries filled so far stay as they are, and the caller has to free them, as
// RangeObject::GetValues does by destroying the array.
bool Book::GetValues(std::size_t sheet, const CellRect& rect, Variant* values, std::string& error)
{
    for (std::uint32_t i = 0; i < rect.Rows(); ++i) {
        for (std::uint32_t j = 0; j < rect.Columns(); ++j) {
            // Row after row: for a block of 3 columns, the cell in the second row and first column
            // goes to index 1 * 3 + 0 = 3.
            if (!GetValue(sheet, rect.firstRow + i, rect.firstColumn + j,
                          values[std::size_t(i) * rect.Columns() + j], error))
                return false;
        }
    }
    return true;
}

// The caller gets the first reference and must release it. Releasing the last one closes the
// workbooks, and changes not saved by then are lost.
IDispatch* CreateApplication(BookOpener open)
{
    return new ApplicationObject(std::move(open));
}

} // namespace velmora::hosts
