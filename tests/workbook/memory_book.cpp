/*
 * Models a workbook as plain maps behind the host's book interface. The store's opener makes a
 * book with its own copy of the saved workbook; writes change that copy, and a save puts it back
 * into the store. Row deletes and inserts rekey the maps of one sheet and then pass the formulas
 * of all sheets and the defined names through ShiftedFormula, which rewrites the references to
 * that sheet. Undo steps are whole copies of the workbook, so BeginStep has to come before
 * EndStep. The file on disk holds marker bytes, compared at a save to notice a change by another
 * program.
 */
#include "workbook/memory_book.h"

#include "common/atomic_file.h"
#include "common/text.h"
#include "support/test_support.h"
#include "workbook/cell_text.h"
#include "workbook/hosts/workbook_save.h"

#include <algorithm>

namespace velmora::test {

using namespace automation;

namespace {

bool IsLetter(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}
bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}
bool IsNamePart(char16_t c)
{
    return IsLetter(c) || IsDigit(c) || c == u'_' || c == u'.' || c == u'$';
}

// A token that is one cell reference ("$A$5", "b12"): its row, and where the row's digits
// start.
struct CellToken
{
    std::u16string_view text;
    std::uint32_t row = 0;
    std::size_t rowAt = 0;
};

// Leaves the parsing to ParseCellRef, then counts back over the trailing digits: for $A$5 the row
// is 5 and rowAt is 3, so that what stands before the row can be kept as written.
std::optional<CellToken> AsCell(std::u16string_view token)
{
    std::uint32_t row = 0, column = 0;
    if (token.empty() || !cells::ParseCellRef(ToUtf8(token), row, column))
        return std::nullopt;
    std::size_t rowAt = token.size();
    while (rowAt > 0 && IsDigit(token[rowAt - 1]))
        --rowAt;
    return CellToken{token, row, rowAt};
}

// Puts a new row behind the column part as it was written, letter case and dollar signs included:
// $A$5 with row 4 gives $A$4.
std::u16string WithRow(const CellToken& cell, std::uint32_t row)
{
    return std::u16string(cell.text.substr(0, cell.rowAt)) + FromUtf8(std::to_string(row));
}

std::size_t NameEnd(std::u16string_view text, std::size_t at)
{
    while (at < text.size() && IsNamePart(text[at]))
        ++at;
    return at;
}

// Rows first..last after the operation; false when none of them is left.
bool Shift(std::uint32_t& first, std::uint32_t& last, bool single, bool insert, std::uint32_t row,
           std::uint32_t count)
{
    // Both ends move when they lie at or below the insert: with one row put in at 3, A2:A5 becomes
    // A2:A6. A range whose end is pushed off the sheet is cut at the last row; a start or a single
    // cell pushed off is lost.
    if (insert) {
        if (first >= row)
            first += count;
        if (last >= row)
            last += count;
        if (first > cells::kMaxRow)
            return false;
        if (last > cells::kMaxRow)
            last = single ? last : cells::kMaxRow;
        return last <= cells::kMaxRow;
    }
    // Deleting rows 2 to 3 from A2:A4 leaves A2:A2: the start lies inside and goes to row 2, where
    // the first row after the gap lands, and the end moves up from 4 to 2. An end inside the
    // deleted rows goes to row - 1 instead. Only a range wholly inside them is lost.
    const std::uint32_t end = row + count - 1;
    if (first >= row && last <= end)
        return false;
    first = first < row ? first : first > end ? first - count : row;
    last = last < row ? last : last > end ? last - count : row - 1;
    return true;
}

} // namespace

