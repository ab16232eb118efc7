// The nine looks (commands 210-218): each a Qt style with a palette of its own.
#pragma once

#include <QColor>
#include <QString>

namespace velmora::app {

struct LookStyle
{
    QString styleName; // a Qt style key
    QColor window;     // frame, bars and dialogs
    QColor base;       // lists and edits
    QColor button;
    QColor highlight;
    QColor windowText;       // on the frame, bars and buttons
    QColor text = Qt::black; // in lists and edits
};

// Any id outside 210-218 is the Office 2007 look in its current colour (blue at first).
LookStyle StyleOfLook(int id);
// Makes the look the application's style and palette.
void ApplyLook(int id);

} // namespace velmora::app
