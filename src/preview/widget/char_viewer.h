// The preview control of the main form: plays the image of the item being edited. Its window
// class name "CCharView" is the widget's object name (styling: QWidget#CCharView) and its
// "WindowClass" class info.
#pragma once

#include "common/image_selector.h"
#include "common/messages.h"
#include "preview/char_preview.h"
#include "preview/renderer.h"
#include "preview/widget/message_box_sink.h"

#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <iostream>

namespace velmora {

class CCharViewer : public QWidget, public ImageSelector, private PresentTarget
{
    Q_OBJECT
    Q_CLASSINFO("WindowClass", "CCharView")

public:
    static constexpr const char* kWindowClassName = "CCharView";
    // About 60 frames a second: each tick is one idle pass of the preview.
    static constexpr int kFrameIntervalMs = 16;

    explicit CCharViewer(QWidget* parent = nullptr, std::ostream& console = std::cout);
    ~CCharViewer() override;

    // Messages go to message boxes of their own unless a sink is given (none restores them).
    void SetMessageSink(MessageSink* sink) { forward_.target = sink; }

    void Start(const std::filesystem::path& workDir = ".");
    void Draw();
    void SelectImage(std::uint32_t index) override;
    void ReloadAnimation();

    void StartFrameTimer();
    void StopFrameTimer();
    bool IsFrameTimerActive() const { return frameTimer_.isActive(); }

    CharPreview& Preview() { return preview_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Present(const QImage& backBuffer) override;

    struct ForwardingSink : MessageSink
    {
        void ShowMessage(std::u16string_view caption, std::u16string_view text,
                         MessageIcon icon) override
        {
            (target ? *target : static_cast<MessageSink&>(boxes)).ShowMessage(caption, text, icon);
        }
        MessageSink* target = nullptr;
        MessageBoxSink boxes;
    };

    ForwardingSink forward_;
    CharPreview preview_;
    const QImage* presented_ = nullptr;
    QTimer frameTimer_;
};

} // namespace velmora
