#include "app_fixture.h"

#include "app/excel_sheet_select.h"

#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QSettings>
#include <QTest>

namespace velmora::app::test {

std::optional<QString> ScriptedDialogs::OpenWorkbookPath(QWidget*)
{
    ++pathAsks;
    if (paths.empty())
        return std::nullopt;
    const QString path = paths.front();
    paths.pop_front();
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

int ScriptedDialogs::RunModal(QDialog& dialog)
{
    ++modalRuns;
    if (modal)
        return modal(dialog);
    return QDialog::Rejected;
}

UnsavedAnswer ScriptedDialogs::AskUnsavedWork(QWidget*, const QString& what)
{
    ++unsavedAsks;
    unsavedWhat = what;
    return unsaved;
}

bool ScriptedDialogs::AskOverwriteChangedFile(QWidget*, const QString&, const QString&)
{
    ++overwriteAsks;
    return overwrite;
}

AppTest::AppTest()
{
    std::filesystem::copy(VELMORA_SAMPLES_DIR, dir.path(),
                          std::filesystem::copy_options::recursive);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
    previousDir = std::filesystem::current_path();
    std::filesystem::current_path(Tool());
    const QString settingsDir = QString::fromStdString((dir.path() / "settings").string());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir);
}

AppTest::~AppTest()
{
    Stop();
    std::filesystem::current_path(previousDir);
}

CVelmoraApp& AppTest::Start(const StartOptions& options)
{
    Stop();
    app = std::make_unique<CVelmoraApp>(&dialogs, &messages);
    EXPECT_TRUE(app->InitInstance(options));
    return *app;
}

void AppTest::Stop()
{
    if (!app)
        return;
    if (app->MainFrame()) {
        dialogs.unsaved = UnsavedAnswer::Discard;
        app->MainFrame()->close();
    }
    app.reset();
}

QString AppTest::Workbook() const
{
    return QString::fromStdString((Tool() / "Items.xlsx").string());
}

void AppTest::AnswerSheet(int choice)
{
    dialogs.modal = [choice](QDialog& dialog) {
        auto& select = dynamic_cast<CExcelSheetSelect&>(dialog);
        select.show();
        if (choice >= 0)
            select.SheetList()->setCurrentIndex(choice);
        QTest::mouseClick(select.OkButton(), Qt::LeftButton);
        return select.result();
    };
}

} // namespace velmora::app::test
