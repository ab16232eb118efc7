// What the package's files share of libzip: its words for an error, and the bytes a source
// holds.
#pragma once

#include <string>

#include <zip.h>

namespace velmora::xlsx {

inline constexpr char kNoMemory[] = "not enough memory to save the workbook";

// The words for an error, which is then released.
inline std::string ZipMessage(zip_error_t* error)
{
    std::string text = zip_error_strerror(error);
    zip_error_fini(error);
    return text;
}

// Everything a source holds, as an archive closed into it left it.
inline bool ReadSource(zip_source_t* source, std::string& out)
{
    zip_stat_t st;
    if (zip_source_stat(source, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
        zip_source_open(source) != 0)
        return false;
    out.resize(static_cast<std::size_t>(st.size));
    zip_int64_t n = zip_source_read(source, out.data(), st.size);
    zip_source_close(source);
    return n == static_cast<zip_int64_t>(st.size);
}

} // namespace velmora::xlsx
