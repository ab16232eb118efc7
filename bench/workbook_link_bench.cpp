// What WorkbookLink adds to each cell read: two calls with a name lookup each, a range text,
// the value's string and its conversion. The host here is a plain in-memory grid, so the
// baseline (the same grid read directly) is the host's own share.
#include "workbook/workbook_link.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace velmora::automation;

constexpr std::uint32_t kColumns = 26;
constexpr std::uint32_t kRows = 3000;
// Both benchmarks go over 20 columns and rows 2 to 3000, which is 59,980 cells, so each cell is
// read twice and the first 3,040 a third time.
constexpr int kReads = 123000;

struct Grid
{
    std::vector<Variant> cells; // row-major, row 1 first; strings for text, doubles for numbers

    Grid() : cells(kColumns * kRows)
    {
        for (std::uint32_t r = 0; r < kRows; ++r) {
            for (std::uint32_t c = 0; c < kColumns; ++c) {
                Variant& v = cells[r * kColumns + c];
                // Counted from zero, so columns 1, 4, 7 and so on hold numbers: row 2, column 4 is
                // 1 * 7 + 3 = 10. The others hold texts ending in one to five x.
                if (c % 3 == 0)
                    v = MakeDouble(r * 7 + c);
                else
                    v = MakeString(u"Item text " + std::u16string(c % 5 + 1, u'x'));
            }
        }
    }
    // The grid owns its strings, and a vector of plain variants would not free them.
    ~Grid()
    {
        for (Variant& v : cells)
            VariantClear(&v);
    }
    // Takes numbers from 1, as a sheet does: column 3 of row 2 is index 26 + 2 = 28. Outside the
    // grid it gives null.
    const Variant* At(std::uint32_t column, std::uint32_t row) const
    {
        if (column < 1 || column > kColumns || row < 1 || row > kRows)
            return nullptr;
        return &cells[(row - 1) * kColumns + (column - 1)];
    }
};

Grid& TheGrid()
{
    static Grid grid;
    return grid;
}

// Reads the first cell of a range text and stops at the colon, which must be there: AB12:AB12
// gives column 1 * 26 + 2 = 28 and row 12. Only capitals count as letters. Missing letters or
// digits leave a 0, which At then rejects.
bool ParseCell(std::u16string_view text, std::uint32_t& column, std::uint32_t& row)
{
    column = row = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= u'A' && text[i] <= u'Z'; ++i)
        column = column * 26 + (text[i] - u'A' + 1);
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        row = row * 10 + (text[i] - u'0');
    return i < text.size() && text[i] == u':';
}

enum : DISPID { kWorkbooks = 1, kOpen, kSheets, kWorksheets, kRange, kValue, kQuit };

struct Name
{
    std::u16string_view name;
    DISPID id;
};
constexpr Name kNames[] = {{u"Workbooks", kWorkbooks},
                           {u"Open", kOpen},
                           {u"Sheets", kSheets},
                           {u"Worksheets", kWorksheets},
                           {u"Range", kRange},
                           {u"Value", kValue},
                           {u"Quit", kQuit}};

// One class answers for every object of the model; `column`/`row` are set on ranges.
class GridObject : public DispatchObject
{
public:
    // The zeros lie outside the grid, so asking for the value of an object that is not a range
    // gives DISP_E_BADINDEX.
    std::uint32_t column = 0;
    std::uint32_t row = 0;

    HRESULT GetIDsOfNames(const char16_t* name, LCID, DISPID* id) override
    {
        for (const Name& n : kNames) {
            if (MemberNameEquals(n.name, name)) {
                *id = n.id;
                return S_OK;
            }
        }
        return DISP_E_UNKNOWNNAME;
    }

    HRESULT Invoke(DISPID id, LCID, std::uint16_t, DispParams* params, Variant* result) override
    {
        switch (id) {
        case kWorkbooks:
        case kOpen:
        case kSheets:
        case kWorksheets:
            *result = MakeDispatch(new GridObject);
            return S_OK;
        case kRange: {
            // Made before the text is checked, because ParseCell writes straight into its fields.
            // On a bad argument it has not been handed to anyone and is released here.
            auto* range = new GridObject;
            if (params->argCount != 1 || params->args[0].vt != VT_BSTR ||
                !ParseCell(BstrView(params->args[0].bstrVal), range->column, range->row)) {
                range->Release();
                return DISP_E_TYPEMISMATCH;
            }
            *result = MakeDispatch(range);
            return S_OK;
        }
        case kValue: {
            const Variant* cell = TheGrid().At(column, row);
            // The caller gets a copy and can clear it without touching the grid's string.
            return cell ? VariantCopy(result, cell) : DISP_E_BADINDEX;
        }
        case kQuit:
            return S_OK;
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
    }
};

// The host's own share: find the cell and turn it into text, with nothing between.
void BM_BaselineGridRead(benchmark::State& state)
{
    const Grid& grid = TheGrid();
    std::u16string buffer;
    for (auto _ : state) {
        for (int i = 0; i < kReads; ++i) {
            // The same order of cells as in BM_ReadCellThroughLink, so the two differ only by the
            // link: i = 19 is column 20 of row 2, i = 20 column 1 of row 3.
            const std::uint32_t column = 1 + i % 20, row = 2 + (i / 20) % (kRows - 1);
            VariantToText(grid.At(column, row), buffer, 255);
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kReads);
}
BENCHMARK(BM_BaselineGridRead)->Unit(benchmark::kMillisecond);

void BM_ReadCellThroughLink(benchmark::State& state)
{
    // Builds the grid now, so that its making does not fall into the first timed read.
    TheGrid();
    RegisterServer(u"Excel.Application", [] { return static_cast<IDispatch*>(new GridObject); });
    const auto file = std::filesystem::temp_directory_path() / "velmora-link-bench.xlsx";
    // A file of one byte, so that the path exists. The grid host ignores the path it is given.
    std::ofstream(file).put('\n');
    velmora::WorkbookLink& link = velmora::WorkbookLink::Instance();
    if (!link.Open(file.u16string()) || !link.SelectSheet(1)) {
        state.SkipWithError("the grid host did not open");
        return;
    }
    std::u16string buffer;
    for (auto _ : state) {
        for (int i = 0; i < kReads; ++i) {
            const std::uint32_t column = 1 + i % 20, row = 2 + (i / 20) % (kRows - 1);
            if (!link.ReadCell(column, row, buffer)) {
                state.SkipWithError("a read failed");
                break;
            }
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kReads);
    // The link lets go of the host before the server's name is withdrawn. The library may call
    // this function several times to settle the number of passes, so each call has to undo its own
    // setup.
    link.Quit();
    velmora::WorkbookLink::DestroyInstance();
    UnregisterServer(u"Excel.Application");
    std::filesystem::remove(file);
}
BENCHMARK(BM_ReadCellThroughLink)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
