#include "xlsx_test_util.h"

#include "workbook/hosts/xlsx/xlsx_package.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <zip.h>
#include <isa-l/igzip_lib.h>
#include <zlib.h>

namespace velmora::xlsx::test {
namespace {

constexpr char kPart[] = "xl/data.xml";

// Large enough to span many blocks of a streamed read; written back unchanged by WriteXml.
std::string DataXml()
{
    std::string xml = "<data>";
    for (int i = 0; i < 20000; ++i)
        xml += "<v>" + std::to_string(i * 7919 % 100003) + "</v>";
    return xml + "</data>";
}

// Every way a part is read whole or streamed, each giving the bytes it got.
struct Reader
{
    const char* name;
    std::function<bool(Package&, std::string&, std::string&)> read;
};

const Reader kReaders[] = {
    {"Read", [](Package& p, std::string& bytes,
                std::string& error) { return p.Read(kPart, bytes, error); }},
    {"Read without clearing",
     [](Package& p, std::string& bytes, std::string& error) {
         PartBytes data;
         if (!p.Read(kPart, data, error))
             return false;
         bytes = data.view();
         return true;
     }},
    // The checksum left to the reader, as a scanned sheet leaves it.
    {"Read, checked after",
     [](Package& p, std::string& bytes, std::string& error) {
         PartBytes data;
         std::optional<std::uint32_t> checksum;
         if (!p.Read(kPart, data, error, &checksum))
             return false;
         bytes = data.view();
         if (checksum && !PieceChecksum(bytes, *checksum).Matches()) {
             error = "the part xl/data.xml is damaged (its checksum does not match its contents)";
             return false;
         }
         return true;
     }},
    {"ReadBuffer",
     [](Package& p, std::string& bytes, std::string& error) {
         PartBuffer data;
         std::size_t size = 0;
         if (!p.ReadBuffer(kPart, data, size, error))
             return false;
         EXPECT_EQ(data.get()[size], '\0');
         bytes.assign(data.get(), size);
         return true;
     }},
    {"ReadXml",
     [](Package& p, std::string& bytes, std::string& error) {
         XmlPart part;
         if (!p.ReadXml(kPart, part, error))
             return false;
         bytes = WriteXml(part);
         return true;
     }},
    {"OpenPart",
     [](Package& p, std::string& bytes, std::string& error) {
         auto reader = p.OpenPart(kPart, error);
         if (!reader)
             return false;
         bytes.assign(reader->size(), '\0');
         for (std::size_t at = 0, got = 0; at < bytes.size(); at += got) {
             if (!reader->Read(bytes.data() + at, 4096, got, error))
                 return false;
         }
         return reader->Finish(error);
     }},
};

// A package whose one part is stored rather than deflated.
std::string StoredZip(const std::string& name, const std::string& bytes)
{
    zip_error_t zerr;
    zip_error_init(&zerr);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &zerr);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &zerr);
    zip_source_keep(target);
    zip_source_t* data = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    zip_int64_t index = zip_file_add(archive, name.c_str(), data, 0);
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    std::string out;
    if (zip_close(archive) == 0) {
        zip_stat_t st;
        zip_source_stat(target, &st);
        zip_source_open(target);
        out.resize(st.size);
        zip_source_read(target, out.data(), st.size);
        zip_source_close(target);
    }
    zip_source_free(target);
    zip_error_fini(&zerr);
    return out;
}

// The part as a deflated entry and as a stored one.
std::vector<std::pair<const char*, std::string>> Packages(const std::string& xml)
{
    return {{"deflated", MakeZip({{kPart, xml}})}, {"stored", StoredZip(kPart, xml)}};
}

std::uint32_t HeaderField(const std::string& zip, std::size_t offset)
{
    std::uint32_t value = 0;
    std::memcpy(&value, &zip[zip.find("PK\x03\x04") + offset], 4);
    return value;
}

