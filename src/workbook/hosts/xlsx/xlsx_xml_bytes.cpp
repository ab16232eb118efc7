#include "workbook/hosts/xlsx/xlsx_xml_bytes.h"

#include "workbook/hosts/xlsx/xlsx_scan_bytes.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace velmora::xlsx::xmlbytes {

using bytes::NameByte;
using bytes::SpaceByte;

std::string_view LocalName(std::string_view name)
{
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string_view Tag::LocalName() const
{
    return xmlbytes::LocalName(name);
}

const Attribute* Tag::Find(std::string_view attribute) const
{
    for (const Attribute& a : attributes) {
        if (a.name == attribute)
            return &a;
    }
    return nullptr;
}

TagReader::TagReader(std::string_view bytes, std::size_t from, std::size_t to)
    : bytes_(bytes), at_(from), to_(std::min(to, bytes.size()))
{}

bool TagReader::Next(Tag& tag)
{
    const char* base = bytes_.data();
    const char* end = base + to_;
    const char* lt = at_ < to_ ? static_cast<const char*>(std::memchr(base + at_, '<', to_ - at_))
                               : nullptr;
    if (!lt) {
        at_ = to_;
        return false;
    }
    auto fail = [&] {
        failed_ = true;
        at_ = to_;
        return false;
    };
    // Past the first occurrence of what closes it, from p.
    auto past = [&](const char* p, std::string_view close) -> const char* {
        const void* found = ::memmem(p, end - p, close.data(), close.size());
        return found ? static_cast<const char*>(found) + close.size() : nullptr;
    };
    tag.begin = lt - base;
    tag.attributes.clear();
    tag.name = {};
    const char* p = lt + 1;
    if (p >= end)
        return fail();
    if (*p == '!' || *p == '?') {
        const char* after = nullptr;
        if (end - p >= 3 && p[1] == '-' && p[2] == '-')
            after = past(p + 3, "-->");
        else if (end - p >= 8 && std::memcmp(p, "![CDATA[", 8) == 0)
            after = past(p + 8, "]]>");
        else if (*p == '?')
            after = past(p + 1, "?>");
        else {
            // A document type, with brackets of its own.
            int depth = 0;
            for (const char* q = p; q < end && !after; ++q) {
                if (*q == '[')
                    ++depth;
                else if (*q == ']')
                    --depth;
                else if (*q == '>' && depth <= 0)
                    after = q + 1;
            }
        }
        if (!after)
            return fail();
        tag.kind = Tag::Kind::Other;
        tag.end = after - base;
        at_ = tag.end;
        return true;
    }
    const bool closing = *p == '/';
    if (closing)
        ++p;
    const char* nameStart = p;
    while (p < end && NameByte(*p))
        ++p;
    if (p == nameStart)
        return fail();
    tag.name = std::string_view(nameStart, p - nameStart);
    if (closing) {
        while (p < end && SpaceByte(*p))
            ++p;
        if (p >= end || *p != '>')
            return fail();
        tag.kind = Tag::Kind::End;
        tag.end = p + 1 - base;
        at_ = tag.end;
        return true;
    }
    for (;;) {
        const char* before = p;
        while (p < end && SpaceByte(*p))
            ++p;
        if (p >= end)
            return fail();
        if (*p == '>' || *p == '/') {
            const bool empty = *p == '/';
            if (empty && (p + 1 >= end || p[1] != '>'))
                return fail();
            tag.kind = empty ? Tag::Kind::Empty : Tag::Kind::Start;
            tag.end = p + (empty ? 2 : 1) - base;
            at_ = tag.end;
            return true;
        }
        if (p == before)
            return fail();
        const char* attrName = p;
        while (p < end && NameByte(*p))
            ++p;
        if (p == attrName)
            return fail();
        std::string_view name(attrName, p - attrName);
        while (p < end && SpaceByte(*p))
            ++p;
        if (p >= end || *p != '=')
            return fail();
        ++p;
        while (p < end && SpaceByte(*p))
            ++p;
        if (p >= end || (*p != '"' && *p != '\''))
            return fail();
        const char quote = *p++;
        const char* close = static_cast<const char*>(std::memchr(p, quote, end - p));
        if (!close || std::memchr(p, '<', close - p))
            return fail();
        tag.attributes.push_back(Attribute{name, std::size_t(p - base), std::size_t(close - base)});
        p = close + 1;
    }
}

bool TagReader::SkipElement(std::size_t& endTag)
{
    int depth = 1;
    Tag tag;
    while (Next(tag)) {
        if (tag.kind == Tag::Kind::Start) {
            ++depth;
        } else if (tag.kind == Tag::Kind::End && --depth == 0) {
            endTag = tag.begin;
            return true;
        }
    }
    return false;
}

bool TakeElement(TagReader& reader, const Tag& tag, Element& element)
{
    element.start = tag;
    element.contentBegin = tag.end;
    if (tag.kind == Tag::Kind::Empty) {
        element.contentEnd = element.end = tag.end;
        return true;
    }
    std::size_t endTag = 0;
    if (tag.kind != Tag::Kind::Start || !reader.SkipElement(endTag))
        return false;
    element.contentEnd = endTag;
    element.end = reader.position();
    return true;
}

bool DecodeContent(std::string_view content, std::string& out)
{
    out.clear();
    std::string piece;
    for (std::size_t i = 0; i < content.size();) {
        const std::size_t lt = content.find('<', i);
        const std::size_t textEnd = std::min(lt, content.size());
        if (textEnd > i) {
            if (!bytes::DecodeText(content.substr(i, textEnd - i), piece))
                return false;
            out += piece;
        }
        if (lt == std::string_view::npos)
            break;
        std::string_view rest = content.substr(lt);
        if (rest.substr(0, 9) == "<![CDATA[") {
            const std::size_t close = rest.find("]]>", 9);
            if (close == std::string_view::npos)
                return false;
            out.append(rest.substr(9, close - 9));
            i = lt + close + 3;
        } else if (rest.substr(0, 4) == "<!--") {
            const std::size_t close = rest.find("-->", 4);
            if (close == std::string_view::npos)
                return false;
            i = lt + close + 3;
        } else {
            return false;
        }
    }
    return true;
}

bool DecodeAttribute(std::string_view value, std::string& out)
{
    if (!bytes::DecodeText(value, out))
        return false;
    // Literal white space in an attribute value reads as spaces.
    for (char& c : out) {
        if (c == '\t' || c == '\n')
            c = ' ';
    }
    return true;
}

void AppendEscapedContent(std::string& out, std::string_view text)
{
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\r':
            out += "&#13;";
            break;
        default:
            out += c;
        }
    }
}

