// Parts read and edited as bytes: tags found, attribute values and element content located
// without a tree, and edits that replace only the bytes they mean to, so that every other byte
// of a part stays as the program that wrote it left it, and an edit can be undone exactly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::xlsx::xmlbytes {

struct Attribute
{
    std::string_view name;
    std::size_t valueBegin = 0; // inside the quotes
    std::size_t valueEnd = 0;
};

struct Tag
{
    // Other: a comment, CDATA, a processing instruction, a declaration or a document type.
    enum class Kind : std::uint8_t { Start, Empty, End, Other };
    Kind kind = Kind::Other;
    std::size_t begin = 0; // at its '<'
    std::size_t end = 0;   // past its '>'
    std::string_view name; // as written, with its prefix
    std::vector<Attribute> attributes;

    std::string_view LocalName() const;
    bool Opens() const { return kind == Kind::Start || kind == Kind::Empty; }
    // The attribute of that name (with prefix, as written), or null.
    const Attribute* Find(std::string_view attribute) const;
};

std::string_view LocalName(std::string_view name);

// The tags of bytes[from, to) one after another, the text between them passed over. Damaged
// markup (a tag that does not close, a '<' in an attribute value) ends the walk with failed().
class TagReader
{
public:
    TagReader(std::string_view bytes, std::size_t from = 0,
              std::size_t to = std::string_view::npos);
    bool Next(Tag& tag);
    // The next tag (start, empty or end) of one of those names; the others are passed over
    // without reading their attributes.
    bool NextNamed(Tag& tag, std::initializer_list<std::string_view> names);
    bool failed() const { return failed_; }
    std::size_t position() const { return at_; }
    std::size_t end() const { return to_; }
    void Seek(std::size_t at) { at_ = at; }
    // From past a Start tag (opened): past the end tag that closes it, nested elements of any
    // name counted; endTag receives where that end tag begins. False when it does not close.
    bool SkipElement(std::size_t& endTag);

private:
    std::string_view bytes_;
    std::size_t at_;
    std::size_t to_;
    bool failed_ = false;
};

// An element from its start tag: [begin, end), and where its content lies; for an empty
// element the content is empty at its end.
struct Element
{
    Tag start;
    std::size_t contentBegin = 0;
    std::size_t contentEnd = 0;
    std::size_t end = 0;
};
// The element whose start tag the reader just gave (tag); the reader is then past it.
bool TakeElement(TagReader& reader, const Tag& tag, Element& element);

// The character data of element content (text, references, CDATA; comments ignored) decoded;
// false when it holds elements or damaged references.
bool DecodeContent(std::string_view content, std::string& out);
// An attribute value decoded of its references.
bool DecodeAttribute(std::string_view value, std::string& out);
// Text escaped for element content, and for an attribute value in double or single quotes.
void AppendEscapedContent(std::string& out, std::string_view text);
void AppendEscapedAttribute(std::string& out, std::string_view text, char quote);

// Edits of a part's bytes: [at, at + length) replaced by text, all of them made at once. Edits
// are sorted by at and do not overlap; several insertions (length 0) at one place go in their
// order. An implied edit is one its inverse need not hold (the renumbering of rows, which the
// undo makes again); the inverse of the others, in the edited bytes, makes the bytes again.
class Edits
{
public:
    struct Span
    {
        std::uint32_t at;
        std::uint32_t length;
        std::uint32_t text;       // offset into texts()
        std::uint32_t textLength;
        bool implied;
    };
    void Add(std::size_t at, std::size_t length, std::string_view text, bool implied = false);
    bool empty() const { return spans_.empty(); }
    std::size_t size() const { return spans_.size(); }
    const std::vector<Span>& spans() const { return spans_; }
    std::string_view Text(const Span& span) const
    {
        return std::string_view(texts_).substr(span.text, span.textLength);
    }
    // Put in order (stable): edits may be added out of order when found so.
    void Sort();
    // Those of other after these.
    void Append(const Edits& other);
    // Memory held, for the bound on what undo steps keep.
    std::size_t bytes() const { return spans_.capacity() * sizeof(Span) + texts_.capacity(); }
    void ShrinkToFit();

    // bytes with the edits made; inverse (when given) receives the inverse of the edits not
    // implied, in the result's offsets. False when the edits overlap or lie outside bytes.
    bool Apply(std::string_view bytes, std::string& out, Edits* inverse = nullptr) const;

private:
    std::vector<Span> spans_;
    std::string texts_;
};

} // namespace velmora::xlsx::xmlbytes
