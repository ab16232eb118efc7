// Row deletes and inserts on a worksheet, as the spreadsheet's own row operation makes them:
// every part that names cells rewritten as bytes (xlsx_row_parts.h), all of them first, so
// that a refusal or a part that cannot be read changes nothing; then the sheets made of their
// new bytes and the step told how to undo it.
#include "workbook/hosts/xlsx/xlsx_workbook.h"

#include "common/text.h"
#include "workbook/hosts/xlsx/xlsx_relationships.h"

namespace velmora::xlsx {

using namespace relationships;

namespace {

// Deletes or inserts rows by rewriting, as bytes, the parts that name cells. RowOperationOn first
// collects the rewritten worksheets, then the related parts that PartsToShift lists, then the
// calculation chain, and builds new Sheet objects; only after that does it put them in place.
// SheetBytes and CurrentPart supply the present bytes, the first through Held, which makes a sheet
// anew when it holds no bytes of its own. Replaced sheets go through Retire, because their cells
// may carry the only record of the values given out. Inside an open step, each change is recorded
// with its undo.
constexpr std::string_view kTypeTable = "/table";
constexpr std::string_view kTypeComments = "/comments";
constexpr std::string_view kTypeThreadedComment = "/threadedComment";
constexpr std::string_view kTypeVmlDrawing = "/vmlDrawing";
constexpr std::string_view kTypeDrawing = "/drawing";
constexpr std::string_view kChartType = "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";
constexpr std::string_view kChartExType = "application/vnd.ms-office.chartex+xml";
constexpr std::string_view kPivotCacheType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.pivotCacheDefinition+xml";

} // namespace

bool Workbook::DeleteRows(std::size_t sheet, std::uint32_t row, std::uint32_t count,
                          std::string& error)
{
    return RowOperationOn(sheet, RowOperation{RowOperation::Kind::Delete, row, count}, error);
}

bool Workbook::InsertRows(std::size_t sheet, std::uint32_t row, std::uint32_t count,
                          std::string& error)
{
    return RowOperationOn(sheet, RowOperation{RowOperation::Kind::Insert, row, count}, error);
}

// The view lies in the entry kept in changedParts_ and lasts until that entry's bytes are
// replaced. An entry alone does not mean a change: Save writes only those marked dirty.
bool Workbook::CurrentPart(const std::string& name, std::string_view& bytes, std::string& error)
{
    // Read once: the package's bytes are kept as they are, changed or not.
    auto it = changedParts_.find(name);
    if (it == changedParts_.end()) {
        ChangedPart part;
        if (!package_->Read(name, part.bytes, error))
            return false;
        it = changedParts_.emplace(name, std::move(part)).first;
    }
    bytes = it->second.bytes;
    return true;
}

// The new sheet is made before the old one is let go, so bytes that cannot be read leave the entry
// as it was, and the bytes may come from the old sheet itself.
bool Workbook::ReplaceSheet(std::size_t sheet, std::string_view bytes, std::string& error)
{
    SheetEntry& entry = sheets_[sheet];
    std::unique_ptr<Sheet> made = Sheet::FromBytes(bytes, entry.part, limits_.sheet, error);
    if (!made)
        return false;
    // Making a sheet anew from its own content is no edit, so the old dirty flag is carried over;
    // an entry without a state counts as dirty. This has to be read before Retire, which can move
    // the state away.
    made->SetDirty(!entry.state || entry.state->dirty());
    if (open_ && open_->dirtyBefore.count(sheet))
        made->KeepBytes(true);
    Retire(entry.state);
    entry.state = std::move(made);
    return true;
}

// Keeps a replaced sheet while handedOutKnown_ is unset, since the marks in its cells are still
// needed by RememberAll. Once the flag is set, GetValue remembers values as it gives them, and the
// old sheet stays in the entry for the caller to overwrite.
void Workbook::Retire(std::unique_ptr<Sheet>& state)
{
    if (handedOutKnown_ || !state)
        return;
    retired_.push_back(std::move(state));
    // Kept within bounds: past them what they gave out is remembered now.
    constexpr std::size_t kKept = 8, kKeptBytes = std::size_t(32) << 20;
    // The limits are 8 sheets and 32 MiB together, and passing either one is enough: a ninth small
    // sheet does it, and so does a single sheet of 40 MiB.
    std::size_t bytes = 0;
    for (const auto& kept : retired_)
        bytes += kept->bytes();
    if (retired_.size() > kKept || bytes > kKeptBytes)
        RememberAll();
}

// Tries the bytes the sheet holds, then the part as it was read, then a new printing of the
// content. In the last two cases the entry gets a new Sheet, so pointers to the old one must not
// be used afterwards. The sheet must be loaded already.
bool Workbook::Held(std::size_t sheet, std::string_view& bytes, std::string& error)
{
    Sheet* state = sheets_[sheet].state.get();
    if (state->HeldBytes(bytes, error))
        return true;
    // The error text tells a failure from a sheet that merely holds no bytes, so error must be
    // empty when this is called.
    if (!error.empty())
        return false;
    // Rows parsed for a write that failed hold nothing new: the part as it was read.
    std::string_view read;
    if (state->scanned() && !state->written() && state->ReadBytes(read, error))
        return ReplaceSheet(sheet, read, error) && sheets_[sheet].state->HeldBytes(bytes, error);
    // Rows written in place, or a tree written: the part as they made it.
    std::string made;
    // Flattened also gives its edits, but they are not needed here: the sheet is made from the
    // finished bytes.
    xmlbytes::Edits ignored;
    if (state->scanned()) {
        if (!state->Flattened(made, ignored, error))
            return false;
    } else {
        made = state->Serialize();
    }
    return ReplaceSheet(sheet, made, error) && sheets_[sheet].state->HeldBytes(bytes, error);
}

bool Workbook::SheetBytes(std::size_t sheet, std::string_view& bytes, std::string& error)
{
    if (!LoadedSheet(sheet, error))
        return false;
    // In an open step the sheet goes through Touch and Settle before its bytes are taken, because
    // Held may put another Sheet in its place. The view given back lasts no longer than that
    // Sheet.
    if (open_ && (!Touch(sheet, error) || !Settle(sheet, error)))
        return false;
    return Held(sheet, bytes, error);
}

// Fills two lists that run side by side: parts[k] belongs with tableSheets[k], so every push to
// one needs a push to the other. For a part found through a worksheet's relationships the index is
// that worksheet; for the workbook, charts and pivot caches it is the operated sheet.
bool Workbook::PartsToShift(std::size_t sheet, std::vector<std::pair<std::string, PartKind>>& parts,
                            std::vector<std::size_t>& tableSheets, std::string& error)
{
    parts.emplace_back(workbookPart_, PartKind::Workbook);
    tableSheets.push_back(sheet);
    for (std::size_t i = 0; i < sheets_.size(); ++i) {
        if (sheets_[i].kind != SheetKind::Worksheet)
            continue;
        const std::string relsPart = RelationshipsPartName(sheets_[i].part);
        if (!package_->Has(relsPart))
            continue;
        XmlPart rels;
        if (!package_->ReadXml(relsPart, rels, error))
            return false;
        for (pugi::xml_node rel : rels.doc.document_element().children()) {
            if (rel.type() != pugi::node_element || !HasLocalName(rel, "Relationship") ||
                EqualsNoCase(rel.attribute("TargetMode").value(), "External"))
                continue;
            const std::string type = rel.attribute("Type").value();
            // Targets are relative to the sheet's own part: "../tables/table1.xml" seen from
            // "xl/worksheets/sheet1.xml" is "xl/tables/table1.xml".
            const std::string target =
                ResolvePartName(sheets_[i].part, rel.attribute("Target").value());
            std::optional<PartKind> kind;
            // Tables are taken from every worksheet, the other kinds from the operated one alone,
            // so the table test has to stand before the test of the index. The slash in each
            // ending makes the whole last piece of the type match: "/drawing" does not take
            // "/vmlDrawing".
            if (EndsWith(type, kTypeTable))
                kind = PartKind::Table;
            else if (i != sheet)
                continue;
            else if (EndsWith(type, kTypeComments))
                kind = PartKind::Comments;
            else if (EndsWith(type, kTypeThreadedComment))
                kind = PartKind::ThreadedComments;
            else if (EndsWith(type, kTypeVmlDrawing))
                kind = PartKind::CommentDrawing;
            else if (EndsWith(type, kTypeDrawing))
                kind = PartKind::Drawing;
            // A relationship whose target is not in the package is passed over and does not stop
            // the operation.
            if (kind && package_->Has(target)) {
                parts.emplace_back(target, *kind);
                tableSheets.push_back(i);
            }
        }
    }
    // Charts and pivot caches name their sheets themselves, wherever they are.
    const std::string typesPart = "[Content_Types].xml";
    if (!package_->Has(typesPart))
        return true;
    XmlPart types;
    if (!package_->ReadXml(typesPart, types, error))
        return false;
    for (pugi::xml_node entry : types.doc.document_element().children()) {
        if (entry.type() != pugi::node_element || !HasLocalName(entry, "Override"))
            continue;
        const std::string_view type = entry.attribute("ContentType").value();
        std::string name = entry.attribute("PartName").value();
        // Part names begin with a slash here but not in the package: "/xl/charts/chart1.xml" is
        // looked up as "xl/charts/chart1.xml".
        if (!name.empty() && name[0] == '/')
            name.erase(0, 1);
        std::optional<PartKind> kind;
        if (type == kChartType || type == kChartExType)
            kind = PartKind::Chart;
        else if (type == kPivotCacheType)
            kind = PartKind::PivotCache;
        if (kind && package_->Has(name)) {
            parts.emplace_back(name, *kind);
            tableSheets.push_back(sheet);
        }
    }
    return true;
}

// Runs in two halves. Up to the loop that puts the changes in place, every problem returns false
// with the workbook's content unchanged; that loop itself has no way to fail. A new check or a new
// kind of part therefore belongs in the first half.
bool Workbook::RowOperationOn(std::size_t sheet, RowOperation operation, std::string& error)
{
    if (sheet >= sheets_.size() || sheets_[sheet].kind != SheetKind::Worksheet) {
        error = "rows can be deleted and inserted only on a worksheet";
        return false;
    }
    if (!LoadedSheet(sheet, error))
        return false;
    // The sheets are made anew of their bytes: what reads gave out of those they replace is
    // remembered at the first write.
    std::vector<std::string> names;
    // The names stand in the order of sheets_, so that the index passed to RowShift::Make finds
    // the operated sheet among them.
    for (const SheetEntry& entry : sheets_)
        names.push_back(ToUtf8(entry.name));
    std::optional<RowShift> shift = RowShift::Make(names, sheet, operation);
    if (!shift) {
        error = "the rows lie outside the sheet";
        return false;
    }

    // Everything rewritten before anything changes.
    struct Change
    {
        std::string part;
        std::optional<std::size_t> sheet;
        PartRewrite rewrite;
    };
    std::vector<Change> changes;
    // True means that the rewrite was refused and that error now holds the reason.
    auto refused = [&](const PartRewrite& rewrite) {
        if (rewrite.refusal.empty())
            return false;
        error = rewrite.refusal;
        return true;
    };
    for (std::size_t i = 0; i < sheets_.size(); ++i) {
        if (sheets_[i].kind != SheetKind::Worksheet)
            continue;
        std::string_view bytes;
        // This may already put a new Sheet in the entry, but one with the same content, so a later
        // refusal still leaves the workbook as it was.
        if (!SheetBytes(i, bytes, error))
            return false;
        // Another sheet names the operated one only with a sheet part: "Items!A5".
        if (i != sheet && bytes.find('!') == std::string_view::npos)
            continue;
        Change change{sheets_[i].part, i, {}};
        std::string reason;
        if (!RewriteWorksheet(bytes, *shift, i, change.rewrite, reason)) {
            error = "the sheet \"" + ToUtf8(sheets_[i].name) + "\" cannot be read: " + reason;
            return false;
        }
        if (refused(change.rewrite))
            return false;
        // A sheet that the shift does not touch keeps its present state and gets no record.
        if (change.rewrite.changed)
            changes.push_back(std::move(change));
    }
    std::vector<std::pair<std::string, PartKind>> parts;
    std::vector<std::size_t> tableSheets;
    if (!PartsToShift(sheet, parts, tableSheets, error))
        return false;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        std::string_view bytes;
        if (!CurrentPart(parts[k].first, bytes, error))
            return false;
        Change change{parts[k].first, std::nullopt, {}};
        std::string reason;
        if (!RewritePart(parts[k].second, bytes, *shift, tableSheets[k], change.rewrite, reason)) {
            error = "the part " + parts[k].first + " cannot be read: " + reason;
            return false;
        }
        if (refused(change.rewrite))
            return false;
        if (change.rewrite.changed)
            changes.push_back(std::move(change));
    }

