// Dialog 311, the sheet selection: OK first in tab order, then Cancel, then the sheet list.
#include "resources/shell_dialogs.h"

namespace velmora {

namespace {

using namespace style;
using K = ControlKind;

constexpr DialogControl kControls[] = {
    {1, K::PushButton, u"확인", 5, 20, 50, 14, kTabStop | kDefaultButton},
    {2, K::PushButton, u"취소", 74, 20, 50, 14, kTabStop},
    // A drop-down list, not sorted: position k is sheet k + 1.
    {1002, K::ComboBox, u"", 5, 1, 119, 30, kTabStop | kVScroll | kAutoHScroll, u"Sheet"},
};

constexpr DialogTemplate kTemplate{
    311,      u"Sheet Select", 129, 38, u"MS Shell Dlg", 9, kModalFrame | kCaption | kSysMenu,
    kControls};

} // namespace

const DialogTemplate& SheetSelectTemplate()
{
    return kTemplate;
}

} // namespace velmora
