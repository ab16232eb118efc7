// Dialog 310 as data against the form's layout as the designers know it, and the builder's
// conversion of dialog units.
#include "form/dialog_builder.h"
#include "form/form_bindings.h"
#include "resources/dialog_template.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace velmora {
namespace {

using K = ControlKind;

// What one control must look like. A -1 in y or width also means that the value is not compared; x
// is compared for each entry.
struct Expected
{
    int id;
    K kind;
    std::u16string_view text;
    int x, y, width, height; // height -1: not given (combo boxes)
};

// Every control of the form with an id, its place and size in dialog units.
constexpr Expected kForm[] = {
    {1000, K::TabControl, u"", 2, 1, 607, 144},
    {1003, K::ListView, u"", 5, 16, 600, 126},
    {1001, K::ListView, u"", 5, 16, 600, 126},
    {1002, K::ListView, u"", 5, 16, 600, 126},
    {1004, K::ListView, u"", 5, 16, 600, 126},
    {1005, K::ListView, u"", 5, 16, 600, 126},
    {1006, K::ListView, u"", 5, 16, 600, 126},
    {1007, K::ListView, u"", 5, 16, 600, 126},
    {1008, K::ListView, u"", 5, 16, 600, 126},
    {1009, K::ListView, u"", 5, 16, 600, 126},
    {1068, K::Static, u"Item", 3, 158, -1, -1},
    {1067, K::Custom, u"CharView", 3, 170, 70, 60},
    {1015, K::Edit, u"", 106, 153, 45, 12},
    {1035, K::Edit, u"", 106, 169, 45, 12},
    {1036, K::Edit, u"", 106, 184, 45, 12},
    {1052, K::ComboBox, u"", 106, 199, 45, -1},
    {1053, K::ComboBox, u"", 106, 214, 45, -1},
    {1049, K::Edit, u"", 106, 230, 45, 12},
    {1039, K::Edit, u"", 106, 245, 45, 12},
    {1040, K::Edit, u"", 106, 260, 45, 12},
    {1041, K::Edit, u"", 106, 275, 45, 12},
    {1042, K::Edit, u"", 106, 289, 45, 12},
    {1043, K::Edit, u"", 106, 305, 45, 12},
    {1044, K::Edit, u"", 106, 320, 45, 12},
    {1045, K::Edit, u"", 106, 335, 45, 12},
    {1046, K::Edit, u"", 106, 350, 45, 12},
    {1047, K::Edit, u"", 191, 155, 40, 12},
    {1019, K::ComboBox, u"", 191, 169, 40, -1},
    {1034, K::ComboBox, u"", 191, 185, 40, -1},
    {1048, K::Edit, u"", 191, 200, 40, 12},
    {1051, K::Edit, u"", 191, 214, 40, 12},
    {1050, K::ComboBox, u"", 191, 229, 40, -1},
    {1062, K::PushButton, u"적용", 156, 245, 78, 18},
    {1063, K::PushButton, u"추가", 156, 265, 78, 18},
    {1064, K::PushButton, u"삭제", 156, 285, 78, 18},
    {1069, K::ListView, u"", 236, 148, 305, 220},
    {1098, K::Edit, u"", 625, 184, 50, 12},
    {1096, K::Edit, u"", 625, 200, 50, 12},
    {1057, K::Edit, u"", 625, 216, 25, 12},
    {1058, K::Edit, u"", 625, 232, 25, 12},
    {1080, K::Edit, u"", 625, 247, 25, 12},
    {1081, K::Edit, u"", 625, 263, 25, 12},
    {1082, K::Edit, u"", 625, 278, 25, 12},
    {1083, K::Edit, u"", 625, 292, 25, 12},
    {1084, K::Edit, u"", 625, 307, 25, 12},
    {1085, K::Edit, u"", 625, 323, 25, 12},
    {1086, K::Static, u":", 655, -1, -1, -1},
    {1087, K::Static, u":", 655, -1, -1, -1},
    {1088, K::Static, u":", 655, -1, -1, -1},
    {1089, K::Static, u":", 655, -1, -1, -1},
    {1090, K::Static, u":", 655, -1, -1, -1},
    {1091, K::Static, u":", 655, -1, -1, -1},
    {1094, K::Static, u":", 655, -1, -1, -1},
    {1095, K::Static, u":", 655, -1, -1, -1},
    {1055, K::ComboBox, u"", 663, 216, 45, -1},
    {1056, K::ComboBox, u"", 663, 232, 45, -1},
    {1059, K::ComboBox, u"", 663, 247, 45, -1},
    {1061, K::ComboBox, u"", 663, 263, 45, -1},
    {1066, K::ComboBox, u"", 663, 277, 45, -1},
    {1071, K::ComboBox, u"", 663, 292, 45, -1},
    {1073, K::ComboBox, u"", 663, 307, 45, -1},
    {1075, K::ComboBox, u"", 663, 323, 45, -1},
    {1077, K::PushButton, u"적용", 544, 338, 45, 15},
    {1078, K::PushButton, u"추가", 590, 338, 45, 15},
    {1079, K::PushButton, u"삭제", 544, 353, 45, 15},
    {1092, K::PushButton, u"CharListSave", 590, 353, 45, 15},
    {1100, K::Static, u"CharInfo", 713, 150, -1, -1},
    {1101, K::ListView, u"", 711, 162, 74, 207},
    {1102, K::ListView, u"", 614, 13, 171, 58},
    {1103, K::Edit, u"", 647, 80, 70, 14},
    {1105, K::Edit, u"", 758, 80, 20, 14},
    {1113, K::Edit, u"", 738, 98, 40, 14},
    {1117, K::Edit, u"", 738, 113, 40, 14},
    {1109, K::PushButton, u"이미지 정보 적용", 618, 99, 57, 14},
    {1110, K::PushButton, u"선택한 정보 삭제", 618, 114, 58, 14},
    {1111, K::PushButton, u"현재 정보 추가", 618, 129, 58, 14},
    {1112, K::PushButton, u"리스트 익스포트", 725, 130, 60, 14},
};

// Checks in both directions: the ids in the template are counted against the table, then each
// table entry is looked up in the template. Together these show that neither side has a control
// the other lacks.
TEST(MainFormTemplate, HoldsEveryControlOnceAtItsPlaceWithItsText)
{
    const DialogTemplate& form = MainFormTemplate();
    EXPECT_EQ(form.id, 310);
    EXPECT_EQ(form.width, 785);
    EXPECT_EQ(form.height, 412);
    EXPECT_EQ(form.fontName, u"MS Shell Dlg");
    EXPECT_EQ(form.fontPoints, 9);

    std::set<int> ids;
    // Controls that carry kStaticId share it, so they can neither be unique nor be looked up and
    // stay out of the count.
    for (const DialogControl& c : form.controls)
        if (c.id != kStaticId) {
            // insert reports false in second when the id is already in the set, which is how a
            // repeated id shows up.
            EXPECT_TRUE(ids.insert(c.id).second) << "id " << c.id << " twice";
        }
    EXPECT_EQ(ids.size(), std::size(kForm)) << "controls with an id beyond the form's";

    for (const Expected& e : kForm) {
        SCOPED_TRACE(e.id);
        const DialogControl* c = form.Control(e.id);
        // Has to be an ASSERT, because the checks below dereference the pointer.
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->kind, e.kind);
        EXPECT_EQ(c->text, e.text);
        EXPECT_EQ(c->x, e.x);
        // Negative values skip the check. For 1086 only kind, text and x 655 are compared; for
        // 1068 the y of 158 is compared too, but not the size.
        if (e.y >= 0) {
            EXPECT_EQ(c->y, e.y);
        }
        if (e.width >= 0) {
            EXPECT_EQ(c->width, e.width);
        }
        if (e.height >= 0) {
            EXPECT_EQ(c->height, e.height);
        }
    }
}