    // The calculation chain follows too; where it cannot be read, it goes at the save.
    bool dropChain = false;
    // When a formula was already replaced, Save drops the whole chain, so shifting it would be
    // wasted work.
    if (!calcChainPart_.empty() && !formulaReplaced_) {
        std::string_view bytes;
        Change change{calcChainPart_, std::nullopt, {}};
        std::string reason;
        // Failures go to the local reason and not to error, because a chain that cannot be read
        // does not stop the operation.
        if (CurrentPart(calcChainPart_, bytes, reason) &&
            RewriteCalcChain(bytes, *shift, sheets_[sheet].sheetId, change.rewrite, reason)) {
            if (change.rewrite.changed)
                changes.push_back(std::move(change));
        } else {
            dropChain = true;
        }
    }

    // The sheets made of their new bytes; only then does anything change.
    std::vector<std::unique_ptr<Sheet>> made(changes.size());
    for (std::size_t k = 0; k < changes.size(); ++k) {
        if (!changes[k].sheet)
            continue;
        const SheetEntry& entry = sheets_[*changes[k].sheet];
        made[k] = Sheet::FromBytes(changes[k].rewrite.bytes, entry.part, limits_.sheet, error);
        if (!made[k])
            return false;
    }
    for (std::size_t k = 0; k < changes.size(); ++k) {
        Change& change = changes[k];
        PartRecord record;
        record.part = change.part;
        record.sheet = change.sheet;
        record.undo = std::move(change.rewrite.undo);
        if (change.sheet) {
            SheetEntry& entry = sheets_[*change.sheet];
            // The old flag is read before Retire, which may leave entry.state null.
            record.dirtyBefore = entry.state->dirty();
            if (open_)
                made[k]->KeepBytes(true);
            Retire(entry.state);
            entry.state = std::move(made[k]);
            if (!open_)
                WroteOutside(*change.sheet);
            record.outsideWrites = entry.outsideWrites;
        } else {
            // CurrentPart entered this part when its bytes were read, so the entry found here
            // still has the dirty flag from before the operation.
            ChangedPart& part = changedParts_[change.part];
            record.dirtyBefore = part.dirty;
            part.bytes = std::move(change.rewrite.bytes);
            part.dirty = true;
        }
        if (open_)
            Record(std::move(record));
    }
    // The drop is noted only now, after the last point of failure, and carried out by Save.
    formulaReplaced_ = formulaReplaced_ || dropChain;
    return true;
}

} // namespace velmora::xlsx
