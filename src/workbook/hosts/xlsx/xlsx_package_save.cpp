// The package saved: the changed parts deflated, the package repacked with them around the
// untouched parts' bytes, reopened as a check, then written over the file atomically.
#include "workbook/hosts/xlsx/xlsx_package.h"

#include "common/atomic_file.h"
#include "workbook/hosts/workbook_save.h"
#include "workbook/hosts/xlsx/xlsx_part_deflate.h"
#include "workbook/hosts/xlsx/xlsx_zip.h"

#include <cstdlib>
#include <cstring>

#include <zip.h>

namespace velmora::xlsx {

namespace {

// The package source with the changes, as new bytes; deflated holds the changed parts' data.
bool Repack(const std::string& source, const std::vector<PartChange>& changes,
            const std::vector<DeflatedPart>& deflated, bool rewriteHeaders, std::string& written,
            std::string& error)
{
    zip_error_t zerr;
    zip_error_init(&zerr);
    // The writable source gets a copy it owns: when libzip rewrites a buffer in place it may
    // keep and later free the original's memory.
    void* copy = std::malloc(source.size());
    if (!copy) {
        error = kNoMemory;
        return false;
    }
    std::memcpy(copy, source.data(), source.size());
    zip_source_t* buffer = zip_source_buffer_create(copy, source.size(), 1, &zerr);
    if (!buffer)
        std::free(copy);
    zip_t* archive = buffer ? zip_open_from_source(buffer, 0, &zerr) : nullptr;
    if (!archive) {
        if (buffer)
            zip_source_free(buffer);
        error = "the workbook cannot be rewritten (" + ZipMessage(&zerr) + ")";
        return false;
    }
    zip_error_fini(&zerr);
    // Keep the written bytes after the archive is closed.
    zip_source_keep(buffer);
    auto fail = [&](const std::string& what) {
        error = what + " (" + zip_strerror(archive) + ")";
        zip_discard(archive);
        zip_source_free(buffer);
        return false;
    };
    if (rewriteHeaders) {
        zip_int64_t count = zip_get_num_entries(archive, 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_stat_t st;
            auto at = static_cast<zip_uint64_t>(i);
            if (zip_stat_index(archive, at, 0, &st) == 0 && (st.valid & ZIP_STAT_MTIME) &&
                zip_file_set_mtime(archive, at, st.mtime, 0) != 0)
                return fail("the workbook cannot be rewritten");
        }
    }
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const PartChange& change = changes[i];
        zip_int64_t index = zip_name_locate(archive, change.name.c_str(), ZIP_FL_NOCASE);
        if (index < 0)
            return fail("the part " + change.name + " is missing");
        auto at = static_cast<zip_uint64_t>(index);
        if (change.Removed()) {
            if (zip_delete(archive, at) != 0)
                return fail("the part " + change.name + " cannot be removed");
            continue;
        }
        zip_source_t* data = DeflatedSource(archive, deflated[i]);
        if (!data || zip_file_replace(archive, at, data, 0) != 0) {
            if (data)
                zip_source_free(data);
            return fail("the part " + change.name + " cannot be replaced");
        }
        // "The default method" takes the source's own (deflate), also where the part was
        // stored before; libzip then copies the deflated bytes as they are.
        zip_set_file_compression(archive, at, ZIP_CM_DEFAULT, 0);
    }
    if (zip_close(archive) != 0)
        return fail("the workbook cannot be written");
    bool ok = ReadSource(buffer, written);
    zip_source_free(buffer);
    if (!ok) {
        error = "the workbook cannot be written (the new package could not be read back)";
        return false;
    }
    return true;
}

} // namespace

bool Package::Save(const std::vector<PartChange>& changes, std::string& error, bool replaceChanged,
                   bool* changedOnDisk)
{
    bool changedFound = false;
    if (changedOnDisk)
        *changedOnDisk = false;
    if (!guard_.Begin(path_, bytes_, replaceChanged, limits_.maxFileBytes, error, changedFound)) {
        if (changedOnDisk)
            *changedOnDisk = changedFound;
        return false;
    }
    // Written over a changed file, the package goes to disk even without changes of its own.
    if (changes.empty() && !guard_.Replacing())
        return true;

    // Entries before the first change are copied with their local headers as they were,
    // later ones get headers written from the directory. A writer whose headers do not
    // round-trip (SheetJS dates its entries 0) gets every header written afresh.
    std::vector<DeflatedPart> deflated;
    if (!DeflateChanges(changes, deflate_, deflated, error))
        return false;
    std::string written;
    std::string previous = std::move(bytes_);
    bool consistent = false;
    for (bool rewriteHeaders : {false, true}) {
        if (!Repack(previous, changes, deflated, rewriteHeaders, written, error)) {
            bytes_ = std::move(previous);
            return false;
        }
        // The new package must open before it replaces the old file.
        bytes_ = std::move(written);
        std::string reopenError;
        if (OpenArchive(reopenError)) {
            consistent = true;
            break;
        }
    }
    std::string reopenError;
    if (!consistent) {
        bytes_ = std::move(previous);
        OpenArchive(reopenError);
        error = "the workbook could not be written correctly; nothing was saved";
        return false;
    }
    std::error_code ec;
    std::filesystem::path target =
        std::filesystem::is_symlink(path_, ec) ? std::filesystem::canonical(path_, ec) : path_;
    if (ec)
        target = path_;
    std::string writeError;
    if (!WriteFileAtomically(target, bytes_, &writeError,
                             guard_.Last(path_, previous, limits_.maxFileBytes, changedFound))) {
        bytes_ = std::move(previous);
        OpenArchive(reopenError);
        error = writeError;
        if (changedOnDisk)
            *changedOnDisk = changedFound;
        return false;
    }
    return true;
}

} // namespace velmora::xlsx
