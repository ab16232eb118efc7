/*
 * Turns the command line into a running editor or a picture of it. Arguments are parsed before the
 * application object exists, so help and errors need no display and the platform can still be
 * chosen. InitInstance then sets up the settings names, translations, automation and working
 * folder before it builds the form and its frame and imports the workbook asked for. A timer draws
 * the preview while the frame is visible. A screenshot makes extra draws by hand, saves the
 * picture and closes the frame without entering the main event loop.
 */
#include "app/velmora_app.h"

#include "app/app_settings.h"
#include "app/frame_extras.h"
#include "app/frame_resources.h"
#include "app/icons.h"
#include "app/recent_files.h"
#include "common/heap.h"
#include "form/db_main_view.h"
#include "preview/widget/char_viewer.h"
#include "workbook/automation/automation.h"
#include "workbook/hosts/engines/workbook_engines.h"
#include "workbook/workbook_link.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>

#include <iostream>

namespace velmora::app {

namespace {

// Frames the preview draws before a screenshot, so the strip shows its first frames.
constexpr int kScreenshotDraws = 2;

// Screenshots run without a person: every question is answered "no".
class NoDialogs : public FrameDialogs
{
public:
    std::optional<QString> OpenWorkbookPath(QWidget*) override { return std::nullopt; }
    int RunModal(QDialog&) override { return 0; }
    UnsavedAnswer AskUnsavedWork(QWidget*, const QString&) override
    {
        // Lets the frame close after the picture without saving anything.
        return UnsavedAnswer::Discard;
    }
    bool AskOverwriteChangedFile(QWidget*, const QString&, const QString&) override
    {
        return false;
    }
    bool AskOpenReadOnly(QWidget*, const QString&, const QString&) override { return false; }
};

} // namespace

// Returns nothing on the first mistake, with error set to the text to show. Options and the
// workbook may come in any order.
std::optional<StartOptions> ParseCommandLine(const QStringList& arguments, QString& error)
{
    StartOptions options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // Takes the next argument whatever it looks like and moves i past it: in "--sheet --item",
        // "--item" is the sheet's name.
        auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= arguments.size()) {
                error = QStringLiteral("%1 needs a value").arg(a);
                return std::nullopt;
            }
            return arguments[++i];
        };
        if (a == QLatin1String("--sheet")) {
            // Assigns and tests in one step; value has already set the error when there is nothing
            // to take.
            if (!(options.sheet = value()))
                return std::nullopt;
        } else if (a == QLatin1String("--item")) {
            const std::optional<QString> row = value();
            bool number = false;
            const int item = row ? row->toInt(&number) : -1;
            if (!number || item < 0) {
                // A missing value already has its message from value; only a text that is no row
                // number, such as "-1" or "abc", gets this one.
                if (row)
                    error = QStringLiteral("--item takes a row number from 0: %1").arg(*row);
                return std::nullopt;
            }
            options.item = item;
        } else if (a == QLatin1String("--size")) {
            const std::optional<QString> text = value();
            if (!text)
                return std::nullopt;
            const QStringList parts = text->split(u'x');
            bool wide = false, high = false;
            // Exactly two parts are needed: "1920x1040" gives 1920 and 1040, while "1920" or
            // "1x2x3" leaves both flags false and is refused.
            const int width = parts.size() == 2 ? parts[0].toInt(&wide) : 0;
            const int height = parts.size() == 2 ? parts[1].toInt(&high) : 0;
            if (!wide || !high || width <= 0 || height <= 0) {
                error = QStringLiteral("--size takes WIDTHxHEIGHT in pixels: %1").arg(*text);
                return std::nullopt;
            }
            options.size = QSize(width, height);
        } else if (a == QLatin1String("--in-workbook-folder")) {
            options.inWorkbookFolder = true;
        } else if (a == QLatin1String("--screenshot")) {
            if (!(options.screenshot = value()))
                return std::nullopt;
        } else if (a.startsWith(u'-') && a.size() > 1) {
            // A lone "-" does not come here; it is taken as the workbook's name.
            error = QStringLiteral("unknown option %1").arg(a);
            return std::nullopt;
        } else if (options.workbook) {
            error = QStringLiteral("one workbook only: %1").arg(a);
            return std::nullopt;
        } else {
            options.workbook = a;
        }
    }
    // Checked after the loop, because the workbook may stand behind its options. With both options
    // given, the message names --sheet.
    if ((options.sheet || options.item) && !options.workbook) {
        error = QStringLiteral("%1 needs a workbook").arg(options.sheet ? "--sheet" : "--item");
        return std::nullopt;
    }
    return options;
}