TEST(MainFormTemplate, StylesOfTheListsEditsAndCombos)
{
    const DialogTemplate& form = MainFormTemplate();
    // Among the item lists 1002 is the exception: it has to lack the flag that the other eight
    // carry, so the two loops can't be merged into one range.
    for (int id : {1001, 1003, 1004, 1005, 1006, 1007, 1008, 1009})
        EXPECT_TRUE(form.Control(id)->style & style::kShowSelAlways) << id;
    for (int id : {1002, 1069, 1101, 1102})
        EXPECT_FALSE(form.Control(id)->style & style::kShowSelAlways) << id;
    for (const DialogControl& c : form.controls) {
        SCOPED_TRACE(c.id);
        if (c.kind == K::ListView) {
            // Masking three flags and expecting two checks both ways at once: tab stop and border
            // must be set and single selection must be clear, so the lists allow several selected
            // rows. Other style bits are ignored.
            EXPECT_EQ(c.style & (style::kSingleSel | style::kTabStop | style::kBorder),
                      style::kTabStop | style::kBorder);
        }
        if (c.kind == K::Edit) {
            // All three flags must be present; a plain truth test of the masked value would
            // already pass with one of them.
            EXPECT_EQ(c.style & (style::kTabStop | style::kBorder | style::kAutoHScroll),
                      style::kTabStop | style::kBorder | style::kAutoHScroll);
        }
        if (c.kind == K::ComboBox) {
            // The comparison of two booleans fails in either direction: when 1034 or 1050 is not
            // sorted, and when another combo box is.
            EXPECT_EQ(bool(c.style & style::kSort), c.id == 1034 || c.id == 1050);
        }
        if (c.kind == K::PushButton) {
            EXPECT_FALSE(c.style & style::kDefaultButton) << "the form has no default button";
        }
    }
    // The tab control must be kept out of the focus in two ways, by the no-focus style and by
    // having no tab stop, which is why its id is missing from the keyboard order below.
    EXPECT_TRUE(form.Control(1000)->style & style::kNoFocus);
    EXPECT_FALSE(form.Control(1000)->style & style::kTabStop);
    EXPECT_EQ(form.Control(1067)->className, "CCharView");
}

