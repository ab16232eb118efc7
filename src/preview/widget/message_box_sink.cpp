#include "preview/widget/message_box_sink.h"

#include <QMessageBox>

namespace velmora {

void MessageBoxSink::ShowMessage(std::u16string_view caption, std::u16string_view text,
                                 MessageIcon icon)
{
    QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
    switch (icon) {
    case MessageIcon::Information:
        boxIcon = QMessageBox::Information;
        break;
    case MessageIcon::Warning:
        boxIcon = QMessageBox::Warning;
        break;
    case MessageIcon::Error:
        boxIcon = QMessageBox::Critical;
        break;
    case MessageIcon::None:
        break;
    }
    QMessageBox box(boxIcon, QString::fromUtf16(caption.data(), qsizetype(caption.size())),
                    QString::fromUtf16(text.data(), qsizetype(text.size())), QMessageBox::Ok,
                    owner_.data());
    box.exec();
}

} // namespace velmora
