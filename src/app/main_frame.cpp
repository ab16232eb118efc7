#include "app/main_frame.h"

#include "app/about_dlg.h"
#include "app/app_settings.h"
#include "app/customize_dlg.h"
#include "app/frame_resources.h"
#include "app/icons.h"
#include "app/looks.h"
#include "common/text.h"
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
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QToolBar>

#include <functional>

namespace velmora::app {

namespace {

const QString kStandardName = QStringLiteral("Standard");
constexpr qint64 kMaxUserImagesBytes = 819200;
constexpr int kUserImageSize = 16;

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

QString UserToolbarName(int index)
{
    return QStringLiteral("UserToolbar%1").arg(kFirstUserToolbar + index);
}

} // namespace

QString PlainCommandText(const QString& menuText)
{
    QString plain = menuText.section(u'\t', 0, 0);
    plain.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
    plain.remove(u'&');
    if (plain.endsWith(QStringLiteral("...")))
        plain.chop(3);
    return plain.trimmed();
}

CMainFrame::CMainFrame(FrameDialogs& dialogs, MessageSink& messages)
    : QMainWindow(nullptr), sheetSelect_(this), dialogs_(dialogs), messages_(messages),
      look_(settings::ApplicationLook())
{
    setWindowTitle(UiText(kStringContext, str::kAppTitle));
    setWindowIcon(ApplicationIcon());
    setObjectName(QStringLiteral("CMainFrame"));
}

CMainFrame::~CMainFrame()
{
    DestroyWindow();
}

bool CMainFrame::Create(FrameView view)
{
    view_ = std::move(view);
    if (!view_.session)
        return false;
    session_ = view_.session;
    OnApplicationLook(look_);
    BuildActions();
    BuildMenus();
    standard_ = MakeToolbar(kStandardName, UiText(kStringContext, str::kStandardToolbar));
    if (!standard_)
        return false;
    BuildStatusBar();
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);
    if (view_.widget)
        setCentralWidget(view_.widget);
    LoadUserImages();
    RestoreToolbars();
    if (!restoreGeometry(settings::FrameGeometry()))
        resize(FirstSize());
    restoreState(settings::FrameState());
    UpdateTitle();
    return true;
}

QSize CMainFrame::FirstSize(bool withinScreen) const
{
    // The whole form and the bars, as far as the screen allows.
    QSize content = view_.widget ? view_.widget->sizeHint() : QSize(640, 480);
    if (auto* area = qobject_cast<QScrollArea*>(view_.widget); area && area->widget())
        content = area->widget()->size();
    const int bars = menuBar()->sizeHint().height() + standard_->sizeHint().height() +
                     statusBar()->sizeHint().height();
    QSize wanted(content.width(), content.height() + bars);
    if (const QScreen* screen = QGuiApplication::primaryScreen(); screen && withinScreen)
        wanted = wanted.boundedTo(screen->availableGeometry().size() * 0.95);
    return wanted;
}

QAction* CMainFrame::Action(int id) const
{
    const auto found = actions_.find(id);
    return found == actions_.end() ? nullptr : found->second;
}

void CMainFrame::InitialUpdate()
{
    if (view_.initialUpdate)
        view_.initialUpdate();
    // The application's idle pass draws the preview; a timer of its own would draw twice.
    if (view_.preview)
        view_.preview->StopFrameTimer();
}

