/*
 * Answers automation calls on workbooks through a tree of dispatch objects, from the application
 * down to a range of cells. A call enters at Invoke, is checked against the object's member table,
 * and travels as a Request to Call; objects that belong to a workbook then test that it is still
 * open before CallOnBook runs. Reads and writes end in the shared Book, where a written value
 * waits until the sheet is read again or the workbook is saved. The application and its Workbooks
 * objects share one HostState, and closing it cuts off the objects a client still holds.
 */
#include "workbook/hosts/libreoffice/lo_host.h"

#include "common/text.h"
#include "workbook/hosts/libreoffice/lo_book.h"
#include "workbook/hosts/workbook_save.h"
#include "workbook/hosts/xlsx/xlsx_text.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velmora::lo {

using namespace automation;

namespace {

// One set of ids serves all the objects, so kName means Name on a workbook and on a sheet alike.
// From kWorkbooks on the values count up, so kSheets is 0x20002 and kValue 0x20008; a name put in
// between shifts the ones after it.
enum Member : DISPID {
    kItem = DISPID_VALUE,
    kName = 0x6E,
    kCount = 0x76,
    kAddress = 0xEC,
    kUsedRange = 0x19C,
    kWorkbooks = 0x20001,
    kSheets,
    kWorksheets,
    kSave,
    kQuit,
    kOpen,
    kRange,
    kValue,
    kSaved = hosts::kDispSaved,
};

struct Named
{
    const char16_t* name;
    Member id;
};

// Each table serves both to find an id by name and to decide which ids Invoke lets through, so a
// member missing here cannot be reached even by its number.
constexpr Named kApplication[] = {{u"Workbooks", kWorkbooks},
                                  {u"Sheets", kSheets},
                                  {u"Worksheets", kWorksheets},
                                  {u"Save", kSave},
                                  {u"Quit", kQuit}};
// Item carries DISPID_VALUE, the default member, so a client's Workbooks(1) comes in as
// Workbooks.Item(1).
constexpr Named kWorkbooksMembers[] = {{u"Count", kCount}, {u"Item", kItem}, {u"Open", kOpen}};
constexpr Named kWorkbook[] = {{u"Name", kName},
                               {u"Sheets", kSheets},
                               {u"Worksheets", kWorksheets},
                               {u"Save", kSave},
                               {u"Saved", kSaved}};
constexpr Named kSheetsMembers[] = {{u"Count", kCount}, {u"Item", kItem}};
constexpr Named kWorksheet[] = {{u"Name", kName}, {u"UsedRange", kUsedRange}, {u"Range", kRange}};
// Value has an id of its own here, so a call to the default member of a range is answered with
// DISP_E_MEMBERNOTFOUND.
constexpr Named kRangeMembers[] = {{u"Address", kAddress}, {u"Value", kValue}};

// Bounds both reading and writing Value: 100 by 100 cells pass, 100 by 101 (10100) are refused.
constexpr std::uint64_t kMaxRangeCells = 10000;

// Leaves the UTF-8 reason as the error text beside the code. Codes returned directly, such as
// DISP_E_BADPARAMCOUNT, set no text here.
HRESULT Refuse(HRESULT hr, const std::string& reason)
{
    SetErrorInfo(FromUtf8(reason));
    return hr;
}

// One call: its flags, arguments and where the answer goes.
struct Request
{
    std::uint16_t flags;
    // Refers to the caller's parameters or to a local of Invoke, so a Request must not be kept
    // after the call.
    const DispParams& params;
    Variant* result;

    // A method call counts as a read because clients may fetch a property with arguments, such as
    // Sheets(1), as a call.
    bool Reads() const { return flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD); }
    bool Puts() const { return flags & DISPATCH_PROPERTYPUT; }
    std::uint32_t Count() const { return params.argCount; }
    // Does not check that an argument exists: test Count() first.
    const Variant& Arg() const { return params.args[0]; }
    // Takes over the value: it goes to the caller's result, or is released here when the caller
    // wants none. Do not clear or use it afterwards.
    HRESULT Answer(Variant value) const
    {
        if (result)
            *result = value;
        else
            VariantClear(&value);
        return S_OK;
    }
    HRESULT Answer(IDispatch* object) const { return Answer(MakeDispatch(object)); }
};

