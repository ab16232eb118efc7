// Row operations and undo steps of the built-in engine: a delete or insert and its undo give
// back every part as it was; what the operations make of the workbook is what LibreOffice makes
// of the same row delete and insert.
#include "xlsx_test_util.h"

#include "common/text.h"
#include "workbook/hosts/xlsx/xlsx_package.h"
#include "workbook/hosts/xlsx/xlsx_workbook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>

#include <pugixml.hpp>

namespace velmora::xlsx::test {
namespace {

// The parts as a spreadsheet compares them after an undo: the recalculation the save asks for,
// and its mark of the values it leaves stale, are no change of the workbook.
std::map<std::string, std::string> PartsOf(const std::filesystem::path& path)
{
    auto parts = ZipEntries(path);
    for (auto& [name, bytes] : parts) {
        // The relationships part xl/_rels/workbook.xml.rels also has "workbook.xml" in its name,
        // so the test for ".rels" keeps it out. It and the other parts skipped here are compared
        // byte for byte, with nothing taken out.
        if (name.find("workbook.xml") == std::string::npos || name.find(".rels") != std::string::npos)
            continue;
        // The order of these two replacements matters. An element that holds only the flag goes as
        // a whole; a calcPr with other attributes then loses just the flag. The other way round,
        // "<calcPr fullCalcOnLoad="1"/>" would shrink to "<calcPr/>" and stay behind as a
        // difference.
        bytes = std::regex_replace(bytes, std::regex("<calcPr fullCalcOnLoad=\"1\"/>"), "");
        bytes = std::regex_replace(bytes, std::regex(" fullCalcOnLoad=\"1\""), "");
        // The save's mark of the formulas it left stale goes with the flag.
        bytes = std::regex_replace(
            bytes, std::regex("<(\\w+:)?ext uri=\"\\{5E1B6F04-2C7A-4C55-9D0B-7A3E92C41F68\\}\".*?</(\\w+:)?ext>"),
            "");
        // Runs after the mark is gone: a list that held only the mark is now empty and would still
        // differ from a workbook that never had one. A list with other entries in it does not
        // match and stays.
        bytes = std::regex_replace(bytes, std::regex("<(\\w+:)?extLst></(\\w+:)?extLst>"), "");
    }
    return parts;
}

// The expected map must come from PartsOf, because the file at path is read through it and both
// sides have to lose the same marks. Failures are added without stopping, so one run names each
// part that is gone or differs, with what saying which operation led to it.
void ExpectSameParts(const std::map<std::string, std::string>& expected,
                     const std::filesystem::path& path, const std::string& what)
{
    const auto parts = PartsOf(path);
    for (const auto& [name, bytes] : expected) {
        auto it = parts.find(name);
        if (it == parts.end()) {
            ADD_FAILURE() << what << ": " << name << " is gone";
            continue;
        }
        if (it->second != bytes) {
            // Finds the first byte that differs, or the shorter length if one text is the
            // beginning of the other. The message then shows 120 bytes from 40 before it: a
            // difference at byte 100 prints bytes 60 to 179, one at byte 10 starts from 0. The
            // start never lies past the end of either text, so substr does not throw.
            std::size_t at = 0;
            while (at < bytes.size() && at < it->second.size() && bytes[at] == it->second[at])
                ++at;
            ADD_FAILURE() << what << ": " << name << " differs at byte " << at << ": expected \""
                          << bytes.substr(at > 40 ? at - 40 : 0, 120) << "\", got \""
                          << it->second.substr(at > 40 ? at - 40 : 0, 120) << "\"";
        }
    }
    // The loop walks only the expected parts, so a part that was added shows up here and nowhere
    // else, as a count and without its name.
    EXPECT_EQ(parts.size(), expected.size()) << what;
}

// One change of a workbook, under the name that failures print. A false from run means the change
// was refused, with the reason in its string argument.
struct Operation
{
    std::string name;
    std::function<bool(Workbook&, std::string&)> run;
};

// The functions returned outlive this call, so the lambdas below capture rows, counts and cells by
// value; a reference to a local would dangle by the time a test runs them.
std::vector<Operation> Operations()
{
    // Writes cells of one row of the first sheet, with rows and columns counted from 1, so column
    // 7 is G and 21 is U. Text that begins with "=" goes in as a formula, anything else as text,
    // and empty text is put as it is. The first refusal ends the writing; the cells before it are
    // already written by then.
    auto put = [](std::uint32_t row, std::vector<std::pair<std::uint32_t, std::u16string>> cells) {
        return [row, cells](Workbook& book, std::string& error) {
            for (const auto& [column, text] : cells) {
                if (!(text.starts_with(u"=") ? book.SetFormula(0, row, column, text, error)
                                             : book.SetText(0, row, column, text, error)))
                    return false;
            }
            return true;
        };
    };
    auto rows = [](bool deleting, std::uint32_t row, std::uint32_t count) {
        return [=](Workbook& book, std::string& error) {
            return deleting ? book.DeleteRows(0, row, count, error)
                            : book.InsertRows(0, row, count, error);
        };
    };
    return {
        {"delete row 2", rows(true, 2, 1)},
        {"delete rows 3-4", rows(true, 3, 2)},
        {"delete the last item", rows(true, 6, 1)},
        {"delete row 1", rows(true, 1, 1)},
        {"insert at row 3", rows(false, 3, 1)},
        {"insert 2 below the rows", rows(false, 12, 2)},
        {"add a row", put(7, {{1, u"99"}, {2, u"새 이름"}, {3, u"New"}, {7, u"12.5"}})},
        // The last ones over formulas of the fixtures (CoolTime, Atk+Def).
        {"apply a row", put(3, {{1, u"77"}, {2, u"바뀐"}, {7, u""}, {22, u"3"}, {26, u"x"},
                                {18, u"9"}, {21, u"4"}})},
        // The first cell of exceljs's shared formula and another of its cells.
        {"formulas put", put(2, {{21, u"=G2*3"}, {18, u"=M2*4"}, {22, u"=U3+1"}})},
        {"formula put into a shared formula", put(4, {{21, u"=H4-G4"}})},
        {"a step of several",
         [=](Workbook& book, std::string& error) {
             // Each operation sees the row numbers the ones before it left. The row that was 5
             // moves to 4 by the delete and back to 5 by the insert, so the put writes into it;
             // rows 6 and 7 are likewise back at their old numbers when the last delete takes
             // them.
             return rows(true, 4, 1)(book, error) && rows(false, 2, 1)(book, error) &&
                    put(5, {{3, u"moved"}, {21, u"=G5"}})(book, error) &&
                    rows(true, 6, 2)(book, error);
         }},
    };
}

class RowsRoundTrip : public ::testing::TestWithParam<std::string>
{};

// Each operation starts from a fresh copy of the fixture and a newly opened workbook, and is
// undone twice over: once with a save between, where the file must come back, and once without,
// where the workbook must know that it equals its file again.
TEST_P(RowsRoundTrip, UndoGivesEveryPartBack)
{
    TempDir dir;
    const std::filesystem::path source = DataPath("workbook/" + GetParam());
    const auto original = PartsOf(source);
    for (const Operation& op : Operations()) {
        const std::filesystem::path path = dir.path() / "book.xlsx";
        std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);
        std::string error;
        auto book = Workbook::Open(path, error);
        ASSERT_TRUE(book) << error;
        book->BeginStep();
        ASSERT_TRUE(op.run(*book, error)) << op.name << ": " << error;
        book->EndStep();
        // Taken before the save, which is what makes it usable below: if the operation changed the
        // workbook, the undo after the save makes it differ from its file again and it has to
        // count as modified. If the operation changed nothing, its undo must not claim a change
        // either.
        const bool changed = book->modified();
        // Saved between: the undo then writes the parts back.
        ASSERT_TRUE(book->Save(error)) << op.name << ": " << error;
        // The save must not drop the step, and an operation of several calls counts as one step
        // because they ran between one BeginStep and EndStep.
        ASSERT_EQ(book->UndoSteps(), 1u);
        ASSERT_TRUE(book->UndoStep(error)) << op.name << ": " << error;
        EXPECT_EQ(book->modified(), changed) << op.name;
        ASSERT_TRUE(book->Save(error)) << op.name << ": " << error;
        ExpectSameParts(original, path, GetParam() + ", " + op.name);
        EXPECT_EQ(book->UndoSteps(), 0u);
        // Not saved between: nothing is left to write.
        std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);
        // Opened anew on the fresh copy, so that neither steps nor the modified state of the first
        // pass carry over into the second.
        book = Workbook::Open(path, error);
        ASSERT_TRUE(book) << error;
        book->BeginStep();
        ASSERT_TRUE(op.run(*book, error)) << op.name << ": " << error;
        book->EndStep();
        ASSERT_TRUE(book->UndoStep(error)) << op.name << ": " << error;
        EXPECT_FALSE(book->modified()) << op.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, RowsRoundTrip,
                         ::testing::Values("writers/libreoffice.xlsx", "writers/openpyxl.xlsx",
                                           "writers/xlsxwriter.xlsx", "writers/exceljs.xlsx",
                                           "writers/sheetjs.xlsx", "rows/libreoffice.xlsx",
                                           "rows/openpyxl.xlsx", "rows/xlsxwriter.xlsx",
                                           "rows/exceljs.xlsx", "rows/sheetjs.xlsx"),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, and must
                             // differ within the suite. The ending is cut and the folder kept,
                             // since both folders have files of the same names:
                             // "rows/exceljs.xlsx" becomes "rows_exceljs", apart from
                             // "writers_exceljs".
                             std::string name = info.param.substr(0, info.param.find('.'));
                             std::replace(name.begin(), name.end(), '/', '_');
                             return name;
                         });

} // namespace
} // namespace velmora::xlsx::test

