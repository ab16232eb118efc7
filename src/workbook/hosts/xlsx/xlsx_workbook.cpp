// The workbook opened: its parts found through their relationships, its sheets listed, the
// shared strings and cell formats read; each worksheet loaded when it is first used.
#include "workbook/hosts/xlsx/xlsx_workbook.h"

#include "common/text.h"
#include "workbook/hosts/xlsx/xlsx_relationships.h"

#include <algorithm>
#include <iterator>
#include <map>

namespace velmora::xlsx {

using namespace relationships;

namespace {

// Callers match the type by its ending, so the beginning of the type's URI does not matter.
struct Relationship
{
    std::string type;
    std::string target; // resolved part name
};

// By id; a damaged part may give one id twice, and then both stay, so that neither part (the
// styles, say) goes unread until a save drops the other.
using Relationships = std::multimap<std::string, Relationship>;

// An empty sourcePart means the package itself. A part without a relationships part simply has
// none, which is success with out untouched; only one that cannot be read is a failure.
bool ReadRelationships(Package& package, std::string_view sourcePart, Relationships& out,
                       std::string& error)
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
        // An external target lies outside the package, so it must not be resolved to a part name.
        // A sheet that points to one is later reported as having no part.
        if (EqualsNoCase(rel.attribute("TargetMode").value(), "External"))
            continue;
        out.emplace(rel.attribute("Id").value(),
                    Relationship{rel.attribute("Type").value(),
                                 ResolvePartName(sourcePart, rel.attribute("Target").value())});
    }
    return true;
}

} // namespace

Workbook::~Workbook() = default;

const std::filesystem::path& Workbook::path() const
{
    return package_->path();
}

bool Workbook::modified() const
{
    // A sheet without a state was not loaded and so has no cell edits to count; parts that row
    // operations rewrote are tracked apart, in changedParts_.
    return std::any_of(sheets_.begin(), sheets_.end(),
                       [](const SheetEntry& s) { return s.state && s.state->dirty(); }) ||
           std::any_of(changedParts_.begin(), changedParts_.end(),
                       [](const auto& part) { return part.second.dirty; });
}

// Null on failure, with the reason in error; on success error is not touched. Worksheets are not
// read here, so a damaged one does not stop the workbook from opening.
std::unique_ptr<Workbook> Workbook::Open(const std::filesystem::path& path, std::string& error,
                                         const WorkbookLimits& limits)
{
    // The constructor is private, which rules out std::make_unique.
    std::unique_ptr<Workbook> workbook(new Workbook());
    workbook->limits_ = limits;
    std::string reason;
    workbook->package_ = Package::Open(path, reason, limits.package);
    // ReadWorkbookParts may fail with members half filled; that does no harm, as the workbook is
    // destroyed on return.
    if (!workbook->package_ || !workbook->ReadWorkbookParts(reason)) {
        error = reason;
        return nullptr;
    }
    return workbook;
}

