/*
 * Reads and rewrites the zip package behind a workbook and offers helpers for the XML in its
 * parts. Open loads the whole file into bytes_, and archive_ reads from that memory without a
 * copy, so the two must change together. The part readers go through Locate and StatPart, which
 * enforce the size limits before room is made, and then through PartReader or ReadWhole. Save
 * deflates the changed parts once, repacks a copy of the old bytes, proves that the result opens
 * and only then writes it to disk. On failure it goes back to the old bytes.
 */
#include "workbook/hosts/xlsx/xlsx_package.h"

#include "common/atomic_file.h"
#include "common/parallel.h"
#include "workbook/hosts/workbook_save.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include <libdeflate.h>
#include <zip.h>
#include <zlib.h>

namespace velmora::xlsx {

namespace {

// The bytes do not end at the first zero by accident of the literal's own terminator: Open
// compares with an explicit length of 8, so the terminator takes no part.
constexpr char kCfbMagic[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr char kOnlyOoxml[] = "; the built-in host opens .xlsx and .xlsm workbooks only";

bool StartsWith(std::string_view text, std::string_view prefix)
{
    // substr clamps to the text's length, so a text shorter than the prefix compares unequal
    // instead of reading past its end.
    return text.substr(0, prefix.size()) == prefix;
}

// A compound file is either a 97-2003 workbook or an encrypted Office Open XML package; the
// latter names its streams EncryptionInfo and EncryptedPackage (UTF-16 directory names).
bool IsEncryptedCompoundFile(std::string_view bytes)
{
    // Built once, on the first call: each letter is followed by a zero byte, which is how UTF-16
    // little-endian stores ASCII. The search covers the whole file, as the directory may lie
    // anywhere in it.
    static const std::string kName = [] {
        std::string name;
        for (char c : std::string_view("EncryptionInfo")) {
            name += c;
            name += '\0';
        }
        return name;
    }();
    return bytes.find(kName) != std::string_view::npos;
}

std::string ZipMessage(zip_error_t* error)
{
    // The message may live in storage the error owns, so it is copied before zip_error_fini
    // releases it. Callers must not use or finish the error again without initialising it.
    std::string text = zip_error_strerror(error);
    zip_error_fini(error);
    return text;
}

std::string PercentDecoded(std::string_view name)
{
    // Turns "%" and two hex digits into one byte: "a%20b" gives 2 * 16 + 0 = 32, a space, hence "a
    // b". A "%" without two hex digits after it, at the end of the name for instance, is kept as
    // it stands.
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
            // Setting bit 0x20 folds "A" to "F" onto "a" to "f", so both cases take one branch.
            if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
                return (c | 0x20) - 'a' + 10;
            return -1;
        };
        if (name[i] == '%' && i + 2 < name.size() && hex(name[i + 1]) >= 0 &&
            hex(name[i + 2]) >= 0) {
            out += static_cast<char>(hex(name[i + 1]) * 16 + hex(name[i + 2]));
            i += 2;
        } else {
            out += name[i];
        }
    }
    return out;
}

// The parser turns every raw CR into LF, so a CR in the tree came from "&#13;" and must be
// written so again; attribute values are escaped by the writer itself. UTF-8 output only.
struct CarriageReturnWriter : pugi::xml_writer
{
    // Held by reference: the target string must outlive the writer, and output is appended to what
    // it already holds.
    std::string& out;
    explicit CarriageReturnWriter(std::string& target) : out(target) {}
    void write(const void* data, std::size_t size) override
    {
        std::string_view bytes(static_cast<const char*>(data), size);
        // Each CR is cut out and replaced, so "a", CR, "b" becomes "a&#13;b". As CR is a single
        // byte in UTF-8, it cannot be split between two calls, and no state is carried from one to
        // the next.
        for (std::size_t cr; (cr = bytes.find('\r')) != std::string_view::npos;) {
            out.append(bytes.substr(0, cr));
            out += "&#13;";
            bytes.remove_prefix(cr + 1);
        }
        out.append(bytes);
    }
};

// Everything a source holds, as an archive closed into it left it.
bool ReadSource(zip_source_t* source, std::string& out)
{
    zip_stat_t st;
    if (zip_source_stat(source, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
        zip_source_open(source) != 0)
        return false;
    // The size from the stat sets the buffer, and a read that returns fewer bytes counts as
    // failure, so a true result means out holds the source from start to end.
    out.resize(static_cast<std::size_t>(st.size));
    zip_int64_t n = zip_source_read(source, out.data(), st.size);
    zip_source_close(source);
    return n == static_cast<zip_int64_t>(st.size);
}

// zlib's own default level, as other writers use; libzip's default is the slowest.
constexpr int kLevel = 6;

struct FreeCompressor
{
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, FreeCompressor>;

// A part's bytes as the pieces that follow one another in it.
class PartText
{
public:
    explicit PartText(std::vector<std::string_view> pieces) : pieces_(std::move(pieces))
    {
        // starts_[k] is the sum of the sizes before piece k, so it never decreases, which the
        // binary search in Each relies on. The views are not copied: the memory behind them must
        // outlive this object.
        starts_.reserve(pieces_.size());
        for (std::string_view piece : pieces_) {
            starts_.push_back(size_);
            size_ += piece.size();
        }
    }
    std::size_t size() const { return size_; }
    const std::vector<std::string_view>& pieces() const { return pieces_; }

    // use(view) for the bytes [begin, end), in order.
    template <typename Use> void Each(std::size_t begin, std::size_t end, Use&& use) const
    {
        // Finds the last piece that starts at or before begin, then clips each piece to the range.
        // With pieces of 4 and 6 bytes, starting at 0 and 4, the range [2, 7) yields bytes 2 to 3
        // of the first and 0 to 2 of the second. Without pieces the index wraps to the largest
        // value and the loop ends at once.
        auto at = std::upper_bound(starts_.begin(), starts_.end(), begin);
        for (std::size_t k = std::size_t(at - starts_.begin()) - 1;
             k < pieces_.size() && starts_[k] < end; ++k) {
            const std::size_t from = std::max(begin, starts_[k]) - starts_[k];
            const std::size_t to = std::min(end, starts_[k] + pieces_[k].size()) - starts_[k];
            // Empty pieces, and ones that the range does not touch, are left out, so use gets no
            // empty view.
            if (to > from)
                use(pieces_[k].substr(from, to - from));
        }
    }
    void CopyOut(std::size_t begin, std::size_t end, char* out) const
    {
        Each(begin, end,
             [&](std::string_view view) { out = std::copy(view.begin(), view.end(), out); });
    }

private:
    std::vector<std::string_view> pieces_;
    std::vector<std::size_t> starts_;
    std::size_t size_ = 0;
};

// A part deflated beforehand, once for every attempt at a save.
struct DeflatedPart
{
    // Sized by the compressor's bound when the part was deflated whole, so just the first
    // compressedSize bytes are meaningful.
    std::unique_ptr<char[]> data;
    std::size_t compressedSize = 0;
    std::size_t size = 0;
    std::uint32_t crc = 0;
};

constexpr char kNoMemory[] = "not enough memory to save the workbook";

// Lack of memory is kept apart from other failures because the user is given different words for
// it.
enum class Deflated { kDone, kNoMemory, kFailed };

struct EndDeflate
{
    void operator()(z_stream* stream) const { deflateEnd(stream); }
};

// Bytes [begin, end) of a part as deflate blocks that the next piece's blocks follow: primed
// with the window before begin, so that matches reach back as in one stream, and ended on a
// byte boundary by a sync flush, the last piece by the final block.
// Room that is not cleared first: the bound is about the input's size, the blocks mostly a
// fifth of it, and clearing would make every page of the bound resident.
struct DeflatedPiece
{
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    std::size_t room = 0;

    void Grow(std::size_t bytes)
    {
        // The first size bytes are carried over, so a stream can go on writing at the same offset;
        // a pointer into the old buffer is invalid afterwards.
        auto grown = std::make_unique_for_overwrite<char[]>(bytes);
        std::copy(data.get(), data.get() + size, grown.get());
        data = std::move(grown);
        room = bytes;
    }
};

Deflated DeflatePiece(const PartText& text, std::size_t begin, std::size_t end, int level,
                      DeflatedPiece& out)
{
    // Negative window bits ask zlib for raw deflate, without its header and trailer. A zip entry
    // needs this, and so does joining: a header in the middle of the joined stream would break it.
    z_stream stream{};
    int status = deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    if (status != Z_OK)
        return status == Z_MEM_ERROR ? Deflated::kNoMemory : Deflated::kFailed;
    // Created after deflateInit2 has succeeded, so that every return below releases the stream's
    // state and none does so for a stream that was never set up.
    std::unique_ptr<z_stream, EndDeflate> ending(&stream);
    constexpr std::size_t kWindow = 32768;
    // Deflate matches reach back at most 32768 bytes. A piece beginning at 1000000 is primed with
    // bytes 967232 up to 1000000; the first piece begins at 0 and has nothing to be primed with.
    const std::size_t window = std::min(begin, kWindow);
    if (window > 0) {
        auto before = std::make_unique_for_overwrite<char[]>(window);
        text.CopyOut(begin - window, begin, before.get());
        if (deflateSetDictionary(&stream, reinterpret_cast<const Bytef*>(before.get()),
                                 static_cast<uInt>(window)) != Z_OK)
            return Deflated::kFailed;
    }
    out.size = 0;
    out.Grow(deflateBound(&stream, end - begin) + 16);
    // Until the input is taken (Z_NO_FLUSH), or the flush is through.
    auto run = [&](int flush) {
        for (;;) {
            if (out.size == out.room)
                out.Grow(out.room * 2); // beyond the bound, which the flush need not keep to
            // Taken anew on each round, since Grow may have moved the buffer. out.size follows
            // total_out, which counts from the start of this stream and so from the start of the
            // buffer.
            stream.next_out = reinterpret_cast<Bytef*>(out.data.get()) + out.size;
            stream.avail_out = static_cast<uInt>(
                std::min<std::size_t>(out.room - out.size, std::numeric_limits<uInt>::max()));
            status = deflate(&stream, flush);
            out.size = stream.total_out;
            if (status != Z_OK && status != Z_BUF_ERROR && status != Z_STREAM_END)
                return false;
            // Room left and yet no progress: nothing more will come of calling again.
            const bool stuck = status == Z_BUF_ERROR && stream.avail_out > 0;
            // Without a flush, zlib may hold back output, so input fully taken is all that can be
            // asked for here; the closing flush brings out the rest.
            if (flush == Z_NO_FLUSH && stream.avail_in == 0)
                return true;
            if (flush == Z_FINISH && status == Z_STREAM_END)
                return true;
            // Output room left over means the flush is complete. A full buffer may hide pending
            // bytes, so the loop then grows it and calls again with the same flush.
            if (flush == Z_SYNC_FLUSH && stream.avail_out > 0)
                return true; // through, or (stuck) through already
            if (stuck)
                return false;
        }
    };
    bool ok = true;
    text.Each(begin, end, [&](std::string_view view) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(view.data()));
        // The cast loses nothing: a view is no longer than the piece, and InPieces accepts a piece
        // size only if it fits uInt.
        stream.avail_in = static_cast<uInt>(view.size());
        // Each cannot be stopped midway, so after a failure the remaining views are passed over by
        // ok.
        ok = ok && run(Z_NO_FLUSH);
    });
    // The piece that reaches the end of the part sets the final-block mark. An earlier piece doing
    // so would make a reader stop there and lose what follows.
    if (!ok || !run(end == text.size() ? Z_FINISH : Z_SYNC_FLUSH))
        return Deflated::kFailed;
    return Deflated::kDone;
}

// libdeflate cannot continue a stream, zlib can: the pieces on several threads, then joined.
Deflated DeflateInPieces(const PartText& bytes, const DeflateOptions& options, DeflatedPart& part)
{
    const std::size_t pieceBytes = options.pieceBytes;
    // Rounded up, so the last piece may be short: 25 bytes in pieces of 10 give 3, covering [0,
    // 10), [10, 20) and [20, 25). pieceBytes must not be 0, which InPieces rules out.
    const std::size_t count = (bytes.size() + pieceBytes - 1) / pieceBytes;
    std::vector<DeflatedPiece> pieces(count);
    // Starting from kFailed means that a piece which never ran counts as a failure instead of
    // leaving a hole in the stream.
    std::vector<Deflated> results(count, Deflated::kFailed);
    // A thread that does not start leaves its pieces to the others; each result says whether
    // its piece was done.
    InParallel(count, true, [&](std::size_t k) {
        // Caught within the piece's own work, so that running out of memory becomes this piece's
        // result rather than an exception leaving the callback.
        try {
            results[k] =
                DeflatePiece(bytes, k * pieceBytes, std::min(bytes.size(), (k + 1) * pieceBytes),
                             options.pieceLevel, pieces[k]);
        } catch (const std::bad_alloc&) {
            results[k] = Deflated::kNoMemory;
        }
        return results[k] == Deflated::kDone;
    });
    // kNoMemory is looked for first: pieces that did not run still say kFailed, and finding those
    // first would hide the real cause.
    for (Deflated result : {Deflated::kNoMemory, Deflated::kFailed}) {
        if (std::find(results.begin(), results.end(), result) != results.end())
            return result;
    }
    part.compressedSize = 0;
    for (const DeflatedPiece& piece : pieces)
        part.compressedSize += piece.size;
    part.data = std::make_unique_for_overwrite<char[]>(part.compressedSize);
    char* at = part.data.get();
    // Joined in index order, not in the order the threads finished. Each piece but the last ends
    // on a byte boundary, so plain concatenation gives one valid deflate stream.
    for (const DeflatedPiece& piece : pieces)
        at = std::copy(piece.data.get(), piece.data.get() + piece.size, at);
    return Deflated::kDone;
}

// Parts deflated one after another, each in pieces or, with libdeflate, in one call, several
// times faster than libzip's zlib.
class PartDeflater
{
public:
    // The options are kept by reference and must outlive the deflater.
    explicit PartDeflater(const DeflateOptions& options) : options_(options) {}

