/*
 * Plays the Excel automation server inside the test process, with books held in memory. While a
 * FakeHost lives, starting "Excel.Application" yields a FakeObject with a fresh AppState, and the
 * objects reached from it share that state. A call goes through GetIDsOfNames to Invoke, which
 * logs it, applies any failure the test asked for and passes the rest to Answer, where the sheets
 * are read or changed. The objects write to the host's counters even as they are destroyed, so the
 * host has to outlive them.
 */
#include "workbook/fake_host.h"

#include "workbook/automation/members.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace velmora::test {

using namespace automation;

namespace {

// Decides which names a kind knows, for the name lookup and for turning an id back into a name. A
// kind not listed falls through to the Range members, so a new kind needs its own branch here as
// well as in Answer.
std::vector<std::u16string_view> MembersOf(const std::string& kind)
{
    if (kind == "Application")
        return {u"Workbooks", u"Sheets", u"Worksheets", u"Save", u"Quit", u"Undo",
                u"BeginStep", u"EndStep", u"ForgetSteps", u"UndoSteps"};
    if (kind == "Workbooks")
        return {u"Open", u"Count"};
    if (kind == "Workbook")
        return {u"Name"};
    if (kind == "Sheets" || kind == "Worksheets")
        return {u"Count"};
    if (kind == "Worksheet")
        return {u"Name", u"UsedRange", u"Range", u"Rows"};
    return {u"Value", u"Address", u"Formula", u"HasFormula", u"Delete", u"Insert"}; // Range
}

// What one started server has open. The book pointer leads into the host's books and stays null
// until Open succeeds; a later Open simply points it elsewhere. stepStart holds a copy of the
// sheets between BeginStep and EndStep.
struct AppState
{
    FakeBook* book = nullptr;
    std::optional<std::vector<FakeSheet>> stepStart;
};

// Rows first..last of the sheet go (delete) or empty rows come before first (insert), with
// what the rows hold.
void MoveRows(FakeSheet& sheet, std::uint32_t first, std::uint32_t last, bool insert)
{
    // For rows 3 to 4 count is 2. A delete drops both rows and moves row 5 to 3; an insert moves
    // row 3 to 5 and leaves 3 and 4 empty.
    const std::uint32_t count = last - first + 1;
    // The keys of a map can't be changed in place, so a new map is filled; this also keeps a
    // shifted key from landing on one that has not moved yet. Values and formula texts move
    // unchanged, so references inside a formula are not adjusted.
    auto move = [&](auto& map) {
        std::remove_reference_t<decltype(map)> next;
        for (auto& [at, held] : map) {
            const auto [column, row] = at;
            if (row < first)
                next.emplace(at, std::move(held));
            else if (insert)
                next.emplace(std::pair{column, row + count}, std::move(held));
            else if (row > last)
                next.emplace(std::pair{column, row - count}, std::move(held));
        }
        map = std::move(next);
    };
    move(sheet.cells);
    move(sheet.formulas);
}

// An empty cell turns into an empty Variant; each other kind of content keeps its own type, so a
// date does not arrive as a plain number.
Variant CellVariant(const FakeCell& cell)
{
    struct Visitor
    {
        Variant operator()(std::monostate) const { return Variant(); }
        Variant operator()(std::int32_t v) const { return MakeInt(v); }
        Variant operator()(double v) const { return MakeDouble(v); }
        Variant operator()(bool v) const { return MakeBool(v); }
        Variant operator()(Date v) const { return MakeDate(v.value); }
        Variant operator()(ErrorValue v) const { return MakeError(v.code); }
        Variant operator()(const std::u16string& v) const { return MakeString(v); }
    };
    return std::visit(Visitor{}, cell);
}

// "B3:B3" (one cell) or "3:3" (a whole row, column 0).
bool ParseRange(std::u16string_view text, std::uint32_t& column, std::uint32_t& row)
{
    // Both halves must be the same text, so a range over several cells, such as "A1:B2", is
    // refused.
    const std::size_t colon = text.find(u':');
    if (colon == std::u16string_view::npos || text.substr(0, colon) != text.substr(colon + 1))
        return false;
    std::u16string_view cell = text.substr(0, colon);
    column = 0;
    std::size_t i = 0;
    // Letters build the column in base 26 with A as 1: "AA10" gives 1*26 + 1 = 27 and then row 10.
    // With no letters the column stays 0, the mark of a whole row.
    for (; i < cell.size() && cell[i] >= u'A' && cell[i] <= u'Z'; ++i)
        column = column * 26 + (cell[i] - u'A' + 1);
    // Refuses letters without a row, as in "A:A", and an empty half, as in ":".
    if (i == cell.size())
        return false;
    row = 0;
    for (; i < cell.size(); ++i) {
        if (cell[i] < u'0' || cell[i] > u'9')
            return false;
        row = row * 10 + (cell[i] - u'0');
    }
    return row > 0;
}

// One class for every kind of object; kind_ picks the members and the branch in Answer. The public
// fields narrow down what the object stands for and are filled in by whoever makes it: a Worksheet
// has only its sheet, while a Range has a sheet and either usedRange, row with lastRow, or column
// with row.
class FakeObject : public DispatchObject
{
public:
    FakeObject(FakeHost* host, std::string kind, std::shared_ptr<AppState> app)
        : host_(host), kind_(std::move(kind)), app_(std::move(app))
    {
        // Paired with the decrement in the destructor, so a count above zero after a test shows a
        // reference that was never given back.
        ++host_->liveObjects;
    }

