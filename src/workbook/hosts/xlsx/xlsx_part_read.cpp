// A part's bytes: inflated in one call by libdeflate or a block at a time through libzip, within
// the limits, checked against the size and checksum recorded; parsed where it is XML.
#include "workbook/hosts/xlsx/xlsx_package.h"

#include "workbook/hosts/xlsx/xlsx_zip.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zip.h>
#include <zlib.h>

namespace velmora::xlsx {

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
    // The size has to be recorded: callers allocate by it and hold the inflated data to it.
    if (zip_stat_index(archive, *index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        error = "the part " + std::string(name) + " cannot be read";
        return false;
    }
    // The limits are held against the recorded size, before memory is taken or anything is
    // inflated. The first test bounds st.size before it goes into the sum with the parts counted
    // so far.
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
    // A result of 0 is the end of the data, which sets no error, so the error code alone would not
    // explain it.
    if (result == 0 || zip_error_code_zip(zerr) == ZIP_ER_OK)
        return "it is shorter than recorded";
    if (zip_error_code_zip(zerr) == ZIP_ER_CRC)
        return "its checksum does not match its contents";
    return zip_error_strerror(zerr);
}

} // namespace

PartReader::~PartReader()
{
    // The file is null when OpenReader fails to open the part and drops the reader it has just
    // made.
    if (file_)
        zip_fclose(file_);
}

// Reads up to n bytes, looping because libzip may give fewer than asked for. The request is cut to
// what is left of the recorded size, so got may be below n on success, and is 0 once the part is
// used up. A failed read leaves done_ where it was.
bool PartReader::Read(char* out, std::size_t n, std::size_t& got, std::string& error)
{
    n = std::min(n, size_ - done_);
    got = 0;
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

// To be called once Read has given out all the recorded bytes; before that it fails without
// reading. The one byte asked for past the end must not come: a result of 0 means that the data
// ended there and passed libzip's checksum test.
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
    // Counted in full on opening, not as bytes are read, so parts open at the same time count
    // together against the total.
    inflatedSoFar_ += size;
    return reader;
}

std::unique_ptr<PartReader> Package::OpenPart(std::string_view name, std::string& error)
{
    auto index = Locate(name);
    std::size_t size = 0;
    // StatPart fails on an empty index, so the index is dereferenced below only when the part was
    // found.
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
    zip_error_t zerr;
    zip_error_init(&zerr);
    zip_error_set(&zerr, ZIP_ER_ZLIB, Z_DATA_ERROR);
    return ZipMessage(&zerr);
}

} // namespace

// Inflates a whole part into out, which must have room for size bytes, the size StatPart gave. A
// caller that passes checksum takes over the last test: on success a value there is the recorded
// checksum, not yet compared with the bytes, while an empty one means that libzip has compared it
// already.
bool Package::ReadWhole(std::uint64_t index, std::string_view name, std::size_t size, char* out,
                        std::string& error, std::optional<std::uint32_t>* checksum)
{
    // Emptied first, so that neither a failure nor the libzip route below leaves a value from an
    // earlier part.
    if (checksum)
        checksum->reset();
    constexpr zip_uint64_t kNeeded = ZIP_STAT_COMP_METHOD | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC;
    zip_stat_t st;
    // The one-call route needs the method, the compressed size and the checksum all recorded. The
    // last test bounds the buffer allocated for the compressed data by bytes_.size().
    if (zip_stat_index(archive_, index, 0, &st) != 0 || (st.valid & kNeeded) != kNeeded ||
        st.comp_method != ZIP_CM_DEFLATE || st.comp_size > bytes_.size()) {
        // Stored parts and other methods go through libzip.
        auto reader = OpenReader(index, name, size, error);
        std::size_t got = 0;
        // Finish is needed even though Read gave every byte: the checksum is compared only at the
        // end of the data.
        return reader && reader->Read(out, size, got, error) && reader->Finish(error);
    }
    auto damaged = [&](const std::string& why) {
        error = "the part " + std::string(name) + " is damaged (" + why + ")";
        return false;
    };
    // The deflate stream as stored, inflated below in one call into exactly the recorded size.
    const auto compressedSize = static_cast<std::size_t>(st.comp_size);
    auto compressed = std::make_unique_for_overwrite<char[]>(compressedSize);
    // With this flag libzip hands out the raw deflate data, so inflating it and checking the
    // contents are left to the code below.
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
    // Worded before the file is closed, because the error belongs to the open file.
    std::string readFailure = got < compressedSize ? ReadFailure(file, r) : std::string();
    zip_fclose(file);
    if (got < compressedSize)
        return damaged(readFailure);
    inflatedSoFar_ += size;

    std::unique_ptr<libdeflate_decompressor, FreeDecompressor> inflater(
        libdeflate_alloc_decompressor());
    if (!inflater) {
        error = "not enough memory for the part " + std::string(name);
        return false;
    }
    // With null for the actual size, libdeflate succeeds only if the output is exactly size bytes:
    // less is a short output, more is insufficient space, and InflateFailure words the two apart.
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
    // Sized before the part is inflated, so the string holds the part's contents only when the
    // call returns true.
    bytes.assign(size, '\0');
    return ReadWhole(*index, name, size, bytes.data(), error);
}

