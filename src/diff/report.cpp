/*
 * Prints what the diff and the merge found. A comparison goes out as text, as tab-separated lines
 * or as one JSON object, as the style asks; a single table can be listed record by record, and
 * merge plans are reported with their conflicts and counts. The comparison writers share one rule:
 * a removed record is read from the old table, any other from the new one, so that its row, label
 * and field names belong together. Nothing here changes the tables or plans it is given.
 */
#include "diff/report.h"

#include "common/text.h"

#include <cstdio>

namespace velmora::diff {

namespace {

// Escape sequences for a terminal. kReset ends colour and bold together, so a painted piece inside
// another would end the outer one's colour too.
constexpr const char* kRed = "\x1b[31m";
constexpr const char* kGreen = "\x1b[32m";
constexpr const char* kYellow = "\x1b[33m";
constexpr const char* kBold = "\x1b[1m";
constexpr const char* kReset = "\x1b[0m";

// Puts a colour before a text and the reset after it, or returns the text as it is when colour is
// off, so that the writers need no test of their own.
class Painter
{
public:
    explicit Painter(bool on) : on_(on) {}
    std::string operator()(const char* colour, const std::string& text) const
    {
        return on_ ? colour + text + kReset : text;
    }

private:
    bool on_;
};

// The words of the TSV and JSON output, so a program reading either may depend on them. Changed
// leaves the switch for the last return, which also serves a value outside the enumeration.
const char* ChangeName(ChangeKind kind)
{
    switch (kind) {
    case ChangeKind::Added:
        return "added";
    case ChangeKind::Removed:
        return "removed";
    case ChangeKind::Renumbered:
        return "renumbered";
    case ChangeKind::Changed:
        break;
    }
    return "changed";
}

// The table a change is told from: a removed record is found only in the old one. Use it together
// with RowOf, which follows the same rule, as a row of one table means nothing in the other. The
// field indexes of the change are looked up in this table as well.
const RecordTable& SideOf(const TableComparison& t, const RecordChange& change)
{
    return change.kind == ChangeKind::Removed ? t.oldTable : t.newTable;
}

// The record's row in the table that SideOf gives for the same change. The row for a side that
// lacks the record is negative, which the TSV and JSON writers test for.
int RowOf(const RecordChange& change)
{
    return change.kind == ChangeKind::Removed ? change.oldRow : change.newRow;
}

// Empty both for a table without a label field and for a record whose label cell is empty; the
// text output leaves the label out in either case.
std::u16string Label(const RecordTable& table, int row)
{
    return table.labelField < 0 ? std::u16string() : table.Cell(row, table.labelField);
}

bool IsItemNumberField(const RecordTable& table, int field)
{
    for (int f : table.itemNumberFields)
        if (f == field)
            return true;
    return false;
}

// A field's text, with the item's name after an item number.
std::string Value(const RecordTable& table, int field, std::u16string_view text,
                  const ItemNames* names)
{
    std::string shown = Shown(text);
    // With 15 as the text and Sword as that item's name this gives 15 (Sword). A number that no
    // item has, or whose item has an empty name, is shown alone.
    if (names && IsItemNumberField(table, field)) {
        auto found = names->find(std::u16string(text));
        if (found != names->end() && !found->second.empty())
            shown += " (" + EscapeForTsv(found->second) + ")";
    }
    return shown;
}

std::string JsonString(std::u16string_view text)
{
    std::string out = "\"";
    for (char c : ToUtf8(text)) {
        // Where plain char is signed, bytes from 0x80 on are negative and would pass the test for
        // control characters below, which would break up every letter outside ASCII.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// For texts already in UTF-8, such as file names and notes. It goes through UTF-16 so that the
// escaping stands in one place.
std::string JsonString(const std::string& utf8)
{
    return JsonString(FromUtf8(utf8));
}

// Writes both names, the notes, then each table that differs: its columns, its records in the
// order of diff.changes and last the count of moved rows. Green marks what is new, red what is
// gone, yellow the rest.
void WriteText(std::ostream& out, const Comparison& comparison, const ReportStyle& style)
{
    const Painter paint(style.colour);
    out << paint(kBold, "--- " + comparison.oldName) << '\n'
        << paint(kBold, "+++ " + comparison.newName) << '\n';
    for (const std::string& note : comparison.notes)
        out << paint(kYellow, note) << '\n';
    for (const TableComparison& t : comparison.tables) {
        const TableDiff& diff = t.diff;
        // Skipped before the title is written, so a table without differences leaves no trace in
        // the text.
        if (diff.Empty())
            continue;
        out << paint(kBold, ToUtf8(t.newTable.title)) << '\n';
        // Added columns are indexes into the new table's fields, removed ones into the old
        // table's; the two must not be mixed.
        for (int f : diff.addedFields)
            out << "  " << paint(kGreen, "+ column " + ToUtf8(t.newTable.fields[f])) << '\n';
        for (int f : diff.removedFields)
            out << "  " << paint(kRed, "- column " + ToUtf8(t.oldTable.fields[f])) << '\n';
        if (diff.fieldsReordered)
            out << "  " << paint(kYellow, "~ columns in another order") << '\n';
        for (const RecordChange& change : diff.changes) {
            const RecordTable& side = SideOf(t, change);
            const int row = RowOf(change);
            const std::u16string label = Label(side, row);
            std::string head;
            switch (change.kind) {
            case ChangeKind::Added:
                head = paint(kGreen, "+ " + Shown(side.Key(row)));
                break;
            case ChangeKind::Removed:
                head = paint(kRed, "- " + Shown(side.Key(row)));
                break;
            case ChangeKind::Renumbered:
            case ChangeKind::Changed: {
                // The old key leads, and the new one follows only where it differs, so a record
                // that is both changed and given another key shows it too: ~ 12 → 15.
                const std::u16string& was = t.oldTable.Key(change.oldRow);
                head = paint(kYellow, "~ " + Shown(was));
                if (was != side.Key(row))
                    head += " → " + Shown(side.Key(row));
                break;
            }
            }
            out << "  " << head;
            if (!label.empty())
                out << ' ' << EscapeForTsv(label);
            if (change.kind == ChangeKind::Renumbered)
                out << " (renumbered)";
            // An added record has no old texts to set against the new, so its fields go on the
            // head's line, as in + 31 Sword: Price 200, Weight 5. Key and label are left out, as
            // the head has them.
            if (change.kind == ChangeKind::Added) {
                std::string fields;
                for (const FieldChange& f : change.fields)
                    if (f.field != side.keyField && f.field != side.labelField)
                        fields += (fields.empty() ? "" : ", ") + ToUtf8(side.fields[f.field]) +
                                  " " + Value(side, f.field, f.after, style.itemNames);
                if (!fields.empty())
                    out << ": " << fields;
            }
            out << '\n';
            // Added, removed and renumbered records are done with their one line; a changed one
            // goes on with a line for each field, the old text before the new.
            if (change.kind != ChangeKind::Changed)
                continue;
            for (const FieldChange& f : change.fields)
                out << "      " << ToUtf8(side.fields[f.field]) << ": "
                    << paint(kRed, Value(side, f.field, f.before, style.itemNames)) << " → "
                    << paint(kGreen, Value(side, f.field, f.after, style.itemNames)) << '\n';
        }
        // The record's name gets an s for any count but one: 1 item moved, 3 items moved.
        if (diff.movedRows > 0)
            out << "  " << paint(kYellow, "~ order: " + std::to_string(diff.movedRows) + " " +
                                              ToUtf8(t.newTable.recordName) +
                                              (diff.movedRows == 1 ? "" : "s") + " moved")
                << '\n';
    }
    // Notes count as differences, so this line is not written below a note even when the tables
    // agree.
    if (!comparison.Differs())
        out << "no differences\n";
}

// Writes one line for each changed field under seven fixed columns, leaving empty those that do
// not apply. A record with three changed fields gives three lines, each with its key and label, so
// that a line can be read without the others.
void WriteTsv(std::ostream& out, const Comparison& comparison)
{
    out << "table\tchange\tkey\tlabel\tfield\told\tnew\n";
    // Writes one line about a table. The word for the change is not escaped, as it comes from the
    // fixed words in this code and not from a cell.
    auto line = [&](const RecordTable& table, const char* change, std::u16string_view key,
                    std::u16string_view label, std::u16string_view field,
                    std::u16string_view before, std::u16string_view after) {
        out << EscapeForTsv(table.title) << '\t' << change << '\t' << EscapeForTsv(key) << '\t'
            << EscapeForTsv(label) << '\t' << EscapeForTsv(field) << '\t' << EscapeForTsv(before)
            << '\t' << EscapeForTsv(after) << '\n';
    };
    // A note belongs to no table: workbook stands in the table column, the key, label, field and
    // old columns are empty, and the text goes under new. The five tabs after note keep it there.
    for (const std::string& note : comparison.notes)
        out << "workbook\tnote\t\t\t\t\t" << EscapeForTsv(FromUtf8(note)) << '\n';
    for (const TableComparison& t : comparison.tables) {
        for (int f : t.diff.addedFields)
            line(t.newTable, "column-added", {}, {}, t.newTable.fields[f], {}, {});
        for (int f : t.diff.removedFields)
            line(t.oldTable, "column-removed", {}, {}, t.oldTable.fields[f], {}, {});
        if (t.diff.fieldsReordered)
            line(t.newTable, "columns-reordered", {}, {}, {}, {}, {});
        for (const RecordChange& change : t.diff.changes) {
            const RecordTable& side = SideOf(t, change);
            const int row = RowOf(change);
            // The old key where there is one, so a renumbered record is listed under the key it
            // had; an added record goes by its new key.
            const std::u16string& key =
                change.oldRow >= 0 ? t.oldTable.Key(change.oldRow) : side.Key(row);
            for (const FieldChange& f : change.fields)
                line(side, ChangeName(change.kind), key, Label(side, row),
                     side.fields[f.field], f.before, f.after);
        }
        // The number of moved rows stands in the new column, with no key, as it concerns the table
        // and not one record.
        if (t.diff.movedRows > 0)
            line(t.newTable, "moved", {}, {}, {}, {}, IntToText(t.diff.movedRows));
    }
}

// Writes one object on a single line. Tables without differences are listed too, with empty lists,
// unlike in the text output. Commas go before an element, except the first, so no list ends with
// one.
void WriteJson(std::ostream& out, const Comparison& comparison)
{
    out << "{\"old\":" << JsonString(comparison.oldName)
        << ",\"new\":" << JsonString(comparison.newName)
        << ",\"differ\":" << (comparison.Differs() ? "true" : "false") << ",\"notes\":[";
    for (std::size_t i = 0; i < comparison.notes.size(); ++i)
        out << (i ? "," : "") << JsonString(comparison.notes[i]);
    out << "],\"tables\":[";
    for (std::size_t i = 0; i < comparison.tables.size(); ++i) {
        const TableComparison& t = comparison.tables[i];
        // Turns field indexes into a JSON list of names. The table must be the one the indexes
        // count in: the new one for added columns, the old one for removed ones.
        auto names = [](const RecordTable& table, const std::vector<int>& fields) {
            std::string list;
            for (std::size_t k = 0; k < fields.size(); ++k)
                list += (k ? "," : "") + JsonString(table.fields[fields[k]]);
            return "[" + list + "]";
        };
        out << (i ? "," : "") << "{\"title\":" << JsonString(t.newTable.title)
            << ",\"addedColumns\":" << names(t.newTable, t.diff.addedFields)
            << ",\"removedColumns\":" << names(t.oldTable, t.diff.removedFields)
            << ",\"columnsReordered\":" << (t.diff.fieldsReordered ? "true" : "false")
            << ",\"moved\":" << t.diff.movedRows << ",\"changes\":[";
        for (std::size_t c = 0; c < t.diff.changes.size(); ++c) {
            const RecordChange& change = t.diff.changes[c];
            const RecordTable& side = SideOf(t, change);
            const int row = RowOf(change);
            out << (c ? "," : "") << "{\"change\":\"" << ChangeName(change.kind) << "\"";
            // A negative row means the record is not on that side, so an added record gets no
            // oldKey and a removed one no newKey. A reader can tell a key change by comparing the
            // two.
            if (change.oldRow >= 0)
                out << ",\"oldKey\":" << JsonString(t.oldTable.Key(change.oldRow));
            if (change.newRow >= 0)
                out << ",\"newKey\":" << JsonString(t.newTable.Key(change.newRow));
            out << ",\"label\":" << JsonString(Label(side, row)) << ",\"fields\":[";
            for (std::size_t f = 0; f < change.fields.size(); ++f) {
                const FieldChange& field = change.fields[f];
                out << (f ? "," : "") << "{\"field\":" << JsonString(side.fields[field.field]);
                // The text of a side that lacks the record is left out altogether; an empty string
                // would read as a cell that is there but empty.
                if (change.kind != ChangeKind::Added)
                    out << ",\"old\":" << JsonString(field.before);
                if (change.kind != ChangeKind::Removed)
                    out << ",\"new\":" << JsonString(field.after);
                out << "}";
            }
            out << "]}";
        }
        out << "]}";
    }
    out << "]}\n";
}

// The first half of a kind's name is what OURS did, the second what THEIRS did, so RemovedChanged
// is a record OURS removed. KeyTaken gets the last return.
const char* ConflictText(ConflictKind kind)
{
    switch (kind) {
    case ConflictKind::BothChanged:
        return "changed on both sides";
    case ConflictKind::RemovedChanged:
        return "removed in OURS, changed in THEIRS";
    case ConflictKind::ChangedRemoved:
        return "changed in OURS, removed in THEIRS";
    case ConflictKind::BothAdded:
        return "added on both sides, differently";
    case ConflictKind::KeyTaken:
        break;
    }
    return "the merge would give two records this key";
}

} // namespace

// A note alone is enough, even when no table differs. The text's closing line and the JSON member
// differ both ask this, so the two forms agree.
bool Comparison::Differs() const
{
    if (!notes.empty())
        return true;
    for (const TableComparison& t : tables)
        if (!t.diff.Empty())
            return true;
    return false;
}

// Pairs each item's key with its label, for Value to put after item numbers. An item without a
// label is entered with an empty name, which Value then leaves out.
ItemNames ItemNamesOf(const RecordTable& items)
{
    ItemNames names;
    for (int r = 0; r < items.RowCount(); ++r)
        names.emplace(items.Key(r), Label(items, r));
    return names;
}

// An empty text is shown as a pair of quotes; otherwise a cell that was emptied would leave a
// blank after the arrow that could be overlooked.
std::string Shown(std::u16string_view text)
{
    return text.empty() ? "\"\"" : EscapeForTsv(text);
}

// Colour and item names reach the text form only; TSV and JSON carry the bare cell texts.
void WriteComparison(std::ostream& out, const Comparison& comparison, const ReportStyle& style)
{
    switch (style.format) {
    case ReportFormat::Text:
        WriteText(out, comparison, style);
        break;
    case ReportFormat::Tsv:
        WriteTsv(out, comparison);
        break;
    case ReportFormat::Json:
        WriteJson(out, comparison);
        break;
    }
}

// Lists one table: a first line with the count and all field names, then for each record a line
// with key and label and an indented line for each field that holds a text. Empty fields are left
// out, so the first line is where their names can be seen.
void WriteRecords(std::ostream& out, const RecordTable& table, const ItemNames* itemNames)
{
    out << "# " << ToUtf8(table.title) << ": " << table.RowCount() << ' '
        << ToUtf8(table.recordName) << (table.RowCount() == 1 ? "" : "s") << "; fields";
    for (const std::u16string& field : table.fields)
        out << ' ' << EscapeForTsv(field);
    out << '\n';
    for (int r = 0; r < table.RowCount(); ++r) {
        out << ToUtf8(table.recordName) << ' ' << Shown(table.Key(r));
        if (!Label(table, r).empty())
            out << ' ' << EscapeForTsv(Label(table, r));
        out << '\n';
        for (int f = 0; f < int(table.fields.size()); ++f)
            if (f != table.keyField && f != table.labelField && !table.Cell(r, f).empty())
                out << "    " << EscapeForTsv(table.fields[f]) << ": "
                    << Value(table, f, table.Cell(r, f), itemNames) << '\n';
    }
}

// The table at titles[i] gives the names for the plan at plans[i], so the two lists must match in
// order and titles must not be the shorter one. For each plan the conflicts come first, then the
// note on order, then the counts.
void WriteMergeReport(std::ostream& out, const std::vector<const RecordTable*>& titles,
                      const std::vector<const MergePlan*>& plans, bool colour)
{
    const Painter paint(colour);
    for (std::size_t i = 0; i < plans.size(); ++i) {
        const RecordTable& table = *titles[i];
        const MergePlan& plan = *plans[i];
        for (const Conflict& conflict : plan.conflicts) {
            // Settled conflicts are listed as well, in yellow, so that the reader sees where a
            // choice was made; open ones are red.
            std::string head = (conflict.settled ? "settled: " : "CONFLICT: ") +
                               ToUtf8(table.recordName) + " " + Shown(conflict.key);
            if (!conflict.label.empty())
                head += " " + EscapeForTsv(conflict.label);
            out << paint(conflict.settled ? kYellow : kRed, head + ": " +
                                                                ConflictText(conflict.kind))
                << '\n';
            for (const ConflictField& f : conflict.fields) {
                std::string sides;
                // Adds one side's text to the line, with a comma from the second on, as in base
                // 100, ours 120, theirs 150.
                auto side = [&](const char* name, std::u16string_view text) {
                    sides += (sides.empty() ? " " : ", ") + std::string(name) + " " + Shown(text);
                };
                // A side without the record is left out: the base when both sides added it, ours
                // when OURS removed it, theirs when THEIRS did. The other kinds show all three.
                if (conflict.kind != ConflictKind::BothAdded)
                    side("base", f.base);
                if (conflict.kind != ConflictKind::RemovedChanged)
                    side("ours", f.ours);
                if (conflict.kind != ConflictKind::ChangedRemoved)
                    side("theirs", f.theirs);
                out << "    " << ToUtf8(table.fields[f.field]) << ":" << sides << '\n';
            }
        }
        if (plan.theirsMoved > 0)
            out << ToUtf8(table.title) << ": THEIRS has " << plan.theirsMoved << ' '
                << ToUtf8(table.recordName) << (plan.theirsMoved == 1 ? "" : "s")
                << " in another order; the order of OURS is kept\n";
        // Counts records, not cells: a write counts when its row is not that of the write before
        // it, so writes to rows 4, 4 and 7 give 2. This needs the writes of one row to stand
        // together in the plan.
        int written = 0;
        for (std::size_t w = 0; w < plan.writes.size(); ++w)
            written += w == 0 || plan.writes[w].row != plan.writes[w - 1].row;
        if (plan.Changes())
            out << ToUtf8(table.title) << " from THEIRS: " << written << " changed, "
                << plan.additions.size() << " added, " << plan.removals.size() << " removed\n";
    }
}

} // namespace velmora::diff
