// Seeds: fuzz/corpus/workbook_import (parts as text, see fuzz_support.h), dictionary
// fuzz/xlsx.dict. The user's path into a workbook: the parts are zipped with correct checksums, the
// package is opened through WorkbookLink and the built-in host with the limits every user gets, and
// the chosen worksheet is imported whole. A workbook opens or says why; what imports fills tables
// that agree with each other and export to whole records.
#include "fuzz_support.h"

#include <cstdint>
#include <string_view>

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::PartsInput input;
    std::filesystem::path path;
    if (!fuzz::WritePackage(data, size, input, path))
        return 0;
    // "!sheet" picks the worksheet by its first byte, as the sheet dialog would.
    const auto* sheet = input.Control("!sheet");
    const int index = sheet && !sheet->empty() ? static_cast<unsigned char>((*sheet)[0]) % 4 : 0;
    fuzz::FormSession form;
    if (form.Open(path, index))
        fuzz::CheckImportedTables(form.items);
    return 0;
}
