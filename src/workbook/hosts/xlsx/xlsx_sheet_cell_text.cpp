// What a cell's value reads as, from its bytes in a scanned part or from its nodes in the tree:
// the text of its <v>, a text or inline string's characters, whether an inline string is rich.
#include "workbook/hosts/xlsx/xlsx_sheet.h"

#include "workbook/hosts/xlsx/xlsx_scan_bytes.h"

namespace velmora::xlsx {

namespace {

using namespace bytes;

// The text of an inline string that is one text element and nothing else, as its parse would
// give it.
bool PlainInline(std::string_view content, const std::string& textName, std::string_view& text)
{
    const std::size_t name = textName.size();
    if (content.size() < name * 2 + 5 || content[0] != '<' ||
        !Same(content.substr(1, name), textName))
        return false;
    // No attribute but the one that keeps white space, whose value holds no '>'.
    constexpr std::string_view kPreserve = " xml:space=\"preserve\">";
    std::size_t at = 1 + name;
    if (content[at] == '>')
        ++at;
    else if (Same(content.substr(at, kPreserve.size()), kPreserve))
        at += kPreserve.size();
    else
        return false;
    // The text ends where the closing tag begins, the only '<' after the start tag.
    const std::size_t lt = content.size() - name - 3;
    if (lt < at || content[lt] != '<' || content[lt + 1] != '/' ||
        !Same(content.substr(lt + 2, name), textName) || content.back() != '>' ||
        Find(content.data() + at, content.data() + lt, '<'))
        return false;
    text = content.substr(at, lt - at);
    return true;
}

} // namespace

std::string_view Sheet::StoredText(const CellSlot& cell, std::string& scratch) const
{
    if (!cell.spanned)
        return cell.value && !NameIs(cell.value.name(), names_.inlineString)
                   ? cell.value.child_value()
                   : "";
    // An inline string's one text element is no <v>: there a <v> holds text where it is stored.
    if (cell.spanInline || (cell.kind == ValueKind::Inline && !cell.stored))
        return {};
    return SpanText(cell, scratch);
}

std::string_view Sheet::SpanText(const CellSlot& cell, std::string& scratch) const
{
    std::string_view raw(raw_.data() + cell.spanStart, cell.spanSize);
    if (!cell.spanEscaped)
        return raw;
    DecodeText(raw, scratch); // checked when scanned
    return scratch;
}

template <typename Use> void Sheet::WithInlineNode(const CellSlot& cell, Use&& use) const
{
    std::string markup = "<is>";
    markup.append(raw_, cell.spanStart, cell.spanSize);
    markup += "</is>";
    pugi::xml_document doc;
    if (doc.load_buffer(markup.data(), markup.size(), kXmlParseOptions, pugi::encoding_utf8))
        use(doc.document_element());
}

void Sheet::AppendCellText(const CellSlot& cell, std::string& utf8) const
{
    if (!cell.spanned) {
        if (!cell.value)
            return;
        if (NameIs(cell.value.name(), names_.inlineString))
            AppendStringItem(cell.value, utf8);
        else
            AppendNodeText(cell.value, utf8);
        return;
    }
    std::string scratch;
    if (!cell.spanInline) {
        utf8 += SpanText(cell, scratch);
        return;
    }
    std::string_view content(raw_.data() + cell.spanStart, cell.spanSize), text;
    if (PlainInline(content, names_.text, text)) {
        if (!cell.spanEscaped) {
            utf8 += text;
        } else {
            DecodeText(text, scratch);
            utf8 += scratch;
        }
        return;
    }
    WithInlineNode(cell, [&](const pugi::xml_node& is) { AppendStringItem(is, utf8); });
}

bool Sheet::InlineRich(const CellSlot& cell, std::string* markup) const
{
    bool rich = false;
    auto look = [&](const pugi::xml_node& is) {
        for (pugi::xml_node child = is.first_child(); child; child = child.next_sibling()) {
            if (child.type() == pugi::node_element && !NameIs(child.name(), names_.text))
                rich = true;
        }
        if (rich && markup) {
            StringWriter writer(*markup);
            for (pugi::xml_node child = is.first_child(); child; child = child.next_sibling())
                child.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
        }
    };
    if (!cell.spanned) {
        if (cell.value)
            look(cell.value);
        return rich;
    }
    std::string_view content(raw_.data() + cell.spanStart, cell.spanSize), text;
    if (!cell.spanInline || PlainInline(content, names_.text, text))
        return false;
    WithInlineNode(cell, look);
    return rich;
}

bool Sheet::TreeCellText(const CellSlot& cell, std::string_view& utf8) const
{
    // Each call into the tree counts at every read: a null node answers them as no node.
    if (cell.spanned)
        return false;
    pugi::xml_node data = cell.value.first_child();
    if (NameIs(cell.value.name(), names_.inlineString)) {
        if (data.type() != pugi::node_element || data.next_sibling() ||
            !NameIs(data.name(), names_.text))
            return false;
        data = data.first_child();
    }
    switch (data.type()) {
    case pugi::node_null:
        utf8 = {};
        return true;
    case pugi::node_pcdata:
    case pugi::node_cdata:
        if (data.next_sibling())
            return false;
        utf8 = data.value();
        return true;
    default:
        return false;
    }
}

} // namespace velmora::xlsx