// Holds a view of the member table, not a copy, so the table must outlive the object; the constant
// tables above do.
class Object : public DispatchObject
{
public:
    explicit Object(std::span<const Named> members) : members_(members) {}

    HRESULT GetIDsOfNames(const char16_t* name, LCID, DISPID* id) override
    {
        if (!name || !id)
            return E_POINTER;
        for (const Named& member : members_) {
            if (MemberNameEquals(name, member.name)) {
                *id = member.id;
                return S_OK;
            }
        }
        *id = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }

    HRESULT Invoke(DISPID id, LCID, std::uint16_t flags, DispParams* params,
                   Variant* result) override
    {
        // Stands in for null parameters, so the members see a count of 0 and need no null test.
        const DispParams none;
        const DispParams& given = params ? *params : none;
        if (given.argCount > 0 && !given.args)
            return E_INVALIDARG;
        // Call therefore receives ids from this object's own table and no others. The overrides
        // rely on it: their last branch handles the one or two members left over without testing
        // the id, so a member added to a table needs its own branch before that.
        for (const Named& member : members_) {
            if (member.id == id)
                return Call(member.id, Request{flags, given, result});
        }
        return DISP_E_MEMBERNOTFOUND;
    }

protected:
    virtual HRESULT Call(Member id, const Request& request) = 0;

private:
    std::span<const Named> members_;
};

// The workbook every object of it shares; gone once the application quits.
struct OpenBook
{
    // The extra level lets one reset close the workbook for every object sharing this struct,
    // however many references clients still hold.
    std::unique_ptr<Book> book;
};

// An object of one workbook; it fails once the workbook is closed.
class BookObject : public Object
{
protected:
    BookObject(std::shared_ptr<OpenBook> book, std::span<const Named> members, bool getsOnly)
        : Object(members), open_(std::move(book)), getsOnly_(getsOnly)
    {}
    // Null once the workbook is closed. CallOnBook may use it untested, since Call has checked it
    // just before.
    Book* book() const { return open_->book.get(); }
    virtual HRESULT CallOnBook(Member id, const Request& request) = 0;
    std::shared_ptr<OpenBook> open_;

private:
    // Final, so that no derived object can skip the test for a closed workbook. That test comes
    // first: a closed workbook gives E_FAIL whatever the flags.
    HRESULT Call(Member id, const Request& request) final
    {
        if (!book())
            return Refuse(E_FAIL, "the workbook is no longer open");
        if (getsOnly_ && !request.Reads())
            return DISP_E_MEMBERNOTFOUND;
        return CallOnBook(id, request);
    }
    // Set for the sheet and the collection of sheets. Workbook and range clear it and test the
    // flags member by member.
    bool getsOnly_;
};

// Rows 1 to 5 of the first three columns give "$A$1:$C$5"; a single cell gives one reference
// without the colon.
std::string AddressOf(const Rect& r)
{
    std::string text = "$" + xlsx::ColumnLetters(r.firstColumn) + "$" + std::to_string(r.firstRow);
    if (r.lastRow != r.firstRow || r.lastColumn != r.firstColumn)
        text += ":$" + xlsx::ColumnLetters(r.lastColumn) + "$" + std::to_string(r.lastRow);
    return text;
}

