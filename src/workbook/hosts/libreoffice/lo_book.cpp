/*
 * Serves a workbook that the office holds, through a copy of each sheet's used area and a map of
 * writes not sent yet. Puts gather in pending; reads, saves, row moves and step boundaries flush
 * them to the OfficeDocument, after which the copy follows them or is marked for reading again.
 * Clearing loaded has the whole used area read again, while formulasStale asks only for the
 * formula cells. Within a step, Recording must run before a change reaches the office, so that its
 * undo step is open. BeginStep and EndStep cannot report an error, so theirs waits in failure_
 * until a later call passes it on through Told.
 */
#include "workbook/hosts/libreoffice/lo_book.h"

#include "common/atomic_file.h"
#include "common/text.h"
#include "workbook/hosts/workbook_save.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include <unistd.h>

namespace velmora::lo {

using namespace automation;

namespace {

// 1 GiB, the limit for the file read at open, for the file the office stores and for the save
// guard's checks.
constexpr std::size_t kMaxWorkbookBytes = std::size_t(1) << 30;
// A copy that would grow past this by inserted rows is read again instead (the office's module
// holds as much in one transfer).
constexpr std::uint64_t kMaxCopyCells = std::uint64_t(1) << 21;

// The latest day an automation date shows: 9999-12-31.
constexpr double kLastDate = 2958466;

// The document counts days from its own start, and dateOffset shifts them to automation's: with an
// offset of 2, a cell holding 10 becomes date 12. A number shown as a date but out of range, such
// as -1 after the shift, is given as the plain, unshifted number. An error text without a known
// code stays a text.
Variant ToVariant(const CellValue& cell, Shown shown, double dateOffset)
{
    switch (cell.kind) {
    case CellValue::Kind::Empty:
        return Variant();
    case CellValue::Kind::Text:
        return MakeString(cell.text);
    case CellValue::Kind::Error:
        if (SCODE code = ErrorCodeFromText(cell.text))
            return MakeError(code);
        return MakeString(cell.text);
    case CellValue::Kind::Number:
        break;
    }
    const double date = cell.number + dateOffset;
    if (shown == Shown::Date && date >= 0 && date < kLastDate)
        return MakeDate(date);
    if (shown == Shown::Boolean)
        return MakeBool(cell.number != 0);
    return MakeDouble(cell.number);
}

// An input that is no number and has an empty text becomes Empty: that is how a cell is emptied.
// Fields the kind does not use keep their defaults.
CellValue FromInput(const CellInput& input)
{
    CellValue value;
    if (input.isNumber) {
        value.kind = CellValue::Kind::Number;
        value.number = input.number;
    } else if (!input.text.empty()) {
        value.kind = CellValue::Kind::Text;
        value.text = input.text;
    }
    return value;
}

// Row-major index of a cell in a block. The cell must lie within rect, as the unsigned
// subtractions would wrap otherwise. In B2:D4 the cell C3 gives (3 - 2) * 3 + (3 - 2) = 4.
std::size_t IndexIn(const Rect& rect, std::uint32_t row, std::uint32_t column)
{
    return std::size_t(row - rect.firstRow) * rect.Columns() + (column - rect.firstColumn);
}

// A file of our own in the temporary folder, removed when done.
class TempFile
{
public:
    // Creates an empty file with the extension of like; the path stays empty when that fails,
    // which the user of the object has to check.
    explicit TempFile(const std::filesystem::path& like)
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/velmora-store-XXXXXX" +
                           like.extension().string();
        // The suffix length tells mkstemps that the X's it replaces stand before the extension.
        const int fd = mkstemps(name.data(), static_cast<int>(like.extension().string().size()));
        if (fd >= 0) {
            // Only the name is needed: the file stays on disk, so the name remains taken until the
            // destructor removes it.
            close(fd);
            path_ = name;
        }
    }
    ~TempFile()
    {
        if (!path_.empty()) {
            // With an error code the removal does not throw, which a destructor must not do.
            std::error_code ec;
            std::filesystem::remove(path_, ec);
        }
    }
    // A copy would remove the same file a second time, possibly while the other object still uses
    // it.
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace

// "007" becomes the number 7, "1 2" stays a text because of its space, and the empty text gives
// the input that empties a cell.
CellInput InputFromText(std::u16string_view text)
{
    CellInput input;
    if (auto number = cells::ParseTypedNumber(text)) {
        input.isNumber = true;
        input.number = *number;
    } else {
        input.text = text;
    }
    return input;
}

// Reads the file's bytes before the office loads it, as contents_ is what Save gives its guard to
// compare the file on disk with. Each failure returns null with its reason, and refusal becomes
// Locked only when the load reports a lock.
std::unique_ptr<hosts::Book> OpenBook(const std::filesystem::path& path,
                                      const hosts::OpenOptions& options, std::string& error,
                                      hosts::OpenRefusal& refusal)
{
    refusal = hosts::OpenRefusal::Other;
    std::unique_ptr<Book> book(new Book());
    book->path_ = path;
    std::string readError;
    auto contents = ReadWholeFile(path, kMaxWorkbookBytes, &readError);
    if (!contents) {
        std::error_code ec;
        error = !std::filesystem::exists(path, ec) ? "the file does not exist" : readError;
        return nullptr;
    }
    if (contents->empty()) {
        error = "the file is empty (0 bytes): it holds no workbook";
        return nullptr;
    }
    book->contents_ = std::move(*contents);
    book->office_ = AcquireOffice(error);
    if (!book->office_)
        return nullptr;
    bool locked = false;
    book->document_ =
        OfficeDocument::Load(book->office_, path, options.readOnlyIfLocked, error, &locked);
    if (!book->document_) {
        if (locked)
            refusal = hosts::OpenRefusal::Locked;
        return nullptr;
    }
    // One entry for each sheet name, in the document's order. No cells are read here: Current
    // loads a sheet's copy when a call first needs it.
    book->sheets_.resize(book->document_->SheetNames().size());
    return book;
}

Book::~Book()
{
    Close();
}

// The document goes before the office it lives in. A second call finds both pointers null and does
// nothing.
void Book::Close()
{
    if (document_)
        document_->Close();
    document_.reset();
    office_.reset();
}

namespace {

bool InFormula(const std::vector<Rect>& formulas, std::uint32_t row, std::uint32_t column)
{
    return std::any_of(formulas.begin(), formulas.end(),
                       [&](const Rect& r) { return r.Holds(row, column); });
}

} // namespace

bool Book::Sheet::IsFormula(std::uint32_t row, std::uint32_t column) const
{
    return InFormula(formulas, row, column);
}

// The cell must lie within the copy, which is indexed unchecked. A formula counts as content even
// when its value is empty.
bool Book::Sheet::HasContent(std::uint32_t row, std::uint32_t column) const
{
    return block.cells[IndexIn(block.rect, row, column)].kind != CellValue::Kind::Empty ||
           IsFormula(row, column);
}

// Rows outside the used area are empty without a look at the copy. When the copy does not hold the
// row's whole used width the answer is unknown, and false keeps the row from being treated as
// newly filled.
bool Book::Sheet::RowEmpty(std::uint32_t row) const
{
    if (!hasCells || row < used.firstRow || row > used.lastRow)
        return true;
    if (!block.rect.Holds(Rect{row, used.firstColumn, row, used.lastColumn}))
        return false;
    for (std::uint32_t c = used.firstColumn; c <= used.lastColumn; ++c) {
        if (HasContent(row, c))
            return false;
    }
    return true;
}

// Hands over a failure kept from an earlier call, once. True means there was one, and the caller
// must fail with it.
bool Book::Told(std::string& error)
{
    if (failure_.empty())
        return false;
    error = std::move(failure_);
    // A moved-from string has no specified content, so it is cleared for the empty() test of the
    // next call.
    failure_.clear();
    return true;
}

// Opens the office's undo step at the first change of a step rather than in BeginStep, so a step
// without changes opens none. Outside a step it does nothing and succeeds.
bool Book::Recording(std::size_t sheet, std::string& error)
{
    if (!step_)
        return true;
    // Noted before the change is tried, so that UndoStep reads the sheet again even when the
    // change failed halfway. Each sheet is listed once.
    if (std::find(step_->sheets.begin(), step_->sheets.end(), sheet) == step_->sheets.end())
        step_->sheets.push_back(sheet);
    if (stepInOffice_)
        return true;
    if (!document_->BeginUndoStep(error))
        return false;
    stepInOffice_ = true;
    return true;
}

// Stops at the first failure; the sheets after it keep their pending writes for the next flush.
bool Book::FlushAll(std::string& error)
{
    for (std::size_t i = 0; i < sheets_.size(); ++i) {
        if (!sheets_[i].pending.empty() && !Flush(i, error))
            return false;
    }
    return true;
}

// Brings the sheet's copy level with the office, except for formula values, which Readable adds.
// The flush must come before the loaded test: it may itself clear loaded, and a read made before
// it would miss the pending writes.
bool Book::Current(std::size_t index, std::string& error)
{
    if (!document_) {
        error = "the workbook is no longer open";
        return false;
    }
    if (Told(error))
        return false;
    Sheet& sheet = sheets_[index];
    if (!sheet.pending.empty() && !Flush(index, error))
        return false;
    if (!sheet.loaded) {
        if (!document_->ReadUsedArea(index, sheet.block, sheet.hasCells, sheet.formulas, error))
            return false;
        sheet.used = sheet.block.rect;
        sheet.loaded = true;
        // The used area was just read with its formulas' present values, so there is nothing left
        // to refresh.
        sheet.formulasStale = false;
    }
    return true;
}

// Refreshes only the cells under formulas and leaves the rest of the copy alone. When a read
// fails, formulasStale stays set and the next read tries again.
bool Book::RereadFormulas(Sheet& sheet, std::size_t index, std::string& error)
{
    // A write may have replaced a formula: where they are is asked again.
    const Rect& area = sheet.block.rect;
    if (!document_->FormulaCells(index, area, sheet.formulas, error))
        return false;
    for (const Rect& part : sheet.formulas) {
        Block block;
        if (!document_->ReadBlock(index, part, block, error))
            return false;
        for (std::uint32_t r = part.firstRow; r <= part.lastRow; ++r) {
            for (std::uint32_t c = part.firstColumn; c <= part.lastColumn; ++c) {
                // A formula range may reach beyond the copy, and IndexIn must not be asked for a
                // cell outside it.
                if (area.Holds(r, c))
                    sheet.block.cells[IndexIn(area, r, c)] = block.cells[IndexIn(part, r, c)];
            }
        }
    }
    sheet.formulasStale = false;
    return true;
}

// Looks only within the old used area, which the copy must hold whole. With content left in B1 and
// A3 of A1:C3, the bounds start as B1 and end as A1:B3. With none left, hasCells becomes false and
// used is A1 as a mere placeholder.
void Book::ShrinkUsedArea(Sheet& sheet)
{
    std::optional<Rect> bounds;
    const Rect& area = sheet.used;
    for (std::uint32_t r = area.firstRow; r <= area.lastRow; ++r) {
        for (std::uint32_t c = area.firstColumn; c <= area.lastColumn; ++c) {
            if (!sheet.HasContent(r, c))
                continue;
            if (!bounds) {
                bounds = Rect{r, c, r, c};
                continue;
            }
            bounds->firstColumn = std::min(bounds->firstColumn, c);
            // Rows are visited in rising order, so the first hit fixes firstRow and the latest one
            // is always the last row.
            bounds->lastRow = r;
            bounds->lastColumn = std::max(bounds->lastColumn, c);
        }
    }
    sheet.hasCells = bounds.has_value();
    sheet.used = bounds.value_or(Rect{1, 1, 1, 1});
}

// Covers the pending cells with rectangles, so that one transfer carries many of them. A gap may
// be included when the copy knows its value, which is then written back; a formula cell may not,
// as a value would replace its formula. Pending A1 and C1 give A1:C1 if B1 is a plain cell in the
// copy, but two blocks if B1 holds a formula or there is no copy.
std::vector<Rect> PlanWriteBlocks(const PendingWrites& pending, const Rect* copy,
                                  const std::vector<Rect>& formulas)
{
    auto fillable = [&](std::uint32_t r, std::uint32_t c) {
        return pending.count({r, c}) || (copy && copy->Holds(r, c) && !InFormula(formulas, r, c));
    };
    std::vector<Rect> blocks;
    bool open = false; // the last block may still grow by a row
    // The map is ordered by row, then column, so the cells of a row come together and from left to
    // right. The inner loop advances the iterator past the whole row.
    for (auto it = pending.begin(); it != pending.end();) {
        const std::uint32_t row = it->first.first;
        // This row's segments: written cells and the fillable gaps between them.
        std::vector<Rect> segments;
        for (; it != pending.end() && it->first.first == row; ++it) {
            const std::uint32_t column = it->first.second;
            Rect* last = segments.empty() ? nullptr : &segments.back();
            bool joins = last != nullptr;
            // Checks the columns between the last segment and this cell. For direct neighbours
            // there are none, and joins stays true.
            for (std::uint32_t c = last ? last->lastColumn + 1 : column; joins && c < column; ++c)
                joins = fillable(row, c);
            if (joins)
                last->lastColumn = column;
            else
                segments.push_back(Rect{row, column, row, column});
        }
        if (open && segments.size() == 1 && blocks.back().lastRow + 1 == row) {
            Rect& block = blocks.back();
            const Rect& segment = segments[0];
            // The rectangle around the block and the new row's segment. Both sides may gain cells:
            // B1:C1 with C2:D2 grows to B1:D2, which needs B2 in the new row and D1 in the old one
            // to be fillable.
            Rect grown{block.firstRow, std::min(block.firstColumn, segment.firstColumn), row,
                       std::max(block.lastColumn, segment.lastColumn)};
            bool fits = true;
            for (std::uint32_t c = grown.firstColumn; fits && c <= grown.lastColumn; ++c) {
                if (c < segment.firstColumn || c > segment.lastColumn)
                    fits = fillable(row, c);
                for (std::uint32_t r = block.firstRow;
                     fits && r <= block.lastRow && (c < block.firstColumn || c > block.lastColumn);
                     ++r)
                    fits = fillable(r, c);
            }
            if (fits) {
                block = grown;
                continue;
            }
        }
        blocks.insert(blocks.end(), segments.begin(), segments.end());
        // A row split into several segments ends the growth, as blocks.back() would be only one
        // part of that row.
        open = segments.size() == 1;
    }
    return blocks;
}

// Sends a sheet's pending writes to the office and makes the copy follow them. After a failure the
// writes are gone from pending and are not tried again; the sheet is marked to be read anew, so
// that the copy shows what the office really holds.
bool Book::Flush(std::size_t index, std::string& error)
{
    Sheet& sheet = sheets_[index];
    // Within a step each cell on its own, so that the step's undo gives back every one; else
    // in as few blocks as the cells allow.
    const std::vector<Rect> blocks =
        step_ ? std::vector<Rect>()
              : PlanWriteBlocks(sheet.pending, sheet.loaded ? &sheet.block.rect : nullptr,
                                sheet.formulas);
    // Moved out only after the blocks were planned, since the plan reads sheet.pending.
    auto pending = std::move(sheet.pending);
    sheet.pending.clear();
    sheet.pendingMovesArea = false;
    if (!Recording(index, error)) {
        sheet.loaded = false;
        return false;
    }
    // Non-empty writes into rows that were empty when the put came. Their cells get formats
    // through ExtendFormats before the values are written.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> added;
    for (const auto& [at, input] : pending) {
        if (sheet.addedRows.count(at.first) && (input.isNumber || !input.text.empty()))
            added.push_back(at);
    }
    if (!added.empty() && !ExtendFormats(index, added, error)) {
        sheet.loaded = false;
        return false;
    }
    bool outside = false;
    bool emptied = false;
    // The copy follows what the office now holds: a number or a text, the format kept.
    const auto follow = [&](std::uint32_t r, std::uint32_t c, const CellInput& input) {
        // A cell the copy does not hold matters only if it received something: emptying it cannot
        // enlarge the used area.
        if (!sheet.loaded || !sheet.block.rect.Holds(r, c)) {
            outside = outside || input.isNumber || !input.text.empty();
            return;
        }
        CellValue& held = sheet.block.cells[IndexIn(sheet.block.rect, r, c)];
        held = FromInput(input);
        emptied = emptied || held.kind == CellValue::Kind::Empty;
        // The copy may be larger than the used area, for instance after cells were emptied, so a
        // value within the copy can still lie beyond used.
        if (sheet.hasCells && !sheet.used.Holds(r, c) && held.kind != CellValue::Kind::Empty)
            outside = true;
    };
    // Even a failed write may have reached the office: it then differs from the file.
    changed_ = true;
    if (step_) {
        std::vector<CellWrite> writes;
        writes.reserve(pending.size());
        for (auto& [at, input] : pending)
            writes.push_back(CellWrite{at.first, at.second, std::move(input)});
        if (!document_->WriteCells(index, writes, error)) {
            // What the office holds now is not known: the sheet is read again.
            sheet.loaded = false;
            return false;
        }
        // The inputs were moved into writes, so they are read from there and no longer from
        // pending.
        for (const CellWrite& write : writes)
            follow(write.row, write.column, write.input);
    }
    // Within a step blocks is empty and this loop does nothing.
    for (const Rect& rect : blocks) {
        std::vector<CellInput> inputs;
        inputs.reserve(std::size_t(rect.Rows()) * rect.Columns());
        for (std::uint32_t r = rect.firstRow; r <= rect.lastRow; ++r) {
            for (std::uint32_t c = rect.firstColumn; c <= rect.lastColumn; ++c) {
                if (auto found = pending.find({r, c}); found != pending.end()) {
                    inputs.push_back(std::move(found->second));
                    continue;
                }
                // A gap the plan filled. The plan takes only cells the copy holds, so the index is
                // valid here.
                const CellValue& held = sheet.block.cells[IndexIn(sheet.block.rect, r, c)];
                CellInput again;
                again.isNumber = held.kind == CellValue::Kind::Number;
                again.number = held.number;
                again.text = held.text;
                inputs.push_back(std::move(again));
            }
        }
        if (!document_->Write(index, rect, inputs, error)) {
            sheet.loaded = false;
            return false;
        }
        for (std::uint32_t r = rect.firstRow; r <= rect.lastRow; ++r)
            for (std::uint32_t c = rect.firstColumn; c <= rect.lastColumn; ++c)
                follow(r, c, inputs[IndexIn(rect, r, c)]);
    }
    // The used area grew: it is read again whole. Written formula cells hold values now.
    if (outside)
        sheet.loaded = false;
    else if (emptied)
        ShrinkUsedArea(sheet);
    // Formulas anywhere may read what was written.
    for (Sheet& other : sheets_)
        other.formulasStale = true;
    return true;
}

// What a read of values needs: the pending writes sent, the copy loaded and the formulas' values
// refreshed. Current alone is enough where formula values do not matter, as in SetFormula.
bool Book::Readable(std::size_t index, std::string& error)
{
    if (!Current(index, error))
        return false;
    Sheet& sheet = sheets_[index];
    return !sheet.formulasStale || RereadFormulas(sheet, index, error);
}

bool Book::GetValue(std::size_t index, std::uint32_t row, std::uint32_t column, Variant& value,
                    std::string& error)
{
    if (!Readable(index, error))
        return false;
    const Block& block = sheets_[index].block;
    if (block.rect.Holds(row, column)) {
        const std::size_t i = IndexIn(block.rect, row, column);
        value = ToVariant(block.cells[i], block.shown[i], document_->DateOffset());
        return true;
    }
    // Outside the used area; or in a part of a huge one that is not held.
    Block one;
    if (!document_->ReadBlock(index, Rect{row, column, row, column}, one, error))
        return false;
    value = ToVariant(one.cells[0], one.shown[0], document_->DateOffset());
    return true;
}

// Served from the copy only when it holds the whole of rect; otherwise the office reads all of
// rect, even if part of it is held. On failure values is left untouched.
bool Book::GetValues(std::size_t index, const Rect& rect, Variant* values, std::string& error)
{
    if (!Readable(index, error))
        return false;
    const Block* block = &sheets_[index].block;
    Block read;
    if (!block->rect.Holds(rect)) {
        if (!document_->ReadBlock(index, rect, read, error))
            return false;
        block = &read;
    }
    for (std::uint32_t r = rect.firstRow; r <= rect.lastRow; ++r) {
        for (std::uint32_t c = rect.firstColumn; c <= rect.lastColumn; ++c) {
            // The source and values have different widths, so each cell needs an index of its own
            // in both.
            const std::size_t i = IndexIn(block->rect, r, c);
            values[IndexIn(rect, r, c)] =
                ToVariant(block->cells[i], block->shown[i], document_->DateOffset());
        }
    }
    return true;
}

bool Book::SetText(std::size_t sheet, std::uint32_t row, std::uint32_t column,
                   std::u16string_view text, std::string& error)
{
    return Put(sheet, row, column, InputFromText(text), error);
}

bool Book::SetValue(std::size_t sheet, std::uint32_t row, std::uint32_t column,
                    const hosts::TypedValue& value, std::string& error)
{
    CellInput input;
    switch (value.kind) {
    case hosts::TypedValue::Kind::Empty:
        break;
    case hosts::TypedValue::Kind::Number:
        input.isNumber = true;
        input.number = value.number;
        break;
    // A boolean is written as 1 or 0. It reads back as a boolean only where the cell's format
    // shows it as one; elsewhere ToVariant gives the number.
    case hosts::TypedValue::Kind::Boolean:
        input.isNumber = true;
        input.number = value.boolean ? 1 : 0;
        break;
    }
    return Put(sheet, row, column, std::move(input), error);
}

// Only notes the write; the office gets it at the next flush. A value the cell already holds is
// dropped here, so such a put neither marks the workbook modified nor costs a transfer.
bool Book::Put(std::size_t index, std::uint32_t row, std::uint32_t column, CellInput input,
               std::string& error)
{
    if (Told(error))
        return false;
    Sheet& sheet = sheets_[index];
    // The copy first, so that a write of what a cell holds already changes nothing.
    if (!sheet.loaded && !Current(index, error))
        return false;
    const auto key = std::make_pair(row, column);
    // The last put to a cell wins. How the new value differs from the first is not worked out, so
    // the used area is simply taken as possibly moved.
    if (auto found = sheet.pending.find(key); found != sheet.pending.end()) {
        found->second = std::move(input);
        sheet.pendingMovesArea = true;
        return true;
    }
    const bool held = sheet.loaded && sheet.block.rect.Holds(row, column);
    const CellValue wanted = FromInput(input);
    // The copy's value under a formula may be outdated while formulasStale is set, so it is not
    // used for the comparison.
    if (held && !(sheet.formulasStale && sheet.IsFormula(row, column))) {
        // The value a cell already holds is not written again, as the built-in engine does.
        const CellValue& now = sheet.block.cells[IndexIn(sheet.block.rect, row, column)];
        if (now.kind == wanted.kind && now.number == wanted.number && now.text == wanted.text)
            return true;
    }
    // Only a write beyond the used area, or one that empties a cell on its edge, moves it.
    const Rect& used = sheet.used;
    const bool edge = row == used.firstRow || row == used.lastRow || column == used.firstColumn ||
                      column == used.lastColumn;
    // With A1:C5 in use, emptying B3 cannot move the bounds, while emptying C2 may, if it was the
    // last content of column C. The flag makes GetUsedRange flush before it answers.
    if (!held || !sheet.hasCells || !used.Holds(row, column) ||
        (wanted.kind == CellValue::Kind::Empty && edge))
        sheet.pendingMovesArea = true;
    // Decided at the put, while the row still is empty. The row stays in the set, so that later
    // cells of the same row get their formats as well.
    if (wanted.kind != CellValue::Kind::Empty && sheet.loaded && sheet.RowEmpty(row))
        sheet.addedRows.insert(row);
    sheet.pending.emplace(key, std::move(input));
    return true;
}

// Answers from the copy without a flush unless a pending write could move the bounds, so that
// asking for the range between puts does not break up their gathering.
bool Book::GetUsedRange(std::size_t index, Rect& rect, bool& empty, std::string& error)
{
    Sheet& sheet = sheets_[index];
    if (sheet.pendingMovesArea || !sheet.loaded) {
        if (!Current(index, error))
            return false;
    }
    rect = sheet.used;
    empty = !sheet.hasCells;
    return true;
}

// Writes still pending count too, as changed_ is set only once they are sent to the office.
bool Book::Modified() const
{
    return changed_ || std::any_of(sheets_.begin(), sheets_.end(),
                                   [](const Sheet& sheet) { return !sheet.pending.empty(); });
}

// Works in a fixed order: send the pending writes, let the guard compare the file on disk, have
// the office store into a temporary file, then replace the workbook with those bytes. A failure
// before the replacement leaves the workbook file as it was, and changed_ stays set for another
// try.
bool Book::Save(bool overwriteChanged, std::string& error, bool& changedOnDisk)
{
    changedOnDisk = false;
    if (!document_) {
        error = "the workbook is no longer open";
        return false;
    }
    if (document_->ReadOnly()) {
        error = "the workbook was opened read-only, as another program holds it; nothing was "
                "saved";
        return false;
    }
    if (Told(error) || !FlushAll(error))
        return false;
    if (!guard_.Begin(path_, contents_, overwriteChanged, kMaxWorkbookBytes, error, changedOnDisk))
        return false;
    // Saved over a changed file, the workbook goes to disk even without changes of its own.
    if (!changed_ && !guard_.Replacing())
        return true;
    std::string readError;
    // The office writes a file of its own; it replaces the workbook only whole.
    TempFile stored(path_);
    if (stored.path().empty()) {
        error = "no temporary file for the office to store the workbook in";
        return false;
    }
    if (!document_->StoreTo(stored.path(), error)) {
        error += "; nothing was saved";
        return false;
    }
    auto bytes = ReadWholeFile(stored.path(), kMaxWorkbookBytes, &readError);
    // An empty result is refused as well, so that it cannot replace a workbook that holds data.
    if (!bytes || bytes->empty()) {
        error = "the office stored no workbook (" + (bytes ? "an empty file" : readError) +
                "); nothing was saved";
        return false;
    }
    if (!WriteFileAtomically(path_, *bytes, &error,
                             guard_.Last(path_, contents_, kMaxWorkbookBytes, changedOnDisk)))
        return false;
    // Only after the replacement succeeded: these bytes are now what the next save's guard
    // compares the file with.
    contents_ = std::move(*bytes);
    changed_ = false;
    return true;
}

// Has the office format cells in newly filled rows and mirrors this in the copy. Where copied
// tells that a format was taken over, the cell's shown kind is that of the cell above it. If the
// copy lacks the cell above, that kind is unknown and the sheet is read again.
bool Book::ExtendFormats(std::size_t index,
                         const std::vector<std::pair<std::uint32_t, std::uint32_t>>& cells,
                         std::string& error)
{
    changed_ = true;
    std::vector<bool> copied;
    if (!document_->ExtendFormats(index, cells, copied, error))
        return false;
    Sheet& sheet = sheets_[index];
    Block& block = sheet.block;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const auto [row, column] = cells[i];
        if (!copied[i] || !sheet.loaded || !block.rect.Holds(row, column))
            continue;
        // What the copied format shows a number as.
        if (block.rect.Holds(row - 1, column))
            block.shown[IndexIn(block.rect, row, column)] =
                block.shown[IndexIn(block.rect, row - 1, column)];
        else
            sheet.loaded = false;
    }
    return true;
}

bool Book::DeleteRows(std::size_t sheet, std::uint32_t row, std::uint32_t count, std::string& error)
{
    return MoveRows(sheet, row, count, false, error);
}

bool Book::InsertRows(std::size_t sheet, std::uint32_t row, std::uint32_t count, std::string& error)
{
    return MoveRows(sheet, row, count, true, error);
}

// Inserts or deletes rows in the office, then adjusts addedRows and the copy to match. The pending
// writes are keyed by row number, so they have to be sent before the numbers change.
bool Book::MoveRows(std::size_t index, std::uint32_t row, std::uint32_t count, bool insert,
                    std::string& error)
{
    if (!document_) {
        error = "the workbook is no longer open";
        return false;
    }
    if (Told(error))
        return false;
    // Written as a subtraction so that row + count cannot overflow. From row 1048575 a count of 2
    // is still accepted and 3 is refused; row is checked first, so the difference cannot wrap.
    if (row == 0 || count == 0 || row > cells::kMaxRow || count > cells::kMaxRow - row + 1) {
        error = "the rows are past the sheet's end";
        return false;
    }
    Sheet& sheet = sheets_[index];
    // Writes kept go to the rows they were put in first.
    if (!sheet.pending.empty() && !Flush(index, error))
        return false;
    if (!Recording(index, error))
        return false;
    // Tells UndoStep to anchor the comments again on the sheets of this step.
    if (step_)
        step_->movedRows = true;
    changed_ = true;
    const bool moved = insert ? document_->InsertRows(index, row, count, error)
                              : document_->DeleteRows(index, row, count, error);
    if (!moved) {
        sheet.loaded = false;
        return false;
    }
    // Rows keep their mark under their new number. Inserting 2 before row 5 turns 7 into 9;
    // deleting 2 from row 5 turns 7 into 5 and drops 5 and 6.
    std::set<std::uint32_t> added;
    for (std::uint32_t r : sheet.addedRows) {
        if (r < row)
            added.insert(r);
        else if (insert)
            added.insert(r + count);
        else if (r >= row + count)
            added.insert(r - count);
    }
    sheet.addedRows = std::move(added);
    // References anywhere may name the moved cells.
    for (Sheet& other : sheets_)
        other.formulasStale = true;
    // Discarded on purpose: the rows have moved in the office, so a copy that cannot follow costs
    // another read but does not fail the call.
    std::string readError;
    if (sheet.loaded && !CopyAfterMove(index, row, count, insert, readError))
        sheet.loaded = false;
    return true;
}

// Moves the copy's rows instead of reading the whole used area again. False means the copy may not
// be used, perhaps because it was changed only in part, and the caller must clear loaded.
bool Book::CopyAfterMove(std::size_t index, std::uint32_t row, std::uint32_t count, bool insert,
                         std::string& error)
{
    Sheet& sheet = sheets_[index];
    Block& block = sheet.block;
    const Rect area = block.rect;
    // A copy of part of the used area, or rows above the copy that move it: read again.
    if ((sheet.hasCells && !area.Holds(sheet.used)) || row < area.firstRow ||
        (insert && (std::uint64_t(area.Rows()) + count) * area.Columns() > kMaxCopyCells))
        return false;
    if (row > area.lastRow)
        return true; // only empty rows below the copy moved
    // The copy is one flat row-major vector, so a row starts at its distance from the first row
    // times the width: in a copy of A1:C10, row 4 starts at 9.
    const std::size_t width = area.Columns();
    const auto at = static_cast<std::ptrdiff_t>((row - area.firstRow) * width);
    // Rows the office gives now, for their formats: those inserted, or those that came up from
    // below the copy (which keeps its rows).
    const std::uint32_t gone = insert ? 0 : std::min(count, area.lastRow - row + 1);
    // A deletion reaches at most to the copy's end. With rows 1 to 10 held, deleting 5 from row 8
    // makes gone 3, and rows 8 to 10 are read.
    const Rect fresh =
        insert ? Rect{row, area.firstColumn, row + count - 1, area.lastColumn}
               : Rect{area.lastRow - gone + 1, area.firstColumn, area.lastRow, area.lastColumn};
    Block read;
    // Read before the copy is touched, so a failure here leaves its vectors whole.
    if (!document_->ReadBlock(index, fresh, read, error))
        return false;
    if (insert) {
        block.cells.insert(block.cells.begin() + at, read.cells.begin(), read.cells.end());
        block.shown.insert(block.shown.begin() + at, read.shown.begin(), read.shown.end());
        block.rect.lastRow += count;
        // Rows inserted at or above the top shift the used area, and rows within it stretch it.
        // With rows 3 to 8 in use, 2 rows before row 3 give 5 to 10, and before row 5 they give 3
        // to 10.
        if (sheet.hasCells && row <= sheet.used.firstRow) {
            sheet.used.firstRow += count;
            sheet.used.lastRow += count;
        } else if (sheet.hasCells && row <= sheet.used.lastRow) {
            sheet.used.lastRow += count;
        }
    } else {
        // As many rows are erased here as were read, and those are appended at the end, so the
        // vectors still match the unchanged rect.
        const auto end = at + static_cast<std::ptrdiff_t>(gone * width);
        block.cells.erase(block.cells.begin() + at, block.cells.begin() + end);
        block.shown.erase(block.shown.begin() + at, block.shown.begin() + end);
        block.cells.insert(block.cells.end(), read.cells.begin(), read.cells.end());
        block.shown.insert(block.shown.end(), read.shown.begin(), read.shown.end());
    }
    if (!document_->FormulaCells(index, block.rect, sheet.formulas, error))
        return false;
    if (!insert) {
        // The search starts from the whole copy, since the old bounds no longer fit the moved
        // rows. It must follow FormulaCells, because formulas count as content.
        sheet.used = area;
        ShrinkUsedArea(sheet);
    }
    return true;
}

// A cell the copy holds without a formula needs no question to the office and goes straight to its
// value. Elsewhere the office is asked, and an empty answer means no formula, so the value's text
// is given instead.
bool Book::GetFormula(std::size_t index, std::uint32_t row, std::uint32_t column,
                      std::u16string& formula, std::string& error)
{
    formula.clear();
    if (!Readable(index, error))
        return false;
    const Sheet& sheet = sheets_[index];
    if (!sheet.block.rect.Holds(row, column) || sheet.IsFormula(row, column)) {
        if (!document_->ReadFormula(index, row, column, formula, error))
            return false;
        if (!formula.empty())
            return true;
    }
    Variant value;
    if (!GetValue(index, row, column, value, error))
        return false;
    const HRESULT hr = VariantToText(&value, formula, std::u16string::npos);
    // The variant may own a string, so it is cleared before the result is tested and both ways out
    // release it.
    VariantClear(&value);
    if (Failed(hr)) {
        error = "the cell's value has no text";
        return false;
    }
    return true;
}

// The copy's formula ranges answer for the cells it holds; for others the office is asked, and a
// non-empty text means a formula.
bool Book::HasFormula(std::size_t index, std::uint32_t row, std::uint32_t column, bool& has,
                      std::string& error)
{
    has = false;
    if (!Readable(index, error))
        return false;
    const Sheet& sheet = sheets_[index];
    if (sheet.block.rect.Holds(row, column)) {
        has = sheet.IsFormula(row, column);
        return true;
    }
    std::u16string formula;
    if (!document_->ReadFormula(index, row, column, formula, error))
        return false;
    has = !formula.empty();
    return true;
}

// Unlike a value, a formula goes to the office at once and does not wait in pending. A text
// without a leading "=" takes the ordinary way of a put.
bool Book::SetFormula(std::size_t index, std::uint32_t row, std::uint32_t column,
                      std::u16string_view formula, std::string& error)
{
    if (formula.empty() || formula.front() != u'=')
        return SetText(index, row, column, formula, error);
    // Writes kept go first, so that none lands over the formula afterwards.
    if (!Current(index, error) || !Recording(index, error))
        return false;
    Sheet& sheet = sheets_[index];
    // Asked before the formula is written, as the row is no longer empty afterwards. The formula's
    // cell then gets its format as a put into a new row does.
    if (sheet.addedRows.count(row) || sheet.RowEmpty(row)) {
        sheet.addedRows.insert(row);
        if (!ExtendFormats(index, {{row, column}}, error))
            return false;
    }
    changed_ = true;
    if (!document_->WriteFormula(index, row, column, formula, error)) {
        sheet.loaded = false;
        return false;
    }
    for (Sheet& other : sheets_)
        other.formulasStale = true;
    if (!sheet.loaded || !sheet.block.rect.Holds(row, column)) {
        sheet.loaded = false;
        return true;
    }
    // Its value is read with the other formulas' before the next read.
    sheet.formulas.push_back(Rect{row, column, row, column});
    // With no cells in use, used is only the A1 placeholder. Widening it for a formula in C3 would
    // give A1:C3 instead of C3 alone.
    if (!sheet.hasCells)
        sheet.used = Rect{row, column, row, column};
    else
        cells::Include(sheet.used, row, column);
    sheet.hasCells = true;
    return true;
}

// Flushes while step_ is still unset, so that earlier writes are sent without being recorded. A
// failure waits in failure_, where the first one is kept.
void Book::BeginStep()
{
    if (step_ || !document_)
        return; // steps do not nest
    // Writes kept from before the step are not part of it.
    std::string error;
    if (!FlushAll(error) && failure_.empty())
        failure_ = error;
    step_ = Step{};
    stepInOffice_ = false;
}

// Flushes while step_ is still set, the opposite of BeginStep, so that the step's own pending
// writes are recorded with it. The step is listed even when nothing was recorded, which keeps the
// caller's count and this one equal.
void Book::EndStep()
{
    if (!step_)
        return;
    std::string error;
    if (document_ && !FlushAll(error) && failure_.empty())
        failure_ = error;
    Step step = std::move(*step_);
    step_.reset();
    if (stepInOffice_ && document_) {
        stepInOffice_ = false;
        if (!document_->EndUndoStep(step.recorded, error) && failure_.empty())
            failure_ = error;
    }
    steps_.push_back(std::move(step));
    // The office keeps only its last steps: those before the oldest it holds are gone too.
    std::size_t recorded =
        std::count_if(steps_.begin(), steps_.end(), [](const Step& s) { return s.recorded; });
    // Recorded steps beyond what the office holds cannot be undone, and neither can anything
    // before them. For recorded, unrecorded, recorded, recorded with 2 held, the first is dropped
    // and three remain; an unrecorded step ahead of a dropped one goes with it.
    const std::size_t held = document_ ? document_->HeldUndoSteps() : 0;
    while (recorded > held) {
        auto oldest =
            std::find_if(steps_.begin(), steps_.end(), [](const Step& s) { return s.recorded; });
        steps_.erase(steps_.begin(), oldest + 1);
        --recorded;
    }
}

// Undoes the last finished step. A step without a recording is only taken off the list, and the
// office is not called, as it has no counterpart for it.
bool Book::UndoStep(std::string& error)
{
    if (!document_) {
        error = "the workbook is no longer open";
        return false;
    }
    if (Told(error))
        return false;
    if (step_) {
        error = "a step is still being made";
        return false;
    }
    if (steps_.empty()) {
        error = "there is no step to undo";
        return false;
    }
    // Writes kept from after the step are not part of it.
    if (!FlushAll(error))
        return false;
    Step step = std::move(steps_.back());
    steps_.pop_back();
    if (!step.recorded)
        return true;
    changed_ = true;
    bool undone = document_->UndoStep(error);
    // The office's undo gives back whole ranges and rows: what the step changed is read again.
    for (std::size_t i : step.sheets) {
        // The marks of newly filled rows go too: after the undo those rows may be empty again or
        // have other numbers.
        sheets_[i].loaded = false;
        sheets_[i].addedRows.clear();
        if (undone && step.movedRows)
            undone = document_->ReanchorComments(i, error);
    }
    for (Sheet& sheet : sheets_)
        sheet.formulasStale = true;
    if (!undone)
        steps_.clear(); // the office's steps and these no longer match
    return undone;
}

// An open step is ended first, which also closes the step in the office; after that both lists are
// emptied.
void Book::ForgetSteps()
{
    if (step_)
        EndStep();
    steps_.clear();
    std::string ignored; // the office only keeps what it can no longer be asked to undo
    if (document_)
        document_->ForgetUndoSteps(ignored);
}

// The office describes the cells from what it holds itself, so the pending writes of every sheet
// are sent first.
bool Book::Describe(const Rect& rect, std::u16string& text, std::string& error)
{
    if (!document_) {
        error = "the workbook is no longer open";
        return false;
    }
    return FlushAll(error) && document_->Describe(rect, text, error);
}

} // namespace velmora::lo
