// The check panel on the data check's game folder (tests/data/check): the findings of the
// workbook the form imported, checked again after each operation, and a double-click on one
// showing the item, character or image row it names.
#include "form/form_fixture.h"

#include "common/text.h"
#include "form/check_panel.h"
#include "form/form_bindings.h"
#include "form/item_finder.h"
#include "items/item_table.h"
#include "preview/texture.h"

#include <QLabel>
#include <QTest>

namespace velmora::test {
namespace {

namespace fs = std::filesystem;

constexpr int kAllList = 1003;
constexpr int kNameKEdit = 1035;
constexpr int kCharNameKEdit = 1098;
constexpr int kImageFileEdit = 1103;

// Runs the form on a private copy of the check folder, so that edits and saves stay out of the
// test data, and opens a panel on the form's view. TearDown destroys the panel while the rest of
// the fixture, the folder included, still exists.
class CheckPanelTest : public FormTest
{
protected:
    void SetUp() override
    {
        fs::copy(DataPath("check"), game.path(), fs::copy_options::recursive);
        // The copy takes over the permissions of its source, so files from a read-only source tree
        // could not be written. Only the owner's write bit is added.
        for (const auto& entry : fs::recursive_directory_iterator(game.path()))
            fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
        tool = game.path() / "Tool";
        Start(tool);
        panel = std::make_unique<CCheckPanel>(*view);
        panel->show();
    }
    void TearDown() override { panel.reset(); }

    // The row of the panel whose place column reads place.
    int RowAt(const QString& place) const
    {
        // The first match wins. A miss records a failure that does not stop the test, so the
        // caller goes on with -1.
        auto* model = panel->List()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->data(model->index(row, 1)).toString() == place)
                return row;
        ADD_FAILURE() << "no finding at " << place.toStdString();
        return -1;
    }
    QString PanelCell(int row, int column) const
    {
        auto* model = panel->List()->model();
        return model->data(model->index(row, column)).toString();
    }
    void DoubleClickFinding(int row)
    {
        QTableView* list = panel->List();
        const QModelIndex at = list->model()->index(row, 1);
        // Scrolling has to come before visualRect, which gives viewport coordinates: the centre of
        // a row out of view would lie outside the viewport and the clicks would miss it.
        list->scrollTo(at);
        const QPoint point = list->visualRect(at).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, point);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, point);
    }

    TempDir game;
    std::unique_ptr<CCheckPanel> panel;
};

