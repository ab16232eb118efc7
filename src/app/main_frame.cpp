/*
 * Builds the main window out of the command tables and carries out its general commands. One
 * action is made per command id and kept in a map; menus and handlers refer to that one object, so
 * a change of its text or check mark shows wherever it is used. Create sets the order: look,
 * actions, menus, toolbar, status bar, then the saved layout. Undo goes through the functions of
 * the view handed in, and the caption is brought up to date after it. Closing and destruction
 * share one teardown, which a flag keeps from running twice.
 */
#include "app/main_frame.h"

#include "app/about_dlg.h"
#include "app/app_settings.h"
#include "app/frame_resources.h"
#include "app/icons.h"
#include "app/looks.h"
#include "form/qt_text.h"
#include "preview/widget/char_viewer.h"
#include "session/editor_session.h"
#include "workbook/hosts/engines/workbook_engines.h"
#include "workbook/workbook_link.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>

#include <functional>

namespace velmora::app {

namespace {

// Ties a menu command to the engine it selects. The table serves both BuildActions, which makes
// the checkable entries from it, and OnWorkbookEngine, which looks the id up in it.
struct EngineCommand
{
    int id;
    WorkbookEngine engine;
};

constexpr EngineCommand kEngineCommands[] = {
    {cmd::kEngineAutomatic, WorkbookEngine::Automatic},
    {cmd::kEngineBuiltIn, WorkbookEngine::BuiltIn},
    {cmd::kEngineLibreOffice, WorkbookEngine::LibreOffice},
};

} // namespace

// The order of the cuts matters: the "(&T)" group must go whole before single "&" signs do, or
// "잘라내기(&T)" would keep "(T)". The dots are tested last, so "열기(&O)...\tCtrl+O" becomes
// "열기(&O)...", then "열기...", then "열기".
QString PlainCommandText(const QString& menuText)
{
    QString plain = menuText.section(u'\t', 0, 0);
    plain.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
    plain.remove(u'&');
    if (plain.endsWith(QStringLiteral("...")))
        plain.chop(3);
    return plain.trimmed();
}

// Reads the action's text, shortcuts and status tip, so these must be set first. Setting a new tip
// makes the action emit changed(); a caller that answers this signal finds the tip equal the
// second time, and the round ends.
void ShowCommandTip(QAction& action)
{
    QString tip = PlainCommandText(action.text());
    QStringList keys;
    for (const QKeySequence& key : action.shortcuts())
        keys.append(key.toString(QKeySequence::NativeText));
    if (!keys.isEmpty())
        tip += QStringLiteral(" (%1)").arg(keys.join(QStringLiteral(", ")));
    if (!action.statusTip().isEmpty())
        tip += u'\n' + action.statusTip();
    if (action.toolTip() != tip)
        action.setToolTip(tip);
}

// The saved look is only read here; Create applies it.
CMainFrame::CMainFrame(FrameDialogs& dialogs, MessageSink& messages)
    : QMainWindow(nullptr), sheetSelect_(this), dialogs_(dialogs), messages_(messages),
      look_(settings::ApplicationLook())
{
    setWindowTitle(UiText(kStringContext, str::kAppTitle));
    setWindowIcon(ApplicationIcon());
    setObjectName(QStringLiteral("CMainFrame"));
}

// Covers a frame that was never closed, for example when Create failed. After closeEvent this does
// nothing.
CMainFrame::~CMainFrame()
{
    DestroyWindow();
}

bool CMainFrame::Create(FrameView view)
{
    view_ = std::move(view);
    // The session is the one field that must be there: UpdateTitle and OnUndo work on it. The
    // widget, the preview and the functions that are called here may each be absent.
    if (!view_.session)
        return false;
    session_ = view_.session;
    // The actions do not exist yet, so this sets the palette but no check mark; BuildActions
    // checks the entry that matches look_.
    OnApplicationLook(look_);
    BuildActions();
    BuildMenus();
    standard_ = MakeStandardToolbar();
    if (!standard_)
        return false;
    BuildStatusBar();
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);
    if (view_.widget)
        setCentralWidget(view_.widget);
    LoadUserImages();
    // The toolbars must exist before restoreState below, which finds each of them by its object
    // name.
    RestoreToolbars();
    // restoreGeometry fails on empty or unreadable data, as on a first start; the size is then
    // worked out from the form. FirstSize asks the menu bar, toolbar and status bar for their
    // heights, so it comes after they are built.
    if (!restoreGeometry(settings::FrameGeometry()))
        resize(FirstSize());
    restoreState(settings::FrameState());
    UpdateTitle();
    return true;
}