    // Points into the open book's vector of sheets and owns nothing, so that vector must not be
    // resized while the object is in use.
    FakeSheet* sheet = nullptr;
    bool worksheetsOnly = false;
    std::uint32_t column = 0;
    std::uint32_t row = 0;
    std::uint32_t lastRow = 0; // whole rows from Rows: row to lastRow
    bool usedRange = false;

    std::uint32_t AddRef() override
    {
        ++host_->addRefs;
        return DispatchObject::AddRef();
    }
    std::uint32_t Release() override
    {
        ++host_->releases;
        return DispatchObject::Release();
    }

    HRESULT GetIDsOfNames(const char16_t* name, LCID locale, DISPID* id) override
    {
        // Logged before the search, so a lookup of an unknown name shows up too.
        host_->lookups.push_back({kind_, name, locale});
        for (std::u16string_view member : MembersOf(kind_)) {
            if (MemberNameEquals(member, name)) {
                *id = IdOf(member);
                return S_OK;
            }
        }
        return DISP_E_UNKNOWNNAME;
    }

    // Turns the id back into a name among the members of this kind only; an id that belongs to
    // another kind leaves the name empty. The call is logged in either case, before any refusal,
    // so tests also see the calls that failed.
    HRESULT Invoke(DISPID id, LCID locale, std::uint16_t flags, DispParams* params,
                   Variant* result) override
    {
        std::u16string_view member;
        for (std::u16string_view candidate : MembersOf(kind_)) {
            if (IdOf(candidate) == id)
                member = candidate;
        }
        CallRecord record{kind_,
                          std::u16string(member),
                          id,
                          flags,
                          locale,
                          params->argCount,
                          params->args != nullptr,
                          {},
                          {},
                          {},
                          params->namedArgCount,
                          params->namedArgCount ? params->namedArgs[0] : 0,
                          result != nullptr};
        // Texts and integers go into lists of their own, which therefore don't line up with
        // argTypes: a text, a number and a text give three types, two texts and one integer.
        for (std::uint32_t i = 0; i < params->argCount; ++i) {
            const Variant& arg = params->args[i];
            record.argTypes.push_back(arg.vt);
            if (arg.vt == VT_BSTR)
                record.argTexts.emplace_back(BstrView(arg.bstrVal));
            if (arg.vt == VT_I4)
                record.argInts.push_back(arg.lVal);
        }
        host_->calls.push_back(record);
        if (member.empty())
            return DISP_E_MEMBERNOTFOUND;
        // Matched by the member name alone, whatever the object: "Count" would fail on Workbooks
        // and on Sheets alike. Error text is set only if the test gave one, so a bare failure can
        // be played as well.
        if (host_->failing.count(std::u16string(member))) {
            if (!host_->failureText.empty())
                SetErrorInfo(host_->failureText);
            return DISP_E_EXCEPTION;
        }
        return Answer(member, flags, *params, result);
    }

private:
    // By the one table of members, as the link calls them.
    static DISPID IdOf(std::u16string_view member)
    {
        for (const Member m : kAllMembers) {
            if (NameOf(m) == member)
                return automation::IdOf(m);
        }
        return DISPID_UNKNOWN;
    }