namespace velmora::xlsx::test {
namespace {

// What a workbook holds, as facts that LibreOffice's files and ours can be compared by: every
// cell's formula or value text, and the comments, merges, hidden rows, heights, names, formats,
// validations, links, tables and filters. Keys sort by kind and place.
using Facts = std::map<std::string, std::string>;

// Joins the text of all t elements below the node in document order, so that rich text split into
// runs compares equal to the same text in one run: "ab" and "a" followed by "b" both give "ab".
// Matching by local name lets a writer use any namespace prefix.
std::string Text(const pugi::xml_node& node)
{
    std::string out;
    for (const pugi::xpath_node& t : node.select_nodes(".//*[local-name()='t']"))
        out += t.node().child_value();
    return out;
}

// A sheet name in quotes it does not need, as LibreOffice writes it: without them.
std::string Unquoted(const std::string& formula)
{
    // Only a name made of letters, digits, underscores and dots that does not begin with a digit
    // or dot loses its quotes: 'Items'!A1 becomes Items!A1, while 'My Sheet'!A1 keeps them because
    // of the space. Both sides of a comparison pass through here.
    return std::regex_replace(formula, std::regex("'([A-Za-z_][A-Za-z0-9_.]*)'!"), "$1!");
}

// A part that is not in the package gives an empty document rather than a failure. The queries on
// it then find nothing, so a sheet without relationships simply adds no facts.
pugi::xml_document Parse(const std::map<std::string, std::string>& parts, const std::string& name)
{
    pugi::xml_document doc;
    if (auto it = parts.find(name); it != parts.end())
        doc.load_buffer(it->second.data(), it->second.size());
    return doc;
}

// Both the file the engine saved and the one LibreOffice made are read by this one function, so a
// difference in the facts comes from the files and not from two ways of reading. Cell contents
// come through the engine, the rest straight from the XML. A file that does not open fails the
// test and gives no facts.
Facts FactsOf(const std::filesystem::path& path)
{
    Facts facts;
    std::string error;
    auto book = Workbook::Open(path, error);
    if (!book) {
        ADD_FAILURE() << path << ": " << error;
        return facts;
    }
    const auto parts = ZipEntries(path);
    const pugi::xml_document workbook = Parse(parts, "xl/workbook.xml");
    const pugi::xml_document rels = Parse(parts, "xl/_rels/workbook.xml.rels");
    // The sheet names are gathered before the defined names, because localSheetId is a position
    // from 0 in this list. A name X local to the first sheet, Items, gets the key "name X Items"
    // and stays apart from a workbook-wide X, whose key is "name X".
    std::vector<std::string> sheets;
    for (const pugi::xpath_node& sheet : workbook.select_nodes("//*[local-name()='sheet']"))
        sheets.push_back(sheet.node().attribute("name").value());
    for (const pugi::xpath_node& name : workbook.select_nodes("//*[local-name()='definedName']")) {
        const pugi::xml_node n = name.node();
        std::string key = std::string("name ") + n.attribute("name").value();
        if (n.attribute("localSheetId"))
            key += " " + sheets.at(n.attribute("localSheetId").as_uint());
        facts[key] = Unquoted(n.child_value());
    }
    // Counts along with the sheet elements, and serves both as the place in the names gathered
    // above and as the engine's sheet number. It must go up once for each sheet, at the very end
    // of the loop body.
    std::size_t index = 0;
    for (const pugi::xpath_node& sheet : workbook.select_nodes("//*[local-name()='sheet']")) {
        const std::string name = sheets[index];
        const std::string id = sheet.node().attribute("r:id").value();
        // A sheet element names its part only by a relationship id, so the file name comes from
        // the entry with that id in the workbook's relationships. Sheet files need not be numbered
        // in the order of the sheets.
        std::string target = rels.find_node([&](const pugi::xml_node& n) {
            return std::string_view(n.attribute("Id").value()) == id;
        }).attribute("Target").value();
        // A target may be absolute or relative to the workbook's folder:
        // "/xl/worksheets/sheet1.xml" loses its slash, "worksheets/sheet1.xml" gets "xl/" in
        // front. Both give the name as the package's entries have it.
        const std::string part = target[0] == '/' ? target.substr(1) : "xl/" + target;
        // The cells, through the engine: all that the fixtures use, also where a writer puts
        // no element (an array formula's other cells).
        for (std::uint32_t r = 1; r <= 20; ++r)
            for (std::uint32_t c = 1; c <= 28; ++c) {
                std::u16string text;
                // GetFormula gives a plain value's text as well, so this one call covers formulas
                // and values. Empty results leave no fact: a cell that has only a format compares
                // equal to one that is not in the file. The ranges reach to AB20, and a fixture
                // cell outside them would go unnoticed.
                if (book->GetFormula(index, r, c, text, error) && !text.empty())
                    facts["cell " + name + "!" + CellRefText(r, c)] = Unquoted(ToUtf8(text));
            }
        const pugi::xml_document xml = Parse(parts, part);
        for (const pugi::xpath_node& row : xml.select_nodes("//*[local-name()='row']")) {
            const pugi::xml_node n = row.node();
            const std::string r = n.attribute("r").value();
            if (n.attribute("hidden").as_bool())
                facts["hidden " + name + " " + r] = "1";
            // A height counts only if the row marks it as set by hand. Heights a writer merely
            // noted down from its own layout differ between programs without meaning anything. The
            // flags are read with as_bool, which takes both "1" and "true".
            if (n.attribute("customHeight").as_bool())
                facts["height " + name + " " + r] = n.attribute("ht").value();
        }
        for (const pugi::xpath_node& merge : xml.select_nodes("//*[local-name()='mergeCell']"))
            facts["merge " + name + " " + merge.node().attribute("ref").value()] = "1";
        // The key is the range, so a range that moved wrongly shows as two differences, one key
        // missing and one too many. Of the formulas inside only the first is kept, and of two
        // elements with the same range the last one stays.
        for (const pugi::xpath_node& cf : xml.select_nodes("//*[local-name()='conditionalFormatting']"))
            facts["cf " + name + " " + cf.node().attribute("sqref").value()] =
                cf.node().select_node(".//*[local-name()='formula']").node().child_value();
        for (const pugi::xpath_node& dv : xml.select_nodes("//*[local-name()='dataValidation']"))
            facts["dv " + name + " " + dv.node().attribute("sqref").value()] =
                dv.node().select_node(".//*[local-name()='formula1']").node().child_value();
        for (const pugi::xpath_node& link : xml.select_nodes("//*[local-name()='hyperlink']"))
            facts["link " + name + " " + link.node().attribute("ref").value()] = "1";
        // The path takes only an autoFilter directly below the root, which is the sheet's own
        // filter, and not one nested deeper in the part. A table's filter lies in the table's part
        // and is not met here.
        for (const pugi::xpath_node& filter : xml.select_nodes("/*/*[local-name()='autoFilter']"))
            facts["autofilter " + name] = filter.node().attribute("ref").value();
        // Comments and tables, through the sheet's relationships.
        const std::string relsPart = RelationshipsPartName(part);
        const pugi::xml_document sheetRels = Parse(parts, relsPart);
        // Relationship types are told by their endings, since the transitional and the strict form
        // of the standard use different addresses before the same last word. Targets are relative
        // to the part that owns the relationships, hence the resolving against part here and
        // against related for the charts.
        for (const pugi::xpath_node& rel : sheetRels.select_nodes("//*[local-name()='Relationship']")) {
            const std::string type = rel.node().attribute("Type").value();
            const std::string related = ResolvePartName(part, rel.node().attribute("Target").value());
            const pugi::xml_document doc = Parse(parts, related);
            if (type.ends_with("/comments")) {
                for (const pugi::xpath_node& c : doc.select_nodes("//*[local-name()='comment']"))
                    facts["comment " + name + "!" + c.node().attribute("ref").value()] =
                        Text(c.node());
            } else if (type.ends_with("/table")) {
                const pugi::xml_node table = doc.document_element();
                facts["table " + std::string(table.attribute("displayName").value())] =
                    table.attribute("ref").value();
            } else if (type.ends_with("/drawing")) {
                // Each anchor's rows, by what it holds; the charts' references in order.
                for (const pugi::xpath_node& anchor :
                     doc.select_nodes("//*[local-name()='twoCellAnchor']")) {
                    const pugi::xml_node a = anchor.node();
                    // The key is the element's name as written, prefix included, so the prefix has
                    // to be the same in the files compared. Several anchors of one kind on a sheet
                    // share a key, and the last one stays.
                    const std::string what =
                        a.select_node("*[local-name()='pic' or local-name()='graphicFrame']")
                            .node()
                            .name();
                    // Rows in a drawing anchor count from 0, unlike those in cell references:
                    // "4-9" here stands for an object that begins in row 5 and ends in row 10.
                    facts["anchor " + name + " " + what] =
                        std::string(a.select_node("*[local-name()='from']/*[local-name()='row']")
                                        .node()
                                        .child_value()) +
                        "-" +
                        a.select_node("*[local-name()='to']/*[local-name()='row']").node().child_value();
                }
                // A chart hangs on the drawing and not on the sheet, so it takes a second step
                // through the drawing's own relationships. Pictures are listed there too and are
                // passed over by their type.
                const pugi::xml_document drawingRels = Parse(parts, RelationshipsPartName(related));
                for (const pugi::xpath_node& chart :
                     drawingRels.select_nodes("//*[local-name()='Relationship']")) {
                    if (!std::string_view(chart.node().attribute("Type").value()).ends_with("/chart"))
                        continue;
                    const pugi::xml_document c = Parse(
                        parts, ResolvePartName(related, chart.node().attribute("Target").value()));
                    int k = 0;
                    for (const pugi::xpath_node& f : c.select_nodes("//*[local-name()='f']"))
                        facts["chart " + name + " " + std::to_string(k++)] = f.node().child_value();
                }
            }
        }
        ++index;
    }
    return facts;
}

// What one line of the decisions file says about one fact. An empty value for ours means that the
// fact must be absent, as FactsOf would leave it out.
struct Decision
{
    std::string ours;
    std::string why;
};

// Where the engine decides otherwise than LibreOffice: writer, operation and key to what the
// engine makes of it (empty: nothing), with the reason.
std::map<std::tuple<std::string, std::string, std::string>, Decision> Decisions()
{
    std::map<std::tuple<std::string, std::string, std::string>, Decision> decisions;
    std::istringstream in(ReadFile(DataPath("workbook/rows/rows_decisions.tsv")));
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        // Cuts the line at its tabs and keeps empty fields, which carry meaning in this file. "a",
        // two tabs and "b" give "a", "" and "b"; a line that ends in a tab gives a last field that
        // is empty. Past the last tab the length becomes huge and substr cuts it to the rest of
        // the line.
        for (std::size_t at = 0;;) {
            const std::size_t tab = line.find('\t', at);
            fields.push_back(line.substr(at, tab - at));
            if (tab == std::string::npos)
                break;
            at = tab + 1;
        }
        // A line with a missing or an extra tab would put a value into the wrong field, so it
        // fails the test by its text and is left out, while the other lines still count.
        if (fields.size() != 6) {
            ADD_FAILURE() << "a decision of six fields: " << line;
            continue;
        }
        // The first three fields are the key, in the order writer, operation and fact; the fifth
        // is the value expected and the sixth the reason. If two lines have the same key, the
        // later one holds.
        decisions[{fields[0], fields[1], fields[2]}] = Decision{fields[4], fields[5]};
    }
    return decisions;
}

// One writer's fixture and one row operation. The two strings together name the expected file, and
// RunOperation reads the operation back out of its string, so its form must stay kind, row and
// count joined by dashes.
struct LibreOfficeCase
{
    std::string writer;
    std::string operation; // as the expected file names it: delete-6-1
};

// "delete-6-1": the operation of an expected file's name, on the item sheet.
bool RunOperation(Workbook& book, const std::string& operation, std::string& error)
{
    // stoul stops at the first character that is not a digit, so the text after the first dash,
    // "6-1", gives row 6, and the text after the last dash gives the count 1. A name without
    // numbers would throw.
    const auto row = static_cast<std::uint32_t>(std::stoul(operation.substr(operation.find('-') + 1)));
    const auto count =
        static_cast<std::uint32_t>(std::stoul(operation.substr(operation.rfind('-') + 1)));
    // Only the first letter decides: "d" deletes, anything else inserts.
    return operation[0] == 'd' ? book.DeleteRows(0, row, count, error)
                               : book.InsertRows(0, row, count, error);
}

std::string CaseName(const ::testing::TestParamInfo<LibreOfficeCase>& info)
{
    // Dashes are not allowed in a test's name either: xlsxwriter with delete-6-1 becomes
    // xlsxwriter_delete_6_1.
    std::string name = info.param.writer + "_" + info.param.operation;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

class AsLibreOffice : public ::testing::TestWithParam<LibreOfficeCase>
{};

// The result is judged from the saved file, read back, and not from the workbook in memory. Both
// files become facts, and each fact must be equal to LibreOffice's unless the decisions file names
// another value for it.
TEST_P(AsLibreOffice, TheRowOperationMakesWhatLibreOfficeMakes)
{
    const auto& [writer, operation] = GetParam();
    TempDir dir;
    const std::filesystem::path path = dir / "book.xlsx";
    std::filesystem::copy_file(DataPath("workbook/rows/" + writer + ".xlsx"), path);
    std::string error;
    auto book = Workbook::Open(path, error);
    ASSERT_TRUE(book) << error;
    book->BeginStep();
    ASSERT_TRUE(RunOperation(*book, operation, error)) << error;
    book->EndStep();
    ASSERT_TRUE(book->Save(error)) << error;

    const Facts ours = FactsOf(path);
    const Facts theirs =
        FactsOf(DataPath("workbook/rows/expected/" + writer + "." + operation + ".xlsx"));
    const auto decisions = Decisions();
    // The keys of both sides together. Walking only ours would miss what the engine lost, and
    // walking only theirs what it left behind, such as a merge still at its old place.
    std::set<std::string> keys;
    for (const auto& [key, value] : ours)
        keys.insert(key);
    for (const auto& [key, value] : theirs)
        keys.insert(key);
    std::string differences;
    for (const std::string& key : keys) {
        const auto a = ours.find(key), b = theirs.find(key);
        // A fact that is missing reads as empty text, which is how a decision can ask for its
        // absence. It also means that a fact with an empty value, like a format without a formula,
        // is equal to no fact at all.
        const std::string mine = a == ours.end() ? "" : a->second;
        const std::string office = b == theirs.end() ? "" : b->second;
        // A decision replaces the expectation and does not merely allow a difference: if the
        // engine should come to do as LibreOffice does, the test fails until the line is taken
        // out. Differences are collected in one text so that a single run shows them all.
        auto decided = decisions.find({writer, operation, key});
        const std::string expected = decided != decisions.end() ? decided->second.ours : office;
        if (mine != expected)
            differences += "\n  " + key + ": \"" + mine + "\", LibreOffice \"" + office + "\"" +
                           (decided != decisions.end() ? " (decided otherwise)" : "");
    }
    EXPECT_TRUE(differences.empty()) << writer << " " << operation << ":" << differences;
}

std::vector<LibreOfficeCase> LibreOfficeCases()
{
    std::vector<LibreOfficeCase> cases;
    // Five writers by four operations, twenty cases. Each needs a file "writer.operation.xlsx"
    // among the expected ones, so a new operation here needs five files more. MovedRows runs over
    // the same cases but reads no expected file.
    for (const char* writer : {"xlsxwriter", "openpyxl", "libreoffice", "exceljs", "sheetjs"})
        for (const char* operation : {"delete-6-1", "delete-9-1", "delete-3-2", "insert-5-1"})
            cases.push_back({writer, operation});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Writers, AsLibreOffice, ::testing::ValuesIn(LibreOfficeCases()), CaseName);

} // namespace
} // namespace velmora::xlsx::test

