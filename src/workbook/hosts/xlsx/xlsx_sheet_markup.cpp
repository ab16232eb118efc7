/*
 * Judges a part by its raw bytes, so that its rows can be indexed without first building a tree.
 * FindSheetData looks for the start tag of the rows in the first bytes of the part and has
 * PlainMarkup vet all that stands before it. NeedMore asks for the same call with more bytes,
 * while Unsuitable rules the part out. No state is kept between calls, and the tag is complete
 * only when Found is returned.
 */
#include "workbook/hosts/xlsx/xlsx_sheet_markup.h"

#include "common/text.h"

namespace velmora::xlsx::markup {

ValueKind KindOf(std::string_view type)
{
    if (type.empty() || type == "n")
        return ValueKind::Number;
    if (type == "s")
        return ValueKind::Shared;
    if (type == "str")
        return ValueKind::Text;
    if (type == "inlineStr")
        return ValueKind::Inline;
    if (type == "b")
        return ValueKind::Boolean;
    if (type == "e")
        return ValueKind::Error;
    if (type == "d")
        return ValueKind::Date;
    return ValueKind::Unknown;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool IsNameChar(char c)
{
    // Bytes from 0x80 up belong to multi-byte UTF-8 characters and are taken as part of a name
    // without being decoded.
    return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '_' || c == '-' || c == '.' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool PlainMarkup(std::string_view text, bool atStart)
{
    if (atStart) {
        if (text.substr(0, 3) == "\xEF\xBB\xBF")
            text.remove_prefix(3);
        // The declaration is cut off once checked, or its own opening would fail the last test.
        // One that names no encoding passes, as XML then defaults to UTF-8.
        if (text.substr(0, 5) == "<?xml") {
            std::size_t end = text.find("?>");
            if (end == std::string_view::npos)
                return false;
            std::string declaration(text.substr(0, end));
            for (char& c : declaration)
                c = static_cast<char>(c >= 'A' && c <= 'Z' ? c | 0x20 : c);
            std::size_t encoding = declaration.find("encoding");
            if (encoding != std::string::npos &&
                declaration.find("utf-8", encoding) == std::string::npos)
                return false;
            text.remove_prefix(end + 2);
        }
    }
    return text.find("<!") == std::string_view::npos && text.find("<?") == std::string_view::npos;
}

Scan FindSheetData(std::string_view text, OpenTag& tag)
{
    for (std::size_t at = text.find("sheetData"); at != std::string_view::npos;
         at = text.find("sheetData", at + 1)) {
        std::size_t end = at + 9;
        if (end >= text.size())
            return Scan::NeedMore;
        if (!IsSpace(text[end]) && text[end] != '>' && text[end] != '/')
            continue;
        std::size_t start = at;
        std::string prefix;
        // Walks back over a namespace prefix, colon included. With '<' at 40 and x:sheetData after
        // it, the name is found at 43, the prefix is "x:" and tagStart becomes 40.
        if (start > 0 && text[start - 1] == ':') {
            std::size_t p = start - 1;
            while (p > 0 && IsNameChar(text[p - 1]))
                --p;
            prefix = std::string(text.substr(p, start - p));
            start = p;
        }
        if (start == 0 || text[start - 1] != '<')
            continue;
        tag.tagStart = start - 1;
        // The end of the start tag, past any quoted attribute values.
        char quote = 0;
        for (std::size_t i = end; i < text.size(); ++i) {
            char c = text[i];
            // Inside quotes only the same quote character counts, so a '>' in a value doesn't end
            // the tag.
            if (quote) {
                quote = c == quote ? 0 : quote;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                if (text[i - 1] == '/')
                    return Scan::Unsuitable; // no rows at all
                if (!PlainMarkup(text.substr(0, tag.tagStart), true))
                    return Scan::Unsuitable;
                tag.contentStart = i + 1;
                tag.prefix = prefix;
                return Scan::Found;
            }
        }
        return Scan::NeedMore;
    }
    // Past 1,048,576 bytes without the tag, asking for more is given up.
    return text.size() > (std::size_t(1) << 20) ? Scan::Unsuitable : Scan::NeedMore;
}

} // namespace velmora::xlsx::markup