// Again marks a part that was counted on an earlier read, so that its size is not added twice.
// With a total limit of 100 MB and a 60 MB part, a second read counted in the usual way would come
// to 120 MB and be refused.
bool Package::Read(std::string_view name, PartBytes& bytes, std::string& error,
                   std::optional<std::uint32_t>* checksum, bool again)
{
    auto index = Locate(name);
    std::size_t size = 0;
    if (!StatPart(archive_, index, name, limits_, again ? 0 : inflatedSoFar_, size, error))
        return false;
    // Left unset, unlike the string above, which is filled with zeros first: inflating writes
    // every byte anyway.
    bytes.data_ = std::make_unique_for_overwrite<char[]>(size);
    bytes.size_ = size;
    // ReadWhole adds the size on either route, so the total is kept here and put back after a
    // repeated read, failed or not.
    const std::size_t counted = inflatedSoFar_;
    const bool read = ReadWhole(*index, name, size, bytes.data_.get(), error, checksum);
    if (again)
        inflatedSoFar_ = counted;
    if (read)
        return true;
    bytes = PartBytes();
    return false;
}

// The bytes have no defined value until the caller writes them.
PartBytes PartBytes::ForOverwrite(std::size_t size)
{
    PartBytes bytes;
    bytes.data_ = std::make_unique_for_overwrite<char[]>(size);
    bytes.size_ = size;
    return bytes;
}

// ISA-L's inflate streams about as fast as libdeflate inflates in one call (zlib's streaming
// inflate takes about 2.5 times as long), and computes the checksum on the way.
struct PartStream::State
{
    inflate_state inflate;
};

namespace {

// Stream allocates the input buffer at this size and Fill reads at most this much into it, so both
// must use the same constant.
constexpr std::size_t kStreamInputBytes = std::size_t(64) << 10;

} // namespace

PartStream::~PartStream()
{
    if (file_)
        zip_fclose(file_);
}

// Refills the input only when the inflater has used it up, because next_in points into the same
// buffer and a refill would overwrite unread bytes. With no compressed data left it still returns
// true: the inflater may hold output it has not given out yet.
bool PartStream::Fill()
{
    inflate_state& s = state_->inflate;
    if (s.avail_in > 0 || compressedLeft_ == 0)
        return true;
    const std::size_t want = std::min(kStreamInputBytes, compressedLeft_);
    std::size_t got = 0;
    while (got < want) {
        zip_int64_t r = zip_fread(file_, in_.get() + got, want - got);
        if (r <= 0)
            return false;
        got += static_cast<std::size_t>(r);
    }
    compressedLeft_ -= got;
    s.next_in = reinterpret_cast<std::uint8_t*>(in_.get());
    s.avail_in = static_cast<std::uint32_t>(got);
    return true;
}

