// The window's one MessageSink: each message is a modal message box with an OK button,
// owned by the given window (none: a box of its own, as before the main window is shown).
#pragma once

#include "common/messages.h"

#include <QPointer>
#include <QWidget>

namespace velmora {

// The text in the interface's language: each fixed part through the installed translators
// (context "Messages"), the data as they stand.
QString TranslatedText(const MessageText& text);

class MessageBoxSink : public MessageSink
{
public:
    explicit MessageBoxSink(QWidget* owner = nullptr) : owner_(owner) {}
    void SetOwner(QWidget* owner) { owner_ = owner; }
    void ShowMessage(std::u16string_view caption, std::u16string_view text,
                     MessageIcon icon = MessageIcon::None) override;
    // Yes and No, No the default.
    bool Confirm(std::u16string_view caption, std::u16string_view text) override;
    void Show(const MessageText& caption, const MessageText& text, MessageIcon icon) override;
    // The detail below the text.
    void ShowFailure(const MessageText& caption, const MessageText& text, const MessageText& detail,
                     MessageIcon icon) override;

private:
    void Box(const QString& caption, const QString& text, MessageIcon icon);

    QPointer<QWidget> owner_;
};

} // namespace velmora
