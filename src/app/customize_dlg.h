// The toolbar customisation (command 126), modeless: show or hide each toolbar, choose the
// commands it carries, make up to ten toolbars of one's own or remove them, reset everything.
#pragma once

#include <QDialog>

class QListWidget;
class QPushButton;
class QToolBar;

namespace velmora::app {

class CMainFrame;

class CustomizeDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CustomizeDlg(CMainFrame& frame);

    // Lists the frame's toolbars and the chosen toolbar's commands afresh.
    void Reload();

    QListWidget* ToolbarList() const { return toolbars_; }
    QListWidget* CommandList() const { return commands_; }
    QPushButton* NewButton() const { return new_; }
    QPushButton* DeleteButton() const { return delete_; }
    QPushButton* ResetButton() const { return reset_; }

private:
    QToolBar* ChosenToolbar() const;
    void ShowCommands();
    void StoreCommands();

    CMainFrame& frame_;
    QListWidget* toolbars_;
    QListWidget* commands_;
    QPushButton* new_;
    QPushButton* delete_;
    QPushButton* reset_;
};

} // namespace velmora::app
