// Every setting the shell keeps, declared once with its default. QSettings carries the
// organisation and application names set at start-up.
#pragma once

#include "workbook/hosts/engines/workbook_engines.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QSettings>
#include <QString>
#include <QStringList>

namespace velmora::app::settings {

inline QString Organisation()
{
    return QStringLiteral("로컬 응용 프로그램 마법사에서 생성된 응용 프로그램");
}
inline QString Application()
{
    return QStringLiteral("Velmora");
}

// The look, a command id 210-218; 214 when none is stored.
int ApplicationLook();
void SetApplicationLook(int look);

// The workbook engine the user chose in the window; Automatic when none (or no known one) is
// stored.
velmora::WorkbookEngine ChosenEngine();
void SetChosenEngine(velmora::WorkbookEngine engine);

// The interface language, read once at start; none stored: Korean on a Korean system, English
// elsewhere.
enum class InterfaceLanguage { Korean, English };
InterfaceLanguage DefaultInterfaceLanguage(const QLocale& system);
InterfaceLanguage ChosenInterfaceLanguage();
void SetInterfaceLanguage(InterfaceLanguage language);

// Window geometry and the dock state of the bars, as saveGeometry/saveState give them.
QByteArray FrameGeometry();
QByteArray FrameState();
void SetFrameLayout(const QByteArray& geometry, const QByteArray& state);

// Toolbar contents by toolbar object name (0 = separator); none stored: an empty list and
// stored = false.
QList<int> ToolbarCommands(const QString& toolbar, bool& stored);
void SetToolbarCommands(const QString& toolbar, const QList<int>& commands);
void RemoveToolbar(const QString& toolbar);
// The user toolbars that exist, by object name, and their titles.
QStringList UserToolbars();
void SetUserToolbars(const QStringList& names, const QStringList& titles);
QString UserToolbarTitle(const QString& name);

// Column widths the designer set in a list of the form (FormLists' keys: "Items" for the nine
// item lists, "CharList", "CharInfo", "ImageInfo"), by column caption; none stored: empty.
QHash<QString, int> ListColumnWidths(const QString& list);
void SetListColumnWidths(const QString& list, const QHash<QString, int>& widths);

// The preview's scale (0: fit, else the factor) and background (empty: a checkerboard, else
// a colour's name, "#rrggbb"); none stored: fit and the checkerboard.
int PreviewScale();
QString PreviewBackground();
void SetPreviewLook(int scale, const QString& background);

// File menu "최근 파일": the workbooks last opened, the latest first, each with the sheet
// imported from it; none stored: an empty list.
struct RecentWorkbook
{
    QString path;
    QString sheet;
    bool operator==(const RecentWorkbook&) const = default;
};
inline constexpr int kRecentWorkbookCount = 8;
QList<RecentWorkbook> RecentWorkbooks();
void SetRecentWorkbooks(const QList<RecentWorkbook>& workbooks);

} // namespace velmora::app::settings
