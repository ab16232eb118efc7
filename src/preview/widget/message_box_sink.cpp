/*
 * Shows messages as modal boxes after passing their wording through the installed translators.
 * Plain strings are looked up whole, while a MessageText has its fixed parts looked up one by one;
 * both ways end in Box, and Confirm builds its own box for the answer.
 */
#include "preview/widget/message_box_sink.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace velmora {

namespace {

// Fixed texts by exact match; a text with a reason inside stays as the core wrote it.
QString Translated(std::u16string_view text)
{
    const QString source = QString::fromUtf16(text.data(), qsizetype(text.size()));
    // The lookup key is the source text as UTF-8; a text without a translation comes back
    // unchanged, and an empty one skips the lookup.
    return source.isEmpty() ? source
                            : QCoreApplication::translate("Messages", source.toUtf8().constData());
}

} // namespace

QString TranslatedText(const MessageText& text)
{
    const std::u16string shown =
        text.Text([](std::u16string_view fixed) { return Translated(fixed).toStdU16String(); });
    return QString::fromStdU16String(shown);
}

void MessageBoxSink::ShowMessage(std::u16string_view caption, std::u16string_view text,
                                 MessageIcon icon)
{
    Box(Translated(caption), Translated(text), icon);
}

void MessageBoxSink::Show(const MessageText& caption, const MessageText& text, MessageIcon icon)
{
    Box(TranslatedText(caption), TranslatedText(text), icon);
}

void MessageBoxSink::ShowFailure(const MessageText& caption, const MessageText& text,
                                 const MessageText& detail, MessageIcon icon)
{
    Box(TranslatedText(caption),
        TranslatedText(text) + QStringLiteral("\n\n") + TranslatedText(detail), icon);
}

void MessageBoxSink::Box(const QString& caption, const QString& text, MessageIcon icon)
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
    // owner_ turns null when its widget is destroyed, so a late message gets a box without a
    // parent instead of a dangling one.
    QMessageBox box(boxIcon, caption, text, QMessageBox::Ok, owner_.data());
    box.exec();
}

bool MessageBoxSink::Confirm(std::u16string_view caption, std::u16string_view text)
{
    QMessageBox box(QMessageBox::Warning, Translated(caption), Translated(text),
                    QMessageBox::Yes | QMessageBox::No, owner_.data());
    box.setDefaultButton(QMessageBox::No);
    // Only Yes confirms: Escape or closing the box counts as No.
    return box.exec() == QMessageBox::Yes;
}

} // namespace velmora
