/*
 * Answers the frame's questions with Qt's own file dialog and message boxes, each blocking until
 * the user is done. The unsaved-work question has three outcomes and uses standard buttons; the
 * two questions about a file are yes-or-no and share one helper, which takes its wording from a
 * constant table entry. Dismissing any of them gives the cautious answer: no path, Cancel or
 * false.
 */
#include "app/frame_dialogs.h"

#include "workbook/hosts/engines/workbook_engines.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

#include "form/qt_text.h"
#include <QPushButton>

namespace velmora::app {

QString WorkbookFileFilter()
{
    // The patterns of every format the hosts open, under the caption the designers know.
    const QString formats = QString::fromLatin1(kWorkbookFileFilter);
    // Only the part from the opening bracket is kept: "Books (*.a *.b)" would give "Excel File
    // (*.a *.b);;모든 파일 (*)".
    return QCoreApplication::translate("frame_dialogs", "Excel File %1;;모든 파일 (*)")
        .arg(formats.mid(formats.indexOf(u'(')));
}

std::optional<QString> WindowDialogs::OpenWorkbookPath(QWidget* parent)
{
    const QString path =
        QFileDialog::getOpenFileName(parent, QString(), QString(), WorkbookFileFilter());
    // Qt reports a cancelled dialog as an empty path; callers get no value instead, so an empty
    // path cannot be taken for a file.
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

int WindowDialogs::RunModal(QDialog& dialog)
{
    return dialog.exec();
}

UnsavedAnswer WindowDialogs::AskUnsavedWork(QWidget* parent, const QString& what)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Velmora"),
                    QCoreApplication::translate("frame_dialogs",
                                                "저장하지 않은 변경 사항이 있습니다.\n\n%1\n\n"
                                                "저장하시겠습니까?")
                        .arg(what),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
    // Changing the text leaves the button's standard identity alone, so the result of exec can
    // still be compared with Save and Discard below.
    box.button(QMessageBox::Save)
        ->setText(QCoreApplication::translate("frame_dialogs", "저장(&S)"));
    box.button(QMessageBox::Discard)
        ->setText(QCoreApplication::translate("frame_dialogs", "저장 안 함(&N)"));
    box.button(QMessageBox::Cancel)->setText(QCoreApplication::translate("frame_dialogs", "취소"));
    box.setDefaultButton(QMessageBox::Save);
    switch (box.exec()) {
    case QMessageBox::Save:
        return UnsavedAnswer::Save;
    case QMessageBox::Discard:
        return UnsavedAnswer::Discard;
    // Escape and closing the window land here too, as the box has a Cancel button.
    default:
        return UnsavedAnswer::Cancel;
    }
}

namespace {

// A question about a file, with one button that goes on and one that leaves things as they are
// (the default).
struct FileQuestion
{
    QMessageBox::Icon icon;
    const char16_t* text; // %1 the file, %2 the reason
    const char16_t* goOn;
    QMessageBox::ButtonRole goOnRole;
    const char16_t* leave;
};

// The entries hold the untranslated texts; Ask translates them when the question is put, so they
// can be compile-time constants.
constexpr FileQuestion kOverwriteChanged{
    QMessageBox::Warning,
    u"%1 파일이 연 뒤에 다른 곳에서 바뀌었습니다.\n(%2)\n\n이 파일을 덮어쓰시겠습니까, 아니면 "
    u"다른 쪽 버전을 그대로 두시겠습니까?",
    u"덮어쓰기(&O)", QMessageBox::DestructiveRole, u"그대로 두기(&K)"};

constexpr FileQuestion kOpenReadOnly{
    QMessageBox::Question,
    u"%1 파일을 다른 프로그램이 사용하고 있습니다.\n(%2)\n\n읽기 전용으로 여시겠습니까? 읽기 "
    u"전용으로 연 파일은 엑셀 저장을 할 수 없습니다.",
    u"읽기 전용으로 열기(&R)", QMessageBox::AcceptRole, u"취소"};

// True when the user chose to go on.
bool Ask(QWidget* parent, const FileQuestion& question, const QString& file, const QString& reason)
{
    // File and reason go in with one arg call. With two calls, a file named a%2.xlsx would have
    // its own %2 replaced by the reason.
    QMessageBox box(question.icon, QStringLiteral("Velmora"),
                    UiText("frame_dialogs", question.text).arg(file, reason), QMessageBox::NoButton,
                    parent);
    QPushButton* goOn = box.addButton(UiText("frame_dialogs", question.goOn), question.goOnRole);
    // The leaving button is the default and the only one with the reject role, so both Enter and
    // Escape leave things as they are.
    box.setDefaultButton(
        box.addButton(UiText("frame_dialogs", question.leave), QMessageBox::RejectRole));
    box.exec();
    // The button itself is compared, since exec gives no meaningful standard value for buttons
    // added by text.
    return box.clickedButton() == goOn;
}

} // namespace

bool WindowDialogs::AskOverwriteChangedFile(QWidget* parent, const QString& file,
                                            const QString& reason)
{
    return Ask(parent, kOverwriteChanged, file, reason);
}

bool WindowDialogs::AskOpenReadOnly(QWidget* parent, const QString& file, const QString& reason)
{
    return Ask(parent, kOpenReadOnly, file, reason);
}

} // namespace velmora::app
