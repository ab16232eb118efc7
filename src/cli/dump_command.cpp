// velmora-cli dump FILE [--columns K]: the records of a game data file as TSV.
#include "cli/commands.h"

#include "characters/character_list_file.h"
#include "common/atomic_file.h"
#include "common/text.h"
#include "items/item_list_file.h"
#include "preview/animation_list_file.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::cli {

namespace {

enum class DataFileKind { ItemList, CharacterList, AnimationList };

// Judges by the extension alone and never opens the file. The extension is lower-cased first, so
// "ITEMLIST.VKIT" counts as an item list.
std::optional<DataFileKind> KindOf(const std::filesystem::path& file)
{
    std::string ext = file.extension().string();
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a plain char above 127 can be.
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

// How one kind of list is printed: its field names, its record size and one record as cells.
struct DumpFormat
{
    std::vector<std::u16string> header;
    std::size_t recordBytes = 0;
    std::function<std::vector<std::u16string>(std::string_view record)> cells;
};

// Decodes a single record with the list's own decoder.
template <typename Decode> auto OnlyRecord(std::string_view record, Decode decode)
{
    // Moves the record out of the decoder's temporary result before that is destroyed. front()
    // needs at least one record, so the caller must pass the bytes of one whole record.
    return std::move(decode(record).records.front());
}

DumpFormat FormatOf(DataFileKind kind, int columns)
{
    DumpFormat format;
    switch (kind) {
    case DataFileKind::ItemList:
        // A file written with fewer columns has shorter records. With K = 3 the header holds three
        // names and the record size is ItemRecordBytes(3); a K that differs from the file's own
        // would cut it at the wrong places from the first record on.
        for (int c = 0; c < columns; ++c)
            format.header.emplace_back(ItemColumnName(c));
        format.recordBytes = ItemRecordBytes(columns);
        format.cells = [columns](std::string_view record) {
            return OnlyRecord(record, [columns](std::string_view bytes) {
                return DecodeItemList(bytes, columns);
            });
        };
        break;
    case DataFileKind::CharacterList:
        for (const auto& h : CharacterColumnHeaders())
            format.header.emplace_back(h.caption);
        format.recordBytes = kCharacterRecordBytes;
        format.cells = [](std::string_view record) {
            const CharacterRecord r = OnlyRecord(record, DecodeCharacterList);
            std::vector<std::u16string> row{IntToText(r.idx), r.nameK, r.nameE};
            // One cell per slot follows the three leading cells, so the row lines up with the
            // header only while CharacterColumnHeaders lists idx, both names and the slots in this
            // order.
            for (std::int32_t slot : r.slots)
                row.push_back(IntToText(slot));
            return row;
        };
        break;
    case DataFileKind::AnimationList:
        format.header = {u"Index", u"FileName", u"FrameNums", u"Width", u"Height"};
        format.recordBytes = kAnimationRecordBytes;
        format.cells = [](std::string_view record) {
            const AnimationRecord r = OnlyRecord(record, DecodeAnimationList);
            return std::vector<std::u16string>{IntToText(r.index), r.fileName,
                                               IntToText(r.frameNums), IntToText(r.width),
                                               IntToText(r.height)};
        };
        break;
    }
    return format;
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
    // Refused even when the given value equals the default, because `columns` is set only when the
    // option was typed.
    if (columns && *kind != DataFileKind::ItemList) {
        std::cerr << "dump: --columns applies to .vkit files only\n";
        return 1;
    }
    const DumpFormat format = FormatOf(*kind, columns.value_or(kItemColumnCount));
    // Records are printed as they are read, so a list of any size needs one record's memory;
    // the header waits for the file to open.
    bool started = false;
    // Prints the header at most once: the first call finds `started` false and sets it, later
    // calls find it true and do nothing.
    auto start = [&] {
        if (!std::exchange(started, true))
            PrintTsvLine(format.header);
    };
    std::string error;
    std::size_t trailingBytes = 0;
    const bool read = ReadRecords(
        file, format.recordBytes,
        [&](std::string_view record) {
            start();
            PrintTsvLine(format.cells(record));
        },
        trailingBytes, &error);
    // A readable file without a single whole record never reached the callback, so its header is
    // printed here. A file that could not be opened gets no header at all.
    if (read)
        start();
    // Flushed before anything goes to standard error, so that the rows already printed come before
    // the message when both streams share a terminal.
    std::cout.flush();
    if (!read) {
        std::cerr << "dump: " << error << '\n';
        return 1;
    }
    // Leftover bytes are only reported; the status stays 0, since the whole records before them
    // were printed.
    if (trailingBytes != 0)
        std::cerr << "dump: " << fileName << ": " << trailingBytes
                  << " bytes after the last whole record (records are " << format.recordBytes
                  << " bytes) were not printed\n";
    return 0;
}

} // namespace

void RegisterDumpCommand(CLI::App& app, int& status)
{
    auto* cmd = app.add_subcommand(
        "dump", "Print the records of a .vkit, .vkls or .vkal file as TSV on standard output");
    // The option values are shared with the callback, which CLI11 runs during parsing, after this
    // function has returned; plain locals would be gone by then.
    auto file = std::make_shared<std::string>();
    auto columns = std::make_shared<int>(kItemColumnCount);
    cmd->add_option("FILE", *file, "ItemList.vkit, CharList.vkls or AnimationList.vkal")
        ->required();
    auto* columnsOption =
        cmd->add_option("--columns", *columns,
                        "For .vkit: the item table's column count the file was written with "
                        "(its records hold the first K of the twenty fields); default 20")
            ->check(CLI::Range(1, kItemColumnCount));
    // `status` is captured by reference, so the caller's variable must outlive the parse.
    cmd->callback([&status, file, columns, columnsOption] {
        std::optional<int> k;
        // The value alone cannot tell a typed "--columns 20" from the default, so the option's
        // count decides.
        if (columnsOption->count() != 0)
            k = *columns;
        status = RunDump(*file, k);
    });
}

} // namespace velmora::cli
