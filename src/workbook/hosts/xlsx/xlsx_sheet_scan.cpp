// A worksheet indexed straight from its bytes, which is all a read needs: the part read and
// checked, cut into pieces at numbered rows, the first pieces indexed at once and the rest as
// reads reach them, or measured for the used range; and the tree made from those bytes when a
// write or a piece the scan does not take needs it.
#include "workbook/hosts/xlsx/xlsx_sheet.h"

#include "common/parallel.h"
#include "workbook/hosts/xlsx/xlsx_row_scanner.h"
#include "workbook/hosts/xlsx/xlsx_scan_bytes.h"
#include "workbook/hosts/xlsx/xlsx_sheet_markup.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

namespace velmora::xlsx {

namespace {

using namespace bytes;
using namespace markup;

} // namespace

bool Sheet::LoadScanned(Package& package, const std::string& part, bool again)
{
    std::string ignored;
    std::optional<std::uint32_t> expected;
    if (!package.Read(part, raw_, ignored, &expected, again))
        return false; // Load reads it again for the reason
    // Checked with the first rows, on the same threads; the bytes count for nothing, scanned or
    // handed to the parser, until it matches.
    std::optional<PieceChecksum> checksum;
    if (expected)
        checksum.emplace(raw_.view(), *expected);
    const bool scanned = ScanRead(part, checksum ? &*checksum : nullptr);
    if (checksum && !checksum->Matches()) {
        raw_ = PartBytes(); // not the part's bytes: Load reads it again for the reason
        return false;
    }
    if (!scanned)
        return false;
    part_ = part;
    scanned_ = true;
    return true;
}

bool Sheet::ScanRead(const std::string& part, PieceChecksum* checksum)
{
    std::string ignored;
    const std::string_view raw = raw_.view();
    OpenTag tag;
    if (FindSheetData(raw, tag) != Scan::Found)
        return false;
    names_ = SheetNames(tag.prefix);
    std::string_view rest = raw.substr(tag.contentStart);
    std::string closeTag = "</" + tag.prefix + "sheetData";
    std::size_t at = rest.rfind(closeTag);
    if (at == std::string_view::npos || !PlainMarkup(rest.substr(at), false))
        return false;
    std::size_t closeStart = tag.contentStart + at;
    if (raw.size() > std::numeric_limits<std::uint32_t>::max() ||
        !ParseAround(raw.substr(0, tag.contentStart), raw.substr(closeStart), tag.prefix, part))
        return false;

    // What most reads need is indexed at once, in pieces on several threads, and the rest of a
    // large part measured for the used range, which an import asks first; the rest is indexed
    // as reads reach it.
    rowsStart_ = tag.contentStart;
    rowsEnd_ = closeStart;
    CutIntoPieces(tag.contentStart, closeStart);
    std::size_t ahead = 0;
    while (ahead < scanPieces_.size() &&
           scanPieces_[ahead].begin - tag.contentStart < options_.indexAheadBytes)
        ++ahead;
    return IndexPieces(ahead, checksum, true);
}

bool Sheet::ParseAround(std::string_view head, std::string_view tail, const std::string& prefix,
                        const std::string& part)
{
    // The part without its rows, parsed for what lies around them.
    std::string ignored;
    std::string skeleton(head);
    skeleton.append(tail);
    xml_->bom = head.substr(0, 3) == "\xEF\xBB\xBF";
    pugi::xml_parse_result result =
        xml_->doc.load_buffer(skeleton.data(), skeleton.size(), kXmlParseOptions);
    return CheckParsed(result, *xml_, part, ignored) && xml_->encoding == pugi::encoding_utf8 &&
           Prepare(ignored) && NamePrefix(xml_->doc.document_element()) == prefix &&
           !sheetData_.first_child();
}

std::unique_ptr<Sheet> Sheet::ForTree() const
{
    std::unique_ptr<Sheet> loaded(new Sheet());
    loaded->options_ = options_;
    loaded->options_.scan = false;
    return loaded;
}

void Sheet::CutIntoPieces(std::size_t begin, std::size_t end)
{
    // Cut before a numbered row's start tag, so that a piece can be read on its own. No such
    // tag hides in text or attribute values, which hold no '<'; markup that could hide one
    // (comments, CDATA) fails the piece it begins in, and with it the scan.
    const std::string tag = "<" + names_.row;
    std::string_view text(raw_.data(), end);
    const std::size_t step = std::max<std::size_t>(options_.scanPieceBytes, 1);
    auto piece = [](std::size_t from, std::size_t to) {
        ScanPiece made;
        made.begin = from;
        made.end = to;
        return made;
    };
    scanPieces_.push_back(piece(begin, end));
    for (std::size_t from = begin + step; from < end;) {
        std::size_t at = text.find(tag, from);
        if (at == std::string_view::npos)
            break;
        char after = at + tag.size() < end ? text[at + tag.size()] : '<';
        if (!SpaceByte(after) || !NumberedRowAt(raw_.data(), at, end, names_)) {
            from = at + 1;
            continue;
        }
        scanPieces_.back().end = at;
        scanPieces_.push_back(piece(at, end));
        from = at + step;
    }
}

bool Sheet::IndexPieces(std::size_t through, PieceChecksum* checksum, bool measureRest)
{
    through = std::min(through, scanPieces_.size());
    const std::size_t first = indexedPieces_;
    const std::size_t sums = checksum ? checksum->pieces() : 0;
    const std::size_t rest = measureRest ? scanPieces_.size() - std::max(through, first) : 0;
    if (through <= first && sums == 0 && rest == 0)
        return true;
    std::vector<std::vector<RowSlot>> found(std::max(through, first) - first);
    std::size_t bytes = checksum || rest > 0 || found.empty()
                            ? raw_.size()
                            : scanPieces_[through - 1].end - scanPieces_[first].begin;
    // The longest work first, so that the shorter fills the threads' ends. A piece that does
    // not measure is left to MeasureAll, which fails on it as it would have.
    auto work = [&](std::size_t k) {
        if (k >= found.size() + rest) {
            checksum->Compute(k - found.size() - rest);
            return true;
        }
        if (k >= found.size()) {
            try {
                MeasurePiece(first + k);
            } catch (...) {
            }
            return true;
        }
        ScanPiece& piece = scanPieces_[first + k];
        piece.cells = 0;
        return ScanRows(raw_.data(), piece.begin, piece.end, names_, found[k], piece.cells,
                        options_.maxCells, first + k > 0);
    };
    bool ok = InParallel(found.size() + rest + sums, bytes >= options_.piecesFromBytes, work);
    if (!ok || found.empty())
        return ok;
    return JoinIndexed(first, found);
}

bool Sheet::JoinIndexed(std::size_t first, std::vector<std::vector<RowSlot>>& found)
{
    for (std::size_t k = 0; k < found.size(); ++k) {
        std::vector<RowSlot>& rows = found[k];
        ScanPiece& piece = scanPieces_[first + k];
        if (!rows.empty() && !rows_.empty() && rows.front().row <= rows_.back().row)
            return false;
        if (piece.measured && piece.cells != piece.cellsMeasured)
            return false;
        cellCount_ += piece.cells;
        if (cellCount_ > options_.maxCells)
            return false;
        if (rows_.empty())
            rows_ = std::move(rows);
        else
            std::move(rows.begin(), rows.end(), std::back_inserter(rows_));
        piece.indexed = true;
    }
    indexedPieces_ = first + found.size();
    return true;
}

bool Sheet::EnsureWhole(std::string& error)
{
    if (whole_)
        return true;
    // From the same deflated bytes, checked again: the bytes kept stay where they were.
    PartBytes bytes;
    if (!package_->Read(part_, bytes, error, nullptr, true))
        return false;
    if (bytes.size() != raw_.size() || std::memcmp(bytes.data(), raw_.data(), keptEnd_) != 0) {
        error = "the part " + part_ + " reads otherwise than it did";
        return false;
    }
    raw_ = std::move(bytes);
    whole_ = true;
    return true;
}

bool Sheet::Fallback(std::string& error)
{
    // The tree decides: it reads what the scan would not, or gives the reason.
    if (Materialize(error))
        return true;
    scanBroken_ = true;
    scanError_ = error;
    return false;
}

bool Sheet::IndexThrough(std::uint32_t row, std::string& error)
{
    if (scanBroken_) {
        error = scanError_;
        return false;
    }
    while (indexedPieces_ < scanPieces_.size() && (rows_.empty() || rows_.back().row < row)) {
        // A row a streamed part lacks before the rows it let go, which begin later.
        const ScanPiece& next = scanPieces_[indexedPieces_];
        if (!whole_ && restInOrder_ && next.firstRow > row)
            return true;
        if (!EnsureWhole(error)) {
            scanBroken_ = true;
            scanError_ = error;
            return false;
        }
        if (!IndexPieces(indexedPieces_ + 1))
            return Fallback(error);
    }
    return true;
}

bool Sheet::MeasureAll(std::string& error)
{
    if (scanBroken_) {
        error = scanError_;
        return false;
    }
    const std::size_t first = indexedPieces_;
    if (first >= scanPieces_.size())
        return true;
    auto unmeasured = [](const ScanPiece& piece) { return !piece.measured; };
    bool ok =
        std::none_of(scanPieces_.begin() + first, scanPieces_.end(), unmeasured) ||
        InParallel(scanPieces_.size() - first,
                   scanPieces_.back().end - scanPieces_[first].begin >= options_.piecesFromBytes,
                   [&](std::size_t k) { return MeasurePiece(first + k); });
    // Rows in order across the pieces, and no more cells than a sheet may hold.
    std::uint32_t lastRow = rows_.empty() ? 0 : rows_.back().row;
    std::size_t cells = cellCount_;
    for (std::size_t k = first; ok && k < scanPieces_.size(); ++k) {
        const ScanPiece& piece = scanPieces_[k];
        if (piece.firstRow != 0 && piece.firstRow <= lastRow)
            ok = false;
        lastRow = std::max(lastRow, piece.lastRow);
        cells += piece.cellsMeasured;
    }
    if (!ok || cells > options_.maxCells)
        return Fallback(error);
    return true;
}

bool Sheet::MeasurePiece(std::size_t k)
{
    ScanPiece& piece = scanPieces_[k];
    if (piece.measured)
        return true;
    RowsMeasured measured;
    piece.cellsMeasured = 0;
    if (!MeasureRows(raw_.data(), piece.begin, piece.end, names_, options_.maxCells, k > 0,
                     measured))
        return false;
    TakeMeasured(piece, measured);
    return true;
}

void Sheet::TakeMeasured(ScanPiece& piece, const RowsMeasured& measured)
{
    piece.cellsMeasured = measured.cells;
    piece.empty = measured.empty;
    piece.extent = measured.extent;
    piece.firstRow = measured.firstRow;
    piece.lastRow = measured.lastRow;
    piece.measured = true;
}

bool Sheet::Materialize(std::string& error)
{
    // From the bytes at hand, as the rows written in place left them: the part is not inflated
    // twice, unless only its first rows were kept. A large part in pieces, one after another,
    // which the save then prints on several processors at once; what the pieces do not take,
    // whole.
    if (!EnsureWhole(error))
        return false;
    std::string patched = patchList_.empty() ? std::string() : Spliced();
    const std::string_view bytes = patchList_.empty() ? raw_.view() : std::string_view(patched);
    std::unique_ptr<Sheet> loaded;
    if (bytes.size() >= options_.piecesFromBytes) {
        std::string ignored; // the whole part gives the reason
        loaded = ForTree();
        if (!loaded->LoadInPiecesFrom(bytes, part_, ignored))
            loaded.reset();
    }
    if (!loaded) {
        loaded = ForTree();
        if (!loaded->LoadWholeFrom(bytes, part_, error))
            return false;
    }
    // What reads gave out stays known.
    for (const RowSlot& row : rows_) {
        for (const CellSlot& cell : row.cells) {
            if (!cell.handedOut)
                continue;
            if (auto* same = const_cast<CellSlot*>(loaded->FindCell(row.row, cell.column)))
                same->handedOut = true;
        }
    }
    names_ = std::move(loaded->names_);
    xml_ = std::move(loaded->xml_);
    buffer_ = std::move(loaded->buffer_);
    pieces_ = std::move(loaded->pieces_);
    marker_ = std::move(loaded->marker_);
    sheetData_ = loaded->sheetData_;
    dimension_ = loaded->dimension_;
    dimensionRect_ = loaded->dimensionRect_;
    columnStyles_ = std::move(loaded->columnStyles_);
    rows_ = std::move(loaded->rows_);
    cellCount_ = loaded->cellCount_;
    scanPieces_.clear();
    indexedPieces_ = 0;
    usedKnown_ = false;
    raw_ = PartBytes();
    patchList_.clear();
    patches_.reset();
    dimensionPatched_ = false;
    appendAt_.reset();
    scanned_ = false;
    return true;
}
} // namespace velmora::xlsx
