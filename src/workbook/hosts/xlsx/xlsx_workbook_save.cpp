// The workbook saved: the worksheets written, a full recalculation asked for, the formats added,
// the calculation chain dropped where a formula went; then the package rewritten with them.
#include "workbook/hosts/xlsx/xlsx_workbook.h"

#include "workbook/hosts/xlsx/xlsx_relationships.h"
#include "workbook/hosts/xlsx/xlsx_xml_bytes.h"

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
    // rather than show the values cached before. The flag goes in as bytes; the rest of the
    // part stays as it is.
    std::string_view bytes;
    if (!CurrentPart(workbookPart_, bytes, error))
        return false;
    const bool changed = changedParts_[workbookPart_].dirty;
    using namespace xmlbytes;
    TagReader reader(bytes);
    Tag tag, root;
    while (reader.Next(tag) && tag.kind == Tag::Kind::Other) {
    }
    if (tag.kind != Tag::Kind::Start || tag.LocalName() != "workbook")
        return RecalculationByTree(bytes, changes, error);
    root = tag;
    const std::string prefix(root.name.substr(0, root.name.size() - root.LocalName().size()));
    std::optional<Tag> calcPr;
    std::size_t after = 0, end = std::string_view::npos;
    while (reader.Next(tag)) {
        if (tag.kind == Tag::Kind::End) {
            end = tag.begin;
            break;
        }
        if (!tag.Opens())
            continue;
        Element element;
        if (!TakeElement(reader, tag, element))
            break;
        const std::string_view name = tag.LocalName();
        if (name == "calcPr")
            calcPr = tag;
        for (const char* before : {"sheets", "functionGroups", "externalReferences", "definedNames"}) {
            if (name == before)
                after = element.end;
        }
    }
    if (reader.failed() || end == std::string_view::npos)
        return RecalculationByTree(bytes, changes, error);
    Edits edits;
    if (calcPr) {
        const Attribute* full = calcPr->Find("fullCalcOnLoad");
        const std::string_view value =
            full ? bytes.substr(full->valueBegin, full->valueEnd - full->valueBegin) : "";
        if (full && (value == "1" || value == "true")) {
            // Already asked for: the names a row operation moved are written as they are.
            if (changed)
                changes.push_back(PartChange{workbookPart_, std::string(bytes)});
            return true;
        }
        if (full)
            edits.Add(full->valueBegin, value.size(), "1");
        else
            edits.Add(calcPr->end - (calcPr->kind == Tag::Kind::Empty ? 2 : 1), 0,
                      " fullCalcOnLoad=\"1\"");
    } else {
        edits.Add(after ? after : end, 0, "<" + prefix + "calcPr fullCalcOnLoad=\"1\"/>");
    }
    std::string flagged;
    if (!edits.Apply(bytes, flagged))
        return RecalculationByTree(bytes, changes, error);
    changes.push_back(PartChange{workbookPart_, std::move(flagged)});
    return true;
}

bool Workbook::RecalculationByTree(std::string_view bytes, std::vector<PartChange>& changes,
                                   std::string& error)
{
    // What the parser reads but the tags as bytes do not take (a '<' in an attribute's value):
    // the part printed anew from its tree.
    XmlPart book;
    pugi::xml_parse_result parsed =
        book.doc.load_buffer(bytes.data(), bytes.size(), kXmlParseOptions, pugi::encoding_auto);
    book.bom = bytes.substr(0, 3) == "\xEF\xBB\xBF";
    if (!CheckParsed(parsed, book, workbookPart_, error))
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
    // The parts around the sheets that row operations changed (a calculation chain that goes
    // goes whole).
    const bool dropChain = formulaReplaced_ && !calcChainPart_.empty();
    for (const auto& [name, part] : changedParts_) {
        if (part.dirty && name != workbookPart_ && !(dropChain && name == calcChainPart_) &&
            package_->Has(name))
            changes.push_back(PartChange{name, part.bytes});
    }
    if (!changes.empty() && !RecalculationChanges(changes, error))
        return false;
    if (!addedXfs_.empty() && !StylesChanges(changes, error))
        return false;
    if (dropChain && !CalcChainChanges(changes, error))
        return false;
    if (!package_->Save(changes, error, replaceChanged, changedOnDisk))
        return false;
    for (SheetEntry& entry : sheets_) {
        if (entry.state)
            entry.state->MarkSaved();
    }
    for (auto& [name, part] : changedParts_)
        part.dirty = false;
    ++saves_;
    formulaReplaced_ = false;
    if (dropChain) {
        changedParts_.erase(calcChainPart_);
        calcChainPart_.clear();
    }
    // The formats added are now the workbook's own.
    readXfCount_ += addedXfs_.size();
    addedXfs_.clear();
    return true;
}

} // namespace velmora::xlsx