QSize CMainFrame::FirstSize(bool withinScreen) const
{
    // The whole form and the bars, as far as the screen allows.
    const QSize content = view_.widget ? view_.widget->sizeHint() : QSize(640, 480);
    // With bars of 22, 36 and 22 pixels and no form widget, the size wanted is 640 x 560.
    const int bars = menuBar()->sizeHint().height() + standard_->sizeHint().height() +
                     statusBar()->sizeHint().height();
    QSize wanted(content.width(), content.height() + bars);
    // Width and height are limited separately: an available area of 1920 x 1040 allows at most
    // 1824 x 988. A screenshot passes false and gets the full size.
    if (const QScreen* screen = QGuiApplication::primaryScreen(); screen && withinScreen)
        wanted = wanted.boundedTo(screen->availableGeometry().size() * 0.95);
    return wanted;
}

QAction* CMainFrame::Action(int id) const
{
    const auto found = actions_.find(id);
    return found == actions_.end() ? nullptr : found->second;
}

// The timer is stopped after the form's own start, so that one started there is stopped too.
void CMainFrame::InitialUpdate()
{
    if (view_.initialUpdate)
        view_.initialUpdate();
    // The application's idle pass draws the preview; a timer of its own would draw twice.
    if (view_.preview)
        view_.preview->StopFrameTimer();
}

// Works in two steps: make creates a disabled action for each menu command and a few extra ones,
// then handle enables those that have something to do. An action must be made before it is
// handled, since actions_.at throws for an unknown id.
void CMainFrame::BuildActions()
{
    auto make = [this](int id, const QString& text) {
        auto* action = new QAction(text, this);
        action->setIconText(PlainCommandText(text));
        action->setData(id);
        action->setObjectName(QStringLiteral("cmd%1").arg(id));
        const std::u16string_view prompt = CommandPrompt(id);
        if (!prompt.empty())
            action->setStatusTip(UiText(kPromptContext, prompt));
        QList<QKeySequence> keys;
        for (std::u16string_view key : AcceleratorKeys(id))
            keys.append(QKeySequence(ToQString(key), QKeySequence::PortableText));
        if (!keys.isEmpty()) {
            action->setShortcuts(keys);
            action->setShortcutContext(Qt::WindowShortcut);
        }
        if (QIcon icon = CommandIcon(id); !icon.isNull())
            action->setIcon(icon);
        // Comes after the text, keys and prompt are set, because the tip is put together from
        // them.
        ShowCommandTip(*action);
        // Commands without a handler stay disabled, so their keys reach the focused control.
        action->setEnabled(false);
        // Added to the frame itself, so the shortcut works in the whole window even for a command
        // that no menu holds.
        addAction(action);
        actions_[id] = action;
        return action;
    };
    for (const MenuEntry& entry : MainMenu())
        if (entry.kind == MenuEntry::Kind::Command)
            make(entry.id, UiText(kMenuContext, entry.text));
    make(cmd::kNew, QCoreApplication::translate("main_frame", "새로 만들기"));
    make(cmd::kNextPane, QCoreApplication::translate("main_frame", "다음 창"));
    make(cmd::kPrevPane, QCoreApplication::translate("main_frame", "이전 창"));
    make(cmd::kCustomize, UiText(kStringContext, str::kCustomize));

    // Connects to triggered, which setChecked does not emit. Code may therefore move a check mark,
    // as OnApplicationLook does, without running the handler again.
    auto handle = [this](int id, std::function<void()> handler) {
        QAction* action = actions_.at(id);
        action->setEnabled(true);
        connect(action, &QAction::triggered, this, [handler] { handler(); });
    };
    handle(cmd::kExcelOpen, [this] { OnExcelOpen(); });
    handle(cmd::kExcelSave, [this] { OnExcelSave(); });
    handle(cmd::kItemExtract, [this] { OnItemExtract(); });
    handle(cmd::kAnimReload, [this] { OnAnimReload(); });
    handle(cmd::kExit, [this] { close(); });
    handle(cmd::kUndo, [this] { OnUndo(); });
    handle(cmd::kAbout, [this] { OnAbout(); });
    handle(cmd::kCustomize, [this] { OnCustomize(); });

    auto* looks = new QActionGroup(this);
    looks->setExclusive(true);
    for (const LookEntry& look : Looks()) {
        QAction* action = actions_.at(look.id);
        action->setCheckable(true);
        action->setChecked(look.id == look_);
        looks->addAction(action);
        handle(look.id, [this, id = look.id] { OnApplicationLook(id); });
    }
    auto* engines = new QActionGroup(this);
    engines->setExclusive(true);
    for (const EngineCommand& entry : kEngineCommands) {
        QAction* action = actions_.at(entry.id);
        action->setCheckable(true);
        action->setChecked(entry.engine == GetWorkbookEngine());
        engines->addAction(action);
        handle(entry.id, [this, id = entry.id] { OnWorkbookEngine(id); });
    }
    auto* languages = new QActionGroup(this);
    languages->setExclusive(true);
    const settings::InterfaceLanguage language = settings::ChosenInterfaceLanguage();
    for (const auto& choice :
         {std::pair{cmd::kLanguageKorean, settings::InterfaceLanguage::Korean},
          std::pair{cmd::kLanguageEnglish, settings::InterfaceLanguage::English}}) {
        // Named copies: clang 14 cannot capture a structured binding in a lambda.
        const auto id = choice.first;
        const auto entry = choice.second;
        QAction* action = actions_.at(id);
        action->setCheckable(true);
        action->setChecked(entry == language);
        languages->addAction(action);
        // Only stores the choice and says so; the translators already installed are left as they
        // are.
        handle(id, [this, id, entry] {
            settings::SetInterfaceLanguage(entry);
            // Widgets built from the tables keep their texts: the choice waits for a restart.
            statusBar()->showMessage(QCoreApplication::translate(
                                         "main_frame", "언어: %1. 다음에 시작할 때부터 적용됩니다.")
                                         .arg(PlainCommandText(actions_.at(id)->text())));
        });
    }
    QAction* statusBarAction = actions_.at(cmd::kViewStatusBar);
    statusBarAction->setCheckable(true);
    statusBarAction->setChecked(true);
    statusBarAction->setEnabled(true);
    // Uses toggled, so a check mark set by code shows or hides the bar too. It is connected after
    // the first setChecked, so building the actions does not touch the status bar.
    connect(statusBarAction, &QAction::toggled, this,
            [this](bool on) { statusBar()->setVisible(on); });
}

