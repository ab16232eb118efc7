// The zip package of a workbook: the file read whole at open, its parts inflated on demand
// within fixed limits, and a save that rewrites only the parts that changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/hosts/workbook_save.h"

#include <pugixml.hpp>

struct zip;
struct zip_file;

namespace velmora::xlsx {

// Limits that keep a hostile file from exhausting memory.
struct PackageLimits
{
    std::size_t maxFileBytes = std::size_t(256) << 20;
    std::size_t maxPartBytes = std::size_t(100) << 20;
    std::size_t maxTotalInflated = std::size_t(400) << 20;
    std::size_t maxEntries = 20000;
};

// How saved parts are deflated. A part of two pieces or more is deflated by ISA-L at level 2 a
// piece to a thread, each piece primed with the 32 KiB before it and all of them joined into
// one stream; a smaller part in one call of libdeflate at level 6. ISA-L's level 2 deflates the
// 2.6 MB item sheet in 1.8 ms on one processor where zlib's level 5 took 22 ms and libdeflate's
// level 6 takes 17 ms, for 19 % more bytes (375 KB against 314 KB; its level 3, 5.7 ms and
// 361 KB): a save after a row delete, which writes every row below it anew, then costs a
// fraction of the import.
struct DeflateOptions
{
    std::size_t pieceBytes = std::size_t(256) << 10;
    int pieceLevel = 2; // ISA-L's, 1 to 3
    // Unset: in pieces, on the processors the process may use.
    std::optional<bool> pieces;
};

// Parse options for every part: whitespace, comments and processing instructions are kept so
// that a part written back differs only where it was edited; the document type is kept only
// to be refused.
inline constexpr unsigned kXmlParseOptions = pugi::parse_default | pugi::parse_declaration |
                                             pugi::parse_doctype | pugi::parse_comments |
                                             pugi::parse_pi | pugi::parse_ws_pcdata;

struct XmlPart
{
    pugi::xml_document doc;
    pugi::xml_encoding encoding = pugi::encoding_utf8;
    bool bom = false;
};

// Checks a parse of the part name: well-formed, no document type, an element at its root.
bool CheckParsed(const pugi::xml_parse_result& result, XmlPart& part, std::string_view name,
                 std::string& error);

// A part to replace or to remove (neither bytes nor pieces) at save. Its bytes are whole, or
// the pieces that follow one another in it: views into held or into memory that outlives the
// save, so that a part made mostly of the bytes it was read from is not copied whole.
struct PartChange
{
    std::string name;
    std::optional<std::string> bytes;
    std::vector<std::string_view> pieces = {};
    std::vector<std::string> held = {};

    bool Removed() const { return !bytes && pieces.empty(); }
};

class Package;

// A part's bytes in memory that is not cleared first: the inflate that fills it writes every
// byte, and clearing a large part's pages costs as much as faulting them in.
class PartBytes
{
public:
    // size bytes, none of them written yet: pages never written are never resident.
    static PartBytes ForOverwrite(std::size_t size);
    char* data() { return data_.get(); }
    const char* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return {data_.get(), size_}; }
    operator std::string_view() const { return view(); }

private:
    friend class Package;
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
};

// The checksum of bytes taken a piece at a time, the pieces on any threads, then joined.
class PieceChecksum
{
public:
    PieceChecksum(std::string_view bytes, std::uint32_t expected);
    std::size_t pieces() const { return crcs_.size(); }
    // Each piece at most once, each on one thread.
    void Compute(std::size_t piece);
    // The pieces not computed yet on this thread, then all of them joined.
    bool Matches();

private:
    std::string_view bytes_;
    std::uint32_t expected_;
    std::vector<std::uint32_t> crcs_;
    std::vector<char> done_;
};

// Memory from pugixml's allocator, so that a document can take it over and parse it in place
// (xml_document::load_buffer_inplace_own).
struct PugiFree
{
    void operator()(char* data) const { pugi::get_memory_deallocation_function()(data); }
};
using PartBuffer = std::unique_ptr<char, PugiFree>;

// A part inflated a block at a time, no further than the size its header records.
class PartReader
{
public:
    ~PartReader();
    PartReader(const PartReader&) = delete;
    PartReader& operator=(const PartReader&) = delete;
    std::size_t size() const { return size_; }
    std::size_t done() const { return done_; }
    // Up to n more bytes into out; false, with a reason, when the part is damaged.
    bool Read(char* out, std::size_t n, std::size_t& got, std::string& error);
    // All bytes were read and nothing lies past them.
    bool Finish(std::string& error);

private:
    friend class Package;
    PartReader() = default;
    ::zip_file* file_ = nullptr;
    std::string name_;
    std::size_t size_ = 0;
    std::size_t done_ = 0;
};

// A deflated part inflated a window at a time (a large part need not be held whole), its
// checksum computed on the way. Nothing read from it counts before Finish says that it
// inflated to exactly the size recorded and matches the checksum recorded.
class PartStream
{
public:
    ~PartStream();
    PartStream(const PartStream&) = delete;
    PartStream& operator=(const PartStream&) = delete;
    std::size_t size() const { return size_; }
    std::size_t done() const { return done_; }
    // Up to n more bytes into out, fewer only where the part ends; false where the data does
    // not inflate (reading it whole then gives the reason).
    bool Read(char* out, std::size_t n, std::size_t& got);
    bool Finish();

private:
    friend class Package;
    struct State;
    PartStream() = default;
    bool Fill();
    ::zip_file* file_ = nullptr;
    std::unique_ptr<State> state_;
    std::unique_ptr<char[]> in_;
    std::size_t size_ = 0;
    std::size_t done_ = 0;
    std::size_t compressedLeft_ = 0;
    std::uint32_t expected_ = 0;
    bool ended_ = false;
};

