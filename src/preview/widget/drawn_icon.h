// An icon drawn by code at each scale a screen asks for (100 % to 300 %), so that it stays
// sharp at 125 %, 150 % and 200 % where a 16-pixel picture would be blurred; the window's
// toolbars and the preview's buttons use it.
#pragma once

#include <QIcon>

#include <functional>

class QPainter;

namespace velmora {

// draw paints into a box of 16 × 16 units, the painter scaled to the pixmap's size.
QIcon DrawnIcon(const std::function<void(QPainter&)>& draw);

} // namespace velmora
