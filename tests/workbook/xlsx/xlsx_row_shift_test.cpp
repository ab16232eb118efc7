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

const std::vector<std::string> kSheets = {"First", "Items", "Last", "Other", "It's 품목"};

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
    ADD_FAILURE() << "no sheet " << name;
    return 0;
}

// "delete It's 품목 5 1": kind, sheet (spaces allowed), row, count.
RowShift ParseOperation(const std::string& text, std::string& sheet)
{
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
    if (result == ShiftResult::Changed) {
        EXPECT_NE(out, before);
    }
    if (result == ShiftResult::Gone)
        return "";
    return result == ShiftResult::Unchanged ? before : out;
}

struct Expected
{
    std::string range, text;
};

// Cases where this host keeps LibreOffice's result out, and why (row_shift_decisions.tsv).
using DecisionKey = std::tuple<std::string, std::string, std::string, std::string, std::string>;

std::map<DecisionKey, Expected> ReadDecisions()
{
    std::map<DecisionKey, Expected> decisions;
    for (const auto& d : ReadTable("row_shift_decisions.tsv")) {
        EXPECT_EQ(d.size(), 8u) << d[0];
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
    ASSERT_GT(cases.size(), 1000u);
    for (const auto& c : cases) {
        ASSERT_EQ(c.size(), 7u);
        const std::string &kind = c[0], &sheet = c[1], &operation = c[2];
        const std::string &rangeBefore = c[3], &before = c[5];
        Expected want{c[4], c[6]};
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
            got = Apply(shift.RewriteFormula(before, SheetIndex(sheet), out), before, out);
        } else if (kind == "name") {
            got = Apply(shift.RewriteDefinedName(before, out), before, out);
        } else if (kind == "cf" || kind == "dv") {
            gotRange = onOperated ? Apply(shift.RewriteRefList(rangeBefore, RowShift::RefList::Formatted, out),
                                          rangeBefore, out)
                                  : rangeBefore;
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
    EXPECT_EQ(used, decisions.size()) << "a decision names no recorded case";
}

} // namespace
} // namespace velmora::xlsx
