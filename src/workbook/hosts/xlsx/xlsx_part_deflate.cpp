// Parts deflated for a save: in pieces by zlib on several threads, joined into one stream, or in
// one call of libdeflate; and a new package of given parts.
#include "workbook/hosts/xlsx/xlsx_part_deflate.h"

#include "common/parallel.h"
#include "workbook/hosts/xlsx/xlsx_zip.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include <libdeflate.h>
#include <zlib.h>

namespace velmora::xlsx {

namespace {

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
        auto at = std::upper_bound(starts_.begin(), starts_.end(), begin);
        for (std::size_t k = std::size_t(at - starts_.begin()) - 1;
             k < pieces_.size() && starts_[k] < end; ++k) {
            const std::size_t from = std::max(begin, starts_[k]) - starts_[k];
            const std::size_t to = std::min(end, starts_[k] + pieces_[k].size()) - starts_[k];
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
        auto grown = std::make_unique_for_overwrite<char[]>(bytes);
        std::copy(data.get(), data.get() + size, grown.get());
        data = std::move(grown);
        room = bytes;
    }
};

Deflated DeflatePiece(const PartText& text, std::size_t begin, std::size_t end, int level,
                      DeflatedPiece& out)
{
    z_stream stream{};
    int status = deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    if (status != Z_OK)
        return status == Z_MEM_ERROR ? Deflated::kNoMemory : Deflated::kFailed;
    std::unique_ptr<z_stream, EndDeflate> ending(&stream);
    constexpr std::size_t kWindow = 32768;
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
            stream.next_out = reinterpret_cast<Bytef*>(out.data.get()) + out.size;
            stream.avail_out = static_cast<uInt>(
                std::min<std::size_t>(out.room - out.size, std::numeric_limits<uInt>::max()));
            status = deflate(&stream, flush);
            out.size = stream.total_out;
            if (status != Z_OK && status != Z_BUF_ERROR && status != Z_STREAM_END)
                return false;
            // Room left and yet no progress: nothing more will come of calling again.
            const bool stuck = status == Z_BUF_ERROR && stream.avail_out > 0;
            if (flush == Z_NO_FLUSH && stream.avail_in == 0)
                return true;
            if (flush == Z_FINISH && status == Z_STREAM_END)
                return true;
            if (flush == Z_SYNC_FLUSH && stream.avail_out > 0)
                return true; // through, or (stuck) through already
            if (stuck)
                return false;
        }
    };
    bool ok = true;
    text.Each(begin, end, [&](std::string_view view) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(view.data()));
        stream.avail_in = static_cast<uInt>(view.size());
        ok = ok && run(Z_NO_FLUSH);
    });
    if (!ok || !run(end == text.size() ? Z_FINISH : Z_SYNC_FLUSH))
        return Deflated::kFailed;
    return Deflated::kDone;
}

// libdeflate cannot continue a stream, zlib can: the pieces on several threads, then joined.
Deflated DeflateInPieces(const PartText& bytes, const DeflateOptions& options, DeflatedPart& part)
{
    const std::size_t pieceBytes = options.pieceBytes;
    const std::size_t count = (bytes.size() + pieceBytes - 1) / pieceBytes;
    std::vector<DeflatedPiece> pieces(count);
    std::vector<Deflated> results(count, Deflated::kFailed);
    // A thread that does not start leaves its pieces to the others; each result says whether
    // its piece was done.
    InParallel(count, true, [&](std::size_t k) {
        try {
            results[k] =
                DeflatePiece(bytes, k * pieceBytes, std::min(bytes.size(), (k + 1) * pieceBytes),
                             options.pieceLevel, pieces[k]);
        } catch (const std::bad_alloc&) {
            results[k] = Deflated::kNoMemory;
        }
        return results[k] == Deflated::kDone;
    });
    for (Deflated result : {Deflated::kNoMemory, Deflated::kFailed}) {
        if (std::find(results.begin(), results.end(), result) != results.end())
            return result;
    }
    part.compressedSize = 0;
    for (const DeflatedPiece& piece : pieces)
        part.compressedSize += piece.size;
    part.data = std::make_unique_for_overwrite<char[]>(part.compressedSize);
    char* at = part.data.get();
    for (const DeflatedPiece& piece : pieces)
        at = std::copy(piece.data.get(), piece.data.get() + piece.size, at);
    return Deflated::kDone;
}

