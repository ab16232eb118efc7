// The frame's toolbars: the standard one and up to ten of the user's own, what each carries,
// their pictures (UserImages.bmp), the toolbar menus and the customise dialog.
#include "app/main_frame.h"

#include "app/app_settings.h"
#include "app/customize_dlg.h"
#include "app/frame_resources.h"
#include "app/icons.h"
#include "form/qt_text.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QToolBar>

namespace velmora::app {

namespace {

// Object name and settings key of the standard toolbar. It stays untranslated, unlike the title,
// so stored toolbars are found again in either language.
const QString kStandardName = QStringLiteral("Standard");
constexpr qint64 kMaxUserImagesBytes = 819200;
constexpr int kUserImageSize = 16;

// Names run from UserToolbar59432 (index 0) to UserToolbar59441 (index 9), since kFirstUserToolbar
// is 0xE828.
QString UserToolbarName(int index)
{
    return QStringLiteral("UserToolbar%1").arg(kFirstUserToolbar + index);
}

} // namespace

QToolBar* CMainFrame::MakeStandardToolbar()
{
    return MakeToolbar(kStandardName, UiText(kStringContext, str::kStandardToolbar));
}

// Can be called again on the same menu: clearing it leaves the toggle actions alive, because they
// belong to their toolbars. The actions must have been created first, as at() throws for an id
// that is not there.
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
    // FillToolbarMenu ends with a separator and the customise entry, so size - 2 is the separator
    // and the status bar entry lands just before it, after the toolbars.
    menu->insertAction(menu->actions().value(menu->actions().size() - 2),
                       actions_.at(cmd::kViewStatusBar));
    return menu;
}

// A built-in picture wins; a user picture is considered only for a user toolbar. Pictures are
// matched by position in CustomizableCommands: kNew is 0 and kExcelOpen is 1, so kExcelOpen takes
// the second picture of the strip. A command beyond the last picture gets a null icon.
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

// Leaves userToolbars_ alone; callers add the toolbar there themselves.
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
    // The list is kept on the toolbar as given, before ids without an action are skipped below, so
    // SaveToolbars writes those ids back instead of losing them.
    toolbar->setProperty("commands", QVariant::fromValue(commands));
    // standard_ must already be set when the standard toolbar is filled, or it would be treated as
    // a user toolbar.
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

// Filling comes first because SaveToolbars reads the commands back from the toolbar's property.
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

// kNew is put in front because the menu has no row for it. Adding or moving a menu command shifts
// the picture index of those after it.
QList<int> CMainFrame::CustomizableCommands()
{
    QList<int> commands{cmd::kNew};
    for (const MenuEntry& entry : MainMenu())
        if (entry.kind == MenuEntry::Kind::Command)
            commands.append(entry.id);
    return commands;
}

// Takes the lowest free slot, so with slots 0 and 2 in use the new toolbar gets slot 1 and,
// without a title, the number 2. Returns null when all ten are taken.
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
    // The standard toolbar is never in this list, so passing it does nothing.
    const auto found = std::find(userToolbars_.begin(), userToolbars_.end(), toolbar);
    if (found == userToolbars_.end())
        return;
    // Dropped from the list before saving, or SaveToolbars would store the removed toolbar again.
    // The object itself lives on until the event loop deletes it.
    userToolbars_.erase(found);
    settings::RemoveToolbar(toolbar->objectName());
    removeToolBar(toolbar);
    toolbar->deleteLater();
    SaveToolbars();
}

void CMainFrame::ResetToolbars()
{
    // Ends because each call takes the last toolbar out of userToolbars_.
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

// Needs standard_ and the actions in place, and is meant for one call: toolbars are appended to
// userToolbars_ without clearing it. Defaults apply only when no standard list was stored.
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

// Only the first call reads a file; later ones repeat its outcome whatever path they pass.
// Toolbars pick up pictures while being filled, so those filled earlier do not show them until
// filled again.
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
    // Cuts whole 16-pixel squares from the top left; a 40-pixel-wide strip gives two and the last
    // 8 columns are ignored.
    for (int x = 0; x + kUserImageSize <= strip.width(); x += kUserImageSize)
        userImages_.push_back(QPixmap::fromImage(strip.copy(x, 0, kUserImageSize, kUserImageSize)));
    return !userImages_.empty();
}

void CMainFrame::OnCustomize()
{
    if (!customize_)
        customize_ = new CustomizeDlg(*this);
    // The dialog is kept between uses, so it is reloaded each time to match the toolbars as they
    // are now.
    customize_->Reload();
    customize_->show();
    customize_->raise();
}

} // namespace velmora::app
