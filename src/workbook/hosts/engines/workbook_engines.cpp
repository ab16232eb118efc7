/*
 * Decides which engine opens a workbook and opens it under a single lock. RegisterWorkbookHosts
 * gives the object model an opener that reads the process-wide choice at each open and passes it
 * to OpenWithEngine. That function takes the lock first, then asks EngineFor for the engine, calls
 * that engine's OpenBook and hands the lock to the book it returns. EngineFor follows an explicit
 * choice, then the file's content, and its extension only when the content tells nothing.
 */
#include "workbook/hosts/engines/workbook_engines.h"

#include "common/atomic_file.h"
#include "workbook/automation/automation.h"
#include "workbook/hosts/libreoffice/lo_book.h"
#include "workbook/hosts/object_model.h"
#include "workbook/hosts/xlsx/xlsx_book.h"
#include "workbook/workbook_lock.h"

#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <string>

#include <unistd.h>

namespace velmora {

using namespace automation;

namespace {

// An atomic, so that setting it on one thread while another opens a workbook is no data race.
std::atomic<WorkbookEngine> chosenEngine{WorkbookEngine::Automatic};

std::string LowerExtension(const std::filesystem::path& path)
{
    std::string ext = path.extension().string();
    // The lambda takes an unsigned char because tolower is undefined for the negative values a
    // plain char can have.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

bool ZipHolds(zip_t* archive, const char* name)
{
    return zip_name_locate(archive, name, 0) >= 0;
}

} // namespace

void SetWorkbookEngine(WorkbookEngine engine)
{
    chosenEngine = engine;
}

WorkbookEngine GetWorkbookEngine()
{
    return chosenEngine;
}

// Matched exactly, case included: "auto" is taken, "Auto" gives nothing.
std::optional<WorkbookEngine> WorkbookEngineFromName(std::string_view name)
{
    if (name == "builtin")
        return WorkbookEngine::BuiltIn;
    if (name == "libreoffice")
        return WorkbookEngine::LibreOffice;
    if (name == "auto")
        return WorkbookEngine::Automatic;
    return std::nullopt;
}

std::string_view WorkbookEngineName(WorkbookEngine engine)
{
    switch (engine) {
    case WorkbookEngine::BuiltIn:
        return "builtin";
    case WorkbookEngine::LibreOffice:
        return "libreoffice";
    case WorkbookEngine::Automatic:
        break;
    }
    return "auto";
}

// Judges by the first bytes, then by the names of the zip's members, and never by the file's own
// name. A file that cannot be opened or read counts as Other, which leaves EngineFor to its
// extension.
WorkbookContent SniffWorkbookContent(const std::filesystem::path& path)
{
    // Opened as the readers open files: a named pipe is no workbook, and must not be waited on.
    const int fd = OpenRegularFile(path);
    if (fd < 0)
        return WorkbookContent::Other;
    char head[8] = {};
    // pread leaves the descriptor's offset at the start, where zip_fdopen then finds the archive.
    // A failed read counts as no bytes and so matches neither signature.
    const ssize_t got = ::pread(fd, head, sizeof head, 0);
    const std::string_view bytes(head, got > 0 ? static_cast<std::size_t>(got) : 0);
    if (bytes == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) {
        ::close(fd);
        return WorkbookContent::Ole2;
    }
    int error = 0;
    zip_t* archive = bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4)
                         ? zip_fdopen(fd, ZIP_RDONLY, &error)
                         : nullptr;
    // Null for a file without the zip signature and for a zip the library refused; either way the
    // descriptor is still ours to close. On success it belongs to the archive, and zip_discard
    // closes it.
    if (!archive) {
        ::close(fd);
        return WorkbookContent::Other;
    }
    WorkbookContent content = WorkbookContent::Other;
    if (ZipHolds(archive, "xl/workbook.xml"))
        content = WorkbookContent::OfficeOpenXml;
    else if (ZipHolds(archive, "content.xml") && ZipHolds(archive, "mimetype"))
        content = WorkbookContent::OpenDocument;
    zip_discard(archive);
    return content;
}

// Content goes before the name: a file called "a.xls" that holds xl/workbook.xml gets the built-in
// engine. A missing file sniffs as Other and is judged by its extension. The result is never
// Automatic when chosen is one of the three values.
WorkbookEngine EngineFor(const std::filesystem::path& path, WorkbookEngine chosen)
{
    if (chosen != WorkbookEngine::Automatic)
        return chosen;
    switch (SniffWorkbookContent(path)) {
    case WorkbookContent::OfficeOpenXml:
        return WorkbookEngine::BuiltIn;
    case WorkbookContent::OpenDocument:
    case WorkbookContent::Ole2:
        return WorkbookEngine::LibreOffice;
    case WorkbookContent::Other:
        break;
    }
    // Damaged or empty: the host of its name says what is wrong with it.
    const std::string ext = LowerExtension(path);
    return ext == ".xlsx" || ext == ".xlsm" ? WorkbookEngine::BuiltIn : WorkbookEngine::LibreOffice;
}

std::unique_ptr<hosts::Book> OpenWithEngine(const std::filesystem::path& path,
                                            WorkbookEngine chosen,
                                            const hosts::OpenOptions& options, std::string& error,
                                            hosts::OpenRefusal& refusal)
{
    refusal = hosts::OpenRefusal::Other;
    // The one lock for either engine, taken before the file is read, so that what is read is
    // what no one else edits; the office takes none of its own. Only a regular file gets one:
    // the engine says what is wrong with anything else.
    std::shared_ptr<WorkbookLock> lock;
    std::string readOnly;
    std::error_code ec;
    if (!options.readOnly && std::filesystem::is_regular_file(path, ec)) {
        LockAttempt attempt = LockWorkbook(path);
        if (attempt.holder) {
            const std::string who = DescribeLockOwner(*attempt.holder);
            if (!options.readOnlyIfLocked) {
                refusal = hosts::OpenRefusal::Locked;
                error = "the workbook is locked by another program (" + who +
                        "); close it there and try again";
                return nullptr;
            }
            // Kept until the book exists, since only then can SetReadOnly put it there.
            readOnly = "the workbook was opened read-only, as another program holds it (" + who +
                       "); nothing was saved";
        }
        lock = std::move(attempt.lock);
    }
    hosts::OpenOptions engineOptions = options;
    engineOptions.readOnlyIfLocked = true; // the lock above decided
    std::unique_ptr<hosts::Book> book;
    switch (EngineFor(path, chosen)) {
    case WorkbookEngine::LibreOffice:
        book = lo::OpenBook(path, engineOptions, error, refusal);
        break;
    // EngineFor does not answer Automatic; the label only makes the switch cover the whole enum.
    case WorkbookEngine::BuiltIn:
    case WorkbookEngine::Automatic:
        book = xlsx::OpenBook(path, engineOptions, error, refusal);
        break;
    }
    // The local pointer to the lock goes with this return, so a failed open does not keep its hold
    // on the workbook.
    if (!book)
        return nullptr;
    if (!readOnly.empty())
        book->SetReadOnly(std::move(readOnly));
    book->HoldLock(std::move(lock));
    return book;
}

void RegisterWorkbookHosts()
{
    RegisterServer(u"Excel.Application", [] {
        return hosts::CreateApplication([](const std::filesystem::path& path,
                                           const hosts::OpenOptions& options, std::string& error,
                                           hosts::OpenRefusal& refusal) {
            return OpenWithEngine(path, GetWorkbookEngine(), options, error, refusal);
        });
    });
}

} // namespace velmora
