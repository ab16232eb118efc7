#include "preview/widget/char_viewer.h"

#include <QPainter>

namespace velmora {

CCharViewer::CCharViewer(QWidget* parent, std::ostream& console)
    : QWidget(parent), preview_(forward_, console)
{
    setObjectName(kWindowClassName);
    setWindowTitle(QStringLiteral("CharView"));
    setCursor(Qt::ArrowCursor);
    // Only Draw paints the control; between presents Qt repaints the last frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
    frameTimer_.setInterval(kFrameIntervalMs);
    connect(&frameTimer_, &QTimer::timeout, this, &CCharViewer::Draw);
}

CCharViewer::~CCharViewer()
{
    frameTimer_.stop();
    presented_ = nullptr;
}

void CCharViewer::Start(const std::filesystem::path& workDir)
{
    preview_.Start(workDir, this);
}

void CCharViewer::Draw()
{
    preview_.Draw();
}

void CCharViewer::SelectImage(std::uint32_t index)
{
    preview_.SelectImage(index);
}

void CCharViewer::ReloadAnimation()
{
    preview_.ReloadAnimation();
}

void CCharViewer::StartFrameTimer()
{
    frameTimer_.start();
}

void CCharViewer::StopFrameTimer()
{
    frameTimer_.stop();
}

void CCharViewer::Present(const QImage& backBuffer)
{
    presented_ = &backBuffer;
    update();
}

void CCharViewer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The back buffer of the last present, if the device still is the one that presented.
    const QImage* frame = preview_.BackBuffer();
    if (frame && frame == presented_)
        painter.drawImage(rect(), *frame);
    else
        painter.fillRect(rect(), palette().button());
}

} // namespace velmora
