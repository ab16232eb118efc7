// velmora-cli dump FILE [--columns K]: the records of a game data file as TSV.
#include "cli/commands.h"

#include "characters/character_list_file.h"
#include "common/atomic_file.h"
#include "common/text.h"
#include "items/item_list_file.h"
#include "preview/animation_list_file.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::cli {

namespace {

// Larger than any of the game's lists; keeps a stray huge file from exhausting memory.
constexpr std::size_t kMaxDumpBytes = std::size_t(1) << 30;

enum class DataFileKind { ItemList, CharacterList, AnimationList };

std::optional<DataFileKind> KindOf(const std::filesystem::path& file)
{
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == ".vkit")
        return DataFileKind::ItemList;
    if (ext == ".vkls")
        return DataFileKind::CharacterList;
    if (ext == ".vkal")
        return DataFileKind::AnimationList;
    return std::nullopt;
}

struct Dump
{
    std::vector<std::u16string> header;
    std::vector<std::vector<std::u16string>> rows;
    std::size_t recordBytes = 0;
    std::size_t trailingBytes = 0;
};

Dump DumpItemList(std::string_view bytes, int columns)
{
    Dump dump;
    for (int c = 0; c < columns; ++c)
        dump.header.emplace_back(ItemColumnName(c));
    auto contents = DecodeItemList(bytes, columns);
    dump.rows = std::move(contents.records);
    dump.recordBytes = ItemRecordBytes(columns);
    dump.trailingBytes = contents.trailingBytes;
    return dump;
}

Dump DumpCharacterList(std::string_view bytes)
{
    Dump dump;
    for (const auto& h : CharacterColumnHeaders())
        dump.header.emplace_back(h.caption);
    auto contents = DecodeCharacterList(bytes);
    for (const auto& r : contents.records) {
        std::vector<std::u16string> row{IntToText(r.idx), r.nameK, r.nameE};
        for (std::int32_t slot : r.slots)
            row.push_back(IntToText(slot));
        dump.rows.push_back(std::move(row));
    }
    dump.recordBytes = kCharacterRecordBytes;
    dump.trailingBytes = contents.trailingBytes;
    return dump;
}

Dump DumpAnimationList(std::string_view bytes)
{
    Dump dump;
    dump.header = {u"Index", u"FileName", u"FrameNums", u"Width", u"Height"};
    auto contents = DecodeAnimationList(bytes);
    for (const auto& r : contents.records)
        dump.rows.push_back({IntToText(r.index), r.fileName, IntToText(r.frameNums),
                             IntToText(r.width), IntToText(r.height)});
    dump.recordBytes = kAnimationRecordBytes;
    dump.trailingBytes = contents.trailingBytes;
    return dump;
}

void PrintTsvLine(const std::vector<std::u16string>& values)
{
    std::string line;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i != 0)
            line += '\t';
        line += EscapeForTsv(values[i]);
    }
    line += '\n';
    std::cout << line;
}

int RunDump(const std::string& fileName, std::optional<int> columns)
{
    const std::filesystem::path file = fileName;
    auto kind = KindOf(file);
    if (!kind) {
        std::cerr << "dump: " << fileName
                  << ": unknown kind of file; expected .vkit, .vkls or .vkal\n";
        return 1;
    }
    if (columns && *kind != DataFileKind::ItemList) {
        std::cerr << "dump: --columns applies to .vkit files only\n";
        return 1;
    }
    std::string error;
    auto bytes = ReadWholeFile(file, kMaxDumpBytes, &error);
    if (!bytes) {
        std::cerr << "dump: " << error << '\n';
        return 1;
    }
    Dump dump;
    switch (*kind) {
    case DataFileKind::ItemList:
        dump = DumpItemList(*bytes, columns.value_or(kItemColumnCount));
        break;
    case DataFileKind::CharacterList:
        dump = DumpCharacterList(*bytes);
        break;
    case DataFileKind::AnimationList:
        dump = DumpAnimationList(*bytes);
        break;
    }
    PrintTsvLine(dump.header);
    for (const auto& row : dump.rows)
        PrintTsvLine(row);
    std::cout.flush();
    if (dump.trailingBytes != 0)
        std::cerr << "dump: " << fileName << ": " << dump.trailingBytes
                  << " bytes after the last whole record (records are " << dump.recordBytes
                  << " bytes) were not printed\n";
    return 0;
}

} // namespace

void RegisterDumpCommand(CLI::App& app, int& status)
{
    auto* cmd = app.add_subcommand(
        "dump", "Print the records of a .vkit, .vkls or .vkal file as TSV on standard output");
    auto file = std::make_shared<std::string>();
    auto columns = std::make_shared<int>(kItemColumnCount);
    cmd->add_option("FILE", *file, "ItemList.vkit, CharList.vkls or AnimationList.vkal")
        ->required();
    auto* columnsOption =
        cmd->add_option("--columns", *columns,
                        "For .vkit: the item table's column count the file was written with "
                        "(its records hold the first K of the twenty fields); default 20")
            ->check(CLI::Range(1, kItemColumnCount));
    cmd->callback([&status, file, columns, columnsOption] {
        std::optional<int> k;
        if (columnsOption->count() != 0)
            k = *columns;
        status = RunDump(*file, k);
    });
}

} // namespace velmora::cli