// "B3", "B3:B3", "$A$1:$C$5"; whole rows and columns are not held as values.
std::optional<Rect> ParseRange(std::u16string_view text)
{
    Rect r;
    // The result is the number of characters read, 0 when the text does not start with a cell
    // reference. For "C5:$A$1" it is 2, the place of the colon.
    const std::size_t end = xlsx::ParseCellRefPrefix(text, r.firstRow, r.firstColumn);
    if (end == 0)
        return std::nullopt;
    r.lastRow = r.firstRow;
    r.lastColumn = r.firstColumn;
    if (end == text.size())
        return r;
    // Cannot run past the text, as end is below its size here. For "B3:" the second part is empty,
    // and the parser's 0 would equal its size; the test for empty refuses that case.
    const std::u16string_view second = text.substr(end + 1);
    if (text[end] != u':' ||
        xlsx::ParseCellRefPrefix(second, r.lastRow, r.lastColumn) != second.size() ||
        second.empty())
        return std::nullopt;
    // Rows and columns are put in order separately, so "C1:A5" also becomes A1:C5. Loops and sizes
    // elsewhere count on first not exceeding last.
    if (r.lastRow < r.firstRow)
        std::swap(r.lastRow, r.firstRow);
    if (r.lastColumn < r.firstColumn)
        std::swap(r.lastColumn, r.firstColumn);
    return r;
}

// Holds a place, not values: each get of Value asks the Book again, so it sees writes made through
// other objects.
class RangeObject : public BookObject
{
public:
    RangeObject(std::shared_ptr<OpenBook> book, std::size_t sheet, Rect rect)
        : BookObject(std::move(book), kRangeMembers, false), sheet_(sheet), rect_(rect)
    {}

protected:
    HRESULT CallOnBook(Member id, const Request& request) override
    {
        // Comes before the size limit, so the address of a very large used area can still be read.
        if (id == kAddress)
            return request.Reads() ? request.Answer(MakeString(FromUtf8(AddressOf(rect_))))
                                   : DISP_E_MEMBERNOTFOUND;
        // Multiplied in 64 bits: 1048576 rows by 16384 columns make 2^34 cells, which 32 bits
        // would wrap to 0 and let through.
        if (std::uint64_t(rect_.Rows()) * rect_.Columns() > kMaxRangeCells)
            return Refuse(E_INVALIDARG, "the range holds too many cells for one value");
        // A request flagged as both put and get is taken as a put.
        if (request.Puts())
            return Put(request);
        if (!request.Reads())
            return DISP_E_MEMBERNOTFOUND;
        if (request.Count() != 0)
            return DISP_E_BADPARAMCOUNT;
        return Get(request);
    }

private:
    HRESULT Get(const Request& request)
    {
        std::string error;
        // One cell answers with a plain value; more cells answer with a two-dimensional array,
        // even for a single row or column.
        if (rect_.Rows() == 1 && rect_.Columns() == 1) {
            Variant value;
            if (!book()->GetValue(sheet_, rect_.firstRow, rect_.firstColumn, value, error))
                return Refuse(DISP_E_EXCEPTION, error);
            return request.Answer(value);
        }
        SafeArray* array = SafeArrayCreate(rect_.Rows(), rect_.Columns());
        if (!array)
            return E_OUTOFMEMORY;
        for (std::uint32_t i = 0; i < rect_.Rows(); ++i) {
            for (std::uint32_t j = 0; j < rect_.Columns(); ++j) {
                // The elements lie row by row: in a range of 2 rows and 3 columns, the last cell
                // is at 1 * 3 + 2 = 5.
                if (!book()->GetValue(sheet_, rect_.firstRow + i, rect_.firstColumn + j,
                                      array->data[std::size_t(i) * rect_.Columns() + j], error)) {
                    // Frees the values read so far too; the caller gets the error and no partial
                    // array.
                    SafeArrayDestroy(array);
                    return Refuse(DISP_E_EXCEPTION, error);
                }
            }
        }
        Variant value;
        value.vt = VT_ARRAY | VT_VARIANT;
        value.parray = array;
        return request.Answer(value);
    }

