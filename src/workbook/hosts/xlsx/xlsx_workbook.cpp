#include "workbook/hosts/xlsx/xlsx_workbook.h"

#include "common/text.h"
#include "workbook/hosts/xlsx/xlsx_formula.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

namespace velmora::xlsx {

using automation::Variant;

namespace {

constexpr std::string_view kTypeOfficeDocument = "/officeDocument";
constexpr std::string_view kTypeWorksheet = "/worksheet";
constexpr std::string_view kTypeChartsheet = "/chartsheet";
constexpr std::string_view kTypeSharedStrings = "/sharedStrings";
constexpr std::string_view kTypeStyles = "/styles";
constexpr std::string_view kTypeCalcChain = "/calcChain";

bool EndsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x | 0x20);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y | 0x20);
        if (x != y)
            return false;
    }
    return true;
}

bool ParseUint(std::string_view text, std::uint32_t& value)
{
    if (text.empty() || text.size() > 9)
        return false;
    std::uint32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<std::uint32_t>(c - '0');
    }
    value = v;
    return true;
}

bool IsElement(const pugi::xml_node& node, const std::string& name)
{
    return node.type() == pugi::node_element && std::strcmp(node.name(), name.c_str()) == 0;
}

// The character data of an element, all of its text and CDATA children joined.
void AppendNodeText(const pugi::xml_node& node, std::string& out)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            out += child.value();
    }
}

// A string item (<si> or <is>): its text and the text of its rich runs, phonetic runs left out.
void AppendStringItem(const pugi::xml_node& item, std::string& out)
{
    for (pugi::xml_node child = item.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        if (HasLocalName(child, "t")) {
            AppendNodeText(child, out);
        } else if (HasLocalName(child, "r")) {
            for (pugi::xml_node t = child.first_child(); t; t = t.next_sibling()) {
                if (t.type() == pugi::node_element && HasLocalName(t, "t"))
                    AppendNodeText(t, out);
            }
        }
    }
}

std::string RectText(const CellRect& rect)
{
    std::string text = CellRefText(rect.firstRow, rect.firstColumn);
    if (rect.lastRow != rect.firstRow || rect.lastColumn != rect.firstColumn)
        text += ":" + CellRefText(rect.lastRow, rect.lastColumn);
    return text;
}

void Include(CellRect& rect, std::uint32_t row, std::uint32_t column)
{
    rect.firstRow = std::min(rect.firstRow, row);
    rect.lastRow = std::max(rect.lastRow, row);
    rect.firstColumn = std::min(rect.firstColumn, column);
    rect.lastColumn = std::max(rect.lastColumn, column);
}

struct Relationship
{
    std::string type;
    std::string target; // resolved part name
};

bool ReadRelationships(Package& package, std::string_view sourcePart,
                       std::map<std::string, Relationship>& out, std::string& error)
{
    std::string relsPart =
        sourcePart.empty() ? std::string("_rels/.rels") : RelationshipsPartName(sourcePart);
    if (!package.Has(relsPart))
        return true;
    XmlPart rels;
    if (!package.ReadXml(relsPart, rels, error))
        return false;
    for (pugi::xml_node rel : rels.doc.document_element().children()) {
        if (rel.type() != pugi::node_element || !HasLocalName(rel, "Relationship"))
            continue;
        if (EqualsNoCase(rel.attribute("TargetMode").value(), "External"))
            continue;
        out[rel.attribute("Id").value()] =
            Relationship{rel.attribute("Type").value(),
                         ResolvePartName(sourcePart, rel.attribute("Target").value())};
    }
    return true;
}

} // namespace

CellInput CellInputFromText(std::u16string_view text)
{
    CellInput input;
    if (text.empty())
        return input;
    if (auto number = ParseTypedNumber(text)) {
        input.kind = CellInput::Kind::Number;
        input.number = *number;
        return input;
    }
    input.kind = CellInput::Kind::Text;
    input.text = text;
    return input;
}

// ---------------------------------------------------------------------------------------------
// A worksheet's XML and the index of its cells.

