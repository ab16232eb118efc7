/*
 * Runs the whole application on a scratch copy of the samples and plays the user's part in its
 * dialogs. The constructor copies the samples, then points the working directory, XDG_DATA_HOME
 * and the QSettings paths into that copy; these are process-wide, so the destructor stops the
 * application before it puts the directory and the variable back. Start hands the application the
 * scripted dialogs and the recording sink, so a test sets its answers before it triggers a command
 * and reads the counters afterwards. StartWithBoxes passes no sink, and a timer records and
 * accepts the message boxes instead.
 */
#include "app_fixture.h"

#include "app/app_settings.h"
#include "app/excel_sheet_select.h"
#include "form/db_main_view.h"
#include "session/editor_session.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>

void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace velmora::app::test {

std::optional<QString> ScriptedDialogs::OpenWorkbookPath(QWidget*)
{
    ++pathAsks;
    if (paths.empty())
        return std::nullopt;
    const QString path = paths.front();
    paths.pop_front();
    // An empty entry is used up by its cancellation: with {"", "a.xlsx"} the first ask is
    // cancelled and the second gets a.xlsx.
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

bool ScriptedDialogs::AskOpenReadOnly(QWidget*, const QString&, const QString& reason)
{
    ++readOnlyAsks;
    readOnlyReason = reason;
    return readOnly;
}

AppTest::AppTest()
{
    std::filesystem::copy(VELMORA_SAMPLES_DIR, dir.path(),
                          std::filesystem::copy_options::recursive);
    // The copy keeps permission bits, so samples that are read-only at their source could not be
    // overwritten by a test.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
    previousDir = std::filesystem::current_path();
    std::filesystem::current_path(Tool());
    // The desktop's recent documents too (recently-used.xbel under the data folder).
    previousDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(QString::fromStdString(DataHome().string())));
    const QString settingsDir = QString::fromStdString((dir.path() / "settings").string());
    // setPath does not reach QSettings objects that exist already, so it comes before the language
    // is set.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir);
    // The texts the tests expect are the Korean ones, whatever the system language.
    QCoreApplication::setOrganizationName(settings::Organisation());
    QCoreApplication::setApplicationName(settings::Application());
    settings::SetInterfaceLanguage(settings::InterfaceLanguage::Korean);
}

AppTest::~AppTest()
{
    Stop();
    // A null array means the variable was not set at all, which differs from set but empty.
    if (previousDataHome.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", previousDataHome);
    // If the scratch folder went while still the working directory, current_path() in the next
    // constructor would fail.
    std::filesystem::current_path(previousDir);
}

CVelmoraApp& AppTest::Start(const StartOptions& options)
{
    Stop();
    app = std::make_unique<CVelmoraApp>(&dialogs, &messages);
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failed start is recorded
    // and the test goes on.
    EXPECT_TRUE(app->InitInstance(options));
    return *app;
}

void AppTest::Stop()
{
    if (!app)
        return;
    if (app->MainFrame()) {
        // Replaces the test's own answer, since a leftover Cancel would keep the window open and
        // Save would write files.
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
        // While no sheet is chosen OK is disabled, so the click does nothing and result() is still
        // Rejected.
        QTest::mouseClick(select.OkButton(), Qt::LeftButton);
        return select.result();
    };
}

QString AppTest::CopyWorkbook(const std::string& name, const std::string& as)
{
    const auto target = Tool() / (as.empty() ? name : as);
    std::filesystem::copy_file(VELMORA_TEST_DATA_DIR "/workbook/" + name, target,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(target, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    return QString::fromStdString(target.string());
}

void AppTest::ApplyWeapon(int row, ItemColumn column, std::u16string_view text)
{
    auto* form = qobject_cast<CDBMainView*>(Frame().View());
    ASSERT_NE(form, nullptr);
    form->Run([&] {
        ItemEditor& items = Session().items;
        items.OnItemTabChanging();
        items.OnItemTabChanged(int(ItemCategory::Weapon));
        // Loads the row into the fields; it must follow the tab change, as `row` counts within the
        // Weapon tab.
        items.OnItemDblClk(row);
        items.SetFieldText(int(column), std::u16string(text));
        items.ApplyItem();
    });
}

void BoxesTest::StartWithBoxes(settings::InterfaceLanguage language, const StartOptions& options)
{
    Stop();
    settings::SetInterfaceLanguage(language);
    app = std::make_unique<CVelmoraApp>(&dialogs, nullptr);
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [this] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                boxes.append(box->windowTitle() + u'\n' + box->text());
                box->accept();
            }
    });
    // Started before InitInstance, because a modal box shown there returns only once the timer,
    // firing in the box's own event loop, accepts it.
    poll.start();
    EXPECT_TRUE(app->InitInstance(options));
}

BoxesTest::~BoxesTest()
{
    // Left to ~AppTest, this would run after `poll` is destroyed, with nothing to accept a box
    // shown on closing.
    Stop();
    settings::SetInterfaceLanguage(settings::InterfaceLanguage::Korean);
}

QString BoxesTest::Status() const
{
    return app->MainFrame()->MessagePane()->text();
}

} // namespace velmora::app::test
