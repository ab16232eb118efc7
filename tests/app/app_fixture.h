// The application on a fresh copy of the sample game folder, its settings in a scratch
// folder, every dialog answered by the test and every message recorded.
#pragma once

#include "app/velmora_app.h"
#include "items/item_table.h"
#include "support/test_support.h"

#include <QByteArray>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

// Texts print as text in failures.
void PrintTo(const QString& text, std::ostream* out);

namespace velmora::app::test {

using velmora::test::TempDir;

class ScriptedDialogs : public FrameDialogs
{
public:
    std::optional<QString> OpenWorkbookPath(QWidget*) override;
    int RunModal(QDialog& dialog) override;
    UnsavedAnswer AskUnsavedWork(QWidget*, const QString& what) override;
    bool AskOverwriteChangedFile(QWidget*, const QString& file, const QString& reason) override;
    bool AskOpenReadOnly(QWidget*, const QString& file, const QString& reason) override;

    // Answers of the open-file dialog in turn; an empty one or none left: cancelled.
    std::deque<QString> paths;
    int pathAsks = 0;
    // What a modal dialog does while shown; by default it is cancelled.
    std::function<int(QDialog&)> modal;
    int modalRuns = 0;
    UnsavedAnswer unsaved = UnsavedAnswer::Discard;
    int unsavedAsks = 0;
    QString unsavedWhat;
    bool overwrite = false;
    int overwriteAsks = 0;
    bool readOnly = false;
    int readOnlyAsks = 0;
    QString readOnlyReason;
};

class AppTest : public ::testing::Test
{
protected:
    AppTest();
    ~AppTest() override;

    // A new application (as after a restart) that has started up.
    CVelmoraApp& Start(const StartOptions& options = {});
    // Closes the window (unsaved work discarded) and ends the application.
    void Stop();
    CMainFrame& Frame() { return *app->MainFrame(); }
    EditorSession& Session() { return Frame().Session(); }
    std::filesystem::path Tool() const { return dir.path() / "Tool"; }
    // The user's data folder, where the desktop's recent documents are.
    std::filesystem::path DataHome() const { return dir.path() / "data"; }
    QString Workbook() const;
    // The sheet dialog answers OK on position `choice` (-1: untouched).
    void AnswerSheet(int choice);
    // tests/data/workbook/<name> into the tool folder (as `as` when given); its path.
    QString CopyWorkbook(const std::string& name, const std::string& as = {});
    // Apply of one field of weapon row `row`, run as the form's own button runs it.
    void ApplyWeapon(int row, ItemColumn column, std::u16string_view text);

    TempDir dir;
    std::filesystem::path previousDir;
    QByteArray previousDataHome;
    ScriptedDialogs dialogs;
    RecordingMessageSink messages;
    std::unique_ptr<CVelmoraApp> app;
};

// The application with its own message boxes (in the language given), each recorded as
// "CAPTION\nTEXT" and closed as it comes.
class BoxesTest : public AppTest
{
protected:
    ~BoxesTest() override;
    void StartWithBoxes(settings::InterfaceLanguage language, const StartOptions& options = {});
    QString Status() const;

    QStringList boxes;
    QTimer poll;
};

} // namespace velmora::app::test
