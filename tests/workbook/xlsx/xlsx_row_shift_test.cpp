/*
 * Checks how deleting or inserting rows on one sheet rewrites cell formulas, defined names, range
 * lists and the formulas of conditional formats and validations. The broad test reads recorded
 * cases from a tab-separated table, builds a shift from each case's operation text, runs the
 * rewrite that fits its kind and compares the result with the recorded one, unless a second table
 * overrides it. The other tests use literal inputs for token forms the table cannot hold, for the
 * promise that unchanged input leaves the output string alone, and for the limits of an operation.
 * A rewrite answers through a result code plus an output string, and most comparisons first fold
 * the two into one text.
 */
#include "workbook/hosts/xlsx/xlsx_formula.h"
#include "workbook/hosts/xlsx/xlsx_row_shift.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <tuple>

namespace velmora::xlsx {
namespace {

using velmora::test::DataPath;
using velmora::test::ReadFile;

// The order matters: the tests below pass literal indexes, 1 for Items and 3 for Other, and the
// span First:Last covers Items only because Items stands between them. The last name holds a space
// and an apostrophe, so it exercises both the operation parser and quoting in formulas.
const std::vector<std::string> kSheets = {"First", "Items", "Last", "Other", "It's 품목"};

// Splits each line at its tabs and keeps empty fields, so "a", tab, tab, "b" gives three fields
// and a line ending in a tab gets an empty last one. The tables need this, because an empty field
// is how they record a range or text that is gone.
std::vector<std::vector<std::string>> ReadTable(const std::string& name)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(ReadFile(DataPath("workbook/row_shift/" + name)));
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        for (std::size_t at = 0;;) {
            std::size_t tab = line.find('\t', at);
            // On the last field tab is npos, so the count is far larger than what remains and
            // substr cuts it at the end of the line.
            fields.push_back(line.substr(at, tab - at));
            if (tab == std::string::npos)
                break;
            at = tab + 1;
        }
        rows.push_back(std::move(fields));
    }
    return rows;
}

std::size_t SheetIndex(const std::string& name)
{
    for (std::size_t i = 0; i < kSheets.size(); ++i)
        if (kSheets[i] == name)
            return i;
    // ADD_FAILURE does not stop the test; the index 0 only lets the caller carry on after the
    // failure is recorded.
    ADD_FAILURE() << "no sheet " << name;
    return 0;
}

// "delete It's 품목 5 1": kind, sheet (spaces allowed), row, count.
RowShift ParseOperation(const std::string& text, std::string& sheet)
{
    // The two numbers are found from the right and the kind from the left, so whatever lies
    // between is the sheet name, spaces included. In "delete It's 품목 5 1" the last space precedes
    // 1 and the middle one precedes 5, which leaves "It's 품목".
    std::size_t last = text.rfind(' ');
    std::size_t middle = text.rfind(' ', last - 1);
    std::size_t first = text.find(' ');
    RowOperation op;
    op.kind = text.substr(0, first) == "delete" ? RowOperation::Kind::Delete
                                                : RowOperation::Kind::Insert;
    op.row = static_cast<std::uint32_t>(std::stoul(text.substr(middle + 1, last - middle - 1)));
    op.count = static_cast<std::uint32_t>(std::stoul(text.substr(last + 1)));
    sheet = text.substr(first + 1, middle - first - 1);
    auto shift = RowShift::Make(kSheets, SheetIndex(sheet), op);
    EXPECT_TRUE(shift) << text;
    return *shift;
}

// The text after the rewrite; "" for a list that is gone. An "unchanged" answer must mean the
// same text, a "changed" one another text.
std::string Apply(ShiftResult result, const std::string& before, const std::string& out)
{
    // The rewrite call stands in the same argument list as out, but out is bound by reference, so
    // its new text is visible here. For an unchanged result out may still hold an earlier case's
    // text, which is why before is returned then.
    if (result == ShiftResult::Changed) {
        EXPECT_NE(out, before);
    }
    if (result == ShiftResult::Gone)
        return "";
    return result == ShiftResult::Unchanged ? before : out;
}

struct Expected
{
    // The range is compared only for the "cf" and "dv" kinds; the other kinds use the text alone.
    std::string range, text;
};

// Cases where this host keeps LibreOffice's result out, and why (row_shift_decisions.tsv).
using DecisionKey = std::tuple<std::string, std::string, std::string, std::string, std::string>;