void CMainFrame::BuildActions()
{
    auto make = [this](int id, const QString& text) {
        auto* action = new QAction(text, this);
        action->setIconText(PlainCommandText(text));
        action->setToolTip(PlainCommandText(text));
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
        // Commands without a handler stay disabled, so their keys reach the focused control.
        action->setEnabled(false);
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
    connect(statusBarAction, &QAction::toggled, this,
            [this](bool on) { statusBar()->setVisible(on); });
}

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

void CMainFrame::FillToolbarMenu(QMenu* menu)
{
    menu->clear();
    for (QToolBar* toolbar : Toolbars())
        menu->addAction(toolbar->toggleViewAction());
    menu->addSeparator();
    menu->addAction(actions_.at(cmd::kCustomize));
}

QMenu* CMainFrame::createPopupMenu()
{
    auto* menu = new QMenu(this);
    FillToolbarMenu(menu);
    menu->insertAction(menu->actions().value(menu->actions().size() - 2),
                       actions_.at(cmd::kViewStatusBar));
    return menu;
}

void CMainFrame::BuildStatusBar()
{
    QStatusBar* bar = statusBar();
    messagePane_ = new QLabel(UiText(kStringContext, str::kReady), bar);
    messagePane_->setObjectName(QStringLiteral("messagePane"));
    bar->addWidget(messagePane_, 1);
    for (std::u16string_view pane : {str::kCapsPane, str::kNumPane, str::kScrollPane}) {
        auto* label = new QLabel(ToQString(pane), bar);
        label->setObjectName(QStringLiteral("pane") + ToQString(pane));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setAlignment(Qt::AlignCenter);
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("SCRLW")));
        // The lock keys' state is not read on this platform: the panes stay greyed.
        label->setEnabled(false);
        bar->addPermanentWidget(label);
    }
}

QIcon CMainFrame::IconOf(int id, bool userToolbar) const
{
    QIcon icon = CommandIcon(id);
    if (!icon.isNull() || !userToolbar || userImages_.empty())
        return icon;
    const QList<int> commands = CustomizableCommands();
    const qsizetype index = commands.indexOf(id);
    if (index < 0 || index >= qsizetype(userImages_.size()))
        return {};
    return QIcon(userImages_[index]);
}

QToolBar* CMainFrame::MakeToolbar(const QString& name, const QString& title)
{
    auto* toolbar = new QToolBar(title, this);
    toolbar->setObjectName(name);
    toolbar->setIconSize(QSize(16, 16));
    toolbar->setMovable(true);
    toolbar->setFloatable(true);
    toolbar->setAllowedAreas(Qt::AllToolBarAreas);
    toolbar->setContextMenuPolicy(Qt::DefaultContextMenu);
    addToolBar(Qt::TopToolBarArea, toolbar);
    return toolbar;
}

void CMainFrame::FillToolbar(QToolBar* toolbar, const QList<int>& commands)
{
    toolbar->clear();
    toolbar->setProperty("commands", QVariant::fromValue(commands));
    const bool user = toolbar != standard_;
    for (int id : commands) {
        if (id == 0) {
            toolbar->addSeparator();
            continue;
        }
        const auto found = actions_.find(id);
        if (found == actions_.end())
            continue;
        QIcon icon = IconOf(id, user);
        if (user && !icon.isNull() && found->second->icon().isNull()) {
            // A user image shows on this toolbar only, through an action of its own.
            auto* proxy = new QAction(icon, found->second->text(), toolbar);
            proxy->setEnabled(found->second->isEnabled());
            proxy->setStatusTip(found->second->statusTip());
            connect(proxy, &QAction::triggered, found->second, &QAction::trigger);
            toolbar->addAction(proxy);
        } else {
            toolbar->addAction(found->second);
        }
    }
}

QList<int> CMainFrame::ToolbarCommands(QToolBar* toolbar) const
{
    return toolbar->property("commands").value<QList<int>>();
}

void CMainFrame::SetToolbarCommands(QToolBar* toolbar, const QList<int>& commands)
{
    FillToolbar(toolbar, commands);
    SaveToolbars();
}

std::vector<QToolBar*> CMainFrame::Toolbars() const
{
    std::vector<QToolBar*> all{standard_};
    all.insert(all.end(), userToolbars_.begin(), userToolbars_.end());
    return all;
}

QList<int> CMainFrame::CustomizableCommands()
{
    QList<int> commands{cmd::kNew};
    for (const MenuEntry& entry : MainMenu())
        if (entry.kind == MenuEntry::Kind::Command)
            commands.append(entry.id);
    return commands;
}

