// One workbook loaded in the office, with a copy of each sheet's used area that reads answer
// from, and the writes not yet sent.
#pragma once

#include "workbook/automation/automation.h"
#include "workbook/hosts/libreoffice/office.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::lo {

class Book
{
public:
    // Null with the reason; locked tells that another program holds the workbook.
    static std::unique_ptr<Book> Open(const std::filesystem::path& path, std::string& error,
                                      bool* locked = nullptr);
    ~Book();
    Book(const Book&) = delete;
    Book& operator=(const Book&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::size_t SheetCount() const { return document_->SheetNames().size(); }
    const std::u16string& SheetName(std::size_t sheet) const
    {
        return document_->SheetNames()[sheet];
    }

    // As the Value property gives it: VT_EMPTY, VT_R8, VT_DATE, VT_BOOL, VT_BSTR or VT_ERROR.
    bool GetValue(std::size_t sheet, std::uint32_t row, std::uint32_t column,
                  automation::Variant& value, std::string& error);
    // Kept until the sheet is read again or the workbook saved.
    void SetValue(std::size_t sheet, std::uint32_t row, std::uint32_t column, CellInput input);
    bool GetUsedRange(std::size_t sheet, Rect& rect, bool& empty, std::string& error);
    // Into the same file and format. A file changed on disk since it was opened or last saved
    // is refused (changedOnDisk says so) unless replaceChanged.
    bool Save(std::string& error, bool replaceChanged = false, bool* changedOnDisk = nullptr);
    // Whether the office holds writes (sent or not) that are not saved yet.
    bool Modified() const;
    void Close();

private:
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
        std::map<std::pair<std::uint32_t, std::uint32_t>, CellInput> pending; // (row, column)

        bool IsFormula(std::uint32_t row, std::uint32_t column) const;
        bool HasContent(std::uint32_t row, std::uint32_t column) const;
    };

    Book() = default;
    // The copy loaded and every pending write sent.
    bool Current(std::size_t sheet, std::string& error);
    bool Flush(std::size_t sheet, std::string& error);
    std::vector<Rect> WriteBlocks(const Sheet& sheet) const;
    bool RereadFormulas(Sheet& sheet, std::size_t index, std::string& error);
    void ShrinkUsedArea(Sheet& sheet);

    std::shared_ptr<Office> office_;
    std::unique_ptr<OfficeDocument> document_;
    std::filesystem::path path_;
    std::string contents_; // as opened or last saved, to see changes made by others
    bool changed_ = false;
    std::vector<Sheet> sheets_;
};

// A text as typed into a cell: a number when it reads as one, else text.
CellInput InputFromText(std::u16string_view text);

} // namespace velmora::lo
