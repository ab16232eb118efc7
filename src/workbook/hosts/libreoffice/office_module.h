// The office's UNO side is a module of the programs' (velmora-office.so), loaded the first
// time a workbook needs the office, so that a program that opens only .xlsx never maps the
// office's runtime. office.h's calls go through this table.
#pragma once

#include "workbook/hosts/libreoffice/office.h"

namespace velmora::lo {

inline constexpr const char* kOfficeModuleFile = "velmora-office.so";
inline constexpr const char* kOfficeModuleSymbol = "VelmoraOfficeModule";
// Changed with the table or with office.h's types: a module of another build is refused.
inline constexpr int kOfficeModuleVersion = 2;

struct OfficeModule
{
    int version = 0;
    bool (*installed)();
    std::shared_ptr<Office> (*acquire)(std::string& error);
    std::unique_ptr<OfficeDocument> (*load)(const std::shared_ptr<Office>& office,
                                            const std::filesystem::path& path,
                                            bool readOnlyIfLocked, std::string& error,
                                            bool* locked);
    int (*runningProcess)();
    void (*setCallTimeout)(std::chrono::milliseconds timeout);
    void (*setProgramFolder)(std::filesystem::path folder);
};

using OfficeModuleEntry = const OfficeModule*();

} // namespace velmora::lo
