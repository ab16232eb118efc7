// The form's share of an operation: each operation a designer triggers, through the widgets
// (controls into fields, the operation, the lists and fields shown again), beside the same
// operation on the session alone, on an item sheet of 2998 rows.
#include "common/text.h"
#include "form/check_panel.h"
#include "form/db_main_view.h"
#include "form/form_bindings.h"
#include "form/item_finder.h"
#include "ratio_reporter.h"
#include "workbook/hosts/builtin_hosts.h"
#include "workbook/workbook_link.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

using namespace velmora;
namespace fs = std::filesystem;

// Writes a workbook of 2998 items, imports it once into a shared main view and times operations on
// it; Apply, tab switches and Delete are timed both by calls on the session and through the
// widgets. Form() builds the view on first use and hands the same one to later benchmarks, so
// those that sort or filter put the list back when they end. main() writes the workbook before the
// first benchmark runs, and afterwards divides the times the reporter collected into ratios. The
// view has to be gone before the link and the QApplication it was built on.
constexpr std::uint32_t kSheetRows = 2999;
const fs::path kDir = fs::temp_directory_path() / "velmora-form-bench";
// Built from kDir, so it has to stay below it: objects of one source file are initialized in the
// order they are written.
const fs::path kBook = kDir / "items-3000.xlsx";

// The fixture's item sheet grown to kSheetRows rows, its categories in turn.
bool MakeWorkbook()
{
    fs::create_directories(kDir);
    fs::copy_file(fs::path(VELMORA_TEST_DATA_DIR) / "items/items-openpyxl.xlsx", kBook,
                  fs::copy_options::overwrite_existing);
    // The copy takes over the fixture's permissions, and a read-only one could not be saved below.
    fs::permissions(kBook, fs::perms::owner_write, fs::perm_options::add);
    WorkbookLink& link = WorkbookLink::Instance();
    if (!link.Open(kBook.u16string()) || !link.SelectSheet(1))
        return false;
    const std::u16string parts[] = {u"WEAPON", u"HEAD", u"BODY", u"PANTS",
                                    u"HAND",   u"FOOT", u"RING", u"ETC"};
    bool written = true;
    // Row 1 keeps the fixture's header, so rows 2 to 2999 make 2998 items. Row 10, for example,
    // gets number 100010, category BODY (10 % 8 = 2) and 76 in column 6 ((70 + 6) % 100). Columns
    // 3 and 5 are not written here. After the first failed write the && skips the remaining ones,
    // and the save with them.
    for (std::uint32_t r = 2; r <= kSheetRows; ++r) {
        written = written && link.WriteCell(1, r, IntToText(100000 + r));
        written = written && link.WriteCell(2, r, u"아이템 " + IntToText(r));
        written = written && link.WriteCell(4, r, parts[r % 8]);
        for (std::uint32_t c = 6; c <= kItemColumnCount; ++c)
            written = written && link.WriteCell(c, r, IntToText((r * 7 + c) % 100));
    }
    const bool saved = written && link.Save();
    // The link is released even when a write or the save failed, so that Form() can open the book
    // afresh.
    link.Quit();
    return saved;
}

// The view is given this sink's address, so the sink stands above it: objects at this level are
// destroyed in reverse order.
RecordingMessageSink messages;
std::unique_ptr<CDBMainView> view;

// The form on the imported bench workbook.
CDBMainView* Form(benchmark::State& state)
{
    // Only the first caller pays for the import, and outside its timed loop. If the import fails
    // the view is dropped again, so the caller gets null and has to return, and the next benchmark
    // tries once more.
    if (!view) {
        view = std::make_unique<CDBMainView>(WorkbookLink::Instance(), &messages, kDir);
        view->OnInitialUpdate();
        // Some benchmarks call processEvents inside the timed loop, where a running timer's ticks
        // would be counted too.
        view->Preview()->StopFrameTimer();
        view->resize(1400, 800);
        view->show();
        view->Session().commands.StartExcelOpen(kBook.u16string());
        // A sheet that was only partly read would make the times meaningless, so the count has to
        // be exactly 2999 - 1 = 2998.
        if (!view->FinishExcelOpen(0) ||
            view->Session().items.All().RowCount() != int(kSheetRows) - 1) {
            state.SkipWithError("the bench workbook did not import");
            view.reset();
        }
    }
    return view.get();
}

