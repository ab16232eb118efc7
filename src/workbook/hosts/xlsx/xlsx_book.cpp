#include "workbook/hosts/xlsx/xlsx_book.h"

#include "workbook/hosts/xlsx/xlsx_workbook.h"

#include <utility>

namespace velmora::xlsx {

using automation::Variant;

namespace {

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
    // one that saved them, a formula in those columns shows its value of before.
    bool StaleFormulas(std::size_t sheet, std::uint32_t lastColumn) override
    {
        if (!workbook_->modified() && !written_ && !workbook_->FormulasLeftStale(sheet))
            return false;
        std::string ignored;
        return workbook_->HasFormulaInColumns(sheet, lastColumn, ignored);
    }

    bool DeleteRows(std::size_t sheet, std::uint32_t row, std::uint32_t count,
                    std::string& error) override
    {
        return workbook_->DeleteRows(sheet, row, count, error);
    }
    bool InsertRows(std::size_t sheet, std::uint32_t row, std::uint32_t count,
                    std::string& error) override
    {
        return workbook_->InsertRows(sheet, row, count, error);
    }
    bool GetFormula(std::size_t sheet, std::uint32_t row, std::uint32_t column,
                    std::u16string& formula, std::string& error) override
    {
        return workbook_->GetFormula(sheet, row, column, formula, error);
    }
    bool SetFormula(std::size_t sheet, std::uint32_t row, std::uint32_t column,
                    std::u16string_view formula, std::string& error) override
    {
        return workbook_->SetFormula(sheet, row, column, formula, error);
    }
    void BeginStep() override { workbook_->BeginStep(); }
    void EndStep() override { workbook_->EndStep(); }
    bool UndoStep(std::string& error) override { return workbook_->UndoStep(error); }
    std::size_t UndoSteps() const override { return workbook_->UndoSteps(); }
    void ForgetSteps() override { workbook_->ForgetSteps(); }

    bool Modified() const override { return workbook_->modified(); }
    bool Save(bool overwriteChanged, std::string& error, bool& changedOnDisk) override
    {
        const bool wasModified = workbook_->modified();
        if (!workbook_->Save(error, overwriteChanged, &changedOnDisk))
            return false;
        written_ = written_ || wasModified;
        return true;
    }

private:
    std::unique_ptr<Workbook> workbook_;
    bool written_ = false; // cells were written and saved since the open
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

} // namespace velmora::xlsx
