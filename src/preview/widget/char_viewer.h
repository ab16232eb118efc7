// The preview control of the main form: plays the image of the item being edited. Its window
// class name "CCharView" is the widget's object name (styling: QWidget#CCharView) and its
// "WindowClass" class info.
//
// The frame is shown centred and scaled by a whole factor of screen pixels (nearest neighbour,
// so pixel art stays sharp): as large as fits, or 1, 2 or 4 times, over a checkerboard or a
// colour the designer picks, so that the colour key and transparency show. The right button's
// menu and the small toolbar (MakeToolBar) pause, step one frame and choose both. The draw
// into the back buffer is the game tool's, with the frame at the origin; only its background
// is left transparent for the control's own.
#pragma once

#include "common/image_selector.h"
#include "common/messages.h"
#include "preview/char_preview.h"
#include "preview/renderer.h"
#include "preview/widget/message_box_sink.h"

#include <QColor>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>

class QAction;
class QActionGroup;
class QMenu;
class QToolBar;

namespace velmora {

class CCharViewer : public QWidget, public ImageSelector, private PresentTarget
{
    Q_OBJECT
    Q_CLASSINFO("WindowClass", "CCharView")

public:
    static constexpr const char* kWindowClassName = "CCharView";
    // About 60 frames a second: each tick is one idle pass of the preview.
    static constexpr int kFrameIntervalMs = 16;
    // The scale "fit": the largest whole factor at which the frame fits the control.
    static constexpr int kFit = 0;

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

    // --- how the frame is shown ---
    // kFit, 1, 2 or 4; another number is taken as kFit.
    void SetScale(int scale);
    int Scale() const { return scale_; }
    // None: the checkerboard.
    void SetBackground(std::optional<QColor> colour);
    std::optional<QColor> Background() const { return background_; }
    void SetPaused(bool paused);
    bool Paused() const { return preview_.Paused(); }
    // Pauses, and shows the next frame.
    void StepFrame();

    // Where a frame of `frame` pixels goes in a box of `box` device pixels at device pixel
    // ratio dpr: the factor of device pixels a frame pixel takes and the rectangle it covers,
    // centred (past the box's edges when it is larger). A scale is in the screen's logical
    // pixels, made whole in device pixels and never larger than asked.
    struct Placement
    {
        int factor = 0;
        QRect device;
    };
    static Placement Place(QSize frame, QSize box, qreal dpr, int scale);
    // The placement of the frame shown now; factor 0 when none is.
    Placement Shown();

    // What the designer is asked for a background colour; the colour dialog unless set.
    std::function<std::optional<QColor>(const QColor& current)> chooseColour;

    // The commands of the menu and the toolbar.
    QAction* PauseAction() const { return pause_; }
    QAction* StepAction() const { return step_; }
    // For kFit, 1, 2, 4; null for another.
    QAction* ScaleAction(int scale) const;
    QAction* CheckerboardAction() const { return checkerboard_; }
    QAction* ColourAction() const { return colour_; }
    // The right button's menu, made anew.
    QMenu* MakeMenu(QWidget* parent);
    // A toolbar of those commands for a place beside the control.
    QToolBar* MakeToolBar(QWidget* parent);

signals:
    // The scale or the background changed (to be kept for the next start).
    void LookChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void Present(const QImage& backBuffer) override;
    void MakeActions();
    void ShowState();
    void PaintBackground(QPainter& painter);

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
    int scale_ = kFit;
    std::optional<QColor> background_;
    QAction* pause_ = nullptr;
    QAction* step_ = nullptr;
    QActionGroup* scales_ = nullptr;
    QActionGroup* backgrounds_ = nullptr;
    QAction* checkerboard_ = nullptr;
    QAction* colour_ = nullptr;
};

} // namespace velmora
