// The built-in engine's book: an .xlsx/.xlsm workbook (xlsx::Workbook) as the object model
// asks for it.
#pragma once

#include "workbook/hosts/book.h"

#include <filesystem>
#include <memory>
#include <string>

namespace velmora::xlsx {

// The workbook at path, or null with the reason. No lock refuses it, so options change nothing.
std::unique_ptr<hosts::Book> OpenBook(const std::filesystem::path& path,
                                      const hosts::OpenOptions& options, std::string& error,
                                      hosts::OpenRefusal& refusal);

// Whether worksheet `worksheet` (1-based among worksheets) of the .xlsx at path holds a
// formula in columns 1 to lastColumn, as the file says; false when that cannot be read.
bool HasFormulaInColumns(const std::filesystem::path& path, std::int32_t worksheet,
                         std::int32_t lastColumn);

} // namespace velmora::xlsx
