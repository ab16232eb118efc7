/*
 * Walks XML as plain bytes, decodes and escapes its text, and replaces chosen byte ranges without
 * building a tree. TagReader moves one offset through the bytes and reports tags as offsets from
 * their start; TakeElement and SkipElement build on it to find where an element ends. Those
 * offsets are what Edits takes: spans are added, sorted, then applied in one pass that can also
 * produce the edits leading back. Names in tags are views into the bytes read, so these must
 * outlive them. Edits must be in order and free of overlaps when applied, or Apply refuses them.
 */
#include "workbook/hosts/xlsx/xlsx_xml_bytes.h"

#include "common/parallel.h"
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

// The pointer leads into this tag's own vector, so it holds only until the tag is read into again.
// Of two attributes with one name the first is found.
const Attribute* Tag::Find(std::string_view attribute) const
{
    for (const Attribute& a : attributes) {
        if (a.name == attribute)
            return &a;
    }
    return nullptr;
}

// Only the end is limited to the bytes there are; a start at or past it makes Next report the end
// at once. Offsets count from the start of bytes, not from from.
TagReader::TagReader(std::string_view bytes, std::size_t from, std::size_t to)
    : bytes_(bytes), at_(from), to_(std::min(to, bytes.size()))
{}

bool TagReader::Next(Tag& tag)
{
    const char* base = bytes_.data();
    const char* end = base + to_;
    const char* lt = at_ < to_ ? bytes::Find(base + at_, end, '<') : nullptr;
    if (!lt) {
        at_ = to_;
        return false;
    }
    // Moving to the end makes every later Next return false as well; failed() is what tells damage
    // from an ordinary end.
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
    // The tag is meant to be reused from call to call: clearing keeps the vector's room, so most
    // tags need no new allocation.
    tag.attributes.clear();
    tag.name = {};
    const char* p = lt + 1;
    if (p >= end)
        return fail();
    // These are passed over whole, since a '<' or '>' inside them is no tag; they are still
    // reported, with kind Other and an empty name.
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
            // In <!DOCTYPE a [<!ENTITY b "c">]> the first '>' stands at depth 1 and is passed; the
            // last one, back at depth 0, closes.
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
    // A '<' must be followed at once by a name: "< a>" and "</>" are damage.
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
        // Remembered to see whether white space was passed: an attribute must be set off by some,
        // while '>' and "/>" may follow directly. So a="1"b="2" fails at the check below.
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
        // The value ends at the same kind of quote that opened it, so the other kind may stand
        // inside.
        const char quote = *p++;
        // Values are short: read here, a '<' in one is damage.
        const char* close = p;
        while (close < end && *close != quote && *close != '<')
            ++close;
        if (close >= end || *close != quote)
            return fail();
        // The value is given as offsets and stays undecoded. For <c r="A1"> at offset 0 the value
        // is [6, 8) and the tag ends at 10.
        tag.attributes.push_back(Attribute{name, std::size_t(p - base), std::size_t(close - base)});
        p = close + 1;
    }
}

// Names are compared as written, prefix included, and must not be empty, as their first byte is
// read. Tags of other names are not checked, so damage in them does not set failed().
bool TagReader::NextNamed(Tag& tag, std::initializer_list<std::string_view> names)
{
    // Outside comments, CDATA and processing instructions a '<' only ever begins markup, so
    // the next tag is at the next '<': a tag of another name need not be read to its end.
    const char* base = bytes_.data();
    const char* end = base + to_;
    const char* p = base + at_;
    for (;;) {
        const char* lt = p < end ? bytes::Find(p, end, '<') : nullptr;
        if (!lt || lt == end) {
            at_ = to_;
            return false;
        }
        const char* name = lt + 1;
        // Left to Next, which knows where these close; otherwise a '<' inside a comment could pass
        // for a tag.
        if (name < end && (*name == '!' || *name == '?')) {
            at_ = lt - base;
            if (!Next(tag))
                return false;
            p = base + at_;
            continue;
        }
        if (name < end && *name == '/')
            ++name;
        for (std::string_view wanted : names) {
            // Names are short: compared here, without a library call.
            const std::size_t size = wanted.size();
            // At least one byte must remain past the name, and it must not continue it: "row" is
            // not found in "<rowBreaks". That test also keeps the comparison below inside the
            // bytes.
            if (std::size_t(end - name) <= size || name[0] != wanted[0] || NameByte(name[size]))
                continue;
            std::size_t i = 1;
            while (i < size && name[i] == wanted[i])
                ++i;
            if (i == size) {
                // Back to the '<', so that Next reads the whole tag with its attributes; it may
                // still fail there.
                at_ = lt - base;
                return Next(tag);
            }
        }
        p = lt + 1;
    }
}