QToolBar* CMainFrame::AddUserToolbar(const QString& title)
{
    for (int i = 0; i < kUserToolbarCount; ++i) {
        const QString name = UserToolbarName(i);
        bool taken = false;
        for (QToolBar* toolbar : userToolbars_)
            taken = taken || toolbar->objectName() == name;
        if (taken)
            continue;
        QToolBar* toolbar = MakeToolbar(
            name, title.isEmpty()
                      ? QCoreApplication::translate("main_frame", "사용자 %1").arg(i + 1)
                      : title);
        userToolbars_.push_back(toolbar);
        FillToolbar(toolbar, {});
        SaveToolbars();
        return toolbar;
    }
    return nullptr;
}

void CMainFrame::RemoveUserToolbar(QToolBar* toolbar)
{
    const auto found = std::find(userToolbars_.begin(), userToolbars_.end(), toolbar);
    if (found == userToolbars_.end())
        return;
    userToolbars_.erase(found);
    settings::RemoveToolbar(toolbar->objectName());
    removeToolBar(toolbar);
    toolbar->deleteLater();
    SaveToolbars();
}

void CMainFrame::ResetToolbars()
{
    while (!userToolbars_.empty())
        RemoveUserToolbar(userToolbars_.back());
    const auto defaults = StandardToolbarCommands();
    FillToolbar(standard_, QList<int>(defaults.begin(), defaults.end()));
    standard_->show();
    SaveToolbars();
}

void CMainFrame::SaveToolbars() const
{
    QStringList names, titles;
    for (QToolBar* toolbar : userToolbars_) {
        names.append(toolbar->objectName());
        titles.append(toolbar->windowTitle());
    }
    settings::SetUserToolbars(names, titles);
    for (QToolBar* toolbar : Toolbars())
        settings::SetToolbarCommands(toolbar->objectName(), ToolbarCommands(toolbar));
}

void CMainFrame::RestoreToolbars()
{
    bool stored = false;
    QList<int> commands = settings::ToolbarCommands(kStandardName, stored);
    if (!stored) {
        const auto defaults = StandardToolbarCommands();
        commands = QList<int>(defaults.begin(), defaults.end());
    }
    FillToolbar(standard_, commands);
    for (const QString& name : settings::UserToolbars()) {
        if (userToolbars_.size() >= std::size_t(kUserToolbarCount) || name == kStandardName)
            break;
        QToolBar* toolbar = MakeToolbar(name, settings::UserToolbarTitle(name));
        userToolbars_.push_back(toolbar);
        FillToolbar(toolbar, settings::ToolbarCommands(name, stored));
    }
}

bool CMainFrame::LoadUserImages(const QString& file)
{
    if (userImagesTried_)
        return !userImages_.empty();
    userImagesTried_ = true;
    const QFileInfo info(file);
    if (!info.isFile() || info.size() > kMaxUserImagesBytes)
        return false;
    const QImage strip(file, "BMP");
    if (strip.isNull() || strip.height() < kUserImageSize)
        return false;
    for (int x = 0; x + kUserImageSize <= strip.width(); x += kUserImageSize)
        userImages_.push_back(QPixmap::fromImage(strip.copy(x, 0, kUserImageSize, kUserImageSize)));
    return !userImages_.empty();
}

void CMainFrame::OnCustomize()
{
    if (!customize_)
        customize_ = new CustomizeDlg(*this);
    customize_->Reload();
    customize_->show();
    customize_->raise();
}

void CMainFrame::OnApplicationLook(int id)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    look_ = id;
    ApplyLook(id);
    if (const auto found = actions_.find(id); found != actions_.end())
        found->second->setChecked(true);
    update();
    settings::SetApplicationLook(id);
    QApplication::restoreOverrideCursor();
}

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

void CMainFrame::Run(const std::function<void()>& op)
{
    if (view_.run)
        view_.run(op);
    else
        op();
    UpdateTitle();
}

