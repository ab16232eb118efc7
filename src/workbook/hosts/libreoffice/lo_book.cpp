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

constexpr std::size_t kMaxWorkbookBytes = std::size_t(1) << 30;

// The latest day an automation date shows: 9999-12-31.
constexpr double kLastDate = 2958466;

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

std::size_t IndexIn(const Rect& rect, std::uint32_t row, std::uint32_t column)
{
    return std::size_t(row - rect.firstRow) * rect.Columns() + (column - rect.firstColumn);
}

// A file of our own in the temporary folder, removed when done.
class TempFile
{
public:
    explicit TempFile(const std::filesystem::path& like)
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/velmora-store-XXXXXX" +
                           like.extension().string();
        const int fd = mkstemps(name.data(), static_cast<int>(like.extension().string().size()));
        if (fd >= 0) {
            close(fd);
            path_ = name;
        }
    }
    ~TempFile()
    {
        if (!path_.empty()) {
            std::error_code ec;
            std::filesystem::remove(path_, ec);
        }
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace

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
    book->sheets_.resize(book->document_->SheetNames().size());
    return book;
}

Book::~Book()
{
    Close();
}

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

bool Book::Sheet::HasContent(std::uint32_t row, std::uint32_t column) const
{
    return block.cells[IndexIn(block.rect, row, column)].kind != CellValue::Kind::Empty ||
           IsFormula(row, column);
}

bool Book::Current(std::size_t index, std::string& error)
{
    if (!document_) {
        error = "the workbook is no longer open";
        return false;
    }
    Sheet& sheet = sheets_[index];
    if (!sheet.pending.empty() && !Flush(index, error))
        return false;
    if (!sheet.loaded) {
        if (!document_->ReadUsedArea(index, sheet.block, sheet.hasCells, sheet.formulas, error))
            return false;
        sheet.used = sheet.block.rect;
        sheet.loaded = true;
        sheet.formulasStale = false;
    }
    return true;
}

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
                if (area.Holds(r, c))
                    sheet.block.cells[IndexIn(area, r, c)] = block.cells[IndexIn(part, r, c)];
            }
        }
    }
    sheet.formulasStale = false;
    return true;
}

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
            bounds->lastRow = r;
            bounds->lastColumn = std::max(bounds->lastColumn, c);
        }
    }
    sheet.hasCells = bounds.has_value();
    sheet.used = bounds.value_or(Rect{1, 1, 1, 1});
}

std::vector<Rect> PlanWriteBlocks(const PendingWrites& pending, const Rect* copy,
                                  const std::vector<Rect>& formulas)
{
    auto fillable = [&](std::uint32_t r, std::uint32_t c) {
        return pending.count({r, c}) ||
               (copy && copy->Holds(r, c) && !InFormula(formulas, r, c));
    };
    std::vector<Rect> blocks;
    bool open = false; // the last block may still grow by a row
    for (auto it = pending.begin(); it != pending.end();) {
        const std::uint32_t row = it->first.first;
        // This row's segments: written cells and the fillable gaps between them.
        std::vector<Rect> segments;
        for (; it != pending.end() && it->first.first == row; ++it) {
            const std::uint32_t column = it->first.second;
            Rect* last = segments.empty() ? nullptr : &segments.back();
            bool joins = last != nullptr;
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
        open = segments.size() == 1;
    }
    return blocks;
}

bool Book::Flush(std::size_t index, std::string& error)
{
    Sheet& sheet = sheets_[index];
    const std::vector<Rect> blocks =
        PlanWriteBlocks(sheet.pending, sheet.loaded ? &sheet.block.rect : nullptr, sheet.formulas);
    auto pending = std::move(sheet.pending);
    sheet.pending.clear();
    sheet.pendingMovesArea = false;
    bool outside = false;
    bool emptied = false;
    for (const Rect& rect : blocks) {
        std::vector<CellInput> inputs;
        inputs.reserve(std::size_t(rect.Rows()) * rect.Columns());
        for (std::uint32_t r = rect.firstRow; r <= rect.lastRow; ++r) {
            for (std::uint32_t c = rect.firstColumn; c <= rect.lastColumn; ++c) {
                if (auto found = pending.find({r, c}); found != pending.end()) {
                    inputs.push_back(std::move(found->second));
                    continue;
                }
                const CellValue& held = sheet.block.cells[IndexIn(sheet.block.rect, r, c)];
                CellInput again;
                again.isNumber = held.kind == CellValue::Kind::Number;
                again.number = held.number;
                again.text = held.text;
                inputs.push_back(std::move(again));
            }
        }
        // Even a failed write may have reached the office: it then differs from the file.
        changed_ = true;
        if (!document_->Write(index, rect, inputs, error)) {
            // What the office holds now is not known: the sheet is read again.
            sheet.loaded = false;
            return false;
        }
        // The copy follows what the office now holds: a number or a text, the format kept.
        for (std::uint32_t r = rect.firstRow; r <= rect.lastRow; ++r) {
            for (std::uint32_t c = rect.firstColumn; c <= rect.lastColumn; ++c) {
                const CellInput& input = inputs[IndexIn(rect, r, c)];
                if (!sheet.loaded || !sheet.block.rect.Holds(r, c)) {
                    outside = outside || input.isNumber || !input.text.empty();
                    continue;
                }
                CellValue& held = sheet.block.cells[IndexIn(sheet.block.rect, r, c)];
                held = FromInput(input);
                emptied = emptied || held.kind == CellValue::Kind::Empty;
                if (sheet.hasCells && !sheet.used.Holds(r, c) &&
                    held.kind != CellValue::Kind::Empty)
                    outside = true;
            }
        }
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
    case hosts::TypedValue::Kind::Boolean:
        input.isNumber = true;
        input.number = value.boolean ? 1 : 0;
        break;
    }
    return Put(sheet, row, column, std::move(input), error);
}

bool Book::Put(std::size_t index, std::uint32_t row, std::uint32_t column, CellInput input,
               std::string& error)
{
    Sheet& sheet = sheets_[index];
    // The copy first, so that a write of what a cell holds already changes nothing.
    if (!sheet.loaded && !Current(index, error))
        return false;
    const auto key = std::make_pair(row, column);
    if (auto found = sheet.pending.find(key); found != sheet.pending.end()) {
        found->second = std::move(input);
        sheet.pendingMovesArea = true;
        return true;
    }
    const bool held = sheet.loaded && sheet.block.rect.Holds(row, column);
    const CellValue wanted = FromInput(input);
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
    if (!held || !sheet.hasCells || !used.Holds(row, column) ||
        (wanted.kind == CellValue::Kind::Empty && edge))
        sheet.pendingMovesArea = true;
    sheet.pending.emplace(key, std::move(input));
    return true;
}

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

bool Book::Modified() const
{
    return changed_ || std::any_of(sheets_.begin(), sheets_.end(),
                                   [](const Sheet& sheet) { return !sheet.pending.empty(); });
}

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
    for (std::size_t i = 0; i < sheets_.size(); ++i) {
        if (!sheets_[i].pending.empty() && !Flush(i, error))
            return false;
    }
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
    if (!bytes || bytes->empty()) {
        error = "the office stored no workbook (" + (bytes ? "an empty file" : readError) +
                "); nothing was saved";
        return false;
    }
    if (!WriteFileAtomically(path_, *bytes, &error,
                             guard_.Last(path_, contents_, kMaxWorkbookBytes, changedOnDisk)))
        return false;
    contents_ = std::move(*bytes);
    changed_ = false;
    return true;
}

} // namespace velmora::lo
