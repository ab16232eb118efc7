#include "resources/dialog_template.h"

namespace velmora {

const ControlLayout* DialogTemplate::LayoutAt(std::size_t index) const
{
    // A label takes the place of the control it names.
    while (index < controls.size() && controls[index].id == kStaticId &&
           controls[index].kind == ControlKind::Static)
        ++index;
    if (index >= controls.size())
        return nullptr;
    for (const ControlLayout& entry : layout)
        if (entry.id == controls[index].id)
            return &entry;
    return nullptr;
}

} // namespace velmora
