// The LibreOffice host on a 3000-row x 26-column item workbook saved as .xls: open plus the
// whole import, with the office started for it and with an office already running, beside the
// office's own conversion of the same file to CSV (soffice --headless --convert-to csv, a fresh
// profile each time, as the host's office has) measured in the same run.
#include "common/text.h"
#include "ratio_reporter.h"
#include "session/editor_session.h"
#include "workbook/hosts/engines/workbook_engines.h"
#include "workbook/hosts/libreoffice/lo_book.h"
#include "workbook/hosts/libreoffice/office.h"
#include "workbook/workbook_link.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace velmora;

// Has the office turn a generated CSV into an .xls, then times the LibreOffice host on it at two
// levels: through an editor session (open, import, delete, save) and directly on the book object.
// The yardstick is soffice converting the same file in a process of its own. Whether a benchmark
// pays for the office's start depends on whether it holds the handle from AcquireOffice() during
// its loop. Benchmarks that change the workbook work on a copy, so kBook stays as it was made.
constexpr int kRows = 3000;
constexpr int kColumns = 26;

const std::filesystem::path kDir =
    std::filesystem::temp_directory_path() / "velmora-libreoffice-bench";
const std::filesystem::path kBook = kDir / "items-3000.xls";

std::string Soffice()
{
    const char* program = std::getenv("VELMORA_OFFICE_PROGRAM");
    // An unset variable and an empty one both lead to the default directory.
    return std::string(program && *program ? program : "/usr/lib/libreoffice/program") + "/soffice";
}

// Returns the shell's status, 0 for success. The office's own output is discarded so it doesn't
// mix with the benchmark's report.
int Run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str());
}

// The workbook, made by the office from a CSV of the items benchmark's kind of cells.
bool MakeWorkbook()
{
    // Clears what an earlier run left, so the check for kBook at the end can only find a workbook
    // made by this run.
    std::filesystem::remove_all(kDir);
    std::filesystem::create_directories(kDir);
    {
        // The inner block closes the stream, so the whole CSV is on disk before the office reads
        // it.
        std::ofstream csv(kDir / "items-3000.csv");
        static const char* kParts[] = {"WEAPON", "HEAD", "BODY", "PANTS",
                                       "HAND",   "FOOT", "RING", "ETC"};
        for (int row = 1; row <= kRows; ++row) {
            for (int column = 1; column <= kColumns; ++column) {
                if (column > 1)
                    csv << ',';
                // Row 1 holds the item column names, counted from 0, and Extra names for the
                // columns past them. Row 2, for example, starts with 100002, has 17 in column 3
                // ((14 + 3) % 100) and BODY in column 4.
                if (row == 1)
                    csv << (column <= kItemColumnCount ? ToUtf8(ItemColumnName(column - 1))
                                                       : "Extra" + std::to_string(column));
                else if (column == 1)
                    csv << 100000 + row;
                else if (column == 2)
                    csv << "아이템 " << row;
                else if (column == 4)
                    csv << kParts[row % 8];
                else
                    csv << (row * 7 + column) % 100;
            }
            csv << '\n';
        }
    }
    const std::string profile = "file://" + (kDir / "profile-make").string();
    // The office names its output after the input, so items-3000.csv becomes items-3000.xls, which
    // is kBook. The filter name contains spaces and is quoted for the shell. Success takes both a
    // zero status and the file itself.
    return Run(Soffice() + " --headless --norestore -env:UserInstallation=" + profile +
               " --infilter=CSV:44,34,76 --convert-to 'xls:MS Excel 97' --outdir " + kDir.string() +
               " " + (kDir / "items-3000.csv").string()) == 0 &&
           std::filesystem::exists(kBook);
}

void BM_OfficeConvertToCsv(benchmark::State& state)
{
    int run = 0;
    for (auto _ : state) {
        // A profile of its own for each conversion makes the office set one up every time, and
        // that is part of the measured time. Removing it again is not.
        const auto profile = kDir / ("profile-" + std::to_string(++run));
        const int status = Run(Soffice() + " --headless --norestore -env:UserInstallation=file://" +
                               profile.string() + " --convert-to csv --outdir " +
                               (kDir / "csv").string() + " " + kBook.string());
        state.PauseTiming();
        std::filesystem::remove_all(profile);
        if (status != 0 || !std::filesystem::exists(kDir / "csv" / "items-3000.csv"))
            state.SkipWithError("soffice --convert-to csv failed");
        state.ResumeTiming();
    }
}

struct Form
{
    // The session is given a reference to this sink, so it is declared first: built before the
    // session and destroyed after it.
    RecordingMessageSink messages;
    EditorSession core{WorkbookLink::Instance(), messages};
};

void OpenAndImport(benchmark::State& state)
{
    Form form;
    // 3000 rows less the header have to arrive as 2999 items.
    if (!form.core.commands.ExcelOpen(FromUtf8(kBook.string()), 0) ||
        form.core.items.All().RowCount() != kRows - 1)
        state.SkipWithError("the workbook did not import");
    // Closing the workbook and the link belongs to the timed pass. It also makes the next pass
    // start from a new link.
    WorkbookLink::Instance().Quit();
    WorkbookLink::DestroyInstance();
}

// The office starts for the workbook and ends with Quit, as in velmora-cli.
void BM_HostOpenImportStartingTheOffice(benchmark::State& state)
{
    // No office handle is held here, so nothing keeps an office running from one pass to the next.
    for (auto _ : state)
        OpenAndImport(state);
}