namespace {

struct CellSlot
{
    std::uint32_t column;
    bool hasValue;
    pugi::xml_node node;
};

struct RowSlot
{
    std::uint32_t row;
    pugi::xml_node node;
    std::vector<CellSlot> cells;
};

struct ColumnStyle
{
    std::uint32_t first;
    std::uint32_t last;
    std::string style;
};

} // namespace

struct Workbook::SheetState
{
    XmlPart xml;
    // Element names with the prefix the sheet uses for its namespace.
    std::string rowName, cellName, valueName, formulaName, inlineName, textName, extName;
    pugi::xml_node sheetData;
    pugi::xml_node dimension;
    std::optional<CellRect> dimensionRect;
    std::vector<RowSlot> rows;
    std::vector<ColumnStyle> columnStyles;
    std::size_t cellCount = 0;
    bool implicitRefs = false;
    bool dirty = false;
    bool usedKnown = false;
    bool usedEmpty = true;
    CellRect used;

    bool Index(std::size_t maxCells, std::string& error);
    bool HasValue(const pugi::xml_node& cell) const;
    RowSlot* FindRow(std::uint32_t row);
    CellSlot* FindCell(std::uint32_t row, std::uint32_t column);
    RowSlot& RowForWrite(std::uint32_t row);
    CellSlot& InsertCell(std::uint32_t row, std::uint32_t column);
    std::string StyleForNewCell(const RowSlot& row, std::uint32_t column) const;
    void WriteImplicitRefs();
    void ReleaseSharedFormula(std::uint32_t row, std::uint32_t column, pugi::xml_node formula);
};

bool Workbook::SheetState::HasValue(const pugi::xml_node& cell) const
{
    for (pugi::xml_node child = cell.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        const char* name = child.name();
        if (formulaName == name || inlineName == name)
            return true;
        if (valueName == name && *child.child_value() != '\0')
            return true;
    }
    return false;
}

bool Workbook::SheetState::Index(std::size_t maxCells, std::string& error)
{
    std::uint32_t lastRow = 0;
    for (pugi::xml_node rowNode = sheetData.first_child(); rowNode;
         rowNode = rowNode.next_sibling()) {
        if (!IsElement(rowNode, rowName))
            continue;
        std::uint32_t rowNumber = lastRow + 1;
        if (pugi::xml_attribute r = rowNode.attribute("r")) {
            if (!ParseUint(r.value(), rowNumber) || rowNumber == 0 || rowNumber > kMaxRow) {
                error = "row number \"" + std::string(r.value()) + "\" is not one";
                return false;
            }
        } else {
            implicitRefs = true;
        }
        if (rowNumber <= lastRow || rowNumber > kMaxRow) {
            error = "row " + std::to_string(rowNumber) + " is out of order";
            return false;
        }
        lastRow = rowNumber;
        RowSlot slot{rowNumber, rowNode, {}};
        std::uint32_t lastColumn = 0;
        for (pugi::xml_node cell = rowNode.first_child(); cell; cell = cell.next_sibling()) {
            if (!IsElement(cell, cellName))
                continue;
            std::uint32_t column = lastColumn + 1;
            if (pugi::xml_attribute r = cell.attribute("r")) {
                std::uint32_t cellRow = 0;
                if (!ParseCellRef(r.value(), cellRow, column) || cellRow != rowNumber) {
                    error = "cell \"" + std::string(r.value()) + "\" does not belong to row " +
                            std::to_string(rowNumber);
                    return false;
                }
            } else {
                implicitRefs = true;
            }
            if (column <= lastColumn || column > kMaxColumn) {
                error = "cell " + CellRefText(rowNumber, column) + " is out of order";
                return false;
            }
            if (++cellCount > maxCells) {
                error = "it holds more than " + std::to_string(maxCells) + " cells";
                return false;
            }
            lastColumn = column;
            slot.cells.push_back(CellSlot{column, HasValue(cell), cell});
        }
        rows.push_back(std::move(slot));
    }
    return true;
}