// The order of the controls in the template is the keyboard order, so moving an entry there
// changes how Tab travels. In the character fields an edit alternates with the combo box on its
// row, such as 1057 then 1055, and list 1003 comes before 1001.
TEST(MainFormTemplate, TabStopsFollowTheFormsKeyboardOrder)
{
    const std::vector<int> expected = {
        1015, 1035, 1036, 1052, 1053, 1049, 1039, 1040, 1041, 1042, 1043, 1044, 1045,
        1046, 1047, 1019, 1034, 1048, 1051, 1050, 1062, 1063, 1064, 1069, 1098, 1096,
        1057, 1055, 1058, 1056, 1080, 1059, 1081, 1061, 1082, 1066, 1083, 1071, 1084,
        1073, 1085, 1075, 1077, 1078, 1079, 1092, 1003, 1001, 1002, 1004, 1005, 1006,
        1007, 1008, 1009, 1101, 1102, 1103, 1105, 1109, 1110, 1111, 1112, 1113, 1117};
    std::vector<int> stops;
    for (const DialogControl& c : MainFormTemplate().controls)
        if (c.style & style::kTabStop)
            stops.push_back(c.id);
    // Comparing whole vectors catches a missing stop, an extra one and two that have changed
    // places.
    EXPECT_EQ(stops, expected);
}

TEST(DialogUnits, RoundAsThePlatformDoes)
{
    // With a base of 7 by 15 pixels, four horizontal units make one base width and eight vertical
    // units one base height, so X(n) is n * 7 / 4 and Y(n) is n * 15 / 8, with halves rounded up.
    const DialogUnits units(7, 15);
    EXPECT_EQ(units.X(4), 7);
    EXPECT_EQ(units.X(5), 9); // 8.75
    EXPECT_EQ(units.X(2), 4); // 3.5 rounds up
    EXPECT_EQ(units.Y(8), 15);
    EXPECT_EQ(units.Y(12), 23); // 22.5 rounds up
    EXPECT_EQ(units.Y(3), 6);   // 5.625
    // 785 units give 1373.75, rounded to 1374, and 412 units give 772.5, rounded to 773.
    EXPECT_EQ(units.Size(MainFormTemplate()), QSize(1374, 773));
}

