// The sheet loaded the way its part suits (scanned, in pieces or whole), printed back, its
// cells found by row and column, and the used range.
#include "workbook/hosts/xlsx/xlsx_sheet.h"

#include "common/cpus.h"
#include "workbook/hosts/xlsx/xlsx_sheet_markup.h"

#include <algorithm>

namespace velmora::xlsx {

using markup::PrintedAndJoined;

// The prefix comes with its colon, so "x:" gives "x:row". Full names are built once, and the loops
// over cells then compare without splitting a name.
SheetNames::SheetNames(const std::string& prefix)
    : row(prefix + "row"), cell(prefix + "c"), value(prefix + "v"), formula(prefix + "f"),
      inlineString(prefix + "is"), text(prefix + "t"), ext(prefix + "extLst")
{}

// The buffer comes from pugixml's allocation function and has to go back through its counterpart,
// which need not be delete or free.
void Sheet::Buffer::operator()(char* p) const
{
    pugi::get_memory_deallocation_function()(p);
}

Sheet::~Sheet() = default;

std::unique_ptr<Sheet> Sheet::Load(Package& package, const std::string& part,
                                   const SheetOptions& options, std::string& error)
{
    std::unique_ptr<Sheet> sheet(new Sheet());
    sheet->options_ = options;
    bool again = false; // counted against the package's limits already
    auto size = package.PartSize(part);
    if (options.scan && size && *size > options.indexAheadBytes) {
        switch (sheet->LoadStreamed(package, part)) {
        case Streamed::Done:
            sheet->part_ = part;
            sheet->scanned_ = true;
            return sheet;
        case Streamed::Whole:
            if (sheet->ScanRead(part, nullptr)) {
                sheet->part_ = part;
                sheet->scanned_ = true;
                return sheet;
            }
            break; // parsed from the bytes at hand below
        case Streamed::Unusual:
            again = true;
            [[fallthrough]];
        case Streamed::Failed:
        case Streamed::NotStreamed:
            sheet.reset(new Sheet());
            sheet->options_ = options;
            break;
        }
    }
    if (options.scan) {
        if (sheet->raw_.empty() && sheet->LoadScanned(package, part, again))
            return sheet;
        // A part read but not scanned is parsed from the bytes at hand, not inflated again.
        PartBytes bytes = std::move(sheet->raw_);
        sheet.reset(new Sheet());
        sheet->options_ = options;
        if (!bytes.empty()) {
            if (!sheet->LoadWholeFrom(bytes, part, error))
                return nullptr;
            // Kept as read: an undo gives these bytes back, not the tree printed anew.
            sheet->source_ = std::move(bytes);
            return sheet;
        }
    }
    if (UsableCpuCount() > 1 && size && *size >= options.piecesFromBytes) {
        std::string ignored;
        if (sheet->LoadInPieces(package, part, ignored))
            return sheet;
        // Anything unusual is left to the whole-part parser, which also gives the reason.
        sheet.reset(new Sheet());
        sheet->options_ = options;
    }
    if (!sheet->LoadWhole(package, part, error))
        return nullptr;
    return sheet;
}

// Prints by the way the sheet was loaded: a scanned one is spliced, one parsed whole is written
// from its tree, and one in pieces has the pieces put in place of the marker comment.
std::string Sheet::Serialize()
{
    if (scanned_)
        return Spliced();
    if (pieces_.empty())
        return WriteXml(*xml_);
    const std::string skeleton = WriteXml(*xml_);
    const std::string comment = "<!--" + marker_ + "-->";
    const std::string_view whole = skeleton;
    const std::size_t at = whole.find(comment);
    // Each piece printed on a processor of its own, in the comment's place.
    return PrintedAndJoined(pieces_.size(), whole.substr(0, at), whole.substr(at + comment.size()),
                            [&](std::size_t k, std::string& out) { AppendXml(*pieces_[k], out); });
}

void Sheet::SerializeInto(PartChange& change)
{
    if (scanned_)
        SplicedPieces(change.held, change.pieces);
    else if (!source_.empty())
        change.pieces.push_back(source_.view()); // the tree as it was read, unwritten since
    else
        change.bytes = Serialize();
}

RowSlot* Sheet::FindRow(std::uint32_t row)
{
    // Most sheets have every row from 1 on: try the direct place first.
    if (row - 1 < rows_.size() && rows_[row - 1].row == row)
        return &rows_[row - 1];
    // With gaps in the numbering the direct place holds another row, and the sorted order is
    // searched instead.
    auto it = std::lower_bound(rows_.begin(), rows_.end(), row,
                               [](const RowSlot& slot, std::uint32_t r) { return slot.row < r; });
    return it != rows_.end() && it->row == row ? &*it : nullptr;
}

// The cast only borrows FindRow, which changes nothing. The pointer given out goes stale when a
// cell is inserted into that row or a row into the sheet.
const CellSlot* Sheet::SearchCell(std::uint32_t row, std::uint32_t column) const
{
    RowSlot* slot = const_cast<Sheet*>(this)->FindRow(row);
    if (!slot)
        return nullptr;
    auto& cells = slot->cells;
    // Cells that run on from column A are found directly. Column 0 wraps to the largest value and
    // fails the size test, so it finds nothing.
    if (column - 1 < cells.size() && cells[column - 1].column == column)
        return &cells[column - 1];
    auto it = std::lower_bound(cells.begin(), cells.end(), column,
                               [](const CellSlot& c, std::uint32_t col) { return c.column < col; });
    return it != cells.end() && it->column == column ? &*it : nullptr;
}

// Measures the smallest area that covers all cells with a value and keeps it until Write drops it.
// When the answer is false there is no such cell and rect means nothing.
bool Sheet::UsedRange(CellRect& rect)
{
    if (!usedKnown_) {
        if (std::string ignored; pending())
            MeasureAll(ignored); // told by the reads that check pending() first
        usedEmpty_ = true;
        auto include = [&](std::uint32_t row, std::uint32_t column) {
            if (usedEmpty_)
                used_ = CellRect{row, column, row, column};
            else
                Include(used_, row, column);
            usedEmpty_ = false;
        };
        // The rows' extent measured in place, the corners then included: a call per cell is
        // most of the pass after a write that empties one.
        bool any = false;
        std::uint32_t firstColumn = 0, lastColumn = 0, firstRow = 0, lastRow = 0;
        for (const RowSlot& row : rows_) {
            for (const CellSlot& cell : row.cells) {
                // Cells that carry only a format do not extend the range.
                if (!cell.hasValue)
                    continue;
                if (!any) {
                    firstRow = row.row;
                    firstColumn = lastColumn = cell.column;
                    any = true;
                }
                lastRow = std::max(lastRow, row.row);
                firstRow = std::min(firstRow, row.row);
                firstColumn = std::min(firstColumn, cell.column);
                lastColumn = std::max(lastColumn, cell.column);
            }
        }
        // Two opposite corners are enough to include the whole rectangle.
        if (any) {
            include(firstRow, firstColumn);
            include(lastRow, lastColumn);
        }
        // Pieces of a scanned part not indexed yet, as measured.
        for (std::size_t k = indexedPieces_; k < scanPieces_.size(); ++k) {
            // Pieces before indexedPieces_ have their cells in rows_ and were counted above; these
            // contribute the extent measured for them.
            const ScanPiece& piece = scanPieces_[k];
            if (piece.measured && !piece.empty) {
                include(piece.extent.firstRow, piece.extent.firstColumn);
                include(piece.extent.lastRow, piece.extent.lastColumn);
            }
        }
        usedKnown_ = true;
    }
    rect = used_;
    return !usedEmpty_;
}

} // namespace velmora::xlsx
