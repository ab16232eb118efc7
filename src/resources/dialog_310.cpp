// Dialog 310, the main form: the item area on the left, the characters in the middle and on
// the right, the image information list in the top-right corner.
#include "resources/dialog_template.h"

namespace velmora {

namespace {

using namespace style;
using K = ControlKind;

// Shared by the edits of the form, so a flag changed here changes each field built with it.
// kAutoHScroll matters because many boxes are narrow, some only 20 or 25 units wide.
constexpr std::uint32_t kEdit = kBorder | kTabStop | kAutoHScroll;
// Combos 1034 and 1050 add kSort. The others leave it out, so their template does not ask for
// sorted items and a position in the list can carry meaning.
constexpr std::uint32_t kCombo = kTabStop | kVScroll;
// The base for the list views. The character list, its summary and the image information list use
// it as it stands.
constexpr std::uint32_t kList = kBorder | kTabStop;
// Adds to kList that the selection stays visible while the focus is elsewhere, for instance in the
// edit fields below the lists. List 1002 takes plain kList, so a change here does not reach it.
constexpr std::uint32_t kItemList = kList | kShowSelAlways | kAutoArrange;
// Equal to kTabStop alone. No button on this form carries kDefaultButton, so the template names
// none for the Enter key.
constexpr std::uint32_t kButton = kTabStop;

// A label sits 2 units below the top of the 12-unit field it names.
constexpr DialogControl Label(std::u16string_view text, int x, int y, int width)
{
    // Pass the field's own y, not the text's: Label(u"No", 76, 153, 30) gives text from 155 to
    // 163, centred in the field from 153 to 165. The text starts at x and is width units wide,
    // here ending at 106 where the field begins. Labels share kStaticId, so Control() cannot tell
    // them apart and returns the first one for that id.
    return {kStaticId, K::Static, text, x, y + 2, width, 8};
}

// The order is the tab order, and a label has to come before the field it names. Where one label
// serves an edit and a combo, as with WeponIdx and WeponName, both carry an accessible name of
// their own. Ids other than kStaticId are unique here and do the telling apart: buttons 1062 and
// 1077 show the same text. The nine item lists share one rectangle, 5,16 to 605,142, inside the
// tab control's 2,1 to 609,145, and none is marked hidden. Control 1067 is matched by its class
// name, which equals CCharViewer::kWindowClassName.
constexpr DialogControl kControls[] = {
    {1000, K::TabControl, u"", 2, 1, 607, 144, kNoFocus, u"Items"},
    // Item fields, left column.
    Label(u"No", 76, 153, 30),
    {1015, K::Edit, u"", 106, 153, 45, 12, kEdit},
    Label(u"NameK", 76, 169, 30),
    {1035, K::Edit, u"", 106, 169, 45, 12, kEdit},
    Label(u"NameE", 76, 184, 30),
    {1036, K::Edit, u"", 106, 184, 45, 12, kEdit},
    Label(u"Part", 76, 199, 30),
    {1052, K::ComboBox, u"", 106, 199, 45, 12, kCombo},
    Label(u"Type", 76, 214, 30),
    {1053, K::ComboBox, u"", 106, 214, 45, 12, kCombo},
    Label(u"ImgIdx", 76, 230, 30),
    {1049, K::Edit, u"", 106, 230, 45, 12, kEdit},
    Label(u"Atk", 76, 245, 30),
    {1039, K::Edit, u"", 106, 245, 45, 12, kEdit},
    Label(u"Def", 76, 260, 30),
    {1040, K::Edit, u"", 106, 260, 45, 12, kEdit},
    Label(u"Matk", 76, 275, 30),
    {1041, K::Edit, u"", 106, 275, 45, 12, kEdit},
    Label(u"Mdef", 76, 289, 30),
    {1042, K::Edit, u"", 106, 289, 45, 12, kEdit},
    Label(u"HP", 76, 305, 30),
    {1043, K::Edit, u"", 106, 305, 45, 12, kEdit},
    Label(u"AtkSpd", 76, 320, 30),
    {1044, K::Edit, u"", 106, 320, 45, 12, kEdit},
    Label(u"Weight", 76, 335, 30),
    {1045, K::Edit, u"", 106, 335, 45, 12, kEdit},
    Label(u"MoveSpd", 76, 350, 30),
    {1046, K::Edit, u"", 106, 350, 45, 12, kEdit},
    // Item fields, right column.
    Label(u"Range", 156, 155, 33),
    {1047, K::Edit, u"", 191, 155, 40, 12, kEdit},
    Label(u"AtkType", 156, 169, 33),
    {1019, K::ComboBox, u"", 191, 169, 40, 12, kCombo},
    Label(u"MoveType", 156, 185, 33),
    {1034, K::ComboBox, u"", 191, 185, 40, 12, kCombo | kSort},
    Label(u"CoolTime", 156, 200, 33),
    {1048, K::Edit, u"", 191, 200, 40, 12, kEdit},
    Label(u"Mana", 156, 214, 33),
    {1051, K::Edit, u"", 191, 214, 40, 12, kEdit},
    Label(u"Magic", 156, 229, 33),
    {1050, K::ComboBox, u"", 191, 229, 40, 12, kCombo | kSort},
    {1062, K::PushButton, u"적용", 156, 245, 78, 18, kButton},
    {1063, K::PushButton, u"추가", 156, 265, 78, 18, kButton},
    {1064, K::PushButton, u"삭제", 156, 285, 78, 18, kButton},
    // Characters.
    {1069, K::ListView, u"", 236, 148, 305, 220, kList, u"CharList"},
    Label(u"CharNameK", 543, 184, 80),
    {1098, K::Edit, u"", 625, 184, 50, 12, kEdit},
    Label(u"CharNameE", 543, 200, 80),
    {1096, K::Edit, u"", 625, 200, 50, 12, kEdit},
    Label(u"WeponIdx : WeponName", 543, 216, 80),
    {1057, K::Edit, u"", 625, 216, 25, 12, kEdit, u"WeponIdx"},
    {1086, K::Static, u":", 655, 218, 6, 8},
    {1055, K::ComboBox, u"", 663, 216, 45, 12, kCombo, u"WeponName"},
    Label(u"HeadIdx : HeadName", 543, 232, 80),
    {1058, K::Edit, u"", 625, 232, 25, 12, kEdit, u"HeadIdx"},
    {1087, K::Static, u":", 655, 234, 6, 8},
    {1056, K::ComboBox, u"", 663, 232, 45, 12, kCombo, u"HeadName"},
    Label(u"BodyIdx : BodyName", 543, 247, 80),
    {1080, K::Edit, u"", 625, 247, 25, 12, kEdit, u"BodyIdx"},
    {1088, K::Static, u":", 655, 249, 6, 8},
    {1059, K::ComboBox, u"", 663, 247, 45, 12, kCombo, u"BodyName"},
    Label(u"PantsIdx : PantsName", 543, 263, 80),
    {1081, K::Edit, u"", 625, 263, 25, 12, kEdit, u"PantsIdx"},
    {1089, K::Static, u":", 655, 265, 6, 8},
    {1061, K::ComboBox, u"", 663, 263, 45, 12, kCombo, u"PantsName"},
    Label(u"HandIdx : HandName", 543, 278, 80),
    {1082, K::Edit, u"", 625, 278, 25, 12, kEdit, u"HandIdx"},
    {1090, K::Static, u":", 655, 280, 6, 8},
    {1066, K::ComboBox, u"", 663, 277, 45, 12, kCombo, u"HandName"},
    Label(u"FootIdx : FootName", 543, 292, 80),
    {1083, K::Edit, u"", 625, 292, 25, 12, kEdit, u"FootIdx"},
    {1091, K::Static, u":", 655, 294, 6, 8},
    {1071, K::ComboBox, u"", 663, 292, 45, 12, kCombo, u"FootName"},
    Label(u"RingIdx : RingName", 543, 307, 80),
    {1084, K::Edit, u"", 625, 307, 25, 12, kEdit, u"RingIdx"},
    {1094, K::Static, u":", 655, 309, 6, 8},
    {1073, K::ComboBox, u"", 663, 307, 45, 12, kCombo, u"RingName"},
    Label(u"EtcIdx : EtcIdx", 543, 323, 80),
    {1085, K::Edit, u"", 625, 323, 25, 12, kEdit, u"EtcIdx"},
    {1095, K::Static, u":", 655, 325, 6, 8},
    {1075, K::ComboBox, u"", 663, 323, 45, 12, kCombo, u"EtcName"},
    {1077, K::PushButton, u"적용", 544, 338, 45, 15, kButton},
    {1078, K::PushButton, u"추가", 590, 338, 45, 15, kButton},
    {1079, K::PushButton, u"삭제", 544, 353, 45, 15, kButton},
    {1092, K::PushButton, u"CharListSave", 590, 353, 45, 15, kButton},
    // The nine item lists, stacked inside the tab control.
    {1003, K::ListView, u"", 5, 16, 600, 126, kItemList, u"All"},
    {1001, K::ListView, u"", 5, 16, 600, 126, kItemList, u"Weapon"},
    {1002, K::ListView, u"", 5, 16, 600, 126, kList, u"Helmet"},
    {1004, K::ListView, u"", 5, 16, 600, 126, kItemList, u"Body"},
    {1005, K::ListView, u"", 5, 16, 600, 126, kItemList, u"Pants"},
    {1006, K::ListView, u"", 5, 16, 600, 126, kItemList, u"Hand"},
    {1007, K::ListView, u"", 5, 16, 600, 126, kItemList, u"Foot"},
    {1008, K::ListView, u"", 5, 16, 600, 126, kItemList, u"Ring"},
    {1009, K::ListView, u"", 5, 16, 600, 126, kItemList, u"Etc"},
    // Preview and stat summary.
    {1068, K::Static, u"Item", 3, 158, 30, 8},
    {1067, K::Custom, u"CharView", 3, 170, 70, 60, 0, u"CharView", "CCharView"},
    {1100, K::Static, u"CharInfo", 713, 150, 40, 8},
    {1101, K::ListView, u"", 711, 162, 74, 207, kList, u"CharInfo"},
    // Image information.
    {1102, K::ListView, u"", 614, 13, 171, 58, kList, u"ImageInfo"},
    Label(u"FileName", 616, 81, 30),
    {1103, K::Edit, u"", 647, 80, 70, 14, kEdit},
    Label(u"FrameNums", 719, 81, 38),
    {1105, K::Edit, u"", 758, 80, 20, 14, kEdit},
    {1109, K::PushButton, u"이미지 정보 적용", 618, 99, 57, 14, kButton},
    {1110, K::PushButton, u"선택한 정보 삭제", 618, 114, 58, 14, kButton},
    {1111, K::PushButton, u"현재 정보 추가", 618, 129, 58, 14, kButton},
    {1112, K::PushButton, u"리스트 익스포트", 725, 130, 60, 14, kButton},
    Label(u"Width", 711, 98, 25),
    {1113, K::Edit, u"", 738, 98, 40, 14, kEdit},
    Label(u"Height", 711, 113, 25),
    {1117, K::Edit, u"", 738, 113, 40, 14, kEdit},
};

// How the form follows a window of another size than the template's, in percent of the
// difference. The item lists take most of the height and all of the width above; below them
// the character list takes the width and the rest of the height; the image list and the stat
// summary on the right grow in height. Fields, buttons and the preview keep their size.
// Smaller than the template, once the empty band at the bottom is gone, the item lists give up
// all the height, since the item fields below them keep theirs. The image area gives up less
// (its list would vanish), and the summary moves with it, so that at the smallest size the
// summary's top is still below the image buttons and its rows are all shown.
constexpr int kListsShare = 60; // of the height, to the item lists
constexpr int kImageShare = 20; // to the image list
constexpr int kSummaryMove = 25;

constexpr ControlLayout Lists(int id)
{
    return {id, 0, 0, 100, kListsShare, 0, 100};
}
// The item fields and buttons, the preview: below the lists.
constexpr ControlLayout BelowLists(int id)
{
    return {id, 0, kListsShare, 0, 0, 100, 0};
}
// The character fields and buttons: below the lists, on the right.
constexpr ControlLayout CharacterField(int id)
{
    return {id, 100, kListsShare, 0, 0, 100, 0};
}
constexpr ControlLayout ImageField(int id)
{
    return {id, 100, kImageShare, 0, 0};
}

constexpr ControlLayout kLayout[] = {
    Lists(1000),
    Lists(1003),
    Lists(1001),
    Lists(1002),
    Lists(1004),
    Lists(1005),
    Lists(1006),
    Lists(1007),
    Lists(1008),
    Lists(1009),
    // Item fields and buttons, the preview.
    BelowLists(1015),
    BelowLists(1035),
    BelowLists(1036),
    BelowLists(1052),
    BelowLists(1053),
    BelowLists(1049),
    BelowLists(1039),
    BelowLists(1040),
    BelowLists(1041),
    BelowLists(1042),
    BelowLists(1043),
    BelowLists(1044),
    BelowLists(1045),
    BelowLists(1046),
    BelowLists(1047),
    BelowLists(1019),
    BelowLists(1034),
    BelowLists(1048),
    BelowLists(1051),
    BelowLists(1050),
    BelowLists(1062),
    BelowLists(1063),
    BelowLists(1064),
    BelowLists(1068),
    BelowLists(1067),
    // The character list and its fields.
    {1069, 0, kListsShare, 100, 100 - kListsShare, 100, 0},
    CharacterField(1098),
    CharacterField(1096),
    CharacterField(1057),
    CharacterField(1058),
    CharacterField(1080),
    CharacterField(1081),
    CharacterField(1082),
    CharacterField(1083),
    CharacterField(1084),
    CharacterField(1085),
    CharacterField(1086),
    CharacterField(1087),
    CharacterField(1088),
    CharacterField(1089),
    CharacterField(1090),
    CharacterField(1091),
    CharacterField(1094),
    CharacterField(1095),
    CharacterField(1055),
    CharacterField(1056),
    CharacterField(1059),
    CharacterField(1061),
    CharacterField(1066),
    CharacterField(1071),
    CharacterField(1073),
    CharacterField(1075),
    CharacterField(1077),
    CharacterField(1078),
    CharacterField(1079),
    CharacterField(1092),
    // The stat summary: its bottom follows the character list's.
    {1100, 100, kSummaryMove, 0, 0},
    {1101, 100, kSummaryMove, 0, 100 - kSummaryMove},
    // The image information.
    {1102, 100, 0, 0, kImageShare},
    ImageField(1103),
    ImageField(1105),
    ImageField(1109),
    ImageField(1110),
    ImageField(1111),
    ImageField(1112),
    ImageField(1113),
    ImageField(1117),
};

// 1190 x 586 pixels with a 9-point font of 7 x 14 dialog-unit bases: with the menu, the
// toolbar and the status bar the window fits 1200 x 660.
constexpr int kMinWidth = 680;
constexpr int kMinHeight = 335;

constexpr DialogTemplate kMainForm{310,    u"",       785,     412,       u"MS Shell Dlg", 9,
                                   kChild, kControls, kLayout, kMinWidth, kMinHeight};

} // namespace

// The reference stays valid for the whole run, and so does the span inside it, since both tables
// are constants with static storage. Being constexpr, they are ready even for a caller that runs
// during static initialization.
const DialogTemplate& MainFormTemplate()
{
    return kMainForm;
}

} // namespace velmora