// Copies the formula from left to right and changes just the references that resolve to the
// operated sheet. Texts, numbers, functions and other names go through as they are, so a formula
// that is not affected comes back letter for letter.
std::u16string ShiftedFormula(std::u16string_view f, const std::vector<MemorySheet>& sheets,
                              std::optional<std::size_t> on, std::size_t operated, bool insert,
                              std::uint32_t row, std::uint32_t count)
{
    std::u16string out;
    std::size_t i = 0;
    while (i < f.size()) {
        const char16_t c = f[i];
        if (c == u'"') { // a text: nothing in it is a reference
            std::size_t j = i + 1;
            while (j < f.size()) {
                if (f[j] != u'"') {
                    ++j;
                } else if (j + 1 < f.size() && f[j + 1] == u'"') {
                    // A doubled quote is a quote within the text, so the scan goes on past both.
                    j += 2;
                } else {
                    ++j;
                    break;
                }
            }
            out.append(f.substr(i, j - i));
            i = j;
            continue;
        }
        // Taken whole with its letters, or the E3 of 1E3 would be read as a cell.
        if (IsDigit(c)) { // a number, 1E3 too
            std::size_t j = i;
            while (j < f.size() && (IsDigit(f[j]) || IsLetter(f[j]) || f[j] == u'.'))
                ++j;
            out.append(f.substr(i, j - i));
            i = j;
            continue;
        }
        const std::size_t start = i;
        std::optional<std::u16string> sheetName;
        if (c == u'\'') {
            std::u16string name;
            std::size_t j = i + 1;
            for (; j < f.size(); ++j) {
                if (f[j] == u'\'') {
                    if (j + 1 < f.size() && f[j + 1] == u'\'') {
                        name += u'\'';
                        ++j;
                        continue;
                    }
                    break;
                }
                name += f[j];
            }
            if (j + 1 >= f.size() || f[j + 1] != u'!') {
                out.append(f.substr(i, j + 1 - i));
                i = j + 1;
                continue;
            }
            sheetName = name;
            i = j + 2;
        } else if (IsNamePart(c)) {
            const std::size_t j = NameEnd(f, i);
            if (j < f.size() && f[j] == u'!') {
                sheetName = std::u16string(f.substr(i, j - i));
                i = j + 1;
            }
        } else {
            out += c;
            ++i;
            continue;
        }
        std::size_t j = NameEnd(f, i);
        const std::optional<CellToken> first = AsCell(f.substr(i, j - i));
        // LOG10 also parses as a cell, column LOG and row 10; the parenthesis behind it tells that
        // it is a function. When no name part follows, as in Items!#REF!, j equals i and one
        // character is taken, or the loop would never end.
        if (!first || (j < f.size() && f[j] == u'(')) { // a name, a function, a whole column
            out.append(f.substr(start, std::max(j, i + (j == i)) - start));
            i = std::max(j, i + (j == i));
            continue;
        }
        std::optional<CellToken> last;
        if (j < f.size() && f[j] == u':') {
            const std::size_t k = NameEnd(f, j + 1);
            last = AsCell(f.substr(j + 1, k - j - 1));
            if (last)
                j = k;
        }
        std::optional<std::size_t> named = on;
        if (sheetName) {
            named.reset();
            for (std::size_t s = 0; s < sheets.size(); ++s) {
                if (MemberNameEquals(sheets[s].name, *sheetName))
                    named = s;
            }
        }
        // Also true when named is empty, so a reference to an unknown sheet stays, and so does one
        // without a sheet in a defined name, where on is none.
        if (named != operated) {
            out.append(f.substr(start, j - start));
            i = j;
            continue;
        }
        std::uint32_t top = first->row, bottom = last ? last->row : first->row;
        if (!Shift(top, bottom, !last, insert, row, count)) {
            out += u"#REF!";
        } else {
            // The sheet prefix, from start to i, is kept as written. A lost reference keeps none:
            // Items!A3 becomes plain #REF!.
            out.append(f.substr(start, i - start));
            out += WithRow(*first, top);
            if (last)
                out += u":" + WithRow(*last, bottom);
        }
        i = j;
    }
    return out;
}

// A formula goes into formulas and leaves cells alone, so two calls can give one cell both a
// formula and the value it shows. The emptiness check keeps [0] off an empty text.
void MemorySheet::Put(const char* ref, MemoryCell value)
{
    std::uint32_t row = 0, column = 0;
    cells::ParseCellRef(ref, row, column);
    const std::u16string* text = std::get_if<std::u16string>(&value);
    if (text && !text->empty() && (*text)[0] == u'=')
        formulas[{row, column}] = *text;
    else
        cells[{row, column}] = std::move(value);
}