bool TagReader::SkipElement(std::size_t& endTag)
{
    // The opening tag was already read, hence 1. After <a>, in <b/><c></c></a>, b changes nothing,
    // c goes to 2 and back to 1, and </a> reaches 0. Names of end tags are not compared with those
    // of their start tags.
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
    // Copied, so the caller may go on reading into the same tag.
    element.start = tag;
    element.contentBegin = tag.end;
    if (tag.kind == Tag::Kind::Empty) {
        element.contentEnd = element.end = tag.end;
        return true;
    }
    std::size_t endTag = 0;
    // An end tag or a comment begins no element. On false the element is only partly filled and
    // must not be used.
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
        // With no further '<' the find gives npos, and the minimum turns that into the end of the
        // content.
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
            // Searched from past the opening. What lies between is copied undecoded, so "&amp;" in
            // CDATA stays five characters.
            const std::size_t close = rest.find("]]>", 9);
            if (close == std::string_view::npos)
                return false;
            out.append(rest.substr(9, close - 9));
            // close counts from lt. In a<![CDATA[b]]>c, lt is 1 and close is 10, so reading goes
            // on at 14, the c.
            i = lt + close + 3;
        } else if (rest.substr(0, 4) == "<!--") {
            const std::size_t close = rest.find("-->", 4);
            if (close == std::string_view::npos)
                return false;
            i = lt + close + 3;
        } else {
            // Any other markup ends here, processing instructions included; out then holds what
            // was decoded before it.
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

namespace {

// The references a text needs where it stands: in element content, or in an attribute value in
// quote (a quote of the other kind and white space kept as they are in content).
void AppendEscaped(std::string& out, std::string_view text, char quote)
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
            // A quote of '\0' stands for element content. There '>' is escaped as well, so that
            // the text can never form "]]>", which XML forbids in content.
            out += quote ? ">" : "&gt;";
            break;
        case '\r':
            // Written raw it would come back as a line feed, since XML readers normalize line
            // ends.
            out += "&#13;";
            break;
        case '"':
        case '\'':
            // In content quote is '\0', which neither kind equals, so both stay as they are.
            if (c == quote)
                out += c == '"' ? "&quot;" : "&apos;";
            else
                out += c;
            break;
        case '\t':
        case '\n':
            // XML readers turn a raw tab or line feed in an attribute value into a space; a
            // reference keeps the character.
            if (quote)
                out += c == '\t' ? "&#9;" : "&#10;";
            else
                out += c;
            break;
        default:
            out += c;
        }
    }
}

} // namespace

void AppendEscapedContent(std::string& out, std::string_view text)
{
    AppendEscaped(out, text, '\0');
}

void AppendEscapedAttribute(std::string& out, std::string_view text, char quote)
{
    AppendEscaped(out, text, quote);
}

void Edits::Add(std::size_t at, std::size_t length, std::string_view text, bool implied)
{
    // The text is copied into the shared buffer, so the caller's view may go away. Offsets and
    // lengths are held in 32 bits, so they must lie below 4 GiB.
    spans_.push_back(Span{static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(length),
                          static_cast<std::uint32_t>(texts_.size()),
                          static_cast<std::uint32_t>(text.size()), implied});
    texts_.append(text);
}

void Edits::Sort()
{
    auto before = [](const Span& a, const Span& b) { return a.at < b.at; };
    if (std::is_sorted(spans_.begin(), spans_.end(), before))
        return;
    // Stable, because order at one place has meaning. An insertion at 5 before a replacement of
    // [5, 7) is accepted by Apply; after it, the insertion would start before 7 and count as an
    // overlap.
    std::stable_sort(spans_.begin(), spans_.end(),
                     [](const Span& a, const Span& b) { return a.at < b.at; });
}

void Edits::Append(const Edits& other)
{
    // Text offsets of other count from its own buffer: with 10 bytes held here, its offset 3
    // becomes 13. The result is not sorted.
    const auto shift = static_cast<std::uint32_t>(texts_.size());
    texts_.append(other.texts_);
    spans_.reserve(spans_.size() + other.spans_.size());
    for (Span span : other.spans_) {
        span.text += shift;
        spans_.push_back(span);
    }
}