// An empty result means that the working directory stays. The folder of a workbook named by the
// caller is returned unchecked; that of the newest recent one must still exist, as it may have
// been removed since.
QString WorkbookFolder(const std::optional<QString>& workbook)
{
    if (workbook)
        return QFileInfo(*workbook).absolutePath();
    const QList<settings::RecentWorkbook> recent = settings::RecentWorkbooks();
    if (recent.isEmpty())
        return {};
    const QFileInfo last(recent.front().path);
    return last.absoluteDir().exists() ? last.absolutePath() : QString();
}

// Without dialogs or messages from the caller, the application uses its own members. The
// references are fixed here, so objects passed in must outlive it.
CVelmoraApp::CVelmoraApp(FrameDialogs* dialogs, MessageSink* messages)
    : dialogs_(dialogs ? *dialogs : windowDialogs_), messages_(messages ? *messages : boxes_)
{
    initAutomation = [] { return automation::Succeeded(automation::CoInitialize()); };
    // About 60 idle passes a second, without spinning the processor.
    idle_.setInterval(CCharViewer::kFrameIntervalMs);
    connect(&idle_, &QTimer::timeout, this, [this] { OnIdle(); });
}

// The frame goes before the automation layer, because its teardown still quits the workbook link.
// CoUninitialize is called only if the start succeeded.
CVelmoraApp::~CVelmoraApp()
{
    idle_.stop();
    frame_.reset();
    if (automationStarted_)
        automation::CoUninitialize();
}

