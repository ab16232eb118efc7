/*
 * Turns a workbook path and a sheet given as text into an import into the session. The path is
 * opened first, which yields the sheet names; the text is then resolved to a zero-based index in
 * that list, and the index is imported. Each step that fails ends the run with a message, so no
 * import is tried without a valid index.
 */
#include "session/open_sheet.h"

#include "common/text.h"
#include "session/editor_session.h"
#include "workbook/workbook_link.h"

#include <filesystem>
#include <system_error>

namespace velmora {

namespace {

bool IsSheetNumber(const std::string& sheet)
{
    return !sheet.empty() && sheet.find_first_not_of("0123456789") == std::string::npos;
}

std::string WithReason(EditorSession& session, std::string text)
{
    const std::string reason = ToUtf8(session.link.TakeLastError());
    return reason.empty() ? text : text + ": " + reason;
}

} // namespace

int SheetIndexOf(const std::vector<std::u16string>& names, const std::string& sheet)
{
    if (IsSheetNumber(sheet)) {
        // Ten or more digits could overflow int and make stoi throw, so they become 0, which the
        // range check rejects. With three sheets, "3" gives 2, while "0" and "4" give -1.
        const auto number = sheet.size() <= 9 ? std::stoi(sheet) : 0;
        return number >= 1 && number <= int(names.size()) ? number - 1 : -1;
    }
    const std::u16string name = FromUtf8(sheet);
    // Exact matches get a full pass first: for "data" among "Data", "data" the result is 1, not 0.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return int(i);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (EqualsIgnoringCase(names[i], name))
            return int(i);
    return -1;
}

std::optional<std::string> OpenItemSheet(EditorSession& session, const std::string& workbook,
                                         const std::string& sheet)
{
    std::error_code ec;
    std::filesystem::path path = std::filesystem::absolute(workbook, ec);
    // On an error absolute returns an empty path, so the text as given is used instead.
    if (ec)
        path = workbook;
    const SheetListing& listing = session.commands.StartExcelOpen(FromUtf8(path.string()));
    if (listing.names.empty()) {
        const std::string what = "cannot open workbook " + workbook;
        return listing.openError.empty() ? WithReason(session, what)
                                         : what + ": " + ToUtf8(listing.openError);
    }
    const int index = SheetIndexOf(listing.names, sheet);
    // Digits are left out here because they were taken as a position, not as a name.
    if (index < 0 && !IsSheetNumber(sheet) && session.link.HasSheetNamed(FromUtf8(sheet)))
        return workbook + ": " + sheet +
               " is a chart sheet, not a worksheet; items and images are read from worksheets "
               "only";
    if (index < 0) {
        std::string known;
        for (const auto& name : listing.names)
            known += (known.empty() ? "" : ", ") + ToUtf8(name);
        return workbook + " has no sheet " + sheet + " (its sheets: " + known + ")";
    }
    if (!session.ImportSheet(index)) {
        const std::u16string& failure = session.items.ImportFailure();
        return failure.empty() ? WithReason(session, "sheet " + sheet + " cannot be selected")
                               : "sheet " + sheet + " of " + workbook +
                                     " cannot be imported: " + ToUtf8(failure);
    }
    return std::nullopt;
}

} // namespace velmora
