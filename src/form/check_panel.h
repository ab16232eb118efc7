// The data check in the window: a dockable panel listing what the game would break on, checked
// again after every operation of the form while the panel is shown. A double-click (or Enter)
// on a finding selects the item (on the All tab), character or image row it names and shows it
// as a double-click in that list does.
#pragma once

#include "check/data_check.h"

#include <QDockWidget>

#include <string>
#include <vector>

class QLabel;
class QTableView;

namespace velmora {

class CDBMainView;
class FindingsModel;

// "오류" or "경고", as the panel's first column shows a finding's severity.
QString FindingSeverityText(CheckSeverity severity);

class CCheckPanel : public QDockWidget
{
    Q_OBJECT

public:
    explicit CCheckPanel(CDBMainView& view, QWidget* parent = nullptr);
    ~CCheckPanel() override;

    // Checks the form's tables now (a hidden panel waits until it is shown).
    void Recheck();
    const std::vector<CheckFinding>& Findings() const;
    QTableView* List() const { return list_; }
    QLabel* Summary() const { return summary_; }
    // What a double-click on finding `index` does; false when it names no row to show.
    bool ShowFinding(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnViewChanged();

    CDBMainView& view_;
    DataChecker checker_;
    FindingsModel* model_;
    QLabel* summary_;
    QTableView* list_;
    bool stale_ = true;
    // How many items' ImgIdx named another image than at the import, when last looked.
    std::size_t movedSeen_ = 0;
};

} // namespace velmora
