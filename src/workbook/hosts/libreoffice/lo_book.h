// The office engine's book: one workbook loaded in the office (.xls, .ods, .xlsx …), with a
// copy of each sheet's used area that reads answer from, and the writes not yet sent. The
// copy is read in one transfer when the sheet is first read; writes are kept and sent in
// blocks before the next read of the sheet and before Save, after which formula cells are read
// again, so that formulas recalculate after edits. Rows are deleted and inserted by the office
// itself, and the copy moves with them; steps are undone by the office's undo manager, after
// which the sheets a step changed are read again. The office starts with the first open and
// ends when the last book lets it go.
#pragma once

#include "workbook/automation/automation.h"
#include "workbook/hosts/book.h"
#include "workbook/hosts/libreoffice/office.h"
#include "workbook/hosts/workbook_save.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace velmora::lo {

// The workbook at path, or null with the reason. A workbook another program holds locked is
// refused (refusal says so) unless options.readOnlyIfLocked; it is then opened read-only, and
// its Save refused.
std::unique_ptr<hosts::Book> OpenBook(const std::filesystem::path& path,
                                      const hosts::OpenOptions& options, std::string& error,
                                      hosts::OpenRefusal& refusal);

// Writes not yet sent, by (row, column).
using PendingWrites = std::map<std::pair<std::uint32_t, std::uint32_t>, CellInput>;

// The rectangles the pending writes go in, as few as their cells allow. A cell between
// written ones is sent again with the value the office holds, unless it holds a formula or is
// not in the copy (null: no copy): one call for a whole Delete's rewrite instead of one per
// changed run.
std::vector<Rect> PlanWriteBlocks(const PendingWrites& pending, const Rect* copy,
                                  const std::vector<Rect>& formulas);

class Book final : public hosts::Book
{
public:
    ~Book() override;
    Book(const Book&) = delete;
    Book& operator=(const Book&) = delete;

    const std::filesystem::path& Path() const override { return path_; }
    std::size_t SheetCount() const override { return document_->SheetNames().size(); }
    const std::u16string& SheetName(std::size_t sheet) const override
    {
        return document_->SheetNames()[sheet];
    }
    // Every sheet of the office's is a worksheet.
    hosts::SheetKind Kind(std::size_t) const override { return hosts::SheetKind::Worksheet; }

    // VT_EMPTY, VT_R8, VT_DATE, VT_BOOL, VT_BSTR or VT_ERROR, as the cell's format shows it.
    bool GetValue(std::size_t sheet, std::uint32_t row, std::uint32_t column,
                  automation::Variant& value, std::string& error) override;
    // Beyond the copy in one transfer.
    bool GetValues(std::size_t sheet, const Rect& rect, automation::Variant* values,
                   std::string& error) override;
    // Kept until the sheet is read again or the workbook saved; the value a cell holds already
    // is not written again. A text as typed: a number when it reads as one; a boolean as the
    // office keeps it, 1 or 0.
    bool SetText(std::size_t sheet, std::uint32_t row, std::uint32_t column,
                 std::u16string_view text, std::string& error) override;
    bool SetValue(std::size_t sheet, std::uint32_t row, std::uint32_t column,
                  const hosts::TypedValue& value, std::string& error) override;
    bool GetUsedRange(std::size_t sheet, Rect& rect, bool& empty, std::string& error) override;
    // The office recalculates: nothing shows a value of before.
    bool StaleFormulas(std::size_t, std::uint32_t) override { return false; }

    // The office's own row removal and insertion.
    bool DeleteRows(std::size_t sheet, std::uint32_t row, std::uint32_t count,
                    std::string& error) override;
    bool InsertRows(std::size_t sheet, std::uint32_t row, std::uint32_t count,
                    std::string& error) override;
    // In the office's own conversion to the spreadsheet's formula language (OfficeDocument::
    // ReadFormula); a value as VariantToText gives it.
    bool GetFormula(std::size_t sheet, std::uint32_t row, std::uint32_t column,
                    std::u16string& formula, std::string& error) override;
    bool SetFormula(std::size_t sheet, std::uint32_t row, std::uint32_t column,
                    std::u16string_view formula, std::string& error) override;
    // From the copy's formula cells.
    bool HasFormula(std::size_t sheet, std::uint32_t row, std::uint32_t column, bool& has,
                    std::string& error) override;

