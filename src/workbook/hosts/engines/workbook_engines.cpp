#include "workbook/hosts/engines/workbook_engines.h"

#include "workbook/automation/automation.h"
#include "workbook/hosts/libreoffice/lo_book.h"
#include "workbook/hosts/object_model.h"
#include "workbook/hosts/xlsx/xlsx_book.h"

#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <string>

namespace velmora {

using namespace automation;

namespace {

std::atomic<WorkbookEngine> chosenEngine{WorkbookEngine::Automatic};

std::string LowerExtension(const std::filesystem::path& path)
{
    std::string ext = path.extension().string();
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

WorkbookContent SniffWorkbookContent(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    char head[8] = {};
    in.read(head, sizeof head);
    const std::string_view bytes(head, static_cast<std::size_t>(in.gcount()));
    if (bytes == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
        return WorkbookContent::Ole2;
    if (bytes.substr(0, 4) != std::string_view("PK\x03\x04", 4))
        return WorkbookContent::Other;
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!archive)
        return WorkbookContent::Other;
    WorkbookContent content = WorkbookContent::Other;
    if (ZipHolds(archive, "xl/workbook.xml"))
        content = WorkbookContent::OfficeOpenXml;
    else if (ZipHolds(archive, "content.xml") && ZipHolds(archive, "mimetype"))
        content = WorkbookContent::OpenDocument;
    zip_discard(archive);
    return content;
}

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
    switch (EngineFor(path, chosen)) {
    case WorkbookEngine::LibreOffice:
        return lo::OpenBook(path, options, error, refusal);
    case WorkbookEngine::BuiltIn:
    case WorkbookEngine::Automatic:
        break;
    }
    return xlsx::OpenBook(path, options, error, refusal);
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