// Gives up to n bytes, cut to what is left of the recorded size. A stream that ends early is no
// failure here: got is just smaller, and Finish finds that done_ falls short of size_.
bool PartStream::Read(char* out, std::size_t n, std::size_t& got)
{
    got = 0;
    n = std::min(n, size_ - done_);
    inflate_state& s = state_->inflate;
    while (got < n && !ended_) {
        if (!Fill())
            return false;
        // ISA-L counts its output room in 32 bits, so a larger request is met in several rounds.
        const std::size_t room = std::min<std::size_t>(n - got, UINT32_MAX);
        s.next_out = reinterpret_cast<std::uint8_t*>(out + got);
        s.avail_out = static_cast<std::uint32_t>(room);
        const std::uint32_t inBefore = s.avail_in;
        if (isal_inflate(&s) != ISAL_DECOMP_OK)
            return false;
        const std::size_t made = room - s.avail_out;
        got += made;
        ended_ = s.block_state == ISAL_BLOCK_FINISH;
        // Without this test a cut-off stream would loop for ever: no output, no input used and
        // none left to fetch.
        if (!ended_ && made == 0 && s.avail_in == inBefore && compressedLeft_ == 0)
            return false; // the data ends before the stream does
    }
    done_ += got;
    return true;
}

bool PartStream::Finish()
{
    // Exactly the size recorded: the stream ends there, with nothing more to give.
    char extra[64];
    std::size_t more = 0;
    inflate_state& s = state_->inflate;
    // All the recorded bytes can be out before the inflater has seen the end of the stream, for
    // instance when an empty last block follows. It runs on into the spare buffer until the end,
    // and a single byte landing there is a failure.
    while (!ended_) {
        if (!Fill())
            return false;
        s.next_out = reinterpret_cast<std::uint8_t*>(extra);
        s.avail_out = sizeof extra;
        const std::uint32_t inBefore = s.avail_in;
        if (isal_inflate(&s) != ISAL_DECOMP_OK)
            return false;
        more += sizeof extra - s.avail_out;
        ended_ = s.block_state == ISAL_BLOCK_FINISH;
        if (more > 0 || (!ended_ && s.avail_in == inBefore && compressedLeft_ == 0))
            return false;
    }
    return done_ == size_ && more == 0 && s.crc == expected_;
}

// Null stands for every reason not to stream, a part that is not deflated as well as one that is
// absent, too large or impossible to open, and no message is passed on. It does not by itself mean
// damage.
std::unique_ptr<PartStream> Package::Stream(std::string_view name)
{
    auto index = Locate(name);
    std::size_t size = 0;
    std::string ignored;
    if (!StatPart(archive_, index, name, limits_, inflatedSoFar_, size, ignored))
        return nullptr;
    constexpr zip_uint64_t kNeeded = ZIP_STAT_COMP_METHOD | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC;
    zip_stat_t st;
    if (zip_stat_index(archive_, *index, 0, &st) != 0 || (st.valid & kNeeded) != kNeeded ||
        st.comp_method != ZIP_CM_DEFLATE || st.comp_size > bytes_.size())
        return nullptr;
    std::unique_ptr<PartStream> stream(new PartStream());
    stream->file_ = zip_fopen_index(archive_, *index, ZIP_FL_COMPRESSED);
    if (!stream->file_)
        return nullptr;
    stream->state_ = std::make_unique<PartStream::State>();
    isal_inflate_init(&stream->state_->inflate);
    // Raw deflate data without a gzip header, but with the gzip CRC-32 of the output computed,
    // which is the checksum zip records. Set after the init call, which resets the field.
    stream->state_->inflate.crc_flag = ISAL_GZIP_NO_HDR;
    stream->in_ = std::make_unique_for_overwrite<char[]>(kStreamInputBytes);
    stream->size_ = size;
    stream->compressedLeft_ = static_cast<std::size_t>(st.comp_size);
    stream->expected_ = st.crc;
    inflatedSoFar_ += size;
    return stream;
}

