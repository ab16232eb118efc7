#include "workbook/memory_book.h"

#include "common/atomic_file.h"
#include "support/test_support.h"
#include "workbook/cell_text.h"
#include "workbook/hosts/workbook_save.h"

namespace velmora::test {

using namespace automation;

class MemoryBook final : public hosts::Book
{
public:
    MemoryBook(MemoryStore& store, std::filesystem::path path, std::string contents)
        : store_(store), path_(std::move(path)), contents_(std::move(contents)),
          sheets_(store.books_.at(path_))
    {}

    const std::filesystem::path& Path() const override { return path_; }
    std::size_t SheetCount() const override { return sheets_.size(); }
    const std::u16string& SheetName(std::size_t sheet) const override
    {
        return sheets_[sheet].name;
    }
    hosts::SheetKind Kind(std::size_t sheet) const override { return sheets_[sheet].kind; }

    bool GetValue(std::size_t sheet, std::uint32_t row, std::uint32_t column, Variant& value,
                  std::string&) override
    {
        const auto& cells = sheets_[sheet].cells;
        const auto found = cells.find({row, column});
        if (found == cells.end()) {
            value = Variant();
        } else if (const double* number = std::get_if<double>(&found->second)) {
            value = MakeDouble(*number);
        } else if (const bool* boolean = std::get_if<bool>(&found->second)) {
            value = MakeBool(*boolean);
        } else {
            value = MakeString(std::get<std::u16string>(found->second));
        }
        return true;
    }
    bool SetText(std::size_t sheet, std::uint32_t row, std::uint32_t column,
                 std::u16string_view text, std::string&) override
    {
        if (text.empty())
            Put(sheet, row, column, std::nullopt);
        else if (const auto number = cells::ParseTypedNumber(text))
            Put(sheet, row, column, MemoryCell(*number));
        else
            Put(sheet, row, column, MemoryCell(std::u16string(text)));
        return true;
    }
    bool SetValue(std::size_t sheet, std::uint32_t row, std::uint32_t column,
                  const hosts::TypedValue& value, std::string&) override
    {
        switch (value.kind) {
        case hosts::TypedValue::Kind::Empty:
            Put(sheet, row, column, std::nullopt);
            break;
        case hosts::TypedValue::Kind::Number:
            Put(sheet, row, column, MemoryCell(value.number));
            break;
        case hosts::TypedValue::Kind::Boolean:
            Put(sheet, row, column, MemoryCell(value.boolean));
            break;
        }
        return true;
    }
    bool GetUsedRange(std::size_t sheet, cells::CellRect& rect, bool& empty,
                      std::string&) override
    {
        const auto& cells = sheets_[sheet].cells;
        empty = cells.empty();
        for (auto it = cells.begin(); it != cells.end(); ++it) {
            const auto [row, column] = it->first;
            if (it == cells.begin())
                rect = cells::CellRect{row, column, row, column};
            cells::Include(rect, row, column);
        }
        return true;
    }
    bool StaleFormulas(std::size_t, std::uint32_t) override { return false; }
    bool Modified() const override { return modified_; }
    bool Save(bool overwriteChanged, std::string& error, bool& changedOnDisk) override
    {
        changedOnDisk = hosts::ChangedOnDisk(path_, contents_, 1 << 20, error);
        if (changedOnDisk && !overwriteChanged)
            return false;
        changedOnDisk = false;
        const std::string bytes = "saved " + std::to_string(++store_.saves_);
        if (!WriteFileAtomically(path_, bytes, &error))
            return false;
        contents_ = bytes;
        store_.books_[path_] = sheets_;
        modified_ = false;
        return true;
    }

private:
    void Put(std::size_t sheet, std::uint32_t row, std::uint32_t column,
             std::optional<MemoryCell> cell)
    {
        auto& cells = sheets_[sheet].cells;
        const auto found = cells.find({row, column});
        if (!cell) {
            if (found != cells.end()) {
                cells.erase(found);
                modified_ = true;
            }
            return;
        }
        if (found != cells.end() && found->second == *cell)
            return;
        cells[{row, column}] = std::move(*cell);
        modified_ = true;
    }

    MemoryStore& store_;
    std::filesystem::path path_;
    std::string contents_;
    std::vector<MemorySheet> sheets_;
    bool modified_ = false;
};

void MemoryStore::Add(const std::filesystem::path& path, std::vector<MemorySheet> sheets)
{
    WriteFile(path, "opened");
    books_[std::filesystem::weakly_canonical(path)] = std::move(sheets);
}

hosts::BookOpener MemoryStore::Opener()
{
    return [this](const std::filesystem::path& path, const hosts::OpenOptions&,
                  std::string& error, hosts::OpenRefusal& refusal) -> std::unique_ptr<hosts::Book> {
        refusal = hosts::OpenRefusal::Other;
        std::string readError;
        const auto contents = ReadWholeFile(path, 1 << 20, &readError);
        if (!contents || !books_.count(path)) {
            error = "the file does not exist";
            return nullptr;
        }
        return std::make_unique<MemoryBook>(*this, path, *contents);
    };
}

} // namespace velmora::test