bool CVelmoraApp::InitInstance(const StartOptions& options)
{
    // QSettings finds its store by these two names, so they are set before the first setting is
    // read. The translators follow at once, as widgets take their texts when they are built.
    QCoreApplication::setOrganizationName(settings::Organisation());
    QCoreApplication::setApplicationName(settings::Application());
    translators_.Install(settings::ChosenInterfaceLanguage());
    // The automation layer stands where OLE stood.
    if (!initAutomation()) {
        messages_.ShowMessage(str::kAppTitle, str::kOleInitFailed, MessageIcon::Error);
        return false;
    }
    automationStarted_ = true;
    RegisterWorkbookHosts();
    SetWorkbookEngine(settings::ChosenEngine());
    QApplication::setWindowIcon(ApplicationIcon());
    // Started from the desktop, the working directory is not the tool's folder (it is the home
    // folder, or the file manager's); the data files are read where the workbook is.
    const std::optional<QString> workbook =
        options.workbook ? std::optional(QFileInfo(*options.workbook).absoluteFilePath())
                         : std::nullopt;
    // The path was made absolute above, before the directory changes; a relative one would point
    // elsewhere afterwards. The form is created later with "." as its folder, so the change must
    // come before it.
    if (options.inWorkbookFolder)
        if (const QString folder = WorkbookFolder(workbook); !folder.isEmpty())
            QDir::setCurrent(folder);

    frame_ = std::make_unique<CMainFrame>(dialogs_, messages_);
    boxes_.SetOwner(frame_.get());
    // The form is the frame's one view; its messages are the application's.
    auto* view = new CDBMainView(WorkbookLink::Instance(), &messages_, ".");
    // The frame reaches the form through these pointers and functions alone. The lambdas hold a
    // bare pointer to the form, which Create hands to the frame as its central widget.
    FrameView frameView;
    frameView.widget = view;
    frameView.preview = view->Preview();
    frameView.session = &view->Session();
    frameView.initialUpdate = [view] { view->OnInitialUpdate(); };
    frameView.run = [view](const std::function<void()>& op) { view->Run(op); };
    frameView.finishExcelOpen = [view](int sheetIndex) {
        return view->FinishExcelOpen(sheetIndex);
    };
    frameView.undo = [view] { view->Undo(); };
    frameView.reloadAnimData = [view] { view->ReloadAnimData(); };
    // The title follows every operation of the form; comparing the tables on each idle pass
    // would cost a large workbook dearly.
    connect(view, &CDBMainView::Changed, frame_.get(), &CMainFrame::UpdateTitle);
    if (!frame_->Create(std::move(frameView))) {
        frame_.reset();
        return false;
    }
    // A screenshot leaves the desktop's recent documents as they were, as it does the settings.
    new FrameExtras(*frame_, *view, messages_,
                    options.screenshot ? QString() : DesktopRecentDocumentsFile());
    // Comes after Create, so it overrides the geometry restored there. The size is kept because
    // WriteScreenshot sets it again.
    if (options.size)
        frame_->resize(*options.size);
    size_ = options.size;
    // Stops the preview's own timer before StartIdle takes over the drawing.
    frame_->InitialUpdate();
    frame_->show();
    StartIdle();
    // A failed import is only noted: the window stays open and InitInstance still succeeds. A
    // screenshot without --sheet names sheet 1, so that no sheet dialog is needed.
    if (workbook)
        startImportFailed_ = !frame_->OpenWorkbook(
            *workbook, options.screenshot && !options.sheet ? QStringLiteral("1") : options.sheet);
    // Runs through the form, so its controls follow the new row; skipped when there is no imported
    // workbook to show it from.
    if (options.item && !startImportFailed_)
        view->Run([view, row = *options.item] { view->Session().items.OnItemDblClk(row); });
    return true;
}

// Returns true while the frame is visible, even without a preview. The timer ignores the result
// and keeps running when the frame is hidden.
bool CVelmoraApp::OnIdle()
{
    if (!frame_ || !frame_->isVisible())
        return false;
    if (CCharViewer* preview = frame_->Preview())
        preview->Draw();
    return true;
}

void CVelmoraApp::StartIdle()
{
    idle_.start();
}

void CVelmoraApp::StopIdle()
{
    idle_.stop();
}

bool CVelmoraApp::WriteScreenshot(const QString& file)
{
    if (!frame_)
        return false;
    // The whole form unless told, whatever the screen (an offscreen one is small).
    frame_->resize(size_.value_or(frame_->FirstSize(false)));
    // Lets the new size reach the layout before the preview draws; the second call below handles
    // what the draws have queued before the window is grabbed.
    QApplication::processEvents();
    for (int i = 0; i < kScreenshotDraws; ++i)
        OnIdle();
    QApplication::processEvents();
    const QImage shot = frame_->grab().toImage();
    // False for an empty picture as well as for a file that cannot be written.
    return !shot.isNull() && shot.save(file, "PNG");
}

