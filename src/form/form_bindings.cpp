/*
 * Two constant tables drive the form: one ties control ids to session fields, the other ties a
 * control id and a notice to an operation on the session. The tables hold no state of their own;
 * each operation reaches the session through the view it is handed, and a few also use the view's
 * message box, working directory or row reveal. Callers read both tables as spans, and a third
 * function gives the buttons' tips by the same ids. A new button therefore needs an entry in the
 * routes and a case in the tips.
 */
#include "form/form_bindings.h"

#include "common/text.h"
#include "form/db_main_view.h"
#include "form/qt_text.h"
#include "items/item_table.h"
#include "preview/widget/message_box_sink.h"

#include <QCoreApplication>

namespace velmora {

namespace {

using C = ItemColumn;
using F = FieldKind;

// Makes a column usable as the plain int index of a FieldBinding, at compile time so that the
// table below can stay constexpr.
constexpr int Col(C column)
{
    return int(column);
}

// What the third value means depends on the kind: an item column for ItemEdit and ItemCombo,
// otherwise a position from 0 in the editor's own array or pair. The ids of the slots follow no
// formula, so each is written out. Slot 2, for example, is the combo box 1059 (combos[2]) and the
// edit 1080 (indexEdits[2]), and both entries must carry the same index.
constexpr FieldBinding kFields[] = {
    {1015, F::ItemEdit, Col(C::No)},
    {1035, F::ItemEdit, Col(C::NameK)},
    {1036, F::ItemEdit, Col(C::NameE)},
    {1052, F::ItemCombo, Col(C::Part)},
    {1053, F::ItemCombo, Col(C::Type)},
    {1049, F::ItemEdit, Col(C::ImgIdx)},
    {1039, F::ItemEdit, Col(C::Atk)},
    {1040, F::ItemEdit, Col(C::Def)},
    {1041, F::ItemEdit, Col(C::Matk)},
    {1042, F::ItemEdit, Col(C::Mdef)},
    {1043, F::ItemEdit, Col(C::HP)},
    {1044, F::ItemEdit, Col(C::AtkSpd)},
    {1045, F::ItemEdit, Col(C::Weight)},
    {1046, F::ItemEdit, Col(C::MoveSpd)},
    {1047, F::ItemEdit, Col(C::Range)},
    {1019, F::ItemCombo, Col(C::AtkType)},
    {1034, F::ItemCombo, Col(C::MoveType)},
    {1048, F::ItemEdit, Col(C::CoolTime)},
    {1051, F::ItemEdit, Col(C::Mana)},
    {1050, F::ItemCombo, Col(C::Magic)},
    {1098, F::CharName, 0},
    {1096, F::CharName, 1},
    {1057, F::SlotIndex, 0},
    {1058, F::SlotIndex, 1},
    {1080, F::SlotIndex, 2},
    {1081, F::SlotIndex, 3},
    {1082, F::SlotIndex, 4},
    {1083, F::SlotIndex, 5},
    {1084, F::SlotIndex, 6},
    {1085, F::SlotIndex, 7},
    {1055, F::SlotCombo, 0},
    {1056, F::SlotCombo, 1},
    {1059, F::SlotCombo, 2},
    {1061, F::SlotCombo, 3},
    {1066, F::SlotCombo, 4},
    {1071, F::SlotCombo, 5},
    {1073, F::SlotCombo, 6},
    {1075, F::SlotCombo, 7},
    {1103, F::ImageEdit, 0},
    {1105, F::ImageEdit, 1},
    {1113, F::ImageEdit, 2},
    {1117, F::ImageEdit, 3},
};

// Shared by all nine item lists, since the row is all it passes on. A double-click beside the rows
// arrives here as -1 and is handed on unchanged.
void ItemDblClk(CDBMainView& v, int row)
{
    v.Session().items.OnItemDblClk(row);
}
// The slot is the arg of the route, 0 to 7, not the entry picked in the combo box. It is cast
// without a check, so the args in the table must be valid EquipmentSlot values.
void EquipmentChosen(CDBMainView& v, int slot)
{
    v.Session().characters.OnEquipmentChosen(EquipmentSlot(slot));
}

// The handlers are plain function pointers, so a lambda here can capture nothing and has to reach
// everything through the view. An arg left out is 0. Picking in combo box 1059, for example, runs
// EquipmentChosen with 2, the same index its SlotCombo binding has. Deleting and exporting images
// go through the session itself, while the other image operations go to its image editor.
constexpr Route kRoutes[] = {
    {kTabControlId, Notice::TabChanged,
     [](CDBMainView& v, int tab) {
         // One notice stands for both halves of a tab change: the leaving step runs first, without
         // an argument, and then the arriving step gets the new tab. Keep them in this order.
         v.Session().items.OnItemTabChanging();
         v.Session().items.OnItemTabChanged(tab);
     }},
    {1003, Notice::DoubleClicked, ItemDblClk},
    {1001, Notice::DoubleClicked, ItemDblClk},
    {1002, Notice::DoubleClicked, ItemDblClk},
    {1004, Notice::DoubleClicked, ItemDblClk},
    {1005, Notice::DoubleClicked, ItemDblClk},
    {1006, Notice::DoubleClicked, ItemDblClk},
    {1007, Notice::DoubleClicked, ItemDblClk},
    {1008, Notice::DoubleClicked, ItemDblClk},
    {1009, Notice::DoubleClicked, ItemDblClk},
    {1062, Notice::Clicked, [](CDBMainView& v, int) { v.Session().items.ApplyItem(); }},
    {1063, Notice::Clicked,
     [](CDBMainView& v, int) {
         // Called before the item is added, so the view still has the list without its new row;
         // keep it ahead of AddItem. The tab indexes the list ids directly, so tab 0 gives list
         // 1003 and tab 1 gives list 1001, and currentTab must stay within 0 to 8.
         v.RevealNewLastRow(kItemListIds[v.Session().items.currentTab]);
         v.Session().items.AddItem();
     }},
    {1064, Notice::Clicked, [](CDBMainView& v, int) { v.Session().items.DeleteItem(); }},
    {kCharacterListId, Notice::DoubleClicked,
     [](CDBMainView& v, int row) { v.Session().characters.OnCharacterDblClk(row); }},
    {1055, Notice::Picked, EquipmentChosen, 0},
    {1056, Notice::Picked, EquipmentChosen, 1},
    {1059, Notice::Picked, EquipmentChosen, 2},
    {1061, Notice::Picked, EquipmentChosen, 3},
    {1066, Notice::Picked, EquipmentChosen, 4},
    {1071, Notice::Picked, EquipmentChosen, 5},
    {1073, Notice::Picked, EquipmentChosen, 6},
    {1075, Notice::Picked, EquipmentChosen, 7},
    {1077, Notice::Clicked, [](CDBMainView& v, int) { v.Session().characters.ApplyCharacter(); }},
    {1078, Notice::Clicked,
     [](CDBMainView& v, int) {
         // As with the items, the reveal is asked for before the table grows.
         v.RevealNewLastRow(kCharacterListId);
         v.Session().characters.AddCharacter();
     }},
    {1079, Notice::Clicked, [](CDBMainView& v, int) { v.Session().characters.DeleteCharacter(); }},
    {1092, Notice::Clicked,
     [](CDBMainView& v, int) {
         // Another program's CharList.vkls, or one that could not be read, is replaced only
         // when the user says so.
         const SaveResult saved = v.Session().SaveCharacters(v.WorkDir());
         // The first call does not force anything; the second, with true, runs only after this
         // status and a yes from the user. Any other status, or a no, ends the operation here. The
         // two-argument arg() fills both places in one pass, so a "%1" inside the reason would
         // stay as it is.
         if (saved.status == SaveStatus::NeedsConfirmation &&
             v.Messages().Confirm(
                 u"CharListSave",
                 FromQString(
                     QCoreApplication::translate("form_bindings", "%1: %2\n\n덮어쓰시겠습니까?")
                         .arg(ToQString(kCharacterListFileName), TranslatedText(saved.why)))))
             v.Session().SaveCharacters(v.WorkDir(), true);
     }},
    {kImageListId, Notice::DoubleClicked,
     [](CDBMainView& v, int row) { v.Session().images.OnImageInfoDblClk(row); }},
    {1109, Notice::Clicked, [](CDBMainView& v, int) { v.Session().images.ApplyImageInfo(); }},
    {1110, Notice::Clicked, [](CDBMainView& v, int) { v.Session().DeleteImage(); }},
    {1111, Notice::Clicked,
     [](CDBMainView& v, int) {
         // The reveal comes before the addition here too.
         v.RevealNewLastRow(kImageListId);
         v.Session().images.AddImageInfo();
     }},
    {1112, Notice::Clicked,
     [](CDBMainView& v, int) { v.Session().ExportImages(v.WorkDir() / kAnimationListFileName); }},
};

} // namespace

// Translates at each call instead of keeping the text, so a caller that asks again after a
// language change gets the new language. The cases are the same ids that have a Clicked route
// above.
QString ButtonTip(int id)
{
    switch (id) {
    case 1062:
        return QCoreApplication::translate(
            "form_tips",
            "고른 아이템에 필드를 씁니다. 목록에서 두 번 클릭하거나 Enter로 고릅니다.");
    case 1063:
        return QCoreApplication::translate("form_tips",
                                           "필드를 새 아이템으로 워크시트 끝에 추가합니다.");
    case 1064:
        return QCoreApplication::translate(
            "form_tips", "목록에서 선택한 아이템을 삭제합니다 (목록에서 Delete).");
    case 1077:
        return QCoreApplication::translate(
            "form_tips",
            "고른 캐릭터에 필드를 씁니다. 목록에서 두 번 클릭하거나 Enter로 고릅니다.");
    case 1078:
        return QCoreApplication::translate("form_tips", "필드를 새 캐릭터로 추가합니다.");
    case 1079:
        return QCoreApplication::translate(
            "form_tips", "목록에서 선택한 캐릭터를 삭제합니다 (목록에서 Delete).");
    case 1092:
        return QCoreApplication::translate("form_tips",
                                           "캐릭터 리스트를 CharList.vkls에 저장합니다.");
    case 1109:
        return QCoreApplication::translate(
            "form_tips",
            "고른 이미지 행에 필드를 씁니다. 목록에서 두 번 클릭하거나 Enter로 고릅니다.");
    case 1110:
        return QCoreApplication::translate(
            "form_tips", "목록에서 선택한 이미지 행을 삭제합니다 (목록에서 Delete).");
    case 1111:
        return QCoreApplication::translate("form_tips", "필드를 새 이미지 행으로 추가합니다.");
    case 1112:
        return QCoreApplication::translate("form_tips",
                                           "이미지 리스트를 AnimationList.vkal로 내보냅니다.");
    // An id without a case gives a null string, which a caller can test with isEmpty().
    default:
        return {};
    }
}

// The span refers to a constant array with static lifetime, so it can be kept without copying.
std::span<const FieldBinding> FieldBindings()
{
    return kFields;
}

std::span<const Route> Routes()
{
    return kRoutes;
}

} // namespace velmora