namespace velmora::xlsx::test {
namespace {

// A worksheet's rows as they are printed, each row's attributes and each cell without its
// reference and formula (which the operation rewrites): what moves with a row unchanged.
struct SheetRows
{
    // Each attribute is written as name, equals sign, value and one space, in the order of the
    // file, so a change of order counts as a difference. The space after the last one matters too:
    // the test below cuts attributes out up to and including it.
    std::map<std::uint32_t, std::string> rows;                                    // attributes
    // Keyed by row and then column. The stored value stays in the text, so an operation that
    // changed or dropped the value of a moved cell would be noticed.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::string> cells;        // the rest
};

SheetRows RowsOf(const std::string& part)
{
    SheetRows out;
    pugi::xml_document doc;
    doc.load_buffer(part.data(), part.size());
    for (const pugi::xpath_node& row : doc.select_nodes("//*[local-name()='row']")) {
        pugi::xml_node n = row.node();
        const std::uint32_t r = n.attribute("r").as_uint();
        std::string attributes;
        for (pugi::xml_attribute a : n.attributes()) {
            if (std::string_view(a.name()) != "r")
                attributes += std::string(a.name()) + "=" + a.value() + " ";
        }
        out.rows[r] = attributes;
        for (pugi::xml_node c : n.children("c")) {
            std::uint32_t cellRow = 0, column = 0;
            // Only the column is taken from the reference; the row comes from the row element
            // around the cell. The reference has to be read before it is removed on the next line.
            ParseCellRef(c.attribute("r").value(), cellRow, column);
            c.remove_attribute("r");
            // The document is a copy of its own, so taking things out of it touches no file. A
            // cell with s="1", formula A5*2 and value 4 is printed as <c s="1"><v>4</v></c>,
            // whichever row it stands in.
            c.remove_child("f");
            std::ostringstream printed;
            // Raw printing adds no indentation or line ends and closes an empty element without a
            // space. The texts compared below, like <c s="1"/>, rely on exactly that form.
            c.print(printed, "", pugi::format_raw);
            out.cells[{r, column}] = printed.str();
        }
    }
    return out;
}

class MovedRows : public ::testing::TestWithParam<LibreOfficeCase>
{};

// Checks the sheet's own XML against the fixture's, with no other program's word for it: rows that
// stay or move keep their attributes and cells, inserted rows take after the row above, and
// nothing else may be there. The operation runs outside a step here, so this also covers changes
// made without undo.
TEST_P(MovedRows, RowsMoveWithAllTheyHold)
{
    const auto& [writer, operation] = GetParam();
    TempDir dir;
    const std::filesystem::path path = dir / "book.xlsx";
    std::filesystem::copy_file(DataPath("workbook/rows/" + writer + ".xlsx"), path);
    const SheetRows before = RowsOf(ZipEntries(path)["xl/worksheets/sheet1.xml"]);
    std::string error;
    auto book = Workbook::Open(path, error);
    ASSERT_TRUE(book) << error;
    const bool deleting = operation[0] == 'd';
    const std::uint32_t row = static_cast<std::uint32_t>(std::stoul(operation.substr(operation.find('-') + 1)));
    const std::uint32_t count = static_cast<std::uint32_t>(std::stoul(operation.substr(operation.rfind('-') + 1)));
    ASSERT_TRUE(RunOperation(*book, operation, error)) << error;
    ASSERT_TRUE(book->Save(error)) << error;
    const SheetRows after = RowsOf(ZipEntries(path)["xl/worksheets/sheet1.xml"]);
    // Where a row of the fixture has to be afterwards, or nothing if it was deleted. For
    // delete-3-2 row 2 stays, rows 3 and 4 are gone and row 5 becomes 3; for insert-5-1 row 4
    // stays and row 5 becomes 6.
    auto moved = [&](std::uint32_t r) -> std::optional<std::uint32_t> {
        if (r < row)
            return r;
        if (deleting)
            return r < row + count ? std::nullopt : std::optional<std::uint32_t>(r - count);
        return r + count;
    };
    // The loops below only look up what should be there. These counts are compared with the sizes
    // at the end and so catch rows or cells that should not be there, such as a deleted row left
    // in the file.
    std::size_t expectedCells = 0, expectedRows = 0;
    for (const auto& [r, attributes] : before.rows) {
        if (auto to = moved(r)) {
            ++expectedRows;
            EXPECT_EQ(after.rows.count(*to) ? after.rows.at(*to) : "<none>", attributes)
                << "row " << r << " to " << *to;
        }
    }
    for (const auto& [at, cell] : before.cells) {
        if (auto to = moved(at.first)) {
            ++expectedCells;
            auto it = after.cells.find({*to, at.second});
            EXPECT_EQ(it == after.cells.end() ? "<none>" : it->second, cell)
                << CellRefText(at.first, at.second) << " to " << CellRefText(*to, at.second);
        }
    }
    if (!deleting && before.rows.count(row - 1)) {
        // The new rows: the row above's properties, its cells' formats, no values.
        for (std::uint32_t r = row; r < row + count; ++r) {
            ++expectedRows;
            std::string attributes = before.rows.at(row - 1);
            // An inserted row must be visible even below a hidden one. The cut runs from the
            // attribute's name through the space after its value: "ht=20 hidden=1 customHeight=1 "
            // becomes "ht=20 customHeight=1 ".
            for (const char* gone : {"hidden=", "collapsed="}) {
                if (auto at = attributes.find(gone); at != std::string::npos)
                    attributes.erase(at, attributes.find(' ', at) + 1 - at);
            }
            EXPECT_EQ(after.rows.count(r) ? after.rows.at(r) : "<none>", attributes) << "new row " << r;
            for (const auto& [at, cell] : before.cells) {
                if (at.first != row - 1)
                    continue;
                // The cell was kept as printed text, so it is parsed again to get at its format
                // number. A cell without one, or with 0, has the default format and needs no cell
                // in the new row; any other has to appear there with the format alone.
                pugi::xml_document above;
                above.load_string(cell.c_str());
                const std::string style = above.first_child().attribute("s").value();
                if (style.empty() || style == "0")
                    continue;
                ++expectedCells;
                auto it = after.cells.find({r, at.second});
                EXPECT_EQ(it == after.cells.end() ? "<none>" : it->second, "<c s=\"" + style + "\"/>")
                    << "new cell " << CellRefText(r, at.second);
            }
        }
    }
    // With each expected row and cell found above, equal sizes mean that there are no others. If
    // the row above an insert is not in the file, no new rows are counted, and this then asks that
    // none were written.
    EXPECT_EQ(after.rows.size(), expectedRows);
    EXPECT_EQ(after.cells.size(), expectedCells);
}

INSTANTIATE_TEST_SUITE_P(Writers, MovedRows, ::testing::ValuesIn(LibreOfficeCases()), CaseName);

} // namespace
} // namespace velmora::xlsx::test