TEST(DialogUnits, ComeFromTheAverageWidthOfTheLettersAndTheFontHeight)
{
    const QFont font = DialogFont(MainFormTemplate());
    EXPECT_EQ(font.pointSize(), 9);
    // The button texts are partly Korean, and NanumGothic is a family that has Hangul glyphs.
    EXPECT_TRUE(font.families().contains("NanumGothic"));
    const QFontMetrics metrics(font);
    const int letters =
        metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const DialogUnits units(font);
    // The string has 52 letters, so this is their average width rounded to the nearest pixel in
    // integer steps. A total of 364 gives 14, then 15 / 2 = 7; a total of 390 gives 15, then 16 /
    // 2 = 8, as the average of 7.5 rounds up.
    EXPECT_EQ(units.BaseX(), (letters / 26 + 1) / 2);
    EXPECT_EQ(units.BaseY(), metrics.height());
    // A base of 2 or less would mean that the letters average under 2.5 pixels, too narrow for a
    // usable font; the formula above would hold even then.
    EXPECT_GT(units.BaseX(), 2);
}

TEST(BuildDialog, PlacesEveryControlByItsDialogUnitsAndNamesIt)
{
    QWidget canvas;
    const DialogTemplate& form = MainFormTemplate();
    // Stays null unless the factory below is called, so the later comparison with the canvas also
    // proves that the custom control was requested.
    QWidget* customParent = nullptr;
    // The factory supplies the widget for a control of a custom class. It must create it under the
    // parent it is handed, which is the canvas itself.
    const DialogWidgets built = BuildDialog(form, &canvas, [&](const DialogControl& c, QWidget* p) {
        EXPECT_EQ(c.className, "CCharView");
        customParent = p;
        return new QWidget(p);
    });
    EXPECT_EQ(customParent, &canvas);
    EXPECT_EQ(canvas.size(), built.units.Size(form));
    EXPECT_EQ(built.controls.size(), std::size(kForm));
    const DialogUnits& u = built.units;
    for (const DialogControl& c : form.controls) {
        if (c.id == kStaticId)
            continue;
        SCOPED_TRACE(c.id);
        QWidget* w = built.Control(c.id);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->objectName(), QString("ctl%1").arg(c.id));
        // In a dialog template the height of a combo box covers its dropped-down list, so it says
        // nothing about the closed box, which is expected to be 12 units high.
        const int height = c.kind == K::ComboBox ? 12 : c.height;
        // Position and size are converted separately, not as two edges. With a base width of 7, x
        // 106 and width 45 become 186 and 79, which ends at 265, whereas the edge at 151 units
        // would convert to 264.
        EXPECT_EQ(w->geometry(), QRect(u.X(c.x), u.Y(c.y), u.X(c.width), u.Y(height)));
        // The search goes through all descendants, so a second widget with the same name fails
        // even when it is nested inside another control.
        EXPECT_EQ(canvas.findChildren<QWidget*>(w->objectName()).size(), 1);
    }
    EXPECT_EQ(built.Get<QPushButton>(1109)->text(), "이미지 정보 적용");
    EXPECT_EQ(built.Get<QLabel>(1068)->text(), "Item");
    EXPECT_NE(built.Get<QTableView>(1003), nullptr);
    EXPECT_NE(built.Get<QComboBox>(1055), nullptr);
    EXPECT_NE(built.Get<DialogTabControl>(1000), nullptr);
    EXPECT_EQ(built.Control(1000)->focusPolicy(), Qt::NoFocus);
    // Only lists that keep their selection visible draw it while unfocused.
    for (int id : {1001, 1002}) {
        // A list hides its unfocused selection by giving the inactive highlight the same colour as
        // its background. Of the two lists here that must hold for 1002 alone, the one without the
        // show-selection style.
        const QPalette p = built.Control(id)->palette();
        EXPECT_EQ(p.color(QPalette::Inactive, QPalette::Highlight) ==
                      p.color(QPalette::Inactive, QPalette::Base),
                  id == 1002)
            << id;
    }
    EXPECT_EQ(built.Get<DialogTabControl>(1000)->TabBar()->focusPolicy(), Qt::NoFocus);
}

