// The main form on a scratch game folder (Tool/ with the data files and a copy of a fixture
// workbook, Data/ with the image strips), driven through its widgets with messages recorded.
#pragma once

#include "form/db_main_view.h"
#include "support/test_support.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace velmora {
// Messages print as CAPTION: TEXT in failures.
void PrintTo(const Message& message, std::ostream* out);
} // namespace velmora

namespace velmora::test {

class FormTest : public ::testing::Test
{
public:
    FormTest();
    ~FormTest() override;

    // Tool/ and Data/ under root, with CharList.vkls when asked; the workbook copied as
    // Tool/Items.xlsx. Returns Tool/.
    static std::filesystem::path MakeGameFolder(const std::filesystem::path& root,
                                                bool withCharacterList = true);
    // A new form on folder, through its start-up.
    void Start(const std::filesystem::path& folder);
    // The Excel open command on Tool/Items.xlsx, sheet 1.
    void Import();

    QTableView* List(int id) const { return view->Get<QTableView>(id); }
    QLineEdit* Edit(int id) const { return view->Get<QLineEdit>(id); }
    QComboBox* Combo(int id) const { return view->Get<QComboBox>(id); }
    void Click(int buttonId);
    // A double-click on the row's first cell; -1 below the last row.
    void DoubleClick(int listId, int row);
    // A plain click on a row (it becomes the one selected row).
    void ClickRow(int listId, int row);
    void ClickTab(int tab);
    void Type(int editId, const QString& text);
    void PressEnter(QWidget* target);
    // Chooses entry of an equipment combo in its drop-down list, by keyboard.
    void PickFromList(int comboId, int entry);
    QString Cell(int listId, int row, int column) const;
    int Rows(int listId) const;

    TempDir dir;
    std::filesystem::path tool;
    RecordingMessageSink messages;
    std::unique_ptr<CDBMainView> view;
};

} // namespace velmora::test