    // Writes one value to every cell of the range; an array is refused as a type mismatch. The
    // type is settled before the first SetValue, so a refused value changes no cell.
    HRESULT Put(const Request& request)
    {
        if (request.Count() != 1)
            return DISP_E_BADPARAMCOUNT;
        const Variant& arg = request.Arg();
        CellInput input;
        switch (arg.vt) {
        case VT_BSTR:
            // Text that reads as a number is stored as a number, as if typed into the cell.
            input = InputFromText(BstrView(arg.bstrVal));
            break;
        // Passes on a CellInput as constructed, with neither number nor text set.
        case VT_EMPTY:
        case VT_NULL:
            break;
        case VT_I4:
            input.isNumber = true;
            input.number = arg.lVal;
            break;
        case VT_R8:
            if (!std::isfinite(arg.dblVal))
                return DISP_E_TYPEMISMATCH;
            input.isNumber = true;
            input.number = arg.dblVal;
            break;
        case VT_BOOL:
            input.isNumber = true;
            // VARIANT_TRUE is -1, so the flag is turned into 1 or 0 instead of being copied.
            input.number = arg.boolVal != VARIANT_FALSE ? 1 : 0;
            break;
        default:
            return DISP_E_TYPEMISMATCH;
        }
        for (std::uint32_t row = rect_.firstRow; row <= rect_.lastRow; ++row) {
            for (std::uint32_t column = rect_.firstColumn; column <= rect_.lastColumn; ++column)
                book()->SetValue(sheet_, row, column, input);
        }
        // Success means that the Book holds the values. SetValue reports no error, and sending
        // them to the office happens later.
        return S_OK;
    }

    std::size_t sheet_;
    Rect rect_;
};

class SheetObject : public BookObject
{
public:
    SheetObject(std::shared_ptr<OpenBook> book, std::size_t sheet)
        : BookObject(std::move(book), kWorksheet, true), sheet_(sheet)
    {}

protected:
    HRESULT CallOnBook(Member id, const Request& request) override
    {
        if (id == kRange) {
            if (request.Count() != 1)
                return DISP_E_BADPARAMCOUNT;
            if (request.Arg().vt != VT_BSTR)
                return DISP_E_TYPEMISMATCH;
            // Corners come back in order, so the new range can be used without further checks on
            // them.
            auto rect = ParseRange(BstrView(request.Arg().bstrVal));
            if (!rect)
                return Refuse(E_INVALIDARG, "\"" + ToUtf8(BstrView(request.Arg().bstrVal)) +
                                                "\" is no range of cells");
            return request.Answer(new RangeObject(open_, sheet_, *rect));
        }
        if (request.Count() != 0)
            return DISP_E_BADPARAMCOUNT;
        if (id == kName)
            return request.Answer(MakeString(book()->SheetName(sheet_)));
        // UsedRange is what remains here. The rectangle is taken now; a range already handed out
        // does not grow with later writes.
        Rect rect;
        bool empty = true;
        std::string error;
        if (!book()->GetUsedRange(sheet_, rect, empty, error))
            return Refuse(DISP_E_EXCEPTION, error);
        // A sheet without content still answers with a range, its first cell, so clients need not
        // handle a missing object.
        if (empty)
            rect = Rect{1, 1, 1, 1};
        return request.Answer(new RangeObject(open_, sheet_, rect));
    }

private:
    std::size_t sheet_;
};

