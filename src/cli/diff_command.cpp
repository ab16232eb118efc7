// velmora-cli diff OLD NEW: two workbooks or two data files compared item by item; with
// --textconv FILE, a file's records as text for a version-control system's own diff.
#include "cli/commands.h"

#include "cli/compare_files.h"
#include "cli/item_session.h"
#include "common/text.h"
#include "diff/compare.h"
#include "diff/report.h"
#include "diff/workbook_tables.h"

#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace velmora::cli {

namespace {

struct DiffArgs : FileOptions
{
    std::vector<std::string> files;
    std::string format = "text";
    std::string itemsWorkbook;
    std::string itemsSheet = "1";
    bool textconv = false;
    // Subversion's external diff passes labels for the two sides, and -u.
    std::vector<std::string> labels;
    bool unified = false;
};

// A file's tables: a workbook's item and image tables, or a data file's records.
struct Side
{
    // ReadSide fills one of the two: table when the kind of data file is known, book otherwise.
    // Readers must choose by the same kind.
    diff::WorkbookTables book;
    diff::RecordTable table;
};

// Prints its own reason on failure, so a caller only has to turn false into status 2.
bool ReadSide(ItemSession& session, const std::string& file,
              const std::optional<diff::DataFileKind>& kind, const DiffArgs& args, Side& side)
{
    if (kind) {
        diff::DataFileRead read = diff::ReadDataTable(file, *kind, args.columns);
        if (!read.table) {
            std::cerr << "diff: " << read.error << '\n';
            return false;
        }
        side.table = std::move(*read.table);
        return true;
    }
    std::string error;
    if (!diff::ReadWorkbookTables(session.core.link, session.messages, file, args.sheet,
                                  side.book, error)) {
        std::cerr << "diff: " << error << '\n';
        return false;
    }
    return true;
}

int RunTextconv(ItemSession& session, const DiffArgs& args)
{
    const std::string& file = args.files.front();
    // The --name comes first, so it decides the kind even when the file's own name has another
    // extension.
    const auto kind = DataKindOf({args.name, file});
    Side side;
    if (!ReadSide(session, file, kind, args, side))
        return 2;
    if (kind) {
        diff::WriteRecords(std::cout, side.table, nullptr);
        return 0;
    }
    // The sheet names go into the text too, so that a renamed or reordered worksheet shows up in a
    // diff although the records are equal.
    std::cout << "# worksheets:";
    for (const auto& name : side.book.sheetNames)
        std::cout << ' ' << EscapeForTsv(name);
    std::cout << "; items from worksheet " << side.book.itemSheet << '\n';
    diff::WriteRecords(std::cout, side.book.items, nullptr);
    if (side.book.imagesRead)
        diff::WriteRecords(std::cout, side.book.images, nullptr);
    return 0;
}

int RunDiff(const DiffArgs& args)
{
    // The argument checks below return 2 directly, before any file is read. Once reading has
    // begun, each return passes its status through session.Finish, whose result is the exit
    // status.
    ItemSession session;
    if (args.textconv) {
        if (args.files.size() != 1) {
            std::cerr << "diff: --textconv takes one file\n";
            return 2;
        }
        return session.Finish(RunTextconv(session, args));
    }
    if (args.files.size() != 2) {
        std::cerr << "diff: two files are needed, OLD and NEW\n";
        return 2;
    }
    // One kind serves both sides, so a workbook is never compared with a data file. After --name,
    // NEW is asked before OLD: with old.tmp and new.vkls, new.vkls decides.
    const auto kind = DataKindOf({args.name, args.files[1], args.files[0]});
    Side sides[2];
    for (int i = 0; i < 2; ++i)
        if (!ReadSide(session, args.files[i], kind, args, sides[i]))
            return session.Finish(2);
    std::string names[2] = {args.files[0], args.files[1]};
    // Labels replace the file names from the left. A single -L renames OLD and leaves NEW its
    // path; a third label is ignored.
    for (std::size_t i = 0; i < args.labels.size() && i < 2; ++i)
        names[i] = args.labels[i];
    const diff::Comparison comparison =
        kind ? diff::CompareTables(sides[0].table, sides[1].table, names[0], names[1])
             : diff::CompareWorkbooks(sides[0].book, sides[1].book, names[0], names[1]);

    // Declared outside the if because style keeps a pointer to it, which must stay valid until
    // WriteComparison returns.
    diff::ItemNames itemNames;
    diff::ReportStyle style;
    if (!args.itemsWorkbook.empty()) {
        diff::WorkbookTables items;
        std::string error;
        if (!diff::ReadWorkbookTables(session.core.link, session.messages, args.itemsWorkbook,
                                      args.itemsSheet, items, error)) {
            std::cerr << "diff: " << error << '\n';
            return session.Finish(2);
        }
        itemNames = diff::ItemNamesOf(items.items);
        style.itemNames = &itemNames;
    }
    // The option check lets through text, tsv and json only, so the last branch means text.
    style.format = args.format == "json"  ? diff::ReportFormat::Json
                   : args.format == "tsv" ? diff::ReportFormat::Tsv
                                          : diff::ReportFormat::Text;
    // JSON and TSV stay without colour even with --color always, since programs read them.
    style.colour = style.format == diff::ReportFormat::Text && UseColour(args.colour);
    diff::WriteComparison(std::cout, comparison, style);
    return session.Finish(comparison.Differs() ? 1 : 0);
}

} // namespace

void RegisterDiffCommand(CLI::App& app, int& status)
{
    auto* cmd = app.add_subcommand(
        "diff", "Compare two workbooks (items and image rows) or two data files (.vkls, .vkal, "
                ".vkit) record by record; status 0 equal, 1 different, 2 trouble");
    // The options are bound to this object and the callback runs after this function has returned,
    // so the callback's copy of the shared pointer keeps it alive.
    auto args = std::make_shared<DiffArgs>();
    cmd->add_option("FILES", args->files, "OLD and NEW (one FILE with --textconv)")
        ->required()
        ->expected(1, 2);
    AddFileOptions(cmd, *args);
    cmd->add_option("--format", args->format, "text (default), tsv or json")
        ->check(CLI::IsMember({"text", "tsv", "json"}));
    cmd->add_option("--items", args->itemsWorkbook,
                    "Character lists: a workbook whose items name the slots' item numbers");
    cmd->add_option("--items-sheet", args->itemsSheet, "The item worksheet of --items");
    cmd->add_flag("--textconv", args->textconv,
                  "Print FILE's records as text, one line per field (git's textconv)");
    // Each -L takes exactly one value, so it cannot swallow the file names after it, and TakeAll
    // gathers the repeats: "-L a -L b OLD NEW" gives labels a, b and files OLD, NEW.
    cmd->add_option("-L,--label", args->labels,
                    "A name for OLD, then for NEW, in the output (as Subversion passes them)")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    cmd->add_flag("-u", args->unified, "Accepted and ignored (Subversion passes it)");
    cmd->callback([&status, args] { status = RunDiff(*args); });
}

} // namespace velmora::cli
