/*
 * Builds the about box from its dialog template, then goes through the built labels to fill in
 * what the template leaves open: the version text and the icon picture.
 */
#include "app/about_dlg.h"

#include "app/icons.h"
#include "form/dialog_builder.h"
#include "form/qt_text.h"
#include "resources/shell_dialogs.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

namespace velmora::app {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    const DialogTemplate& dialog = AboutTemplate();
    setWindowTitle(UiText(DialogContext(dialog).constData(), dialog.caption));
    const DialogWidgets built = BuildDialog(dialog, this);
    for (QWidget* widget : built.inOrder) {
        auto* label = qobject_cast<QLabel*>(widget);
        // The version is the build's, as velmora-cli --version gives it.
        if (label && label->text().contains(QStringLiteral("%1"))) {
            label->setText(label->text().arg(QStringLiteral(VELMORA_VERSION)));
            // Taken after the substitution, so assistive tools get the version and not the
            // placeholder.
            label->setAccessibleName(label->text());
        }
        // Only the presence of the property counts here, not its value. The size asked for is
        // capped both ways: a 48 by 20 label asks for 32 by 20.
        if (label && label->property("iconName").isValid()) {
            label->setObjectName(QStringLiteral("icon128"));
            label->setPixmap(ApplicationIcon().pixmap(label->size().boundedTo(QSize(32, 32))));
        }
    }
    auto* ok = built.Get<QPushButton>(1);
    ok->setToolTip(QCoreApplication::translate("about_dlg", "정보 창을 닫습니다 (Enter, Escape)."));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    setWindowIcon(ApplicationIcon());
}

} // namespace velmora::app
