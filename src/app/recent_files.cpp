/*
 * Keeps the list of recent workbooks in the settings and shows it as a menu. The menu holds no
 * copy of the list: adding and removing read it from the settings, write it back and refill the
 * entries, and opening the menu refills them too. Choosing an entry only emits a signal with the
 * workbook; opening it is left to the receiver.
 */
#include "app/recent_files.h"

#include "app/desktop_recent.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>

namespace velmora::app {

using settings::RecentWorkbook;

namespace {

// Compares paths as text after making them absolute, so "data/../Items.xlsx" equals "Items.xlsx"
// and the files need not exist. Symbolic links are not followed.
bool SameFile(const QString& a, const QString& b)
{
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) ==
           QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

} // namespace

QList<RecentWorkbook> WithRecentWorkbook(QList<RecentWorkbook> list, const RecentWorkbook& workbook)
{
    list.removeIf([&](const RecentWorkbook& w) { return SameFile(w.path, workbook.path); });
    list.prepend(workbook);
    while (list.size() > settings::kRecentWorkbookCount)
        list.removeLast();
    return list;
}

// A sheet named "2024" in third place is passed as "3", since the open command would take "2024"
// for a position. An empty name gives the number as well.
QString RecentSheetArgument(const QString& sheetName, int sheetNumber)
{
    bool number = false;
    sheetName.toInt(&number);
    return number || sheetName.isEmpty() ? QString::number(sheetNumber) : sheetName;
}

QString RecentWorkbookText(int index, const QList<RecentWorkbook>& list)
{
    const RecentWorkbook& workbook = list.at(index);
    const QString name = QFileInfo(workbook.path).fileName();
    // The entry counts itself, so a name used once gives 1 and only 2 or more calls for the whole
    // path.
    int sameName = 0;
    for (const RecentWorkbook& other : list)
        sameName += QFileInfo(other.path).fileName() == name;
    QString shown = sameName > 1 ? QDir::toNativeSeparators(workbook.path) : name;
    // A mnemonic character in a file name must show as itself.
    shown.replace(u'&', QStringLiteral("&&"));
    QString sheet = workbook.sheet;
    sheet.replace(u'&', QStringLiteral("&&"));
    // The number is filled in first, then both texts in one pass, so a "%3" in a file name is not
    // replaced. The "&" before the number makes the digit the key.
    return QStringLiteral("&%1 %2 (%3)").arg(index + 1).arg(shown, sheet);
}

QString DesktopRecentDocumentsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/recently-used.xbel");
}

CRecentFilesMenu::CRecentFilesMenu(QWidget* parent, const QString& desktopRecentFile)
    : QMenu(QCoreApplication::translate("recent_files", "최근 파일(&F)"), parent),
      desktopRecentFile_(desktopRecentFile)
{
    setObjectName(QStringLiteral("RecentFiles"));
    connect(this, &QMenu::aboutToShow, this, &CRecentFilesMenu::Fill);
    // Filled at once and not only on opening: a greyed menu cannot be opened, so its state must be
    // right beforehand.
    Fill();
}

// The settings are written and the menu refilled before the desktop's list is tried, so a failure
// there costs only a warning.
void CRecentFilesMenu::Add(const RecentWorkbook& workbook)
{
    settings::SetRecentWorkbooks(WithRecentWorkbook(settings::RecentWorkbooks(), workbook));
    Fill();
    if (desktopRecentFile_.isEmpty())
        return;
    // Only a convenience of the desktop's: a failure is no reason to interrupt the designer.
    const QString type = QMimeDatabase().mimeTypeForFile(workbook.path).name();
    std::string error;
    if (!AddDesktopRecentDocument(QFile::encodeName(desktopRecentFile_).toStdString(),
                                  QFile::encodeName(workbook.path).toStdString(),
                                  type.toStdString(), error))
        qWarning("velmora: %s", error.c_str());
}

void CRecentFilesMenu::Remove(const QString& path)
{
    QList<RecentWorkbook> list = settings::RecentWorkbooks();
    list.removeIf([&](const RecentWorkbook& w) { return SameFile(w.path, path); });
    settings::SetRecentWorkbooks(list);
    Fill();
}

void CRecentFilesMenu::Fill()
{
    // Deletes the old actions, which is why each new one carries its own copy of the workbook.
    clear();
    const QList<RecentWorkbook> list = settings::RecentWorkbooks();
    for (int i = 0; i < list.size(); ++i) {
        QAction* action = addAction(RecentWorkbookText(i, list));
        action->setStatusTip(QDir::toNativeSeparators(list[i].path));
        action->setObjectName(QStringLiteral("recent%1").arg(i + 1));
        // Once the menu is done with the action: opening may refill the menu.
        connect(
            action, &QAction::triggered, this,
            [this, workbook = list[i]] { emit chosen(workbook); }, Qt::QueuedConnection);
    }
    // The entry itself stays in the menu, greyed while there is nothing to reopen.
    menuAction()->setEnabled(!list.isEmpty());
}

} // namespace velmora::app
