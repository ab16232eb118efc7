// The object model's shared cases over the built-in engine.
#include "workbook/hosts/object_model.h"
#include "workbook/hosts/xlsx/xlsx_book.h"
#include "workbook/object_model_cases.h"
#include "workbook/xlsx/xlsx_test_util.h"

#include <gtest/gtest.h>

#include <deque>

namespace velmora::xlsx::test {
namespace {

// Runs the shared cases on an engine built from a name, a factory for applications that open books
// through OpenBook, and a function that makes a fresh copy of the sample workbook per call.
velmora::test::ObjectModelEngine BuiltIn(std::deque<TempDir>& dirs)
{
    return {"built-in", [] { return hosts::CreateApplication(&OpenBook); }, [&] {
                // Growing a deque at its end never moves the folders already in it.
                const auto path = dirs.emplace_back().path() / "items.xlsx";
                WriteFile(path, ReadFile(DataPath("workbook/items-libreoffice.xlsx")));
                return path;
            }};
}

TEST(ObjectModel, TheSharedCasesOverTheBuiltInEngine)
{
    std::deque<TempDir> dirs; // one folder for each case
    velmora::test::RunObjectModelCases(BuiltIn(dirs));
}

TEST(ObjectModel, TheSharedRowFormulaAndStepCasesOverTheBuiltInEngine)
{
    // Must outlive the run, since the engine's lambda holds it by reference.
    std::deque<TempDir> dirs;
    velmora::test::RunObjectModelCases(BuiltIn(dirs),
                                       velmora::test::CaseGroup::RowsFormulasAndSteps);
}

} // namespace
} // namespace velmora::xlsx::test
