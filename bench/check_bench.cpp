// The data check on 3000 items, 300 characters and the fixture game's images, beside the item
// export of the same table: the window checks again after every operation.
#include "check/data_check.h"
#include "common/text.h"
#include "items/item_list_file.h"
#include "preview/texture.h"
#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <array>
#include <filesystem>
#include <string>

namespace {

using namespace velmora;

// Compares the data check with writing the same item table out as an item list, over tables built
// in memory. Data() builds them on its first call, and all three benchmarks then share them
// unchanged through Input(). BM_CheckAgain keeps one DataChecker through its loop and
// BM_FirstCheck makes a new one per iteration, so the gap between them is what a checker saves by
// remembering its last run. main passes the export benchmark's name on as the one to compare
// against.
constexpr int kItems = 3000;
constexpr int kCharacters = 300;

const std::filesystem::path kTool = std::filesystem::path(VELMORA_TEST_DATA_DIR) / "check/Tool";

struct Tables
{
    TextTable items;
    TextTable images;
    CharacterTable characters;
};

const Tables& Data()
{
    static const Tables tables = [] {
        static const std::array<std::u16string, 8> kParts = {u"WEAPON", u"HEAD", u"BODY", u"PANTS",
                                                             u"HAND",   u"FOOT", u"RING", u"ETC"};
        Tables t;
        for (int c = 0; c < kItemColumnCount; ++c)
            t.items.InsertColumn(c, std::u16string(ItemColumnName(c)));
        // Row 10, for example, gets number 100010, category BODY (10 % 8 is 2) and 76 in column 6,
        // from (10 * 7 + 6) % 100.
        for (int r = 0; r < kItems; ++r) {
            t.items.InsertRow(r, IntToText(100000 + r));
            t.items.SetCell(r, 1, u"아이템 " + IntToText(r));
            t.items.SetCell(r, 2, u"Item number " + IntToText(r));
            t.items.SetCell(r, 3, kParts[std::size_t(r % 8)]);
            t.items.SetCell(r, 4, u"무기");
            t.items.SetCell(r, 5, IntToText(r % 2));
            for (int c = 6; c < kItemColumnCount; ++c)
                t.items.SetCell(r, c, IntToText((r * 7 + c) % 100));
        }
        for (int c = 0; c < 5; ++c)
            t.images.InsertColumn(c, u"c");
        const std::array<std::array<std::u16string, 5>, 2> kImages = {
            {{u"0", u"sword.png", u"4", u"128", u"40"}, {u"1", u"helm.bmp", u"2", u"64", u"40"}}};
        for (const auto& row : kImages) {
            // InsertRow already takes the first cell's text, so the loop below starts at column 1.
            const int r = t.images.InsertRow(t.images.RowCount(), row[0]);
            for (int c = 1; c < 5; ++c)
                t.images.SetCell(r, c, row[std::size_t(c)]);
        }
        CreateCharacterColumns(t.characters);
        for (int r = 0; r < kCharacters; ++r) {
            t.characters.InsertRow(r, IntToText(r));
            t.characters.SetCell(r, 1, u"캐릭터");
            t.characters.SetCell(r, 2, u"Character");
            // The modulo keeps each reference within 100000 to 102999, the numbers the item table
            // holds. Slot 0 of character 299 wears 102392.
            for (int k = 0; k < kEquipmentSlotCount; ++k)
                t.characters.SetCell(r, 3 + k, IntToText(100000 + (r * 8 + k) % kItems));
        }
        return t;
    }();
    return tables;
}

CheckInput Input()
{
    const Tables& t = Data();
    // The pointers lead into Data()'s static tables, so they stay valid after this function
    // returns.
    return {&t.items, &t.images, &t.characters, kTool};
}

void BM_ItemExportBaseline(benchmark::State& state)
{
    for (auto _ : state) {
        std::string bytes;
        WriteItemListFile(Data().items, bytes);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_ItemExportBaseline)->Unit(benchmark::kMillisecond);

// Every check after the first, as the window's panel runs it: the strips read from memory.
void BM_CheckAgain(benchmark::State& state)
{
    DataChecker checker(ReadImageSize);
    // This check is not timed. It fills what the checker keeps, so that the loop measures repeats
    // only.
    checker.Check(Input());
    for (auto _ : state)
        benchmark::DoNotOptimize(checker.Check(Input()));
}
BENCHMARK(BM_CheckAgain)->Unit(benchmark::kMillisecond);

void BM_FirstCheck(benchmark::State& state)
{
    for (auto _ : state) {
        // Made inside the loop so that nothing is remembered from the iteration before; its
        // construction and destruction are timed too.
        DataChecker checker(ReadImageSize);
        benchmark::DoNotOptimize(checker.Check(Input()));
    }
}
BENCHMARK(BM_FirstCheck)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Qt's image plugins are found through the application object.
    QCoreApplication app(argc, argv);
    return velmora::bench::RunWithRatios(argc, argv, "BM_ItemExportBaseline");
}
