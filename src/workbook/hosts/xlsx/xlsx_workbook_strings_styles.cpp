// The table of shared strings, decoded once at open, and the cell formats: which show dates,
// the date formats writes add, and the styles part those are written into at save.
#include "workbook/hosts/xlsx/xlsx_workbook.h"

#include <map>

namespace velmora::xlsx {

namespace {

// A part the workbook names but lacks would make its cells read as something else (every
// text empty, every date a number): the workbook is damaged.
bool MissingPart(const Package& package, const std::string& part, const char* what,
                 std::string& error)
{
    // True means failure here, with the error set, the reverse of what the two readers below
    // return.
    if (package.Has(part))
        return false;
    error = std::string("the workbook is damaged: its ") + what + " (" + part + ") is missing";
    return true;
}

} // namespace

// Appends the text of each item to one buffer and keeps its start and length. A cell refers to an
// item by its position, so sharedSpans_ and sharedRich_ must both gain an entry for every item,
// even an empty one, or later cells would show the wrong text.
bool Workbook::ReadSharedStrings(const std::string& part, std::string& error)
{
    if (MissingPart(*package_, part, "table of shared strings", error))
        return false;
    XmlPart strings;
    if (!package_->ReadXml(part, strings, error))
        return false;
    std::string utf8;
    for (pugi::xml_node item : strings.doc.document_element().children()) {
        if (item.type() != pugi::node_element || !HasLocalName(item, "si"))
            continue;
        utf8.clear();
        AppendStringItem(item, utf8);
        bool rich = false;
        // One run directly under the item is enough. Such an item must not count as equal to plain
        // text of the same characters, as writing it back would lose the formatting of its runs.
        for (pugi::xml_node child = item.first_child(); child && !rich;
             child = child.next_sibling())
            rich = child.type() == pugi::node_element && HasLocalName(child, "r");
        sharedRich_.push_back(rich);
        // An offset, not a view, as the buffer may move while it grows. "ab" followed by "cde"
        // gives (0, 2) and (2, 3).
        auto start = static_cast<std::uint32_t>(sharedText_.size());
        AppendDecodedStringText(utf8, sharedText_);
        sharedSpans_.emplace_back(start, static_cast<std::uint32_t>(sharedText_.size()) - start);
    }
    sharedText_.shrink_to_fit();
    return true;
}

bool Workbook::ReadStyles(const std::string& part, std::string& error)
{
    if (MissingPart(*package_, part, "table of cell formats", error))
        return false;
    XmlPart styles;
    if (!package_->ReadXml(part, styles, error))
        return false;
    stylesPart_ = part;
    // Filled in a pass of its own, so that the formats below find their codes whatever the order
    // of the groups.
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
        hasCellXfs_ = true;
        for (pugi::xml_node xf : group.children()) {
            if (xf.type() != pugi::node_element || !HasLocalName(xf, "xf"))
                continue;
            std::uint32_t id = xf.attribute("numFmtId").as_uint();
            auto it = custom.find(id);
            // A code the workbook defines wins over the built-in meaning of the same id.
            dateStyles_.push_back(it != custom.end() ? it->second : IsBuiltInDateFormat(id));
        }
    }
    // Indexes below this come from the part as read, those from it on from DateStyle. UndoStep
    // cuts back to it plus the formats added before the step.
    readXfCount_ = dateStyles_.size();
    return true;
}

// Gives the index of a date format based on the given one, the same index for the same pair.
// Without a table to extend there is none, and SetText leaves the cell's style alone.
std::optional<std::uint32_t> Workbook::DateStyle(std::uint32_t base, bool withTime)
{
    if (stylesPart_.empty() || !hasCellXfs_)
        return std::nullopt;
    auto key = std::make_pair(base, withTime);
    if (auto it = dateXfFor_.find(key); it != dateXfFor_.end())
        return it->second;
    // The built-in short date, or date and time.
    auto index = static_cast<std::uint32_t>(dateStyles_.size());
    // The index must stay readXfCount_ plus the position in addedXfs_: with 5 formats read, the
    // first added is 5 and the next 6. Both lists therefore grow together.
    addedXfs_.emplace_back(base, withTime ? 22u : 14u);
    dateStyles_.push_back(true);
    dateXfFor_.emplace(key, index);
    return index;
}

bool Workbook::StylesChanges(std::vector<PartChange>& changes, std::string& error)
{
    XmlPart styles;
    if (!package_->ReadXml(stylesPart_, styles, error))
        return false;
    pugi::xml_node cellXfs;
    for (pugi::xml_node group : styles.doc.document_element().children()) {
        if (group.type() == pugi::node_element && HasLocalName(group, "cellXfs"))
            cellXfs = group;
    }
    std::vector<pugi::xml_node> xfs;
    for (pugi::xml_node xf : cellXfs.children()) {
        if (xf.type() == pugi::node_element && HasLocalName(xf, "xf"))
            xfs.push_back(xf);
    }
    // With another count the appended formats would land on indexes other than those the cells
    // already hold.
    if (!cellXfs || xfs.size() != readXfCount_) {
        error = "the cell formats of the workbook cannot be extended";
        return false;
    }
    const std::string prefix = NamePrefix(cellXfs);
    for (const auto& [base, format] : addedXfs_) {
        // The copy keeps the rest of the base's formatting. The list holds only formats that were
        // read, so a base beyond them gets a bare element, with the table's prefix to stay in its
        // namespace.
        pugi::xml_node xf = base < xfs.size() ? cellXfs.append_copy(xfs[base])
                                              : cellXfs.append_child((prefix + "xf").c_str());
        for (const char* name : {"numFmtId", "applyNumberFormat"}) {
            if (!xf.attribute(name))
                xf.append_attribute(name);
        }
        xf.attribute("numFmtId").set_value(format);
        xf.attribute("applyNumberFormat").set_value("1");
    }
    // The count is optional and is not added where absent; 5 read and 2 added make 7.
    if (pugi::xml_attribute count = cellXfs.attribute("count"))
        count.set_value(static_cast<unsigned long long>(xfs.size() + addedXfs_.size()));
    changes.push_back(PartChange{stylesPart_, WriteXml(styles)});
    return true;
}

} // namespace velmora::xlsx
