// The diff and the three-way merge over arbitrary tables: BASE, OURS and THEIRS as lines of
// three TAB-separated fields, the sides parted by a 0xFF byte. A side that changed nothing
// brings nothing: merging THEIRS = BASE leaves OURS as it is, and merging OURS = BASE gives
// THEIRS' records; no merge or diff crashes, whichever side settles the conflicts.
#include "diff/table_diff.h"
#include "diff/table_merge.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace velmora;

namespace {

diff::RecordTable Parse(std::string_view text)
{
    diff::RecordTable table;
    table.fields = {u"No", u"NameK", u"Atk"};
    table.labelField = 1;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        diff::Cells cells(3);
        for (std::size_t f = 0; f < 3; ++f) {
            const std::size_t tab = std::min(line.find('\t'), line.size());
            for (char c : line.substr(0, tab))
                cells[f] += char16_t(static_cast<unsigned char>(c));
            line.remove_prefix(std::min(tab + 1, line.size()));
        }
        table.rows.push_back(std::move(cells));
    }
    return table;
}

std::vector<diff::Cells> Sorted(std::vector<diff::Cells> rows)
{
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 4096)
        return 0;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string_view parts[3];
    for (auto& part : parts) {
        const std::size_t end = std::min(bytes.find('\xFF'), bytes.size());
        part = bytes.substr(0, end);
        bytes.remove_prefix(std::min(end + 1, bytes.size()));
    }
    const auto base = Parse(parts[0]), ours = Parse(parts[1]), theirs = Parse(parts[2]);

    const auto kept = diff::MergeTables(base, ours, base);
    if (kept.Changes() || !kept.conflicts.empty() || kept.result.rows != ours.rows)
        std::abort();
    const auto taken = diff::MergeTables(base, base, theirs);
    if (!taken.conflicts.empty() || Sorted(taken.result.rows) != Sorted(theirs.rows))
        std::abort();
    for (diff::Settle settle : {diff::Settle::None, diff::Settle::Ours, diff::Settle::Theirs})
        for (diff::AddAt at : {diff::AddAt::AfterPredecessor, diff::AddAt::End}) {
            const auto plan = diff::MergeTables(base, ours, theirs, settle, at);
            for (int r : plan.removals)
                if (r < 0 || r >= ours.RowCount())
                    std::abort();
            for (const auto& w : plan.writes)
                if (w.row < 0 || w.row >= ours.RowCount() || w.field < 0 || w.field >= 3)
                    std::abort();
            if (plan.result.RowCount() !=
                ours.RowCount() - int(plan.removals.size()) + int(plan.additions.size()))
                std::abort();
        }
    // A diff of a table with itself finds nothing; with another, each record is told once.
    if (!diff::DiffTables(ours, ours).changes.empty())
        std::abort();
    const auto d = diff::DiffTables(base, theirs);
    int added = 0, removed = 0;
    for (const auto& change : d.changes) {
        added += change.kind == diff::ChangeKind::Added;
        removed += change.kind == diff::ChangeKind::Removed;
    }
    if (base.RowCount() - removed != theirs.RowCount() - added)
        std::abort();
    return 0;
}