// One open workbook. book_ is its own copy and is changed in place, by an undo too, because the
// store's live_ holds its address until the destructor removes it.
class MemoryBook final : public hosts::Book
{
public:
    // The opener has checked that the store knows the path; at would throw otherwise. path_ is
    // initialised before book_, by the order of the members, and the lookup reads it.
    MemoryBook(MemoryStore& store, std::filesystem::path path, std::string contents)
        : store_(store), path_(std::move(path)), contents_(std::move(contents)),
          book_(store.books_.at(path_))
    {
        store_.live_[path_] = &book_;
    }
    ~MemoryBook() override { store_.live_.erase(path_); }

    const std::filesystem::path& Path() const override { return path_; }
    std::size_t SheetCount() const override { return book_.sheets.size(); }
    const std::u16string& SheetName(std::size_t sheet) const override
    {
        return book_.sheets[sheet].name;
    }
    hosts::SheetKind Kind(std::size_t sheet) const override { return book_.sheets[sheet].kind; }

    bool GetValue(std::size_t sheet, std::uint32_t row, std::uint32_t column, Variant& value,
                  std::string&) override
    {
        const auto& cells = book_.sheets[sheet].cells;
        const auto found = cells.find({row, column});
        if (found == cells.end()) {
            value = Variant();
        } else if (const double* number = std::get_if<double>(&found->second)) {
            value = MakeDouble(*number);
        } else if (const bool* boolean = std::get_if<bool>(&found->second)) {
            value = MakeBool(*boolean);
        } else {
            value = MakeString(std::get<std::u16string>(found->second));
        }
        return true;
    }
    bool SetText(std::size_t sheet, std::uint32_t row, std::uint32_t column,
                 std::u16string_view text, std::string&) override
    {
        if (text.empty())
            Put(sheet, row, column, std::nullopt);
        else if (const auto number = cells::ParseTypedNumber(text))
            Put(sheet, row, column, MemoryCell(*number));
        else
            Put(sheet, row, column, MemoryCell(std::u16string(text)));
        return true;
    }
    bool SetValue(std::size_t sheet, std::uint32_t row, std::uint32_t column,
                  const hosts::TypedValue& value, std::string&) override
    {
        switch (value.kind) {
        case hosts::TypedValue::Kind::Empty:
            Put(sheet, row, column, std::nullopt);
            break;
        case hosts::TypedValue::Kind::Number:
            Put(sheet, row, column, MemoryCell(value.number));
            break;
        case hosts::TypedValue::Kind::Boolean:
            Put(sheet, row, column, MemoryCell(value.boolean));
            break;
        }
        return true;
    }
    bool GetUsedRange(std::size_t sheet, cells::CellRect& rect, bool& empty,
                      std::string&) override
    {
        const MemorySheet& s = book_.sheets[sheet];
        // The first cell sets all four edges and later ones widen them; with no cell, rect is left
        // untouched. Formulas count even when they have no value, comments and row formats do not.
        empty = true;
        auto include = [&](const MemoryAt& at) {
            if (empty)
                rect = cells::CellRect{at.first, at.second, at.first, at.second};
            cells::Include(rect, at.first, at.second);
            empty = false;
        };
        for (const auto& [at, cell] : s.cells)
            include(at);
        for (const auto& [at, formula] : s.formulas)
            include(at);
        return true;
    }
    bool StaleFormulas(std::size_t sheet, std::uint32_t lastColumn) override
    {
        // Nothing calculates here, so after a change each formula up to lastColumn counts as
        // stale, whether or not it depends on the changed cell. A save does not reset this.
        if (!written_)
            return false;
        const auto& formulas = book_.sheets[sheet].formulas;
        return std::any_of(formulas.begin(), formulas.end(),
                           [&](const auto& f) { return f.first.second <= lastColumn; });
    }

