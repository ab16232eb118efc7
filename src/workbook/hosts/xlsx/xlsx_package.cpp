// The package opened: the file read whole, refused when it is no Office Open XML package, and
// its parts found by name.
#include "workbook/hosts/xlsx/xlsx_package.h"

#include "common/atomic_file.h"
#include "workbook/hosts/xlsx/xlsx_zip.h"

#include <cstring>

#include <zip.h>

namespace velmora::xlsx {

namespace {

constexpr char kCfbMagic[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr char kOnlyOoxml[] = "; the built-in host opens .xlsx and .xlsm workbooks only";

// A text shorter than the prefix gives false, so an empty file passes through the signature tests
// below without a special case.
bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// A compound file is either a 97-2003 workbook or an encrypted Office Open XML package; the
// latter names its streams EncryptionInfo and EncryptedPackage (UTF-16 directory names).
bool IsEncryptedCompoundFile(std::string_view bytes)
{
    // Each character is followed by a zero byte, the little-endian UTF-16 form. The whole file is
    // searched for it, as the directory may lie anywhere in a compound file.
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

// "%20" becomes 2 * 16 + 0 = 32, a space. A "%" without two hex digits after it is kept, and the
// result is not decoded again: "%2520" gives "%20".
std::string PercentDecoded(std::string_view name)
{
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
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

} // namespace

// The tests run from cheap to costly: the first bytes, then the archive, then its entries. Each
// refusal sets error and returns null, and the destructor releases whatever was opened by then.
std::unique_ptr<Package> Package::Open(const std::filesystem::path& path, std::string& error,
                                       const PackageLimits& limits, const DeflateOptions& deflate)
{
    // The constructor is private, which std::make_unique could not reach.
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
    if (StartsWith(data, std::string_view(kCfbMagic, 8))) {
        error = IsEncryptedCompoundFile(data)
                    ? "the workbook is protected with a password (encrypted) and cannot be read"
                    : std::string("this is an Excel 97-2003 workbook (.xls)") + kOnlyOoxml;
        return nullptr;
    }
    // The second signature is the end record with which a zip package without entries begins.
    if (!StartsWith(data, "PK\x03\x04") && !StartsWith(data, "PK\x05\x06")) {
        error = data.empty() ? "the file is empty"
                             : "the file is not an .xlsx or .xlsm workbook (not a zip package)";
        return nullptr;
    }
    if (!package->OpenArchive(error))
        return nullptr;
    zip_int64_t count = zip_get_num_entries(package->archive_, 0);
    // The negative count is tested first, since the cast would turn it into a huge number.
    if (count < 0 || static_cast<std::uint64_t>(count) > limits.maxEntries) {
        error = "the workbook holds more parts than any workbook has";
        return nullptr;
    }
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        // The valid bits say which fields libzip filled in; an entry that does not report its
        // encryption is passed over here. A single encrypted entry refuses the workbook.
        if (zip_stat_index(package->archive_, static_cast<zip_uint64_t>(i), 0, &st) == 0 &&
            (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
            error = "the workbook is protected with a password (encrypted) and cannot be read";
            return nullptr;
        }
    }
    if (package->Has("mimetype")) {
        std::string mime;
        // A mimetype part that cannot be read does not refuse the workbook; the reason Read may
        // have left is cleared before the package is returned.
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
    error.clear();
    return package;
}

Package::~Package()
{
    // Discarding closes the archive without writing. It happens before the members are destroyed,
    // while bytes_, which the archive reads from, still exists.
    if (archive_)
        zip_discard(archive_);
}

bool Package::OpenArchive(std::string& error)
{
    zip_error_t zerr;
    zip_error_init(&zerr);
    // The 0 leaves the memory with the package: libzip reads straight from bytes_, so the string
    // must not change or move while the archive is open.
    zip_source_t* source = zip_source_buffer_create(bytes_.data(), bytes_.size(), 0, &zerr);
    if (!source) {
        error = "the workbook cannot be read (" + ZipMessage(&zerr) + ")";
        return false;
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &zerr);
    if (!archive) {
        // libzip takes over the source only when the open succeeds; after a failure it is still
        // ours to free.
        zip_source_free(source);
        error = "the workbook file is damaged or truncated (" + ZipMessage(&zerr) + ")";
        return false;
    }
    zip_error_fini(&zerr);
    // The former archive goes only once the new one is open, so a failure leaves archive_ as it
    // was.
    if (archive_)
        zip_discard(archive_);
    archive_ = archive;
    return true;
}

// The name is tried as written first, so that an entry with a real "%" in its name is found, and
// decoded only after that: "xl/my%20sheet.xml" then finds "xl/my sheet.xml". The index holds only
// for the archive now open.
std::optional<std::uint64_t> Package::Locate(std::string_view name) const
{
    std::string text(name);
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
    const auto index = Locate(a);
    // Two names that both find nothing are not the same part, hence the test of index before the
    // comparison.
    return index && index == Locate(b);
}

std::optional<std::size_t> Package::PartSize(std::string_view name) const
{
    auto index = Locate(name);
    zip_stat_t st;
    // Nothing is inflated for this. A part that is missing and one whose size libzip does not
    // report both give nothing, so a caller cannot tell them apart.
    if (!index || zip_stat_index(archive_, *index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return std::nullopt;
    return static_cast<std::size_t>(st.size);
}

std::optional<std::uint32_t> Package::PartChecksum(std::string_view name) const
{
    auto index = Locate(name);
    zip_stat_t st;
    if (!index || zip_stat_index(archive_, *index, 0, &st) != 0 || !(st.valid & ZIP_STAT_CRC))
        return std::nullopt;
    return st.crc;
}

} // namespace velmora::xlsx
