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
#include <regex>
#include <set>
#include <sstream>
#include <tuple>

#include <pugixml.hpp>

namespace velmora::xlsx::test {
namespace {

// The parts as a spreadsheet compares them after an undo: the recalculation the save asks for
// is no change of the workbook.
std::map<std::string, std::string> PartsOf(const std::filesystem::path& path)
{
    auto parts = ZipEntries(path);
    for (auto& [name, bytes] : parts) {
        if (name.find("workbook.xml") == std::string::npos || name.find(".rels") != std::string::npos)
            continue;
        bytes = std::regex_replace(bytes, std::regex("<calcPr fullCalcOnLoad=\"1\"/>"), "");
        bytes = std::regex_replace(bytes, std::regex(" fullCalcOnLoad=\"1\""), "");
    }
    return parts;
}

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
            std::size_t at = 0;
            while (at < bytes.size() && at < it->second.size() && bytes[at] == it->second[at])
                ++at;
            ADD_FAILURE() << what << ": " << name << " differs at byte " << at << ": expected \""
                          << bytes.substr(at > 40 ? at - 40 : 0, 120) << "\", got \""
                          << it->second.substr(at > 40 ? at - 40 : 0, 120) << "\"";
        }
    }
    EXPECT_EQ(parts.size(), expected.size()) << what;
}

struct Operation
{
    std::string name;
    std::function<bool(Workbook&, std::string&)> run;
};

std::vector<Operation> Operations()
{
    auto put = [](std::uint32_t row, std::vector<std::pair<std::uint32_t, std::u16string>> cells) {
        return [row, cells](Workbook& book, std::string& error) {
            for (const auto& [column, text] : cells) {
                if (!book.SetText(0, row, column, text, error))
                    return false;
            }
            return true;
        };
    };
    return {
        {"delete row 2", [](Workbook& b, std::string& e) { return b.DeleteRows(0, 2, 1, e); }},
        {"delete rows 3-4", [](Workbook& b, std::string& e) { return b.DeleteRows(0, 3, 2, e); }},
        {"delete the last row", [](Workbook& b, std::string& e) { return b.DeleteRows(0, 6, 1, e); }},
        {"delete row 1", [](Workbook& b, std::string& e) { return b.DeleteRows(0, 1, 1, e); }},
        {"insert at row 3", [](Workbook& b, std::string& e) { return b.InsertRows(0, 3, 1, e); }},
        {"insert 2 below the rows",
         [](Workbook& b, std::string& e) { return b.InsertRows(0, 7, 2, e); }},
        {"add a row", put(7, {{1, u"99"}, {2, u"새 이름"}, {3, u"New"}, {7, u"12.5"}})},
        {"apply a row", put(3, {{1, u"77"}, {2, u"바뀐"}, {7, u""}, {22, u"3"}, {26, u"x"}})},
    };
}

class RowsRoundTrip : public ::testing::TestWithParam<std::string>
{};

TEST_P(RowsRoundTrip, UndoGivesEveryPartBack)
{
    TempDir dir;
    const std::filesystem::path source = DataPath("workbook/writers/" + GetParam());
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
        // Saved between: the undo then writes the parts back.
        ASSERT_TRUE(book->Save(error)) << op.name << ": " << error;
        ASSERT_EQ(book->UndoSteps(), 1u);
        ASSERT_TRUE(book->UndoStep(error)) << op.name << ": " << error;
        EXPECT_TRUE(book->modified()) << op.name;
        ASSERT_TRUE(book->Save(error)) << op.name << ": " << error;
        ExpectSameParts(original, path, GetParam() + ", " + op.name);
        // Not saved between: nothing is left to write.
        std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);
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
                         ::testing::Values("libreoffice.xlsx", "openpyxl.xlsx", "xlsxwriter.xlsx",
                                           "exceljs.xlsx", "sheetjs.xlsx"),
                         [](const auto& info) {
                             return info.param.substr(0, info.param.find('.'));
                         });

} // namespace
} // namespace velmora::xlsx::test

