/*
 * Backs the form tests: it builds a scratch copy of the game data, opens the main form on it and
 * acts on its widgets with synthesized mouse and key events. The constructor makes the folder,
 * Start builds the form, and Import opens the copied workbook in it. The helpers after these go
 * through view, so a test calls Start first.
 */
#include "form/form_fixture.h"

#include "common/text.h"
#include "form/form_bindings.h"
#include "workbook/hosts/builtin_hosts.h"
#include "workbook/workbook_link.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QTabBar>
#include <QTest>

namespace velmora {
// Sits in Message's own namespace because GoogleTest finds it by argument-dependent lookup.
void PrintTo(const Message& message, std::ostream* out)
{
    *out << ToUtf8(message.caption) << ": " << ToUtf8(message.text);
}
} // namespace velmora

namespace velmora::test {

namespace fs = std::filesystem;

FormTest::FormTest()
{
    RegisterBuiltInHosts();
    tool = MakeGameFolder(dir.path());
}

FormTest::~FormTest()
{
    // Members die only after this body, so without the reset the form would outlive the link it
    // was built on.
    view.reset();
    WorkbookLink::Instance().Quit();
    WorkbookLink::DestroyInstance();
}

fs::path FormTest::MakeGameFolder(const fs::path& root, bool withCharacterList)
{
    const fs::path folder = root / "Tool";
    fs::create_directories(folder);
    // The sample game's assets: every image strip loads without a message.
    const fs::path sample = fs::path(VELMORA_TEST_DATA_DIR) / "../../samples";
    fs::copy(sample / "Data", root / "Data", fs::copy_options::recursive);
    // copy_file throws when the target exists, so a root can be filled only once.
    fs::copy_file(sample / "Tool/AnimationList.vkal", folder / "AnimationList.vkal");
    if (withCharacterList)
        fs::copy_file(DataPath("fixtures/CharList.vkls"), folder / "CharList.vkls");
    fs::copy_file(DataPath("items/items-openpyxl.xlsx"), folder / "Items.xlsx");
    // A copy can take a read-only mode from its source; add leaves the other permission bits
    // alone.
    for (const auto& entry : fs::recursive_directory_iterator(root))
        fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
    return folder;
}

void FormTest::Start(const fs::path& folder)
{
    // Assignment alone would build the new form while the old one still lived.
    view.reset();
    view = std::make_unique<CDBMainView>(WorkbookLink::Instance(), &messages, folder);
    view->OnInitialUpdate();
    // The template's size, at which every control is where the template puts it.
    view->resize(view->sizeHint());
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
}

void FormTest::Import()
{
    // Reads from tool, even when Start was given another folder.
    view->Session().commands.StartExcelOpen(FromUtf8((tool / "Items.xlsx").string()));
    ASSERT_TRUE(view->FinishExcelOpen(0));
}

void FormTest::Click(int buttonId)
{
    QTest::mouseClick(view->Get<QPushButton>(buttonId), Qt::LeftButton);
}

namespace {

QPoint RowPoint(QTableView* list, int row)
{
    // Without rows the null QRect has bottom -1, giving the point (5, 9). This branch does not
    // scroll.
    if (row < 0) {
        const int rows = list->model()->rowCount();
        const QRect last = rows ? list->visualRect(list->model()->index(rows - 1, 0)) : QRect();
        return {5, last.bottom() + 10};
    }
    // Scrolling comes first because visualRect depends on the scroll position.
    list->scrollTo(list->model()->index(row, 0));
    return list->visualRect(list->model()->index(row, 0)).center();
}

} // namespace

void FormTest::DoubleClick(int listId, int row)
{
    QTableView* list = List(listId);
    const QPoint at = RowPoint(list, row);
    // As a person does it: the first click selects, the second is the double-click.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

void FormTest::ClickRow(int listId, int row)
{
    QTableView* list = List(listId);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, RowPoint(list, row));
}

void FormTest::ClickTab(int tab)
{
    QTabBar* bar = view->Get<DialogTabControl>(kTabControlId)->TabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
}

void FormTest::Type(int editId, const QString& text)
{
    QLineEdit* edit = Edit(editId);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    // Hangul comes through the input method, which offscreen Qt has not: inserted whole.
    bool ascii = true;
    // One character from 0x80 up sends the whole text through insert; "Ring" goes key by key, and
    // an empty text just leaves the field cleared.
    for (QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii)
        QTest::keyClicks(edit, text);
    else
        edit->insert(text);
}

void FormTest::PressEnter(QWidget* target)
{
    target->setFocus();
    QTest::keyClick(target, Qt::Key_Return);
}

void FormTest::PickFromList(int comboId, int entry)
{
    QComboBox* combo = Combo(comboId);
    combo->showPopup();
    QAbstractItemView* list = combo->view();
    // This only moves the highlight in the open list; the Return commits the entry.
    list->setCurrentIndex(combo->model()->index(entry, 0));
    QTest::keyClick(list, Qt::Key_Return);
    // The close-up is reported once the choice has been made.
    QApplication::processEvents();
}

QString FormTest::Cell(int listId, int row, int column) const
{
    auto* model = List(listId)->model();
    return model->data(model->index(row, column)).toString();
}

int FormTest::Rows(int listId) const
{
    // Counts model rows, so rows the view hides are included.
    return List(listId)->model()->rowCount();
}

} // namespace velmora::test
