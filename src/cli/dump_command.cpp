// velmora-cli dump FILE [--columns K]: the records of a game data file as TSV.
#include "cli/commands.h"

#include "common/atomic_file.h"
#include "common/text.h"
#include "diff/data_tables.h"
#include "items/item_table.h"

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::cli {

namespace {

using diff::DataFileKind;

// The tab goes before each value but the first, so n values give n - 1 tabs and an empty value
// keeps its column.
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
    auto kind = diff::DataFileKindOf(file);
    if (!kind) {
        std::cerr << "dump: " << fileName
                  << ": unknown kind of file; expected .vkit, .vkls or .vkal\n";
        return 1;
    }
    // columns is empty unless the option was given, so even an explicit --columns 20 is refused
    // for the other kinds.
    if (columns && *kind != DataFileKind::ItemList) {
        std::cerr << "dump: --columns applies to .vkit files only\n";
        return 1;
    }
    const diff::DataFileFormat format = diff::FormatOf(*kind, columns.value_or(kItemColumnCount));
    // Records are printed as they are read, so a list of any size needs one record's memory;
    // the header waits for the file to open.
    bool started = false;
    // std::exchange returns the old value, so only the first call prints the header, whether a
    // record or the end of the read makes it.
    auto start = [&] {
        if (!std::exchange(started, true))
            PrintTsvLine(format.fields);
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
    // A file without records still gets its header; one that could not be opened prints nothing on
    // standard output.
    if (read)
        start();
    // Flushed first, so that on a shared terminal the records already printed stand before the
    // error message.
    std::cout.flush();
    if (!read) {
        std::cerr << "dump: " << error << '\n';
        return 1;
    }
    // Only a warning, the status stays 0. With records of 100 bytes, a file of 250 prints two and
    // reports 50 bytes.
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
    auto file = std::make_shared<std::string>();
    auto columns = std::make_shared<int>(kItemColumnCount);
    cmd->add_option("FILE", *file, "ItemList.vkit, CharList.vkls or AnimationList.vkal")
        ->required();
    auto* columnsOption =
        cmd->add_option("--columns", *columns,
                        "For .vkit: the item table's column count the file was written with "
                        "(its records hold the first K of the twenty fields); default 20")
            ->check(CLI::Range(1, kItemColumnCount));
    // The variable holds the default when the option is absent, so count() has to tell whether it
    // was given.
    cmd->callback([&status, file, columns, columnsOption] {
        std::optional<int> k;
        if (columnsOption->count() != 0)
            k = *columns;
        status = RunDump(*file, k);
    });
}

} // namespace velmora::cli
