/*
 * Lets the user tick which toolbars are shown and which commands the chosen one carries, and
 * passes each tick straight to the frame. No toolbar pointer is kept: a row of the left list is an
 * index into frame_.Toolbars(), fetched afresh on use, so both must keep the same order. The
 * constructor only wires the widgets; Reload fills the left list and then has ShowCommands fill
 * the right one. A tick on the right runs StoreCommands, which hands the frame a whole new command
 * list. Both lists are filled with their signals blocked.
 */
#include "app/customize_dlg.h"

#include "app/frame_resources.h"
#include "app/main_frame.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolBar>

namespace velmora::app {

CustomizeDlg::CustomizeDlg(CMainFrame& frame)
    : QDialog(&frame), frame_(frame), toolbars_(new QListWidget(this)),
      commands_(new QListWidget(this)),
      new_(new QPushButton(QCoreApplication::translate("customize_dlg", "새 도구 모음(&N)..."),
                           this)),
      delete_(new QPushButton(QCoreApplication::translate("customize_dlg", "삭제(&D)"), this)),
      reset_(
          new QPushButton(QCoreApplication::translate("customize_dlg", "모두 다시 설정(&R)"), this))
{
    setWindowTitle(QCoreApplication::translate("customize_dlg", "사용자 지정"));
    setModal(false);
    auto* layout = new QGridLayout(this);
    auto* toolbarsLabel =
        new QLabel(QCoreApplication::translate("customize_dlg", "도구 모음(&A):"), this);
    auto* commandsLabel =
        new QLabel(QCoreApplication::translate("customize_dlg", "명령(&C):"), this);
    toolbarsLabel->setBuddy(toolbars_);
    commandsLabel->setBuddy(commands_);
    layout->addWidget(toolbarsLabel, 0, 0);
    layout->addWidget(commandsLabel, 0, 1);
    layout->addWidget(toolbars_, 1, 0);
    layout->addWidget(commands_, 1, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)
        ->setText(QCoreApplication::translate("customize_dlg", "닫기"));
    buttons->addButton(new_, QDialogButtonBox::ActionRole);
    buttons->addButton(delete_, QDialogButtonBox::ActionRole);
    buttons->addButton(reset_, QDialogButtonBox::ResetRole);
    layout->addWidget(buttons, 2, 0, 1, 2);
    new_->setToolTip(QCoreApplication::translate("customize_dlg",
                                                 "사용자 도구 모음을 하나 더 만듭니다 (Alt+N)."));
    delete_->setToolTip(QCoreApplication::translate("customize_dlg",
                                                    "선택한 사용자 도구 모음을 없앱니다 (Alt+D)."));
    reset_->setToolTip(QCoreApplication::translate(
        "customize_dlg",
        "표준 도구 모음을 처음대로 되돌리고 사용자 도구 모음을 없앱니다 (Alt+R)."));
    buttons->button(QDialogButtonBox::Close)
        ->setToolTip(QCoreApplication::translate("customize_dlg", "창을 닫습니다 (Escape)."));
    toolbars_->setAccessibleName(QCoreApplication::translate("customize_dlg", "도구 모음"));
    commands_->setAccessibleName(QCoreApplication::translate("customize_dlg", "명령"));

    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    connect(toolbars_, &QListWidget::currentRowChanged, this, [this] { ShowCommands(); });
    // Runs for the user's own ticks, since Reload blocks these signals. The bounds check covers a
    // list whose length no longer matches the frame's toolbars.
    connect(toolbars_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        const std::vector<QToolBar*> all = frame_.Toolbars();
        const int row = toolbars_->row(item);
        if (row >= 0 && row < int(all.size()))
            all[row]->setVisible(item->checkState() == Qt::Checked);
    });
    connect(commands_, &QListWidget::itemChanged, this, [this] { StoreCommands(); });
    connect(new_, &QPushButton::clicked, this, [this] {
        // The new toolbar is shown before Reload, which takes its tick from the visibility. The
        // last row is selected after Reload, with signals live again, so the command list follows.
        if (QToolBar* made = frame_.AddUserToolbar()) {
            made->show();
            Reload();
            toolbars_->setCurrentRow(toolbars_->count() - 1);
        }
    });
    connect(delete_, &QPushButton::clicked, this, [this] {
        frame_.RemoveUserToolbar(ChosenToolbar());
        Reload();
    });
    connect(reset_, &QPushButton::clicked, this, [this] {
        frame_.ResetToolbars();
        Reload();
    });
}

