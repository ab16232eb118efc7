// velmora-cli merge BASE OURS THEIRS: the three-way merge of two workbooks or data files,
// written into OURS (or --output) when nothing is left in conflict; git's merge driver.
#include "cli/commands.h"

#include "cli/compare_files.h"
#include "cli/item_session.h"
#include "diff/merge.h"
#include "diff/report.h"

#include <iostream>
#include <memory>
#include <string>

namespace velmora::cli {

namespace {

// Adds the three sides and the settling flags to the FileOptions base, from which RunMerge takes
// the sheet, the columns, the name and the colour choice.
struct MergeArgs : FileOptions
{
    std::string base, ours, theirs, output;
    bool takeOurs = false;
    bool takeTheirs = false;
};

// Returns 0 when merged or unchanged, 1 for conflicts or differing layouts, 2 for failure. A git
// merge driver needs this: a zero status tells git that the path is resolved.
int RunMerge(const MergeArgs& args)
{
    diff::MergeRequest request;
    request.base = args.base;
    request.ours = args.ours;
    request.theirs = args.theirs;
    request.output = args.output;
    request.sheet = args.sheet;
    request.columns = args.columns;
    // The --name value goes along with the paths because git hands its driver temporary files,
    // whose names need not show the kind of data; the driver line of vcs-config passes the real
    // path as --name %P.
    request.dataKind = DataKindOf({args.name, args.ours, args.theirs, args.base, args.output});
    // With neither flag, conflicts stay open. The flags exclude each other at the parse, so the
    // order of the tests never has to decide between them.
    request.settle = args.takeOurs     ? diff::Settle::Ours
                     : args.takeTheirs ? diff::Settle::Theirs
                                       : diff::Settle::None;
    ItemSession session;
    const diff::MergeOutcome outcome =
        diff::MergeFiles(session.core.link, session.messages, request);
    using Status = diff::MergeOutcome::Status;
    // Failure and differing layouts return before the report, which is printed only for outcomes
    // that have plans to show.
    if (outcome.status == Status::Failed) {
        std::cerr << "merge: " << outcome.error << "; nothing was written\n";
        return session.Finish(2);
    }
    if (outcome.status == Status::LayoutDiffers) {
        std::cerr << "merge: " << outcome.error << '\n';
        return session.Finish(1);
    }
    // Both lists point into outcome.tables, so outcome must live until the report is written and
    // the loop must go by reference. Entry i of one list belongs to entry i of the other.
    std::vector<const diff::RecordTable*> titles;
    std::vector<const diff::MergePlan*> plans;
    for (const auto& table : outcome.tables) {
        titles.push_back(&table.ours);
        plans.push_back(&table.plan);
    }
    diff::WriteMergeReport(std::cout, titles, plans, UseColour(args.colour));
    // Used for the closing message only; MergeFiles got its output path through the request and
    // has already finished.
    const std::string target = args.output.empty() ? args.ours : args.output;
    switch (outcome.status) {
    case Status::Conflicts:
        std::cerr << "merge: conflicts; nothing was written (--ours or --theirs settles them)\n";
        return session.Finish(1);
    case Status::Unchanged:
        std::cerr << "merge: THEIRS brings nothing new; " << target << " is OURS as it was\n";
        return session.Finish(0);
    default:
        std::cerr << "merge: merged into " << target << '\n';
        return session.Finish(0);
    }
}

} // namespace

void RegisterMergeCommand(CLI::App& app, int& status)
{
    auto* cmd = app.add_subcommand(
        "merge", "Three-way merge of two workbooks (items and image rows) or two data files "
                 "(.vkls, .vkal, .vkit) against their base, into OURS (or --output); status 0 "
                 "merged, 1 conflicts (nothing written), 2 trouble");
    auto args = std::make_shared<MergeArgs>();
    cmd->add_option("BASE", args->base, "The common ancestor")->required();
    cmd->add_option("OURS", args->ours, "This side; receives the result")->required();
    cmd->add_option("THEIRS", args->theirs, "The other side")->required();
    cmd->add_option("--output", args->output, "Write the result here instead of into OURS");
    AddFileOptions(cmd, *args);
    // The handle is kept so that --theirs can exclude this flag; giving both is then a
    // command-line error.
    auto* ours = cmd->add_flag("--ours", args->takeOurs, "Settle every conflict for OURS");
    cmd->add_flag("--theirs", args->takeTheirs, "Settle every conflict for THEIRS")
        ->excludes(ours);
    cmd->callback([&status, args] { status = RunMerge(*args); });
}

} // namespace velmora::cli
