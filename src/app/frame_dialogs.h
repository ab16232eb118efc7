// What the frame asks the user, behind one interface: the window answers with real dialogs,
// tests answer for the user and no modal dialog ever blocks them.
#pragma once

#include <QString>

#include <optional>

class QDialog;
class QWidget;

namespace velmora::app {

enum class UnsavedAnswer { Save, Discard, Cancel };

class FrameDialogs
{
public:
    virtual ~FrameDialogs() = default;
    // The open-file dialog; no path when the user cancels.
    virtual std::optional<QString> OpenWorkbookPath(QWidget* parent) = 0;
    // Shows a modal dialog (the sheet selection, the about box) and gives its result.
    virtual int RunModal(QDialog& dialog) = 0;
    // Closing or opening another workbook with unsaved work; `what` lists it.
    virtual UnsavedAnswer AskUnsavedWork(QWidget* parent, const QString& what) = 0;
    // A save refused because the workbook changed on disk: true to overwrite it.
    virtual bool AskOverwriteChangedFile(QWidget* parent, const QString& file,
                                         const QString& reason) = 0;
    // A workbook another program holds locked: true to open it read-only (its saves refused).
    virtual bool AskOpenReadOnly(QWidget* parent, const QString& file, const QString& reason) = 0;
};

// The real dialogs.
class WindowDialogs : public FrameDialogs
{
public:
    std::optional<QString> OpenWorkbookPath(QWidget* parent) override;
    int RunModal(QDialog& dialog) override;
    UnsavedAnswer AskUnsavedWork(QWidget* parent, const QString& what) override;
    bool AskOverwriteChangedFile(QWidget* parent, const QString& file,
                                 const QString& reason) override;
    bool AskOpenReadOnly(QWidget* parent, const QString& file, const QString& reason) override;
};

// The open-file dialog's filter: the workbook formats the hosts read, then all files.
QString WorkbookFileFilter();

} // namespace velmora::app
