// The application object: start-up in order, the idle pass that draws the preview, the command
// line, and the screenshot of the main window.
#pragma once

#include "app/frame_dialogs.h"
#include "app/main_frame.h"
#include "preview/widget/message_box_sink.h"

#include "app/app_settings.h"

#include <QObject>
#include <QSize>
#include <QStringList>
#include <QTimer>
#include <QTranslator>

#include <functional>
#include <memory>
#include <optional>

namespace velmora::app {

// velmora [--in-workbook-folder] [--size WxH] [WORKBOOK [--sheet N|NAME] [--item ROW]]
// velmora --screenshot FILE.png [--size WxH] [WORKBOOK …]
struct StartOptions
{
    std::optional<QString> workbook;
    std::optional<QString> sheet;
    std::optional<QString> screenshot;
    // Row of the All tab shown after the import, as a double-click shows it.
    std::optional<int> item = std::nullopt;
    // The tool's folder is the workbook's (without one, that of the workbook opened last), not
    // the working directory: a start from the desktop's menu or file manager.
    bool inWorkbookFolder = false;
    // The window's size in logical pixels instead of the one it had last (a screenshot: the
    // whole form's).
    std::optional<QSize> size = std::nullopt;
};
// The folder --in-workbook-folder works in; empty: the working directory stays.
QString WorkbookFolder(const std::optional<QString>& workbook);
// No options and a message in error when the arguments (without the program name) are wrong.
std::optional<StartOptions> ParseCommandLine(const QStringList& arguments, QString& error);

// The translators of the interface language, installed for as long as this lives; the language
// is the one of the start: widgets keep the texts they were built with.
class InterfaceTranslators
{
public:
    InterfaceTranslators() = default;
    InterfaceTranslators(const InterfaceTranslators&) = delete;
    InterfaceTranslators& operator=(const InterfaceTranslators&) = delete;
    ~InterfaceTranslators();
    void Install(settings::InterfaceLanguage language);

private:
    QTranslator velmora_;
    QTranslator qt_;
};

class CVelmoraApp : public QObject
{
    Q_OBJECT

public:
    // Null dialogs and messages: the real dialogs and message boxes.
    explicit CVelmoraApp(FrameDialogs* dialogs = nullptr, MessageSink* messages = nullptr);
    ~CVelmoraApp() override;

    // The automation layer's start in OLE's place; a test makes it fail.
    std::function<bool()> initAutomation;

    // Start-up; false when the application is to end at once.
    bool InitInstance(const StartOptions& options = {});
    // One idle pass: a preview frame; true while the window runs.
    bool OnIdle();
    void StartIdle();
    void StopIdle();
    bool IdleRunning() const { return idle_.isActive(); }

    CMainFrame* MainFrame() const { return frame_.get(); }
    // Whether the workbook of the command line was not imported (its message was shown).
    bool StartImportFailed() const { return startImportFailed_; }
    // The main window rendered into a PNG; false when it cannot be written.
    bool WriteScreenshot(const QString& file);

private:
    WindowDialogs windowDialogs_;
    velmora::MessageBoxSink boxes_;
    InterfaceTranslators translators_;
    FrameDialogs& dialogs_;
    MessageSink& messages_;
    std::unique_ptr<CMainFrame> frame_;
    QTimer idle_;
    bool automationStarted_ = false;
    bool startImportFailed_ = false;
    std::optional<QSize> size_;
};

// main(): the Qt application, start-up, the event loop; the exit status.
int RunVelmora(int argc, char** argv);

} // namespace velmora::app
