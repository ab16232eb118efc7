// The workbook saved: the worksheets written, a full recalculation asked for, the formats added,
// the calculation chain dropped where a formula went; then the package rewritten with them.
#include "workbook/hosts/xlsx/xlsx_workbook.h"

#include "workbook/hosts/xlsx/xlsx_relationships.h"

namespace velmora::xlsx {

using namespace relationships;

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

bool Workbook::RecalculationChanges(std::vector<PartChange>& changes, std::string& error)
{
    // Formulas elsewhere may depend on what was written: spreadsheets recalculate on open
    // rather than show the values cached before.
    XmlPart book;
    if (!package_->ReadXml(workbookPart_, book, error))
        return false;
    pugi::xml_node root = book.doc.document_element();
    pugi::xml_node calcPr, after;
    for (pugi::xml_node child : root.children()) {
        if (child.type() != pugi::node_element)
            continue;
        if (HasLocalName(child, "calcPr"))
            calcPr = child;
        for (const char* before :
             {"sheets", "functionGroups", "externalReferences", "definedNames"}) {
            if (HasLocalName(child, before))
                after = child;
        }
    }
    if (!calcPr) {
        std::string name = NamePrefix(root) + "calcPr";
        calcPr =
            after ? root.insert_child_after(name.c_str(), after) : root.append_child(name.c_str());
    }
    pugi::xml_attribute full = calcPr.attribute("fullCalcOnLoad");
    if (full && (std::string_view(full.value()) == "1" || std::string_view(full.value()) == "true"))
        return true;
    (full ? full : calcPr.append_attribute("fullCalcOnLoad")).set_value("1");
    changes.push_back(PartChange{workbookPart_, WriteXml(book)});
    return true;
}

bool Workbook::Save(std::string& error, bool replaceChanged, bool* changedOnDisk)
{
    if (changedOnDisk)
        *changedOnDisk = false;
    std::vector<PartChange> changes;
    for (const SheetEntry& entry : sheets_) {
        if (entry.state && entry.state->dirty()) {
            // Moved, not copied: its pieces may lie in the texts it holds.
            PartChange change{entry.part, std::nullopt};
            entry.state->SerializeInto(change);
            changes.push_back(std::move(change));
        }
    }
    if (!changes.empty() && !RecalculationChanges(changes, error))
        return false;
    if (!addedXfs_.empty() && !StylesChanges(changes, error))
        return false;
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
    // The formats added are now the workbook's own.
    readXfCount_ += addedXfs_.size();
    addedXfs_.clear();
    return true;
}

} // namespace velmora::xlsx
