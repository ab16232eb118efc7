// The shell's resources as data: command ids, the string table, menu 128, accelerator table
// 128 and toolbar 128.
#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace velmora::app {

namespace cmd {
inline constexpr int kCustomize = 126;
inline constexpr int kLookWindows2000 = 210;
inline constexpr int kLookOfficeXp = 211;
inline constexpr int kLookWindowsXp = 212;
inline constexpr int kLookOffice2003 = 213;
inline constexpr int kLookVs2005 = 214;
inline constexpr int kLookOffice2007Blue = 215;
inline constexpr int kLookOffice2007Black = 216;
inline constexpr int kLookOffice2007Silver = 217;
inline constexpr int kLookOffice2007Aqua = 218;
inline constexpr int kExcelOpen = 32773;
inline constexpr int kExcelSave = 32775;
inline constexpr int kItemExtract = 32777;
inline constexpr int kAnimReload = 32779;
// View → 엑셀 엔진: which workbook host opens the next workbook.
inline constexpr int kEngineAutomatic = 32781;
inline constexpr int kEngineBuiltIn = 32782;
inline constexpr int kEngineLibreOffice = 32783;
// View → 언어: the interface language of the next start.
inline constexpr int kLanguageKorean = 32785;
inline constexpr int kLanguageEnglish = 32786;
inline constexpr int kNew = 57600;
inline constexpr int kCopy = 57634;
inline constexpr int kCut = 57635;
inline constexpr int kPaste = 57637;
inline constexpr int kUndo = 57643;
inline constexpr int kRedo = 57644;
inline constexpr int kAbout = 57664;
inline constexpr int kExit = 57665;
inline constexpr int kNextPane = 57680;
inline constexpr int kPrevPane = 57681;
inline constexpr int kViewToolbars = 59392;
inline constexpr int kViewStatusBar = 59393;
} // namespace cmd

inline constexpr int kFirstLook = cmd::kLookWindows2000;
inline constexpr int kLastLook = cmd::kLookOffice2007Aqua;
inline constexpr int kDefaultLook = cmd::kLookVs2005;

// User-defined toolbars take these ids, at most ten of them.
inline constexpr int kFirstUserToolbar = 0xE828;
inline constexpr int kUserToolbarCount = 10;

namespace str {
inline constexpr std::u16string_view kOleInitFailed =
    u"OLE를 초기화할 수 없습니다. OLE 라이브러리 버전이 올바른지 확인하십시오.";
inline constexpr std::u16string_view kAppTitle = u"Velmora";
inline constexpr std::u16string_view kStandardToolbar = u"표준";
inline constexpr std::u16string_view kCustomize = u"사용자 지정...";
inline constexpr std::u16string_view kReady = u"준비";
inline constexpr std::u16string_view kCapsPane = u"CAP";
inline constexpr std::u16string_view kNumPane = u"NUM";
inline constexpr std::u16string_view kScrollPane = u"SCRL";
} // namespace str

// Translation contexts of the tables' texts.
inline constexpr const char* kMenuContext = "MainMenu";
inline constexpr const char* kPromptContext = "CommandPrompt";
inline constexpr const char* kStringContext = "FrameStrings";

// The status-bar prompt of a command, empty when it has none.
std::u16string_view CommandPrompt(int id);

// One entry of menu 128: a command (id > 0), a separator (id 0) or a submenu (id < 0, its
// entries follow up to the matching end entry).
struct MenuEntry
{
    enum class Kind { Command, Separator, Submenu, End };
    Kind kind = Kind::Command;
    int id = 0;
    std::u16string_view text;
};
std::span<const MenuEntry> MainMenu();

// The keys of accelerator table 128 for a command (Qt key sequence texts).
std::vector<std::u16string_view> AcceleratorKeys(int id);
// Every command with accelerators, in table order.
std::span<const int> AcceleratorCommands();

// Toolbar 128: 0 is a separator.
std::span<const int> StandardToolbarCommands();

// Looks 210-218 in menu order, with their menu texts.
struct LookEntry
{
    int id;
    std::u16string_view text;
};
std::span<const LookEntry> Looks();

} // namespace velmora::app