    bool DeleteRows(std::size_t sheet, std::uint32_t row, std::uint32_t count,
                    std::string& error) override
    {
        // Widened to 64 bits so that a huge count cannot wrap round and pass the limit.
        if (row < 1 || count < 1 || row + std::uint64_t(count) - 1 > cells::kMaxRow) {
            error = "the rows lie outside the sheet";
            return false;
        }
        Operate(sheet, false, row, count);
        return true;
    }
    bool InsertRows(std::size_t sheet, std::uint32_t row, std::uint32_t count,
                    std::string& error) override
    {
        if (row < 1 || count < 1 || row > cells::kMaxRow || count > cells::kMaxRow) {
            error = "the rows lie outside the sheet";
            return false;
        }
        cells::CellRect used;
        bool empty = true;
        GetUsedRange(sheet, used, empty, error);
        if (!empty && used.lastRow >= row && used.lastRow + std::uint64_t(count) > cells::kMaxRow) {
            error = "the inserted rows would push cells off the sheet";
            return false;
        }
        Operate(sheet, true, row, count);
        return true;
    }
    bool GetFormula(std::size_t sheet, std::uint32_t row, std::uint32_t column,
                    std::u16string& formula, std::string& error) override
    {
        const auto& formulas = book_.sheets[sheet].formulas;
        if (const auto found = formulas.find({row, column}); found != formulas.end()) {
            formula = found->second;
            return true;
        }
        // A cell without a formula answers with its value as text. The variant may own a string,
        // so it is cleared whether or not the conversion worked.
        Variant value;
        GetValue(sheet, row, column, value, error);
        formula.clear();
        const bool ok = Succeeded(VariantToText(&value, formula, kCellTextMax));
        VariantClear(&value);
        return ok;
    }
    bool SetFormula(std::size_t sheet, std::uint32_t row, std::uint32_t column,
                    std::u16string_view formula, std::string& error) override
    {
        if (formula.empty() || formula[0] != u'=')
            return SetText(sheet, row, column, formula, error);
        MemorySheet& s = book_.sheets[sheet];
        const auto found = s.formulas.find({row, column});
        if (found != s.formulas.end() && found->second == formula)
            return true;
        s.formulas[{row, column}] = std::u16string(formula);
        s.cells.erase({row, column}); // calculated by nobody
        written_ = true;
        return true;
    }

    // A step is a copy of the whole workbook taken before its changes. EndStep moves that copy
    // onto the list, so BeginStep must have run first.
    void BeginStep() override { stepStart_ = book_; }
    void EndStep() override
    {
        steps_.push_back(std::move(*stepStart_));
        stepStart_.reset();
    }
    bool UndoStep(std::string& error) override
    {
        if (steps_.empty()) {
            error = "there is no step to undo";
            return false;
        }
        book_ = std::move(steps_.back());
        steps_.pop_back();
        written_ = true;
        return true;
    }
    std::size_t UndoSteps() const override { return steps_.size(); }
    void ForgetSteps() override { steps_.clear(); }

    // Compared with the last save rather than flagged, so undoing back to the saved state makes
    // the book unmodified, and undoing past a save makes it modified.
    bool Modified() const override { return !(book_ == store_.books_.at(path_)); }
    bool Save(bool overwriteChanged, std::string& error, bool& changedOnDisk) override
    {
        changedOnDisk = hosts::ChangedOnDisk(path_, contents_, 1 << 20, error);
        // changedOnDisk stays true only on this refusal; it is cleared before the write so that a
        // failed write is not taken for a change on disk.
        if (changedOnDisk && !overwriteChanged)
            return false;
        changedOnDisk = false;
        // The number grows with each save of the store, so a later save leaves other bytes in the
        // file. contents_ and the saved copy follow only once the write has succeeded.
        const std::string bytes = "saved " + std::to_string(++store_.saves_);
        if (!WriteFileAtomically(path_, bytes, &error))
            return false;
        contents_ = bytes;
        store_.books_[path_] = book_;
        return true;
    }

private:
    // No cell means clear. A value put over a formula removes the formula and counts as a change
    // even when the value is the same; clearing an empty cell or writing the value already held
    // does not.
    void Put(std::size_t sheet, std::uint32_t row, std::uint32_t column,
             std::optional<MemoryCell> cell)
    {
        MemorySheet& s = book_.sheets[sheet];
        const bool hadFormula = s.formulas.erase({row, column}) != 0;
        const auto found = s.cells.find({row, column});
        if (!cell) {
            if (found != s.cells.end())
                s.cells.erase(found);
            else if (!hadFormula)
                return;
        } else if (found != s.cells.end() && found->second == *cell && !hadFormula) {
            return;
        } else {
            s.cells[{row, column}] = std::move(*cell);
        }
        written_ = true;
    }

