// Dialog 100, the about box.
#include "resources/shell_dialogs.h"

namespace velmora {

namespace {

using namespace style;
using K = ControlKind;

// %1 is a placeholder for the version. The button ends at 113 + 50 = 163 of 170 units across and
// 41 + 14 = 55 of 62 down, leaving 7 both ways.
constexpr DialogControl kControls[] = {
    {kStaticId, K::Icon, u"128", 14, 14, 21, 20, 0},
    {kStaticId, K::Static, u"Velmora, 버전 %1", 42, 14, 114, 8, 0},
    {1, K::PushButton, u"확인", 113, 41, 50, 14, kTabStop | kDefaultButton},
};

constexpr DialogTemplate kTemplate{
    100,      u"Velmora 정보", 170, 62, u"MS Shell Dlg", 9, kModalFrame | kCaption | kSysMenu,
    kControls};

} // namespace

const DialogTemplate& AboutTemplate()
{
    return kTemplate;
}

} // namespace velmora