// As in the window, where the office is running from an earlier workbook.
void BM_HostOpenImportOfficeRunning(benchmark::State& state)
{
    std::string error;
    // Holding the handle until the function returns keeps the office running across the passes.
    // When there is no office, SkipWithError before the loop means that the loop body never runs.
    auto office = lo::AcquireOffice(error);
    if (!office)
        state.SkipWithError(error.c_str());
    for (auto _ : state)
        OpenAndImport(state);
}

// A Delete rewrites every row below it, then the save stores the workbook.
void BM_HostDeleteAndSaveOfficeRunning(benchmark::State& state)
{
    std::string error;
    auto office = lo::AcquireOffice(error);
    if (!office)
        state.SkipWithError(error.c_str());
    const auto copy = kDir / "delete.xls";
    for (auto _ : state) {
        state.PauseTiming();
        // The save changes the file, so each pass starts from a fresh copy. Copying, importing and
        // closing are untimed; only the delete and the save count.
        std::filesystem::copy_file(kBook, copy, std::filesystem::copy_options::overwrite_existing);
        Form form;
        if (!form.core.commands.ExcelOpen(FromUtf8(copy.string()), 0))
            state.SkipWithError("the workbook did not open");
        form.core.items.OnItemDblClk(5);
        state.ResumeTiming();
        form.core.items.DeleteItem();
        // 3000 rows less the header and the deleted row leave 2998 items.
        if (!form.core.commands.ExcelSave() || form.core.items.All().RowCount() != kRows - 2)
            state.SkipWithError("the Delete was not saved");
        state.PauseTiming();
        WorkbookLink::Instance().Quit();
        WorkbookLink::DestroyInstance();
        state.ResumeTiming();
    }
}

// The office engine's row delete, as one undo step, then (when save) the save; with the step
// undone too, and the row read back as the item editor reads it after an Undo.
void DeleteRowWithTheBook(benchmark::State& state, bool undo, bool save)
{
    std::string error;
    auto office = lo::AcquireOffice(error);
    if (!office)
        state.SkipWithError(error.c_str());
    const auto copy = kDir / "rows.xls";
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::copy_file(kBook, copy, std::filesystem::copy_options::overwrite_existing);
        hosts::OpenRefusal refusal{};
        auto book = lo::OpenBook(copy, {}, error, refusal);
        std::vector<automation::Variant> row(kColumns);
        // One row across all 26 columns, which is why row has kColumns slots. It is the same row 6
        // that is deleted below, so reading it after the undo fetches the restored cells.
        const lo::Rect read{6, 1, 6, kColumns};
        if (!book || !book->GetValues(0, read, row.data(), error)) {
            state.SkipWithError(error.c_str());
            // SkipWithError doesn't end a loop that is already running. The break does, and it
            // keeps the code below from using a null book.
            break;
        }
        state.ResumeTiming();
        book->BeginStep();
        bool done = book->DeleteRows(0, 6, 1, error);
        // The step is closed even if the delete failed, so it is never left open for the calls
        // that follow.
        book->EndStep();
        // Each further action runs only while done is still true, so error keeps the message of
        // the first failure.
        if (undo)
            done = done && book->UndoStep(error) && book->GetValues(0, read, row.data(), error);
        bool changedOnDisk = false;
        // Without save this part counts as done.
        done = done && (!save || book->Save(false, error, changedOnDisk));
        state.PauseTiming();
        if (!done)
            state.SkipWithError(error.c_str());
        // Clears all the slots before the vector goes, also after a failed pass, and with the
        // clock stopped.
        for (auto& value : row)
            automation::VariantClear(&value);
        // Lets go of the book while timing is paused, so that closing it isn't counted.
        book.reset();
        state.ResumeTiming();
    }
}

// The row delete alone; the three below add the undo, the save or both to the same step.
void BM_BookDeleteRow(benchmark::State& state)
{
    DeleteRowWithTheBook(state, false, false);
}

void BM_BookDeleteRowAndUndo(benchmark::State& state)
{
    DeleteRowWithTheBook(state, true, false);
}

void BM_BookDeleteRowAndSave(benchmark::State& state)
{
    DeleteRowWithTheBook(state, false, true);
}

void BM_BookDeleteRowUndoAndSave(benchmark::State& state)
{
    DeleteRowWithTheBook(state, true, true);
}

// Each fixed count ends up in the reported name, as in BM_OfficeConvertToCsv/iterations:3. main()
// names two of these as the base of its ratios, so their counts have to be changed in both places.
BENCHMARK(BM_OfficeConvertToCsv)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HostOpenImportStartingTheOffice)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HostOpenImportOfficeRunning)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HostDeleteAndSaveOfficeRunning)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BookDeleteRow)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BookDeleteRowAndUndo)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BookDeleteRowAndSave)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BookDeleteRowUndoAndSave)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!MakeWorkbook()) {
        std::fprintf(stderr, "the office could not make %s\n", kBook.string().c_str());
        return 1;
    }
    // Making the workbook needs only the soffice command, but the benchmarks open it through the
    // link, so the hosts are registered before they run.
    RegisterWorkbookHosts();
    velmora::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Two sets of ratios: against the office's own conversion, then against the host's open and
    // import with the office already running.
    reporter.PrintRatios("BM_OfficeConvertToCsv/iterations:3");
    reporter.PrintRatios("BM_HostOpenImportOfficeRunning/iterations:5");
    std::filesystem::remove_all(kDir);
    return 0;
}
