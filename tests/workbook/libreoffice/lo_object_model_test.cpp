// The object model's shared cases over the office engine.
#include "support/test_support.h"
#include "workbook/hosts/libreoffice/lo_book.h"
#include "workbook/hosts/object_model.h"
#include "workbook/object_model_cases.h"

#include <gtest/gtest.h>

#include <deque>

namespace velmora::test {
namespace {

// The returned engine keeps a reference to dirs, so dirs must outlive the run that uses it.
ObjectModelEngine Office(std::deque<TempDir>& dirs)
{
    return {"LibreOffice", [] { return hosts::CreateApplication(&lo::OpenBook); }, [&] {
                // A deque doesn't move its elements when it grows at the end, so folders made for
                // earlier calls stay valid.
                const auto path = dirs.emplace_back().path() / "items.xlsx";
                // A fresh copy on each call, so what one case writes reaches neither the test data
                // nor the next case.
                WriteFile(path, ReadFile(DataPath("workbook/items-libreoffice.xlsx")));
                return path;
            }};
}

TEST(ObjectModel, TheSharedCasesOverTheOfficeEngine)
{
    std::deque<TempDir> dirs; // one folder for each case
    RunObjectModelCases(Office(dirs));
}

TEST(ObjectModel, TheSharedRowFormulaAndStepCasesOverTheOfficeEngine)
{
    std::deque<TempDir> dirs;
    RunObjectModelCases(Office(dirs), CaseGroup::RowsFormulasAndSteps);
}

} // namespace
} // namespace velmora::test
