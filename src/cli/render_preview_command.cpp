// velmora-cli render-preview --image N [--draws K] --output FILE.png: the preview's back buffer
// after K draws of image N, drawn by the drawing module.
#include "cli/commands.h"
#include "cli/draw_module.h"

#include <iostream>
#include <memory>
#include <string>

namespace velmora::cli {

// Registers the command; the drawing itself is done by a module that is loaded inside the
// callback, so registration and the parse of other subcommands do not depend on it.
void RegisterRenderPreviewCommand(CLI::App& app, int& status)
{
    auto* cmd = app.add_subcommand(
        "render-preview",
        "Draw image N of AnimationList.vkal K times as the preview does and write its 200 x 200 "
        "back buffer as PNG (images from ../Data/Picture/Equipment/)");
    // Shared with the callback, because the options are filled during the parse, after this
    // function has returned.
    auto options = std::make_shared<RenderOptions>();
    cmd->add_option("--image", options->image, "Index of the image, as the ImgIdx field gives it")
        ->required();
    cmd->add_option("--draws", options->draws,
                    "Number of draws; the first loads the image, each frame stays 10 draws")
        ->check(CLI::Range(0, 10000000))
        ->capture_default_str();
    cmd->add_option("--output", options->output, "The PNG file to write")->required();
    cmd->callback([&status, options] {
        std::string error;
        // A null module means it could not be loaded, with the reason in error; status becomes 1.
        // Otherwise the module's own result is the exit status.
        const DrawModule* module = LoadDrawModule(error);
        if (!module) {
            std::cerr << "render-preview: " << error << "; nothing rendered\n";
            status = 1;
            return;
        }
        status = module->renderPreview(*options);
    });
}

} // namespace velmora::cli