    // False with the reason, in words for the user, in error.
    bool Deflate(const std::string& name, const PartText& bytes, DeflatedPart& part,
                 std::string& error)
    {
        // Starts as kNoMemory so that a bad_alloc, caught below with nothing to do, is reported as
        // lack of memory.
        Deflated result = Deflated::kNoMemory;
        try {
            result = InPieces(bytes.size()) ? DeflateInPieces(bytes, options_, part)
                                            : DeflateWhole(bytes, part);
        } catch (const std::bad_alloc&) {
        }
        if (result != Deflated::kDone) {
            error = result == Deflated::kNoMemory ? kNoMemory
                                                  : "the part " + name + " cannot be compressed";
            return false;
        }
        part.size = bytes.size();
        part.crc = 0;
        // The checksum is that of the uncompressed bytes, as zip records it. Each view continues
        // from the previous value, so how the part is cut into pieces has no effect on it.
        bytes.Each(0, bytes.size(), [&](std::string_view view) {
            part.crc = libdeflate_crc32(part.crc, view.data(), view.size());
        });
        return true;
    }

private:
    bool InPieces(std::size_t size) const
    {
        // Pieces need a size that is not 0, fits zlib's uInt and goes into the part at least
        // twice. With pieces of 1000 bytes, a part of 1999 is deflated whole and one of 2000 in
        // two pieces. An explicit options_.pieces replaces the CPU test but not the size tests.
        return options_.pieceBytes > 0 && options_.pieceBytes <= std::numeric_limits<uInt>::max() &&
               size / 2 >= options_.pieceBytes && options_.pieces.value_or(UsableCpuCount() > 1);
    }