// Null when no row is current; callers have to allow for that.
QToolBar* CustomizeDlg::ChosenToolbar() const
{
    const std::vector<QToolBar*> all = frame_.Toolbars();
    const int row = toolbars_->currentRow();
    return row >= 0 && row < int(all.size()) ? all[row] : nullptr;
}

void CustomizeDlg::Reload()
{
    // The selection stays on its row number, not on its toolbar. With rows 0 to 2 and row 2
    // removed, min(2, 1) selects row 1; an empty list gives min(0, -1), which selects nothing.
    const int row = std::max(0, toolbars_->currentRow());
    {
        // Filling the lists is no choice of the user's.
        const QSignalBlocker blocker(toolbars_);
        toolbars_->clear();
        for (QToolBar* toolbar : frame_.Toolbars()) {
            auto* item = new QListWidgetItem(toolbar->windowTitle(), toolbars_);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // isVisibleTo also counts a toolbar that is out of sight only because the frame itself
            // is not shown.
            item->setCheckState(toolbar->isVisibleTo(&frame_) || toolbar->isVisible()
                                    ? Qt::Checked
                                    : Qt::Unchecked);
        }
        toolbars_->setCurrentRow(std::min(row, toolbars_->count() - 1));
    }
    // The 1 is for the standard toolbar, which Toolbars() lists beside the user's own.
    new_->setEnabled(frame_.Toolbars().size() < std::size_t(1 + kUserToolbarCount));
    // Called directly because the blocked list has not announced its new current row.
    ShowCommands();
}

void CustomizeDlg::ShowCommands()
{
    QToolBar* toolbar = ChosenToolbar();
    delete_->setEnabled(toolbar && toolbar != frame_.StandardToolbar());
    // Without the block, setCheckState on a half-filled list would run StoreCommands and cut the
    // toolbar down to the commands listed so far.
    const QSignalBlocker blocker(commands_);
    commands_->clear();
    if (toolbar) {
        const QList<int> shown = frame_.ToolbarCommands(toolbar);
        for (int id : CMainFrame::CustomizableCommands()) {
            QAction* action = frame_.Action(id);
            auto* item =
                new QListWidgetItem(action->icon(), PlainCommandText(action->text()), commands_);
            item->setData(Qt::UserRole, id);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(shown.contains(id) ? Qt::Checked : Qt::Unchecked);
        }
    }
}

// Checked commands keep their place and separators; new ones go to the end.
void CustomizeDlg::StoreCommands()
{
    QToolBar* toolbar = ChosenToolbar();
    if (!toolbar)
        return;
    QList<int> chosen;
    for (int i = 0; i < commands_->count(); ++i)
        if (commands_->item(i)->checkState() == Qt::Checked)
            chosen.append(commands_->item(i)->data(Qt::UserRole).toInt());
    // Walks the toolbar's present list to keep its order. With 10, 0, 20, 0, 30 on the toolbar, 20
    // unticked and 40 ticked, this loop gives 10, 0, 0, 30 and the next one appends 40.
    QList<int> commands;
    for (int id : frame_.ToolbarCommands(toolbar))
        if (id == 0 || chosen.contains(id))
            commands.append(id);
    for (int id : chosen)
        if (!commands.contains(id))
            commands.append(id);
    // No separator at either end or twice in a row.
    QList<int> tidy;
    // A 0 goes in only after a command, so the example becomes 10, 0, 30, 40. A trailing 0 shows
    // only once the list is complete, hence the second loop.
    for (int id : commands)
        if (id != 0 || (!tidy.isEmpty() && tidy.back() != 0))
            tidy.append(id);
    while (!tidy.isEmpty() && tidy.back() == 0)
        tidy.removeLast();
    frame_.SetToolbarCommands(toolbar, tidy);
}

} // namespace velmora::app