std::map<DecisionKey, Expected> ReadDecisions()
{
    std::map<DecisionKey, Expected> decisions;
    for (const auto& d : ReadTable("row_shift_decisions.tsv")) {
        EXPECT_EQ(d.size(), 8u) << d[0];
        // The first five columns identify a recorded case and the next two replace its expected
        // range and text. The eighth must be present but is not stored. A row of another width is
        // reported and skipped.
        if (d.size() == 8)
            decisions[{d[0], d[1], d[2], d[3], d[4]}] = {d[5], d[6]};
    }
    return decisions;
}

TEST(RowShift, ReferencesGoWhereLibreOfficeMovesThem)
{
    auto decisions = ReadDecisions();
    std::size_t used = 0;
    std::string out;
    const auto cases = ReadTable("row_shift_cases.tsv");
    // A truncated table must fail here instead of leaving the loop with few cases to check.
    ASSERT_GT(cases.size(), 1000u);
    for (const auto& c : cases) {
        ASSERT_EQ(c.size(), 7u);
        // Columns: kind, sheet holding the item, operation, range before and after, text before
        // and after.
        const std::string &kind = c[0], &sheet = c[1], &operation = c[2];
        const std::string &rangeBefore = c[3], &before = c[5];
        Expected want{c[4], c[6]};
        // All five fields must match exactly, and a hit replaces both the expected range and the
        // expected text.
        if (auto it = decisions.find({kind, sheet, operation, rangeBefore, before});
            it != decisions.end()) {
            want = it->second;
            ++used;
        }
        std::string operatedSheet;
        const RowShift shift = ParseOperation(operation, operatedSheet);
        // A sheet's own lists move only with its rows.
        const bool onOperated = sheet == operatedSheet;
        const std::string where = kind + " on '" + sheet + "', " + operation + ": " + before;
        std::string got, gotRange;
        if (kind == "formula") {
            // The formula's own sheet is passed because a reference without a sheet name belongs
            // to it.
            got = Apply(shift.RewriteFormula(before, SheetIndex(sheet), out), before, out);
        } else if (kind == "name") {
            got = Apply(shift.RewriteDefinedName(before, out), before, out);
        } else if (kind == "cf" || kind == "dv") {
            // On another sheet the range stays put, yet the formula below is still rewritten,
            // since it may refer to the operated sheet.
            gotRange = onOperated ? Apply(shift.RewriteRefList(rangeBefore, RowShift::RefList::Formatted, out),
                                          rangeBefore, out)
                                  : rangeBefore;
            // The formula is anchored to the range as it was before the shift, not to gotRange.
            // Reusing out is harmless because gotRange holds its own copy.
            got = Apply(shift.RewriteAnchoredFormula(before, SheetIndex(sheet), rangeBefore, out),
                        before, out);
            EXPECT_EQ(gotRange, want.range) << where;
            if (want.range.empty())
                continue; // the format or validation is gone with its formula
        } else {
            got = onOperated ? Apply(shift.RewriteRefList(before,
                                                  kind == "merge" ? RowShift::RefList::MergedCells
                                                                   : RowShift::RefList::Plain,
                                                  out),
                             before, out)
                             : before;
        }
        EXPECT_EQ(got, want.text) << where;
    }
    // Each decision has to match exactly one case: an unmatched one leaves used too low, and a
    // case recorded twice makes it too high.
    EXPECT_EQ(used, decisions.size()) << "a decision names no recorded case";
}