    // Hands the value to the caller, or clears it when no result was asked for, so that an object
    // or string made for the answer isn't left behind.
    static void Give(Variant* result, Variant value)
    {
        if (result)
            *result = value;
        else
            VariantClear(&value);
    }

    FakeObject* Make(std::string kind) { return new FakeObject(host_, std::move(kind), app_); }

    // Leaves chart sheets out when only worksheets are wanted, which shifts the positions: with
    // data, chart, data, the last sheet is Sheets(3) but Worksheets(2).
    std::vector<FakeSheet*> SheetList(bool worksheets) const
    {
        std::vector<FakeSheet*> list;
        for (FakeSheet& s : app_->book->sheets) {
            if (!s.chart || !worksheets)
                list.push_back(&s);
        }
        return list;
    }

    // Does the work of a call that Invoke has already logged and matched to a member of this kind.
    // That is why several branches treat their last case as the one name left over.
    HRESULT Answer(std::u16string_view member, std::uint16_t flags, const DispParams& params,
                   Variant* result)
    {
        if (kind_ == "Application") {
            if (member == u"Workbooks") {
                Give(result, MakeDispatch(Make("Workbooks")));
            } else if (member == u"Sheets" || member == u"Worksheets") {
                if (!app_->book)
                    return E_FAIL;
                const bool worksheets = member == u"Worksheets";
                if (params.argCount == 0) {
                    FakeObject* collection = Make(worksheets ? "Worksheets" : "Sheets");
                    collection->worksheetsOnly = worksheets;
                    Give(result, MakeDispatch(collection));
                    return S_OK;
                }
                const std::vector<FakeSheet*> list = SheetList(worksheets);
                const Variant& index = params.args[0];
                // The index counts from 1 and must be a 32-bit integer; a sheet name is refused.
                if (index.vt != VT_I4 || index.lVal < 1 ||
                    index.lVal > static_cast<std::int32_t>(list.size()))
                    return DISP_E_BADINDEX;
                FakeObject* ws = Make("Worksheet");
                ws->sheet = list[index.lVal - 1];
                Give(result, MakeDispatch(ws));
            }
            if (member == u"BeginStep") {
                // Copies all the sheets. A second BeginStep before EndStep replaces the copy, so
                // steps don't nest.
                app_->stepStart = app_->book->sheets;
            } else if (member == u"EndStep") {
                if (!app_->stepStart)
                    return E_FAIL;
                app_->book->steps.push_back(std::move(*app_->stepStart));
                // Moving the vector out leaves the optional still engaged. Without the reset,
                // another EndStep would succeed and push an emptied step.
                app_->stepStart.reset();
            } else if (member == u"Undo") {
                if (app_->book->steps.empty())
                    return E_FAIL;
                // Sheet by sheet: the worksheet objects given out point at them.
                auto& before = app_->book->steps.back();
                // The saved sheets are assigned over the present ones by position, so the book
                // must still have at least as many as when the step began.
                for (std::size_t i = 0; i < before.size(); ++i)
                    app_->book->sheets[i] = std::move(before[i]);
                app_->book->steps.pop_back();
            } else if (member == u"ForgetSteps") {
                app_->book->steps.clear();
            } else if (member == u"UndoSteps") {
                Give(result, MakeInt(std::int32_t(app_->book->steps.size())));
            }
            return S_OK; // Save, Quit
        }
        if (kind_ == "Workbooks") {
            if (member == u"Count") {
                Give(result, MakeInt(app_->book ? 1 : 0));
                return S_OK;
            }
            // args[0] is the path and args[1], if given, the read-only flag.
            if (params.argCount < 1 || params.argCount > 2 || params.args[0].vt != VT_BSTR ||
                (params.argCount == 2 && params.args[1].vt != VT_BOOL))
                return DISP_E_TYPEMISMATCH;
            const std::u16string path(BstrView(params.args[0].bstrVal));
            const bool readOnly = params.argCount == 2 && params.args[1].boolVal != VARIANT_FALSE;
            // A lock refuses only an open for writing; a read-only open goes on to the search
            // below.
            if (host_->locked.count(path) && !readOnly) {
                SetErrorInfo(u"locked by another program");
                return STG_E_LOCKVIOLATION;
            }
            auto found = host_->books.find(path);
            if (found == host_->books.end()) {
                SetErrorInfo(host_->failureText.empty() ? u"not a workbook" : host_->failureText);
                return DISP_E_EXCEPTION;
            }
            app_->book = &found->second;
            Give(result, MakeDispatch(Make("Workbook")));
            return S_OK;
        }
        if (kind_ == "Workbook")
            return E_NOTIMPL;
        if (kind_ == "Sheets" || kind_ == "Worksheets") {
            Give(result, MakeInt(static_cast<std::int32_t>(SheetList(worksheetsOnly).size())));
            return S_OK;
        }
        if (kind_ == "Worksheet") {
            if (member == u"Name") {
                Give(result, MakeString(sheet->name));
            } else if (member == u"UsedRange") {
                FakeObject* range = Make("Range");
                range->sheet = sheet;
                // Row and column stay 0 here; the flag makes Address answer with the sheet's
                // usedAddress, where any other Range says "$A$1".
                range->usedRange = true;
                Give(result, MakeDispatch(range));
            } else if (member == u"Rows") {
                // Takes a positive number, "3" or "3:5". Any other kind of argument leaves first
                // at 0, and the check below refuses that together with a reversed pair such as
                // "5:3".
                std::uint32_t first = 0, last = 0;
                if (params.argCount == 1 && params.args[0].vt == VT_I4 && params.args[0].lVal > 0) {
                    first = last = std::uint32_t(params.args[0].lVal);
                } else if (params.argCount == 1 && params.args[0].vt == VT_BSTR) {
                    const std::u16string text(BstrView(params.args[0].bstrVal));
                    const std::size_t colon = text.find(u':');
                    first = std::uint32_t(TextToInt(text.substr(0, colon)));
                    last = colon == std::u16string::npos
                               ? first
                               : std::uint32_t(TextToInt(text.substr(colon + 1)));
                }
                if (first == 0 || last < first)
                    return DISP_E_TYPEMISMATCH;
                FakeObject* range = Make("Range");
                range->sheet = sheet;
                range->row = first;
                range->lastRow = last;
                Give(result, MakeDispatch(range));
            } else {
                // What is left is Range, with one cell or one whole row as text. For "3:3" the
                // column comes back as 0 and lastRow stays 0, so such a range can be read but not
                // deleted or inserted.
                std::uint32_t c = 0, r = 0;
                if (params.argCount != 1 || params.args[0].vt != VT_BSTR ||
                    !ParseRange(BstrView(params.args[0].bstrVal), c, r))
                    return DISP_E_TYPEMISMATCH;
                FakeObject* range = Make("Range");
                range->sheet = sheet;
                range->column = c;
                range->row = r;
                Give(result, MakeDispatch(range));
            }
            return S_OK;
        }
        // Range
        if (member == u"Address") {
            Give(result, MakeString(usedRange ? sheet->usedAddress : u"$A$1"));
            return S_OK;
        }
        if (member == u"Delete" || member == u"Insert") {
            if (lastRow == 0)
                return E_INVALIDARG; // not whole rows
            MoveRows(*sheet, row, lastRow, member == u"Insert");
            return S_OK;
        }
        if (member == u"HasFormula") {
            Give(result, MakeBool(sheet->formulas.count({column, row}) != 0));
            return S_OK;
        }
        if (member == u"Formula") {
            if (flags & DISPATCH_PROPERTYPUT) {
                if (params.argCount != 1 || params.args[0].vt != VT_BSTR)
                    return DISP_E_TYPEMISMATCH;
                std::u16string text(BstrView(params.args[0].bstrVal));
                // Both maps are cleared first, so a cell holds either a formula or a value. Then
                // "=A1" is kept as a formula, "abc" as a value, and an empty text leaves the cell
                // blank. Nothing is calculated, so reading Value of a formula cell gives an empty
                // Variant.
                sheet->formulas.erase({column, row});
                sheet->cells.erase({column, row});
                if (!text.empty() && text[0] == u'=')
                    sheet->formulas[{column, row}] = std::move(text);
                else if (!text.empty())
                    sheet->cells[{column, row}] = std::move(text);
                return S_OK;
            }
            if (auto formula = sheet->formulas.find({column, row}); formula != sheet->formulas.end()) {
                Give(result, MakeString(formula->second));
                return S_OK;
            }
            // else the value, as Value gives it
        }
        // Only a write to Value gets here, since a write to Formula has returned above. As
        // automation requires for a property put, the one argument must be named
        // DISPID_PROPERTYPUT.
        if (flags & DISPATCH_PROPERTYPUT) {
            if (params.argCount != 1 || params.namedArgCount != 1 ||
                params.namedArgs[0] != DISPID_PROPERTYPUT || params.args[0].vt != VT_BSTR)
                return DISP_E_TYPEMISMATCH;
            std::u16string text(BstrView(params.args[0].bstrVal));
            // A plain value replaces a formula; if the formula stayed, HasFormula and Formula
            // would go on reporting it. The value is stored as text even when it looks like a
            // number.
            sheet->formulas.erase({column, row});
            if (text.empty())
                sheet->cells.erase({column, row});
            else
                sheet->cells[{column, row}] = std::move(text);
            return S_OK;
        }
        // A whole row is read as one array of 26 values, columns A to Z. Blank cells keep their
        // place as the elements the array was created with, and cells beyond Z are not included.
        if (column == 0) {
            SafeArray* array = SafeArrayCreate(1, 26);
            for (std::uint32_t c = 1; c <= 26; ++c) {
                auto cell = sheet->cells.find({c, row});
                if (cell != sheet->cells.end())
                    array->data[c - 1] = CellVariant(cell->second);
            }
            Variant value;
            value.vt = VT_ARRAY | VT_VARIANT;
            value.parray = array;
            Give(result, value);
            return S_OK;
        }
        // A blank cell is a success with an empty Variant, not an error.
        auto cell = sheet->cells.find({column, row});
        Give(result, cell == sheet->cells.end() ? Variant() : CellVariant(cell->second));
        return S_OK;
    }

