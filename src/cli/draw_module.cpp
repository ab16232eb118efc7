/*
 * Looks up both entry points on the first call and keeps the outcome, so later calls repeat the
 * same pointer or the same error without another attempt; text in `failure` from either lookup
 * refuses the whole module.
 */
#include "cli/draw_module.h"

#include "common/module.h"

namespace velmora::cli {

const DrawModule* LoadDrawModule(std::string& error)
{
    static DrawModule module;
    static std::string failure;
    static bool tried = false;
    if (!tried) {
        tried = true;
        module.renderPreview = reinterpret_cast<RenderPreviewFunction*>(
            LoadModuleEntry(kDrawModuleFile, kRenderPreviewSymbol, failure));
        if (module.renderPreview)
            module.readImageSize = reinterpret_cast<ReadImageSizeFunction*>(
                LoadModuleEntry(kDrawModuleFile, kReadImageSizeSymbol, failure));
    }
    if (!failure.empty()) {
        error = failure;
        return nullptr;
    }
    return &module;
}

} // namespace velmora::cli