// Reads the flat table with a stack of open menus: Submenu pushes one, End pops it, and the other
// entries go into the innermost. Submenu, Command, Submenu, End, End thus gives one menu with a
// command and a nested menu. The table must start with a Submenu and pair each one with an End,
// since back() needs an open menu.
void CMainFrame::BuildMenus()
{
    std::vector<QMenu*> open;
    QMenuBar* bar = menuBar();
    for (const MenuEntry& entry : MainMenu()) {
        switch (entry.kind) {
        case MenuEntry::Kind::Submenu: {
            QMenu* menu = open.empty() ? bar->addMenu(UiText(kMenuContext, entry.text))
                                       : open.back()->addMenu(UiText(kMenuContext, entry.text));
            if (entry.id == cmd::kViewToolbars) {
                menu->setObjectName(QStringLiteral("menu%1").arg(entry.id));
                // Filled anew each time it opens, because user toolbars come and go while the
                // frame runs.
                connect(menu, &QMenu::aboutToShow, this, [this, menu] { FillToolbarMenu(menu); });
            }
            open.push_back(menu);
            break;
        }
        case MenuEntry::Kind::End:
            open.pop_back();
            break;
        case MenuEntry::Kind::Separator:
            open.back()->addSeparator();
            break;
        case MenuEntry::Kind::Command:
            open.back()->addAction(actions_.at(entry.id));
            break;
        }
    }
}

void CMainFrame::BuildStatusBar()
{
    QStatusBar* bar = statusBar();
    messagePane_ = new QLabel(UiText(kStringContext, str::kReady), bar);
    messagePane_->setObjectName(QStringLiteral("messagePane"));
    // The stretch of 1 gives this pane the room left by the lock panes. Texts from showMessage
    // cover it for a while; the permanent panes at the right stay visible.
    bar->addWidget(messagePane_, 1);
    for (std::u16string_view pane : {str::kCapsPane, str::kNumPane, str::kScrollPane}) {
        auto* label = new QLabel(ToQString(pane), bar);
        label->setObjectName(QStringLiteral("pane") + ToQString(pane));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setAlignment(Qt::AlignCenter);
        // One sample text sets the least width of all three panes, so short labels do not make
        // narrow ones.
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("SCRLW")));
        // The lock keys' state is not read on this platform: the panes stay greyed.
        label->setEnabled(false);
        bar->addPermanentWidget(label);
    }
}

