// Writes taken in place in a scanned part: a row's element parsed on its own, a new row, the
// dimension they widen; and the part printed with those rows in place of their bytes.
#include "workbook/hosts/xlsx/xlsx_sheet.h"

#include "workbook/hosts/xlsx/xlsx_scan_bytes.h"
#include "workbook/hosts/xlsx/xlsx_sheet_markup.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <tuple>

namespace velmora::xlsx {

namespace {

using namespace bytes;
using namespace markup;

} // namespace

bool Sheet::ReadyForWrite(CellSlot*& cell, std::uint32_t row, std::uint32_t column,
                          std::string& error)
{
    if (!scanned_)
        return true;
    // Written rows are printed between the part's own bytes: all of them are needed then.
    if (!EnsureWhole(error))
        return false;
    // The text of a shared formula's first cell is read by the others of its range, which get
    // copies of it when it goes: only the tree sees them all. Any other formula just goes.
    auto sharedText = [&](const pugi::xml_node& node) {
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            if (NameIs(child.name(), names_.formula) &&
                std::string_view(child.attribute("t").value()) == "shared" &&
                child.attribute("ref"))
                return true;
        }
        return false;
    };
    if (cell ? (cell->node || PatchRow(row)) && !sharedText(cell->node)
             : NewCellInPlace(row, column))
        return true;
    if (!scanned_)
        return true; // the tree was made on the way, and the cell is still new
    if (!Materialize(error))
        return false;
    cell = const_cast<CellSlot*>(FindCell(row, column));
    return true;
}

bool Sheet::NewCellInPlace(std::uint32_t row, std::uint32_t column)
{
    // A new row goes where the rows around it are: the rows not indexed yet are indexed first.
    std::string ignored; // the tree made instead decides
    if (pending() && (!IndexThrough(kMaxRow, ignored) || !scanned_ || pending()))
        return false;
    RowSlot* slot = FindRow(row);
    if (slot && !slot->node && !PatchRow(row))
        return false;
    if (dimension_ && dimensionRect_ && !dimensionPatched_) {
        CellRect wider = *dimensionRect_;
        Include(wider, row, column);
        if (RectRefText(wider) != RectRefText(*dimensionRect_) && !PatchDimension())
            return false;
    }
    if (slot)
        return true;
    // A new row goes before the element of the row after it, as the tree puts it; after the
    // last row, right after that row's element, before the white space that ends the rows.
    // Rows added at one place are printed there in their order (see SplicedPieces).
    auto next = std::lower_bound(rows_.begin(), rows_.end(), row,
                                 [](const RowSlot& r, std::uint32_t n) { return r.row < n; });
    std::size_t at = 0;
    if (next != rows_.end()) {
        at = next->start;
    } else {
        if (!appendAt_) {
            const std::string_view raw = raw_.view();
            std::size_t end = rowsEnd_;
            while (!rows_.empty() && end > rowsStart_ && SpaceByte(raw[end - 1]))
                --end;
            if (!rows_.empty() && raw[end - 1] != '>')
                return false;
            appendAt_ = end;
        }
        at = *appendAt_;
    }
    pugi::xml_node node = patches_.append_child(names_.row.c_str());
    node.append_attribute("r").set_value(row);
    patchList_.push_back(Patch{at, at, node, row});
    RowSlot added;
    added.row = row;
    added.start = static_cast<std::uint32_t>(at);
    added.added = true;
    added.node = node;
    rows_.insert(next, std::move(added));
    return true;
}

bool Sheet::PatchDimension()
{
    // The one element of that name before the rows, as it was read.
    const std::string_view head = raw_.view().substr(0, rowsStart_);
    const std::string_view name = dimension_.name(); // with the sheet's prefix
    auto next = [&](std::size_t from) {
        for (std::size_t at = head.find('<', from); at != std::string_view::npos;
             at = head.find('<', at + 1)) {
            if (StartTagAt(head, at, name))
                return at;
        }
        return std::string_view::npos;
    };
    const std::size_t start = next(0);
    if (start == std::string_view::npos || next(start + 1) != std::string_view::npos)
        return false;
    const std::size_t close = head.find('>', start);
    if (close == std::string_view::npos || head[close - 1] != '/')
        return false;
    const std::size_t end = close + 1;
    pugi::xml_document element;
    if (!element.load_buffer(head.data() + start, end - start, pugi::parse_default,
                             pugi::encoding_utf8))
        return false;
    pugi::xml_node read = element.first_child();
    if (!read || read.next_sibling() || !NameIs(read.name(), dimension_.name()) ||
        std::string_view(read.attribute("ref").value()) != dimension_.attribute("ref").value())
        return false;
    patchList_.push_back(Patch{start, end, dimension_});
    dimensionPatched_ = true;
    return true;
}

