// What the fuzz targets share: a workbook described as text parts, a scratch folder of the
// process, and the form's item side with its workbook commands, as the command line holds it.
#pragma once

#include "common/messages.h"
#include "session/editor_session.h"
#include "workbook/hosts/xlsx/xlsx_workbook.h"
#include "workbook/automation/automation.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::fuzz {

// A workbook package as text: every part starts on a line "@@ NAME", its bytes follow up to
// the line end before the next such line. Parts named "!..." steer the target and are not
// zipped.
struct PartsInput
{
    std::vector<std::pair<std::string, std::string>> parts;
    std::vector<std::pair<std::string, std::string>> controls;
    const std::string* Control(std::string_view name) const;
};
PartsInput ParseParts(std::string_view text);

// Limits small enough for a fuzzer's memory, with pieces small enough that the threaded
// readers see its inputs too.
xlsx::WorkbookLimits SmallWorkbookLimits();

// A fresh folder of this process, removed at exit.
const std::filesystem::path& ScratchFolder();

// The fuzz input's parts zipped into Items.xlsx of the scratch folder; false when libzip
// refuses them or the file cannot be written.
bool WritePackage(const std::uint8_t* data, std::size_t size, PartsInput& input,
                  std::filesystem::path& path);

class NullSink : public MessageSink
{
public:
    void ShowMessage(std::u16string_view, std::u16string_view, MessageIcon) override {}
};

// The main form's state on the process's link; its end quits the host as the frame's teardown
// does.
struct FormSession
{
    FormSession();
    ~FormSession();
    FormSession(const FormSession&) = delete;
    FormSession& operator=(const FormSession&) = delete;

    // The Excel open command on `path` and worksheet `sheet`; true when the import ran.
    bool Open(const std::filesystem::path& path, int sheet);

    NullSink messages;
    EditorSession session;
    ItemEditor& items = session.items;
    ImageInfoEditor& images = session.images;
    WorkbookCommands& commands = session.commands;
};

// A value as bytes that compare equal exactly when type and value agree (numbers by their bits).
std::string ValueKey(const automation::Variant& value);

// Tables that import filled must hold: every category row is a row of All, no table is wider
// than a worksheet row the link reads, and the All table exports to whole records.
void CheckImportedTables(const ItemEditor& items);

} // namespace velmora::fuzz
