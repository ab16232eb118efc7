// Seeds: fuzz/corpus/workbook_rows (parts as text, see fuzz_support.h, with an "!ops" part),
// dictionary fuzz/xlsx.dict.
// Row operations and undo steps of the built-in engine on any workbook: the lines of "!ops"
// ("d SHEET ROW COUNT" deletes rows, "i SHEET ROW COUNT" inserts them, "t SHEET ROW COLUMN
// TEXT" puts a text, "f SHEET ROW COLUMN FORMULA" a formula, "s" ends the step and begins
// another, "u" undoes the last step) run in steps on the opened workbook. A refusal or a part
// that cannot be read says why; a save succeeds or says why, and what it wrote opens again with
// every sheet that read before; and once every step is undone, the saved workbook holds the
// parts it was opened with (the recalculation flag and its mark aside).
#include "fuzz_support.h"

#include "common/text.h"
#include "workbook/hosts/xlsx/xlsx_workbook.h"

#include <pugixml.hpp>
#include <zip.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

using namespace velmora;

namespace {

// The parts of a package, inflated, the recalculation the save asks for taken out.
std::map<std::string, std::string> Parts(const std::filesystem::path& path)
{
    std::map<std::string, std::string> parts;
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!archive)
        return parts;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        zip_file_t* file = nullptr;
        if (zip_stat_index(archive, i, 0, &st) != 0 || !(file = zip_fopen_index(archive, i, 0)))
            continue;
        std::string bytes(st.size, '\0');
        const zip_int64_t got = zip_fread(file, bytes.data(), bytes.size());
        zip_fclose(file);
        if (got != static_cast<zip_int64_t>(bytes.size()))
            continue;
        for (const std::string flag : {"<calcPr fullCalcOnLoad=\"1\"/>", " fullCalcOnLoad=\"1\""}) {
            for (std::size_t at; (at = bytes.find(flag)) != std::string::npos;)
                bytes.erase(at, flag.size());
        }
        // The save's mark of the formulas it left stale goes with the flag.
        const std::string mark = "ext uri=\"{5E1B6F04-2C7A-4C55-9D0B-7A3E92C41F68}\"";
        for (std::size_t at; (at = bytes.find(mark)) != std::string::npos;) {
            const std::size_t begin = bytes.rfind('<', at);
            const std::size_t end = bytes.find("ext>", bytes.find("</", at));
            if (begin == std::string::npos || end == std::string::npos)
                break;
            bytes.erase(begin, end + 4 - begin);
        }
        for (const std::string empty : {"<extLst></extLst>", "<x:extLst></x:extLst>"}) {
            for (std::size_t at; (at = bytes.find(empty)) != std::string::npos;)
                bytes.erase(at, empty.size());
        }
        parts[st.name] = std::move(bytes);
    }
    zip_discard(archive);
    return parts;
}

// The same document, printed: the recalculation flag goes in through the tree where the
// part's tags cannot be read as bytes (a '<' in an attribute's value), which prints it anew.
bool SameDocument(const std::string& a, const std::string& b)
{
    auto printed = [](const std::string& bytes) {
        pugi::xml_document doc;
        if (!doc.load_buffer(bytes.data(), bytes.size(), xlsx::kXmlParseOptions))
            return std::string("?");
        for (pugi::xml_node calcPr : doc.document_element().children()) {
            if (xlsx::HasLocalName(calcPr, "calcPr"))
                calcPr.remove_attribute("fullCalcOnLoad");
        }
        std::ostringstream out;
        doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
        return out.str();
    };
    return printed(a) == printed(b);
}

