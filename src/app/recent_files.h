// File menu "최근 파일": the last eight workbooks opened, each with the sheet imported from it,
// kept in the settings. Choosing one opens it on that sheet without the sheet dialog; one that
// is gone is told and leaves the list.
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

class CRecentFilesMenu : public QMenu
{
    Q_OBJECT

public:
    explicit CRecentFilesMenu(QWidget* parent = nullptr);

    // An import of workbook succeeded: it goes to the top.
    void Add(const settings::RecentWorkbook& workbook);
    void Remove(const QString& path);
    QList<settings::RecentWorkbook> Workbooks() const { return settings::RecentWorkbooks(); }

signals:
    void chosen(const settings::RecentWorkbook& workbook);

private:
    void Fill();
};

} // namespace velmora::app