// A translation that does not load is no error: the texts then stay as they are in the source.
// English needs no second translator for Qt's own texts.
void InterfaceTranslators::Install(settings::InterfaceLanguage language)
{
    if (language == settings::InterfaceLanguage::English) {
        if (velmora_.load(QStringLiteral(":/i18n/velmora_en.qm")))
            QCoreApplication::installTranslator(&velmora_);
        return;
    }
    // Korean: the core's own English messages, and Qt's own dialogs (the open-file dialog,
    // standard buttons).
    if (velmora_.load(QStringLiteral(":/i18n/velmora_ko.qm")))
        QCoreApplication::installTranslator(&velmora_);
    // Looks for qtbase_ko in the folder of Qt's own translations.
    if (qt_.load(QLocale(QLocale::Korean), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qt_);
}

// Taken out before the members go, so Qt does not keep pointers to them. Removing one that was
// never installed does nothing.
InterfaceTranslators::~InterfaceTranslators()
{
    QCoreApplication::removeTranslator(&velmora_);
    QCoreApplication::removeTranslator(&qt_);
}

// Returns 0 for help or a finished picture, 2 for a wrong command line, and 1 when the start, the
// picture or a screenshot's import fails; otherwise the event loop's own code.
int RunVelmora(int argc, char** argv)
{
    GrowHeapsInLargeSteps();
    // The manual page is made from this text (help2man): usage lines, then options.
    constexpr const char* kUsage =
        "Usage: velmora [--in-workbook-folder] [--size WxH] [WORKBOOK [--sheet N|NAME]\n"
        "               [--item ROW]]\n"
        "  or:  velmora --screenshot FILE.png [--size WxH] [WORKBOOK [--sheet N|NAME]\n"
        "               [--item ROW]]\n"
        "The editor window; it opens WORKBOOK at start with the sheet dialog, as Open Excel\n"
        "File does. Run it in the tool's folder, beside the game's Data folder.\n"
        "\n"
        "Options:\n"
        "  --sheet N|NAME          import sheet N (from 1) or the sheet named NAME, without\n"
        "                          the sheet dialog\n"
        "  --item ROW              show row ROW (from 0) of the All tab after the import, as a\n"
        "                          double-click does\n"
        "  --in-workbook-folder    work in WORKBOOK's folder (without one, in that of the\n"
        "                          workbook opened last) rather than the working directory, as\n"
        "                          the desktop's menu and file manager start it\n"
        "  --size WxH              the window's size in pixels (1920x1040), instead of the\n"
        "                          one it had last or, in a screenshot, the whole form's\n"
        "  --screenshot FILE.png   render the window into FILE.png and exit (sheet 1 unless\n"
        "                          --sheet says otherwise); needs no display\n"
        "  -h, --help              print this help and exit\n";
    // Read from argv because no QApplication exists yet. Options meant for Qt itself, such as
    // -platform, are therefore refused as unknown.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    // Help wins wherever it stands, even beside a wrong option.
    if (arguments.contains(QLatin1String("--help")) || arguments.contains(QLatin1String("-h"))) {
        std::cout << kUsage;
        return 0;
    }
    QString error;
    const std::optional<StartOptions> options = ParseCommandLine(arguments, error);
    if (!options) {
        std::cerr << "velmora: " << error.toStdString() << "\n" << kUsage;
        return 2;
    }
    // A screenshot needs no display.
    if (options->screenshot && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Reads QT_QPA_PLATFORM as it is constructed, so the variable must be set before this line.
    QApplication qt(argc, argv);
    // The desktop entry's name: the desktop matches the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("velmora"));
    if (options->screenshot) {
        // A picture for documentation shows the shipped look and layout, and leaves the user's
        // settings (looks, toolbars, recent files) as they were.
        QTemporaryDir settingsHome;
        // Must come before CVelmoraApp reads its first setting. The folder, dialogs and message
        // sink are declared before the app, so they are still there while it is destroyed.
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsHome.path());
        NoDialogs dialogs;
        StreamMessageSink messages(std::cerr);
        CVelmoraApp app(&dialogs, &messages);
        if (!app.InitInstance(*options))
            return 1;
        if (!app.WriteScreenshot(*options->screenshot)) {
            std::cerr << "velmora: cannot write " << options->screenshot->toStdString() << "\n";
            return 1;
        }
        // Goes through closeEvent like a user's close; the layout it saves lands in the temporary
        // folder.
        app.MainFrame()->close();
        // The picture is written either way; a workbook that did not import is still a failure.
        return app.StartImportFailed() ? 1 : 0;
    }
    CVelmoraApp app;
    if (!app.InitInstance(*options))
        return 1;
    return QApplication::exec();
}

} // namespace velmora::app
