// The one process-wide link to the workbook host: open a workbook, keep a current worksheet,
// read and write single cells by column and row, report the used range, save, quit.
// Every operation answers true or false and shows nothing.
#pragma once

#include "workbook/automation/automation.h"
#include "workbook/automation/members.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace velmora {

// How Open treats a workbook another program holds locked.
enum class LockedWorkbook { Refuse, OpenReadOnly };

class WorkbookLink
{
    using Member = automation::Member;

public:
    static WorkbookLink& Instance();
    static void DestroyInstance();

    bool StartExcel();
    // A workbook another program holds locked is refused (OpenFoundLocked tells so) unless the
    // user agreed to open it read-only.
    bool Open(const std::u16string& path, LockedWorkbook locked = LockedWorkbook::Refuse);
    // Whether the last Open failed because another program holds the workbook locked.
    bool OpenFoundLocked() const { return openFoundLocked_; }
    // Workbooks opened from now on are opened for reading only: no lock is taken (another
    // program's lock stops nothing) and a save is refused.
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool ReadOnly() const { return readOnly_; }
    bool Quit();
    bool SelectSheet(std::int32_t index);
    // buffer receives at most 255 units; untouched on failure.
    bool GetSheetName(std::int32_t index, std::u16string& buffer);
    // Worksheets only, as names and selection go through Worksheets; 0 when not started.
    std::uint32_t GetSheetCount();
    // Whether the workbook has a sheet of any kind named `name` (chart sheets too, which the
    // worksheets leave out), as the host matches names.
    bool HasSheetNamed(std::u16string_view name);
    bool GetUsedRange(std::uint32_t& firstColumn, std::uint32_t& firstRow,
                      std::uint32_t& lastColumn, std::uint32_t& lastRow);
    // buffer receives the whole text (a cell holds at most kCellTextMax units); untouched on
    // failure.
    bool ReadCell(std::uint32_t column, std::uint32_t row, std::u16string& buffer);
    bool WriteCell(std::uint32_t column, std::uint32_t row, std::u16string_view text);
    // A cell's Formula: "=G2+H2" for a formula, else its value as ReadCell gives it; buffer
    // untouched on failure. A text that starts with "=" is written as that formula.
    bool ReadFormula(std::uint32_t column, std::uint32_t row, std::u16string& buffer);
    bool WriteFormula(std::uint32_t column, std::uint32_t row, std::u16string_view formula);
    // Whether the cell holds a formula; has untouched on failure.
    bool HasFormula(std::uint32_t column, std::uint32_t row, bool& has);

    // Whole rows of the current worksheet, as a spreadsheet deletes and inserts them: the rows
    // below move with all they hold and every reference in the workbook follows them. Insert
    // puts `count` empty rows, formatted as the row above, before `row`.
    bool DeleteRows(std::uint32_t row, std::uint32_t count = 1);
    bool InsertRows(std::uint32_t row, std::uint32_t count = 1);

    // Undo steps of the open workbook: what is written between BeginStep and EndStep is one
    // step (one that wrote nothing too); UndoStep gives the workbook back as it was before the
    // last step not undone yet; ForgetSteps drops them all. Steps do not nest.
    bool BeginStep();
    bool EndStep();
    bool UndoStep();
    bool ForgetSteps();
    // How many steps UndoStep can take back; false when the host cannot tell.
    bool UndoSteps(std::uint32_t& count);
    // A workbook file that changed on disk since it was opened is not saved over (and
    // SaveFoundFileChanged tells so) unless overwriteChangedFile says to.
    bool Save(bool overwriteChangedFile = false);
    // Whether the last Save failed only because the file changed on disk since it was opened.
    bool SaveFoundFileChanged() const { return saveFoundFileChanged_; }
    // Whether the open workbook holds writes that are not saved yet (false with none open).
    bool HasUnsavedChanges();

    // The host's reason for the last failure, if it gave one (and forgets it).
    std::u16string TakeLastError();
    // True when the host says that formulas in columns 1 to lastColumn of the current worksheet
    // still show their values of before cells were written, in this session or in one that
    // saved the workbook earlier (the built-in engine calculates nothing); false for a host
    // that recalculates or cannot tell.
    bool FormulasNotRecalculated(std::uint32_t lastColumn);

    static constexpr std::uint32_t kMaxColumns = 26;
    static constexpr std::uint32_t kMaxRows = 3000;
    // The end of the last used range GetUsedRange read, before the limits above cut it.
    std::uint32_t UncutLastColumn() const { return uncutLastColumn_; }
    std::uint32_t UncutLastRow() const { return uncutLastRow_; }

    // The workbook the user chose to open, and the worksheet (1-based, 0 for none) chosen as
    // the item sheet; what the open and the import go by.
    const std::u16string& RequestedPath() const { return requestedPath_; }
    void SetRequestedPath(std::u16string path) { requestedPath_ = std::move(path); }
    std::int32_t ChosenSheet() const { return chosenSheet_; }
    void SetChosenSheet(std::int32_t sheet) { chosenSheet_ = sheet; }
    // The worksheet SelectSheet made current last (0 before any).
    std::int32_t CurrentSheet() const { return currentSheet_; }
    // Whether a host was started and not quit since.
    bool Started() const { return started_; }
    // Whether a workbook is open.
    bool HasWorkbook() const { return workbook_ != nullptr; }
    // Whether this link's creation started the thread's automation (and its end stops it).
    bool InitializedAutomation() const { return comInitialized_; }

    // A link of its own beside the process-wide one, to read another workbook while the
    // session's stays open.
    WorkbookLink();
    ~WorkbookLink();
    WorkbookLink(const WorkbookLink&) = delete;
    WorkbookLink& operator=(const WorkbookLink&) = delete;

private:
    void ReleaseAll();
    automation::IDispatch* GetCellRange(std::uint32_t column, std::uint32_t row);
    // Rows row .. row + count - 1 as a range, Delete or Insert called on it.
    bool RowOperation(Member operation, std::uint32_t row, std::uint32_t count);
    // A method of the application without arguments (the undo steps).
    bool ApplicationMethod(Member method);
    // Keeps the reason (or else the host's error info) for TakeLastError; always false.
    bool Fail(std::u16string_view reason = {});

    std::u16string requestedPath_;
    std::int32_t chosenSheet_ = 0;
    automation::IDispatch* application_ = nullptr;
    automation::IDispatch* workbooks_ = nullptr;
    automation::IDispatch* workbook_ = nullptr;
    automation::IDispatch* sheets_ = nullptr;
    automation::IDispatch* worksheet_ = nullptr;
    bool comInitialized_ = false;
    bool started_ = false;
    std::int32_t currentSheet_ = 0;
    std::uint32_t uncutLastColumn_ = 0;
    std::uint32_t uncutLastRow_ = 0;
    // The two members every cell read and write calls, looked up once per worksheet.
    automation::MemberId rangeMember_{automation::NameOf(automation::Member::Range).data()};
    automation::MemberId valueMember_{automation::NameOf(automation::Member::Value).data()};
    std::u16string lastError_;
    bool saveFoundFileChanged_ = false;
    bool openFoundLocked_ = false;
    bool readOnly_ = false;
};

} // namespace velmora
