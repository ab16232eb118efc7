// velmora-cli check: the data check on an imported workbook, the character list and the game's
// images, one line per finding, status 1 when an error was found.
#include "cli/check_command.h"

#include "characters/character_list_file.h"
#include "check/data_check.h"
#include "cli/draw_module.h"
#include "common/messages.h"
#include "workbook/workbook_link.h"

#include <iostream>
#include <ostream>

namespace velmora::cli {

int RunDataCheck(EditorSession& core, std::ostream& out)
{
    // A missing character list is a finding here, not a message.
    RecordingMessageSink quiet;
    CharacterTable characters;
    const bool charactersRead = LoadCharacterList(characters, kCharacterListFileName, quiet);
    const auto& names = core.commands.Listing().names;
    const std::int32_t itemSheet = core.link.ChosenSheet();
    const std::u16string itemSheetName =
        itemSheet >= 1 && itemSheet <= std::int32_t(names.size()) ? names[itemSheet - 1] : u"";
    const std::u16string imageSheetName = names.size() >= 2 ? names[1] : u"";

    // Qt decodes the images; loaded only when there is one to decode.
    std::string moduleError;
    DataChecker checker([&](const std::string& bytes, int& width, int& height, std::string& error) {
        const DrawModule* module = LoadDrawModule(moduleError);
        return module && module->readImageSize(bytes, width, height, error);
    });
    CheckInput input;
    input.items = &core.items.All();
    input.images = core.items.ImageTableRead() ? &core.images.imageTable : nullptr;
    input.characters = charactersRead ? &characters : nullptr;
    input.formulasNotRecalculated = core.link.FormulasNotRecalculated(kItemColumnCount);
    const auto findings = checker.Check(input);
    // Every image would be reported as undecodable, which it may not be.
    if (!moduleError.empty()) {
        std::cerr << "check: " << moduleError << "; the images cannot be checked\n";
        return 1;
    }
    for (const auto& finding : findings)
        out << FindingLine(finding, itemSheetName, imageSheetName) << '\n';
    return HasErrors(findings) ? 1 : 0;
}

} // namespace velmora::cli
