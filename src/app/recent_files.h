// File menu "최근 파일": the last eight workbooks opened, each with the sheet imported from it,
// kept in the settings. Choosing one opens it on that sheet without the sheet dialog; one that
// is gone is told and leaves the list. Each is noted in the desktop's recent documents too.
#pragma once

#include "app/app_settings.h"

#include <QMenu>

namespace velmora::app {

// The list with workbook first: the same file further down goes, the ninth falls off.
QList<settings::RecentWorkbook> WithRecentWorkbook(QList<settings::RecentWorkbook> list,
                                                   const settings::RecentWorkbook& workbook);
// The sheet as the open command takes it: the name, or the 1-based number when the name would
// read as a number.
QString RecentSheetArgument(const QString& sheetName, int sheetNumber);
// "&1 Items.xlsx (Items)"; the whole path when another entry has the same file name.
QString RecentWorkbookText(int index, const QList<settings::RecentWorkbook>& list);

// The desktop's recent documents: recently-used.xbel in the user's data folder.
QString DesktopRecentDocumentsFile();

class CRecentFilesMenu : public QMenu
{
    Q_OBJECT

public:
    // desktopRecentFile: the desktop's recent documents, where Add notes the workbook as well;
    // empty: none.
    explicit CRecentFilesMenu(QWidget* parent = nullptr, const QString& desktopRecentFile = {});

    // An import of workbook succeeded: it goes to the top.
    void Add(const settings::RecentWorkbook& workbook);
    void Remove(const QString& path);
    QList<settings::RecentWorkbook> Workbooks() const { return settings::RecentWorkbooks(); }

signals:
    void chosen(const settings::RecentWorkbook& workbook);

private:
    void Fill();

    QString desktopRecentFile_;
};

} // namespace velmora::app