namespace velmora::xlsx::test {
namespace {

// Overwrites the same file in the directory each time, so a test works on one fixture at a time. A
// failed open is recorded with EXPECT, because ASSERT can only be used in a function that returns
// nothing; the caller gets a null pointer and has to check it before use where the test should
// stop.
std::unique_ptr<Workbook> OpenCopy(const TempDir& dir, const std::string& fixture,
                                   const WorkbookLimits& limits = {})
{
    const std::filesystem::path path = dir / "book.xlsx";
    std::filesystem::copy_file(DataPath("workbook/" + fixture), path,
                               std::filesystem::copy_options::overwrite_existing);
    std::string error;
    auto book = Workbook::Open(path, error, limits);
    EXPECT_TRUE(book) << error;
    return book;
}

// Takes a sheet number from 0 and a reference like "R3". A cell without a formula gives its
// value's text, and a failed read is recorded as a failure and gives what was read so far, at
// first empty text.
std::u16string FormulaOf(Workbook& book, std::size_t sheet, const char* ref)
{
    std::uint32_t row = 0, column = 0;
    ParseCellRef(ref, row, column);
    std::u16string text;
    std::string error;
    EXPECT_TRUE(book.GetFormula(sheet, row, column, text, error)) << ref << ": " << error;
    return text;
}

// What a spreadsheet refuses, or what lies outside the sheet, changes nothing and says why.
TEST(RowOperations, ARefusalChangesNothingAndSaysWhy)
{
    // The rows fixture with a row at the sheet's end, for an insert that would push it off.
    TempDir dir;
    // Row 1048576 is the last row the format allows, so inserting a single row at 2 would have to
    // move it to 1048577. The operation has to be refused rather than lose the value there.
    BookSpec full;
    full.sheets = {{"Items", Worksheet("<row r=\"2\"><c r=\"A2\"><v>1</v></c></row>"
                                       "<row r=\"1048576\"><c r=\"A1048576\"><v>2</v></c></row>")}};
    WriteWorkbook(dir / "full.xlsx", full);
    // Rows count from 1, so row 0 lies before the sheet. Two rows from 1048576 end at 1048577: the
    // start is valid and only the end is not, so the count must be checked along with the row.
    const struct
    {
        const char* fixture;
        bool deleting;
        std::uint32_t row, count;
        const char* why;
    } cases[] = {
        {"rows/xlsxwriter.xlsx", true, 11, 1, "array formula"},  // Y10:Y11 cut
        {"rows/exceljs.xlsx", false, 11, 1, "array formula"},    // inserted inside it
        {"rows/openpyxl.xlsx", true, 1, 9, "all of the table"},  // Z1:AA9
        {"rows/sheetjs.xlsx", true, 0, 1, "outside the sheet"},
        {"rows/sheetjs.xlsx", true, 1048576, 2, "outside the sheet"},
        {"full", false, 2, 1, "last rows of the sheet"},
    };
    for (const auto& c : cases) {
        const std::string fixture = c.fixture;
        std::string opened;
        // The name "full" stands for the workbook written above into the temporary directory; all
        // others are fixtures to be copied first.
        auto book = fixture == "full" ? Workbook::Open(dir / "full.xlsx", opened)
                                      : OpenCopy(dir, fixture);
        ASSERT_TRUE(book);
        const auto before = PartsOf(book->path());
        std::string error;
        book->BeginStep();
        EXPECT_FALSE(c.deleting ? book->DeleteRows(0, c.row, c.count, error)
                                : book->InsertRows(0, c.row, c.count, error))
            << fixture;
        book->EndStep();
        // Checked before the save below, which is handed the same string. Only a telling part of
        // the message is compared, so its wording around that part may change.
        EXPECT_NE(error.find(c.why), std::string::npos) << fixture << ": " << error;
        EXPECT_FALSE(book->modified()) << fixture;
        ASSERT_TRUE(book->Save(error)) << error;
        // Saving after a refusal must leave the parts as they were, which also shows that nothing
        // was changed halfway before the refusal.
        EXPECT_EQ(PartsOf(book->path()), before) << fixture;
    }
    auto book = OpenCopy(dir, "rows/xlsxwriter.xlsx");
    std::string error;
    EXPECT_FALSE(book->UndoStep(error));
    EXPECT_EQ(error, "there is nothing to undo");
}

// Steps undo what they changed, last first; what was written outside them is neither undone
// nor overwritten, and a step whose sheet was written outside since is not undone at all.
TEST(RowOperations, StepsUndoWhatTheyChangedAndNothingElse)
{
    TempDir dir;
    auto book = OpenCopy(dir, "rows/xlsxwriter.xlsx");
    std::string error;
    // Outside a step, before any: not the step's to undo.
    ASSERT_TRUE(book->SetText(1, 10, 1, u"outside", error));
    // Entry k holds the parts after k steps, so entry 0 already has the write made outside.
    // Undoing step k has to lead back to entry k - 1.
    std::vector<std::map<std::string, std::string>> saved;
    ASSERT_TRUE(book->Save(error));
    saved.push_back(PartsOf(book->path()));
    auto step = [&](const std::function<bool()>& change) {
        book->BeginStep();
        // An ASSERT in a lambda leaves only the lambda and not the test. A step that failed would
        // therefore add no entry here, and the count of steps checked later would show it.
        ASSERT_TRUE(change()) << error;
        book->EndStep();
        ASSERT_TRUE(book->Save(error)) << error;
        saved.push_back(PartsOf(book->path()));
    };
    // The delete rewrites the formulas of Notes too.
    step([&] { return book->DeleteRows(0, 6, 1, error); });
    step([&] {
        return book->SetText(0, 3, 2, u"바뀐 이름", error) &&
               book->SetFormula(0, 3, 18, u"=M3*3", error) && book->SetText(0, 4, 18, u"1", error);
    });
    step([&] { return book->InsertRows(0, 2, 2, error); });
    step([] { return true; }); // a step that changes nothing is a step too
    ASSERT_EQ(book->UndoSteps(), 4u);
    // Goes from the fourth step down to the first. Each undo is saved before the comparison,
    // because PartsOf reads the file and not the workbook in memory. The empty step has its turn
    // too, and its undo must succeed and change nothing.
    for (std::size_t k = saved.size() - 1; k > 0; --k) {
        ASSERT_TRUE(book->UndoStep(error)) << error;
        ASSERT_TRUE(book->Save(error)) << error;
        EXPECT_EQ(PartsOf(book->path()), saved[k - 1]) << "after undoing step " << k;
    }
    // The write made before the first step has outlived the undo of all four, although the first
    // step rewrote formulas of that same sheet. Putting the whole sheet back as it was in the
    // fixture would have lost it.
    EXPECT_EQ(FormulaOf(*book, 1, "A10"), u"outside");
    EXPECT_EQ(FormulaOf(*book, 0, "R3"), u"=M3*2");

    // Written outside the steps since: the step is not undone, and nothing changes.
    step([&] { return book->DeleteRows(0, 4, 1, error); });
    // The delete just made also rewrote formulas on this sheet, so the sheet is part of the step.
    // With this write on top, the sheet is no longer as the step left it, and giving back its old
    // state would wipe out the new text.
    ASSERT_TRUE(book->SetText(1, 11, 1, u"outside again", error));
    ASSERT_TRUE(book->Save(error));
    const auto now = PartsOf(book->path());
    EXPECT_FALSE(book->UndoStep(error));
    EXPECT_NE(error.find("written outside the undo steps"), std::string::npos) << error;
    ASSERT_TRUE(book->Save(error));
    EXPECT_EQ(PartsOf(book->path()), now);
    // After this the count must be 0, whether or not the refused step was still being kept.
    book->ForgetSteps();
    EXPECT_EQ(book->UndoSteps(), 0u);
}

// What steps keep is bounded: the oldest go, the others still undo exactly.
TEST(RowOperations, StepsKeepBoundedMemory)
{
    TempDir dir;
    WorkbookLimits limits;
    limits.undoBytes = 2000; // about two deleted rows of the fixture
    auto book = OpenCopy(dir, "rows/openpyxl.xlsx", limits);
    std::string error;
    // Entry 0 is the fixture, and each delete adds one entry, seven in the end. The deletes all
    // take row 2, so each removes what the one before it moved up.
    std::vector<std::map<std::string, std::string>> saved{PartsOf(book->path())};
    for (int k = 0; k < 6; ++k) {
        book->BeginStep();
        ASSERT_TRUE(book->DeleteRows(0, 2, 1, error)) << error;
        book->EndStep();
        ASSERT_TRUE(book->Save(error)) << error;
        saved.push_back(PartsOf(book->path()));
    }
    // How many steps fit depends on what the engine keeps for each, so only the bounds are
    // checked: at least one step must remain, and at least one of the six must have gone.
    const std::size_t kept = book->UndoSteps();
    EXPECT_GE(kept, 1u);
    EXPECT_LT(kept, 6u);
    for (std::size_t k = 0; k < kept; ++k) {
        ASSERT_TRUE(book->UndoStep(error)) << error;
        ASSERT_TRUE(book->Save(error)) << error;
        // The newest steps are the ones kept. The first undo leads back to entry 5, the state
        // after five deletes, and the next one to entry 4.
        EXPECT_EQ(PartsOf(book->path()), saved[saved.size() - 2 - k]);
    }
    // The workbook is still short of the fixture's state here, as at least one step was dropped,
    // and yet the undo must refuse: a step dropped for its size cannot be brought back in part.
    EXPECT_FALSE(book->UndoStep(error));
}

// The Formula property: a shared formula's other cells and an array's give their formula, as
// a spreadsheet shows it; values give their text; a formula put is kept as it was put.
TEST(RowOperations, FormulasReadAndPut)
{
    TempDir dir;
    auto book = OpenCopy(dir, "rows/exceljs.xlsx");
    // Shared and array formulas read differently. The shared one is moved to the cell asked for,
    // so G2+H2 of U2 reads as G5+H5 three rows down, while each cell of an array gives the array's
    // one formula unmoved.
    const struct
    {
        const char* cell;
        const char16_t* formula;
    } reads[] = {
        {"U2", u"=G2+H2"},      // the shared formula's first cell
        {"U5", u"=G5+H5"},      // one of its others
        {"R4", u"=M4*2"},
        {"Y11", u"=G2:G3*2"},   // an array's second cell
        {"A2", u"1000"},
        {"B2", u"품목 0"},
        {"V3", u"0.3"}, // as a spreadsheet shows it; the value itself moves exactly
        {"X2", u""},
    };
    for (const auto& r : reads)
        EXPECT_EQ(FormulaOf(*book, 0, r.cell), r.formula) << r.cell;
    std::string error;
    ASSERT_TRUE(book->SetFormula(0, 5, 21, u"=G5+H5", error)); // as it reads: a new formula
    EXPECT_TRUE(book->SetFormula(0, 2, 30, u"=SUM(A2:A9)&\"<&>\"", error)) << error;
    // Text without "=" in front is accepted by SetFormula and stored as a plain value. What has
    // nothing after the "=", or holds a control character that XML cannot carry, is refused;
    // column 30 is AD.
    EXPECT_TRUE(book->SetFormula(0, 3, 30, u"plain text", error)) << error;
    EXPECT_FALSE(book->SetFormula(0, 4, 30, u"=", error));
    EXPECT_FALSE(book->SetFormula(0, 4, 30, u"=A1\x01", error));
    ASSERT_TRUE(book->Save(error)) << error;
    // Opened again from the file, so the checks below show what was written and not what the first
    // workbook still has in memory.
    auto again = Workbook::Open(book->path(), error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(FormulaOf(*again, 0, "AD2"), u"=SUM(A2:A9)&\"<&>\"");
    EXPECT_EQ(FormulaOf(*again, 0, "AD3"), u"plain text");
    EXPECT_EQ(FormulaOf(*again, 0, "U5"), u"=G5+H5");
    EXPECT_EQ(FormulaOf(*again, 0, "U6"), u"=G6+H6"); // the shared formula's cells after it
    EXPECT_TRUE(again->HasFormulaInColumns(0, 21, error));
    EXPECT_FALSE(again->HasFormulaInColumns(0, 17, error));
    // A formula put has no value until a spreadsheet calculates it.
    const std::string sheet = ZipEntries(book->path())["xl/worksheets/sheet1.xml"];
    // The file holds the formula without its "=" and with &, < and > escaped, while the quotes
    // stay as they are. The f element is followed directly by the cell's end, so there is no v
    // element with a value.
    EXPECT_NE(sheet.find("<c r=\"AD2\"><f>SUM(A2:A9)&amp;\"&lt;&amp;&gt;\"</f></c>"),
              std::string::npos);
}

// The calculation chain lists formula cells by their places: it follows them, and the undo
// gives it back as it was; it is not dropped.
TEST(RowOperations, TheCalculationChainFollowsItsCells)
{
    TempDir dir;
    BookSpec layout;
    layout.sheets = {{"Items", Worksheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                                         "<row r=\"2\"><c r=\"A2\"><f>A1+1</f><v>2</v></c></row>"
                                         "<row r=\"3\"><c r=\"A3\"><f>A2+1</f><v>3</v></c></row>"
                                         "<row r=\"4\"><c r=\"A4\"><f>A3+1</f><v>4</v></c></row>")},
                     {"Other", Worksheet("<row r=\"3\"><c r=\"B3\"><f>Items!A3</f><v>3</v></c></row>")}};
    // An entry without i belongs to the sheet of the entry before it, so A3 and A4 are on sheet 1
    // through A2. Deleting row 2 removes the entry that carries the number: A3 becomes A2 and has
    // to take i="1" over, A4 becomes A3, and B3 on sheet 2 stays.
    layout.calcChain = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                       "<calcChain xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                       "main\"><c r=\"A2\" i=\"1\"/><c r=\"A3\"/><c r=\"A4\"/><c r=\"B3\" i=\"2\"/>"
                       "</calcChain>";
    WriteWorkbook(dir / "chain.xlsx", layout);
    const auto original = PartsOf(dir / "chain.xlsx");
    std::string error;
    auto book = Workbook::Open(dir / "chain.xlsx", error);
    ASSERT_TRUE(book) << error;
    book->BeginStep();
    ASSERT_TRUE(book->DeleteRows(0, 2, 1, error)) << error;
    book->EndStep();
    ASSERT_TRUE(book->Save(error)) << error;
    auto parts = ZipEntries(dir / "chain.xlsx");
    // The cell deleted hands its sheet on to the one after it.
    EXPECT_NE(parts["xl/calcChain.xml"].find("<c r=\"A2\" i=\"1\"/><c r=\"A3\"/><c r=\"B3\" i=\"2\"/>"),
              std::string::npos)
        << parts["xl/calcChain.xml"];
    // The formula cell itself stays in row 3, since only Items lost a row; just its reference
    // follows the cell it points to, from A3 to A2.
    EXPECT_EQ(FormulaOf(*book, 1, "B3"), u"=Items!A2");
    ASSERT_TRUE(book->UndoStep(error)) << error;
    ASSERT_TRUE(book->Save(error)) << error;
    EXPECT_EQ(PartsOf(dir / "chain.xlsx"), original);
}

// A sheet large enough to be rewritten in pieces on several threads, with a shared formula
// whose cells lie in all of them: its first row deleted, a middle row, rows inserted; each
// undone exactly.
TEST(RowOperations, ALargeSheetInPieces)
{
    TempDir dir;
    std::string rows;
    constexpr std::uint32_t kRows = 6000;
    // Each row has a number, text in two forms, a formatted value and formulas, so that a cut
    // between pieces falls among all of them. The shared formula's text stands in D2 alone, and
    // the cells from D3 down to D6000 only refer to it by its index.
    for (std::uint32_t r = 1; r <= kRows; ++r) {
        const std::string n = std::to_string(r);
        rows += "<row r=\"" + n + "\" spans=\"1:6\">";
        rows += "<c r=\"A" + n + "\"><v>" + n + "</v></c>";
        rows += "<c r=\"B" + n + "\" t=\"inlineStr\"><is><t>item " + n + " 이름</t></is></c>";
        rows += "<c r=\"C" + n + "\" s=\"1\"><v>" + std::to_string(r * 0.25) + "</v></c>";
        if (r == 2)
            rows += "<c r=\"D2\"><f t=\"shared\" ref=\"D2:D" + std::to_string(kRows) +
                    "\" si=\"0\">A2*2</f><v>4</v></c>";
        else if (r > 2)
            rows += "<c r=\"D" + n + "\"><f t=\"shared\" si=\"0\"/><v>0</v></c>";
        // The start of the sum is fixed and its end is the row's own, so after a delete or insert
        // the formulas of all rows below need a new end, while $A$1 stays.
        rows += "<c r=\"E" + n + "\"><f>SUM($A$1:A" + n + ")</f><v>0</v></c>";
        rows += "<c r=\"F" + n + "\" t=\"inlineStr\"><is><r><t>rich </t></r><r><rPr><b/></rPr><t>" +
                n + "</t></r></is></c></row>\n";
    }
    BookSpec layout;
    layout.sheets = {{"Items", Worksheet(rows, "", "<mergeCells count=\"1\"><mergeCell ref=\"G3000:H3001\"/></mergeCells>")},
                     {"Other", Worksheet("<row r=\"1\"><c r=\"A1\"><f>SUM(Items!A2:A6000)</f></c></row>")}};
    WriteWorkbook(dir / "large.xlsx", layout);
    const auto original = PartsOf(dir / "large.xlsx");
    // Guards what the test rests on: if the rows above were made shorter, the sheet could fall
    // below 1 MiB and the test would pass without having tried a large sheet.
    ASSERT_GT(original.at("xl/worksheets/sheet1.xml").size(), std::size_t(1) << 20);
    // In the first case the cell with the shared formula's text is deleted, and the old D3, now
    // D2, must still have a formula of its own: A3*2 moved up to A2*2. In the second the old D4001
    // is read at D4000. In the third the old E4000 is read at E4003, with its range's end moved
    // from A4000 to A4003.
    const struct
    {
        bool deleting;
        std::uint32_t row, count;
        const char* cell;
        const char16_t* formula;
    } cases[] = {
        {true, 2, 1, "D2", u"=A2*2"}, // the shared formula's first cell
        {true, 3000, 1, "D4000", u"=A4000*2"},
        {false, 4000, 3, "E4003", u"=SUM($A$1:A4003)"},
    };
    for (const auto& c : cases) {
        std::string error;
        auto book = Workbook::Open(dir / "large.xlsx", error);
        ASSERT_TRUE(book) << error;
        book->BeginStep();
        ASSERT_TRUE(c.deleting ? book->DeleteRows(0, c.row, c.count, error)
                               : book->InsertRows(0, c.row, c.count, error))
            << error;
        book->EndStep();
        EXPECT_EQ(FormulaOf(*book, 0, c.cell), c.formula) << c.row;
        // After a delete of one row, row 5000 holds the old 5001; after the insert of three above
        // it, the old 4997. The text comes from a cell without a formula and so shows that whole
        // rows moved.
        EXPECT_EQ(FormulaOf(*book, 0, "B5000"),
                  u"item " + FromUtf8(std::to_string(c.deleting ? 5000 + c.count : 4997)) +
                      u" 이름");
        // Deleting row 2 takes the range's first cell, and the range still starts at A2 but ends
        // one row sooner. Three rows inserted within it move its end from 6000 to 6003.
        EXPECT_EQ(FormulaOf(*book, 1, "A1"),
                  c.deleting ? u"=SUM(Items!A2:A5999)" : u"=SUM(Items!A2:A6003)");
        ASSERT_TRUE(book->Save(error)) << error;
        ASSERT_TRUE(book->UndoStep(error)) << error;
        ASSERT_TRUE(book->Save(error)) << error;
        // This is also what lets the next case start: the file is not written anew between cases,
        // so each one opens what the undo before it left.
        EXPECT_EQ(PartsOf(dir / "large.xlsx"), original) << c.row;
    }
}

} // namespace
} // namespace velmora::xlsx::test

