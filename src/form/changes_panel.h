// "변경 내용" in the window: what the session changed since its workbook was opened or last
// saved, item by item and field by field, or what differs from a workbook chosen to compare
// with; the comparison of velmora-cli diff. Shown again after every operation of the form while
// the panel is shown.
#pragma once

#include "diff/report.h"
#include "diff/workbook_tables.h"

#include <QDockWidget>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace velmora {

class CDBMainView;
class MessageSink;

class CChangesPanel : public QDockWidget
{
    Q_OBJECT

public:
    // choose asks for the workbook to compare with (the frame's open dialog): none when the
    // user cancels.
    CChangesPanel(CDBMainView& view, MessageSink& messages,
                  std::function<std::optional<QString>()> choose, QWidget* parent = nullptr);
    ~CChangesPanel() override;

    // The comparison now, with the workbook chosen or else with what was opened or saved.
    void Refresh();
    // Reads the workbook (a copy of it, on a link of its own, so the session's stays open) and
    // compares with it from now on; false, after telling why, when it cannot be read.
    bool CompareWith(const QString& path);
    // Back to the changes since the workbook was opened or last saved.
    void CompareWithSaved();

    const diff::Comparison& Shown() const { return shown_; }
    QTreeWidget* Tree() const { return tree_; }
    QLabel* Summary() const { return summary_; }
    QPushButton* ChooseButton() const { return choose_; }
    QPushButton* SavedButton() const { return saved_; }

private:
    void Show(const diff::Comparison& comparison);

    CDBMainView& view_;
    MessageSink& messages_;
    std::function<std::optional<QString>()> choosePath_;
    QLabel* summary_;
    QPushButton* saved_;
    QPushButton* choose_;
    QTreeWidget* tree_;
    diff::Comparison shown_;
    // The workbook chosen to compare with, as read when it was chosen.
    std::optional<diff::WorkbookTables> other_;
    QString otherPath_;
    bool stale_ = true;
};

} // namespace velmora
