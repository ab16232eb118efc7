/*
 * Turns a fuzzer's bytes into a workbook on disk and runs the form's import on it. WritePackage
 * splits the bytes into named parts, zips them and writes the file whose path a FormSession can
 * then open; CheckImportedTables aborts if the resulting tables disagree with each other or with
 * their export. The scratch folder and the workbook link belong to the process, and a FormSession
 * destroys the link when it ends, so sessions must follow one another and not overlap.
 */
#include "fuzz_support.h"

#include "common/atomic_file.h"
#include "common/text.h"
#include "items/item_list_file.h"
#include "workbook/hosts/builtin_hosts.h"
#include "workbook/hosts/xlsx/xlsx_package.h"
#include "workbook/workbook_link.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace velmora::fuzz {

// The name includes its leading "!". The first of duplicate names wins, and the pointer refers
// into controls, so it holds only while that vector is unchanged.
const std::string* PartsInput::Control(std::string_view name) const
{
    for (const auto& [key, value] : controls)
        if (key == name)
            return &value;
    return nullptr;
}

PartsInput ParseParts(std::string_view text)
{
    constexpr std::string_view kMark = "@@ ";
    PartsInput input;
    // Text ahead of the first mark belongs to no part; with no mark, at is npos and the result is
    // empty.
    std::size_t at = text.starts_with(kMark) ? 0 : text.find("\n@@ ");
    if (at != std::string_view::npos && at != 0)
        ++at;
    // For "@@ a\nhi\n@@ b\nyo" the first pass finds nameEnd 4, bodyStart 5 and next 7, so the body
    // is "hi" without its line end, and at moves to 8, the second mark. The last body runs to the
    // end of the text.
    while (at != std::string_view::npos && at < text.size()) {
        const std::size_t nameStart = at + kMark.size();
        const std::size_t nameEnd = std::min(text.find('\n', nameStart), text.size());
        const std::size_t next =
            nameEnd < text.size() ? text.find("\n@@ ", nameEnd) : std::string_view::npos;
        const std::size_t bodyStart = std::min(nameEnd + 1, text.size());
        const std::size_t bodyEnd = next == std::string_view::npos ? text.size() : next;
        std::string name(text.substr(nameStart, nameEnd - nameStart));
        std::string body(text.substr(bodyStart, bodyEnd - bodyStart));
        (name.starts_with('!') ? input.controls : input.parts)
            .emplace_back(std::move(name), std::move(body));
        at = next == std::string_view::npos ? next : next + 1;
    }
    return input;
}

xlsx::WorkbookLimits SmallWorkbookLimits()
{
    // Limits not set here keep their defaults. The shifts by 20 count in MiB, and a part may be
    // larger than the file because the file is compressed.
    xlsx::WorkbookLimits limits;
    limits.package.maxFileBytes = 4 << 20;
    limits.package.maxPartBytes = 8 << 20;
    limits.package.maxTotalInflated = 32 << 20;
    limits.sheet.maxCells = 200000;
    limits.sheet.piecesFromBytes = 256;
    limits.sheet.pieceBytes = 64;
    return limits;
}

const std::filesystem::path& ScratchFolder()
{
    static const std::filesystem::path folder = [] {
        auto path =
            std::filesystem::temp_directory_path() / ("velmora-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(ScratchFolder(), ec);
        });
        return path;
    }();
    return folder;
}

// input and path are filled even when the result is false. Each call writes to the same path, so a
// new workbook replaces the previous one.
bool WritePackage(const std::uint8_t* data, std::size_t size, PartsInput& input,
                  std::filesystem::path& path)
{
    input = ParseParts(std::string_view(reinterpret_cast<const char*>(data), size));
    path = ScratchFolder() / "Items.xlsx";
    const auto zip = xlsx::ZipParts(input.parts);
    return zip && WriteFileAtomically(path, *zip);
}

FormSession::FormSession() : session(WorkbookLink::Instance(), messages)
{
    // Hosts are registered once for the process, however many sessions follow.
    static const bool registered = [] {
        RegisterBuiltInHosts();
        return true;
    }();
    (void)registered;
}

FormSession::~FormSession()
{
    WorkbookLink::Instance().Quit();
    WorkbookLink::DestroyInstance();
}

bool FormSession::Open(const std::filesystem::path& path, int sheet)
{
    const SheetListing& listing = commands.StartExcelOpen(FromUtf8(path.string()));
    if (listing.names.empty()) {
        // A workbook that cannot be opened says why; one that opened may hold no worksheet.
        WorkbookLink& link = WorkbookLink::Instance();
        // Aborts only if there is no workbook and neither source gives a reason; TakeLastError is
        // asked only when openError is empty.
        if (!link.HasWorkbook() && listing.openError.empty() && link.TakeLastError().empty())
            std::abort();
        return false;
    }
    return session.ImportSheet(sheet);
}

std::string ValueKey(const automation::Variant& value)
{
    using namespace automation;
    // The type goes first so that equal payloads of different types differ: 1.0 as VT_R8 and as
    // VT_DATE has the same bits. Comparing bits also makes 0.0 and -0.0 differ, and a NaN equal to
    // its own copy.
    std::string key(reinterpret_cast<const char*>(&value.vt), sizeof value.vt);
    auto append = [&key](const void* bytes, std::size_t n) {
        key.append(static_cast<const char*>(bytes), n);
    };
    switch (value.vt) {
    case VT_EMPTY:
        break;
    case VT_BSTR: {
        const auto text = BstrView(value.bstrVal);
        append(text.data(), text.size() * sizeof(char16_t));
        break;
    }
    case VT_R8:
    case VT_DATE:
        append(&value.dblVal, sizeof value.dblVal);
        break;
    case VT_BOOL:
        append(&value.boolVal, sizeof value.boolVal);
        break;
    default:
        append(&value.lVal, sizeof value.lVal);
        break;
    }
    return key;
}

void CheckImportedTables(const ItemEditor& items)
{
    const ItemTable& all = items.All();
    if (all.RowCount() > int(WorkbookLink::kMaxRows))
        std::abort();
    for (int tab = 0; tab < kItemCategoryCount; ++tab) {
        const ItemTable& table = items.tables[std::size_t(tab)];
        if (table.ColumnCount() > int(WorkbookLink::kMaxColumns))
            std::abort();
        // FindAllRow searches All by No: the first rows suffice to see a mismatch.
        for (int row = 0; row < std::min(table.RowCount(), 200); ++row) {
            const int allRow = items.FindAllRow(row, ItemCategory(tab));
            if (allRow < 0 || allRow >= all.RowCount() || all.Cell(allRow, 0) != table.Cell(row, 0))
                std::abort();
        }
    }
    // The export must be exactly rows times record size, and reading it back must give as many
    // records; the cells themselves are not compared.
    std::string bytes;
    items.WriteItemListFile(bytes);
    if (bytes.size() != ItemRecordBytes(all.ColumnCount()) * std::size_t(all.RowCount()))
        std::abort();
    // A table without columns (no header read) writes empty records.
    if (all.ColumnCount() > 0 &&
        DecodeItemList(bytes, all.ColumnCount()).records.size() != std::size_t(all.RowCount()))
        std::abort();
}

} // namespace velmora::fuzz
