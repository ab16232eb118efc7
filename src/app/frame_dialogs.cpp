#include "app/frame_dialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace velmora::app {

QString WorkbookFileFilter()
{
    return QStringLiteral("Excel File (*.xlsx *.xlsm);;모든 파일 (*)");
}

std::optional<QString> WindowDialogs::OpenWorkbookPath(QWidget* parent)
{
    const QString path =
        QFileDialog::getOpenFileName(parent, QString(), QString(), WorkbookFileFilter());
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
                    QStringLiteral("저장하지 않은 변경 사항이 있습니다.\n\n%1\n\n"
                                   "저장하시겠습니까?")
                        .arg(what),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
    box.button(QMessageBox::Save)->setText(QStringLiteral("저장(&S)"));
    box.button(QMessageBox::Discard)->setText(QStringLiteral("저장 안 함(&N)"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("취소"));
    box.setDefaultButton(QMessageBox::Save);
    switch (box.exec()) {
    case QMessageBox::Save:
        return UnsavedAnswer::Save;
    case QMessageBox::Discard:
        return UnsavedAnswer::Discard;
    default:
        return UnsavedAnswer::Cancel;
    }
}

bool WindowDialogs::AskOverwriteChangedFile(QWidget* parent, const QString& file,
                                            const QString& reason)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Velmora"),
                    QStringLiteral("%1 파일이 연 뒤에 다른 곳에서 바뀌었습니다.\n(%2)\n\n"
                                   "이 파일을 덮어쓰시겠습니까, 아니면 다른 쪽 버전을 "
                                   "그대로 두시겠습니까?")
                        .arg(file, reason),
                    QMessageBox::NoButton, parent);
    QPushButton* overwrite =
        box.addButton(QStringLiteral("덮어쓰기(&O)"), QMessageBox::DestructiveRole);
    QPushButton* keep = box.addButton(QStringLiteral("그대로 두기(&K)"), QMessageBox::RejectRole);
    box.setDefaultButton(keep);
    box.exec();
    return box.clickedButton() == overwrite;
}

} // namespace velmora::app