bool Sheet::PatchRow(std::uint32_t rowNumber)
{
    RowSlot* row = FindRow(rowNumber);
    if (!row || row->added)
        return false;
    // Its element as the scan found it, to the end of its start tag when that closes it, else
    // to the first end tag of its name: nothing inside a row bears that name, and no text
    // holds a '<'. What the element turns out to be is checked below.
    const std::string_view raw = raw_.view();
    const std::string& name = names_.row;
    const std::size_t start = row->start;
    if (!StartTagAt(raw, start, name))
        return false;
    const std::size_t gt = raw.find('>', start + 1 + name.size());
    if (gt == std::string_view::npos)
        return false;
    std::size_t end = gt + 1;
    if (raw[gt - 1] != '/') {
        const std::string close = "</" + name + ">";
        const void* found =
            ::memmem(raw.data() + end, raw.size() - end, close.data(), close.size());
        if (!found)
            return false;
        end = static_cast<const char*>(found) - raw.data() + close.size();
    }

    pugi::xml_node before = patches_.last_child();
    pugi::xml_parse_result parsed =
        patches_.append_buffer(raw.data() + start, end - start,
                               kXmlParseOptions | pugi::parse_fragment, pugi::encoding_utf8);
    pugi::xml_node node = before ? before.next_sibling() : patches_.first_child();
    bool fits = parsed && node && node.type() == pugi::node_element && !node.next_sibling() &&
                NameIs(node.name(), name);
    if (pugi::xml_attribute r = fits ? node.attribute("r") : pugi::xml_attribute()) {
        std::uint32_t number = 0;
        fits = ParseUint(r.value(), number) && number == rowNumber;
    }
    // Its cells, one for one with those indexed.
    auto cell = row->cells.begin();
    for (pugi::xml_node child = fits ? node.first_child() : pugi::xml_node(); fits && child;
         child = child.next_sibling()) {
        if (!NameIs(child.name(), names_.cell))
            continue;
        if (pugi::xml_attribute r = child.attribute("r")) {
            std::uint32_t refRow = 0, refColumn = 0;
            fits = cell != row->cells.end() && ParseCellRef(r.value(), refRow, refColumn) &&
                   refRow == rowNumber && refColumn == cell->column;
        } else {
            fits = cell != row->cells.end();
        }
        if (fits)
            cell++->node = child;
    }
    if (!fits || cell != row->cells.end()) {
        for (CellSlot& taken : row->cells)
            taken.node = pugi::xml_node();
        while (node) {
            pugi::xml_node next = node.next_sibling();
            patches_.remove_child(node);
            node = next;
        }
        return false;
    }
    row->node = node;
    patchList_.push_back(Patch{start, end, node, rowNumber});
    return true;
}

void Sheet::SplicedPieces(std::vector<std::string>& held, std::vector<std::string_view>& pieces)
{
    // A part written is whole since its first write (ReadyForWrite); one printed unwritten is
    // read again here, from the bytes it was read from, where only memory can fail.
    if (std::string error; !EnsureWhole(error))
        throw std::runtime_error(error);
    const std::string_view raw = raw_.view();
    // Rows added at one place go before the row whose element begins there, in their order.
    auto inOrder = [](const Patch& a, const Patch& b) {
        return std::tie(a.start, a.end, a.row) < std::tie(b.start, b.end, b.row);
    };
    // Writes mostly come in the part's order.
    if (!std::is_sorted(patchList_.begin(), patchList_.end(), inOrder))
        std::sort(patchList_.begin(), patchList_.end(), inOrder);
    // Runs of rows, each printed on a processor of its own; ends: where each row's text ends in
    // its run's.
    constexpr std::size_t kRun = 128;
    const std::size_t count = patchList_.size();
    std::vector<std::size_t> ends(count);
    held = PrintedInParallel((count + kRun - 1) / kRun, [&](std::size_t k, std::string& out) {
        for (std::size_t i = k * kRun; i < std::min(count, (k + 1) * kRun); ++i) {
            AppendNodeXml(patchList_[i].node, out);
            ends[i] = out.size();
        }
    });
    pieces.clear();
    std::size_t at = 0;
    bool afterRow = false; // the last piece is rows of the run this row is printed in
    for (std::size_t i = 0; i < count; ++i) {
        if (patchList_[i].start > at) {
            pieces.push_back(raw.substr(at, patchList_[i].start - at));
            afterRow = false;
        }
        const std::size_t begin = i % kRun == 0 ? 0 : ends[i - 1];
        const std::string_view row =
            std::string_view(held[i / kRun]).substr(begin, ends[i] - begin);
        if (afterRow && i % kRun != 0)
            pieces.back() =
                std::string_view(pieces.back().data(), pieces.back().size() + row.size());
        else
            pieces.push_back(row);
        afterRow = true;
        at = patchList_[i].end;
    }
    if (at < raw.size() || pieces.empty())
        pieces.push_back(raw.substr(at));
}

std::string Sheet::Spliced()
{
    std::vector<std::string> held;
    std::vector<std::string_view> pieces;
    SplicedPieces(held, pieces);
    return Joined(pieces);
}

} // namespace velmora::xlsx
