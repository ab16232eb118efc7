// How the office engine groups pending writes into the blocks it sends: as few as the cells
// allow, never over a formula or a cell it holds no copy of.
#include "workbook/hosts/libreoffice/lo_book.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora::lo {
namespace {

// Each case is a small sheet: the cells written, the area a copy is held of and the formulas, set
// against the blocks PlanWriteBlocks must return. With A1:Z50 copied, B2 and E2 become B2:E2,
// since C2 and D2 can be sent again from the copy; Y2 and AB2 stay two blocks because AA2 lies
// past column Z.
TEST(WriteBlocks, AsFewAsTheCellsAllowAndNeverOverAFormula)
{
    struct Case
    {
        const char* what;
        std::vector<const char*> written;
        const char* copy; // the sheet's copy; null when it holds none
        std::vector<const char*> formulas;
        // In the order the plan returns them, as the comparison below is of whole vectors.
        std::vector<std::string> blocks;
    };
    const Case cases[] = {
        {"one cell", {"B2"}, "A1:Z50", {}, {"B2"}},
        {"a run of a row", {"B2", "C2", "D2"}, "A1:Z50", {}, {"B2:D2"}},
        {"a gap sent again from the copy", {"B2", "E2"}, "A1:Z50", {}, {"B2:E2"}},
        {"a gap without a copy", {"B2", "D2"}, nullptr, {}, {"B2", "D2"}},
        {"a gap beyond the copy", {"Y2", "AB2"}, "A1:Z50", {}, {"Y2", "AB2"}},
        {"a formula between two written cells", {"B2", "D2"}, "A1:Z50", {"C2"}, {"B2", "D2"}},
        {"a formula in a range between them", {"B2", "F2"}, "A1:Z50", {"D1:D9"}, {"B2", "F2"}},
        {"a formula beside them changes nothing", {"B2", "D2"}, "A1:Z50", {"E2"}, {"B2:D2"}},
        {"rows below each other", {"B2", "C2", "B3", "C3", "B4", "C4"}, nullptr, {},
         {"B2:C4"}},
        {"a row of other extent, filled from the copy", {"B2", "C2", "B3", "D3"}, "A1:Z50", {},
         {"B2:D3"}},
        {"a formula where the block would grow", {"B2", "C2", "B3", "D3"}, "A1:Z50", {"D2"},
         {"B2:C2", "B3:D3"}},
        {"a written formula cell is sent", {"B2", "C2", "D2"}, "A1:Z50", {"C2"}, {"B2:D2"}},
        {"rows apart", {"B2", "B4"}, "A1:Z50", {}, {"B2", "B4"}},
        {"a row of two runs ends the block",
         {"B2", "B3", "D3", "B4"},
         "A1:Z50",
         {"C3"},
         {"B2", "B3", "D3", "B4"}},
        {"a Delete's rewrite, one block", {"A2", "B2", "C2", "A3", "B3", "C3", "A4", "B4", "C4"},
         "A1:C4", {}, {"A2:C4"}},
    };
    for (const Case& c : cases) {
        PendingWrites pending;
        for (const char* ref : c.written) {
            std::uint32_t row = 0, column = 0;
            ASSERT_TRUE(cells::ParseCellRef(ref, row, column)) << ref;
            // All cells get the same input, so what differs between the cases is position, copy
            // and formulas alone.
            pending[{row, column}] = CellInput{true, 1, {}};
        }
        // A formula reference in the table has to be well formed, as its parsed value is read
        // directly.
        std::vector<Rect> formulas;
        for (const char* ref : c.formulas)
            formulas.push_back(*cells::ParseRectRef(ref));
        // Kept in a named optional because the plan takes a pointer to it; null stands for a sheet
        // without a copy, where no gap can be filled.
        const std::optional<Rect> copy =
            c.copy ? cells::ParseRectRef(c.copy) : std::optional<Rect>();
        std::vector<std::string> blocks;
        for (const Rect& block : PlanWriteBlocks(pending, copy ? &*copy : nullptr, formulas))
            blocks.push_back(cells::RectRefText(block));
        EXPECT_EQ(blocks, c.blocks) << c.what;
    }
}

} // namespace
} // namespace velmora::lo