    Deflated DeflateWhole(const PartText& text, DeflatedPart& part)
    {
        // libdeflate takes the part in one piece.
        std::string joined;
        // A part in one piece is used where it lies; several pieces are joined first. The joined
        // string is declared outside the expression because the view points into it until
        // compression is done.
        const std::string_view bytes =
            text.pieces().size() == 1 ? text.pieces()[0] : (joined = Joined(text.pieces()));
        // Allocated at the first part that needs it and reused for later ones, so a save made
        // wholly in pieces does not allocate it.
        if (!compressor_)
            compressor_.reset(libdeflate_alloc_compressor(kLevel));
        if (!compressor_)
            return Deflated::kNoMemory;
        const std::size_t bound =
            libdeflate_deflate_compress_bound(compressor_.get(), bytes.size());
        part.data = std::make_unique_for_overwrite<char[]>(bound);
        part.compressedSize = libdeflate_deflate_compress(compressor_.get(), bytes.data(),
                                                          bytes.size(), part.data.get(), bound);
        return part.compressedSize != 0 ? Deflated::kDone : Deflated::kFailed;
    }

    // A reference, not a copy; compressor_ stays null until DeflateWhole runs.
    const DeflateOptions& options_;
    Compressor compressor_;
};

// A deflated part as libzip reads it: its stat names the method, sizes and checksum, so libzip
// copies the bytes as they are instead of compressing them again. The part outlives it.
struct DeflatedReader
{
    // Borrowed from the caller's list of deflated parts, which must stay in place until libzip has
    // written the archive.
    const DeflatedPart* part = nullptr;
    std::size_t at = 0;
    zip_error_t error;
};

// Answers libzip's commands on a DeflatedReader. Data is handed out front to back from reader->at,
// and opening again starts from the beginning. Seeking is not among the supported commands.
zip_int64_t DeflatedCallback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* reader = static_cast<DeflatedReader*>(state);
    const DeflatedPart& part = *reader->part;
    switch (command) {
    case ZIP_SOURCE_OPEN:
        reader->at = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        // Clipped to what is left, so at the end n is 0, which tells libzip that the data is over.
        std::size_t n = std::min<std::size_t>(length, part.compressedSize - reader->at);
        std::memcpy(data, part.data.get() + reader->at, n);
        reader->at += n;
        return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC |
                    ZIP_STAT_ENCRYPTION_METHOD;
        st->size = part.size;
        st->comp_size = part.compressedSize;
        st->comp_method = ZIP_CM_DEFLATE;
        st->encryption_method = ZIP_EM_NONE;
        st->crc = part.crc;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&reader->error, data, length);
    case ZIP_SOURCE_FREE:
        // libzip sends this when the source's last reference goes. It ends the reader that
        // DeflatedSource released, and state must not be touched afterwards.
        zip_error_fini(&reader->error);
        delete reader;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              -1);
    default:
        zip_error_set(&reader->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

zip_source_t* DeflatedSource(zip_t* archive, const DeflatedPart& part)
{
    // The unique_ptr owns the reader until the source exists. If creation fails libzip sends no
    // free command, so the reader is cleaned up here; once it succeeds, release hands the reader
    // to the source.
    auto reader = std::make_unique<DeflatedReader>();
    reader->part = &part;
    zip_error_init(&reader->error);
    zip_source_t* source = zip_source_function(archive, DeflatedCallback, reader.get());
    if (!source) {
        zip_error_fini(&reader->error);
        return nullptr;
    }
    reader.release();
    return source;
}

// Each part of the changes that has bytes, deflated, at the same place as its change.
bool DeflateChanges(const std::vector<PartChange>& changes, const DeflateOptions& options,
                    std::vector<DeflatedPart>& parts, std::string& error)
{
    PartDeflater deflater(options);
    // Sized once up front: index i matches changes[i], which Repack relies on, and removed parts
    // leave an empty entry. The entries do not move later, so sources can point at them.
    parts.resize(changes.size());
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const PartChange& change = changes[i];
        if (change.Removed())
            continue;
        // A change carries its data either as one string or as a list of pieces; both become
        // views, without copying the bytes.
        PartText text(change.bytes ? std::vector<std::string_view>{*change.bytes} : change.pieces);
        if (!deflater.Deflate(change.name, text, parts[i], error))
            return false;
    }
    return true;
}

} // namespace

