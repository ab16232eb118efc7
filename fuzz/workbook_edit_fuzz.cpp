// Seeds: fuzz/corpus/workbook_edit (parts as text, see fuzz_support.h, with an "!edits" part),
// dictionary fuzz/xlsx.dict.
// A user's editing session: the workbook is opened and its first worksheet imported as the
// Excel open command does it, a short sequence of form operations decoded from "!edits" runs
// (item apply, add, delete, undo, image edits, saves, some into a read-only file), and the
// session ends with a save.
// Then: a save that fails leaves the file byte for byte as it was; the saved workbook opens and
// every sheet that read before reads again; the cells no operation may write (other sheets,
// columns past Z, rows past the link's reach) keep their values; and what the link read just
// before the session ended is what the saved file gives, when that last save succeeded.
#include "fuzz_support.h"

#include "common/atomic_file.h"
#include "common/text.h"
#include "workbook/hosts/xlsx/xlsx_workbook.h"
#include "workbook/workbook_link.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>

using namespace velmora;

namespace {

constexpr std::uint32_t kWrittenColumns = WorkbookLink::kMaxColumns;
// An add writes the row below the last one the link reads.
constexpr std::uint32_t kWrittenRows = WorkbookLink::kMaxRows + 1;

using Cells = std::map<std::tuple<std::size_t, std::uint32_t, std::uint32_t>, std::string>;

std::string FileBytes(const std::filesystem::path& path)
{
    return ReadWholeFile(path, std::size_t(1) << 30).value_or(std::string());
}

// The rows looked at: the first few hundred, and those just past what the link reaches.
template <typename Visit> void ForEachWindowCell(const xlsx::CellRect& used, Visit visit)
{
    const std::uint32_t lastColumn = std::min(used.lastColumn, kWrittenColumns + 14);
    auto rows = [&](std::uint32_t from, std::uint32_t to) {
        for (std::uint32_t row = std::max(from, used.firstRow); row <= std::min(to, used.lastRow);
             ++row)
            for (std::uint32_t column = used.firstColumn; column <= lastColumn; ++column)
                visit(row, column);
    };
    rows(1, 300);
    rows(kWrittenRows + 1, kWrittenRows + 100);
}

// Every value of the looked-at cells; the sheets that do not read are left out. Worksheet
// ordinals 0 and 1 (the item and the image worksheet) give only the cells no operation writes.
Cells UnwrittenCells(xlsx::Workbook& book, std::vector<bool>& readable)
{
    Cells cells;
    std::string error;
    std::size_t ordinal = 0;
    readable.assign(book.SheetCount(), false);
    for (std::size_t sheet = 0; sheet < book.SheetCount(); ++sheet) {
        if (book.Kind(sheet) != xlsx::SheetKind::Worksheet)
            continue;
        const bool edited = ordinal++ < 2;
        xlsx::CellRect used;
        bool empty = true;
        if (!book.GetUsedRange(sheet, used, empty, error))
            continue;
        readable[sheet] = true;
        if (empty)
            continue;
        ForEachWindowCell(used, [&](std::uint32_t row, std::uint32_t column) {
            if (edited && row <= kWrittenRows && column <= kWrittenColumns)
                return;
            automation::Variant value;
            // A cell that cannot be read (a shared string that does not exist) stays so.
            if (!book.GetValue(sheet, row, column, value, error))
                cells[{sheet, row, column}] = "unreadable: " + error;
            // Empty cells are left out: the used range around them may shrink with edits.
            else if (value.vt != automation::VT_EMPTY)
                cells[{sheet, row, column}] = fuzz::ValueKey(value);
            automation::VariantClear(&value);
        });
    }
    return cells;
}

// The item and image worksheets as the link reads them, row by row within the window.
std::map<std::tuple<int, std::uint32_t, std::uint32_t>, std::u16string> LinkCells()
{
    std::map<std::tuple<int, std::uint32_t, std::uint32_t>, std::u16string> cells;
    WorkbookLink& link = WorkbookLink::Instance();
    for (int sheet : {1, 2}) {
        std::uint32_t firstColumn = 0, firstRow = 0, lastColumn = 0, lastRow = 0;
        if (!link.SelectSheet(sheet) ||
            !link.GetUsedRange(firstColumn, firstRow, lastColumn, lastRow))
            continue;
        for (std::uint32_t row = firstRow; row <= std::min(lastRow, 300u); ++row)
            for (std::uint32_t column = firstColumn; column <= lastColumn; ++column) {
                std::u16string text;
                if (link.ReadCell(column, row, text))
                    cells[{sheet, row, column}] = std::move(text);
            }
    }
    return cells;
}

class EditBytes
{
public:
    explicit EditBytes(std::string_view bytes) : bytes_(bytes) {}
    bool More() const { return at_ < bytes_.size(); }
    unsigned Next() { return More() ? static_cast<unsigned char>(bytes_[at_++]) : 0; }
    // A text a user might type, or (from 0xF0 on) up to 15 raw bytes of the input.
    std::u16string Text()
    {
        static const std::array<std::u16string_view, 16> kTexts = {
            u"",    u"0",   u"1",        u"-1",     u"101",  u"2147483648", u"검",   u"=G2+H2",
            u"1e3", u" 12", u"abc\tdef", u"999999", u"0x10", u"#N/A",       u"TRUE", u"1.5"};
        const unsigned b = Next();
        if (b < 0xF0)
            return std::u16string(kTexts[b % kTexts.size()]);
        const std::size_t n = std::min<std::size_t>(b & 0x0F, bytes_.size() - at_);
        auto text = FromUtf8(bytes_.substr(at_, n));
        at_ += n;
        return text;
    }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

// One save of the form; a failure must leave the file as it was.
// Whether this save succeeded; saved tells whether any did.
bool Save(fuzz::FormSession& form, const std::filesystem::path& path, std::string& onDisk,
          bool& saved)
{
    const bool ok = form.session.SaveWorkbook();
    std::string now = FileBytes(path);
    if (!ok && now != onDisk)
        std::abort();
    if (ok) {
        onDisk = std::move(now);
        saved = true;
    }
    return ok;
}

// Whether the session's last save succeeded.
bool RunEdits(fuzz::FormSession& form, EditBytes edits, const std::filesystem::path& path,
              std::string& onDisk, bool& saved)
{
    ItemEditor& items = form.items;
    ImageInfoEditor& images = form.images;
    for (int step = 0; step < 24 && edits.More(); ++step) {
        switch (edits.Next() % 14) {
        case 0:
            items.OnItemTabChanging();
            items.OnItemTabChanged(int(edits.Next() % kItemCategoryCount));
            break;
        case 1:
            items.OnItemDblClk(int(edits.Next() % 12) - 1);
            break;
        case 2: {
            const int column = int(edits.Next() % kItemColumnCount);
            if (IsComboColumn(column)) {
                const auto& choices = ComboItems(ItemColumn(column));
                const unsigned pick = edits.Next();
                items.SetFieldText(column, pick < choices.size() * 2 && !choices.empty()
                                               ? std::u16string(choices[pick % choices.size()])
                                               : edits.Text());
            } else {
                items.SetFieldText(column, edits.Text());
            }
            break;
        }
        case 3:
            items.ApplyItem();
            break;
        case 4:
            items.AddItem();
            break;
        case 5:
            items.DeleteItem();
            break;
        case 6:
            items.UndoItem();
            break;
        case 7:
            images.OnImageInfoDblClk(int(edits.Next() % 10) - 1);
            break;
        case 8: {
            const auto field = edits.Next() % kImageInfoFieldCount;
            images.edits[field] = edits.Text();
            break;
        }
        case 9:
            images.ApplyImageInfo();
            break;
        case 10:
            images.AddImageInfo();
            break;
        case 11:
            images.DeleteImageInfo();
            break;
        case 12: {
            // An odd byte: the file is read-only for this save, which then must fail cleanly.
            const bool readOnly = edits.Next() & 1;
            if (readOnly)
                std::filesystem::permissions(path, std::filesystem::perms(0444));
            Save(form, path, onDisk, saved);
            if (readOnly)
                std::filesystem::permissions(path, std::filesystem::perms(0644));
            break;
        }
        case 13:
            items.Shown().SelectOnly({int(edits.Next() % 8), int(edits.Next() % 8)});
            items.OnItemEnter();
            break;
        }
    }
    return Save(form, path, onDisk, saved);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::PartsInput input;
    std::filesystem::path path;
    if (!fuzz::WritePackage(data, size, input, path))
        return 0;
    std::string error;
    std::vector<bool> readBefore;
    Cells before;
    {
        auto book = xlsx::Workbook::Open(path, error);
        if (!book)
            return 0;
        before = UnwrittenCells(*book, readBefore);
    }
    std::string onDisk = FileBytes(path);
    bool saved = false;
    std::optional<std::map<std::tuple<int, std::uint32_t, std::uint32_t>, std::u16string>> seen;
    {
        fuzz::FormSession form;
        if (!form.Open(path, 0))
            return 0;
        fuzz::CheckImportedTables(form.items);
        const auto* edits = input.Control("!edits");
        // A last save that fails (with its reason) leaves what the session holds unsaved.
        if (RunEdits(form, EditBytes(edits ? *edits : std::string_view()), path, onDisk, saved))
            seen = LinkCells();
        else
            seen.reset();
    }
    if (FileBytes(path) != onDisk)
        std::abort(); // the session's end wrote the file
    if (!saved)
        return 0;

    auto book = xlsx::Workbook::Open(path, error);
    if (!book || book->SheetCount() != readBefore.size())
        std::abort(); // a saved workbook opens, with its sheets
    std::vector<bool> readAfter;
    const Cells after = UnwrittenCells(*book, readAfter);
    for (std::size_t sheet = 0; sheet < readBefore.size(); ++sheet)
        if (readBefore[sheet] && !readAfter[sheet])
            std::abort();
    if (after != before)
        std::abort();

    fuzz::FormSession again;
    WorkbookLink& link = WorkbookLink::Instance();
    if (!link.StartExcel() || !link.Open(FromUtf8(path.string())))
        std::abort();
    if (seen && LinkCells() != *seen)
        std::abort(); // what the session saw is what it saved
    return 0;
}
