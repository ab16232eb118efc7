// The built-in workbook host on a 3000-row x 26-column item workbook, through WorkbookLink:
// open plus 123,000 cell reads, 60,000 cell writes and Save, each beside a baseline of the
// same run (inflating and parsing the sheet part; inflating and deflating it again), with the
// peak heap of each measured by counting every allocation of the process in one more run that
// is not timed.

#include "workbook/hosts/builtin_hosts.h"
#include "workbook/hosts/xlsx/xlsx_package.h"
#include "workbook/hosts/xlsx/xlsx_sheet.h"
#include "workbook/workbook_link.h"

#include "ratio_reporter.h"

#include "common/atomic_file.h"
#include "common/text.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>
#include <zip.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <malloc.h>
#include <map>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Heap accounting: malloc and its kin, which every library here allocates through, counted
// on their way to the C library's allocator.

extern "C" {
// The C library's own entry points. The replacements below must call these, since a call to malloc
// from within malloc would recurse without end.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {

// Bytes held by counted blocks. It may fall below zero, because a block allocated while counting
// was off is still subtracted when freed while it is on. Only differences from a PeakScope's start
// have a meaning.
std::atomic<long long> heapNow{0};
std::atomic<long long> heapPeak{0};
// Only while a peak is measured: the shared counters would otherwise slow every timed
// allocation, and the reads, which allocate far more often than the baseline, the most.
std::atomic<bool> counting{false};

// Adds a block just allocated and raises the peak if needed. It runs inside malloc, so nothing in
// it may allocate; atomics and malloc_usable_size do not.
void Counted(void* p)
{
    if (!p || !counting.load(std::memory_order_relaxed))
        return;
    // The usable size can exceed the size asked for, but Uncounted gets the same figure for the
    // same block, so the two cancel out.
    const auto size = static_cast<long long>(malloc_usable_size(p));
    // fetch_add returns the total before the addition, so adding size again gives the total right
    // after this block, whatever other threads add meanwhile.
    const long long now = heapNow.fetch_add(size) + size;
    long long peak = heapPeak.load(std::memory_order_relaxed);
    // A failed exchange reloads peak with the current value. The loop therefore ends either when
    // this total is stored or when another thread has stored one at least as high.
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now))
        ;
}

void Uncounted(void* p)
{
    if (p && counting.load(std::memory_order_relaxed))
        heapNow.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
}

} // namespace

extern "C" {
void* malloc(std::size_t size)
{
    void* p = __libc_malloc(size);
    Counted(p);
    return p;
}
void* calloc(std::size_t n, std::size_t size)
{
    void* p = __libc_calloc(n, size);
    Counted(p);
    return p;
}
void* realloc(void* old, std::size_t size)
{
    // The old block has to be measured before the call, as its pointer may no longer be valid
    // afterwards.
    Uncounted(old);
    void* p = __libc_realloc(old, size);
    // A null result has two meanings. With size 0 the old block is gone and nothing is added back;
    // with any other size the call failed, the old block is still held, and it is counted again.
    Counted(p ? p : (size == 0 ? nullptr : old));
    return p;
}
void free(void* p)
{
    // Subtracted first, because the size of a block cannot be asked for once it is freed.
    Uncounted(p);
    __libc_free(p);
}
void* memalign(std::size_t alignment, std::size_t size)
{
    void* p = __libc_memalign(alignment, size);
    Counted(p);
    return p;
}
void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    // Goes through memalign above, which counts the block; counting here too would add it twice.
    // posix_memalign does the same.
    return memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size)
{
    void* p = memalign(alignment, size);
    if (!p)
        return ENOMEM;
    *out = p;
    // As the standard call does, this reports success or failure by its return value. On failure
    // the caller's pointer is left as it was.
    return 0;
}
}