// Goes through the handlers in the order of a user's clicks: leave the old tab, enter the new one,
// then double-click the row. It works on the session only; callers wrap it in Run() or call
// Refresh() later when the widgets should follow.
void ShowRow(EditorSession& s, ItemCategory tab, int row)
{
    s.items.OnItemTabChanging();
    s.items.OnItemTabChanged(int(tab));
    s.items.OnItemDblClk(row);
}

// Run() brings up the row through the view, but the timed loop calls the session directly, so no
// widget work is counted. Refresh() then brings the widgets up to date with what the loop changed
// behind their back.
void BM_SessionApply(benchmark::State& state)
{
    CDBMainView* v = Form(state);
    if (!v)
        return;
    EditorSession& s = v->Session();
    v->Run([&] { ShowRow(s, ItemCategory::All, 1500); });
    int n = 0;
    for (auto _ : state) {
        // The value runs 1, 2, ... 49, 0, 1, so two applies in a row never write the same number.
        s.items.SetFieldText(int(ItemColumn::Atk), IntToText(++n % 50));
        s.items.ApplyItem();
    }
    v->Refresh();
    // Drops the undo steps the loop piled up, so that they don't weigh on later benchmarks.
    s.items.itemUndoHistory.clear();
}
BENCHMARK(BM_SessionApply)->Unit(benchmark::kMillisecond);

void BM_FormApply(benchmark::State& state)
{
    CDBMainView* v = Form(state);
    if (!v)
        return;
    v->Run([&] { ShowRow(v->Session(), ItemCategory::All, 1500); });
    // The widgets are looked up before the loop, which leaves only the typing and the click in the
    // measured time.
    auto* atk = v->Get<QLineEdit>(1039);
    auto* apply = v->Get<QPushButton>(1062);
    int n = 0;
    for (auto _ : state) {
        atk->setText(QString::number(++n % 50));
        apply->click();
    }
    v->Session().items.itemUndoHistory.clear();
}
BENCHMARK(BM_FormApply)->Unit(benchmark::kMillisecond);

void BM_SessionTabSwitch(benchmark::State& state)
{
    CDBMainView* v = Form(state);
    if (!v)
        return;
    ItemEditor& items = v->Session().items;
    int tab = 0;
    for (auto _ : state) {
        // Runs 1, 2, ... 8, 1 and never gives 0, so each pass enters a different tab from the one
        // before.
        tab = tab % 8 + 1;
        items.OnItemTabChanging();
        items.OnItemTabChanged(tab);
    }
    v->Refresh();
}
BENCHMARK(BM_SessionTabSwitch)->Unit(benchmark::kMillisecond);