TEST_F(CheckPanelTest, ListsTheFindingsOfTheImportedWorkbookWithTheirPlaces)
{
    EXPECT_EQ(panel->objectName(), "CheckPanel");
    EXPECT_FALSE(panel->accessibleName().isEmpty());
    // Before an import there are no findings, and the summary says that opening an Excel file
    // starts the check.
    EXPECT_EQ(panel->List()->model()->rowCount(), 0);
    EXPECT_EQ(panel->Summary()->text(), QString::fromUtf16(u"엑셀 파일을 열면 검사합니다."));

    Import();
    // What the check library finds on the same tables, row for row.
    CheckInput input;
    // The input points at the session's own tables, so this has to follow Import, and the direct
    // check sees the same rows as the panel.
    input.items = &view->Session().items.All();
    input.images = &view->Session().images.imageTable;
    input.characters = &view->Session().characters.Characters();
    input.workDir = tool;
    const auto expected = DataChecker(ReadImageSize).Check(input);
    // Both size checks are fatal because the loop below indexes the findings and the model by the
    // expected count.
    ASSERT_EQ(panel->Findings().size(), expected.size());
    ASSERT_EQ(panel->List()->model()->rowCount(), int(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(panel->Findings()[i].kind, expected[i].kind) << i;
        EXPECT_EQ(PanelCell(int(i), 1).toStdString(),
                  FindingPlace(expected[i], u"Items", u"Images"))
            << i;
        EXPECT_EQ(PanelCell(int(i), 2).toStdString(), expected[i].what) << i;
    }
    // One known error and one known warning are also checked by their shown text, as the loop
    // above compares place, kind and message but not severity. Column 3 shows 9 for the cell F7.
    const int row = RowAt("Items!F7");
    EXPECT_EQ(PanelCell(row, 0), QString::fromUtf16(u"오류"));
    EXPECT_EQ(PanelCell(row, 3), "9");
    EXPECT_EQ(PanelCell(RowAt("Images!D9"), 0), QString::fromUtf16(u"경고"));
    int errors = 0;
    for (const auto& f : expected)
        errors += f.severity == CheckSeverity::Error;
    // Whatever is not an error is counted as a warning: 7 findings with 3 errors would read as 3
    // errors and 4 warnings.
    EXPECT_EQ(
        panel->Summary()->text(),
        QString::fromUtf16(u"오류 %1개, 경고 %2개").arg(errors).arg(int(expected.size()) - errors));
}

TEST_F(CheckPanelTest, ADoubleClickShowsTheItemOnTheAllTabAndAFixIsCheckedAtOnce)
{
    Import();
    // Starting on another tab makes the double-click prove that it switches to All.
    ClickTab(int(ItemCategory::Weapon));
    // A search that hides the row must not keep it out of sight.
    view->Finder()->setText("zzz");
    view->Finder()->ApplyFilter();

    // Row 6 of the sheet has no NameK: All row 4.
    DoubleClickFinding(RowAt("Items!B6"));
    EXPECT_EQ(view->Session().items.currentTab, int(ItemCategory::All));
    EXPECT_TRUE(List(kAllList)->isVisible());
    EXPECT_EQ(view->Session().items.selectedItemRow, 4);
    EXPECT_EQ(view->Session().items.All().FirstSelectedRow(), 4);
    EXPECT_EQ(List(kAllList)->currentIndex().row(), 4);
    EXPECT_FALSE(List(kAllList)->isRowHidden(4));
    EXPECT_TRUE(List(kAllList)->hasFocus());
    EXPECT_EQ(Edit(1015)->text(),
              QString::fromStdU16String(view->Session().items.All().Cell(4, 0)));
    EXPECT_TRUE(Edit(kNameKEdit)->text().isEmpty());

    // Filling the field in removes the finding with the Apply that writes it.
    const std::size_t before = panel->Findings().size();
    Type(kNameKEdit, "Named");
    Click(1062);
    EXPECT_EQ(panel->Findings().size(), before - 1);
    // The count alone could drop for another reason, so this also checks that no empty NameK
    // finding is left.
    for (const auto& f : panel->Findings())
        EXPECT_FALSE(f.kind == CheckKind::EmptyField && f.column == int(ItemColumn::NameK));
}

TEST_F(CheckPanelTest, ADoubleClickShowsTheCharacterOrTheImageRowNamed)
{
    Import();
    // The place text counts characters from 1, the table from 0, so row 1 here is index 0.
    DoubleClickFinding(RowAt("CharList.vkls row 1, Pants"));
    EXPECT_EQ(view->Session().characters.selectedCharacterRow, 0);
    EXPECT_EQ(view->Session().characters.Characters().FirstSelectedRow(), 0);
    EXPECT_EQ(Edit(kCharNameKEdit)->text(),
              QString::fromStdU16String(view->Session().characters.Characters().Cell(0, 1)));
    EXPECT_FALSE(Edit(kCharNameKEdit)->text().isEmpty());

    DoubleClickFinding(RowAt("Images!B4"));
    // Sheet row 4 is image row 2, the same offset of two as between sheet row 6 and item row 4.
    EXPECT_EQ(view->Session().images.selectedImageRow, 2);
    EXPECT_EQ(view->Session().images.imageTable.FirstSelectedRow(), 2);
    EXPECT_EQ(Edit(kImageFileEdit)->text(), "missing.png");

    // A texture list entry names no row: nothing changes.
    const int texture = RowAt("../Data/TextureList.txt");
    EXPECT_FALSE(panel->ShowFinding(texture));
    // Row 2 is still selected from the double-click above.
    EXPECT_EQ(view->Session().images.selectedImageRow, 2);
}

TEST_F(CheckPanelTest, AHiddenPanelIsCurrentOnceShownAgain)
{
    // The same fix as in the item test, made while the panel is hidden. The count is read only
    // after show, so the panel may check again at the edit or when it reappears.
    Import();
    const std::size_t before = panel->Findings().size();
    panel->hide();
    DoubleClick(kAllList, 4);
    Type(kNameKEdit, "Named");
    Click(1062);
    panel->show();
    EXPECT_EQ(panel->Findings().size(), before - 1);
}

} // namespace
} // namespace velmora::test
