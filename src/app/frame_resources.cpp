/*
 * Keeps the frame's menu, accelerator keys, standard toolbar and looks as compile-time tables, so
 * that changing one is a matter of editing rows. The accessors at the end hand the tables out as
 * read-only spans, and command ids tie them together: a menu row, its keys, its toolbar place and
 * its status-bar prompt all meet through the same id. The arrays and their texts have static
 * storage, so the spans and string views stay valid for the whole run.
 */
#include "app/frame_resources.h"

#include <array>

namespace velmora::app {

namespace {

using K = MenuEntry::Kind;

// The menu tree laid out flat: a Submenu row opens a level and an End row closes the innermost
// open one, so the two must balance. After the Aqua row, for instance, one End closes Office 2007
// and the next closes the looks submenu. Row order matters beyond the menu: CustomizableCommands
// numbers the Command rows in this order, and that number picks a user picture.
constexpr MenuEntry kMainMenu[] = {
    {K::Submenu, 0, u"파일(&F)"},
    {K::Command, cmd::kExcelOpen, u"엑셀 열기(&O)"},
    {K::Command, cmd::kExcelSave, u"엑셀 저장(&S)"},
    {K::Command, cmd::kItemExtract, u"아이템 추출(&I)"},
    {K::Command, cmd::kAnimReload, u"Anim Data ReLoad(&R)"},
    {K::Separator, 0, u""},
    {K::Command, cmd::kExit, u"끝내기(&X)"},
    {K::End, 0, u""},
    {K::Submenu, 0, u"편집(&E)"},
    {K::Command, cmd::kUndo, u"실행 취소(&U)\tCtrl+Z"},
    {K::Command, cmd::kRedo, u"다시 실행(&R)\tCtrl+Y"},
    {K::Separator, 0, u""},
    {K::Command, cmd::kCut, u"잘라내기(&T)\tCtrl+X"},
    {K::Command, cmd::kCopy, u"복사(&C)\tCtrl+C"},
    {K::Command, cmd::kPaste, u"붙여넣기(&P)\tCtrl+V"},
    {K::End, 0, u""},
    {K::Submenu, 0, u"보기(&V)"},
    {K::Submenu, cmd::kViewToolbars, u"도구 모음 및 도킹 창(&T)"},
    {K::End, 0, u""},
    {K::Command, cmd::kViewStatusBar, u"상태 표시줄(&S)"},
    {K::Submenu, 0, u"응용 프로그램 모양(&A)"},
    {K::Command, cmd::kLookWindows2000, u"Windows 2000(&2)"},
    {K::Command, cmd::kLookOfficeXp, u"Office XP(&X)"},
    {K::Command, cmd::kLookWindowsXp, u"Windows XP(&W)"},
    {K::Command, cmd::kLookOffice2003, u"Office 2003(&3)"},
    {K::Command, cmd::kLookVs2005, u"Visual Studio.NET 2005(&5)"},
    {K::Submenu, 0, u"Office 2007(&7)"},
    {K::Command, cmd::kLookOffice2007Blue, u"파랑 스타일(&B)"},
    {K::Command, cmd::kLookOffice2007Black, u"검정 스타일(&L)"},
    {K::Command, cmd::kLookOffice2007Silver, u"은색 스타일(&S)"},
    {K::Command, cmd::kLookOffice2007Aqua, u"바다색 스타일(&A)"},
    {K::End, 0, u""},
    {K::End, 0, u""},
    {K::Submenu, 0, u"엑셀 엔진(&E)"},
    {K::Command, cmd::kEngineAutomatic, u"자동(&A)"},
    {K::Command, cmd::kEngineBuiltIn, u"내장(&B)"},
    {K::Command, cmd::kEngineLibreOffice, u"LibreOffice(&L)"},
    {K::End, 0, u""},
    {K::Submenu, 0, u"언어(&G)"},
    {K::Command, cmd::kLanguageKorean, u"한국어"},
    {K::Command, cmd::kLanguageEnglish, u"English"},
    {K::End, 0, u""},
    {K::End, 0, u""},
    {K::Submenu, 0, u"도움말(&H)"},
    {K::Command, cmd::kAbout, u"Velmora 정보(&A)..."},
    {K::End, 0, u""},
};

// One key of one command; a command with several keys takes several rows.
struct Accelerator
{
    int id;
    std::u16string_view key;
};

constexpr Accelerator kAccelerators[] = {
    {cmd::kCopy, u"Ctrl+C"},       {cmd::kCopy, u"Ctrl+Ins"},      {cmd::kPaste, u"Ctrl+V"},
    {cmd::kPaste, u"Shift+Ins"},   {cmd::kCut, u"Ctrl+X"},         {cmd::kCut, u"Shift+Del"},
    {cmd::kUndo, u"Ctrl+Z"},       {cmd::kUndo, u"Alt+Backspace"}, {cmd::kNextPane, u"F6"},
    {cmd::kPrevPane, u"Shift+F6"}, {cmd::kRedo, u"Ctrl+Y"},        {cmd::kRedo, u"Ctrl+Shift+Z"},
};

// Each id from kAccelerators once, by first appearance. A command given its first key there needs
// an entry here too, or a walk over this list misses it.
constexpr int kAcceleratorCommands[] = {cmd::kCopy,     cmd::kPaste,    cmd::kCut, cmd::kUndo,
                                        cmd::kNextPane, cmd::kPrevPane, cmd::kRedo};

// Also what RestoreToolbars and ResetToolbars fall back to; 0 marks a separator.
constexpr int kStandardToolbar[] = {cmd::kNew,   0, cmd::kCut,  cmd::kCopy,
                                    cmd::kPaste, 0, cmd::kAbout};

// Repeats the ids and texts of the look rows in kMainMenu, so a change to one belongs in both.
constexpr LookEntry kLooks[] = {
    {cmd::kLookWindows2000, u"Windows 2000(&2)"},
    {cmd::kLookOfficeXp, u"Office XP(&X)"},
    {cmd::kLookWindowsXp, u"Windows XP(&W)"},
    {cmd::kLookOffice2003, u"Office 2003(&3)"},
    {cmd::kLookVs2005, u"Visual Studio.NET 2005(&5)"},
    {cmd::kLookOffice2007Blue, u"파랑 스타일(&B)"},
    {cmd::kLookOffice2007Black, u"검정 스타일(&L)"},
    {cmd::kLookOffice2007Silver, u"은색 스타일(&S)"},
    {cmd::kLookOffice2007Aqua, u"바다색 스타일(&A)"},
};

} // namespace

std::u16string_view CommandPrompt(int id)
{
    switch (id) {
    case cmd::kExcelOpen:
        return u"엑셀 파일을 읽어옵니다.";
    case cmd::kExcelSave:
        return u"엑셀 파일을 저장합니다.";
    case cmd::kItemExtract:
        return u"아이템 데이터를 추출 합니다.";
    case cmd::kEngineAutomatic:
        return u"파일 내용에 따라 엔진을 고릅니다: .xlsx/.xlsm은 내장 엔진, .xls/.ods는 "
               u"LibreOffice. 다음에 여는 엑셀 파일부터 적용됩니다.";
    case cmd::kEngineBuiltIn:
        return u"내장 엔진으로 엽니다: .xlsx/.xlsm만 열고, 수식은 다시 계산하지 않습니다. "
               u"다음에 여는 엑셀 파일부터 적용됩니다.";
    case cmd::kEngineLibreOffice:
        return u"모든 엑셀 파일을 LibreOffice로 엽니다: 편집한 뒤 수식을 다시 계산합니다. "
               u"다음에 여는 엑셀 파일부터 적용됩니다.";
    case cmd::kLanguageKorean:
    case cmd::kLanguageEnglish:
        return u"화면의 언어를 고릅니다. 다음에 시작할 때부터 적용됩니다.";
    // Commands without a prompt give an empty view rather than an error.
    default:
        return {};
    }
}

std::span<const MenuEntry> MainMenu()
{
    return kMainMenu;
}

// Scans the whole table and keeps its order, so kCopy gives Ctrl+C, then Ctrl+Ins. An id without
// keys gives an empty vector.
std::vector<std::u16string_view> AcceleratorKeys(int id)
{
    std::vector<std::u16string_view> keys;
    for (const Accelerator& a : kAccelerators)
        if (a.id == id)
            keys.push_back(a.key);
    return keys;
}

std::span<const int> AcceleratorCommands()
{
    return kAcceleratorCommands;
}

std::span<const int> StandardToolbarCommands()
{
    return kStandardToolbar;
}

std::span<const LookEntry> Looks()
{
    return kLooks;
}

} // namespace velmora::app