// What LibreOffice rewrites on import (1E3, TRUE, quoted 3-D and external forms, names that
// read as cells) or cannot read, so that its table cannot hold it: our rule, one case each.
TEST(RowShift, TokensLibreOfficeNormalisesStayOrMoveByTheRule)
{
    // A plain A6 becomes A5 after the deletion and A8 after the insertion. Reversed corners keep
    // their order: A7:A5 covers rows 5 to 7, shrinks to A6:A5 and moves to A9:A7. At the sheet's
    // end a single cell pushed past row 1048576 becomes #REF!, while a range is cut there, so
    // A1048570:A1048575 becomes A1048572:A1048576.
    struct Case
    {
        const char* sheet; // where the formula stands
        const char* formula;
        const char* deleted; // after deleting row 5
        const char* inserted; // after inserting 2 rows before row 5
    } cases[] = {
        {"Items", "1E3+1.5E+3*A6", "1E3+1.5E+3*A5", "1E3+1.5E+3*A8"},
        {"Items", "TRUE+R1C1+RC[1]+A6", "TRUE+R1C1+RC[1]+A5", "TRUE+R1C1+RC[1]+A8"},
        // TAX2023 is a cell (column TAX is on the sheet), XFE6 is not.
        {"Items", "TAX2023+XFE6+LOG10(A6)", "TAX2022+XFE6+LOG10(A5)", "TAX2025+XFE6+LOG10(A8)"},
        {"Items", "T1[Col]+Table1[[#This Row],[It'[s A6']]]+A6",
         "T1[Col]+Table1[[#This Row],[It'[s A6']]]+A5", "T1[Col]+Table1[[#This Row],[It'[s A6']]]+A8"},
        {"Items", "'[1]Items'!A6+[1]Items!A6:A7+[1]!Name", "'[1]Items'!A6+[1]Items!A6:A7+[1]!Name",
         "'[1]Items'!A6+[1]Items!A6:A7+[1]!Name"},
        {"Items", "Other!#REF!+#REF!+{1,\"A6\";#N/A,TRUE}+A6",
         "Other!#REF!+#REF!+{1,\"A6\";#N/A,TRUE}+A5", "Other!#REF!+#REF!+{1,\"A6\";#N/A,TRUE}+A8"},
        {"Items", "SUM(A7:A5)\n+items!a6", "SUM(A6:A5)\n+items!a5", "SUM(A9:A7)\n+items!a8"},
        {"Items", "A6+\"open A6", "A5+\"open A6", "A8+\"open A6"},
        {"Items", "'open A6", "'open A6", "'open A6"},
        {"Other", "'First:Last'!A5+'First:Last'!A4:A6+First:Last!5:6",
         "#REF!+'First:Last'!A4:A5+First:Last!5:5", "'First:Last'!A5+'First:Last'!A4:A8+First:Last!5:6"},
        {"Other", "SUM(Items:Items!A6)+Nosuch:Items!A6+ITEMS!A6:ITEMS!A8",
         "SUM(Items:Items!A5)+Nosuch:Items!A6+ITEMS!A5:ITEMS!A7",
         "SUM(Items:Items!A8)+Nosuch:Items!A6+ITEMS!A8:ITEMS!A10"},
        {"Other", "A6+'It''s 품목'!A6", "A6+'It''s 품목'!A6", "A6+'It''s 품목'!A6"},
        {"Items", "A1048576+A1048570:A1048575+$3:$1048575", "A1048575+A1048569:A1048574+$3:$1048574",
         "#REF!+A1048572:A1048576+$3:$1048576"},
    };
    std::vector<std::string> sheets = kSheets;
    auto remove = RowShift::Make(sheets, 1, {RowOperation::Kind::Delete, 5, 1});
    auto insert = RowShift::Make(sheets, 1, {RowOperation::Kind::Insert, 5, 2});
    ASSERT_TRUE(remove && insert);
    // Both operations start from the original formula. In the span First:Last only one sheet gains
    // rows, so references starting at row 5 stay on insertion (A5, 5:6), while A4:A6, which starts
    // above, grows to A4:A8. Deletion does shrink them: A4:A6 becomes A4:A5 and A5 becomes #REF!.
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(Apply(remove->RewriteFormula(c.formula, SheetIndex(c.sheet), out), c.formula, out),
                  c.deleted) << c.formula;
        EXPECT_EQ(Apply(insert->RewriteFormula(c.formula, SheetIndex(c.sheet), out), c.formula, out),
                  c.inserted) << c.formula;
    }
}