// One sheet by 1-based number or by name; every sheet of the office is a worksheet.
HRESULT SheetItem(const std::shared_ptr<OpenBook>& open, const Variant& index,
                  const Request& request)
{
    // Needs an open workbook; both callers have made sure of it.
    const Book& book = *open->book;
    // Text is matched as a name and never read as a number: "2" finds a sheet called 2, not the
    // second one.
    if (index.vt == VT_BSTR) {
        for (std::size_t i = 0; i < book.SheetCount(); ++i) {
            if (MemberNameEquals(book.SheetName(i), BstrView(index.bstrVal)))
                return request.Answer(new SheetObject(open, i));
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
    // Must come before the cast, since converting a double that does not fit an integer is
    // undefined. With three sheets 0 and 4 are refused, and 3 becomes index 2.
    if (number < 1 || number > double(book.SheetCount()))
        return DISP_E_BADINDEX;
    return request.Answer(new SheetObject(open, static_cast<std::size_t>(number) - 1));
}

class SheetsObject : public BookObject
{
public:
    explicit SheetsObject(std::shared_ptr<OpenBook> book)
        : BookObject(std::move(book), kSheetsMembers, true)
    {}

protected:
    HRESULT CallOnBook(Member id, const Request& request) override
    {
        if (id == kCount)
            return request.Answer(MakeInt(static_cast<std::int32_t>(book()->SheetCount())));
        if (request.Count() != 1)
            return DISP_E_BADPARAMCOUNT;
        return SheetItem(open_, request.Arg(), request);
    }
};

// Sheets or Worksheets: the collection, or with an index one sheet of it.
HRESULT SheetsOf(const std::shared_ptr<OpenBook>& open, const Request& request)
{
    // Tested here because the application calls this directly, without passing through BookObject.
    if (!open->book)
        return Refuse(E_FAIL, "the workbook is no longer open");
    if (!request.Reads())
        return DISP_E_MEMBERNOTFOUND;
    if (request.Count() == 0)
        return request.Answer(new SheetsObject(open));
    if (request.Count() != 1)
        return DISP_E_BADPARAMCOUNT;
    return SheetItem(open, request.Arg(), request);
}

HRESULT SaveOf(OpenBook& open, const Request& request)
{
    // Stricter than Reads(): a plain property get of Save is turned down instead of writing the
    // file.
    if (!(request.flags & DISPATCH_METHOD))
        return DISP_E_MEMBERNOTFOUND;
    if (!open.book)
        return Refuse(E_FAIL, "the workbook is no longer open");
    // AnswerSave gets the arguments and calls back to save. The callback's parameters come in
    // another order than those of Book::Save.
    return hosts::AnswerSave(request.Count(), request.params.args,
                             [&](bool overwrite, std::string& error, bool& changedOnDisk) {
                                 return open.book->Save(error, overwrite, &changedOnDisk);
                             });
}

class WorkbookObject : public BookObject
{
public:
    explicit WorkbookObject(std::shared_ptr<OpenBook> book)
        : BookObject(std::move(book), kWorkbook, false)
    {}

protected:
    HRESULT CallOnBook(Member id, const Request& request) override
    {
        if (id == kName)
            return request.Reads()
                       ? request.Answer(MakeString(FromUtf8(book()->path().filename().string())))
                       : DISP_E_MEMBERNOTFOUND;
        if (id == kSave)
            return SaveOf(*open_, request);
        if (id == kSaved)
            // True when nothing was written since the workbook was opened or last saved.
            return request.Reads() ? request.Answer(MakeBool(!book()->Modified()))
                                   : DISP_E_MEMBERNOTFOUND;
        // Sheets and Worksheets are left, and both give the same collection.
        return SheetsOf(open_, request);
    }
};

struct HostState
{
    bool quit = false;
    std::vector<std::shared_ptr<OpenBook>> books;
    // The workbook last passed to Open, on which the application's own Sheets, Worksheets and Save
    // act. Fetching another through Item does not change it.
    std::shared_ptr<OpenBook> active;

    void Close()
    {
        // Clearing the list alone would not do: objects held by clients share the OpenBook and
        // would keep the workbook loaded.
        for (auto& open : books)
            open->book.reset();
        books.clear();
        active.reset();
    }
};

class WorkbooksObject : public Object
{
public:
    explicit WorkbooksObject(std::shared_ptr<HostState> host)
        : Object(kWorkbooksMembers), host_(std::move(host))
    {}

protected:
    HRESULT Call(Member id, const Request& request) override
    {
        if (host_->quit)
            return Refuse(E_FAIL, "the application has quit");
        if (!request.Reads())
            return DISP_E_MEMBERNOTFOUND;
        if (id == kCount)
            return request.Answer(MakeInt(static_cast<std::int32_t>(host_->books.size())));
        if (request.Count() != 1)
            return DISP_E_BADPARAMCOUNT;
        if (id == kItem) {
            // Workbooks are found by number alone, counted from 1 in the order they were opened; a
            // name or a double is a type mismatch.
            if (request.Arg().vt != VT_I4)
                return DISP_E_TYPEMISMATCH;
            const std::int32_t index = request.Arg().lVal;
            if (index < 1 || static_cast<std::size_t>(index) > host_->books.size())
                return DISP_E_BADINDEX;
            return request.Answer(new WorkbookObject(host_->books[index - 1]));
        }
        return Open(request);
    }

private:
    HRESULT Open(const Request& request)
    {
        if (request.Arg().vt != VT_BSTR)
            return DISP_E_TYPEMISMATCH;
        const std::u16string_view text = BstrView(request.Arg().bstrVal);
        if (text.empty())
            return Refuse(E_INVALIDARG, "no workbook path was given");
        std::error_code ec;
        // Made absolute so that the stored path does not depend on a later change of the working
        // directory; if that fails, the text is used as given.
        std::filesystem::path path = std::filesystem::absolute(ToUtf8(text), ec);
        if (ec)
            path = ToUtf8(text);
        // A workbook opened a second time is the one already open, with its changes.
        auto same = [&](const auto& open) {
            // Compares the files themselves, so another spelling or a link finds the same
            // workbook. With an error code it does not throw: a missing file counts as no match,
            // and Book::Open then gives the reason.
            return std::filesystem::equivalent(open->book->path(), path, ec);
        };
        auto found = std::find_if(host_->books.begin(), host_->books.end(), same);
        if (found == host_->books.end()) {
            std::string error;
            bool locked = false;
            auto open = std::make_shared<OpenBook>(OpenBook{Book::Open(path, error, &locked)});
            // A failed open leaves both the list and the active workbook as they were. A lock has
            // its own code, so clients can tell it from other failures.
            if (!open->book)
                return Refuse(locked ? STG_E_LOCKVIOLATION : DISP_E_EXCEPTION, error);
            // Insertion may move the list's storage, so the iterator is taken anew from insert.
            found = host_->books.insert(host_->books.end(), std::move(open));
        }
        host_->active = *found;
        return request.Answer(new WorkbookObject(*found));
    }

    std::shared_ptr<HostState> host_;
};

class ApplicationObject : public Object
{
public:
    ApplicationObject() : Object(kApplication), host_(std::make_shared<HostState>()) {}
    // Closes the workbooks even if the client never called Quit; workbook, sheet and range objects
    // still held then answer E_FAIL.
    ~ApplicationObject() override { host_->Close(); }

protected:
    HRESULT Call(Member id, const Request& request) override
    {
        if (host_->quit)
            return Refuse(E_FAIL, "the application has quit");
        switch (id) {
        case kWorkbooks:
            return request.Reads() ? request.Answer(new WorkbooksObject(host_))
                                   : DISP_E_MEMBERNOTFOUND;
        case kSheets:
        case kWorksheets:
            if (!host_->active)
                return Refuse(E_FAIL, "no workbook is open");
            return SheetsOf(host_->active, request);
        case kSave:
            if (!host_->active)
                return Refuse(E_FAIL, "no workbook is open");
            return SaveOf(*host_->active, request);
        // Quit is the one member left. It must come as a method call, so merely reading it as a
        // property does not close anything.
        default:
            if (!(request.flags & DISPATCH_METHOD))
                return DISP_E_MEMBERNOTFOUND;
            // Unsaved changes go with the office, as when it quits without asking.
            host_->Close();
            // Stays set, so later calls on the application and its Workbooks objects fail, a
            // second Quit included.
            host_->quit = true;
            return S_OK;
        }
    }

private:
    std::shared_ptr<HostState> host_;
};

} // namespace

// Each call makes an application with a list of workbooks of its own; none is loaded until Open.
IDispatch* CreateApplication()
{
    return new ApplicationObject();
}

} // namespace velmora::lo
