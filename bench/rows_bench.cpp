// Row operations of the built-in engine on the 3000-row x 26-column item workbook: a row
// deleted (and undone) and the workbook saved, each beside the open and the read of every item
// cell of the same run, which is what an item import asks of the engine.

#include "workbook/hosts/xlsx/xlsx_workbook.h"

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using velmora::xlsx::Workbook;

// The static lambda runs on the first call, so later calls return the same path even once main has
// deleted the file. It has items_bench, which must sit beside this executable, write the workbook,
// and a nonzero exit status aborts. The process id keeps runs side by side apart.
const std::filesystem::path& Source()
{
    static const std::filesystem::path path = [] {
        auto made = std::filesystem::temp_directory_path() /
                    ("velmora-rows-bench-" + std::to_string(::getpid()) + ".xlsx");
        const std::string command =
            "\"" + (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "items_bench")
                       .string() +
            "\" --make-workbook \"" + made.string() + "\" > /dev/null";
        if (std::system(command.c_str()) != 0)
            std::abort();
        return made;
    }();
    return path;
}

std::filesystem::path Copy()
{
    // replace_extension changes its object in place, so it works on a new path and not on the
    // shared one: rows-7.xlsx gives rows-7.copy.xlsx.
    auto copy = std::filesystem::path(Source()).replace_extension(".copy.xlsx");
    // The name is the same on every call; without overwrite_existing the second copy would throw.
    std::filesystem::copy_file(Source(), copy, std::filesystem::copy_options::overwrite_existing);
    return copy;
}

std::unique_ptr<Workbook> OpenAndRead(const std::filesystem::path& path)
{
    std::string error;
    auto book = Workbook::Open(path, error);
    if (!book)
        std::abort();
    // Rows and columns count from 1, the sheet from 0: 3000 x 26 = 78,000 reads. Clearing releases
    // what the variant holds, such as a string, before the next read.
    for (std::uint32_t row = 1; row <= 3000; ++row)
        for (std::uint32_t column = 1; column <= 26; ++column) {
            velmora::automation::Variant value;
            book->GetValue(0, row, column, value, error);
            velmora::automation::VariantClear(&value);
        }
    return book;
}

void BM_OpenAndRead(benchmark::State& state)
{
    const auto path = Copy();
    for (auto _ : state)
        benchmark::DoNotOptimize(OpenAndRead(path));
}
BENCHMARK(BM_OpenAndRead)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void Delete(benchmark::State& state, bool undo, bool save)
{
    for (auto _ : state) {
        // A new copy for each pass keeps one pass's save out of the next; the clock stops so that
        // copying is not measured.
        state.PauseTiming();
        const auto path = Copy();
        state.ResumeTiming();
        auto book = OpenAndRead(path);
        std::string error;
        // The step brackets the deletion so that UndoStep has one step to take back. Deleting row
        // 1500 of 3000 leaves 1,500 rows below it to move up.
        book->BeginStep();
        if (!book->DeleteRows(0, 1500, 1, error))
            state.SkipWithError(error.c_str());
        book->EndStep();
        if (undo && !book->UndoStep(error))
            state.SkipWithError(error.c_str());
        if (save && !book->Save(error))
            state.SkipWithError(error.c_str());
    }
}

void BM_OpenReadDelete(benchmark::State& state)
{
    Delete(state, false, false);
}
BENCHMARK(BM_OpenReadDelete)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_OpenReadDeleteSave(benchmark::State& state)
{
    Delete(state, false, true);
}
BENCHMARK(BM_OpenReadDeleteSave)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_OpenReadDeleteUndoSave(benchmark::State& state)
{
    Delete(state, true, true);
}
BENCHMARK(BM_OpenReadDeleteUndoSave)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    const int status = velmora::bench::RunWithRatios(argc, argv, "BM_OpenAndRead");
    std::filesystem::remove(Source());
    // When no benchmark made a copy, remove returns false and does not throw.
    std::filesystem::remove(std::filesystem::path(Source()).replace_extension(".copy.xlsx"));
    return status;
}
