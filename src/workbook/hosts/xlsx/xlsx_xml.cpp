// Parts and nodes printed back to bytes, and the texts and names read from nodes.
#include "workbook/hosts/xlsx/xlsx_package.h"

#include <cstring>

namespace velmora::xlsx {

namespace {

// The parser turns every raw CR into LF, so a CR in the tree came from "&#13;" and must be
// written so again; attribute values are escaped by the writer itself. UTF-8 output only.
struct CarriageReturnWriter : pugi::xml_writer
{
    // The caller's string, appended to and not cleared; it must outlive the writer.
    std::string& out;
    explicit CarriageReturnWriter(std::string& target) : out(target) {}
    void write(const void* data, std::size_t size) override
    {
        std::string_view bytes(static_cast<const char*>(data), size);
        // One write may hold several carriage returns, and each pass takes one: "a\rb" goes out as
        // "a", "&#13;" and then, after the loop, "b". A carriage return is one byte in UTF-8, so
        // it cannot be split between two writes and nothing need be kept from call to call.
        for (std::size_t cr; (cr = bytes.find('\r')) != std::string_view::npos;) {
            out.append(bytes.substr(0, cr));
            out += "&#13;";
            bytes.remove_prefix(cr + 1);
        }
        out.append(bytes);
    }
};

} // namespace

void AppendXml(const pugi::xml_document& doc, std::string& out)
{
    CarriageReturnWriter writer(out);
    // Without format_no_declaration pugixml would put a default XML declaration in front of a
    // document that has none; a declaration node in the tree is still written.
    doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
}

std::string Joined(const std::vector<std::string_view>& pieces)
{
    std::size_t total = 0;
    for (std::string_view piece : pieces)
        total += piece.size();
    std::string out;
    out.reserve(total);
    for (std::string_view piece : pieces)
        out += piece;
    return out;
}

void AppendNodeXml(const pugi::xml_node& node, std::string& out)
{
    CarriageReturnWriter writer(out);
    node.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
}

void AppendNodeText(const pugi::xml_node& node, std::string& out)
{
    // Direct children only: text inside a nested element is not taken. Text split by a comment or
    // CDATA comes as several nodes, joined here in their order.
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            out += child.value();
    }
}

void AppendStringItem(const pugi::xml_node& item, std::string& out)
{
    // Text is taken from a "t" directly below the item or below an "r" run. Any other child, such
    // as rPh, is passed over together with the "t" it may hold.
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

std::string WriteXml(const XmlPart& part)
{
    std::string out;
    unsigned flags = pugi::format_raw | pugi::format_no_declaration;
    // UTF-8 gets a byte order mark when the part had one; every other encoding gets one
    // regardless, since a reader needs it to tell the byte order.
    if (part.bom || part.encoding != pugi::encoding_utf8)
        flags |= pugi::format_write_bom;
    // The replacing writer works byte by byte, which holds for UTF-8 alone: in UTF-16 the byte
    // 0x0D can be half of another character.
    if (part.encoding == pugi::encoding_utf8) {
        CarriageReturnWriter writer(out);
        part.doc.save(writer, "", flags, part.encoding);
    } else {
        StringWriter writer(out);
        part.doc.save(writer, "", flags, part.encoding);
    }
    return out;
}

bool HasLocalName(const pugi::xml_node& node, std::string_view local)
{
    const char* name = node.name();
    const char* colon = std::strchr(name, ':');
    // The prefix is dropped and not resolved to a namespace: "x:t" and "t" both match "t".
    return std::string_view(colon ? colon + 1 : name) == local;
}

std::string NamePrefix(const pugi::xml_node& node)
{
    const char* name = node.name();
    const char* colon = std::strchr(name, ':');
    // The colon is kept, so the result can be put straight before a new name: "x:row" gives "x:",
    // and "row" gives an empty string.
    return colon ? std::string(name, colon + 1) : std::string();
}

pugi::xml_attribute AttributeByLocalName(const pugi::xml_node& node, std::string_view local)
{
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        const char* name = a.name();
        const char* colon = std::strchr(name, ':');
        // "xmlns:id" declares a prefix and is no attribute of local name "id", so declarations are
        // left out.
        if (std::string_view(colon ? colon + 1 : name) == local &&
            std::string_view(name).substr(0, 6) != "xmlns:")
            return a;
    }
    return {};
}

} // namespace velmora::xlsx