void CMainFrame::ShowWorkbookError(const QString& what)
{
    const std::u16string reason = session_->link.TakeLastError();
    QString text = what;
    if (!reason.empty())
        text += QStringLiteral("\n(%1)").arg(ToQString(reason));
    messages_.ShowMessage(u"Velmora", text.toStdU16String(), MessageIcon::Warning);
}

void CMainFrame::OnExcelOpen()
{
    const std::optional<QString> path = dialogs_.OpenWorkbookPath(this);
    if (!path)
        return;
    OpenWorkbook(QFileInfo(*path).absoluteFilePath());
}

bool CMainFrame::OpenWorkbook(const QString& path, const std::optional<QString>& sheet)
{
    WorkbookCommands& commands = session_->commands;
    // A workbook whose last open failed is opened again: the other program may have let it go.
    // So is one that another engine opened than the one chosen now.
    const std::filesystem::path file = path.toStdU16String();
    if (path.toStdU16String() == commands.Listing().openedPath &&
        (!commands.Listing().openError.empty() ||
         EngineFor(file, GetWorkbookEngine()) != openedEngine_))
        commands.Listing().openedPath.clear();
    // Opening another file quits the host with the open workbook and what it holds unsaved.
    if (path.toStdU16String() != commands.Listing().openedPath) {
        if (!SettleUnsavedWork(true))
            return false;
        readOnlyPath_.clear();
    }
    const SheetListing& listing = commands.StartExcelOpen(path.toStdU16String());
    // Read-only only when the user says so; the command line never opens it so. Declined, it
    // fails as any workbook that does not open.
    if (!listing.openError.empty() && session_->link.OpenFoundLocked() &&
        dialogs_.AskOpenReadOnly(this, QFileInfo(path).fileName(), ToQString(listing.openError))) {
        commands.Listing().openedPath.clear(); // the listing opens the same path again
        commands.StartExcelOpen(path.toStdU16String(), LockedWorkbook::OpenReadOnly);
        if (listing.openError.empty())
            readOnlyPath_ = path;
    }
    if (listing.openError.empty())
        openedEngine_ = EngineFor(file, GetWorkbookEngine());
    if (!listing.openError.empty()) {
        messages_.ShowMessage(
            u"Velmora",
            QCoreApplication::translate("main_frame", "%1 파일을 열 수 없습니다.\n(%2)")
                .arg(QFileInfo(path).fileName(), ToQString(listing.openError))
                .toStdU16String(),
            MessageIcon::Warning);
        UpdateTitle();
        return false;
    }
    int selection = -1;
    if (sheet) {
        bool number = false;
        const int n = sheet->toInt(&number);
        if (number) {
            selection = n - 1;
        } else {
            for (std::size_t i = 0; i < listing.names.size(); ++i)
                if (listing.names[i] == sheet->toStdU16String()) {
                    selection = int(i);
                    break;
                }
        }
        if (selection < 0 || selection >= int(listing.names.size())) {
            messages_.ShowMessage(u"Velmora",
                                  QCoreApplication::translate("main_frame", "%1 시트가 없습니다.")
                                      .arg(*sheet)
                                      .toStdU16String(),
                                  MessageIcon::Warning);
            UpdateTitle();
            return false;
        }
    } else {
        sheetSelect_.Fill(listing);
        if (dialogs_.RunModal(sheetSelect_) != QDialog::Accepted) {
            UpdateTitle();
            return false;
        }
        selection = sheetSelect_.Selection();
    }
    session_->link.TakeLastError();
    bool imported = false;
    if (view_.finishExcelOpen)
        imported = view_.finishExcelOpen(selection);
    else
        Run([&] { imported = session_->ImportSheet(selection); });
    UpdateTitle();
    return imported;
}

