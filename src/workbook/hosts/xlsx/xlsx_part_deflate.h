// Parts deflated for a save before libzip writes them, each in pieces on several threads or in
// one call of libdeflate; libzip then copies the deflated bytes as they are.
#pragma once

#include "workbook/hosts/xlsx/xlsx_package.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <zip.h>

namespace velmora::xlsx {

// A part deflated beforehand, once for every attempt at a save.
struct DeflatedPart
{
    std::unique_ptr<char[]> data;
    std::size_t compressedSize = 0;
    std::size_t size = 0;
    std::uint32_t crc = 0;
};

// Each part of the changes that has bytes, deflated, at the same place as its change. False
// with the reason, in words for the user.
bool DeflateChanges(const std::vector<PartChange>& changes, const DeflateOptions& options,
                    std::vector<DeflatedPart>& parts, std::string& error);

// The part as a source libzip copies without compressing it again; the part outlives it.
zip_source_t* DeflatedSource(zip_t* archive, const DeflatedPart& part);

} // namespace velmora::xlsx