std::optional<std::string> ZipParts(const std::vector<std::pair<std::string, std::string>>& parts,
                                    const DeflateOptions& deflate)
{
    zip_error_t zerr;
    zip_error_init(&zerr);
    zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, &zerr);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_TRUNCATE, &zerr) : nullptr;
    zip_error_fini(&zerr);
    if (!archive) {
        // A failed open does not take over the source, so it is still ours to free.
        if (source)
            zip_source_free(source);
        return std::nullopt;
    }
    // zip_close drops the archive's reference to the source. This extra one keeps the written
    // bytes readable afterwards, and is why each way out below frees the source once.
    zip_source_keep(source);
    PartDeflater deflater(deflate);
    // Full size from the start and declared outside the loop: libzip reads the deflated data
    // during zip_close, through pointers to these entries, so they must neither move nor go away
    // before that.
    std::vector<DeflatedPart> deflated(parts.size());
    bool ok = true;
    std::string error;
    for (std::size_t i = 0; ok && i < parts.size(); ++i) {
        zip_source_t* data =
            deflater.Deflate(parts[i].first, PartText({parts[i].second}), deflated[i], error)
                ? DeflatedSource(archive, deflated[i])
                : nullptr;
        ok = data && zip_file_add(archive, parts[i].first.c_str(), data, ZIP_FL_ENC_UTF_8) >= 0;
        // Once zip_file_add succeeds the archive owns the data source; when it fails the source is
        // still ours.
        if (!ok && data)
            zip_source_free(data);
    }
    if (!ok || zip_close(archive) != 0) {
        // A failed zip_close leaves the archive open, so it needs discarding just as after a
        // failed add.
        zip_discard(archive);
        zip_source_free(source);
        return std::nullopt;
    }
    std::string out;
    ok = ReadSource(source, out);
    zip_source_free(source);
    return ok ? std::optional<std::string>(std::move(out)) : std::nullopt;
}

std::unique_ptr<Package> Package::Open(const std::filesystem::path& path, std::string& error,
                                       const PackageLimits& limits, const DeflateOptions& deflate)
{
    // An early return below destroys the half-built package, and its destructor discards the
    // archive if one was opened.
    std::unique_ptr<Package> package(new Package());
    package->path_ = path;
    package->limits_ = limits;
    package->deflate_ = deflate;
    std::string readError;
    auto bytes = ReadWholeFile(path, limits.maxFileBytes, &readError);
    if (!bytes) {
        error = readError;
        return nullptr;
    }
    package->bytes_ = std::move(*bytes);
    std::string_view data = package->bytes_;
    // Tested before the zip signature so that an old or encrypted workbook gets a message of its
    // own instead of the general one for files that are not zip packages.
    if (StartsWith(data, std::string_view(kCfbMagic, 8))) {
        error = IsEncryptedCompoundFile(data)
                    ? "the workbook is protected with a password (encrypted) and cannot be read"
                    : std::string("this is an Excel 97-2003 workbook (.xls)") + kOnlyOoxml;
        return nullptr;
    }
    // The first signature starts an archive with entries; the second is the end record, which
    // comes first in an archive with none.
    if (!StartsWith(data, "PK\x03\x04") && !StartsWith(data, "PK\x05\x06")) {
        error = data.empty() ? "the file is empty"
                             : "the file is not an .xlsx or .xlsm workbook (not a zip package)";
        return nullptr;
    }
    if (!package->OpenArchive(error))
        return nullptr;
    zip_int64_t count = zip_get_num_entries(package->archive_, 0);
    // Checked before the loop, so that a directory of enormous length is refused without walking
    // through it.
    if (count < 0 || static_cast<std::uint64_t>(count) > limits.maxEntries) {
        error = "the workbook holds more parts than any workbook has";
        return nullptr;
    }
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(package->archive_, static_cast<zip_uint64_t>(i), 0, &st) == 0 &&
            (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
            error = "the workbook is protected with a password (encrypted) and cannot be read";
            return nullptr;
        }
    }
    if (package->Has("mimetype")) {
        std::string mime;
        // A mimetype part that cannot be read is no reason to refuse the file, so opening goes on.
        if (package->Read("mimetype", mime, error) &&
            StartsWith(mime, "application/vnd.oasis.opendocument")) {
            error = std::string("this is an OpenDocument spreadsheet (.ods)") + kOnlyOoxml;
            return nullptr;
        }
    }
    if (package->Has("xl/workbook.bin")) {
        error = std::string("this is a binary workbook (.xlsb)") + kOnlyOoxml;
        return nullptr;
    }
    // The failed read of mimetype allowed above may have left a message; it is wiped so that
    // success comes with an empty error.
    error.clear();
    return package;
}

Package::~Package()
{
    // Discard, not close: closing would try to write changes. The bytes that archive_ reads from
    // are released after this body has run.
    if (archive_)
        zip_discard(archive_);
}

bool Package::OpenArchive(std::string& error)
{
    zip_error_t zerr;
    zip_error_init(&zerr);
    // The 0 says that libzip borrows bytes_ and does not free it. While archive_ is open, the
    // string must therefore keep its memory and contents.
    zip_source_t* source = zip_source_buffer_create(bytes_.data(), bytes_.size(), 0, &zerr);
    if (!source) {
        error = "the workbook cannot be read (" + ZipMessage(&zerr) + ")";
        return false;
    }
    // ZIP_CHECKCONS makes libzip compare the local headers with the central directory. Save
    // depends on this test to notice a package whose headers do not agree.
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &zerr);
    if (!archive) {
        zip_source_free(source);
        error = "the workbook file is damaged or truncated (" + ZipMessage(&zerr) + ")";
        return false;
    }
    zip_error_fini(&zerr);
    // The old archive is given up only after the new one has opened, so a failure above leaves
    // archive_ as it was.
    if (archive_)
        zip_discard(archive_);
    archive_ = archive;
    return true;
}

