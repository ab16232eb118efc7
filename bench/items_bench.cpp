// The item operations on a workbook of 2999 rows (the header and 2998 items, so that Add still
// has a row left below the 3000 that are read) by 26 columns, each beside the bare open of the
// same workbook: the item sheet inflated and parsed, with nothing else.
#include "common/atomic_file.h"
#include "common/text.h"
#include "ratio_reporter.h"
#include "session/editor_session.h"
#include "workbook/hosts/builtin_hosts.h"
#include "workbook/workbook_link.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>
#include <zip.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace {

using namespace velmora;

constexpr std::uint32_t kColumns = 26;
constexpr std::uint32_t kSheetRows = 2999;

const std::filesystem::path kDir = std::filesystem::temp_directory_path() / "velmora-items-bench";
const std::filesystem::path kBook = kDir / "items-3000.xlsx";

std::u16string CellText(std::uint32_t column, std::uint32_t row)
{
    static const std::array<std::u16string, 8> kParts = {u"WEAPON", u"HEAD", u"BODY", u"PANTS",
                                                         u"HAND",   u"FOOT", u"RING", u"ETC"};
    if (row == 1)
        return column <= kItemColumnCount ? std::u16string(ItemColumnName(int(column) - 1))
                                          : u"Extra" + IntToText(column);
    switch (column) {
    case 1:
        return IntToText(100000 + row);
    case 2:
        return u"아이템 " + IntToText(row);
    case 3:
        return u"Item number " + IntToText(row);
    case 4:
        return kParts[row % kParts.size()];
    case 5:
        return u"무기";
    case 16:
        return u"단검";
    case 17:
        return u"LAND";
    case 20:
        return u"FIRE";
    default:
        return IntToText((row * 7 + column) % 100);
    }
}

// The bench workbook, written once through the host from a copy of the fixture (which brings
// the image worksheet along); larger ones reach past the import's limits.
struct Size
{
    std::uint32_t rows = kSheetRows;
    std::uint32_t columns = kColumns;
    std::uint32_t imageRows = 0; // beyond the fixture's own
};

bool MakeWorkbook(const std::filesystem::path& book = kBook, const Size& size = {})
{
    std::filesystem::create_directories(book.parent_path());
    std::filesystem::copy_file(std::filesystem::path(VELMORA_TEST_DATA_DIR) /
                                   "items/items-openpyxl.xlsx",
                               book, std::filesystem::copy_options::overwrite_existing);
    // A copy of a read-only checkout stays read-only, and the save would rightly refuse it.
    std::filesystem::permissions(book, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    WorkbookLink& link = WorkbookLink::Instance();
    if (!link.Open(book.u16string()) || !link.SelectSheet(1))
        return false;
    for (std::uint32_t r = 1; r <= size.rows; ++r)
        for (std::uint32_t c = 1; c <= size.columns; ++c)
            if (!link.WriteCell(c, r, CellText(c, r)))
                return false;
    if (size.imageRows > 0) {
        if (!link.SelectSheet(2))
            return false;
        const std::u16string files[] = {u"sword_4f.png", u"helm_2f.bmp", u"armor_3f.tga"};
        for (std::uint32_t r = 8; r < 8 + size.imageRows; ++r) {
            const std::u16string row[] = {IntToText(r - 2), files[r % 3], IntToText(r % 4 + 1),
                                          u"128", u"40"};
            for (std::uint32_t c = 1; c <= 5; ++c)
                if (!link.WriteCell(c, r, row[c - 1]))
                    return false;
        }
    }
    const bool saved = link.Save();
    link.Quit();
    return saved;
}

struct Form
{
    RecordingMessageSink messages;
    EditorSession core{WorkbookLink::Instance(), messages};
    ItemEditor& items = core.items;
    ImageInfoEditor& images = core.images;
    WorkbookCommands& commands = core.commands;
};

std::unique_ptr<Form> form;

// A form that has imported the bench workbook.
Form* Imported(benchmark::State& state)
{
    if (!form) {
        form = std::make_unique<Form>();
        if (!form->commands.ExcelOpen(kBook.u16string(), 0) ||
            form->items.All().RowCount() != int(kSheetRows) - 1) {
            state.SkipWithError("the bench workbook did not import");
            form.reset();
        }
    }
    return form.get();
}

void Pick(ItemEditor& items, ItemCategory tab, int row)
{
    items.OnItemTabChanging();
    items.OnItemTabChanged(int(tab));
    items.OnItemDblClk(row);
}

// The open's own share: the item sheet inflated and parsed into a DOM, nothing read from it.
void BM_OpenBaseline(benchmark::State& state)
{
    const auto bytes = ReadWholeFile(kBook);
    if (!bytes) {
        state.SkipWithError("no bench workbook");
        return;
    }
    for (auto _ : state) {
        zip_error_t error;
        zip_source_t* source = zip_source_buffer_create(bytes->data(), bytes->size(), 0, &error);
        zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
        zip_stat_t stat;
        zip_stat(archive, "xl/worksheets/sheet1.xml", 0, &stat);
        std::string xml(stat.size, '\0');
        zip_file_t* file = zip_fopen(archive, "xl/worksheets/sheet1.xml", 0);
        zip_fread(file, xml.data(), xml.size());
        zip_fclose(file);
        zip_close(archive);
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_buffer_inplace(xml.data(), xml.size()));
    }
}
BENCHMARK(BM_OpenBaseline)->Unit(benchmark::kMillisecond);