TEST(RowShift, UnchangedTextsAreLeftAlone)
{
    auto shift = RowShift::Make(kSheets, 1, {RowOperation::Kind::Delete, 5, 1});
    ASSERT_TRUE(shift);
    // The marker must survive every call below, which proves that an unchanged answer does not
    // write to the caller's string.
    std::string out = "kept";
    // Nothing on the operated sheet, or nothing at or below the deleted row.
    EXPECT_EQ(shift->RewriteFormula("SUM(A5:B9)*Other!A5", 3, out), ShiftResult::Unchanged);
    EXPECT_EQ(shift->RewriteFormula("SUM(A1:B4)+Items!A4+Items!A:A", 1, out), ShiftResult::Unchanged);
    // The rows here carry no $, so they are relative and stay in a defined name, though a cell
    // formula's Items!A6 would move to A5.
    EXPECT_EQ(shift->RewriteDefinedName("Items!A6+Items!$A6", out), ShiftResult::Unchanged);
    EXPECT_EQ(shift->RewriteRefList("A1:B4 C2", RowShift::RefList::Plain, out),
              ShiftResult::Unchanged);
    // An empty list counts as unchanged, not as gone; gone is for a list whose items were all
    // deleted.
    EXPECT_EQ(shift->RewriteRefList("", RowShift::RefList::Plain, out), ShiftResult::Unchanged);
    EXPECT_EQ(shift->RewriteAnchoredFormula("A5>0", 3, "A5:A9", out), ShiftResult::Unchanged);
    EXPECT_EQ(out, "kept");
}

TEST(RowShift, ReferenceListsAndNamesByTheirOwnRules)
{
    // Rows 5 and 6 go, so row 7 becomes 5 and row 9 becomes 7, while a lone reference to row 5
    // turns into #REF!.
    auto remove = RowShift::Make(kSheets, 1, {RowOperation::Kind::Delete, 5, 2});
    auto insert = RowShift::Make(kSheets, 1, {RowOperation::Kind::Insert, 5, 1});
    ASSERT_TRUE(remove && insert);
    std::string out;
    // An item nothing can be made of stays as it is.
    EXPECT_EQ(remove->RewriteRefList("A5:A6 what B7", RowShift::RefList::Plain, out),
              ShiftResult::Changed);
    // A5:A6 lies wholly in the deleted rows and drops out together with its separator.
    EXPECT_EQ(out, "what B5");
    EXPECT_EQ(remove->RewriteRefList("A5:B6 C5", RowShift::RefList::MergedCells, out),
              ShiftResult::Gone);
    EXPECT_EQ(insert->RewriteRefList("A3:A4 B1:B1048576 C2:C1048576", RowShift::RefList::Formatted,
                                     out),
              ShiftResult::Changed);
    // A formatted range ending just above the new row takes it in, so A3:A4 grows to A3:A5. Ranges
    // already reaching the last row keep that end.
    EXPECT_EQ(out, "A3:A5 B1:B1048576 C2:C1048576");
    // A name's range with a relative row: only its absolute corner follows.
    EXPECT_EQ(Apply(remove->RewriteDefinedName("Items!$A$9:$A3+Items!A$9", out),
                    "Items!$A$9:$A3+Items!A$9", out),
              "Items!$A$7:$A3+Items!A$7");
    // A format on another sheet keeps its range; its references to the operated sheet follow.
    EXPECT_EQ(Apply(remove->RewriteAnchoredFormula("Items!A5+Items!A9>B1", 3, "B1:B3", out),
                    "Items!A5+Items!A9>B1", out),
              "#REF!+Items!A7>B1");
}

TEST(RowShift, OperationsOutsideTheSheetAreRefused)
{
    using Kind = RowOperation::Kind;
    // Five sheets have indexes 0 to 4, so 5 is the first one out of range. Rows, in contrast,
    // count from 1.
    EXPECT_FALSE(RowShift::Make(kSheets, 5, {Kind::Delete, 1, 1}));
    EXPECT_FALSE(RowShift::Make(kSheets, 0, {Kind::Delete, 0, 1}));
    EXPECT_FALSE(RowShift::Make(kSheets, 0, {Kind::Insert, 1, 0}));
    // The last deleted row is row + count - 1, here 1048577, one past the end; the same row with a
    // count of 1 is accepted below.
    EXPECT_FALSE(RowShift::Make(kSheets, 0, {Kind::Delete, 1048576, 2}));
    EXPECT_FALSE(RowShift::Make(kSheets, 0, {Kind::Insert, 1048577, 1}));
    EXPECT_TRUE(RowShift::Make(kSheets, 0, {Kind::Delete, 1048576, 1}));
    // An insertion is bounded by its start row and not by row + count, so a count as large as the
    // whole sheet is accepted even at the last row.
    EXPECT_TRUE(RowShift::Make(kSheets, 0, {Kind::Insert, 1048576, 1048576}));
}

} // namespace
} // namespace velmora::xlsx
