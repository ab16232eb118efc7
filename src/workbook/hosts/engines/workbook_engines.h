// Which engine opens a workbook: the built-in engine for .xlsx/.xlsm, the LibreOffice engine
// for .xls, .ods and the other formats the office reads, chosen by the file's content; or one
// of them for every workbook, when the user chose an engine.
#pragma once

#include "workbook/hosts/book.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

enum class WorkbookEngine { Automatic, BuiltIn, LibreOffice };

// Process-wide; Automatic until chosen. Takes effect at the next Open.
void SetWorkbookEngine(WorkbookEngine engine);
WorkbookEngine GetWorkbookEngine();
// "builtin", "libreoffice" (and "auto"); nothing for any other name.
std::optional<WorkbookEngine> WorkbookEngineFromName(std::string_view name);
// The name WorkbookEngineFromName takes back.
std::string_view WorkbookEngineName(WorkbookEngine engine);

enum class WorkbookContent { OfficeOpenXml, OpenDocument, Ole2, Other };
WorkbookContent SniffWorkbookContent(const std::filesystem::path& path);
// The engine that opens the file under the engine chosen.
WorkbookEngine EngineFor(const std::filesystem::path& path, WorkbookEngine chosen);

// The workbook opened with the engine EngineFor gives, or null with the reason.
std::unique_ptr<hosts::Book> OpenWithEngine(const std::filesystem::path& path,
                                            WorkbookEngine chosen,
                                            const hosts::OpenOptions& options, std::string& error,
                                            hosts::OpenRefusal& refusal);

// The open dialog's filter: every format the engines open.
inline constexpr const char* kWorkbookFileFilter =
    "Workbooks (*.xlsx *.xlsm *.xls *.ods *.xlt *.xltx *.ots *.fods)";

// Registers "Excel.Application" as the object model whose Workbooks.Open opens each workbook
// with the engine chosen at that moment (SetWorkbookEngine).
void RegisterWorkbookHosts();

} // namespace velmora