// Smaller than the template, the form gives up its empty bottom band first, then the item
// lists give up the rest above the fields, which keep their size; larger, the lists share the
// height and the fields move down by the lists' share.
TEST(BuildDialog, PlacesTheControlsByTheTemplatesLayout)
{
    QWidget canvas;
    const DialogTemplate& form = MainFormTemplate();
    const DialogWidgets built = BuildDialog(form, &canvas);
    const DialogUnits& u = built.units;
    const QSize full = u.Size(form);
    // The canvas has to carry the template's minimum itself, so that a surrounding layout or
    // window can respect it.
    EXPECT_EQ(canvas.minimumSize(), QSize(u.X(form.minWidth), u.Y(form.minHeight)));
    // The bottom band: below the stat summary, the lowest control.
    const int band = full.height() - u.Rect(*form.Control(kStatListId)).bottom() - 1;
    // Without a band the second case would be the same as the first and the order of giving up
    // space would go untested.
    ASSERT_GT(band, 0);
    // rect is where a control stands now, own is its place in the template converted to pixels;
    // the checks below are differences between the two.
    auto rect = [&](int id) { return built.Control(id)->geometry(); };
    auto own = [&](int id) { return u.Rect(*form.Control(id)); };
    const struct
    {
        QSize size;
        // Pixels by which list 1003 changes its height and by which the item fields move down;
        // negative values mean shorter and up.
        int listsBy, fieldsBy;
        // Change in the height of the image list, which takes a smaller share: 8 of the 40 pixels
        // lost, 20 of the 100 gained. Empty means that it is not checked.
        std::optional<int> imageListBy;
    } cases[] = {
        {full, 0, 0, 0},
        {full - QSize(0, band), 0, 0, 0},
        {full - QSize(0, band + 40), -40, -40, -8},
        {full + QSize(300, 100), 60, 60, 20},
        // Below the minimum the controls stay as at the minimum.
        {QSize(100, 100), u.MinimumSize(form).height() - full.height() + band,
         u.MinimumSize(form).height() - full.height() + band, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            QStringLiteral("%1 x %2").arg(c.size.width()).arg(c.size.height()).toStdString());
        // The same dialog is placed again for each size, from small to large and back to small.
        // The expected values are always relative to the template, so a placement that built on
        // the previous one would fail.
        built.Place(c.size);
        EXPECT_EQ(rect(1003).height(), own(1003).height() + c.listsBy);
        EXPECT_EQ(rect(1015).topLeft(), own(1015).topLeft() + QPoint(0, c.fieldsBy));
        // The fields may move but must not stretch, at any of the sizes.
        EXPECT_EQ(rect(1015).size(), own(1015).size());
        EXPECT_EQ(rect(1062).size(), own(1062).size());
        if (c.imageListBy) {
            EXPECT_EQ(rect(kImageListId).height(), own(kImageListId).height() + *c.imageListBy);
        }
        // The width goes to the lists; what stands right of them moves.
        const int dx = std::max(c.size.width(), u.MinimumSize(form).width()) - full.width();
        // dx is measured from the minimum width when the requested one is smaller. It is 0 for the
        // cases that change only the height and 300 for the larger form.
        EXPECT_EQ(rect(1003).width(), own(1003).width() + dx);
        // Only the right edge is compared, so this holds the summary to its distance from the
        // form's right side.
        EXPECT_EQ(rect(kStatListId).right(), own(kStatListId).right() + dx);
    }
}