// Parts deflated one after another, each in pieces or, with libdeflate, in one call, several
// times faster than libzip's zlib.
class PartDeflater
{
public:
    explicit PartDeflater(const DeflateOptions& options) : options_(options) {}

    // False with the reason, in words for the user, in error.
    bool Deflate(const std::string& name, const PartText& bytes, DeflatedPart& part,
                 std::string& error)
    {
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
        bytes.Each(0, bytes.size(), [&](std::string_view view) {
            part.crc = libdeflate_crc32(part.crc, view.data(), view.size());
        });
        return true;
    }

private:
    bool InPieces(std::size_t size) const
    {
        return options_.pieceBytes > 0 && options_.pieceBytes <= std::numeric_limits<uInt>::max() &&
               size / 2 >= options_.pieceBytes && options_.pieces.value_or(UsableCpuCount() > 1);
    }

    Deflated DeflateWhole(const PartText& text, DeflatedPart& part)
    {
        // libdeflate takes the part in one piece.
        std::string joined;
        const std::string_view bytes =
            text.pieces().size() == 1 ? text.pieces()[0] : (joined = Joined(text.pieces()));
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

    const DeflateOptions& options_;
    Compressor compressor_;
};

// A deflated part as libzip reads it: its stat names the method, sizes and checksum, so libzip
// copies the bytes as they are instead of compressing them again. The part outlives it.
struct DeflatedReader
{
    const DeflatedPart* part = nullptr;
    std::size_t at = 0;
    zip_error_t error;
};

zip_int64_t DeflatedCallback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* reader = static_cast<DeflatedReader*>(state);
    const DeflatedPart& part = *reader->part;
    switch (command) {
    case ZIP_SOURCE_OPEN:
        reader->at = 0;
        return 0;
    case ZIP_SOURCE_READ: {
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

} // namespace

zip_source_t* DeflatedSource(zip_t* archive, const DeflatedPart& part)
{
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

bool DeflateChanges(const std::vector<PartChange>& changes, const DeflateOptions& options,
                    std::vector<DeflatedPart>& parts, std::string& error)
{
    PartDeflater deflater(options);
    parts.resize(changes.size());
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const PartChange& change = changes[i];
        if (change.Removed())
            continue;
        PartText text(change.bytes ? std::vector<std::string_view>{*change.bytes} : change.pieces);
        if (!deflater.Deflate(change.name, text, parts[i], error))
            return false;
    }
    return true;
}

std::optional<std::string> ZipParts(const std::vector<std::pair<std::string, std::string>>& parts,
                                    const DeflateOptions& deflate)
{
    zip_error_t zerr;
    zip_error_init(&zerr);
    zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, &zerr);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_TRUNCATE, &zerr) : nullptr;
    zip_error_fini(&zerr);
    if (!archive) {
        if (source)
            zip_source_free(source);
        return std::nullopt;
    }
    zip_source_keep(source);
    PartDeflater deflater(deflate);
    std::vector<DeflatedPart> deflated(parts.size());
    bool ok = true;
    std::string error;
    for (std::size_t i = 0; ok && i < parts.size(); ++i) {
        zip_source_t* data =
            deflater.Deflate(parts[i].first, PartText({parts[i].second}), deflated[i], error)
                ? DeflatedSource(archive, deflated[i])
                : nullptr;
        ok = data && zip_file_add(archive, parts[i].first.c_str(), data, ZIP_FL_ENC_UTF_8) >= 0;
        if (!ok && data)
            zip_source_free(data);
    }
    if (!ok || zip_close(archive) != 0) {
        zip_discard(archive);
        zip_source_free(source);
        return std::nullopt;
    }
    std::string out;
    ok = ReadSource(source, out);
    zip_source_free(source);
    return ok ? std::optional<std::string>(std::move(out)) : std::nullopt;
}

} // namespace velmora::xlsx
