// The application icon and the 16 x 16 toolbar images, drawn at start-up.
#pragma once

#include <QIcon>

namespace velmora::app {

QIcon ApplicationIcon();
// The image of a toolbar command (New, Cut, Copy, Paste, About); null for the others.
QIcon CommandIcon(int id);

} // namespace velmora::app
