// The one process-wide link to the workbook host: open a workbook, keep a current worksheet,
// read and write single cells by column and row, report the used range, save, quit.
// Every operation answers true or false and shows nothing.
#pragma once

#include "workbook/automation/automation.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

class WorkbookLink
{
public:
    static WorkbookLink& Instance();
    static void DestroyInstance();

    bool StartExcel();
    bool Open(const std::u16string& path);
    // Whether the last Open failed because another program holds the workbook locked.
    bool OpenFoundLocked() const { return openFoundLocked_; }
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
    // failure, as is the cursor.
    bool ReadCell(std::uint32_t column, std::uint32_t row, std::u16string& buffer);
    bool WriteCell(std::uint32_t column, std::uint32_t row, std::u16string_view text);
    // A workbook file that changed on disk since it was opened is not saved over (and
    // SaveFoundFileChanged tells so) unless overwriteChangedFile says to.
    bool Save(bool overwriteChangedFile = false);
    // Whether the last Save failed only because the file changed on disk since it was opened.
    bool SaveFoundFileChanged() const { return saveFoundFileChanged_; }
    // Whether the open workbook holds writes that are not saved yet (false with none open).
    bool HasUnsavedChanges();

    static std::string CellAddress(std::uint32_t column, std::uint32_t row);
    // "$A$1:$T$120" into the four values, written as the parse reaches them.
    static bool ParseUsedRangeAddress(std::string_view text, std::uint32_t& firstColumn,
                                      std::uint32_t& firstRow, std::uint32_t& lastColumn,
                                      std::uint32_t& lastRow);

    // The host's reason for the last failure, if it gave one (and forgets it).
    std::u16string TakeLastError();
    // True when cells were written since Open and the host says that formulas in columns 1 to
    // lastColumn of the current worksheet still show their values of before (the built-in host
    // calculates nothing); false for a host that recalculates or cannot tell.
    bool FormulasNotRecalculated(std::uint32_t lastColumn);

    static constexpr std::uint32_t kMaxColumns = 26;
    static constexpr std::uint32_t kMaxRows = 3000;
    // The end of the last used range GetUsedRange read, before the limits above cut it.
    std::uint32_t uncutLastColumn = 0;
    std::uint32_t uncutLastRow = 0;

    std::u16string requestedPath;
    std::int32_t chosenSheet = 0;
    automation::IDispatch* application = nullptr;
    automation::IDispatch* workbooks = nullptr;
    automation::IDispatch* workbook = nullptr;
    automation::IDispatch* sheets = nullptr;
    automation::IDispatch* worksheet = nullptr;
    bool comInitialized = false;
    bool started = false;
    std::int32_t currentSheet = 0;
    std::uint32_t cursorColumn = 0;
    std::uint32_t cursorRow = 0;

    // A link of its own beside the process-wide one, to read another workbook while the
    // session's stays open.
    WorkbookLink();
    ~WorkbookLink();
    WorkbookLink(const WorkbookLink&) = delete;
    WorkbookLink& operator=(const WorkbookLink&) = delete;

private:
    void ReleaseAll();
    automation::IDispatch* GetCellRange(std::uint32_t column, std::uint32_t row);
    // Keeps the reason (or else the host's error info) for TakeLastError; always false.
    bool Fail(std::u16string_view reason = {});
    // The two members every cell read and write calls, looked up once per worksheet.
    automation::MemberId rangeMember_{u"Range"};
    automation::MemberId valueMember_{u"Value"};
    std::u16string lastError_;
    bool cellsWritten_ = false;
    bool saveFoundFileChanged_ = false;
    bool openFoundLocked_ = false;
};

} // namespace velmora
