// Dialog templates as data, the way a resource script describes a dialog: the dialog's caption,
// size and font, then its controls in template order (which is also the keyboard tab order),
// each with its id, kind, text, place and size in dialog units and its style flags.
// src/form/dialog_builder.h turns a template into widgets.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace velmora {

// Statics without an id of their own (labels).
inline constexpr int kStaticId = -1;

enum class ControlKind {
    Static,     // text
    Icon,       // an icon static; text is the icon's resource name
    Edit,       // single line
    ComboBox,   // drop-down list, no typing; height is the closed box
    ListView,   // report view
    TabControl, // a tab strip with the pane its pages are laid over
    PushButton,
    Custom // a control of window class className
};

namespace style {
// Control styles.
inline constexpr std::uint32_t kTabStop = 1u << 0;
inline constexpr std::uint32_t kBorder = 1u << 1;
inline constexpr std::uint32_t kDisabled = 1u << 2;
inline constexpr std::uint32_t kHidden = 1u << 3;
inline constexpr std::uint32_t kDefaultButton = 1u << 4;
inline constexpr std::uint32_t kSort = 1u << 5; // combo boxes
inline constexpr std::uint32_t kVScroll = 1u << 6;
inline constexpr std::uint32_t kHScroll = 1u << 7;
inline constexpr std::uint32_t kAutoHScroll = 1u << 8;   // edits, combo boxes
inline constexpr std::uint32_t kShowSelAlways = 1u << 9; // list-views
inline constexpr std::uint32_t kSingleSel = 1u << 10;    // list-views
inline constexpr std::uint32_t kAutoArrange = 1u << 11;  // list-views
inline constexpr std::uint32_t kNoFocus = 1u << 12;      // never takes the keyboard focus
inline constexpr std::uint32_t kRight = 1u << 13;        // statics
inline constexpr std::uint32_t kCenter = 1u << 14;       // statics

// Dialog styles.
inline constexpr std::uint32_t kChild = 1u << 0; // a form inside a window, no frame
inline constexpr std::uint32_t kModalFrame = 1u << 1;
inline constexpr std::uint32_t kCaption = 1u << 2;
inline constexpr std::uint32_t kSysMenu = 1u << 3;
} // namespace style

struct DialogControl
{
    int id = kStaticId;
    ControlKind kind = ControlKind::Static;
    std::u16string_view text;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::uint32_t style = 0;
    // The name a screen reader gives a control whose own text or preceding label does not
    // name it (lists, combos beside a shared label).
    std::u16string_view accessibleName = {};
    // Custom controls only.
    std::string_view className = {};
};

// How a control follows a window larger or smaller than its dialog's template: it moves by
// moveX and moveY percent of the difference in width and height and grows by sizeX and sizeY
// percent of it (shrinks, below the template's size), as dialog editors' dynamic layouts
// have it. Below the template's size the empty band right of and below the controls goes
// first; what is left to give up goes by the shares, in height by shrinkMoveY and shrinkSizeY
// where they are given (the lists above fixed fields give up all of it, where growing they
// share it with the lists below). A control the layout does not name keeps its place; a label
// without an id follows the control it names (the next one in template order) without growing.
struct ControlLayout
{
    int id = kStaticId;
    int moveX = 0;
    int moveY = 0;
    int sizeX = 0;
    int sizeY = 0;
    // -1: moveY and sizeY.
    int shrinkMoveY = -1;
    int shrinkSizeY = -1;
};

struct DialogTemplate
{
    int id = 0;
    std::u16string_view caption;
    int width = 0;
    int height = 0;
    // "MS Shell Dlg" stands for the system's dialog font.
    std::u16string_view fontName = u"MS Shell Dlg";
    int fontPoints = 9;
    std::uint32_t style = 0;
    std::span<const DialogControl> controls;
    // None: the dialog keeps the template's size.
    std::span<const ControlLayout> layout = {};
    // The smallest size, in dialog units, to which the layout shrinks the controls; below it
    // the dialog keeps that size (a form scrolls).
    int minWidth = 0;
    int minHeight = 0;

    // Null when the template has no control with that id.
    const DialogControl* Control(int controlId) const
    {
        for (const DialogControl& c : controls)
            if (c.id == controlId)
                return &c;
        return nullptr;
    }
    // The layout of the control at position `index` of controls (a label: that of the control
    // it names); null when it keeps its place.
    const ControlLayout* LayoutAt(std::size_t index) const;
};

// The main form (dialog 310).
const DialogTemplate& MainFormTemplate();

} // namespace velmora