bool CMainFrame::OnExcelSave()
{
    WorkbookLink& link = session_->link;
    link.TakeLastError();
    bool saved = false;
    Run([&] { saved = session_->SaveWorkbook(); });
    if (!saved && link.SaveFoundFileChanged()) {
        const QString file =
            QFileInfo(ToQString(session_->commands.Listing().openedPath)).fileName();
        const QString reason = ToQString(link.TakeLastError());
        if (dialogs_.AskOverwriteChangedFile(this, file, reason))
            Run([&] { saved = session_->SaveWorkbook(true); });
        else {
            UpdateTitle();
            return false;
        }
    }
    if (!saved) {
        // Before any workbook there is nothing to tell.
        if (link.Started())
            ShowWorkbookError(
                QCoreApplication::translate("main_frame", "엑셀 파일을 저장하지 못했습니다."));
        else
            link.TakeLastError();
    }
    UpdateTitle();
    return saved;
}

void CMainFrame::OnItemExtract()
{
    Run([this] { session_->commands.ItemExtract(); });
}

void CMainFrame::OnAnimReload()
{
    if (view_.reloadAnimData)
        view_.reloadAnimData();
    else
        Run([this] { session_->images.ReloadAnimData(); });
}

void CMainFrame::OnUndo()
{
    if (view_.undo)
        view_.undo();
    else
        Run([this] { session_->items.UndoItem(); });
    UpdateTitle();
}

void CMainFrame::OnAbout()
{
    CAboutDlg about(this);
    dialogs_.RunModal(about);
}

bool CMainFrame::SettleUnsavedWork(bool workbookOnly)
{
    EditorSession::UnsavedWork unsaved = session_->Unsaved();
    if (workbookOnly)
        unsaved = {unsaved.workbook, false, false};
    if (!unsaved.Any())
        return true;
    QStringList what;
    if (unsaved.workbook)
        what.append(QCoreApplication::translate("main_frame", "- 엑셀 파일에 저장하지 않은 변경"));
    if (unsaved.characters)
        what.append(QCoreApplication::translate("main_frame",
                                                "- 저장하지 않은 캐릭터 리스트 (CharList.vkls)"));
    if (unsaved.images)
        what.append(QCoreApplication::translate(
            "main_frame", "- 익스포트하지 않은 이미지 정보 (AnimationList.vkal)"));
    switch (dialogs_.AskUnsavedWork(this, what.join(u'\n'))) {
    case UnsavedAnswer::Cancel:
        return false;
    case UnsavedAnswer::Discard:
        return true;
    case UnsavedAnswer::Save:
        break;
    }
    if (unsaved.workbook && !OnExcelSave())
        return false;
    bool ok = true;
    if (unsaved.characters)
        Run([&] {
            SaveResult saved = session_->SaveCharacters(".");
            // Another program's CharList.vkls is replaced only when the user says so.
            if (saved.status == SaveStatus::NeedsConfirmation &&
                dialogs_.AskOverwriteChangedFile(
                    this, QString::fromStdU16String(std::u16string(kCharacterListFileName)),
                    QString::fromStdString(saved.reason)))
                saved = session_->SaveCharacters(".", true);
            ok = bool(saved);
        });
    if (ok && unsaved.images)
        Run([&] {
            ok = bool(session_->ExportImages(std::filesystem::path(kAnimationListFileName)));
        });
    return ok;
}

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
    if (destroyed_ || !session_)
        return;
    const std::u16string& opened = session_->commands.Listing().openedPath;
    const bool readOnly = !readOnlyPath_.isEmpty() && readOnlyPath_ == ToQString(opened);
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
    const bool modified = session_->Unsaved().Any();
    if (isWindowModified() != modified)
        setWindowModified(modified);
}

void CMainFrame::DestroyWindow()
{
    if (destroyed_)
        return;
    destroyed_ = true;
    if (view_.preview)
        view_.preview->StopFrameTimer();
    WorkbookLink::Instance().Quit();
    WorkbookLink::DestroyInstance();
}

} // namespace velmora::app
