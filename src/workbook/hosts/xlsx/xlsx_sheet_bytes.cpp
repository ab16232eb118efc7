// The sheet as bytes, for row operations and undo steps: made of bytes, the bytes it holds, and
// the rows written in place spliced into them with the edits that undo that.
#include "workbook/hosts/xlsx/xlsx_sheet.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <tuple>

namespace velmora::xlsx {

// Tries the scan first, on a copy the sheet owns. When the scan is off, the part is too long or
// the scan fails, the same bytes are loaded whole instead, and only a failure there returns null.
std::unique_ptr<Sheet> Sheet::FromBytes(std::string_view bytes, const std::string& part,
                                        const SheetOptions& options, std::string& error)
{
    // Rows keep their starts as 32-bit offsets, so a longer part can't be scanned.
    if (options.scan && bytes.size() < std::numeric_limits<std::uint32_t>::max()) {
        std::unique_ptr<Sheet> sheet(new Sheet());
        sheet->options_ = options;
        sheet->raw_ = PartBytes::ForOverwrite(bytes.size());
        std::memcpy(sheet->raw_.data(), bytes.data(), bytes.size());
        if (sheet->ScanRead(part, nullptr, false)) {
            sheet->part_ = part;
            sheet->scanned_ = true;
            sheet->dirty_ = true;
            return sheet;
        }
    }
    std::unique_ptr<Sheet> sheet(new Sheet());
    sheet->options_ = options;
    sheet->options_.scan = false;
    if (!sheet->LoadWholeFrom(bytes, part, error))
        return nullptr;
    // HeldBytes answers from this copy once the sheet is a tree.
    sheet->source_ = PartBytes::ForOverwrite(bytes.size());
    std::memcpy(sheet->source_.data(), bytes.data(), bytes.size());
    sheet->dirty_ = true;
    return sheet;
}

// Gives the bytes a scanned part has while no patch is listed, or the source kept beside a tree.
// The last return leaves error alone: there are no such bytes, which is not a failed read.
bool Sheet::HeldBytes(std::string_view& bytes, std::string& error)
{
    if (scanned_ && patchList_.empty()) {
        if (!EnsureWhole(error))
            return false;
        bytes = raw_.view();
        return true;
    }
    if (!scanned_ && !source_.empty()) {
        bytes = source_.view();
        return true;
    }
    return false;
}

// Gives the part as read, without what patchList_ would change.
bool Sheet::ReadBytes(std::string_view& bytes, std::string& error)
{
    if (!scanned_ || !EnsureWhole(error))
        return false;
    bytes = raw_.view();
    return true;
}

// The inverse edits are placed in the new bytes, not the old. With raw 100 to 150 replaced by 60
// bytes, a patch at raw 200 begins at 100 + 60 + 50 = 210.
bool Sheet::Flattened(std::string& bytes, xmlbytes::Edits& inverse, std::string& error)
{
    if (!scanned_ || !EnsureWhole(error))
        return false;
    // In the order the save splices them (SplicedPieces).
    auto inOrder = [](const Patch& a, const Patch& b) {
        // A row added at 100 (start and end both 100) must precede a patch of 100 to 150: after
        // that one, at would be 150 and patch.start - at would wrap around.
        return std::tie(a.start, a.end, a.row) < std::tie(b.start, b.end, b.row);
    };
    std::sort(patchList_.begin(), patchList_.end(), inOrder);
    const std::string_view raw = raw_.view();
    bytes.clear();
    bytes.reserve(raw.size() + patchList_.size() * 64);
    std::size_t at = 0;
    for (const Patch& patch : patchList_) {
        bytes.append(raw.substr(at, patch.start - at));
        const std::size_t begin = bytes.size();
        AppendNodeXml(patch.node, bytes);
        inverse.Add(begin, bytes.size() - begin, raw.substr(patch.start, patch.end - patch.start));
        at = patch.end;
    }
    bytes.append(raw.substr(at));
    return true;
}

} // namespace velmora::xlsx