RowSlot* Workbook::SheetState::FindRow(std::uint32_t row)
{
    // Most sheets have every row from 1 on: try the direct place first.
    if (row - 1 < rows.size() && rows[row - 1].row == row)
        return &rows[row - 1];
    auto it = std::lower_bound(rows.begin(), rows.end(), row,
                               [](const RowSlot& slot, std::uint32_t r) { return slot.row < r; });
    return it != rows.end() && it->row == row ? &*it : nullptr;
}

CellSlot* Workbook::SheetState::FindCell(std::uint32_t row, std::uint32_t column)
{
    RowSlot* slot = FindRow(row);
    if (!slot)
        return nullptr;
    auto& cells = slot->cells;
    if (column - 1 < cells.size() && cells[column - 1].column == column)
        return &cells[column - 1];
    auto it = std::lower_bound(cells.begin(), cells.end(), column,
                               [](const CellSlot& c, std::uint32_t col) { return c.column < col; });
    return it != cells.end() && it->column == column ? &*it : nullptr;
}

RowSlot& Workbook::SheetState::RowForWrite(std::uint32_t row)
{
    auto it = std::lower_bound(rows.begin(), rows.end(), row,
                               [](const RowSlot& slot, std::uint32_t r) { return slot.row < r; });
    if (it != rows.end() && it->row == row)
        return *it;
    pugi::xml_node node;
    if (it != rows.end())
        node = sheetData.insert_child_before(rowName.c_str(), it->node);
    else if (!rows.empty())
        node = sheetData.insert_child_after(rowName.c_str(), rows.back().node);
    else
        node = sheetData.append_child(rowName.c_str());
    node.append_attribute("r").set_value(row);
    return *rows.insert(it, RowSlot{row, node, {}});
}

std::string Workbook::SheetState::StyleForNewCell(const RowSlot& row, std::uint32_t column) const
{
    // As a spreadsheet formats a cell typed into an empty place: the row's format when the row
    // has one of its own, else the column's.
    if (row.node.attribute("customFormat").as_bool()) {
        if (pugi::xml_attribute s = row.node.attribute("s"))
            return s.value();
    }
    for (const ColumnStyle& style : columnStyles) {
        if (column >= style.first && column <= style.last)
            return style.style == "0" ? std::string() : style.style;
    }
    return {};
}

CellSlot& Workbook::SheetState::InsertCell(std::uint32_t row, std::uint32_t column)
{
    RowSlot& slot = RowForWrite(row);
    auto it = std::lower_bound(slot.cells.begin(), slot.cells.end(), column,
                               [](const CellSlot& c, std::uint32_t col) { return c.column < col; });
    pugi::xml_node node;
    if (it != slot.cells.end()) {
        node = slot.node.insert_child_before(cellName.c_str(), it->node);
    } else if (!slot.cells.empty()) {
        node = slot.node.insert_child_after(cellName.c_str(), slot.cells.back().node);
    } else if (pugi::xml_node ext = slot.node.child(extName.c_str())) {
        node = slot.node.insert_child_before(cellName.c_str(), ext);
    } else {
        node = slot.node.append_child(cellName.c_str());
    }
    node.append_attribute("r").set_value(CellRefText(row, column).c_str());
    std::string style = StyleForNewCell(slot, column);
    if (!style.empty())
        node.append_attribute("s").set_value(style.c_str());

    // The row's span hint and the sheet's dimension must still cover every cell.
    if (pugi::xml_attribute spans = slot.node.attribute("spans")) {
        std::uint32_t first = column, last = column;
        std::string_view text = spans.value();
        std::size_t pos = 0;
        bool any = false;
        while (pos < text.size()) {
            std::size_t end = text.find(' ', pos);
            if (end == std::string_view::npos)
                end = text.size();
            std::string_view part = text.substr(pos, end - pos);
            std::size_t colon = part.find(':');
            std::uint32_t a = 0, b = 0;
            if (colon != std::string_view::npos && ParseUint(part.substr(0, colon), a) &&
                ParseUint(part.substr(colon + 1), b)) {
                first = std::min(first, a);
                last = std::max(last, b);
                any = any || (column >= a && column <= b);
            }
            pos = end + 1;
        }
        if (!any)
            spans.set_value((std::to_string(first) + ":" + std::to_string(last)).c_str());
    }
    if (dimension && dimensionRect) {
        CellRect wider = *dimensionRect;
        Include(wider, row, column);
        if (wider.firstRow != dimensionRect->firstRow || wider.lastRow != dimensionRect->lastRow ||
            wider.firstColumn != dimensionRect->firstColumn ||
            wider.lastColumn != dimensionRect->lastColumn) {
            dimensionRect = wider;
            dimension.attribute("ref").set_value(RectText(wider).c_str());
        }
    }
    ++cellCount;
    return *slot.cells.insert(it, CellSlot{column, false, node});
}

