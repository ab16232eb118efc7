// The object model's cases, one table run over each engine: a small book in memory (the
// workbook tests), the built-in workbook (the .xlsx tests) and LibreOffice (the office tests).
// Each case opens a fresh copy of items-libreoffice.xlsx, or what an engine holds in its place,
// and runs its lines as a caller of the automation objects would.
#pragma once

#include "workbook/automation/automation.h"

#include <filesystem>
#include <functional>
#include <string>

namespace velmora::test {

struct ObjectModelEngine
{
    std::string name;
    // A new application object with one reference.
    std::function<automation::IDispatch*()> newApplication;
    // A fresh copy of the workbook for one case, in a folder of its own.
    std::function<std::filesystem::path()> freshWorkbook;
};

// The cases of cells, sheets, workbooks and saves; those of row operations, formulas and undo
// steps, which an engine may not have yet.
enum class CaseGroup { Cells, RowsFormulasAndSteps };

// Runs every case of the group (as gtest failures, each named by its case and line).
void RunObjectModelCases(const ObjectModelEngine& engine, CaseGroup group = CaseGroup::Cells);

} // namespace velmora::test
