/*
 * Turns a look's command id into a Qt style name and a few base colours, and applies both to the
 * whole application. StyleOfLook holds the colours, PaletteOf derives the remaining palette roles
 * from them, and ApplyLook joins the two. The last Office 2007 colour is kept in a file-level
 * variable, which ApplyLook writes and StyleOfLook reads for ids it has no case for.
 */
#include "app/looks.h"

#include "app/frame_resources.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace velmora::app {

namespace {

// Office 2007 keeps the colour last chosen when asked for a look it does not know.
int office2007Colour = cmd::kLookOffice2007Blue;

QPalette PaletteOf(const LookStyle& look)
{
    QPalette p;
    p.setColor(QPalette::Window, look.window);
    p.setColor(QPalette::WindowText, look.windowText);
    p.setColor(QPalette::Base, look.base);
    p.setColor(QPalette::AlternateBase, look.window.lighter(106));
    p.setColor(QPalette::Text, look.text);
    p.setColor(QPalette::Button, look.button);
    p.setColor(QPalette::ButtonText, look.windowText);
    p.setColor(QPalette::Highlight, look.highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(255, 255, 225));
    p.setColor(QPalette::ToolTipText, Qt::black);
    // The bevel shades all come from the button colour. A darker factor divides the brightness, so
    // 170 turns a brightness of 246 into about 145.
    p.setColor(QPalette::Light, look.button.lighter(150));
    p.setColor(QPalette::Midlight, look.button.lighter(115));
    p.setColor(QPalette::Mid, look.button.darker(130));
    p.setColor(QPalette::Dark, look.button.darker(170));
    p.setColor(QPalette::Shadow, look.button.darker(250));
    const QColor grey(128, 128, 128);
    // Setting a role without a group fills all groups, so the disabled grey has to come after the
    // calls above or they would overwrite it.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, grey);
    return p;
}

} // namespace

// The values are positional: style, window, base, button, highlight, window text. The last field,
// text, is left out everywhere and stays black, so base must be a light colour.
LookStyle StyleOfLook(int id)
{
    const QString fusion = QStringLiteral("Fusion");
    const QColor black(0, 0, 0);
    switch (id) {
    case cmd::kLookWindows2000:
        // Plain grey, as the classic controls were.
        return {QStringLiteral("Windows"), QColor(212, 208, 200), Qt::white,
                QColor(212, 208, 200),     QColor(10, 36, 106),   black};
    case cmd::kLookOfficeXp:
        return {fusion,
                QColor(219, 216, 209),
                Qt::white,
                QColor(239, 237, 232),
                QColor(182, 189, 210).darker(160),
                black};
    case cmd::kLookWindowsXp:
        return {
            fusion, QColor(236, 233, 216), Qt::white, QColor(244, 243, 238), QColor(49, 106, 197),
            black};
    case cmd::kLookOffice2003:
        // PaletteOf writes highlighted text in white for each look, so a light highlight such as
        // this orange is darkened to keep it readable.
        return {fusion,
                QColor(196, 218, 250),
                Qt::white,
                QColor(221, 236, 254),
                QColor(251, 200, 79).darker(140),
                black};
    case cmd::kLookVs2005:
        return {
            fusion, QColor(238, 237, 229), Qt::white, QColor(246, 245, 240), QColor(51, 94, 168),
            black};
    case cmd::kLookOffice2007Blue:
        return {fusion,
                QColor(191, 219, 255),
                Qt::white,
                QColor(213, 228, 242),
                QColor(60, 110, 185),
                QColor(21, 66, 139)};
    case cmd::kLookOffice2007Black:
        // The one look with light text on a dark frame; lists keep a light base because their text
        // is black.
        return {fusion,
                QColor(83, 83, 83),
                QColor(235, 235, 235),
                QColor(110, 110, 110),
                QColor(255, 160, 40).darker(120),
                QColor(250, 250, 250)};
    case cmd::kLookOffice2007Silver:
        return {fusion,
                QColor(208, 212, 221),
                Qt::white,
                QColor(226, 229, 235),
                QColor(112, 121, 142),
                QColor(40, 40, 50)};
    case cmd::kLookOffice2007Aqua:
        return {fusion,
                QColor(196, 221, 224),
                Qt::white,
                QColor(215, 234, 236),
                QColor(40, 130, 140),
                QColor(20, 60, 70)};
    default:
        // Recurses once at most: the variable only ever holds one of the four Office 2007 ids, and
        // each has its own case.
        return StyleOfLook(office2007Colour);
    }
}

void ApplyLook(int id)
{
    // Remembered for later ids without a case: after 217, an unknown id gives the silver colours.
    if (id >= cmd::kLookOffice2007Blue && id <= cmd::kLookOffice2007Aqua)
        office2007Colour = id;
    const LookStyle look = StyleOfLook(id);
    // create gives null for a style this Qt does not have; the current style then stays and only
    // the colours change. The application takes ownership of the new style.
    if (QStyle* style = QStyleFactory::create(look.styleName))
        QApplication::setStyle(style);
    // Comes after setStyle, because a change of style can reset the palette.
    QApplication::setPalette(PaletteOf(look));
}

} // namespace velmora::app