// Goes from the package's relationships to the workbook part, then to that part's own
// relationships, which must be read before the sheet list because each sheet names its part by
// relationship id. Shared strings and styles come last, yet still before any worksheet is loaded.
bool Workbook::ReadWorkbookParts(std::string& error)
{
    Package& package = *package_;
    Relationships rootRels;
    if (!ReadRelationships(package, "", rootRels, error))
        return false;
    // When several relationships have this type, the last in id order wins.
    for (const auto& [id, rel] : rootRels) {
        if (EndsWith(rel.type, kTypeOfficeDocument))
            workbookPart_ = rel.target;
    }
    // The customary name serves when the package's relationships name no workbook part.
    if (workbookPart_.empty() && package.Has("xl/workbook.xml"))
        workbookPart_ = "xl/workbook.xml";
    if (workbookPart_.empty() || !package.Has(workbookPart_)) {
        error = "the file is not a workbook (it has no workbook part)";
        return false;
    }
    // Refused before the XML read, which could only report a binary part as damaged instead of
    // naming the real reason.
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
    Relationships rels;
    if (!ReadRelationships(package, workbookPart_, rels, error))
        return false;

    // Elements are taken in whatever order they come; one that is absent leaves its member at the
    // default from the header.
    for (pugi::xml_node child : root.children()) {
        if (child.type() != pugi::node_element)
            continue;
        if (HasLocalName(child, "workbookPr"))
            date1904_ = child.attribute("date1904").as_bool();
        if (HasLocalName(child, "calcPr"))
            fullCalcOnLoad_ = child.attribute("fullCalcOnLoad").as_bool();
        if (HasLocalName(child, "extLst"))
            ReadStaleMark(child, staleParts_);
        if (!HasLocalName(child, "sheets"))
            continue;
        for (pugi::xml_node sheet : child.children()) {
            if (sheet.type() != pugi::node_element || !HasLocalName(sheet, "sheet"))
                continue;
            SheetEntry entry;
            entry.name = FromUtf8(sheet.attribute("name").value());
            entry.sheetId = sheet.attribute("sheetId").as_uint();
            // Looked up by local name because the attribute carries a namespace prefix, usually
            // "r:", that the file is free to choose.
            auto [rel, end] = rels.equal_range(AttributeByLocalName(sheet, "id").value());
            if (rel == end) {
                error = "the sheet \"" + ToUtf8(entry.name) + "\" has no part";
                return false;
            }
            // With two candidates there is no telling which part holds the sheet's cells, so the
            // workbook is refused rather than one being picked.
            if (std::next(rel) != end) {
                error = "the sheet \"" + ToUtf8(entry.name) +
                        "\" names a part whose id the workbook gives twice";
                return false;
            }
            entry.part = rel->second.target;
            // A sheet of any other type stays SheetKind::Other: it keeps its place in the list, so
            // sheet indexes match the workbook's order, but LoadedSheet refuses it.
            if (EndsWith(rel->second.type, kTypeWorksheet))
                entry.kind = SheetKind::Worksheet;
            else if (EndsWith(rel->second.type, kTypeChartsheet))
                entry.kind = SheetKind::Chartsheet;
            // Only a worksheet's part is ever loaded for cells, so a missing part of another kind
            // does not stop the opening.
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
    // Two worksheets over one part would each save their own copy of it, and one copy's
    // edits would be lost.
    for (std::size_t a = 0; a < sheets_.size(); ++a)
        for (std::size_t b = a + 1; b < sheets_.size(); ++b)
            if (sheets_[a].kind == SheetKind::Worksheet &&
                sheets_[b].kind == SheetKind::Worksheet &&
                package.SamePart(sheets_[a].part, sheets_[b].part)) {
                error = "the sheets \"" + ToUtf8(sheets_[a].name) + "\" and \"" +
                        ToUtf8(sheets_[b].name) + "\" share one part";
                return false;
            }
    // These parts are found by type, not by id, so a repeated id hides none of them. The
    // calculation chain is only noted, and only if present; the other two are read now, and a
    // failure in either fails the opening.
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

// An index past the last sheet gives false here, while LoadedSheet expects a valid one.
bool Workbook::FormulasLeftStale(std::size_t sheet) const
{
    if (!fullCalcOnLoad_ || sheet >= sheets_.size())
        return false;
    const auto found = staleParts_.find(sheets_[sheet].part);
    // The mark counts only while the part still has the checksum noted with it; once another
    // program has rewritten the sheet with other content, the old entry no longer matches. The
    // checksum is taken only for a part the mark names.
    return found != staleParts_.end() && package_->PartChecksum(found->first) == found->second;
}

// Loads the worksheet on first use and hands out the same state afterwards. The entry keeps
// ownership, so the pointer holds only until that state is replaced. Null comes with the reason in
// error.
Sheet* Workbook::LoadedSheet(std::size_t sheet, std::string& error)
{
    SheetEntry& entry = sheets_[sheet];
    if (entry.state)
        return entry.state.get();
    if (entry.kind != SheetKind::Worksheet) {
        error = "the sheet \"" + ToUtf8(entry.name) + "\" holds no cells";
        return nullptr;
    }
    // A failed load is remembered: later calls give the same message without reading the part
    // again. The stored message is never empty, as it starts with fixed words, so an empty one
    // means no load has failed yet.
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

// To be called after LoadedSheet, which may leave rows still unindexed. Row 0 asks for the whole
// sheet, any other row for indexing up to it. Unlike a failed load, a failure here is not kept in
// the entry, so the next call tries again.
bool Workbook::Reach(std::size_t sheet, Sheet& state, std::uint32_t row, std::string& error)
{
    std::string reason;
    if (row == 0 ? state.MeasureAll(reason) : state.IndexThrough(row, reason))
        return true;
    error = "the sheet \"" + ToUtf8(sheets_[sheet].name) + "\" cannot be read: " + reason;
    return false;
}

} // namespace velmora::xlsx