class Package
{
public:
    // The reason of a failure goes to error, in words for the user.
    static std::unique_ptr<Package> Open(const std::filesystem::path& path, std::string& error,
                                         const PackageLimits& limits = {},
                                         const DeflateOptions& deflate = {});
    ~Package();
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Part names have no leading "/" and match regardless of letter case.
    bool Has(std::string_view name) const;
    // Whether both names find the same part (letter case and percent-encoding aside).
    bool SamePart(std::string_view a, std::string_view b) const;
    // The size a part inflates to, as its header records it.
    std::optional<std::size_t> PartSize(std::string_view name) const;
    // The checksum (CRC-32) of a part's bytes, as its header records it.
    std::optional<std::uint32_t> PartChecksum(std::string_view name) const;
    // Read, ReadBuffer and ReadXml inflate a deflated part in one call, about twice as fast as
    // the block-at-a-time OpenPart, which streams through zlib so that parsing can overlap it.
    // All of them keep the limits and refuse a part whose size or checksum is not as recorded.
    bool Read(std::string_view name, std::string& bytes, std::string& error);
    // The same without clearing the memory first. With checksum, the checksum of a part that
    // inflated in one call is left to the caller, who gets the value it must have; nothing
    // when it was checked here. again: a part read before, not counted a second time against
    // the limit of what a workbook may inflate.
    bool Read(std::string_view name, PartBytes& bytes, std::string& error,
              std::optional<std::uint32_t>* checksum = nullptr, bool again = false);
    // A deflated part as a stream, counted against the limits as Read counts it; nothing,
    // and nothing counted, for a part stored otherwise or beyond the limits (Read then gives
    // the reason).
    std::unique_ptr<PartStream> Stream(std::string_view name);
    // The whole part in memory from pugixml's allocator: size bytes and one spare byte (a zero)
    // after them.
    bool ReadBuffer(std::string_view name, PartBuffer& data, std::size_t& size, std::string& error);
    std::unique_ptr<PartReader> OpenPart(std::string_view name, std::string& error);
    // Parsed in place; a part with a document type declaration is refused.
    bool ReadXml(std::string_view name, XmlPart& part, std::string& error);

    // Writes the package with the changes over the file it came from, atomically. Fails, and
    // writes nothing, when the file on disk is no longer the one that was opened or last saved,
    // as the save starts or right before the new file replaces it (changedOnDisk then becomes
    // true), unless replaceChanged says to write over the version that refusal found.
    bool Save(const std::vector<PartChange>& changes, std::string& error,
              bool replaceChanged = false, bool* changedOnDisk = nullptr);

private:
    Package() = default;
    bool OpenArchive(std::string& error);
    std::optional<std::uint64_t> Locate(std::string_view name) const;
    // The part, of the size its header records, into out; counted against maxTotalInflated.
    bool ReadWhole(std::uint64_t index, std::string_view name, std::size_t size, char* out,
                   std::string& error, std::optional<std::uint32_t>* checksum = nullptr);
    std::unique_ptr<PartReader> OpenReader(std::uint64_t index, std::string_view name,
                                           std::size_t size, std::string& error);

    std::filesystem::path path_;
    PackageLimits limits_;
    DeflateOptions deflate_;
    std::string bytes_;
    hosts::ChangeGuard guard_;
    zip* archive_ = nullptr;
    std::size_t inflatedSoFar_ = 0;
};

// A new package of the parts, in order, each deflated at level 6 (zlib's default).
std::optional<std::string> ZipParts(const std::vector<std::pair<std::string, std::string>>& parts,
                                    const DeflateOptions& deflate = {});

// Appends what pugixml writes to a string.
struct StringWriter : pugi::xml_writer
{
    std::string& out;
    explicit StringWriter(std::string& target) : out(target) {}
    void write(const void* data, std::size_t size) override
    {
        out.append(static_cast<const char*>(data), size);
    }
};

// Serialises a parsed part back to bytes in the encoding it was read in.
std::string WriteXml(const XmlPart& part);
// Appends a document's nodes, without declaration, as UTF-8.
void AppendXml(const pugi::xml_document& doc, std::string& out);
// Pieces that follow one another, as one text.
std::string Joined(const std::vector<std::string_view>& pieces);
// Appends one node and what it holds, as the document's save would print it.
void AppendNodeXml(const pugi::xml_node& node, std::string& out);

// Element names compared without a call per name.
inline bool NameIs(const char* name, const std::string& expected)
{
    const char* e = expected.c_str();
    while (*name && *name == *e) {
        ++name;
        ++e;
    }
    return *name == *e;
}
// The character data of an element: all of its text and CDATA children joined.
void AppendNodeText(const pugi::xml_node& node, std::string& out);
// A string item (<si> or <is>): its text and its rich runs' text, phonetic runs left out.
void AppendStringItem(const pugi::xml_node& item, std::string& out);

// Element names compared without their namespace prefix.
bool HasLocalName(const pugi::xml_node& node, std::string_view local);
// The prefix of an element's name with its colon ("x:"), or empty.
std::string NamePrefix(const pugi::xml_node& node);
// An attribute by local name ("id" finds r:id).
pugi::xml_attribute AttributeByLocalName(const pugi::xml_node& node, std::string_view local);

// A relationship target resolved against the part that holds the relationship.
std::string ResolvePartName(std::string_view sourcePart, std::string_view target);
// "xl/_rels/workbook.xml.rels" for "xl/workbook.xml".
std::string RelationshipsPartName(std::string_view part);

} // namespace velmora::xlsx