// Read once, the part is as written; read again, it passes the total allowed to inflate. The
// total counts every way of reading, stored parts too.
TEST(Package, EveryReaderGetsThePartWithinTheInflatedTotal)
{
    const std::string xml = DataXml();
    for (const auto& [kind, zip] : Packages(xml)) {
        TempDir dir;
        WriteFile(dir / "p.zip", zip);
        PackageLimits limits;
        limits.maxTotalInflated = xml.size() * 3 / 2;
        for (const Reader& reader : kReaders) {
            std::string error, bytes;
            auto package = Package::Open(dir / "p.zip", error, limits);
            ASSERT_TRUE(package) << error;
            EXPECT_TRUE(reader.read(*package, bytes, error)) << kind << reader.name << error;
            EXPECT_TRUE(bytes == xml) << kind << " " << reader.name;
            EXPECT_FALSE(reader.read(*package, bytes, error)) << kind << " " << reader.name;
            EXPECT_NE(error.find("more than a workbook part may hold"), std::string::npos)
                << kind << " " << reader.name << ": " << error;
        }
    }
}

// Whichever way a damaged part is read, it fails, in the same words where they can be.
TEST(Package, ADamagedPartFailsEveryReader)
{
    const std::string zip = MakeZip({{kPart, DataXml()}});
    const std::uint32_t crc = HeaderField(zip, 14), packed = HeaderField(zip, 18),
                        size = HeaderField(zip, 22);
    const std::size_t data =
        zip.find("PK\x03\x04") + 30 + std::strlen(kPart) + (HeaderField(zip, 28) & 0xFFFF);
    struct Case
    {
        const char* name;
        std::function<void(std::string&)> damage;
        const char* reason; // null where streamed and whole reads word it differently
    } cases[] = {
        {"checksum", [&](std::string& z) { PatchHeaders(z, kPart, 14, 16, crc ^ 1); },
         "its checksum does not match its contents"},
        {"recorded size too small", [&](std::string& z) { PatchHeaders(z, kPart, 22, 24, 1000); },
         "its size differs from the size recorded"},
        {"recorded size too large",
         [&](std::string& z) { PatchHeaders(z, kPart, 22, 24, size + 100); },
         "it is shorter than recorded"},
        // The first block's type 3 is reserved.
        {"invalid block", [&](std::string& z) { z[data] = '\x07'; }, "data error"},
        {"compressed data cut short",
         [&](std::string& z) { PatchHeaders(z, kPart, 18, 20, packed / 2); }, nullptr},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::string damaged = zip;
        c.damage(damaged);
        WriteFile(dir / "p.zip", damaged);
        for (const Reader& reader : kReaders) {
            std::string error;
            auto package = Package::Open(dir / "p.zip", error);
            ASSERT_TRUE(package) << c.name << ": " << error;
            std::string bytes;
            EXPECT_FALSE(reader.read(*package, bytes, error)) << c.name << " " << reader.name;
            EXPECT_NE(error.find("the part xl/data.xml is damaged ("), std::string::npos)
                << c.name << " " << reader.name << ": " << error;
            if (c.reason) {
                EXPECT_NE(error.find(c.reason), std::string::npos)
                    << c.name << " " << reader.name << ": " << error;
            }
        }
    }
}

// Joined from pieces computed in any order, on any threads, or left to the end, the checksum is
// the whole part's; a byte changed in any piece fails it.
TEST(Package, AChecksumInPiecesIsTheWholePartsChecksum)
{
    constexpr std::size_t kMiB = std::size_t(1) << 20;
    for (std::size_t size : {std::size_t(0), std::size_t(1), kMiB, kMiB + 1, 3 * kMiB + 12345}) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i * 2654435761u >> 13);
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(size)));
        PieceChecksum backwards(bytes, crc);
        for (std::size_t k = backwards.pieces(); k-- > 0;)
            backwards.Compute(k);
        EXPECT_TRUE(backwards.Matches()) << size;
        PieceChecksum threaded(bytes, crc);
        std::vector<std::thread> threads;
        for (std::size_t k = 1; k < threaded.pieces(); k += 2)
            threads.emplace_back([&threaded, k] { threaded.Compute(k); });
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_TRUE(threaded.Matches()) << size; // the even pieces on this thread
        EXPECT_FALSE(PieceChecksum(bytes, crc ^ 1).Matches()) << size;
        for (std::size_t at = 0; size > 0 && at < size; at += kMiB) {
            std::string changed = bytes;
            changed[at] ^= 1;
            EXPECT_FALSE(PieceChecksum(changed, crc).Matches()) << size << " at " << at;
        }
    }
}