    // The rows of sheet go (or come) with all they hold; every reference follows.
    void Operate(std::size_t sheet, bool insert, std::uint32_t row, std::uint32_t count)
    {
        written_ = true;
        const std::uint32_t end = row + count - 1;
        // Where a row's content goes; none for a deleted row.
        auto moved = [&](std::uint32_t r) -> std::optional<std::uint32_t> {
            if (insert)
                return r >= row ? r + count : r;
            if (r < row)
                return r;
            if (r <= end)
                return std::nullopt;
            return r - count;
        };
        auto moveRows = [&](auto& map) {
            // Rebuilt rather than changed in place: a map's keys are fixed, and moved rows could
            // meet rows not yet moved.
            std::remove_reference_t<decltype(map)> next;
            for (auto& [at, held] : map) {
                if (const auto to = moved(at.first))
                    next.emplace(MemoryAt{*to, at.second}, std::move(held));
            }
            map = std::move(next);
        };
        MemorySheet& s = book_.sheets[sheet];
        moveRows(s.cells);
        moveRows(s.formulas);
        moveRows(s.comments);
        std::map<std::uint32_t, std::u16string> formats;
        for (auto& [r, format] : s.rowFormats) {
            if (const auto to = moved(r))
                formats.emplace(*to, std::move(format));
        }
        // The row above an insert has not moved, so its format is found under its old number; an
        // insert at row 1 has no row above to take one from.
        if (insert && row > 1) {
            if (const auto above = formats.find(row - 1); above != formats.end()) {
                for (std::uint32_t r = row; r <= end; ++r)
                    formats[r] = above->second;
            }
        }
        s.rowFormats = std::move(formats);
        const std::vector<MemorySheet> sheets = book_.sheets; // the names references use
        for (std::size_t on = 0; on < book_.sheets.size(); ++on) {
            for (auto& [at, formula] : book_.sheets[on].formulas)
                formula = ShiftedFormula(formula, sheets, on, sheet, insert, row, count);
        }
        for (auto& [name, formula] : book_.names)
            formula = ShiftedFormula(formula, sheets, std::nullopt, sheet, insert, row, count);
    }

    MemoryStore& store_;
    std::filesystem::path path_;
    std::string contents_;
    MemoryWorkbook book_;
    bool written_ = false;
    std::optional<MemoryWorkbook> stepStart_;
    std::vector<MemoryWorkbook> steps_; // each as it was before its step
};

void MemoryStore::Add(const std::filesystem::path& path, std::vector<MemorySheet> sheets)
{
    Add(path, MemoryWorkbook{std::move(sheets), {}});
}

void MemoryStore::Add(const std::filesystem::path& path, MemoryWorkbook book)
{
    // Each added book's file starts with the same bytes. The key is made canonical so that
    // different spellings of a path find one book.
    WriteFile(path, "opened");
    books_[std::filesystem::weakly_canonical(path)] = std::move(book);
}

const MemoryWorkbook* MemoryStore::Live(const std::filesystem::path& path) const
{
    const auto found = live_.find(std::filesystem::weakly_canonical(path));
    return found == live_.end() ? nullptr : found->second;
}

const MemoryWorkbook& MemoryStore::Saved(const std::filesystem::path& path) const
{
    return books_.at(std::filesystem::weakly_canonical(path));
}

hosts::BookOpener MemoryStore::Opener()
{
    // The lambda and the books it makes refer to this store, which must outlive them.
    return [this](const std::filesystem::path& path, const hosts::OpenOptions&,
                  std::string& error, hosts::OpenRefusal& refusal) -> std::unique_ptr<hosts::Book> {
        refusal = hosts::OpenRefusal::Other;
        std::string readError;
        const auto contents = ReadWholeFile(path, 1 << 20, &readError);
        // books_ is asked with the path as given, so callers pass the canonical form that Add
        // stored. The bytes read here are what Save later compares the file with.
        if (!contents || !books_.count(path)) {
            error = "the file does not exist";
            return nullptr;
        }
        return std::make_unique<MemoryBook>(*this, path, *contents);
    };
}

} // namespace velmora::test
