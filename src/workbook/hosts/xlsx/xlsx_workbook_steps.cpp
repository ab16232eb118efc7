// Undo steps. A step records, for each part it changed, how to make the part's bytes before
// the change out of its bytes after it: the edits of a row operation (xlsx_row_parts.h), the
// rows it wrote in place with the bytes they replaced, or for a tree written the bytes that
// differ. The undo makes those bytes and the sheets of them again, so that every part is as
// it was byte for byte. Writes outside a step are not recorded: a step whose sheet was written
// so since is not undone, as its edits no longer fit.
#include "workbook/hosts/xlsx/xlsx_workbook.h"

#include "common/text.h"

#include <algorithm>

namespace velmora::xlsx {

namespace {

// The edit that makes before of after: what lies between their common start and end.
void Difference(std::string_view after, std::string_view before, xmlbytes::Edits& edits)
{
    std::size_t start = 0;
    const std::size_t shorter = std::min(after.size(), before.size());
    while (start < shorter && after[start] == before[start])
        ++start;
    std::size_t end = 0;
    while (end < shorter - start && after[after.size() - 1 - end] == before[before.size() - 1 - end])
        ++end;
    if (start == after.size() && start == before.size())
        return;
    edits.Add(start, after.size() - end - start, before.substr(start, before.size() - end - start));
}

} // namespace

void Workbook::WroteOutside(std::size_t sheet)
{
    if (open_)
        return;
    ++sheets_[sheet].outsideWrites;
    ++outsideWrites_;
}

Sheet* Workbook::ForWrite(std::size_t sheet, std::string& error)
{
    if (!LoadedSheet(sheet, error))
        return nullptr;
    if (open_ && !Touch(sheet, error))
        return nullptr;
    return sheets_[sheet].state.get();
}

Sheet* Workbook::ForCellWrite(std::size_t sheet, std::uint32_t row, std::uint32_t column,
                              std::string& error)
{
    Sheet* state =
        sheets_[sheet].state && !open_ ? sheets_[sheet].state.get() : ForWrite(sheet, error);
    if (!state)
        return nullptr;
    if (row < 1 || row > kMaxRow || column < 1 || column > kMaxColumn) {
        error = "the cell lies outside the sheet";
        return nullptr;
    }
    if (state->pending() && !Reach(sheet, *state, row, error))
        return nullptr;
    return state;
}

bool Workbook::Touch(std::size_t sheet, std::string& error)
{
    if (!open_ || open_->dirtyBefore.count(sheet))
        return true;
    // What was written outside steps before this one is not its to undo: Held splices it in.
    std::string_view held;
    if (!Held(sheet, held, error))
        return false;
    Sheet* state = sheets_[sheet].state.get();
    open_->dirtyBefore[sheet] = state->dirty();
    if (!state->scanned())
        open_->treeBefore[sheet] = std::string(held);
    state->KeepBytes(true);
    return true;
}

void Workbook::Record(PartRecord record)
{
    // The first change of a part in the step knows what the part was before the step.
    const bool first = std::none_of(open_->parts.begin(), open_->parts.end(),
                                    [&](const PartRecord& earlier) {
                                        return earlier.part == record.part;
                                    });
    if (!first)
        record.dirtyBefore = true;
    else if (record.sheet && open_->dirtyBefore.count(*record.sheet))
        record.dirtyBefore = open_->dirtyBefore[*record.sheet];
    open_->bytes += record.bytes() + sizeof(PartRecord);
    open_->parts.push_back(std::move(record));
}

bool Workbook::Settle(std::size_t sheet, std::string& error)
{
    if (!open_ || !open_->dirtyBefore.count(sheet))
        return true;
    SheetEntry& entry = sheets_[sheet];
    Sheet* state = entry.state.get();
    PartRecord record;
    record.part = entry.part;
    record.sheet = sheet;
    record.outsideWrites = entry.outsideWrites;
    std::string made;
    std::string_view held, read;
    if (state->scanned() && state->patched() && !state->written()) {
        // Rows parsed for a write that failed hold nothing new: the part as it was read.
        if (!state->ReadBytes(read, error))
            return false;
        return ReplaceSheet(sheet, read, error);
    }
    if (state->scanned() && state->patched()) {
        if (!state->Flattened(made, record.undo.edits, error))
            return false;
    } else if (state->HasKept() || (!state->scanned() && !state->HeldBytes(held, error))) {
        // A tree written in the step: the bytes that differ from what it was.
        if (!error.empty())
            return false;
        made = state->Serialize();
        if (state->HasKept()) {
            const PartBytes kept = state->TakeKept();
            Difference(made, kept.view(), record.undo.edits);
        } else {
            Difference(made, open_->treeBefore[sheet], record.undo.edits);
        }
    } else {
        return true; // nothing written
    }
    record.undo.edits.ShrinkToFit();
    if (!ReplaceSheet(sheet, made, error))
        return false;
    if (!entry.state->scanned())
        open_->treeBefore[sheet] = made;
    Record(std::move(record));
    return true;
}

void Workbook::BeginStep()
{
    if (open_)
        EndStep();
    Step step;
    step.saves = saves_;
    step.outsideWrites = outsideWrites_;
    step.formulaReplaced = formulaReplaced_;
    step.addedXfs = addedXfs_.size();
    open_ = std::move(step);
}

void Workbook::EndStep()
{
    if (!open_)
        return;
    std::vector<std::size_t> touched;
    for (const auto& [sheet, dirty] : open_->dirtyBefore)
        touched.push_back(sheet);
    for (std::size_t sheet : touched) {
        std::string error;
        if (!Settle(sheet, error)) {
            // The step cannot say how to undo what it wrote: it and those before it go.
            open_.reset();
            ForgetSteps();
            return;
        }
        sheets_[sheet].state->KeepBytes(false);
    }
    open_->treeBefore.clear();
    Step step = std::move(*open_);
    open_.reset();
    undoBytes_ += step.bytes;
    steps_.push_back(std::move(step));
    // What the steps keep is bounded: the oldest go first.
    std::size_t drop = 0;
    while (drop + 1 < steps_.size() && undoBytes_ > limits_.undoBytes)
        undoBytes_ -= steps_[drop++].bytes;
    steps_.erase(steps_.begin(), steps_.begin() + static_cast<std::ptrdiff_t>(drop));
}

void Workbook::ForgetSteps()
{
    if (open_) {
        for (const auto& [sheet, dirty] : open_->dirtyBefore) {
            if (sheets_[sheet].state)
                sheets_[sheet].state->KeepBytes(false);
        }
        open_.reset();
    }
    steps_.clear();
    undoBytes_ = 0;
}

bool Workbook::UndoStep(std::string& error)
{
    if (open_)
        EndStep();
    if (steps_.empty()) {
        error = "there is nothing to undo";
        return false;
    }
    const Step& step = steps_.back();
    for (const PartRecord& record : step.parts) {
        if (record.sheet && sheets_[*record.sheet].outsideWrites != record.outsideWrites) {
            error = "the sheet \"" + ToUtf8(sheets_[*record.sheet].name) +
                    "\" was written outside the undo steps since; the step cannot be undone";
            return false;
        }
    }
    // Each part's bytes before the step, the last change undone first.
    const bool unsaved = saves_ == step.saves;
    std::map<std::string, std::string> before;
    std::map<std::string, bool> dirty;
    for (auto it = step.parts.rbegin(); it != step.parts.rend(); ++it) {
        std::string_view now;
        if (auto known = before.find(it->part); known != before.end()) {
            now = known->second;
        } else if (it->sheet) {
            Sheet* state = sheets_[*it->sheet].state.get();
            if (!state || !state->HeldBytes(now, error)) {
                if (error.empty())
                    error = "the sheet \"" + ToUtf8(sheets_[*it->sheet].name) +
                            "\" is not as the step left it";
                return false;
            }
        } else if (auto part = changedParts_.find(it->part); part != changedParts_.end()) {
            now = part->second.bytes;
        } else {
            error = "the part " + it->part + " is not as the step left it";
            return false;
        }
        std::string made;
        if (it->whole)
            made = *it->whole;
        else if (!Undone(now, it->undo, made)) {
            error = "the part " + it->part + " is not as the step left it";
            return false;
        }
        before[it->part] = std::move(made);
        dirty[it->part] = unsaved ? it->dirtyBefore : true;
    }
    std::map<std::size_t, std::unique_ptr<Sheet>> made;
    for (const PartRecord& record : step.parts) {
        if (!record.sheet || made.count(*record.sheet))
            continue;
        auto state = Sheet::FromBytes(before[record.part], record.part, limits_.sheet, error);
        if (!state)
            return false;
        state->SetDirty(dirty[record.part]);
        made[*record.sheet] = std::move(state);
    }
    for (auto& [sheet, state] : made) {
        Retire(sheets_[sheet].state);
        sheets_[sheet].state = std::move(state);
    }
    for (const PartRecord& record : step.parts) {
        if (!record.sheet)
            changedParts_[record.part] = ChangedPart{before[record.part], dirty[record.part]};
    }
    if (unsaved) {
        formulaReplaced_ = step.formulaReplaced;
        // Formats the step added go with it, unless a write since may use them.
        if (outsideWrites_ == step.outsideWrites && step.addedXfs <= addedXfs_.size()) {
            const std::size_t keep = readXfCount_ + step.addedXfs;
            addedXfs_.resize(step.addedXfs);
            dateStyles_.resize(std::min(dateStyles_.size(), keep));
            for (auto it = dateXfFor_.begin(); it != dateXfFor_.end();)
                it = it->second >= keep ? dateXfFor_.erase(it) : std::next(it);
        }
    }
    undoBytes_ -= step.bytes;
    steps_.pop_back();
    return true;
}

} // namespace velmora::xlsx
