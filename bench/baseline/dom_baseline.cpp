// The baseline of the whole-process comparison (bench/compare.py): what a plain reader of the
// item sheet does with libzip and a pugixml DOM, and nothing of Velmora.
//   dom_baseline read BOOK OUT        every cell's text of worksheet 1, one per line, into OUT
//   dom_baseline edit BOOK OUT N      that read, N cells of row 12 changed, and the workbook
//                                     saved as OUT with the other parts copied as they are
#include <pugixml.hpp>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

const char* const kSheet = "xl/worksheets/sheet1.xml";
const char* const kStrings = "xl/sharedStrings.xml";

std::optional<std::string> Inflate(zip_t* archive, const char* part)
{
    zip_stat_t st;
    if (zip_stat(archive, part, 0, &st) != 0)
        return std::nullopt;
    std::string bytes(st.size, '\0');
    zip_file_t* file = zip_fopen(archive, part, 0);
    if (!file)
        return std::nullopt;
    const auto read = zip_fread(file, bytes.data(), bytes.size());
    zip_fclose(file);
    if (read != static_cast<zip_int64_t>(bytes.size()))
        return std::nullopt;
    return bytes;
}

// A shared string's text: its <t>, or the <t> of each of its runs.
std::string StringItemText(pugi::xml_node si)
{
    if (auto t = si.child("t"))
        return t.text().get();
    std::string text;
    for (auto r : si.children("r"))
        text += r.child("t").text().get();
    return text;
}

struct Sheet
{
    std::string xml; // the DOM parses it in place
    pugi::xml_document doc;
    std::vector<std::string> strings;
};

bool Load(zip_t* archive, Sheet& sheet)
{
    std::string stringsXml;
    if (auto bytes = Inflate(archive, kStrings))
        stringsXml = std::move(*bytes);
    pugi::xml_document stringsDoc;
    if (!stringsXml.empty()) {
        if (!stringsDoc.load_buffer_inplace(stringsXml.data(), stringsXml.size()))
            return false;
        for (auto si : stringsDoc.child("sst").children("si"))
            sheet.strings.push_back(StringItemText(si));
    }
    auto xml = Inflate(archive, kSheet);
    if (!xml)
        return false;
    sheet.xml = std::move(*xml);
    return static_cast<bool>(sheet.doc.load_buffer_inplace(sheet.xml.data(), sheet.xml.size()));
}

std::string CellText(const Sheet& sheet, pugi::xml_node c)
{
    const char* type = c.attribute("t").value();
    if (std::strcmp(type, "s") == 0) {
        const auto i = c.child("v").text().as_ullong(~0ull);
        return i < sheet.strings.size() ? sheet.strings[i] : std::string();
    }
    if (std::strcmp(type, "inlineStr") == 0)
        return StringItemText(c.child("is"));
    return c.child("v").text().get();
}

int Read(const char* book, const char* out)
{
    int error = 0;
    zip_t* archive = zip_open(book, ZIP_RDONLY, &error);
    if (!archive)
        return 1;
    Sheet sheet;
    const bool loaded = Load(archive, sheet);
    zip_discard(archive);
    if (!loaded)
        return 1;
    std::string texts;
    for (auto row : sheet.doc.child("worksheet").child("sheetData").children("row"))
        for (auto c : row.children("c"))
            texts += CellText(sheet, c) + '\n';
    std::ofstream(out, std::ios::binary) << texts;
    return 0;
}

int Edit(const char* book, const char* out, int edits)
{
    {
        std::ifstream in(book, std::ios::binary);
        std::ofstream copy(out, std::ios::binary | std::ios::trunc);
        copy << in.rdbuf();
        if (!copy)
            return 1;
    }
    int error = 0;
    zip_t* archive = zip_open(out, 0, &error);
    if (!archive)
        return 1;
    Sheet sheet;
    if (!Load(archive, sheet)) {
        zip_discard(archive);
        return 1;
    }
    auto data = sheet.doc.child("worksheet").child("sheetData");
    auto row = data.find_child_by_attribute("row", "r", "12");
    int changed = 0;
    for (auto c = row.child("c"); c && changed < edits; c = c.next_sibling("c"), ++changed) {
        // A number written over whatever the cell held, as a field edit does.
        c.remove_attribute("t");
        while (c.first_child())
            c.remove_child(c.first_child());
        c.append_child("v").text().set(std::to_string(40 + changed).c_str());
    }
    struct Writer : pugi::xml_writer
    {
        std::string bytes;
        void write(const void* data, size_t size) override
        {
            bytes.append(static_cast<const char*>(data), size);
        }
    } writer;
    sheet.doc.save(writer, "", pugi::format_raw);
    // libzip frees the copy once the archive is written.
    void* bytes = std::malloc(writer.bytes.size());
    std::memcpy(bytes, writer.bytes.data(), writer.bytes.size());
    zip_source_t* source = zip_source_buffer(archive, bytes, writer.bytes.size(), 1);
    const auto index = zip_name_locate(archive, kSheet, 0);
    // zlib's default level, as Velmora and most writers deflate; libzip's own is the slowest.
    // (libzip 1.7 keeps the level only when asked for "the default method", which is deflate.)
    if (!source || index < 0 || zip_file_replace(archive, index, source, 0) != 0 ||
        zip_set_file_compression(archive, index, ZIP_CM_DEFAULT, 6) != 0) {
        zip_discard(archive);
        return 1;
    }
    return zip_close(archive) == 0 && changed == edits ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "read") == 0)
        return Read(argv[2], argv[3]);
    if (argc == 5 && std::strcmp(argv[1], "edit") == 0)
        return Edit(argv[2], argv[3], std::atoi(argv[4]));
    std::fprintf(stderr, "usage: dom_baseline read BOOK OUT | edit BOOK OUT EDITS\n");
    return 2;
}