void Workbook::SheetState::WriteImplicitRefs()
{
    // A cell put between cells that count their place from the previous one would move them.
    for (RowSlot& row : rows) {
        if (!row.node.attribute("r"))
            row.node.append_attribute("r").set_value(row.row);
        for (CellSlot& cell : row.cells) {
            if (!cell.node.attribute("r"))
                cell.node.append_attribute("r").set_value(
                    CellRefText(row.row, cell.column).c_str());
        }
    }
    implicitRefs = false;
}

void Workbook::SheetState::ReleaseSharedFormula(std::uint32_t row, std::uint32_t column,
                                                pugi::xml_node formula)
{
    // The other cells of a shared formula read its text from this cell: each gets its own copy,
    // moved to where it stands.
    if (std::strcmp(formula.attribute("t").value(), "shared") != 0)
        return;
    pugi::xml_attribute ref = formula.attribute("ref");
    pugi::xml_attribute si = formula.attribute("si");
    if (!ref || !si)
        return;
    std::string text;
    AppendNodeText(formula, text);
    auto rect = ParseRectRef(ref.value());
    if (text.empty() || !rect)
        return;
    std::string group = si.value();
    auto rowIt = std::lower_bound(rows.begin(), rows.end(), rect->firstRow,
                                  [](const RowSlot& s, std::uint32_t r) { return s.row < r; });
    for (; rowIt != rows.end() && rowIt->row <= rect->lastRow; ++rowIt) {
        for (CellSlot& cell : rowIt->cells) {
            if (cell.column < rect->firstColumn || cell.column > rect->lastColumn ||
                (rowIt->row == row && cell.column == column))
                continue;
            pugi::xml_node other = cell.node.child(formulaName.c_str());
            if (!other || std::strcmp(other.attribute("t").value(), "shared") != 0 ||
                group != other.attribute("si").value() || other.attribute("ref"))
                continue;
            std::string moved = ShiftFormula(text, static_cast<std::int64_t>(rowIt->row) - row,
                                             static_cast<std::int64_t>(cell.column) - column);
            while (pugi::xml_node old = other.first_child())
                other.remove_child(old);
            other.text().set(moved.c_str());
            other.remove_attribute("t");
            other.remove_attribute("si");
        }
    }
}

// ---------------------------------------------------------------------------------------------

Workbook::~Workbook() = default;

const std::filesystem::path& Workbook::path() const
{
    return package_->path();
}

bool Workbook::modified() const
{
    return std::any_of(sheets_.begin(), sheets_.end(),
                       [](const SheetEntry& s) { return s.state && s.state->dirty; });
}

std::unique_ptr<Workbook> Workbook::Open(const std::filesystem::path& path, std::string& error,
                                         const WorkbookLimits& limits)
{
    std::unique_ptr<Workbook> workbook(new Workbook());
    workbook->limits_ = limits;
    std::string reason;
    workbook->package_ = Package::Open(path, reason, limits.package);
    if (!workbook->package_ || !workbook->ReadWorkbookParts(reason)) {
        // File system errors already name the file.
        error = reason.rfind("cannot ", 0) == 0 ? reason
                                                : "cannot open " + path.string() + ": " + reason;
        return nullptr;
    }
    return workbook;
}

