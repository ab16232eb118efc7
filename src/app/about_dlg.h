// The about box (template 100): the application icon, the name and the version of the build
// (the project's VERSION in CMake), OK.
#pragma once

#include <QDialog>

namespace velmora::app {

class CAboutDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kTemplateId = 100;
    explicit CAboutDlg(QWidget* parent = nullptr);
};

} // namespace velmora::app
