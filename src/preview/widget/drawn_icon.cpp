/*
 * Draws the same picture anew at five pixel sizes and gathers the results in one icon.
 */
#include "preview/widget/drawn_icon.h"

#include <QPainter>
#include <QPixmap>

namespace velmora {

QIcon DrawnIcon(const std::function<void(QPainter&)>& draw)
{
    QIcon icon;
    // 100, 125, 150, 200 and 300 %; QIcon takes the nearest for the screen's scale.
    for (const int size : {16, 20, 24, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing, size != 16);
        // At 24 pixels the factor is 1.5, so a point drawn at 8 lands on pixel 12.
        painter.scale(size / 16.0, size / 16.0);
        draw(painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace velmora