bool Workbook::ReadWorkbookParts(std::string& error)
{
    Package& package = *package_;
    std::map<std::string, Relationship> rootRels;
    if (!ReadRelationships(package, "", rootRels, error))
        return false;
    for (const auto& [id, rel] : rootRels) {
        if (EndsWith(rel.type, kTypeOfficeDocument))
            workbookPart_ = rel.target;
    }
    if (workbookPart_.empty() && package.Has("xl/workbook.xml"))
        workbookPart_ = "xl/workbook.xml";
    if (workbookPart_.empty() || !package.Has(workbookPart_)) {
        error = "the file is not a workbook (it has no workbook part)";
        return false;
    }
    if (EndsWith(workbookPart_, ".bin")) {
        error = "this is a binary workbook (.xlsb); the built-in host opens .xlsx and .xlsm "
                "workbooks only";
        return false;
    }
    XmlPart book;
    if (!package.ReadXml(workbookPart_, book, error))
        return false;
    pugi::xml_node root = book.doc.document_element();
    if (!HasLocalName(root, "workbook")) {
        error = "the file is not a workbook (its main part is no workbook)";
        return false;
    }
    std::map<std::string, Relationship> rels;
    if (!ReadRelationships(package, workbookPart_, rels, error))
        return false;

    for (pugi::xml_node child : root.children()) {
        if (child.type() != pugi::node_element)
            continue;
        if (HasLocalName(child, "workbookPr"))
            date1904_ = child.attribute("date1904").as_bool();
        if (!HasLocalName(child, "sheets"))
            continue;
        for (pugi::xml_node sheet : child.children()) {
            if (sheet.type() != pugi::node_element || !HasLocalName(sheet, "sheet"))
                continue;
            SheetEntry entry;
            entry.name = FromUtf8(sheet.attribute("name").value());
            auto rel = rels.find(AttributeByLocalName(sheet, "id").value());
            if (rel == rels.end()) {
                error = "the sheet \"" + ToUtf8(entry.name) + "\" has no part";
                return false;
            }
            entry.part = rel->second.target;
            if (EndsWith(rel->second.type, kTypeWorksheet))
                entry.kind = SheetKind::Worksheet;
            else if (EndsWith(rel->second.type, kTypeChartsheet))
                entry.kind = SheetKind::Chartsheet;
            if (entry.kind == SheetKind::Worksheet && !package.Has(entry.part)) {
                error = "the part of the sheet \"" + ToUtf8(entry.name) + "\" is missing";
                return false;
            }
            sheets_.push_back(std::move(entry));
        }
    }
    if (sheets_.empty()) {
        error = "the workbook has no sheets";
        return false;
    }
    for (const auto& [id, rel] : rels) {
        if (EndsWith(rel.type, kTypeSharedStrings) && !ReadSharedStrings(rel.target, error))
            return false;
        if (EndsWith(rel.type, kTypeStyles) && !ReadStyles(rel.target, error))
            return false;
        if (EndsWith(rel.type, kTypeCalcChain) && package.Has(rel.target))
            calcChainPart_ = rel.target;
    }
    return true;
}

bool Workbook::ReadSharedStrings(const std::string& part, std::string& error)
{
    if (!package_->Has(part))
        return true;
    XmlPart strings;
    if (!package_->ReadXml(part, strings, error))
        return false;
    std::string utf8;
    for (pugi::xml_node item : strings.doc.document_element().children()) {
        if (item.type() != pugi::node_element || !HasLocalName(item, "si"))
            continue;
        utf8.clear();
        AppendStringItem(item, utf8);
        auto start = static_cast<std::uint32_t>(sharedText_.size());
        AppendDecodedStringText(utf8, sharedText_);
        sharedSpans_.emplace_back(start, static_cast<std::uint32_t>(sharedText_.size()) - start);
    }
    sharedText_.shrink_to_fit();
    return true;
}

