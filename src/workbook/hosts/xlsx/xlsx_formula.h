// Moving a formula to another cell: its relative references follow, as when a shared
// formula's text is given to one of the cells that share it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::xlsx {

// The formula (stored form, no leading "=") as it reads rows and columns further on. Texts in
// quotes, quoted sheet names, structured references and names stay; a reference moved off the
// sheet becomes #REF!.
std::string ShiftFormula(std::string_view formula, std::int64_t rows, std::int64_t columns);

} // namespace velmora::xlsx