    ~FakeObject() override { --host_->liveObjects; }

    FakeHost* host_;
    std::string kind_;
    std::shared_ptr<AppState> app_;
};

} // namespace

FakeHost::FakeHost()
{
    // Each start gets its own AppState with no book open, but the books belong to the host, so
    // changes made through one server are seen by the next.
    RegisterServer(u"Excel.Application", [this]() -> IDispatch* {
        ++serversStarted;
        return new FakeObject(this, "Application", std::make_shared<AppState>());
    });
}

FakeHost::~FakeHost()
{
    // The registered function holds a pointer to this host and must not be called once it is gone.
    UnregisterServer(u"Excel.Application");
}

// Gives names such as "Workbooks.Open" in call order. Narrowing each character is enough because
// the member names are plain ASCII. A call with an unknown id ends at the dot, as in "Range.".
std::vector<std::string> FakeHost::CallNames() const
{
    std::vector<std::string> names;
    for (const CallRecord& call : calls) {
        std::string name = call.object + ".";
        for (char16_t c : call.member)
            name += static_cast<char>(c);
        names.push_back(name);
    }
    return names;
}

int FakeHost::CountCalls(const std::string& objectDotMember) const
{
    const std::vector<std::string> names = CallNames();
    return static_cast<int>(std::count(names.begin(), names.end(), objectDotMember));
}

// Empties just the two logs; the counts of live objects, references and started servers run on.
void FakeHost::ClearRecords()
{
    lookups.clear();
    calls.clear();
}

} // namespace velmora::test