bool Workbook::ReadStyles(const std::string& part, std::string& error)
{
    if (!package_->Has(part))
        return true;
    XmlPart styles;
    if (!package_->ReadXml(part, styles, error))
        return false;
    std::map<std::uint32_t, bool> custom;
    pugi::xml_node root = styles.doc.document_element();
    for (pugi::xml_node group : root.children()) {
        if (group.type() != pugi::node_element || !HasLocalName(group, "numFmts"))
            continue;
        for (pugi::xml_node format : group.children()) {
            if (format.type() == pugi::node_element && HasLocalName(format, "numFmt"))
                custom[format.attribute("numFmtId").as_uint()] =
                    IsDateFormatCode(format.attribute("formatCode").value());
        }
    }
    for (pugi::xml_node group : root.children()) {
        if (group.type() != pugi::node_element || !HasLocalName(group, "cellXfs"))
            continue;
        for (pugi::xml_node xf : group.children()) {
            if (xf.type() != pugi::node_element || !HasLocalName(xf, "xf"))
                continue;
            std::uint32_t id = xf.attribute("numFmtId").as_uint();
            auto it = custom.find(id);
            dateStyles_.push_back(it != custom.end() ? it->second : IsBuiltInDateFormat(id));
        }
    }
    return true;
}

Workbook::SheetState* Workbook::Sheet(std::size_t sheet, std::string& error)
{
    SheetEntry& entry = sheets_[sheet];
    if (entry.state)
        return entry.state.get();
    if (entry.kind != SheetKind::Worksheet) {
        error = "the sheet \"" + ToUtf8(entry.name) + "\" holds no cells";
        return nullptr;
    }
    if (entry.failure.empty()) {
        auto state = std::make_unique<SheetState>();
        std::string reason;
        if (package_->ReadXml(entry.part, state->xml, reason)) {
            pugi::xml_node root = state->xml.doc.document_element();
            std::string prefix = NamePrefix(root);
            state->rowName = prefix + "row";
            state->cellName = prefix + "c";
            state->valueName = prefix + "v";
            state->formulaName = prefix + "f";
            state->inlineName = prefix + "is";
            state->textName = prefix + "t";
            state->extName = prefix + "extLst";
            state->sheetData = root.child((prefix + "sheetData").c_str());
            state->dimension = root.child((prefix + "dimension").c_str());
            if (state->dimension)
                state->dimensionRect = ParseRectRef(state->dimension.attribute("ref").value());
            for (pugi::xml_node cols : root.children((prefix + "cols").c_str())) {
                for (pugi::xml_node col : cols.children((prefix + "col").c_str())) {
                    if (pugi::xml_attribute style = col.attribute("style"))
                        state->columnStyles.push_back(ColumnStyle{col.attribute("min").as_uint(),
                                                                  col.attribute("max").as_uint(),
                                                                  style.value()});
                }
            }
            if (!HasLocalName(root, "worksheet") || !state->sheetData)
                reason = "it is no worksheet";
            else if (!state->Index(limits_.maxCellsPerSheet, reason) && reason.empty())
                reason = "its cells cannot be indexed";
        }
        if (reason.empty()) {
            entry.state = std::move(state);
            return entry.state.get();
        }
        entry.failure = "the sheet \"" + ToUtf8(entry.name) + "\" cannot be read: " + reason;
    }
    error = entry.failure;
    return nullptr;
}

bool Workbook::GetValue(std::size_t sheet, std::uint32_t row, std::uint32_t column, Variant& value,
                        std::string& error)
{
    SheetState* state = Sheet(sheet, error);
    if (!state)
        return false;
    value = Variant();
    const CellSlot* cell = state->FindCell(row, column);
    if (!cell || !cell->hasValue)
        return true;
    return CellValue(*state, cell->node, row, column, value, error);
}