void Edits::ShrinkToFit()
{
    // bytes() counts capacity and not size, so unused room would weigh on the bound for undo
    // steps.
    spans_.shrink_to_fit();
    texts_.shrink_to_fit();
}

bool Edits::Apply(std::string_view bytes, std::string& out, Edits* inverse) const
{
    // Spans hold 32-bit offsets, so neither the input nor, as the inverse is laid in it, the
    // result may be larger.
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max())
        return false;
    std::size_t grown = bytes.size();
    std::size_t at = 0;
    for (const Span& span : spans_) {
        // All edits are checked before out is touched, so a refusal leaves it as it was. Edits
        // that merely meet, or insertions at one place, pass.
        if (span.at < at || span.at + std::size_t(span.length) > bytes.size())
            return false;
        at = span.at + span.length;
        // Added before the removal is taken off, so the unsigned sum cannot drop below zero.
        grown += span.textLength;
        grown -= span.length;
    }
    if (grown > std::numeric_limits<std::uint32_t>::max())
        return false;
    out.resize(grown);
    // A large part in runs on several threads: run r takes the bytes from begin[r], none of
    // them inside an edit of the run before, and the edits that start there or later; its
    // place in the result is known from how much the edits before it grow.
    constexpr std::size_t kRun = std::size_t(256) << 10;
    // Threads are used from 1 MiB and 1024 edits on; 1 MiB makes 4 runs of 256 KiB.
    const std::size_t runs = bytes.size() >= 4 * kRun && spans_.size() >= 1024
                                 ? std::min<std::size_t>(bytes.size() / kRun, spans_.size())
                                 : 1;
    // One entry more than runs, so that run r ends where entry r + 1 begins, the last run
    // included.
    std::vector<std::size_t> begin(runs + 1), first(runs + 1), outBegin(runs + 1);
    begin[runs] = bytes.size();
    first[runs] = spans_.size();
    std::size_t k = 0;
    std::int64_t growth = 0;
    for (std::size_t r = 0; r < runs; ++r) {
        std::size_t from = r == 0 ? 0 : std::max(begin[r - 1], r * (bytes.size() / runs));
        // Past the edits that start before it (and one that spans it).
        while (k < spans_.size() && spans_[k].at < from) {
            // With a planned start of 1000 and an edit replacing [990, 1010) by 5 bytes, the run
            // starts at 1010, growth falls by 15, and its output begins at 995. The edit itself
            // belongs to the run before.
            from = std::max<std::size_t>(from, spans_[k].at + spans_[k].length);
            growth += std::int64_t(spans_[k].textLength) - std::int64_t(spans_[k].length);
            ++k;
        }
        begin[r] = from;
        first[r] = k;
        outBegin[r] = static_cast<std::size_t>(std::int64_t(from) + growth);
    }
    // One inverse for each run, so that threads do not write to a shared one.
    std::vector<Edits> inverses(inverse ? runs : 0);
    auto apply = [&](std::size_t r) {
        // Emptied first, as the run may be done a second time by the fallback below.
        if (inverse)
            inverses[r] = Edits();
        std::size_t in = begin[r];
        char* to = out.data() + outBegin[r];
        for (std::size_t k = first[r]; k < first[r + 1]; ++k) {
            const Span& span = spans_[k];
            to = std::copy(bytes.data() + in, bytes.data() + span.at, to);
            // Taken before the new text is copied, when to stands where that text will begin.
            // Replacing the c of "abcdef" by "XY" gives "abXYdef" and the inverse edit at 2,
            // length 2, text "c".
            if (inverse && !span.implied)
                inverses[r].Add(to - out.data(), span.textLength, bytes.substr(span.at, span.length));
            to = std::copy(texts_.data() + span.text, texts_.data() + span.text + span.textLength,
                           to);
            in = span.at + span.length;
        }
        std::copy(bytes.data() + in, bytes.data() + std::max(in, begin[r + 1]), to);
        return true;
    };
    if (!InParallel(runs, runs > 1, apply)) {
        // When the parallel way reports false, every run is made here; one already made just
        // writes the same bytes to the same place again.
        for (std::size_t r = 0; r < runs; ++r)
            apply(r);
    }
    // Runs are joined in their order, so the offsets stay ascending. They go after whatever
    // inverse already held.
    for (Edits& run : inverses)
        inverse->Append(run);
    return true;
}

} // namespace velmora::xlsx::xmlbytes
