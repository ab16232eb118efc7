#include "xlsx_test_util.h"

#include "workbook/hosts/xlsx/xlsx_package.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include <zip.h>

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

        // libzip's own inflate checks the checksum once the data ends.
        zip_t* archive = zip_open((dir / "p.zip").c_str(), ZIP_RDONLY | ZIP_CHECKCONS, nullptr);
        ASSERT_TRUE(archive) << kind;
        zip_stat_t st;
        ASSERT_EQ(zip_stat(archive, kPart, 0, &st), 0);
        EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE) << kind;
        EXPECT_LT(st.comp_size, edited.size() / 2) << kind;
        zip_file_t* file = zip_fopen(archive, kPart, 0);
        ASSERT_TRUE(file);
        std::string bytes(edited.size() + 1, '\0');
        EXPECT_EQ(zip_fread(file, bytes.data(), bytes.size()),
                  static_cast<zip_int64_t>(edited.size()))
            << kind;
        bytes.resize(edited.size());
        EXPECT_TRUE(bytes == edited) << kind;
        zip_fclose(file);
        zip_discard(archive);

        auto reopened = Package::Open(dir / "p.zip", error);
        ASSERT_TRUE(reopened) << error;
        for (const Reader& reader : kReaders) {
            EXPECT_TRUE(reader.read(*reopened, bytes, error)) << kind << reader.name << error;
            EXPECT_TRUE(bytes == edited) << kind << " " << reader.name;
        }
    }
}

} // namespace
} // namespace velmora::xlsx::test