TEST(BuildDialog, AccessibleNamesComeFromLabelsTextsAndRoles)
{
    QWidget canvas;
    const DialogWidgets built = BuildDialog(MainFormTemplate(), &canvas);
    // The samples cover the different sources: 1015 is named by the label beside it, 1062 by its
    // own text. 1098 must be CharNameK, so that it can be told apart from the item's NameK in
    // 1035.
    const std::pair<int, const char*> names[] = {
        {1015, "No"},          {1035, "NameK"},    {1050, "Magic"},     {1062, "적용"},
        {1003, "All"},         {1009, "Etc"},      {1098, "CharNameK"}, {1057, "WeponIdx"},
        {1055, "WeponName"},   {1101, "CharInfo"}, {1103, "FileName"},  {1117, "Height"},
        {1092, "CharListSave"}};
    for (const auto& [id, name] : names)
        EXPECT_EQ(built.Control(id)->accessibleName(), QString::fromUtf8(name)) << id;
    // A label that belongs to a field is found by "lbl" and the field's id. The buddy link is what
    // ties it to the field in Qt, so it is checked along with the text.
    auto* label = canvas.findChild<QLabel*>("lbl1015");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "No");
    EXPECT_EQ(label->buddy(), built.Control(1015));
    // The table above is a sample; this loop makes sure that no widget in the build order is left
    // without a name.
    for (QWidget* w : built.inOrder)
        EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
}

TEST(BuildDialog, FocusMovesThroughTheTabStopsInTemplateOrder)
{
    QWidget canvas;
    const DialogWidgets built = BuildDialog(MainFormTemplate(), &canvas);
    std::vector<QWidget*> stops;
    for (const DialogControl& c : MainFormTemplate().controls)
        if (c.style & style::kTabStop)
            stops.push_back(built.Control(c.id));
    // Each stop is compared with its successor. Writing the bound as i + 1 keeps the unsigned
    // arithmetic from wrapping if there are no stops, and the step from the last stop back to the
    // first is not checked.
    for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
        // Skip what lies between (focus proxies, labels) that never takes the focus.
        QWidget* next = stops[i]->nextInFocusChain();
        // Qt's focus chain is a ring of widgets that also holds those the Tab key passes over, so
        // the walk goes on to the next one that accepts Tab. It needs at least one such widget to
        // come to an end.
        while (next->focusPolicy() == Qt::NoFocus || !(next->focusPolicy() & Qt::TabFocus))
            next = next->nextInFocusChain();
        EXPECT_EQ(next, stops[i + 1]) << stops[i]->objectName().toStdString();
    }
}

// Holds the two tables to the template in both directions: their ids must exist there and appear
// once per table, and each control must then be in exactly the tables its kind calls for.
TEST(FormBindings, EveryEditAndComboIsBoundOnceAndEveryButtonAndListRouted)
{
    const DialogTemplate& form = MainFormTemplate();
    std::set<int> bound;
    for (const FieldBinding& b : FieldBindings()) {
        ASSERT_NE(form.Control(b.id), nullptr) << b.id;
        EXPECT_TRUE(bound.insert(b.id).second) << b.id << " bound twice";
        const ControlKind kind = form.Control(b.id)->kind;
        // Two kinds of binding are for combo boxes; any other kind has to sit on an edit.
        const bool combo = b.kind == FieldKind::ItemCombo || b.kind == FieldKind::SlotCombo;
        EXPECT_EQ(kind, combo ? K::ComboBox : K::Edit) << b.id;
    }
    std::set<int> routed;
    for (const Route& r : Routes()) {
        ASSERT_NE(form.Control(r.id), nullptr) << r.id;
        EXPECT_TRUE(routed.insert(r.id).second) << r.id << " routed twice";
    }
    for (const DialogControl& c : form.controls) {
        SCOPED_TRACE(c.id);
        const bool field = c.kind == K::Edit || c.kind == K::ComboBox;
        // The stat summary is only shown.
        const bool acts = c.kind == K::PushButton || c.kind == K::TabControl ||
                          (c.kind == K::ListView && c.id != kStatListId);
        // Expecting 0 for the rest matters as much as the 1: a binding on a button or list would
        // fail here.
        EXPECT_EQ(bound.count(c.id), field ? 1u : 0u);
        // These combo boxes are in both tables, being fields that also trigger an action when
        // chosen from. 1055 is bound and routed, while 1052 is bound only.
        const std::set<int> equipment = {1055, 1056, 1059, 1061, 1066, 1071, 1073, 1075};
        // The conditional binds more loosely than ||, so this reads as one route if the control
        // acts or is an equipment combo, otherwise none.
        EXPECT_EQ(routed.count(c.id), acts || equipment.count(c.id) ? 1u : 0u);
    }
}

} // namespace
} // namespace velmora