void BM_FormTabSwitch(benchmark::State& state)
{
    CDBMainView* v = Form(state);
    if (!v)
        return;
    QTabBar* tabs = v->Get<DialogTabControl>(kTabControlId)->TabBar();
    int tab = 0;
    for (auto _ : state) {
        tab = tab % 8 + 1;
        // QTabBar reports a change only when the index differs from the current one, which the
        // cycle ensures from one pass to the next. The events are then processed so that the
        // repaint is part of the time.
        tabs->setCurrentIndex(tab);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_FormTabSwitch)->Unit(benchmark::kMillisecond);

void BM_SessionDelete(benchmark::State& state)
{
    CDBMainView* v = Form(state);
    if (!v)
        return;
    EditorSession& s = v->Session();
    // Only DeleteItem() is timed. The undo runs while the clock stands still and brings the row
    // back for the next pass, and the row is picked anew each time because the delete and the undo
    // come in between.
    for (auto _ : state) {
        state.PauseTiming();
        ShowRow(s, ItemCategory::All, 1500);
        state.ResumeTiming();
        s.items.DeleteItem();
        state.PauseTiming();
        s.items.UndoItem();
        state.ResumeTiming();
    }
    v->Refresh();
}
// The fixed count becomes part of the reported name, BM_SessionDelete/iterations:10, and main()
// looks the time up by that name. A new count here or on BM_FormDelete has to be changed there as
// well.
BENCHMARK(BM_SessionDelete)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_FormDelete(benchmark::State& state)
{
    CDBMainView* v = Form(state);
    if (!v)
        return;
    auto* erase = v->Get<QPushButton>(1064);
    for (auto _ : state) {
        state.PauseTiming();
        v->Run([&] { ShowRow(v->Session(), ItemCategory::All, 1500); });
        state.ResumeTiming();
        // The click takes the widgets' path, and so does the untimed Undo(), so session and lists
        // agree again before the next pass.
        erase->click();
        state.PauseTiming();
        v->Undo();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FormDelete)->Unit(benchmark::kMillisecond)->Iterations(10);

// What the frame's title asks after every operation: whether any work is unsaved.
void BM_SessionUnsaved(benchmark::State& state)
{
    CDBMainView* v = Form(state);
    if (!v)
        return;
    EditorSession& s = v->Session();
    // DoNotOptimize keeps the compiler from dropping a call whose result nobody uses.
    for (auto _ : state)
        benchmark::DoNotOptimize(s.Unsaved().Any());
}
BENCHMARK(BM_SessionUnsaved)->Unit(benchmark::kMillisecond);

// A keystroke in the item finder on All: every row matched again, the rows that change shown
// or hidden. Between everything shown and one row found is the most a keystroke changes.
void BM_FormFind(benchmark::State& state)
{
    CDBMainView* v = Form(state);
    if (!v)
        return;
    v->Run([&] { ShowRow(v->Session(), ItemCategory::All, -1); });
    CItemFinder* finder = v->Finder();
    // Texts from MakeWorkbook(): the second is the name in the sheet's last row, the last one the
    // number of row 12. The loop takes them in turn, so the reported time is an average over the
    // four changes.
    const QString texts[] = {QString(), QStringLiteral("아이템 2999"), QStringLiteral("아이템 1"),
                             QStringLiteral("100012")};
    int n = 0;
    for (auto _ : state) {
        finder->setText(texts[n++ % 4]);
        // Called outright, so that the filtering surely happens within the pass that set the text.
        finder->ApplyFilter();
        // The list laid out and drawn again.
        QApplication::processEvents();
    }
    // The view is shared, and a filter left in place would hide rows from the benchmarks that
    // follow.
    finder->clear();
    finder->ApplyFilter();
}
BENCHMARK(BM_FormFind)->Unit(benchmark::kMillisecond);

// What an import adds to fit the item lists' columns: every cell of All measured once.
void BM_FormFitColumns(benchmark::State& state)
{
    CDBMainView* v = Form(state);
    if (!v)
        return;
    for (auto _ : state)
        v->Lists().FitColumns(FormLists::kItems);
}
BENCHMARK(BM_FormFitColumns)->Unit(benchmark::kMillisecond);

// A click on a caption: the 2998 rows of All sorted by NameK (texts by the collator), then
// by Atk (numbers), then the sheet's order again.
void BM_FormSort(benchmark::State& state)
{
    CDBMainView* v = Form(state);
    if (!v)
        return;
    const auto* all = v->Lists().Find(kItemListIds[0]);
    // One pass is three sorts, and the reported time is their sum. Ending on the table's own order
    // gives each pass the same start.
    for (auto _ : state) {
        all->sorted->SortBy(int(ItemColumn::NameK), Qt::AscendingOrder);
        all->sorted->SortBy(int(ItemColumn::Atk), Qt::DescendingOrder);
        all->sorted->SortBy(SortedTableModel::kTableOrder, Qt::AscendingOrder);
    }
}
BENCHMARK(BM_FormSort)->Unit(benchmark::kMillisecond);

// Apply through the form while All is sorted by NameK: the order kept after the operation.
void BM_FormSortedApply(benchmark::State& state)
{
    CDBMainView* v = Form(state);
    if (!v)
        return;
    const auto* all = v->Lists().Find(kItemListIds[0]);
    // Sorted before the loop, so the sort itself isn't timed; what is measured is an Apply on a
    // list that already has an order to keep.
    all->sorted->SortBy(int(ItemColumn::NameK), Qt::AscendingOrder);
    v->Run([&] { ShowRow(v->Session(), ItemCategory::All, 1500); });
    auto* atk = v->Get<QLineEdit>(1039);
    auto* apply = v->Get<QPushButton>(1062);
    int n = 0;
    for (auto _ : state) {
        atk->setText(QString::number(++n % 50));
        apply->click();
    }
    // Back to the sheet's order for the benchmarks that share this view.
    all->sorted->SortBy(SortedTableModel::kTableOrder, Qt::AscendingOrder);
    v->Session().items.itemUndoHistory.clear();
}
BENCHMARK(BM_FormSortedApply)->Unit(benchmark::kMillisecond);

// What a shown check panel adds to every operation: the data check of the form's tables and
// the findings listed again.
void BM_CheckPanelRecheck(benchmark::State& state)
{
    CDBMainView* v = Form(state);
    if (!v)
        return;
    // The panel lives only as long as this call, so other benchmarks don't pay for it. It is built
    // and shown before the loop and only the recheck and its repaint are timed.
    CCheckPanel panel(*v);
    panel.show();
    for (auto _ : state) {
        panel.Recheck();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_CheckPanelRecheck)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform when the QApplication is built, so this has to come first. With
    // offscreen the benchmark needs no display; a platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // MakeWorkbook() opens the book through the link, so the hosts are registered before it.
    RegisterBuiltInHosts();
    if (!MakeWorkbook()) {
        std::fprintf(stderr, "form_bench: could not write the bench workbook\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The session inside the view works on the link, and widgets may not outlive the QApplication,
    // so the view goes first, then the link.
    view.reset();
    WorkbookLink::Instance().Quit();
    WorkbookLink::DestroyInstance();
    // Each name is completed to a pair such as BM_FormApply and BM_SessionApply; 3 ms against 2 ms
    // would print 1.50. A benchmark left out by a filter has no entry, and its line is skipped, as
    // is a division by zero.
    for (const char* op : {"Apply", "TabSwitch", "Delete/iterations:10"}) {
        const auto form = reporter.times.find(std::string("BM_Form") + op);
        const auto core = reporter.times.find(std::string("BM_Session") + op);
        if (form != reporter.times.end() && core != reporter.times.end() && core->second > 0)
            std::printf("%s through the form / on the session: %.2f\n", op,
                        form->second / core->second);
    }
    const auto unsaved = reporter.times.find("BM_SessionUnsaved");
    const auto apply = reporter.times.find("BM_SessionApply");
    if (unsaved != reporter.times.end() && apply != reporter.times.end() && apply->second > 0)
        std::printf("Unsaved check (the title after each operation) / Apply on the session: %.3f\n",
                    unsaved->second / apply->second);
    const auto find = reporter.times.find("BM_FormFind");
    if (find != reporter.times.end() && apply != reporter.times.end() && apply->second > 0)
        std::printf("A keystroke in the item finder / Apply on the session: %.3f\n",
                    find->second / apply->second);
    // name + 3 leaves out the BM_ prefix, so BM_FormSort is printed as FormSort.
    for (const char* name : {"BM_FormFitColumns", "BM_FormSort", "BM_FormSortedApply"}) {
        const auto found = reporter.times.find(name);
        const auto formApply = reporter.times.find("BM_FormApply");
        if (found != reporter.times.end() && formApply != reporter.times.end() &&
            formApply->second > 0)
            std::printf("%s / Apply through the form: %.2f\n", name + 3,
                        found->second / formApply->second);
    }
    const auto recheck = reporter.times.find("BM_CheckPanelRecheck");
    if (recheck != reporter.times.end() && apply != reporter.times.end() && apply->second > 0)
        std::printf("The check panel after an operation / Apply on the session: %.3f\n",
                    recheck->second / apply->second);
    fs::remove_all(kDir);
    return 0;
}
