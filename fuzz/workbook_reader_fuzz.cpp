// Seeds: fuzz/corpus/workbook_reader (whole .xlsx files).
// Any bytes as a workbook file: it opens or fails with a reason; every worksheet that reads
// gives its used range and cell values; a written cell saves and reads back.
#include "fuzz_support.h"

#include "common/atomic_file.h"
#include "common/text.h"
#include "workbook/automation/automation.h"
#include "workbook/hosts/xlsx/xlsx_workbook.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace velmora;

namespace {

const std::filesystem::path& Scratch()
{
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("velmora-fuzz-" + std::to_string(::getpid()) + ".xlsx");
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto& path = Scratch();
    if (!WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(data), size)))
        return 0;
    std::string error;
    auto book = xlsx::Workbook::Open(path, error, fuzz::SmallWorkbookLimits());
    if (!book) {
        if (error.empty())
            std::abort(); // a failure always says why
        return 0;
    }
    for (std::size_t sheet = 0; sheet < book->SheetCount(); ++sheet) {
        xlsx::CellRect used;
        bool empty = true;
        if (book->Kind(sheet) != xlsx::SheetKind::Worksheet ||
            !book->GetUsedRange(sheet, used, empty, error) || empty)
            continue;
        for (std::uint32_t row = used.firstRow; row <= std::min(used.lastRow, used.firstRow + 64);
             ++row) {
            for (std::uint32_t column = used.firstColumn;
                 column <= std::min(used.lastColumn, used.firstColumn + 32); ++column) {
                automation::Variant value;
                if (book->GetValue(sheet, row, column, value, error))
                    automation::VariantClear(&value);
            }
        }
        // A text a read gave, moved as a Delete moves it, and a text typed anew.
        automation::Variant first;
        std::u16string moved;
        if (book->GetValue(sheet, used.firstRow, used.firstColumn, first, error))
            automation::VariantToText(&first, moved, kCellTextMax);
        automation::VariantClear(&first);
        if (book->SetText(sheet, used.lastRow + 1, used.firstColumn + 1, moved, error) &&
            book->SetText(sheet, used.lastRow + 1, used.firstColumn, u"값 _x0001_ \x01", error) &&
            book->Save(error)) {
            auto again = xlsx::Workbook::Open(path, error, fuzz::SmallWorkbookLimits());
            automation::Variant value;
            if (!again || !again->GetValue(sheet, used.lastRow + 1, used.firstColumn, value, error))
                std::abort(); // what was saved must open and read
            automation::VariantClear(&value);
        }
    }
    return 0;
}