bool Workbook::CellValue(const SheetState& state, const pugi::xml_node& cell, std::uint32_t row,
                         std::uint32_t column, Variant& value, std::string& error) const
{
    std::string_view type;
    std::uint32_t style = 0;
    for (pugi::xml_attribute a = cell.first_attribute(); a; a = a.next_attribute()) {
        const char* name = a.name();
        if (name[0] == 't' && name[1] == '\0')
            type = a.value();
        else if (name[0] == 's' && name[1] == '\0')
            ParseUint(a.value(), style);
    }
    pugi::xml_node v, is;
    for (pugi::xml_node child = cell.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        if (state.valueName == child.name())
            v = child;
        else if (state.inlineName == child.name())
            is = child;
    }
    std::string_view text = v ? v.child_value() : "";
    auto fail = [&](const char* what) {
        error = "the cell " + CellRefText(row, column) + " holds " + what;
        return false;
    };
    if (type.empty() || type == "n") {
        if (text.empty())
            return true;
        auto number = ParseStoredNumber(text);
        if (!number)
            return fail("a number that is not one");
        if (style < dateStyles_.size() && dateStyles_[style]) {
            if (auto date = SerialToAutomationDate(*number, date1904_)) {
                value = automation::MakeDate(*date);
                return true;
            }
        }
        value = automation::MakeDouble(*number);
        return true;
    }
    if (type == "s") {
        if (text.empty())
            return true;
        std::uint32_t index = 0;
        if (!ParseUint(text, index) || index >= sharedSpans_.size())
            return fail("a shared string that does not exist");
        auto [start, length] = sharedSpans_[index];
        value = automation::MakeString(std::u16string_view(sharedText_).substr(start, length));
        return true;
    }
    if (type == "str" || type == "inlineStr") {
        std::string utf8;
        if (is)
            AppendStringItem(is, utf8);
        else if (v)
            AppendNodeText(v, utf8);
        else
            return true;
        value = automation::MakeString(DecodeStringText(utf8));
        return true;
    }
    if (type == "b") {
        if (text.empty())
            return true;
        if (text != "0" && text != "1" && text != "true" && text != "false")
            return fail("a truth value that is not one");
        value = automation::MakeBool(text == "1" || text == "true");
        return true;
    }
    if (type == "e") {
        std::u16string code = FromUtf8(text);
        if (automation::SCODE scode = automation::ErrorCodeFromText(code))
            value = automation::MakeError(scode);
        else if (!code.empty())
            value = automation::MakeString(code);
        return true;
    }
    if (type == "d") {
        if (text.empty())
            return true;
        if (auto date = ParseIsoDateTime(text))
            value = automation::MakeDate(*date);
        else
            value = automation::MakeString(FromUtf8(text));
        return true;
    }
    return fail("a value of an unknown kind");
}

bool Workbook::SetValue(std::size_t sheet, std::uint32_t row, std::uint32_t column,
                        const CellInput& input, std::string& error)
{
    if (row < 1 || row > kMaxRow || column < 1 || column > kMaxColumn) {
        error = "the cell lies outside the sheet";
        return false;
    }
    SheetState* state = Sheet(sheet, error);
    if (!state)
        return false;
    CellSlot* existing = state->FindCell(row, column);
    if (!existing && input.kind == CellInput::Kind::Empty)
        return true;
    if (!existing && state->cellCount >= limits_.maxCellsPerSheet) {
        error = "the sheet cannot hold more cells";
        return false;
    }
    if (state->implicitRefs)
        state->WriteImplicitRefs();
    CellSlot& slot = existing ? *existing : state->InsertCell(row, column);
    pugi::xml_node cell = slot.node;

    if (pugi::xml_node formula = cell.child(state->formulaName.c_str())) {
        formulaReplaced_ = true;
        state->ReleaseSharedFormula(row, column, formula);
    }
    for (pugi::xml_node child = cell.first_child(); child;) {
        pugi::xml_node next = child.next_sibling();
        if (IsElement(child, state->formulaName) || IsElement(child, state->valueName) ||
            IsElement(child, state->inlineName))
            cell.remove_child(child);
        child = next;
    }
    // The type and the value and cell metadata belonged to the old value.
    cell.remove_attribute("t");
    cell.remove_attribute("vm");
    cell.remove_attribute("cm");
    pugi::xml_node ext = cell.child(state->extName.c_str());
    auto addChild = [&](const std::string& name) {
        return ext ? cell.insert_child_before(name.c_str(), ext) : cell.append_child(name.c_str());
    };
    switch (input.kind) {
    case CellInput::Kind::Empty:
        break;
    case CellInput::Kind::Number:
        addChild(state->valueName).text().set(FormatStoredNumber(input.number).c_str());
        break;
    case CellInput::Kind::Boolean:
        cell.append_attribute("t").set_value("b");
        addChild(state->valueName).text().set(input.boolean ? "1" : "0");
        break;
    case CellInput::Kind::Text: {
        // Inline strings leave the shared string table as it was.
        cell.append_attribute("t").set_value("inlineStr");
        pugi::xml_node t = addChild(state->inlineName).append_child(state->textName.c_str());
        auto isSpace = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\n'; };
        if (!input.text.empty() && (isSpace(input.text.front()) || isSpace(input.text.back())))
            t.append_attribute("xml:space").set_value("preserve");
        t.text().set(EncodeStringText(input.text).c_str());
        break;
    }
    }
    slot.hasValue = input.kind != CellInput::Kind::Empty;
    if (!slot.hasValue) {
        state->usedKnown = false;
    } else if (state->usedKnown) {
        if (state->usedEmpty)
            state->used = CellRect{row, column, row, column};
        else
            Include(state->used, row, column);
        state->usedEmpty = false;
    }
    state->dirty = true;
    return true;
}

