// The workbook saved: the worksheets written, a full recalculation asked for, the formats added,
// the calculation chain dropped where a formula went; then the package rewritten with them.
#include "workbook/hosts/xlsx/xlsx_workbook.h"

#include "workbook/hosts/xlsx/xlsx_relationships.h"
#include "workbook/hosts/xlsx/xlsx_xml_bytes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <zlib.h>

namespace velmora::xlsx {

using namespace relationships;

namespace {

// Gathers what a save has to change and hands it to the package in one call. Save takes the dirty
// worksheets first, then the other changed parts, then the workbook part with its request for
// recalculation, and last the styles and the calculation chain. RecalculationChanges edits the
// workbook part as bytes and falls back to RecalculationByTree when the bytes cannot be taken that
// way. Both leave a mark with a checksum for each worksheet, which ReadStaleMark reads back. The
// order matters, because the checksums are taken from the changes already gathered.
constexpr char kStaleMarkUri[] = "{5E1B6F04-2C7A-4C55-9D0B-7A3E92C41F68}";
constexpr char kStaleMarkNamespace[] = "urn:velmora:stale-formulas";

bool IsStaleMark(const pugi::xml_node& ext)
{
    return ext.type() == pugi::node_element && HasLocalName(ext, "ext") &&
           std::string_view(ext.attribute("uri").value()) == kStaleMarkUri;
}

// The checksum runs over the bytes and then the pieces as if they were one text, so it does not
// depend on how the content is divided.
std::uint32_t Checksum(const PartChange& change)
{
    uLong crc = crc32(0, nullptr, 0);
    auto add = [&](std::string_view piece) {
        while (!piece.empty()) {
            // zlib takes the length as a uInt, which can be narrower than size_t. Larger pieces go
            // in steps of at most 1 GiB: 2.5 GiB takes three calls.
            const auto n = static_cast<uInt>(std::min<std::size_t>(piece.size(), 1u << 30));
            crc = crc32(crc, reinterpret_cast<const Bytef*>(piece.data()), n);
            piece.remove_prefix(n);
        }
    };
    if (change.bytes)
        add(*change.bytes);
    for (std::string_view piece : change.pieces)
        add(piece);
    return static_cast<std::uint32_t>(crc);
}

} // namespace

// Adds the part names and checksums found in the mark to the map. What the map already holds stays
// unless a name comes again, and then the later checksum wins.
void ReadStaleMark(const pugi::xml_node& extLst, std::map<std::string, std::uint32_t>& parts)
{
    for (pugi::xml_node ext : extLst.children()) {
        if (!IsStaleMark(ext))
            continue;
        for (pugi::xml_node mark : ext.children()) {
            for (pugi::xml_node part : mark.children()) {
                if (part.type() != pugi::node_element || !HasLocalName(part, "part"))
                    continue;
                const char* crc = part.attribute("crc").value();
                char* end = nullptr;
                const unsigned long value = std::strtoul(crc, &end, 16);
                // The whole attribute must be a hexadecimal number: "00ff12ab" is taken, while an
                // empty value or "12xz" is passed over without an error.
                if (*crc && end && !*end)
                    parts[part.attribute("name").value()] = static_cast<std::uint32_t>(value);
            }
        }
    }
}

// Puts one new mark in place of any earlier ones and leaves other extensions alone. A new extLst
// is appended at the end, since the format wants it as the workbook's last element.
void WriteStaleMark(pugi::xml_node workbook, const std::map<std::string, std::uint32_t>& parts)
{
    pugi::xml_node extLst;
    for (pugi::xml_node child : workbook.children())
        if (child.type() == pugi::node_element && HasLocalName(child, "extLst"))
            extLst = child;
    if (!extLst)
        extLst = workbook.append_child((NamePrefix(workbook) + "extLst").c_str());
    for (pugi::xml_node ext = extLst.first_child(); ext;) {
        // The next node is taken first, because the present one may be removed.
        pugi::xml_node next = ext.next_sibling();
        if (IsStaleMark(ext))
            extLst.remove_child(ext);
        ext = next;
    }
    pugi::xml_node ext = extLst.append_child((NamePrefix(extLst) + "ext").c_str());
    ext.append_attribute("uri").set_value(kStaleMarkUri);
    ext.append_attribute("xmlns:velmora").set_value(kStaleMarkNamespace);
    pugi::xml_node mark = ext.append_child("velmora:staleFormulas");
    for (const auto& [name, crc] : parts) {
        char hex[16];
        // Eight digits with leading zeros: 0x1a2b is written as "00001a2b".
        std::snprintf(hex, sizeof hex, "%08x", crc);
        pugi::xml_node part = mark.append_child("velmora:part");
        part.append_attribute("name").set_value(name.c_str());
        part.append_attribute("crc").set_value(hex);
    }
}

// Removes the chain in three places that have to agree: the part itself, given without bytes, the
// workbook's relationship to it and its entry in the content types. One left behind would name a
// part that is no longer there.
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
        // The content types write part names with a leading slash, which calcChainPart_ does not
        // have.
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

// Has to run after the worksheets are in changes. It adds the workbook part in one piece, with
// calcPr and the mark set, and each fallback starts again from the unedited bytes, so edits
// collected so far are simply left behind.
bool Workbook::RecalculationChanges(std::vector<PartChange>& changes, std::string& error)
{
    // Formulas elsewhere may depend on what was written: spreadsheets recalculate on open
    // rather than show the values cached before, and a later read of Velmora's knows that the
    // values are stale (the mark names every worksheet as this save leaves it). Both go in as
    // bytes; the rest of the part stays as it is.
    std::map<std::string, std::uint32_t> stale;
    for (const SheetEntry& entry : sheets_) {
        if (entry.kind != SheetKind::Worksheet)
            continue;
        // A worksheet written by this save is summed from its new content, the others by the
        // checksum the package has for them. A worksheet with neither is left out of the mark.
        const auto written = std::find_if(changes.begin(), changes.end(), [&](const auto& c) {
            return package_->SamePart(c.name, entry.part);
        });
        if (written != changes.end())
            stale[entry.part] = Checksum(*written);
        else if (auto crc = package_->PartChecksum(entry.part))
            stale[entry.part] = *crc;
    }
    std::string_view bytes;
    // The current bytes, not those of the package, so that what a row operation changed in the
    // workbook part is saved too.
    if (!CurrentPart(workbookPart_, bytes, error))
        return false;
    using namespace xmlbytes;
    TagReader reader(bytes);
    Tag tag;
    // Skips what may stand before the root element, such as the XML declaration.
    while (reader.Next(tag) && tag.kind == Tag::Kind::Other) {
    }
    if (tag.kind != Tag::Kind::Start || tag.LocalName() != "workbook")
        return RecalculationByTree(bytes, stale, changes, error);
    const Tag root = tag;
    // The root's prefix with its colon: "x:workbook" gives "x:", and plain "workbook" gives an
    // empty one. New elements need it to fall in the same namespace.
    const std::string prefix(root.name.substr(0, root.name.size() - root.LocalName().size()));
    std::optional<Tag> calcPr;
    std::optional<Element> extLst;
    // Zero can stand for "none found" because no child of the root can end at offset 0.
    std::size_t after = 0, end = std::string_view::npos;
    while (reader.Next(tag)) {
        if (tag.kind == Tag::Kind::End) {
            end = tag.begin;
            break;
        }
        if (!tag.Opens())
            continue;
        Element element;
        // Leaving here keeps end at npos, which leads to the fallback below.
        if (!TakeElement(reader, tag, element))
            break;
        const std::string_view name = tag.LocalName();
        if (name == "calcPr")
            calcPr = tag;
        if (name == "extLst")
            extLst = element;
        // The format wants calcPr after these elements, so the end of the last one found is where
        // a new calcPr goes.
        for (const char* before : {"sheets", "functionGroups", "externalReferences", "definedNames"}) {
            if (name == before)
                after = element.end;
        }
    }
    if (reader.failed() || end == std::string_view::npos)
        return RecalculationByTree(bytes, stale, changes, error);
    Edits edits;
    if (calcPr) {
        const Attribute* full = calcPr->Find("fullCalcOnLoad");
        const std::string_view value =
            full ? bytes.substr(full->valueBegin, full->valueEnd - full->valueBegin) : "";
        // A value such as "0" is replaced in place. A missing attribute goes in just before the
        // tag closes: two characters back for "/>", one for ">".
        if (full && value != "1" && value != "true")
            edits.Add(full->valueBegin, value.size(), "1");
        else if (!full)
            edits.Add(calcPr->end - (calcPr->kind == Tag::Kind::Empty ? 2 : 1), 0,
                      " fullCalcOnLoad=\"1\"");
    } else {
        edits.Add(after ? after : end, 0, "<" + prefix + "calcPr fullCalcOnLoad=\"1\"/>");
    }
    // The mark, in place of the one before: the last extension of the last element.
    const std::string extPrefix =
        extLst ? std::string(extLst->start.name.substr(0, extLst->start.name.size() - 6)) : prefix;
    // extPrefix is the element's name without the six letters of "extLst", so "x:extLst" gives
    // "x:"; without such an element the root's prefix serves.
    std::string mark = "<" + extPrefix + "ext uri=\"" + kStaleMarkUri + "\" xmlns:velmora=\"" +
                       kStaleMarkNamespace + "\"><velmora:staleFormulas";
    if (stale.empty()) {
        mark += "/>";
    } else {
        mark += '>';
        for (const auto& [name, crc] : stale) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "%08x", crc);
            mark += "<velmora:part name=\"";
            // A part name can hold characters that an attribute's value cannot, so it is escaped
            // on the way in.
            AppendEscapedAttribute(mark, name, '"');
            mark += "\" crc=\"" + std::string(hex) + "\"/>";
        }
        mark += "</velmora:staleFormulas>";
    }
    mark += "</" + extPrefix + "ext>";
    // An extLst with content stays: earlier marks are cut out one by one, and the new mark goes in
    // just before its end tag.
    if (extLst && extLst->start.kind == Tag::Kind::Start) {
        TagReader inside(bytes, extLst->contentBegin, extLst->contentEnd);
        while (inside.Next(tag)) {
            if (!tag.Opens())
                continue;
            Element ext;
            if (!TakeElement(inside, tag, ext))
                return RecalculationByTree(bytes, stale, changes, error);
            const Attribute* uri = tag.Find("uri");
            if (tag.LocalName() == "ext" && uri &&
                bytes.substr(uri->valueBegin, uri->valueEnd - uri->valueBegin) == kStaleMarkUri)
                edits.Add(ext.start.begin, ext.end - ext.start.begin, {});
        }
        edits.Add(extLst->contentEnd, 0, mark);
    } else {
        edits.Add(end, 0, "<" + prefix + "extLst>" + mark + "</" + prefix + "extLst>");
        if (extLst) // an empty element in the way
            edits.Add(extLst->start.begin, extLst->end - extLst->start.begin, {});
    }
    // The edits were not added in the order of their positions: an empty extLst is cut after the
    // new one was put at the end tag behind it.
    edits.Sort();
    std::string flagged;
    if (!edits.Apply(bytes, flagged))
        return RecalculationByTree(bytes, stale, changes, error);
    changes.push_back(PartChange{workbookPart_, std::move(flagged)});
    fullCalcOnLoad_ = true;
    staleParts_ = std::move(stale);
    return true;
}