std::vector<bool> ReadableSheets(xlsx::Workbook& book)
{
    std::vector<bool> readable(book.SheetCount(), false);
    for (std::size_t sheet = 0; sheet < book.SheetCount(); ++sheet) {
        xlsx::CellRect used;
        bool empty = true;
        std::string error;
        readable[sheet] =
            book.Kind(sheet) == xlsx::SheetKind::Worksheet && book.GetUsedRange(sheet, used, empty, error);
    }
    return readable;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::PartsInput input;
    std::filesystem::path path;
    if (!fuzz::WritePackage(data, size, input, path))
        return 0;
    const auto original = Parts(path);
    std::string error;
    auto book = xlsx::Workbook::Open(path, error, fuzz::SmallWorkbookLimits());
    if (!book) {
        if (error.empty())
            std::abort(); // a failure always says why
        return 0;
    }
    const std::vector<bool> readable = ReadableSheets(*book);
    const std::string* ops = input.Control("!ops");
    std::istringstream lines(ops ? *ops : std::string("d 0 2 1\nu\ni 0 3 2\ns\nd 0 1 1\n"));
    std::size_t steps = 0;
    book->BeginStep();
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string op;
        std::size_t sheet = 0;
        std::uint32_t row = 0, column = 0;
        words >> op;
        if (op == "s") {
            book->EndStep();
            ++steps;
            book->BeginStep();
            continue;
        }
        if (op == "u") {
            book->EndStep();
            ++steps;
            if (book->UndoStep(error))
                --steps;
            else if (error.empty())
                std::abort();
            book->BeginStep();
            continue;
        }
        if (!(words >> sheet >> row) || sheet >= book->SheetCount())
            continue;
        error.clear();
        bool done = false;
        if (op == "d" || op == "i") {
            std::uint32_t count = 1;
            words >> count;
            count = std::min<std::uint32_t>(count, 1 << 21);
            done = op == "d" ? book->DeleteRows(sheet, row, count, error)
                             : book->InsertRows(sheet, row, count, error);
        } else if ((op == "t" || op == "f") && words >> column && column >= 1 &&
                   column <= xlsx::kMaxColumn && row >= 1 && row <= xlsx::kMaxRow) {
            std::string text;
            std::getline(words, text);
            const std::u16string value = FromUtf8(text.substr(text.empty() ? 0 : 1));
            done = op == "t" ? book->SetText(sheet, row, column, value, error)
                             : book->SetFormula(sheet, row, column, value, error);
        } else {
            continue;
        }
        if (!done && error.empty())
            std::abort(); // a refusal or a failure says why
    }
    book->EndStep();
    ++steps;
    // What the steps made saves and opens again, with every sheet that read before.
    if (!book->Save(error)) {
        if (error.empty())
            std::abort();
        return 0;
    }
    {
        auto again = xlsx::Workbook::Open(path, error, fuzz::SmallWorkbookLimits());
        if (!again)
            std::abort();
        const std::vector<bool> after = ReadableSheets(*again);
        for (std::size_t sheet = 0; sheet < readable.size(); ++sheet)
            if (readable[sheet] && !after[sheet])
                std::abort();
    }
    // Every step undone: the workbook it was opened with. A formula replaced drops the
    // calculation chain at a save, and a date typed adds a format, which an undo after the save
    // leaves: those parts are not compared then.
    const bool chainDropped = original.count("xl/calcChain.xml") && !Parts(path).count("xl/calcChain.xml");
    while (book->UndoSteps() > 0) {
        if (!book->UndoStep(error))
            std::abort();
    }
    if (!book->Save(error))
        std::abort();
    const auto undone = Parts(path);
    for (const auto& [name, bytes] : original) {
        if (name == "xl/styles.xml" ||
            (chainDropped && (name == "xl/calcChain.xml" || name == "[Content_Types].xml" ||
                              name.ends_with("workbook.xml.rels"))))
            continue;
        auto it = undone.find(name);
        if (it == undone.end())
            std::abort(); // an undo that did not give a part back
        if (it->second != bytes && !(name == "xl/workbook.xml" && SameDocument(it->second, bytes)))
            std::abort();
    }
    return 0;
}