bool Workbook::GetUsedRange(std::size_t sheet, CellRect& rect, bool& empty, std::string& error)
{
    SheetState* state = Sheet(sheet, error);
    if (!state)
        return false;
    if (!state->usedKnown) {
        state->usedEmpty = true;
        for (const RowSlot& row : state->rows) {
            for (const CellSlot& cell : row.cells) {
                if (!cell.hasValue)
                    continue;
                if (state->usedEmpty)
                    state->used = CellRect{row.row, cell.column, row.row, cell.column};
                else
                    Include(state->used, row.row, cell.column);
                state->usedEmpty = false;
            }
        }
        state->usedKnown = true;
    }
    empty = state->usedEmpty;
    rect = state->used;
    return true;
}

bool Workbook::CalcChainChanges(std::vector<PartChange>& changes, std::string& error)
{
    // The calculation chain lists formula cells; one that lost its formula would make the
    // workbook need repair. Without the chain a spreadsheet simply builds it again.
    changes.push_back(PartChange{calcChainPart_, std::nullopt});
    std::string relsPart = RelationshipsPartName(workbookPart_);
    XmlPart rels;
    if (!package_->ReadXml(relsPart, rels, error))
        return false;
    pugi::xml_node root = rels.doc.document_element();
    for (pugi::xml_node rel = root.first_child(); rel;) {
        pugi::xml_node next = rel.next_sibling();
        if (rel.type() == pugi::node_element &&
            EndsWith(rel.attribute("Type").value(), kTypeCalcChain))
            root.remove_child(rel);
        rel = next;
    }
    changes.push_back(PartChange{relsPart, WriteXml(rels)});
    const std::string typesPart = "[Content_Types].xml";
    if (package_->Has(typesPart)) {
        XmlPart types;
        if (!package_->ReadXml(typesPart, types, error))
            return false;
        pugi::xml_node typesRoot = types.doc.document_element();
        std::string partName = "/" + calcChainPart_;
        for (pugi::xml_node entry = typesRoot.first_child(); entry;) {
            pugi::xml_node next = entry.next_sibling();
            if (entry.type() == pugi::node_element && HasLocalName(entry, "Override") &&
                EqualsNoCase(entry.attribute("PartName").value(), partName))
                typesRoot.remove_child(entry);
            entry = next;
        }
        changes.push_back(PartChange{typesPart, WriteXml(types)});
    }
    return true;
}

bool Workbook::Save(std::string& error)
{
    std::vector<PartChange> changes;
    for (const SheetEntry& entry : sheets_) {
        if (entry.state && entry.state->dirty)
            changes.push_back(PartChange{entry.part, WriteXml(entry.state->xml)});
    }
    bool dropChain = formulaReplaced_ && !calcChainPart_.empty();
    if (dropChain && !CalcChainChanges(changes, error))
        return false;
    if (!package_->Save(changes, error))
        return false;
    for (SheetEntry& entry : sheets_) {
        if (entry.state)
            entry.state->dirty = false;
    }
    formulaReplaced_ = false;
    if (dropChain)
        calcChainPart_.clear();
    return true;
}

} // namespace velmora::xlsx