// Excel open after its dialogs: the host opens the file, the sheets are listed, and the item
// sheet and worksheet 2 are imported cell by cell.
void BM_OpenAndImport(benchmark::State& state)
{
    for (auto _ : state) {
        form = std::make_unique<Form>();
        if (!form->commands.ExcelOpen(kBook.u16string(), 0)) {
            state.SkipWithError("open failed");
            break;
        }
    }
    state.counters["rows"] = form ? form->items.All().RowCount() : 0;
}
BENCHMARK(BM_OpenAndImport)->Unit(benchmark::kMillisecond);

void BM_CategoryRebuild(benchmark::State& state)
{
    Form* f = Imported(state);
    for (auto _ : state) {
        if (!f)
            break;
        f->items.OnItemTabChanged(int(ItemCategory::Weapon));
    }
}
BENCHMARK(BM_CategoryRebuild)->Unit(benchmark::kMillisecond);

void BM_Apply(benchmark::State& state)
{
    Form* f = Imported(state);
    if (!f)
        return;
    Pick(f->items, ItemCategory::Ring, 10);
    int n = 0;
    for (auto _ : state) {
        f->items.SetFieldText(int(ItemColumn::Atk), IntToText(++n % 50));
        f->items.ApplyItem();
    }
    f->items.itemUndoHistory.clear();
}
BENCHMARK(BM_Apply)->Unit(benchmark::kMillisecond);

void BM_Add(benchmark::State& state)
{
    Form* f = Imported(state);
    if (!f)
        return;
    Pick(f->items, ItemCategory::Ring, 10);
    f->items.SetFieldText(int(ItemColumn::No), u"999999");
    for (auto _ : state) {
        f->items.AddItem();
        state.PauseTiming();
        if (f->items.All().RowCount() != int(kSheetRows)) {
            state.SkipWithError("nothing was added");
            break;
        }
        f->items.UndoItem();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Add)->Unit(benchmark::kMillisecond)->Iterations(20);

// A Delete from the All tab with its rewrite, and its undo; only one of the two is timed.
void DeleteAndUndo(benchmark::State& state, bool timeUndo)
{
    Form* f = Imported(state);
    if (!f)
        return;
    for (auto _ : state) {
        state.PauseTiming();
        Pick(f->items, ItemCategory::All, 1500);
        if (!timeUndo)
            state.ResumeTiming();
        f->items.DeleteItem();
        if (timeUndo)
            state.ResumeTiming();
        else
            state.PauseTiming();
        f->items.UndoItem();
        if (!timeUndo)
            state.ResumeTiming();
    }
}

void BM_DeleteWithRewrite(benchmark::State& state)
{
    DeleteAndUndo(state, false);
}
BENCHMARK(BM_DeleteWithRewrite)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_UndoDelete(benchmark::State& state)
{
    DeleteAndUndo(state, true);
}
BENCHMARK(BM_UndoDelete)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ItemExtract(benchmark::State& state)
{
    Form* f = Imported(state);
    if (!f)
        return;
    const auto target = kDir / "ItemList.vkit";
    for (auto _ : state) {
        f->commands.ItemExtract(target);
        f->messages.messages.clear();
    }
}
BENCHMARK(BM_ItemExtract)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    RegisterBuiltInHosts();
    // The whole-process comparison (bench/compare.py) times the command line on this workbook.
    // --make-workbook PATH [ROWS COLUMNS [IMAGE_ROWS]]
    if ((argc == 3 || argc == 5 || argc == 6) && std::string_view(argv[1]) == "--make-workbook") {
        Size size;
        if (argc >= 5) {
            size.rows = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
            size.columns = static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 10));
        }
        if (argc == 6)
            size.imageRows = static_cast<std::uint32_t>(std::strtoul(argv[5], nullptr, 10));
        const bool made = MakeWorkbook(std::filesystem::absolute(argv[2]), size);
        WorkbookLink::DestroyInstance();
        return made ? 0 : 1;
    }
    if (!MakeWorkbook()) {
        std::fprintf(stderr, "items_bench: could not write the bench workbook\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    form.reset();
    WorkbookLink::Instance().Quit();
    WorkbookLink::DestroyInstance();
    reporter.PrintRatios("BM_OpenBaseline");
    std::filesystem::remove_all(kDir);
    return 0;
}