namespace velmora::xlsx::test {
namespace {

// Deletes, inserts, Applies, Adds, formulas put, undos and the same operations done again, in
// a random order on each fixture: after every undo the workbook is what it was before the step,
// part for part, and an operation done again makes what it made the first time.
TEST(RowOperations, ARandomSequenceOfStepsAndUndos)
{
    // A step that can still be undone: how to do it again and the parts it led to. The function
    // has its values captured by copy, so running it later gives the same operation.
    struct Done
    {
        std::function<bool(Workbook&, std::string&)> run;
        std::map<std::string, std::string> after;
    };
    for (const char* fixture : {"rows/exceljs.xlsx", "rows/libreoffice.xlsx", "rows/openpyxl.xlsx"}) {
        TempDir dir;
        auto book = OpenCopy(dir, fixture);
        ASSERT_TRUE(book);
        // A fixed seed, set again for each fixture, so a failure comes back on the next run and
        // all fixtures get the same draws. The trace printed with a failure lists the operations
        // that led to it.
        std::mt19937 random(20270105);
        auto pick = [&](std::uint32_t low, std::uint32_t high) {
            return std::uniform_int_distribution<std::uint32_t>(low, high)(random);
        };
        // Kept in step with done and always one longer: its last entry is the workbook as it is
        // now, the one before that what the next undo must give, and the first the fixture itself.
        std::vector<std::map<std::string, std::string>> before{PartsOf(book->path())};
        std::vector<Done> done;
        std::optional<Done> undone;
        std::string error, trace;
        for (int k = 0; k < 40; ++k) {
            const std::uint32_t kind = pick(0, 6);
            std::function<bool(Workbook&, std::string&)> run;
            // Drawn before the kind is looked at and whether or not they are needed, so each round
            // takes the same four draws and the rounds after it do not shift with the path taken.
            const std::uint32_t row = pick(2, 10), count = pick(1, 2), column = pick(1, 26);
            if (kind == 0 && !done.empty()) {
                trace += " undo";
                ASSERT_TRUE(book->UndoStep(error)) << trace << ": " << error;
                ASSERT_TRUE(book->Save(error)) << error;
                // Only the step undone last is remembered. After two undos in a row it is the
                // earlier step, and the workbook stands just where that step first began, which is
                // what makes the comparison after doing it again valid.
                undone = std::move(done.back());
                done.pop_back();
                before.pop_back();
                ASSERT_EQ(PartsOf(book->path()), before.back()) << fixture << trace;
                continue;
            }
            // Done again right after its undo, as Redo does it.
            const bool again = kind == 1 && undone;
            // A 0 with no step to undo, or a 1 with none just undone, falls through to the delete
            // below, so no round passes without a change being tried.
            if (again) {
                trace += " again";
                run = undone->run;
            } else if (kind <= 2) {
                trace += " delete " + std::to_string(row) + "+" + std::to_string(count);
                run = [=](Workbook& b, std::string& e) { return b.DeleteRows(0, row, count, e); };
            } else if (kind == 3) {
                trace += " insert " + std::to_string(row) + "+" + std::to_string(count);
                run = [=](Workbook& b, std::string& e) { return b.InsertRows(0, row, count, e); };
            } else if (kind == 4) {
                trace += " apply " + std::to_string(row);
                run = [=](Workbook& b, std::string& e) {
                    return b.SetText(0, row, 1, u"4242", e) && b.SetText(0, row, column, u"값", e) &&
                           b.SetText(0, row, 7, u"", e);
                };
            } else if (kind == 5) {
                trace += " add";
                run = [=](Workbook& b, std::string& e) {
                    return b.SetText(0, 12, 1, u"9000", e) && b.SetText(0, 12, 2, u"새 품목", e);
                };
            } else {
                trace += " formula " + std::to_string(row);
                run = [=](Workbook& b, std::string& e) {
                    return b.SetFormula(0, row, 21, u"=G" + FromUtf8(std::to_string(row)) + u"*2", e);
                };
            }
            book->BeginStep();
            const bool ok = run(*book, error);
            book->EndStep();
            // An operation refused (an array formula cut through) is still an empty step.
            ASSERT_TRUE(ok || !error.empty()) << trace;
            ASSERT_TRUE(book->Save(error)) << error;
            Done step{run, PartsOf(book->path())};
            if (again) {
                for (const auto& [name, bytes] : step.after) {
                    // A part that was not there the first time gives empty text here and so counts
                    // as a difference, reported with its name.
                    const std::string& first = undone->after[name];
                    std::size_t at = 0;
                    while (at < bytes.size() && at < first.size() && bytes[at] == first[at])
                        ++at;
                    EXPECT_EQ(bytes, first)
                        << fixture << trace << ": " << name << " differs at " << at << ": "
                        << bytes.substr(at > 60 ? at - 60 : 0, 160) << " | "
                        << first.substr(at > 60 ? at - 60 : 0, 160);
                }
            }
            // Any step other than an undo ends the chance to do one again: the workbook has moved
            // on, and the remembered parts would no longer be what the operation leads to.
            undone.reset();
            done.push_back(std::move(step));
            before.push_back(done.back().after);
        }
        // The steps left are undone without a save between them, unlike in the loop above, so the
        // one save at the end has to write the result of many undos at once.
        while (!done.empty()) {
            ASSERT_TRUE(book->UndoStep(error)) << error;
            done.pop_back();
            before.pop_back();
        }
        ASSERT_TRUE(book->Save(error)) << error;
        EXPECT_EQ(PartsOf(book->path()), before.front()) << fixture << trace;
    }
}

} // namespace
} // namespace velmora::xlsx::test