std::optional<std::uint64_t> Package::Locate(std::string_view name) const
{
    std::string text(name);
    // Case is ignored in part names. The name is tried as written first, so an entry whose real
    // name contains a percent sign is found before any decoding; "a%20b.xml" is looked up as "a
    // b.xml" only if the first search fails.
    zip_int64_t index = zip_name_locate(archive_, text.c_str(), ZIP_FL_NOCASE);
    if (index < 0 && text.find('%') != std::string::npos)
        index = zip_name_locate(archive_, PercentDecoded(text).c_str(), ZIP_FL_NOCASE);
    if (index < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(index);
}

bool Package::Has(std::string_view name) const
{
    return Locate(name).has_value();
}

bool Package::SamePart(std::string_view a, std::string_view b) const
{
    // Compares the entries found, not the spellings, so names that differ in case or percent
    // encoding can be the same part. Two missing parts are not the same: the first must exist.
    const auto index = Locate(a);
    return index && index == Locate(b);
}

std::optional<std::size_t> Package::PartSize(std::string_view name) const
{
    auto index = Locate(name);
    zip_stat_t st;
    // The recorded, uncompressed size, read from the directory without inflating the part. Missing
    // parts and entries without a size both give no value.
    if (!index || zip_stat_index(archive_, *index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return std::nullopt;
    return static_cast<std::size_t>(st.size);
}

namespace {

// The index and inflated size of a part, within the limits.
bool StatPart(zip_t* archive, std::optional<std::uint64_t> index, std::string_view name,
              const PackageLimits& limits, std::size_t inflatedSoFar, std::size_t& size,
              std::string& error)
{
    if (!index) {
        error = "the part " + std::string(name) + " is missing";
        return false;
    }
    zip_stat_t st;
    if (zip_stat_index(archive, *index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        error = "the part " + std::string(name) + " cannot be read";
        return false;
    }
    // Refused on the recorded size, before the caller makes room for it. With a total limit of 100
    // and 70 already counted, a part of 40 is refused and one of 30 passes.
    if (st.size > limits.maxPartBytes || inflatedSoFar + st.size > limits.maxTotalInflated) {
        error = "the part " + std::string(name) + " inflates to " + std::to_string(st.size) +
                " bytes, more than a workbook part may hold";
        return false;
    }
    size = static_cast<std::size_t>(st.size);
    return true;
}

// Why a read of a part's data stopped: a checksum that does not match, data that does not
// inflate, or data that ends before the size recorded.
std::string ReadFailure(zip_file* file, zip_int64_t result)
{
    zip_error_t* zerr = zip_file_get_error(file);
    // A result of 0 is the end of the data, not an error of libzip's, so here it means that the
    // part stopped early.
    if (result == 0 || zip_error_code_zip(zerr) == ZIP_ER_OK)
        return "it is shorter than recorded";
    if (zip_error_code_zip(zerr) == ZIP_ER_CRC)
        return "its checksum does not match its contents";
    return zip_error_strerror(zerr);
}

} // namespace

PartReader::~PartReader()
{
    if (file_)
        zip_fclose(file_);
}

bool PartReader::Read(char* out, std::size_t n, std::size_t& got, std::string& error)
{
    // Asks for no more than the recorded size still allows: with 90 of 100 bytes done, a request
    // for 64 yields 10. At the end the call succeeds with got at 0, which a caller can use to
    // stop.
    n = std::min(n, size_ - done_);
    got = 0;
    // zip_fread may return less than asked for, so it is repeated until the request is filled.
    // done_ moves on only after success; after a failure got says how much did arrive.
    while (got < n) {
        zip_int64_t r = zip_fread(file_, out + got, n - got);
        if (r <= 0) {
            error = "the part " + name_ + " is damaged (" + ReadFailure(file_, r) + ")";
            return false;
        }
        got += static_cast<std::size_t>(r);
    }
    done_ += got;
    return true;
}

// Meant to be called once the recorded size has been read in full. With bytes still unread, r is
// set to 1 and the part is reported as differing in size.
bool PartReader::Finish(std::string& error)
{
    char extra = 0;
    // A part that inflates to more than its header says is a zip bomb or damage: stop here.
    // The checksum is checked only once the data ends, so a damaged part fails here too.
    zip_int64_t r = done_ == size_ ? zip_fread(file_, &extra, 1) : 1;
    if (r != 0) {
        error = "the part " + name_ + " is damaged (" +
                (r < 0 ? ReadFailure(file_, r) : "its size differs from the size recorded") + ")";
        return false;
    }
    return true;
}

std::unique_ptr<PartReader> Package::OpenReader(std::uint64_t index, std::string_view name,
                                                std::size_t size, std::string& error)
{
    std::unique_ptr<PartReader> reader(new PartReader());
    reader->file_ = zip_fopen_index(archive_, index, 0);
    if (!reader->file_) {
        error =
            "the part " + std::string(name) + " cannot be read (" + zip_strerror(archive_) + ")";
        return nullptr;
    }
    reader->name_ = name;
    reader->size_ = size;
    // Counted in full at opening, whether or not the caller reads to the end, and counted again if
    // the same part is opened again. The total limit in StatPart works on this sum.
    inflatedSoFar_ += size;
    return reader;
}

std::unique_ptr<PartReader> Package::OpenPart(std::string_view name, std::string& error)
{
    auto index = Locate(name);
    std::size_t size = 0;
    // StatPart also rejects a missing index, which is why the index can be dereferenced below.
    if (!StatPart(archive_, index, name, limits_, inflatedSoFar_, size, error))
        return nullptr;
    return OpenReader(*index, name, size, error);
}

namespace {

struct FreeDecompressor
{
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// Words for a libdeflate failure, as libzip words the same faults of a part read through it.
std::string InflateFailure(libdeflate_result result)
{
    if (result == LIBDEFLATE_SHORT_OUTPUT)
        return "it is shorter than recorded";
    if (result == LIBDEFLATE_INSUFFICIENT_SPACE)
        return "its size differs from the size recorded";
    // A libzip error is made up just to borrow its wording for damaged zlib data; ZipMessage
    // releases it.
    zip_error_t zerr;
    zip_error_init(&zerr);
    zip_error_set(&zerr, ZIP_ER_ZLIB, Z_DATA_ERROR);
    return ZipMessage(&zerr);
}

} // namespace

// Fills out, which must have room for size bytes, with the inflated part. If checksum is given and
// receives a value, comparing it is left to the caller; if it stays empty after success, the bytes
// have been checked here by way of PartReader::Finish.
bool Package::ReadWhole(std::uint64_t index, std::string_view name, std::size_t size, char* out,
                        std::string& error, std::optional<std::uint32_t>* checksum)
{
    if (checksum)
        checksum->reset();
    constexpr zip_uint64_t kNeeded = ZIP_STAT_COMP_METHOD | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC;
    zip_stat_t st;
    // A compressed size larger than the whole file cannot be true, and testing it here keeps it
    // from setting the size of the allocation below.
    if (zip_stat_index(archive_, index, 0, &st) != 0 || (st.valid & kNeeded) != kNeeded ||
        st.comp_method != ZIP_CM_DEFLATE || st.comp_size > bytes_.size()) {
        // Stored parts and other methods go through libzip.
        auto reader = OpenReader(index, name, size, error);
        std::size_t got = 0;
        return reader && reader->Read(out, size, got, error) && reader->Finish(error);
    }
    auto damaged = [&](const std::string& why) {
        error = "the part " + std::string(name) + " is damaged (" + why + ")";
        return false;
    };
    // The deflate stream as stored, inflated below in one call into exactly the recorded size.
    const auto compressedSize = static_cast<std::size_t>(st.comp_size);
    auto compressed = std::make_unique_for_overwrite<char[]>(compressedSize);
    // ZIP_FL_COMPRESSED hands over the stored deflate data as it is, so libzip neither inflates it
    // nor checks the checksum; both are done below.
    zip_file* file = zip_fopen_index(archive_, index, ZIP_FL_COMPRESSED);
    if (!file) {
        error =
            "the part " + std::string(name) + " cannot be read (" + zip_strerror(archive_) + ")";
        return false;
    }
    std::size_t got = 0;
    zip_int64_t r = 1;
    while (got < compressedSize &&
           (r = zip_fread(file, compressed.get() + got, compressedSize - got)) > 0)
        got += static_cast<std::size_t>(r);
    // The error belongs to the open file, so its words must be fetched before zip_fclose.
    std::string readFailure = got < compressedSize ? ReadFailure(file, r) : std::string();
    zip_fclose(file);
    if (got < compressedSize)
        return damaged(readFailure);
    // The route through libzip counts the part in OpenReader; this one does not pass there and has
    // to count it itself.
    inflatedSoFar_ += size;

    std::unique_ptr<libdeflate_decompressor, FreeDecompressor> inflater(
        libdeflate_alloc_decompressor());
    if (!inflater) {
        error = "not enough memory for the part " + std::string(name);
        return false;
    }
    // With no place given for the actual length, libdeflate demands exactly size bytes: fewer give
    // LIBDEFLATE_SHORT_OUTPUT and more give LIBDEFLATE_INSUFFICIENT_SPACE. out cannot be overrun
    // by a wrong recorded size.
    libdeflate_result result = libdeflate_deflate_decompress(inflater.get(), compressed.get(),
                                                             compressedSize, out, size, nullptr);
    if (result != LIBDEFLATE_SUCCESS)
        return damaged(InflateFailure(result));
    if (checksum) {
        *checksum = st.crc;
        return true;
    }
    if (libdeflate_crc32(0, out, size) != st.crc)
        return damaged("its checksum does not match its contents");
    return true;
}

bool Package::Read(std::string_view name, std::string& bytes, std::string& error)
{
    auto index = Locate(name);
    std::size_t size = 0;
    if (!StatPart(archive_, index, name, limits_, inflatedSoFar_, size, error))
        return false;
    // After a failure the string may hold zeros or part of the data, so bytes counts only when the
    // result is true.
    bytes.assign(size, '\0');
    return ReadWhole(*index, name, size, bytes.data(), error);
}

bool Package::Read(std::string_view name, PartBytes& bytes, std::string& error,
                   std::optional<std::uint32_t>* checksum)
{
    auto index = Locate(name);
    std::size_t size = 0;
    if (!StatPart(archive_, index, name, limits_, inflatedSoFar_, size, error))
        return false;
    // Not cleared first, since a successful read overwrites every byte; on failure the buffer is
    // dropped below, so that no undefined contents get out.
    bytes.data_ = std::make_unique_for_overwrite<char[]>(size);
    bytes.size_ = size;
    if (ReadWhole(*index, name, size, bytes.data_.get(), error, checksum))
        return true;
    bytes = PartBytes();
    return false;
}

// Splits the checksum of a large part into pieces that can be computed separately. bytes is a
// view, so the data must stay in place until Matches has run.
PieceChecksum::PieceChecksum(std::string_view bytes, std::uint32_t expected)
    : bytes_(bytes), expected_(expected)
{
    // Pieces large enough that joining them costs nothing next to computing them.
    constexpr std::size_t kPieceBytes = std::size_t(1) << 20;
    // One piece for every started MiB and at least one, so that an empty part still has a checksum
    // to compare.
    crcs_.resize(std::max<std::size_t>(1, (bytes.size() + kPieceBytes - 1) / kPieceBytes));
    done_.resize(crcs_.size());
}

void PieceChecksum::Compute(std::size_t piece)
{
    // The length is spread over the pieces, rounded up: 2621440 bytes make 3 pieces with a step of
    // 873814, the last holding 873812. Matches repeats this formula, and the two must stay alike
    // or the pieces are joined with wrong lengths.
    const std::size_t step = (bytes_.size() + crcs_.size() - 1) / crcs_.size();
    std::string_view part = bytes_.substr(std::min(bytes_.size(), piece * step), step);
    crcs_[piece] = libdeflate_crc32(0, part.data(), part.size());
    done_[piece] = 1;
}

// Computes the pieces nobody has computed yet, then joins them in order. Compute must not still be
// running on another thread for this object.
bool PieceChecksum::Matches()
{
    for (std::size_t k = 0; k < crcs_.size(); ++k) {
        if (!done_[k])
            Compute(k);
    }
    const std::size_t step = (bytes_.size() + crcs_.size() - 1) / crcs_.size();
    uLong crc = crcs_[0];
    for (std::size_t k = 1; k < crcs_.size(); ++k) {
        const std::size_t length =
            std::min(step, bytes_.size() - std::min(bytes_.size(), k * step));
        // Joining needs the length of the right-hand piece, since its bytes shift the checksum of
        // what comes before.
        crc = crc32_combine(crc, crcs_[k], static_cast<z_off_t>(length));
    }
    return crc == expected_;
}

bool Package::ReadBuffer(std::string_view name, PartBuffer& data, std::size_t& size,
                         std::string& error)
{
    auto index = Locate(name);
    if (!StatPart(archive_, index, name, limits_, inflatedSoFar_, size, error))
        return false;
    // Taken from pugixml's own allocator because ReadXml passes the buffer to a document, which
    // releases it with the matching function. The extra byte is for the terminating zero, which
    // size does not count.
    PartBuffer buffer(static_cast<char*>(pugi::get_memory_allocation_function()(size + 1)));
    if (!buffer) {
        error = "not enough memory for the part " + std::string(name);
        return false;
    }
    if (!ReadWhole(*index, name, size, buffer.get(), error))
        return false;
    buffer.get()[size] = '\0';
    // Handed over only when complete: on an earlier failure the caller's buffer is untouched.
    data = std::move(buffer);
    return true;
}

bool Package::ReadXml(std::string_view name, XmlPart& part, std::string& error)
{
    PartBuffer buffer;
    std::size_t size = 0;
    if (!ReadBuffer(name, buffer, size, error))
        return false;
    // Looked at before parsing, since the parser works in this very buffer and owns it afterwards.
    // WriteXml uses the flag to put the mark back.
    part.bom = size >= 3 && std::memcmp(buffer.get(), "\xEF\xBB\xBF", 3) == 0;
    // release gives the buffer to the document, which frees it also when parsing fails, so it must
    // not be freed here.
    pugi::xml_parse_result result = part.doc.load_buffer_inplace_own(
        buffer.release(), size, kXmlParseOptions, pugi::encoding_auto);
    return CheckParsed(result, part, name, error);
}

bool CheckParsed(const pugi::xml_parse_result& result, XmlPart& part, std::string_view name,
                 std::string& error)
{
    if (!result) {
        error = "the part " + std::string(name) + " is not well-formed XML (" +
                result.description() + " at byte " + std::to_string(result.offset) + ")";
        return false;
    }
    // Remembered so that WriteXml can write the part in the encoding it was read in.
    part.encoding = result.encoding;
    // A document type declaration can stand only at the top level, so the document's direct
    // children are enough to look through.
    for (pugi::xml_node node = part.doc.first_child(); node; node = node.next_sibling()) {
        if (node.type() == pugi::node_doctype) {
            error = "the part " + std::string(name) +
                    " carries a document type declaration, which workbooks never have";
            return false;
        }
    }
    if (!part.doc.document_element()) {
        error = "the part " + std::string(name) + " is empty";
        return false;
    }
    return true;
}

namespace {

// The package source with the changes, as new bytes; deflated holds the changed parts' data.
bool Repack(const std::string& source, const std::vector<PartChange>& changes,
            const std::vector<DeflatedPart>& deflated, bool rewriteHeaders, std::string& written,
            std::string& error)
{
    zip_error_t zerr;
    zip_error_init(&zerr);
    // The writable source gets a copy it owns: when libzip rewrites a buffer in place it may
    // keep and later free the original's memory.
    void* copy = std::malloc(source.size());
    if (!copy) {
        error = kNoMemory;
        return false;
    }
    std::memcpy(copy, source.data(), source.size());
    zip_source_t* buffer = zip_source_buffer_create(copy, source.size(), 1, &zerr);
    if (!buffer)
        std::free(copy);
    zip_t* archive = buffer ? zip_open_from_source(buffer, 0, &zerr) : nullptr;
    if (!archive) {
        if (buffer)
            zip_source_free(buffer);
        error = "the workbook cannot be rewritten (" + ZipMessage(&zerr) + ")";
        return false;
    }
    zip_error_fini(&zerr);
    // Keep the written bytes after the archive is closed.
    zip_source_keep(buffer);
    auto fail = [&](const std::string& what) {
        // The message is part of the archive, so it is put together before the archive is
        // discarded. The source then still has the reference kept above, which is freed last.
        error = what + " (" + zip_strerror(archive) + ")";
        zip_discard(archive);
        zip_source_free(buffer);
        return false;
    };
    if (rewriteHeaders) {
        zip_int64_t count = zip_get_num_entries(archive, 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_stat_t st;
            auto at = static_cast<zip_uint64_t>(i);
            // Setting an entry's time to the value it already has leaves its date alone but marks
            // the entry as changed, and that makes libzip write its header again.
            if (zip_stat_index(archive, at, 0, &st) == 0 && (st.valid & ZIP_STAT_MTIME) &&
                zip_file_set_mtime(archive, at, st.mtime, 0) != 0)
                return fail("the workbook cannot be rewritten");
        }
    }
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const PartChange& change = changes[i];
        // Looked up with the name as given, ignoring case but without the percent decoding that
        // Locate tries.
        zip_int64_t index = zip_name_locate(archive, change.name.c_str(), ZIP_FL_NOCASE);
        if (index < 0)
            return fail("the part " + change.name + " is missing");
        auto at = static_cast<zip_uint64_t>(index);
        if (change.Removed()) {
            if (zip_delete(archive, at) != 0)
                return fail("the part " + change.name + " cannot be removed");
            continue;
        }
        zip_source_t* data = DeflatedSource(archive, deflated[i]);
        if (!data || zip_file_replace(archive, at, data, 0) != 0) {
            // A source that was not accepted still belongs to this function; after a successful
            // replacement the archive frees it.
            if (data)
                zip_source_free(data);
            return fail("the part " + change.name + " cannot be replaced");
        }
        // "The default method" takes the source's own (deflate), also where the part was
        // stored before; libzip then copies the deflated bytes as they are.
        zip_set_file_compression(archive, at, ZIP_CM_DEFAULT, 0);
    }
    // The deflated data is read in this call, so the list of deflated parts must still be intact.
    // On success the archive is gone and must not be used again.
    if (zip_close(archive) != 0)
        return fail("the workbook cannot be written");
    bool ok = ReadSource(buffer, written);
    zip_source_free(buffer);
    if (!ok) {
        error = "the workbook cannot be written (the new package could not be read back)";
        return false;
    }
    return true;
}

} // namespace

// Writes the package as it was opened, with the changes applied. If the file on disk has changed
// since and replaceChanged is set, the other version is overwritten, not merged. On success bytes_
// and archive_ describe the saved file.
bool Package::Save(const std::vector<PartChange>& changes, std::string& error, bool replaceChanged,
                   bool* changedOnDisk)
{
    if (changedOnDisk)
        *changedOnDisk = false;
    std::string changeError;
    const bool changed = hosts::ChangedOnDisk(path_, bytes_, limits_.maxFileBytes, changeError);
    if (changed && !replaceChanged) {
        if (changedOnDisk)
            *changedOnDisk = true;
        error = std::move(changeError);
        return false;
    }
    // Written over a changed file, the package goes to disk even without changes of its own.
    if (changes.empty() && !changed)
        return true;

    // Entries before the first change are copied with their local headers as they were,
    // later ones get headers written from the directory. A writer whose headers do not
    // round-trip (SheetJS dates its entries 0) gets every header written afresh.
    std::vector<DeflatedPart> deflated;
    // Done before bytes_ is touched, so a failure here leaves the package as it was. The result
    // serves both attempts below, which would otherwise compress twice.
    if (!DeflateChanges(changes, deflate_, deflated, error))
        return false;
    std::string written;
    // Kept until the save is through: it is the source for both attempts and what the package
    // returns to on failure. archive_ goes on reading from it until OpenArchive replaces the
    // archive.
    std::string previous = std::move(bytes_);
    bool consistent = false;
    // The cheaper way is tried first, with headers copied. Fresh headers follow only if the result
    // does not reopen; a failure of Repack itself ends the save without a second attempt.
    for (bool rewriteHeaders : {false, true}) {
        if (!Repack(previous, changes, deflated, rewriteHeaders, written, error)) {
            bytes_ = std::move(previous);
            return false;
        }
        // The new package must open before it replaces the old file.
        bytes_ = std::move(written);
        std::string reopenError;
        if (OpenArchive(reopenError)) {
            consistent = true;
            break;
        }
    }
    std::string reopenError;
    // Nothing has been written to disk yet at this point. Restoring the old bytes and opening them
    // again makes the package usable as before.
    if (!consistent) {
        bytes_ = std::move(previous);
        OpenArchive(reopenError);
        error = "the workbook could not be written correctly; nothing was saved";
        return false;
    }
    std::error_code ec;
    // A symbolic link is followed, so that the file it points to gets the new contents and the
    // link is not replaced by a file. If the link cannot be resolved, the path is used as it is.
    std::filesystem::path target =
        std::filesystem::is_symlink(path_, ec) ? std::filesystem::canonical(path_, ec) : path_;
    if (ec)
        target = path_;
    std::string writeError;
    // The package already works on the new bytes here, so when writing fails both bytes_ and
    // archive_ have to go back, in this order, as OpenArchive reads bytes_.
    if (!WriteFileAtomically(target, bytes_, &writeError)) {
        bytes_ = std::move(previous);
        OpenArchive(reopenError);
        error = writeError;
        return false;
    }
    return true;
}

void AppendXml(const pugi::xml_document& doc, std::string& out)
{
    // Adds to out rather than replacing it. The output is UTF-8 whatever the document's source
    // encoding was, as the writer needs.
    CarriageReturnWriter writer(out);
    doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
}

std::string Joined(const std::vector<std::string_view>& pieces)
{
    std::size_t total = 0;
    for (std::string_view piece : pieces)
        total += piece.size();
    std::string out;
    // The total is reserved in advance so that a large part is not copied again and again while
    // the string grows.
    out.reserve(total);
    for (std::string_view piece : pieces)
        out += piece;
    return out;
}

void AppendNodeXml(const pugi::xml_node& node, std::string& out)
{
    // Writes the node itself with its whole subtree, also appending.
    CarriageReturnWriter writer(out);
    node.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
}

void AppendNodeText(const pugi::xml_node& node, std::string& out)
{
    // Takes the text directly below the node, plain and CDATA, in document order; text inside
    // child elements is left out.
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            out += child.value();
    }
}

void AppendStringItem(const pugi::xml_node& item, std::string& out)
{
    // Collects the text of a string item: a "t" directly below it, and the "t" of each run "r".
    // Two runs holding "ab" and "c" append "abc". Other children are passed over, so the phonetic
    // reading in "rPh" does not get mixed into the text.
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
    // The mark is written back where there was one, and for any encoding other than UTF-8, where a
    // reader needs it to tell the encoding.
    if (part.bom || part.encoding != pugi::encoding_utf8)
        flags |= pugi::format_write_bom;
    if (part.encoding == pugi::encoding_utf8) {
        CarriageReturnWriter writer(out);
        part.doc.save(writer, "", flags, part.encoding);
    } else {
        // The CR writer looks at single bytes, which is wrong for wider encodings: U+010D in
        // UTF-16 contains the byte 0x0D without being a CR. Such output therefore goes through
        // unchanged.
        StringWriter writer(out);
        part.doc.save(writer, "", flags, part.encoding);
    }
    return out;
}

bool HasLocalName(const pugi::xml_node& node, std::string_view local)
{
    // Compares what follows the first colon, so "x:row" and "row" both match "row", whatever
    // prefix the file's writer chose.
    const char* name = node.name();
    const char* colon = std::strchr(name, ':');
    return std::string_view(colon ? colon + 1 : name) == local;
}

std::string NamePrefix(const pugi::xml_node& node)
{
    const char* name = node.name();
    const char* colon = std::strchr(name, ':');
    // The colon is included: "x:row" gives "x:" and "row" gives an empty string, so a new
    // sibling's name is simply this result followed by the local name.
    return colon ? std::string(name, colon + 1) : std::string();
}

pugi::xml_attribute AttributeByLocalName(const pugi::xml_node& node, std::string_view local)
{
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        const char* name = a.name();
        const char* colon = std::strchr(name, ':');
        // Namespace declarations are skipped, since "xmlns:id" would otherwise match "id". The
        // first match in document order is returned, with or without a prefix; without a match the
        // attribute is empty and tests false.
        if (std::string_view(colon ? colon + 1 : name) == local &&
            std::string_view(name).substr(0, 6) != "xmlns:")
            return a;
    }
    return {};
}

std::string ResolvePartName(std::string_view sourcePart, std::string_view target)
{
    // A target starting with "/" counts from the package root, any other from the folder of the
    // source part. From "xl/worksheets/sheet1.xml", the target "../drawings/drawing1.xml" gives
    // "xl/drawings/drawing1.xml", while "/xl/styles.xml" gives "xl/styles.xml". The result has no
    // leading slash, as zip entry names have none.
    std::string joined;
    if (!target.empty() && target.front() == '/') {
        joined = std::string(target.substr(1));
    } else {
        std::size_t slash = sourcePart.rfind('/');
        joined = (slash == std::string_view::npos ? std::string()
                                                  : std::string(sourcePart.substr(0, slash + 1))) +
                 std::string(target);
    }
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (start <= joined.size()) {
        std::size_t end = joined.find('/', start);
        if (end == std::string::npos)
            end = joined.size();
        std::string segment = joined.substr(start, end - start);
        if (segment == "..") {
            // A ".." with nothing left to remove is ignored, so a target cannot climb above the
            // package root.
            if (!segments.empty())
                segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& segment : segments) {
        if (!out.empty())
            out += '/';
        out += segment;
    }
    return out;
}

std::string RelationshipsPartName(std::string_view part)
{
    // Puts "_rels/" before the file name and ".rels" after it: "xl/workbook.xml" gives
    // "xl/_rels/workbook.xml.rels". An empty part name gives "_rels/.rels", the relationships of
    // the package itself.
    std::size_t slash = part.rfind('/');
    std::string dir = slash == std::string_view::npos ? "" : std::string(part.substr(0, slash + 1));
    std::string file(slash == std::string_view::npos ? part : part.substr(slash + 1));
    return dir + "_rels/" + file + ".rels";
}

} // namespace velmora::xlsx
