#include "workbook/hosts/xlsx/xlsx_workbook.h"

#include "common/text.h"

#include <algorithm>
#include <map>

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

Workbook::~Workbook() = default;

const std::filesystem::path& Workbook::path() const
{
    return package_->path();
}

bool Workbook::modified() const
{
    return std::any_of(sheets_.begin(), sheets_.end(),
                       [](const SheetEntry& s) { return s.state && s.state->dirty(); });
}

std::unique_ptr<Workbook> Workbook::Open(const std::filesystem::path& path, std::string& error,
                                         const WorkbookLimits& limits)
{
    std::unique_ptr<Workbook> workbook(new Workbook());
    workbook->limits_ = limits;
    std::string reason;
    workbook->package_ = Package::Open(path, reason, limits.package);
    if (!workbook->package_ || !workbook->ReadWorkbookParts(reason)) {
        error = reason;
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

Sheet* Workbook::LoadedSheet(std::size_t sheet, std::string& error)
{
    SheetEntry& entry = sheets_[sheet];
    if (entry.state)
        return entry.state.get();
    if (entry.kind != SheetKind::Worksheet) {
        error = "the sheet \"" + ToUtf8(entry.name) + "\" holds no cells";
        return nullptr;
    }
    if (entry.failure.empty()) {
        std::string reason;
        entry.state = Sheet::Load(*package_, entry.part, limits_.sheet, reason);
        if (entry.state)
            return entry.state.get();
        entry.failure = "the sheet \"" + ToUtf8(entry.name) + "\" cannot be read: " + reason;
    }
    error = entry.failure;
    return nullptr;
}

bool Workbook::GetValue(std::size_t sheet, std::uint32_t row, std::uint32_t column, Variant& value,
                        std::string& error)
{
    Sheet* state = sheets_[sheet].state ? sheets_[sheet].state.get() : LoadedSheet(sheet, error);
    if (!state)
        return false;
    value = Variant();
    const CellSlot* cell = state->FindCell(row, column);
    if (!cell || !cell->hasValue)
        return true;
    // The usual cells, read when the sheet was indexed, without the general path's setup.
    if (cell->stored && cell->readable) {
        if (cell->kind == ValueKind::Number &&
            !(cell->style < dateStyles_.size() && dateStyles_[cell->style])) {
            value = automation::MakeDouble(cell->number);
            return true;
        }
        if (cell->kind == ValueKind::Shared && cell->sharedIndex < sharedSpans_.size()) {
            auto [start, length] = sharedSpans_[cell->sharedIndex];
            value = automation::MakeString(std::u16string_view(sharedText_).substr(start, length));
            return true;
        }
    }
    return CellValue(*state, *cell, row, column, value, error);
}

bool Workbook::CellValue(const Sheet& state, const CellSlot& cell, std::uint32_t row,
                         std::uint32_t column, Variant& value, std::string& error) const
{
    auto fail = [&](const char* what) {
        error = "the cell " + CellRefText(row, column) + " holds " + what;
        return false;
    };
    // Numbers and shared strings were read when the sheet was indexed.
    if (cell.kind == ValueKind::Number || cell.kind == ValueKind::Shared) {
        if (!cell.stored)
            return true;
        if (!cell.readable)
            return fail(cell.kind == ValueKind::Number ? "a number that is not one"
                                                       : "a shared string that does not exist");
    }
    std::string_view text;
    if (cell.kind != ValueKind::Number && cell.kind != ValueKind::Shared && cell.value)
        text = cell.value.child_value();
    switch (cell.kind) {
    case ValueKind::Number: {
        if (cell.style < dateStyles_.size() && dateStyles_[cell.style]) {
            if (auto date = SerialToAutomationDate(cell.number, date1904_)) {
                value = automation::MakeDate(*date);
                return true;
            }
        }
        value = automation::MakeDouble(cell.number);
        return true;
    }
    case ValueKind::Shared: {
        if (cell.sharedIndex >= sharedSpans_.size())
            return fail("a shared string that does not exist");
        auto [start, length] = sharedSpans_[cell.sharedIndex];
        value = automation::MakeString(std::u16string_view(sharedText_).substr(start, length));
        return true;
    }
    case ValueKind::Text:
    case ValueKind::Inline: {
        if (!cell.value)
            return true;
        std::string utf8;
        if (NameIs(cell.value.name(), state.names().inlineString))
            AppendStringItem(cell.value, utf8);
        else
            AppendNodeText(cell.value, utf8);
        value = automation::MakeString(DecodeStringText(utf8));
        return true;
    }
    case ValueKind::Boolean:
        if (text.empty())
            return true;
        if (text != "0" && text != "1" && text != "true" && text != "false")
            return fail("a truth value that is not one");
        value = automation::MakeBool(text == "1" || text == "true");
        return true;
    case ValueKind::Error: {
        std::u16string code = FromUtf8(text);
        if (automation::SCODE scode = automation::ErrorCodeFromText(code))
            value = automation::MakeError(scode);
        else if (!code.empty())
            value = automation::MakeString(code);
        return true;
    }
    case ValueKind::Date:
        if (text.empty())
            return true;
        if (auto date = ParseIsoDateTime(text))
            value = automation::MakeDate(*date);
        else
            value = automation::MakeString(FromUtf8(text));
        return true;
    case ValueKind::Unknown:
        break;
    }
    return fail("a value of an unknown kind");
}

bool Workbook::SetValue(std::size_t sheet, std::uint32_t row, std::uint32_t column,
                        const CellInput& input, std::string& error)
{
    Sheet* state = LoadedSheet(sheet, error);
    if (!state)
        return false;
    bool formulaReplaced = false;
    bool ok = state->Write(row, column, input, formulaReplaced, error);
    formulaReplaced_ = formulaReplaced_ || formulaReplaced;
    return ok;
}

bool Workbook::GetUsedRange(std::size_t sheet, CellRect& rect, bool& empty, std::string& error)
{
    Sheet* state = LoadedSheet(sheet, error);
    if (!state)
        return false;
    empty = !state->UsedRange(rect);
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

bool Workbook::Save(std::string& error, bool replaceChanged, bool* changedOnDisk)
{
    if (changedOnDisk)
        *changedOnDisk = false;
    std::vector<PartChange> changes;
    for (const SheetEntry& entry : sheets_) {
        if (entry.state && entry.state->dirty())
            changes.push_back(PartChange{entry.part, entry.state->Serialize()});
    }
    bool dropChain = formulaReplaced_ && !calcChainPart_.empty();
    if (dropChain && !CalcChainChanges(changes, error))
        return false;
    if (!package_->Save(changes, error, replaceChanged, changedOnDisk))
        return false;
    for (SheetEntry& entry : sheets_) {
        if (entry.state)
            entry.state->MarkSaved();
    }
    formulaReplaced_ = false;
    if (dropChain)
        calcChainPart_.clear();
    return true;
}

} // namespace velmora::xlsx