PieceChecksum::PieceChecksum(std::string_view bytes, std::uint32_t expected)
    : bytes_(bytes), expected_(expected)
{
    // Pieces large enough that joining them costs nothing next to computing them.
    constexpr std::size_t kPieceBytes = std::size_t(1) << 20;
    // Rounded up and at least one: 2.5 MiB makes 3 pieces, and no bytes make 1, so that Matches
    // can always start from the first.
    crcs_.resize(std::max<std::size_t>(1, (bytes.size() + kPieceBytes - 1) / kPieceBytes));
    done_.resize(crcs_.size());
}

// Pieces can be computed in any order, each filling its own slot. The step is shared out evenly
// rather than being 1 MiB: 2621440 bytes in 3 pieces give a step of 873814, with 873812 left for
// the last.
void PieceChecksum::Compute(std::size_t piece)
{
    const std::size_t step = (bytes_.size() + crcs_.size() - 1) / crcs_.size();
    std::string_view part = bytes_.substr(std::min(bytes_.size(), piece * step), step);
    crcs_[piece] = libdeflate_crc32(0, part.data(), part.size());
    done_[piece] = 1;
}

// Computes the pieces nobody has asked for yet, then joins them all, so it holds whether Compute
// ran for all of them or none.
bool PieceChecksum::Matches()
{
    for (std::size_t k = 0; k < crcs_.size(); ++k) {
        if (!done_[k])
            Compute(k);
    }
    // Must be the same step as in Compute, or the lengths joined would not be those the checksums
    // were taken over.
    const std::size_t step = (bytes_.size() + crcs_.size() - 1) / crcs_.size();
    uLong crc = crcs_[0];
    for (std::size_t k = 1; k < crcs_.size(); ++k) {
        const std::size_t length =
            std::min(step, bytes_.size() - std::min(bytes_.size(), k * step));
        // zlib joins two checksums from the length of the second alone, so the pieces must be
        // taken in order. libdeflate and zlib compute the same CRC-32, which lets them be mixed.
        crc = crc32_combine(crc, crcs_[k], static_cast<z_off_t>(length));
    }
    return crc == expected_;
}

// Reads a part into memory that pugixml can take over. The caller's data is replaced only on
// success, though size is set as soon as the part is found within the limits.
bool Package::ReadBuffer(std::string_view name, PartBuffer& data, std::size_t& size,
                         std::string& error)
{
    auto index = Locate(name);
    if (!StatPart(archive_, index, name, limits_, inflatedSoFar_, size, error))
        return false;
    // Taken from pugixml's own allocator because ReadXml gives the buffer away and pugixml frees
    // it with the matching function. The extra byte holds the terminating zero.
    PartBuffer buffer(static_cast<char*>(pugi::get_memory_allocation_function()(size + 1)));
    if (!buffer) {
        error = "not enough memory for the part " + std::string(name);
        return false;
    }
    if (!ReadWhole(*index, name, size, buffer.get(), error))
        return false;
    buffer.get()[size] = '\0';
    data = std::move(buffer);
    return true;
}

bool Package::ReadXml(std::string_view name, XmlPart& part, std::string& error)
{
    PartBuffer buffer;
    std::size_t size = 0;
    if (!ReadBuffer(name, buffer, size, error))
        return false;
    // Looked at before parsing: the next call gives the buffer away and parses it in place.
    part.bom = size >= 3 && std::memcmp(buffer.get(), "\xEF\xBB\xBF", 3) == 0;
    // From here pugixml owns the buffer, even when parsing fails, and the document's strings point
    // into it.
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
    part.encoding = result.encoding;
    // Only the top level is walked, since XML allows a document type declaration nowhere but
    // before the root element.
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
} // namespace velmora::xlsx