namespace velmora::xlsx::test {
namespace {

// A part the scan leaves to the tree (a comment among its rows, text after its root) is read as a
// tree, which would print it otherwise (the empty cell, the quotes, the line ends): what steps
// change of it, and their undo, start from the part as it was read, and a save of it unwritten
// writes those bytes.
TEST(RowOperations, ASheetReadAsATreeComesBackAsItWasRead)
{
    // Single quotes, mixed line ends and an empty cell with a closing tag are all valid but not
    // what a printer would choose. They are there so that a part printed again, instead of put
    // back, cannot equal the original by chance.
    const std::string rows = "\r\n<row r='1'><c r='A1'><v>1</v></c><c r='B1'></c></row>"
                             "<!-- the items -->\r\n"
                             "<row r='2'><c r='A2'><f>A1+1</f><v>2</v></c></row>\r\n"
                             "<row r='3'><c r='A3'><v>3</v></c></row>\r\n";
    for (int op = 0; op < 6; ++op) {
        TempDir dir;
        BookSpec layout;
        // The first three rounds have only the comment among the rows, the last three also have
        // something after the root element. Each set goes through the same delete, insert and
        // text: round 4, for example, is the insert (4 % 3 is 1) with the trailing text.
        const std::string after = op < 3 ? "" : "\n<?xml version=\"1.0\"?><after/>";
        layout.sheets = {{"Items", Worksheet(rows) + after}};
        WriteWorkbook(dir / "tree.xlsx", layout);
        const auto original = PartsOf(dir / "tree.xlsx");
        std::string error;
        auto book = Workbook::Open(dir / "tree.xlsx", error);
        ASSERT_TRUE(book) << error;
        book->BeginStep();
        ASSERT_TRUE(op % 3 == 0   ? book->DeleteRows(0, 2, 1, error)
                    : op % 3 == 1 ? book->InsertRows(0, 2, 1, error)
                              : book->SetText(0, 3, 1, u"7", error))
            << error;
        book->EndStep();
        ASSERT_TRUE(book->Save(error)) << error;
        ASSERT_TRUE(book->UndoStep(error)) << error;
        ASSERT_TRUE(book->Save(error)) << error;
        // The save before the undo has written the part in its changed form, so equal bytes here
        // mean that the undo brought back the text as it was read and did not merely reverse the
        // edit in the tree.
        EXPECT_EQ(PartsOf(dir / "tree.xlsx"), original) << op;
    }
}

} // namespace
} // namespace velmora::xlsx::test
