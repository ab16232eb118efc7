// "변경 내용": the session's changes since the workbook was opened or saved, and against a
// workbook chosen to compare with, item by item.
#include "app_fixture.h"

#include "app/frame_extras.h"
#include "app/frame_resources.h"
#include "common/text.h"
#include "form/changes_panel.h"
#include "form/db_main_view.h"
#include "session/editor_session.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <sys/stat.h>

namespace velmora::app::test {
namespace {

namespace fs = std::filesystem;

class ChangesPanelTest : public AppTest
{
protected:
    CChangesPanel& Panel() { return *Frame().findChild<FrameExtras*>()->ChangesPanel(); }
    CDBMainView& Form() { return *qobject_cast<CDBMainView*>(Frame().View()); }
    // Each record line of the tree as "table/kind/key/name", its fields as "field: old > new".
    std::vector<std::string> Lines()
    {
        std::vector<std::string> lines;
        QTreeWidget& tree = *Panel().Tree();
        for (int t = 0; t < tree.topLevelItemCount(); ++t) {
            QTreeWidgetItem* table = tree.topLevelItem(t);
            for (int r = 0; r < table->childCount(); ++r) {
                QTreeWidgetItem* record = table->child(r);
                lines.push_back((table->text(0) + "/" + record->text(0) + "/" + record->text(1) +
                                 "/" + record->text(2))
                                    .toStdString());
                // The fields of a changed record; those of an added or removed one are all.
                for (int f = 0; record->isExpanded() && f < record->childCount(); ++f)
                    lines.push_back(("  " + record->child(f)->text(3) + ": " +
                                     record->child(f)->text(4) + " > " + record->child(f)->text(5))
                                        .toStdString());
            }
        }
        return lines;
    }
};

TEST_F(ChangesPanelTest, ShowsTheSessionsChangesItemByItemUntilTheyAreSaved)
{
    Start({Workbook(), QStringLiteral("1"), std::nullopt});
    EXPECT_FALSE(Panel().isVisible());
    QAction* toggle = Frame().findChild<QAction*>("viewChangesPanel");
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->text(), QStringLiteral("변경 내용(&D)"));
    toggle->trigger();
    ASSERT_TRUE(Panel().isVisible());
    EXPECT_TRUE(Panel().Summary()->text().contains(QStringLiteral("차이가 없습니다")))
        << Panel().Summary()->text().toStdString();
    EXPECT_TRUE(Lines().empty());

    Form().Run([&] {
        Session().items.OnItemDblClk(1);
        Session().items.fields[std::size_t(ItemColumn::Atk)].text = u"99";
        Session().items.ApplyItem();
        Session().items.fields[std::size_t(ItemColumn::No)].text = u"1999";
        Session().items.AddItem();
        Session().items.OnItemDblClk(2);
        Session().items.DeleteItem();
    });
    EXPECT_EQ(Lines(), (std::vector<std::string>{"아이템/변경/1002/강철 장검", "  Atk: 18 > 99",
                                             "아이템/추가/1999/강철 장검", "아이템/삭제/1003/거인의 대검"}));
    EXPECT_TRUE(Panel().Summary()->text().contains(QStringLiteral("변경 1, 추가 1, 삭제 1")))
        << Panel().Summary()->text().toStdString();

    Frame().Action(cmd::kExcelSave)->trigger();
    EXPECT_TRUE(Lines().empty()) << "saved: nothing changed since";
}

TEST_F(ChangesPanelTest, ComparesWithAWorkbookChosenAndBack)
{
    // The sample as it was, kept beside the one the session edits and saves.
    fs::copy_file(Tool() / "Items.xlsx", Tool() / "Before.xlsx");
    Start({Workbook(), QStringLiteral("1"), std::nullopt});
    Frame().findChild<QAction*>("viewChangesPanel")->trigger();
    Form().Run([&] {
        Session().items.OnItemDblClk(1);
        Session().items.fields[std::size_t(ItemColumn::NameE)].text = u"Rusty Sword";
        Session().items.ApplyItem();
    });
    Frame().Action(cmd::kExcelSave)->trigger();
    ASSERT_TRUE(Lines().empty());

    dialogs.paths = {QString::fromStdString((Tool() / "Before.xlsx").string())};
    Panel().ChooseButton()->click();
    ASSERT_TRUE(messages.messages.empty()) << ToUtf8(messages.messages[0].text);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"아이템/변경/1002/강철 장검",
                                             "  NameE: Steel Longsword > Rusty Sword"}));
    EXPECT_TRUE(Panel().Summary()->text().contains(QStringLiteral("Before.xlsx")));
    // Kept up as the session goes on.
    Form().Run([&] {
        Session().items.OnItemDblClk(1);
        Session().items.fields[std::size_t(ItemColumn::NameE)].text = u"Steel Longsword";
        Session().items.ApplyItem();
    });
    EXPECT_TRUE(Lines().empty());
    Panel().SavedButton()->click();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"아이템/변경/1002/강철 장검",
                                             "  NameE: Rusty Sword > Steel Longsword"}));

    // A file that is no workbook is told; the comparison stays as it was.
    fs::copy_file(Tool() / "CharList.vkls", Tool() / "Broken.xlsx");
    dialogs.paths = {QString::fromStdString((Tool() / "Broken.xlsx").string())};
    messages.messages.clear();
    Panel().ChooseButton()->click();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].caption, u"변경 내용");
    EXPECT_EQ(Lines().size(), 2u);
    EXPECT_TRUE(Session().items.HoldsImportedSheet()) << "the session's workbook stays open";

    // A named pipe of a workbook's name is refused at once, never waited on.
    ASSERT_EQ(::mkfifo((Tool() / "Pipe.xlsx").c_str(), 0600), 0);
    dialogs.paths = {QString::fromStdString((Tool() / "Pipe.xlsx").string())};
    messages.messages.clear();
    Panel().ChooseButton()->click();
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(Lines().size(), 2u);
}

} // namespace
} // namespace velmora::app::test