namespace {

// The peaks of the last runs, in MiB.
double peakBaseline = 0;
// Both peaks outlive their benchmarks because PrintRatios needs them after the whole run. They
// stay 0 for a benchmark that a filter leaves out.
double peakOpenAndReads = 0;

// The most heap in use while it lives, above what was in use when it began. Every allocation
// and free in that time is counted, older blocks freed included, so the difference is exact.
struct PeakScope
{
    // Set before the constructor's body runs. heapNow is never reset, so whatever an earlier scope
    // left in it is taken off here.
    long long start = heapNow.load();
    PeakScope()
    {
        // The peak is brought down to the start before counting begins. In the other order an
        // allocation made in between could be overwritten, and without this line the peak of an
        // earlier scope would remain.
        heapPeak.store(start);
        counting.store(true);
    }
    ~PeakScope() { counting.store(false); }
    PeakScope(const PeakScope&) = delete;
    PeakScope& operator=(const PeakScope&) = delete;
    double MiB() const { return static_cast<double>(heapPeak.load() - start) / (1 << 20); }
};

// ---------------------------------------------------------------------------------------------
// The workbook: item rows as designers keep them, numbers and Korean texts in shared strings.

constexpr int kRows = 3000;
// The sheet's dimension text below, A1:Z3000, spells out these two sizes and has to change with
// them.
constexpr int kColumns = 26;
// One pass over the sheet is 3000 x 26 = 78,000 cells, so the reads cover it once and then the
// first 45,000 cells again, up to column 20 of row 1731.
constexpr int kReads = 123000;
// Exactly 20 columns x 3000 rows, so WriteCells touches each of its cells once.
constexpr int kWrites = 60000;
const char* const kSheetPart = "xl/worksheets/sheet1.xml";

// Column letters from a 1-based number. There is no digit for zero, hence the c - 1 at each step:
// 26 gives Z, 27 gives AA, and 28 gives B first and then A in front of it, AB. Zero or less gives
// an empty name.
std::string ColumnName(int column)
{
    std::string name;
    for (int c = column; c > 0; c = (c - 1) / 26)
        name.insert(name.begin(), static_cast<char>('A' + (c - 1) % 26));
    return name;
}

// Escapes the two characters that may not stand raw in element text. Quotes pass unchanged, so the
// result is not fit for an attribute. UTF-8 bytes are copied one by one and stay intact.
std::string EscapeXml(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : std::string(1, c);
    return out;
}

std::string Zip(const std::vector<std::pair<std::string, std::string>>& parts,
                const velmora::xlsx::DeflateOptions& deflate = {})
{
    // A failure to build the archive comes back as an empty string.
    return velmora::xlsx::ZipParts(parts, deflate).value_or(std::string());
}

// Deflated in one call of libdeflate, whatever the processors.
velmora::xlsx::DeflateOptions Whole()
{
    velmora::xlsx::DeflateOptions options;
    options.pieces = false;
    return options;
}

// Builds the package in memory. The rows come first, because writing them is what fills the table
// of shared strings; the table's part is made afterwards. Nothing here is random, so each run
// measures the same contents.
std::string MakeItemWorkbook()
{
    static const char* const kParts[] = {"WEAPON", "HEAD", "BODY", "PANTS",
                                         "HAND",   "FOOT", "RING", "ETC"};
    static const char* const kTypes[] = {"무기", "천", "가죽", "판금", "반지", "기타"};
    static const char* const kNames[] = {"낡은 단검",   "강철 장검", "철제 석궁", "견습생 지팡이",
                                         "바람의 반지", "천 두건",   "녹슨 단검"};
    std::vector<std::string> strings;
    std::map<std::string, int> index;
    // Gives the index of a text, adding it on first sight. The index offered to emplace is the
    // size of strings before the push, so it equals the text's position there. A repeated text
    // keeps its first index.
    auto shared = [&](const std::string& text) {
        auto [it, added] = index.emplace(text, static_cast<int>(strings.size()));
        if (added)
            strings.push_back(text);
        return it->second;
    };
    std::string rows;
    for (int r = 1; r <= kRows; ++r) {
        rows += "<row r=\"" + std::to_string(r) + "\">";
        for (int c = 1; c <= kColumns; ++c) {
            std::string ref = ColumnName(c) + std::to_string(r);
            std::string text;
            // The figures mix whole, half and negative numbers. Column 12 runs from 0 to 9.5 in
            // steps of 0.5, and column 14 goes down to -5: in row 3 it is (21 + 182) % 100 - 5 =
            // -2.
            double number = 0;
            // Has to agree with the branches below: a column that sets text but is missing here
            // would be written as the number 0. Row 1 is captions throughout; below it 8 of the 26
            // columns are text.
            bool isText = r == 1 || c == 2 || c == 3 || c == 4 || c == 5 || c == 16 || c == 17 ||
                          c == 21 || c == 23;
            // Columns 2 and 3 carry the row number and so add two new strings per row, while the
            // other text columns repeat a few. The table ends up with 6,047 entries, 5,998 of them
            // from those two columns.
            if (r == 1)
                text = "Caption " + ColumnName(c);
            else if (c == 2)
                text = std::string(kNames[r % 7]) + " " + std::to_string(r);
            else if (c == 3)
                text = "Item name " + std::to_string(r);
            else if (c == 4)
                text = kParts[r % 8];
            else if (c == 5 || c == 21)
                text = kTypes[(r + c) % 6];
            else if (c == 16 || c == 23)
                text = std::string(kNames[(r + c) % 7]);
            else if (c == 17)
                text = r % 3 ? "LAND" : "AIR";
            else if (c == 1)
                number = 1000 + r;
            else if (c == 12)
                number = (r % 20) * 0.5;
            else
                number = (r * 7 + c * 13) % 100 - (c == 14 ? 5 : 0);
            if (isText) {
                rows +=
                    "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(shared(text)) + "</v></c>";
            } else {
                char buffer[32];
                // Whole numbers come out without a decimal point and halves in short form, as 1002
                // and 4.5. Fifteen digits with sign, point and exponent fit well within the
                // buffer.
                std::snprintf(buffer, sizeof buffer, "%.15g", number);
                rows += "<c r=\"" + ref + "\"><v>" + buffer + "</v></c>";
            }
        }
        rows += "</row>";
    }
    const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const std::string pkg = "http://schemas.openxmlformats.org/package/2006/relationships";
    const std::string ct = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
    std::string sst =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst xmlns=\"" + ns +
        "\" count=\"" + std::to_string(strings.size()) + "\" uniqueCount=\"" +
        std::to_string(strings.size()) + "\">";
    // Written in the order the indexes were given, since a cell finds its text by position alone.
    for (const std::string& s : strings)
        sst += "<si><t>" + EscapeXml(s) + "</t></si>";
    sst += "</sst>";
    // The parts refer to each other by name: the package relations lead to the workbook, its sheet
    // entry names rId1, and the workbook's relations resolve rId1 to the sheet and rId2 to the
    // shared strings. Renaming a part means changing its relation and its content type too.
    return Zip({
        {"[Content_Types].xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Types xmlns=\"http://schemas."
         "openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default "
         "Extension=\"xml\" ContentType=\"application/xml\"/><Override PartName=\"/xl/"
         "workbook.xml\" ContentType=\"" +
             ct +
             "sheet.main+xml\"/><Override PartName=\"/xl/worksheets/sheet1.xml\" "
             "ContentType=\"" +
             ct + "worksheet+xml\"/><Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"" +
             ct + "sharedStrings+xml\"/></Types>"},
        {"_rels/.rels", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships xmlns=\"" +
                            pkg + "\"><Relationship Id=\"rId1\" Type=\"" + rel +
                            "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<workbook xmlns=\"" + ns +
                                "\" xmlns:r=\"" + rel +
                                "\"><sheets><sheet name=\"Items\" sheetId=\"1\" r:id=\"rId1\"/>"
                                "</sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships xmlns=\"" + pkg +
             "\"><Relationship Id=\"rId1\" Type=\"" + rel +
             "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" +
             rel + "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
        {kSheetPart, "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet "
                     "xmlns=\"" +
                         ns + "\"><dimension ref=\"A1:Z3000\"/><sheetData>" + rows +
                         "</sheetData></worksheet>"},
        {"xl/sharedStrings.xml", sst},
    });
}

// The workbook on disk, together with the bytes it was made from. The bytes are kept so that
// Restore can undo a save without building the workbook again. The folder goes with the object.
struct Files
{
    std::filesystem::path folder;
    std::filesystem::path book;
    std::string bytes;
    Files()
    {
        folder = std::filesystem::temp_directory_path() / "velmora-workbook-bench";
        std::filesystem::create_directories(folder);
        book = folder / "items.xlsx";
        bytes = MakeItemWorkbook();
        velmora::WriteFileAtomically(book, bytes);
    }
    ~Files() { std::filesystem::remove_all(folder); }
    void Restore() const { velmora::WriteFileAtomically(book, bytes); }
};

// Built on first use and shared by all benchmarks here. The static is destroyed after main
// returns, which is when the folder is removed.
const Files& TheFiles()
{
    static Files files;
    return files;
}

// ---------------------------------------------------------------------------------------------
// Baselines: the bare work any reader and writer of the sheet must do.

std::string InflateSheet(const std::filesystem::path& book)
{
    int error = 0;
    zip_t* archive = zip_open(book.c_str(), ZIP_RDONLY, &error);
    zip_stat_t st;
    zip_stat(archive, kSheetPart, 0, &st);
    // The entry's unpacked size is taken from the archive, so the text is allocated once and
    // filled by a single read.
    std::string xml(st.size, '\0');
    zip_file_t* file = zip_fopen(archive, kSheetPart, 0);
    zip_fread(file, xml.data(), xml.size());
    zip_fclose(file);
    // Discarding closes the archive without looking for changes to write. The entry is closed
    // before it.
    zip_discard(archive);
    return xml;
}

// The peak of one more run of `work`, after the timed ones; `work` reports the peak while
// what it measures is still held.
template <typename Work> double MeasurePeak(Work work)
{
    // Counting starts before the work and stops when the scope ends, after it.
    PeakScope scope;
    double peak = 0;
    // The peak is read at the moment the work calls back, so what it does later, such as Quit in
    // OpenAndRead, adds nothing. Work that returns without calling back leaves the result at 0.
    work([&] { peak = scope.MiB(); });
    return peak;
}

void InflateAndParse(auto atPeak)
{
    // In-place parsing makes the tree point into this text, so the text is declared first and
    // outlives the tree. At the callback both are still held, and the baseline's peak includes
    // both.
    std::string xml = InflateSheet(TheFiles().book);
    pugi::xml_document doc;
    bool ok = doc.load_buffer_inplace(xml.data(), xml.size());
    benchmark::DoNotOptimize(ok);
    atPeak();
}

void BM_Baseline_InflateAndParseSheet(benchmark::State& state)
{
    for (auto _ : state)
        InflateAndParse([] {});
    // Outside the loop, so the counting slows no timed pass. The figure goes both to the
    // benchmark's own line and to PrintRatios.
    state.counters["peak_MiB"] = peakBaseline =
        MeasurePeak([](auto atPeak) { InflateAndParse(atPeak); });
}
BENCHMARK(BM_Baseline_InflateAndParseSheet)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_Baseline_InflateAndDeflateSheet(benchmark::State& state)
{
    const Files& files = TheFiles();
    for (auto _ : state) {
        std::string xml = InflateSheet(files.book);
        // Kept to one deflate call so that the figure the save is compared with does not depend on
        // the number of processors.
        std::string packed = Zip({{kSheetPart, xml}}, Whole());
        benchmark::DoNotOptimize(packed.data());
    }
}
BENCHMARK(BM_Baseline_InflateAndDeflateSheet)->Unit(benchmark::kMillisecond)->MinTime(2);

// The sheet deflated as a save deflates it, in one call and in pieces on the processors the
// process may use (on one, the pieces follow one another).
void DeflateSheet(benchmark::State& state, const velmora::xlsx::DeflateOptions& options)
{
    // Inflated once for both callers and before the loop, so only the packing is timed.
    static const std::string xml = InflateSheet(TheFiles().book);
    std::size_t packed = 0;
    for (auto _ : state) {
        std::string zip = Zip({{kSheetPart, xml}}, options);
        packed = zip.size();
        benchmark::DoNotOptimize(zip.data());
    }
    // The size of the last archive, shown so that the two ways can be compared by size as well as
    // by time.
    state.counters["zip_bytes"] = static_cast<double>(packed);
}
void BM_Deflate_SheetWhole(benchmark::State& state)
{
    DeflateSheet(state, Whole());
}
BENCHMARK(BM_Deflate_SheetWhole)->Unit(benchmark::kMillisecond)->MinTime(2);
void BM_Deflate_SheetInPieces(benchmark::State& state)
{
    velmora::xlsx::DeflateOptions options;
    options.pieces = true;
    DeflateSheet(state, options);
}
BENCHMARK(BM_Deflate_SheetInPieces)->Unit(benchmark::kMillisecond)->MinTime(2);

// The sheet's rows indexed, from the bytes and as a tree, on the processors the process may use.
void LoadSheet(benchmark::State& state, bool scan)
{
    velmora::xlsx::SheetOptions options;
    options.scan = scan;
    for (auto _ : state) {
        std::string error;
        auto package = velmora::xlsx::Package::Open(TheFiles().book, error);
        auto sheet = velmora::xlsx::Sheet::Load(*package, kSheetPart, options, error);
        // The sheet tells which way it was really loaded. If that is not the way asked for, the
        // benchmark is marked as failed, so that its figure never stands for the other way.
        if (!sheet || sheet->scanned() != scan)
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(sheet.get());
    }
}
// The part that both index benchmarks have in common, opening the package and inflating the sheet.
// Their time beyond this figure is the indexing.
void BM_Sheet_InflateOnly(benchmark::State& state)
{
    for (auto _ : state) {
        std::string error, bytes;
        auto package = velmora::xlsx::Package::Open(TheFiles().book, error);
        if (!package->Read(kSheetPart, bytes, error))
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_Sheet_InflateOnly)->Unit(benchmark::kMillisecond)->MinTime(2);
void BM_Sheet_IndexFromBytes(benchmark::State& state)
{
    LoadSheet(state, true);
}
BENCHMARK(BM_Sheet_IndexFromBytes)->Unit(benchmark::kMillisecond)->MinTime(2);
void BM_Sheet_IndexAsTree(benchmark::State& state)
{
    LoadSheet(state, false);
}
BENCHMARK(BM_Sheet_IndexAsTree)->Unit(benchmark::kMillisecond)->MinTime(2);

// ---------------------------------------------------------------------------------------------
// The host through the link, as the item import, the editing and the save command use it.

std::u16string BookPath()
{
    return velmora::FromUtf8(TheFiles().book.string());
}

// Open, the used range and the reads; false when the workbook did not open.
bool OpenAndRead(std::size_t& characters, auto atPeak)
{
    velmora::WorkbookLink& link = velmora::WorkbookLink::Instance();
    if (!link.Open(BookPath()) || !link.SelectSheet(1))
        return false;
    std::uint32_t c1, r1, c2, r2;
    link.GetUsedRange(c1, r1, c2, r2);
    // One buffer serves all the reads, so its storage can be used again from cell to cell.
    std::u16string buffer;
    for (int i = 0; i < kReads; ++i) {
        // Row after row, both numbers from 1: i = 25 reads column 26 of row 1, i = 26 column 1 of
        // row 2, and i = 78,000 is back at the first cell.
        link.ReadCell(static_cast<std::uint32_t>(i % kColumns + 1),
                      static_cast<std::uint32_t>((i / kColumns) % kRows + 1), buffer);
        characters += buffer.size();
    }
    // Called before Quit, while the workbook is still open.
    atPeak();
    link.Quit();
    return true;
}

void BM_Link_OpenAnd123kReads(benchmark::State& state)
{
    std::size_t characters = 0;
    for (auto _ : state) {
        if (!OpenAndRead(characters, [] {})) {
            state.SkipWithError("the workbook did not open");
            return;
        }
    }
    // One more pass with counting on, after the timed ones. The character total runs on through it
    // and is used below, which keeps the reads from being optimised away.
    state.counters["peak_MiB"] = peakOpenAndReads =
        MeasurePeak([&](auto atPeak) { OpenAndRead(characters, atPeak); });
    benchmark::DoNotOptimize(characters);
}
BENCHMARK(BM_Link_OpenAnd123kReads)->Unit(benchmark::kMillisecond)->MinTime(2);

// The link's own share of a read: the same calls answered by a host that does no work.
class NullHost : public velmora::automation::DispatchObject
{
public:
    // The first letter of a name serves as its id, so the lookup costs next to nothing. Invoke has
    // to tell only Value from the rest.
    velmora::automation::HRESULT GetIDsOfNames(const char16_t* name, velmora::automation::LCID,
                                               velmora::automation::DISPID* id) override
    {
        *id = name[0];
        return velmora::automation::S_OK;
    }
    velmora::automation::HRESULT Invoke(velmora::automation::DISPID id, velmora::automation::LCID,
                                        std::uint16_t, velmora::automation::DispParams*,
                                        velmora::automation::Variant* result) override
    {
        using namespace velmora::automation;
        // Any name but one starting with V answers with this same object, so a chain of calls of
        // any length ends at the number 12. AddRef comes first because the result carries a
        // reference of its own, which its receiver releases.
        if (result)
            *result = id == u'V' ? MakeDouble(12) : MakeDispatch((AddRef(), this));
        return S_OK;
    }
};

void BM_Link_123kReadsFromANullHost(benchmark::State& state)
{
    using namespace velmora::automation;
    // Takes the place of the built-in host under the name the link opens. This must come before
    // Open.
    RegisterServer(u"Excel.Application", [] { return static_cast<IDispatch*>(new NullHost()); });
    velmora::WorkbookLink& link = velmora::WorkbookLink::Instance();
    link.Open(BookPath());
    link.SelectSheet(1);
    std::u16string buffer;
    for (auto _ : state) {
        for (int i = 0; i < kReads; ++i)
            link.ReadCell(static_cast<std::uint32_t>(i % kColumns + 1),
                          static_cast<std::uint32_t>((i / kColumns) % kRows + 1), buffer);
    }
    // The session on the null host ends before the built-in hosts are registered again. Without
    // that registration the benchmarks that follow would measure the null host.
    link.Quit();
    velmora::RegisterBuiltInHosts();
}
BENCHMARK(BM_Link_123kReadsFromANullHost)->Unit(benchmark::kMillisecond)->MinTime(2);

// Numbers and Korean texts over the item columns, row after row.
void WriteCells(velmora::WorkbookLink& link)
{
    // The texts alternate between numbers and words, and 20 columns is an even count, so the
    // alternation holds from row to row: odd columns get only 12, -3 and 1.5, even columns only
    // words.
    static const std::u16string kTexts[] = {u"12",  u"강철 장검 개", u"-3",
                                            u"AIR", u"1.5",          u"판금 투구"};
    // Columns 1 to 20 and rows 2 to 3001. The captions in row 1 stay, and the last 20 writes fall
    // one row below the data.
    for (int i = 0; i < kWrites; ++i)
        link.WriteCell(static_cast<std::uint32_t>(i % 20 + 1),
                       static_cast<std::uint32_t>((i / 20) % kRows + 2), kTexts[i % 6]);
}

void BM_Link_60kWrites(benchmark::State& state)
{
    velmora::WorkbookLink& link = velmora::WorkbookLink::Instance();
    for (auto _ : state) {
        // Opening, the first read and quitting are kept out of the time, which leaves the writes
        // alone. Nothing is saved, so the file needs no Restore between passes.
        state.PauseTiming();
        if (!link.Open(BookPath()) || !link.SelectSheet(1)) {
            state.SkipWithError("the workbook did not open");
            break;
        }
        std::u16string buffer;
        link.ReadCell(1, 1, buffer); // the sheet is read before the first write
        state.ResumeTiming();
        WriteCells(link);
        state.PauseTiming();
        link.Quit();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Link_60kWrites)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_Link_SaveAfterWrites(benchmark::State& state)
{
    velmora::WorkbookLink& link = velmora::WorkbookLink::Instance();
    for (auto _ : state) {
        state.PauseTiming();
        // The save of the pass before has changed the file, so it is put back for each pass to
        // start from the same workbook.
        TheFiles().Restore();
        if (!link.Open(BookPath()) || !link.SelectSheet(1)) {
            state.SkipWithError("the workbook did not open");
            break;
        }
        // Written while the clock is stopped; only the Save below is timed.
        WriteCells(link);
        state.ResumeTiming();
        if (!link.Save())
            state.SkipWithError("the save failed");
        state.PauseTiming();
        link.Quit();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Link_SaveAfterWrites)->Unit(benchmark::kMillisecond)->MinTime(2);

// The ratios against the baselines, once every figure is in.
void PrintRatios(const velmora::bench::RatioReporter& reporter)
{
    // Looks a benchmark up by the start of its name, since the library appends settings such as
    // the minimum time to it. No name used here may therefore begin another. One that did not run
    // gives 0.
    auto time = [&](const char* name) {
        for (const auto& [run, t] : reporter.times) {
            if (run.rfind(name, 0) == 0)
                return t;
        }
        return 0.0;
    };
    double parse = time("BM_Baseline_InflateAndParseSheet");
    double repack = time("BM_Baseline_InflateAndDeflateSheet");
    std::printf("\nRatios against the baselines of this run (goal in brackets):\n");
    // A baseline that was filtered out or failed has time 0, and its lines are dropped rather than
    // divided by zero. If only the other benchmark is missing, its ratio prints as 0.00.
    if (parse > 0) {
        std::printf("  open + 123,000 reads / inflate + parse   %.2f  (<= 1.5)\n",
                    time("BM_Link_OpenAnd123kReads") / parse);
        std::printf("  of that, the link's own calls (a host doing nothing) %.2f\n",
                    time("BM_Link_123kReadsFromANullHost") / parse);
        std::printf("  sheet indexed from its bytes / inflate + parse %.2f (as a tree %.2f)\n",
                    time("BM_Sheet_IndexFromBytes") / parse, time("BM_Sheet_IndexAsTree") / parse);
        std::printf("  60,000 writes / inflate + parse          %.2f\n",
                    time("BM_Link_60kWrites") / parse);
    }
    if (repack > 0)
        std::printf("  save / inflate + deflate                 %.2f  (<= 2)\n",
                    time("BM_Link_SaveAfterWrites") / repack);
    if (double whole = time("BM_Deflate_SheetWhole"); whole > 0)
        std::printf("  sheet deflated in pieces / in one call   %.2f\n",
                    time("BM_Deflate_SheetInPieces") / whole);
    // Set apart from the times above, as the peaks come from the untimed passes.
    if (peakBaseline > 0)
        std::printf("  peak heap, open + reads / inflate + parse %.2f  (<= 1.5; %.1f MiB vs "
                    "%.1f MiB)\n",
                    peakOpenAndReads / peakBaseline, peakOpenAndReads, peakBaseline);
}

} // namespace

// The hosts are registered before any benchmark opens a workbook, and the ratios wait until all
// have run. The link is destroyed here, before the static Files object removes the folder.
int main(int argc, char** argv)
{
    velmora::RegisterBuiltInHosts();
    benchmark::Initialize(&argc, argv);
    velmora::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter);
    velmora::WorkbookLink::DestroyInstance();
    benchmark::Shutdown();
    return 0;
}