// A saved part as another reader finds it, libzip's own inflate checking the checksum once the
// data ends, and as the package's every reader finds it.
void ExpectSavedPart(const std::filesystem::path& path, const std::string& expected,
                     const std::string& label)
{
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, nullptr);
    ASSERT_TRUE(archive) << label;
    zip_stat_t st;
    ASSERT_EQ(zip_stat(archive, kPart, 0, &st), 0);
    EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE) << label;
    EXPECT_LT(st.comp_size, expected.size() / 2) << label;
    zip_file_t* file = zip_fopen(archive, kPart, 0);
    ASSERT_TRUE(file);
    std::string bytes(expected.size() + 1, '\0');
    EXPECT_EQ(zip_fread(file, bytes.data(), bytes.size()),
              static_cast<zip_int64_t>(expected.size()))
        << label;
    bytes.resize(expected.size());
    EXPECT_TRUE(bytes == expected) << label;
    zip_fclose(file);
    zip_discard(archive);

    std::string error;
    auto reopened = Package::Open(path, error);
    ASSERT_TRUE(reopened) << error;
    for (const Reader& reader : kReaders) {
        EXPECT_TRUE(reader.read(*reopened, bytes, error)) << label << reader.name << error;
        EXPECT_TRUE(bytes == expected) << label << " " << reader.name;
    }
}

// Saved parts are deflated beforehand and copied by libzip as they are: another reader must
// find them whole, with the right checksum, as must the package itself.
TEST(Package, ASavedPartReadsBackAsWritten)
{
    const std::string xml = DataXml();
    const std::string edited = "<data><v>edited</v>" + xml.substr(6);
    for (const auto& [kind, zip] : Packages(xml)) {
        TempDir dir;
        WriteFile(dir / "p.zip", zip);
        std::string error;
        auto package = Package::Open(dir / "p.zip", error);
        ASSERT_TRUE(package) << error;
        ASSERT_TRUE(package->Save({{kPart, edited}}, error)) << kind << error;
        ExpectSavedPart(dir / "p.zip", edited, kind);
    }
}

// Rows of differing numbers and names, exactly size bytes, so that matches reach across the
// edges of pieces.
std::string RowsXml(std::size_t size)
{
    static const char* const kNames[] = {"rusty dagger", "steel sword", "oak staff", "iron helm",
                                         "wind ring"};
    std::string xml = "<data>";
    for (int r = 1;; ++r) {
        std::string row = "<row r=\"" + std::to_string(r) + "\"><c><v>" +
                          std::to_string(r * 7919 % 100003) + "</v></c><c><is><t>" + kNames[r % 5] +
                          " " + std::to_string(r * 31 % 977) + "</t></is></c></row>";
        if (xml.size() + row.size() + 7 > size)
            break;
        xml += row;
    }
    xml.append(size - 7 - xml.size(), ' ');
    return xml + "</data>";
}