void CMainFrame::ShowStatus(const QString& text)
{
    // The pane is null until BuildStatusBar has run; a text that comes earlier is dropped.
    if (messagePane_)
        messagePane_->setText(text.isEmpty() ? UiText(kStringContext, str::kReady) : text);
}

void CMainFrame::OnApplicationLook(int id)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    look_ = id;
    ApplyLook(id);
    // Looked up with find, not at, because Create calls this while the map is still empty.
    if (const auto found = actions_.find(id); found != actions_.end())
        found->second->setChecked(true);
    update();
    settings::SetApplicationLook(id);
    QApplication::restoreOverrideCursor();
}

// An id outside the table changes nothing. The engine is set for this run and stored for the next;
// the check mark is set here for callers other than the menu.
void CMainFrame::OnWorkbookEngine(int id)
{
    for (const EngineCommand& entry : kEngineCommands) {
        if (entry.id != id)
            continue;
        SetWorkbookEngine(entry.engine);
        settings::SetChosenEngine(entry.engine);
        QAction* action = actions_.at(id);
        action->setChecked(true);
        // The open workbook stays with the engine that opened it.
        statusBar()->showMessage(
            QCoreApplication::translate("main_frame",
                                        "엑셀 엔진: %1. 다음에 여는 엑셀 파일부터 적용됩니다.")
                .arg(PlainCommandText(action->text())));
    }
}

// Without a form function the operation runs directly. Either way the caption is compared afresh,
// as the operation may have changed what is unsaved.
void CMainFrame::Run(const std::function<void()>& op)
{
    if (view_.run)
        view_.run(op);
    else
        op();
    UpdateTitle();
}

void CMainFrame::OnUndo()
{
    if (view_.undo)
        view_.undo();
    else
        Run([this] { session_->Undo(); });
    UpdateTitle();
}

void CMainFrame::OnAbout()
{
    CAboutDlg about(this);
    dialogs_.RunModal(about);
}

// The question comes first, so a refusal leaves the window and settings untouched. The layout is
// saved before the teardown, while the bars are still in place.
void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (!SettleUnsavedWork(false)) {
        event->ignore();
        return;
    }
    settings::SetFrameLayout(saveGeometry(), saveState());
    SaveToolbars();
    DestroyWindow();
    event->accept();
}

void CMainFrame::UpdateTitle()
{
    // After the teardown the workbook link is gone, so the session is no longer asked about it.
    if (destroyed_ || !session_)
        return;
    const std::u16string& opened = session_->commands.Listing().openedPath;
    // Compared with the path open now, so a path kept from an earlier workbook does not mark
    // another one as read-only.
    const bool readOnly = !readOnlyPath_.isEmpty() && readOnlyPath_ == ToQString(opened);
    // Qt shows "[*]" as an asterisk while the window is modified and as nothing otherwise. The
    // three-argument arg replaces all places in one pass, so a "%2" inside a file name stays as it
    // is.
    const QString title =
        opened.empty() || !session_->link.HasWorkbook()
            ? QStringLiteral("%1[*]").arg(UiText(kStringContext, str::kAppTitle))
            : QStringLiteral("%1%2[*] - %3")
                  .arg(QFileInfo(ToQString(opened)).fileName(),
                       readOnly ? QCoreApplication::translate("main_frame", " (읽기 전용)")
                                : QString(),
                       UiText(kStringContext, str::kAppTitle));
    if (windowTitle() != title)
        setWindowTitle(title);
    // Comes after the title, because Qt warns when a window is marked modified and its title has
    // no "[*]".
    const bool modified = session_->Unsaved().Any();
    if (isWindowModified() != modified)
        setWindowModified(modified);
}

void CMainFrame::DestroyWindow()
{
    if (destroyed_)
        return;
    // Set before the work starts, so a second call returns at once. The link must quit before its
    // instance is destroyed.
    destroyed_ = true;
    if (view_.preview)
        view_.preview->StopFrameTimer();
    WorkbookLink::Instance().Quit();
    WorkbookLink::DestroyInstance();
}

} // namespace velmora::app
