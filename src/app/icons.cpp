/*
 * Supplies the application icon from bundled PNG files and paints the few command icons in code.
 * CommandIcon picks a drawing function by command id and passes it to DrawnIcon; the functions
 * share Page and TextLines and work in a square of 16 by 16 units. A command without a drawing
 * gets a null icon, which CMainFrame::IconOf takes as leave to use a user picture.
 */
#include "app/icons.h"

#include "app/frame_resources.h"
#include "preview/widget/drawn_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace velmora::app {

namespace {

// A sheet of paper with its top right corner folded.
void Page(QPainter& p, QRectF r)
{
    // A page 10 wide gets a fold of 3.5. Page leaves its own pen and white brush set, so callers
    // choose theirs afterwards.
    const qreal fold = r.width() * 0.35;
    QPainterPath path;
    path.moveTo(r.topLeft());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.bottomRight());
    path.lineTo(r.bottomLeft());
    path.closeSubpath();
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(Qt::white);
    p.drawPath(path);
    p.drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
    p.drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
}

void TextLines(QPainter& p, QRectF r, int count)
{
    p.setPen(QPen(QColor(90, 120, 180), 1));
    for (int i = 0; i < count; ++i) {
        // The first line sits 4.5 below the top to clear the folded corner, which is 3.15 deep on
        // a page 9 wide.
        const qreal y = r.top() + 4.5 + i * 2;
        p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
    }
}

void DrawNew(QPainter& p)
{
    Page(p, QRectF(2.5, 0.5, 10, 14));
    // A spark: something new.
    p.setPen(QPen(QColor(230, 170, 0), 1.2));
    p.drawLine(QPointF(12, 9), QPointF(15.5, 9));
    p.drawLine(QPointF(13.75, 7.25), QPointF(13.75, 10.75));
}

void DrawCut(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(70, 70, 70), 1.3));
    p.drawLine(QPointF(5, 1), QPointF(10, 10));
    p.drawLine(QPointF(11, 1), QPointF(6, 10));
    p.setPen(QPen(QColor(30, 60, 160), 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(4.5, 12.5), 2.5, 2.5);
    p.drawEllipse(QPointF(11.5, 12.5), 2.5, 2.5);
}

void DrawCopy(QPainter& p)
{
    Page(p, QRectF(0.5, 0.5, 9, 11));
    TextLines(p, QRectF(0.5, 0.5, 9, 11), 2);
    // Drawn second so that its white fill hides the overlapped part of the page behind.
    Page(p, QRectF(5.5, 4.5, 9, 11));
    TextLines(p, QRectF(5.5, 4.5, 9, 11), 3);
}

void DrawPaste(QPainter& p)
{
    p.setPen(QPen(QColor(90, 60, 20), 1));
    p.setBrush(QColor(200, 150, 80));
    p.drawRect(QRectF(1.5, 2.5, 10, 12));
    p.setBrush(QColor(170, 170, 170));
    p.drawRect(QRectF(4.5, 0.5, 4, 3));
    Page(p, QRectF(6.5, 6.5, 8, 9));
    // The rectangle starts one unit above the page, putting the lines at 10, 12 and 14; with the
    // page's own top the last would be at 15, almost on the bottom edge at 15.5.
    TextLines(p, QRectF(6.5, 5.5, 8, 9), 3);
}

void DrawAbout(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(20, 60, 140), 1));
    p.setBrush(QColor(60, 120, 210));
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    p.setPen(Qt::white);
    QFont font;
    // A size in pixels keeps the question mark in proportion to the disc whatever the screen's
    // DPI.
    font.setPixelSize(12);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
}

// A shield with a V: the tool of a game about equipment.
} // namespace

QIcon ApplicationIcon()
{
    // The menu entry's icon (desktop/icons/velmora.svg), rendered by the build at these sizes.
    static const QIcon icon = [] {
        QIcon made;
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
            made.addFile(QStringLiteral(":/icons/velmora-%1.png").arg(size), QSize(size, size));
        return made;
    }();
    return icon;
}

QIcon CommandIcon(int id)
{
    switch (id) {
    case cmd::kNew:
        return DrawnIcon(DrawNew);
    case cmd::kCut:
        return DrawnIcon(DrawCut);
    case cmd::kCopy:
        return DrawnIcon(DrawCopy);
    case cmd::kPaste:
        return DrawnIcon(DrawPaste);
    case cmd::kAbout:
        return DrawnIcon(DrawAbout);
    default:
        return {};
    }
}

} // namespace velmora::app