// ISA-L's deflate stream of bytes in one call at the pieces' level.
std::size_t OneStreamSize(const std::string& bytes)
{
    std::vector<std::uint8_t> level(ISAL_DEF_LVL3_DEFAULT);
    std::string out(bytes.size() + bytes.size() / 16 + 1024, '\0');
    isal_zstream stream;
    isal_deflate_init(&stream);
    stream.level = static_cast<std::uint32_t>(DeflateOptions().pieceLevel);
    stream.level_buf = level.data();
    stream.level_buf_size = static_cast<std::uint32_t>(level.size());
    stream.end_of_stream = 1;
    stream.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<std::uint32_t>(bytes.size());
    stream.next_out = reinterpret_cast<std::uint8_t*>(out.data());
    stream.avail_out = static_cast<std::uint32_t>(out.size());
    EXPECT_EQ(isal_deflate(&stream), COMP_OK);
    EXPECT_EQ(stream.internal_state.state, ZSTATE_END);
    return stream.total_out;
}

// A large part is deflated in pieces, each primed with the bytes before it and all joined into
// one stream: every reader gets the part back, and it is hardly larger than one stream.
TEST(Package, APartSavedInPiecesReadsBackAsWritten)
{
    constexpr std::size_t kPiece = 64 << 10;
    const struct
    {
        const char* name;
        std::size_t size;
        std::size_t pieceBytes;
        bool inPieces;
    } cases[] = {
        {"pieces that do not divide the part", 300000, kPiece, true},
        {"a part of whole pieces", 3 * kPiece, kPiece, true},
        {"the smallest part in pieces", 2 * kPiece, kPiece, true},
        {"a part short of two pieces", 2 * kPiece - 1, kPiece, false},
        {"the usual piece", 700000, DeflateOptions().pieceBytes, true},
    };
    for (const auto& c : cases) {
        const std::string xml = RowsXml(c.size);
        std::map<bool, std::string> stored; // by whether pieces were allowed
        for (bool pieces : {true, false}) {
            const std::string label = std::string(c.name) + (pieces ? ", in pieces" : ", whole");
            TempDir dir;
            WriteFile(dir / "p.zip", MakeZip({{kPart, "<data/>"}}));
            std::string error;
            DeflateOptions options;
            options.pieceBytes = c.pieceBytes;
            options.pieces = pieces;
            auto package = Package::Open(dir / "p.zip", error, {}, options);
            ASSERT_TRUE(package) << error;
            ASSERT_TRUE(package->Save({{kPart, xml}}, error)) << label << error;
            ExpectSavedPart(dir / "p.zip", xml, label);
            stored[pieces] = ZipEntries(dir / "p.zip", true)[kPart];
        }
        EXPECT_EQ(stored[true] != stored[false], c.inPieces) << c.name;
        if (c.inPieces) {
            EXPECT_LE(stored[true].size(), OneStreamSize(xml) * 101 / 100) << c.name;
        }
    }
}

// A part given as pieces of itself, the way a sheet hands over its rows written in place: cut
// so that the deflate's pieces and the window each is primed with span several of them.
TEST(Package, APartGivenInPiecesSavesAsTheWholeDoes)
{
    const std::string xml = RowsXml(300000);
    std::vector<std::string_view> cut;
    const std::size_t sizes[] = {1, 5, 33000, 70000, 2, 40000, 0, 9};
    for (std::size_t at = 0, k = 0; at < xml.size(); ++k) {
        const std::size_t size = std::min(sizes[k % std::size(sizes)], xml.size() - at);
        cut.push_back(std::string_view(xml).substr(at, size));
        at += size;
    }
    for (bool pieces : {true, false}) {
        const std::string label = pieces ? "in pieces" : "whole";
        TempDir dir;
        WriteFile(dir / "p.zip", MakeZip({{kPart, "<data/>"}}));
        std::string error;
        DeflateOptions options;
        options.pieceBytes = 64 << 10;
        options.pieces = pieces;
        auto package = Package::Open(dir / "p.zip", error, {}, options);
        ASSERT_TRUE(package) << error;
        std::vector<PartChange> changes(1);
        changes[0].name = kPart;
        changes[0].pieces = cut;
        ASSERT_TRUE(package->Save(changes, error)) << label << error;
        ExpectSavedPart(dir / "p.zip", xml, label);
    }
}

} // namespace
} // namespace velmora::xlsx::test