// Does the same work as the byte edits, but on a parsed tree. It moves stale into staleParts_, so
// the caller's map must not be used after a success.
bool Workbook::RecalculationByTree(std::string_view bytes, std::map<std::string, std::uint32_t>& stale,
                                   std::vector<PartChange>& changes, std::string& error)
{
    // What the parser reads but the tags as bytes do not take (a '<' in an attribute's value):
    // the part printed anew from its tree.
    XmlPart book;
    pugi::xml_parse_result parsed =
        book.doc.load_buffer(bytes.data(), bytes.size(), kXmlParseOptions, pugi::encoding_auto);
    // The tree does not keep a UTF-8 byte order mark, so its presence is noted for the part when
    // it is printed again.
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
    // An attribute that is there but not true is set in place; appending a second one of the same
    // name would make the XML malformed.
    if (!full || !full.as_bool())
        (full ? full : calcPr.append_attribute("fullCalcOnLoad")).set_value("1");
    WriteStaleMark(root, stale);
    changes.push_back(PartChange{workbookPart_, WriteXml(book)});
    fullCalcOnLoad_ = true;
    staleParts_ = std::move(stale);
    return true;
}

// Saves what changed, and changes its own record of what is unsaved only after the package has
// been written. When the package cannot be saved, the dirty flags, added formats and chain name
// are still there for another try.
bool Workbook::Save(std::string& error, bool replaceChanged, bool* changedOnDisk)
{
    if (changedOnDisk)
        *changedOnDisk = false;
    std::vector<PartChange> changes;
    for (const SheetEntry& entry : sheets_) {
        if (entry.state && entry.state->dirty()) {
            // Moved, not copied: its pieces may lie in the texts it holds.
            PartChange change{entry.part, std::nullopt};
            // The pieces may point into text that the change owns, which is why it is filled first
            // and then moved into the list.
            entry.state->SerializeInto(change);
            changes.push_back(std::move(change));
        }
    }
    // The parts around the sheets that row operations changed (a calculation chain that goes
    // goes whole).
    const bool dropChain = formulaReplaced_ && !calcChainPart_.empty();
    for (const auto& [name, part] : changedParts_) {
        // The workbook part is left out because RecalculationChanges reads its current bytes and
        // adds it; listing it here too would give the package two versions. A chain about to be
        // dropped is left out for the same reason.
        if (part.dirty && name != workbookPart_ && !(dropChain && name == calcChainPart_) &&
            package_->Has(name))
            changes.push_back(PartChange{name, part.bytes});
    }
    // With no sheet or part changed there is nothing to recalculate, so formats added alone do not
    // set the request or the mark.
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
        // The entry is erased before the name is cleared, since the name is its key.
        changedParts_.erase(calcChainPart_);
        calcChainPart_.clear();
    }
    // The formats added are now the workbook's own.
    readXfCount_ += addedXfs_.size();
    addedXfs_.clear();
    return true;
}

} // namespace velmora::xlsx