    // A step is one undo action of the office's, opened with the step's first change; writes
    // kept from before it are sent first, outside it. A failure to send what a step wrote is
    // told by the next call that can fail.
    void BeginStep() override;
    void EndStep() override;
    bool UndoStep(std::string& error) override;
    // Those the office still holds (it keeps the last ten thousand).
    std::size_t UndoSteps() const override { return steps_.size(); }
    void ForgetSteps() override;

    // What the office holds within rect of every sheet (OfficeDocument::Describe), the writes
    // kept sent first: to compare two states of a workbook by.
    bool Describe(const Rect& rect, std::u16string& text, std::string& error);

    // Whether the office holds writes (sent or not) that are not saved yet.
    bool Modified() const override;
    // Into the same file and format.
    bool Save(bool overwriteChanged, std::string& error, bool& changedOnDisk) override;

private:
    friend std::unique_ptr<hosts::Book> OpenBook(const std::filesystem::path&,
                                                 const hosts::OpenOptions&, std::string&,
                                                 hosts::OpenRefusal&);
    struct Sheet
    {
        bool loaded = false;
        bool hasCells = false;
        bool formulasStale = false;
        // A pending write may grow or shrink the used area: it must be sent before the area
        // is given.
        bool pendingMovesArea = false;
        Rect used;   // the cells with content
        Block block; // the copy, at least the used area
        std::vector<Rect> formulas;
        PendingWrites pending;
        // Rows first written while they held nothing: their new cells take the format of the
        // cell above, as a spreadsheet extends a list's formats.
        std::set<std::uint32_t> addedRows;

        bool IsFormula(std::uint32_t row, std::uint32_t column) const;
        bool HasContent(std::uint32_t row, std::uint32_t column) const;
        // Known to hold nothing (the copy holds the whole row).
        bool RowEmpty(std::uint32_t row) const;
    };
    struct Step
    {
        bool recorded = false; // the office holds an undo action for it
        bool movedRows = false;
        std::vector<std::size_t> sheets;
    };

    Book() = default;
    void Close();
    bool Put(std::size_t sheet, std::uint32_t row, std::uint32_t column, CellInput input,
             std::string& error);
    // The copy loaded and every pending write sent.
    bool Current(std::size_t sheet, std::string& error);
    // Current, with the formulas' values read again if writes may have changed them.
    bool Readable(std::size_t sheet, std::string& error);
    bool Flush(std::size_t sheet, std::string& error);
    bool RereadFormulas(Sheet& sheet, std::size_t index, std::string& error);
    void ShrinkUsedArea(Sheet& sheet);
    // A failure of BeginStep or EndStep not told yet: into error, true.
    bool Told(std::string& error);
    // Before each change of the office's: the step it belongs to opened there.
    bool Recording(std::size_t sheet, std::string& error);
    bool FlushAll(std::string& error);
    bool ExtendFormats(std::size_t sheet,
                       const std::vector<std::pair<std::uint32_t, std::uint32_t>>& cells,
                       std::string& error);
    bool MoveRows(std::size_t sheet, std::uint32_t row, std::uint32_t count, bool insert,
                  std::string& error);
    // The copy after the office moved its rows: false when it is to be read again.
    bool CopyAfterMove(std::size_t sheet, std::uint32_t row, std::uint32_t count, bool insert,
                       std::string& error);

    std::shared_ptr<Office> office_;
    std::unique_ptr<OfficeDocument> document_;
    std::filesystem::path path_;
    std::string contents_; // as opened or last saved, to see changes made by others
    hosts::ChangeGuard guard_;
    bool changed_ = false;
    std::vector<Sheet> sheets_;
    std::vector<Step> steps_;
    std::optional<Step> step_; // being made
    bool stepInOffice_ = false;
    std::string failure_;
};

// A text as typed into a cell: a number when it reads as one, else text.
CellInput InputFromText(std::u16string_view text);

} // namespace velmora::lo
