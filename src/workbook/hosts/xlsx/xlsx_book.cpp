#include "workbook/hosts/xlsx/xlsx_book.h"

#include "common/atomic_file.h"
#include "workbook/hosts/xlsx/xlsx_workbook.h"

#include <pugixml.hpp>
#include <zip.h>

#include <map>
#include <utility>

#include <unistd.h>

namespace velmora::xlsx {

using automation::Variant;

namespace {

std::string ZipEntry(zip_t* archive, const std::string& name)
{
    zip_stat_t stat;
    zip_file_t* file = nullptr;
    std::string bytes;
    constexpr zip_uint64_t kMaxPart = zip_uint64_t(1) << 28;
    if (zip_stat(archive, name.c_str(), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) &&
        stat.size < kMaxPart && (file = zip_fopen(archive, name.c_str(), 0))) {
        bytes.resize(stat.size);
        if (zip_fread(file, bytes.data(), stat.size) != zip_int64_t(stat.size))
            bytes.clear();
        zip_fclose(file);
    }
    return bytes;
}

class XlsxBook final : public hosts::Book
{
public:
    explicit XlsxBook(std::unique_ptr<Workbook> workbook) : workbook_(std::move(workbook)) {}

    const std::filesystem::path& Path() const override { return workbook_->path(); }
    std::size_t SheetCount() const override { return workbook_->SheetCount(); }
    const std::u16string& SheetName(std::size_t sheet) const override
    {
        return workbook_->SheetName(sheet);
    }
    hosts::SheetKind Kind(std::size_t sheet) const override
    {
        switch (workbook_->Kind(sheet)) {
        case SheetKind::Worksheet:
            return hosts::SheetKind::Worksheet;
        case SheetKind::Chartsheet:
            return hosts::SheetKind::Chartsheet;
        case SheetKind::Other:
            break;
        }
        return hosts::SheetKind::Other;
    }

    bool GetValue(std::size_t sheet, std::uint32_t row, std::uint32_t column, Variant& value,
                  std::string& error) override
    {
        return workbook_->GetValue(sheet, row, column, value, error);
    }
    bool SetText(std::size_t sheet, std::uint32_t row, std::uint32_t column,
                 std::u16string_view text, std::string& error) override
    {
        return workbook_->SetText(sheet, row, column, text, error);
    }
    bool SetValue(std::size_t sheet, std::uint32_t row, std::uint32_t column,
                  const hosts::TypedValue& value, std::string& error) override
    {
        CellInput input;
        switch (value.kind) {
        case hosts::TypedValue::Kind::Empty:
            break;
        case hosts::TypedValue::Kind::Number:
            input.kind = CellInput::Kind::Number;
            input.number = value.number;
            break;
        case hosts::TypedValue::Kind::Boolean:
            input.kind = CellInput::Kind::Boolean;
            input.boolean = value.boolean;
            break;
        }
        return workbook_->SetValue(sheet, row, column, input, error);
    }
    bool GetUsedRange(std::size_t sheet, cells::CellRect& rect, bool& empty,
                      std::string& error) override
    {
        return workbook_->GetUsedRange(sheet, rect, empty, error);
    }
    // Nothing is calculated here: once cells were written, in this session or in an earlier
    // one that saved them, a formula of the file's in those columns shows its value of before.
    bool StaleFormulas(std::size_t sheet, std::uint32_t lastColumn) override
    {
        if (!workbook_->modified() && !written_ && !workbook_->FormulasLeftStale(sheet))
            return false;
        // The file's formulas change only with a save: asked again after each operation (the
        // window's check), the file is read once.
        const auto key = std::make_pair(sheet, lastColumn);
        if (auto known = formulasIn_.find(key); known != formulasIn_.end())
            return known->second;
        std::int32_t worksheet = 0;
        for (std::size_t i = 0; i <= sheet; ++i)
            worksheet += workbook_->Kind(i) == SheetKind::Worksheet;
        return formulasIn_[key] = HasFormulaInColumns(workbook_->path(), worksheet,
                                                      static_cast<std::int32_t>(lastColumn));
    }

    bool Modified() const override { return workbook_->modified(); }
    bool Save(bool overwriteChanged, std::string& error, bool& changedOnDisk) override
    {
        const bool wasModified = workbook_->modified();
        if (!workbook_->Save(error, overwriteChanged, &changedOnDisk))
            return false;
        formulasIn_.clear();
        written_ = written_ || wasModified;
        return true;
    }

private:
    std::unique_ptr<Workbook> workbook_;
    bool written_ = false; // cells were written and saved since the open
    std::map<std::pair<std::size_t, std::uint32_t>, bool> formulasIn_;
};

} // namespace

std::unique_ptr<hosts::Book> OpenBook(const std::filesystem::path& path,
                                      const hosts::OpenOptions&, std::string& error,
                                      hosts::OpenRefusal& refusal)
{
    refusal = hosts::OpenRefusal::Other;
    std::unique_ptr<Workbook> workbook = Workbook::Open(path, error);
    if (!workbook)
        return nullptr;
    return std::make_unique<XlsxBook>(std::move(workbook));
}

bool HasFormulaInColumns(const std::filesystem::path& path, std::int32_t worksheet,
                         std::int32_t lastColumn)
{
    // Opened as the readers open files: what took the workbook's place may be a named pipe.
    const int fd = OpenRegularFile(path);
    int error = 0;
    zip_t* archive = fd >= 0 ? zip_fdopen(fd, ZIP_RDONLY, &error) : nullptr;
    if (!archive) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    pugi::xml_document workbook, rels, part;
    const std::string workbookXml = ZipEntry(archive, "xl/workbook.xml");
    const std::string relsXml = ZipEntry(archive, "xl/_rels/workbook.xml.rels");
    std::string target;
    if (workbook.load_buffer(workbookXml.data(), workbookXml.size()) &&
        rels.load_buffer(relsXml.data(), relsXml.size())) {
        std::int32_t seen = 0;
        for (pugi::xml_node node : workbook.document_element().child("sheets").children("sheet")) {
            const pugi::xml_node rel = rels.document_element().find_child_by_attribute(
                "Relationship", "Id", node.attribute("r:id").value());
            const std::string type = rel.attribute("Type").value();
            if (type.size() < 10 || type.compare(type.size() - 10, 10, "/worksheet") != 0)
                continue;
            if (++seen == worksheet) {
                target = rel.attribute("Target").value();
                break;
            }
        }
    }
    target =
        target.empty() || target[0] == '/' ? target.substr(target.empty() ? 0 : 1) : "xl/" + target;
    const std::string sheetXml = target.empty() ? std::string() : ZipEntry(archive, target);
    zip_discard(archive);
    if (!part.load_buffer(sheetXml.data(), sheetXml.size()))
        return false;
    for (pugi::xml_node row : part.document_element().child("sheetData").children("row")) {
        for (pugi::xml_node cell : row.children("c")) {
            if (!cell.child("f"))
                continue;
            std::uint32_t r = 0, column = 0;
            const char* ref = cell.attribute("r").value();
            std::size_t letters = 0;
            while (cells::IsAsciiLetter(ref[letters]))
                ++letters;
            if (cells::ParseCellRef(std::string(ref, letters) + "1", r, column) &&
                column <= std::uint32_t(lastColumn))
                return true;
        }
    }
    return false;
}

} // namespace velmora::xlsx