void AppendEscapedAttribute(std::string& out, std::string_view text, char quote)
{
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '"':
            out += quote == '"' ? "&quot;" : "\"";
            break;
        case '\'':
            out += quote == '\'' ? "&apos;" : "'";
            break;
        case '\t':
            out += "&#9;";
            break;
        case '\n':
            out += "&#10;";
            break;
        case '\r':
            out += "&#13;";
            break;
        default:
            out += c;
        }
    }
}

void Edits::Add(std::size_t at, std::size_t length, std::string_view text, bool implied)
{
    spans_.push_back(Span{static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(length),
                          static_cast<std::uint32_t>(texts_.size()),
                          static_cast<std::uint32_t>(text.size()), implied});
    texts_.append(text);
}

void Edits::Sort()
{
    std::stable_sort(spans_.begin(), spans_.end(),
                     [](const Span& a, const Span& b) { return a.at < b.at; });
}

void Edits::ShrinkToFit()
{
    spans_.shrink_to_fit();
    texts_.shrink_to_fit();
}

bool Edits::Apply(std::string_view bytes, std::string& out, Edits* inverse) const
{
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max())
        return false;
    std::size_t grown = bytes.size();
    std::size_t at = 0;
    for (const Span& span : spans_) {
        if (span.at < at || span.at + std::size_t(span.length) > bytes.size())
            return false;
        at = span.at + span.length;
        grown += span.textLength;
        grown -= span.length;
    }
    if (grown > std::numeric_limits<std::uint32_t>::max())
        return false;
    out.clear();
    out.reserve(grown);
    at = 0;
    for (const Span& span : spans_) {
        out.append(bytes.substr(at, span.at - at));
        if (inverse && !span.implied)
            inverse->Add(out.size(), span.textLength, bytes.substr(span.at, span.length));
        out.append(Text(span));
        at = span.at + span.length;
    }
    out.append(bytes.substr(at));
    return true;
}

} // namespace velmora::xlsx::xmlbytes
