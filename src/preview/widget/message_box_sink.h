// The window's one MessageSink: each message is a modal message box with an OK button,
// owned by the given window (none: a box of its own, as before the main window is shown).
#pragma once

#include "common/messages.h"

#include <QPointer>
#include <QWidget>

namespace velmora {

class MessageBoxSink : public MessageSink
{
public:
    explicit MessageBoxSink(QWidget* owner = nullptr) : owner_(owner) {}
    void SetOwner(QWidget* owner) { owner_ = owner; }
    void ShowMessage(std::u16string_view caption, std::u16string_view text,
                     MessageIcon icon = MessageIcon::None) override;

private:
    QPointer<QWidget> owner_;
};

} // namespace velmora