namespace velmora::xlsx::test {
namespace {

// What a workbook holds, as facts that LibreOffice's files and ours can be compared by: every
// cell's formula or value text, and the comments, merges, hidden rows, heights, names, formats,
// validations, links, tables and filters. Keys sort by kind and place.
using Facts = std::map<std::string, std::string>;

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
    return std::regex_replace(formula, std::regex("'([A-Za-z_][A-Za-z0-9_.]*)'!"), "$1!");
}

pugi::xml_document Parse(const std::map<std::string, std::string>& parts, const std::string& name)
{
    pugi::xml_document doc;
    if (auto it = parts.find(name); it != parts.end())
        doc.load_buffer(it->second.data(), it->second.size());
    return doc;
}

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
    std::size_t index = 0;
    for (const pugi::xpath_node& sheet : workbook.select_nodes("//*[local-name()='sheet']")) {
        const std::string name = sheets[index];
        const std::string id = sheet.node().attribute("r:id").value();
        std::string target = rels.find_node([&](const pugi::xml_node& n) {
            return std::string_view(n.attribute("Id").value()) == id;
        }).attribute("Target").value();
        const std::string part = target[0] == '/' ? target.substr(1) : "xl/" + target;
        // The cells, through the engine: all that the fixtures use, also where a writer puts
        // no element (an array formula's other cells).
        for (std::uint32_t r = 1; r <= 20; ++r)
            for (std::uint32_t c = 1; c <= 28; ++c) {
                std::u16string text;
                if (book->GetFormula(index, r, c, text, error) && !text.empty())
                    facts["cell " + name + "!" + CellRefText(r, c)] = Unquoted(ToUtf8(text));
            }
        const pugi::xml_document xml = Parse(parts, part);
        for (const pugi::xpath_node& row : xml.select_nodes("//*[local-name()='row']")) {
            const pugi::xml_node n = row.node();
            const std::string r = n.attribute("r").value();
            if (n.attribute("hidden").as_bool())
                facts["hidden " + name + " " + r] = "1";
            if (n.attribute("customHeight").as_bool())
                facts["height " + name + " " + r] = n.attribute("ht").value();
        }
        for (const pugi::xpath_node& merge : xml.select_nodes("//*[local-name()='mergeCell']"))
            facts["merge " + name + " " + merge.node().attribute("ref").value()] = "1";
        for (const pugi::xpath_node& cf : xml.select_nodes("//*[local-name()='conditionalFormatting']"))
            facts["cf " + name + " " + cf.node().attribute("sqref").value()] =
                cf.node().select_node(".//*[local-name()='formula']").node().child_value();
        for (const pugi::xpath_node& dv : xml.select_nodes("//*[local-name()='dataValidation']"))
            facts["dv " + name + " " + dv.node().attribute("sqref").value()] =
                dv.node().select_node(".//*[local-name()='formula1']").node().child_value();
        for (const pugi::xpath_node& link : xml.select_nodes("//*[local-name()='hyperlink']"))
            facts["link " + name + " " + link.node().attribute("ref").value()] = "1";
        for (const pugi::xpath_node& filter : xml.select_nodes("/*/*[local-name()='autoFilter']"))
            facts["autofilter " + name] = filter.node().attribute("ref").value();
        // Comments and tables, through the sheet's relationships.
        const std::string relsPart = RelationshipsPartName(part);
        const pugi::xml_document sheetRels = Parse(parts, relsPart);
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
            }
        }
        ++index;
    }
    return facts;
}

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
        for (std::size_t at = 0;;) {
            const std::size_t tab = line.find('\t', at);
            fields.push_back(line.substr(at, tab - at));
            if (tab == std::string::npos)
                break;
            at = tab + 1;
        }
        if (fields.size() != 6) {
            ADD_FAILURE() << "a decision of six fields: " << line;
            continue;
        }
        decisions[{fields[0], fields[1], fields[2]}] = Decision{fields[4], fields[5]};
    }
    return decisions;
}

struct LibreOfficeCase
{
    std::string writer;
    std::string operation; // as the expected file names it: delete-6-1
};

class AsLibreOffice : public ::testing::TestWithParam<LibreOfficeCase>
{};

TEST_P(AsLibreOffice, TheRowOperationMakesWhatLibreOfficeMakes)
{
    const auto& [writer, operation] = GetParam();
    TempDir dir;
    const std::filesystem::path path = dir / "book.xlsx";
    std::filesystem::copy_file(DataPath("workbook/rows/" + writer + ".xlsx"), path);
    std::string error;
    auto book = Workbook::Open(path, error);
    ASSERT_TRUE(book) << error;
    const std::size_t dash = operation.find('-'), last = operation.rfind('-');
    const auto row = static_cast<std::uint32_t>(std::stoul(operation.substr(dash + 1)));
    const auto count = static_cast<std::uint32_t>(std::stoul(operation.substr(last + 1)));
    book->BeginStep();
    ASSERT_TRUE(operation[0] == 'd' ? book->DeleteRows(0, row, count, error)
                                    : book->InsertRows(0, row, count, error))
        << error;
    book->EndStep();
    ASSERT_TRUE(book->Save(error)) << error;

    const Facts ours = FactsOf(path);
    const Facts theirs =
        FactsOf(DataPath("workbook/rows/expected/" + writer + "." + operation + ".xlsx"));
    const auto decisions = Decisions();
    std::set<std::string> keys;
    for (const auto& [key, value] : ours)
        keys.insert(key);
    for (const auto& [key, value] : theirs)
        keys.insert(key);
    std::string differences;
    for (const std::string& key : keys) {
        const auto a = ours.find(key), b = theirs.find(key);
        const std::string mine = a == ours.end() ? "" : a->second;
        const std::string office = b == theirs.end() ? "" : b->second;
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
    for (const char* writer : {"xlsxwriter", "openpyxl", "libreoffice", "exceljs", "sheetjs"})
        for (const char* operation : {"delete-6-1", "delete-9-1", "delete-3-2", "insert-5-1"})
            cases.push_back({writer, operation});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Writers, AsLibreOffice, ::testing::ValuesIn(LibreOfficeCases()),
                         [](const auto& info) {
                             std::string name = info.param.writer + "_" + info.param.operation;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
} // namespace velmora::xlsx::test
