// velmora-cli render-preview --image N [--draws K] --output FILE.png: the preview's back buffer
// after K draws of image N, started in the working directory as the form starts it.
#include "cli/commands.h"

#include "common/atomic_file.h"
#include "common/messages.h"
#include "preview/char_preview.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <iostream>
#include <memory>
#include <string>

namespace velmora::cli {

namespace {

struct RenderOptions
{
    std::int32_t image = 0;
    int draws = 2;
    std::string output;
};

int RunRenderPreview(const RenderOptions& options)
{
    StreamMessageSink messages(std::cerr);
    CharPreview preview(messages, std::cout);
    preview.Start(".");
    // The preview would just stay black; a pipeline must hear that nothing was drawn.
    if (!preview.AnimationLoaded()) {
        std::cerr << "render-preview: AnimationList.vkal could not be read; nothing rendered\n";
        return 1;
    }
    preview.SelectImage(static_cast<std::uint32_t>(options.image));
    if (preview.CurrentImage() == -1) {
        std::cerr << "render-preview: AnimationList.vkal has no image " << options.image << " ("
                  << preview.Animations()->TextureSlotCount() << " images); nothing rendered\n";
        return 1;
    }
    for (int i = 0; i < options.draws; ++i)
        preview.Draw();
    const AnimationEntry* entry =
        preview.Animations()->FindEntry(static_cast<std::uint32_t>(options.image));
    if (entry && entry->loadFailed) {
        std::cerr << "render-preview: image " << options.image << " (" << kEquipmentImageFolder
                  << entry->fileName << ") could not be loaded; nothing written\n";
        return 1;
    }
    const QImage* backBuffer = preview.BackBuffer();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!backBuffer || !backBuffer->save(&buffer, "PNG")) {
        std::cerr << "render-preview: the back buffer could not be encoded as PNG\n";
        return 1;
    }
    std::string error;
    if (!WriteFileAtomically(options.output, std::string_view(png.constData(), png.size()),
                             &error)) {
        std::cerr << "render-preview: " << options.output << ": " << error << '\n';
        return 1;
    }
    return 0;
}

} // namespace

void RegisterRenderPreviewCommand(CLI::App& app, int& status)
{
    auto* cmd = app.add_subcommand(
        "render-preview",
        "Draw image N of AnimationList.vkal K times as the preview does and write its 200 x 200 "
        "back buffer as PNG (images from ../Data/Picture/Equipment/)");
    auto options = std::make_shared<RenderOptions>();
    cmd->add_option("--image", options->image, "Index of the image, as the ImgIdx field gives it")
        ->required();
    cmd->add_option("--draws", options->draws,
                    "Number of draws; the first loads the image, each frame stays 10 draws")
        ->check(CLI::Range(0, 10000000))
        ->capture_default_str();
    cmd->add_option("--output", options->output, "The PNG file to write")->required();
    cmd->callback([&status, options] { status = RunRenderPreview(*options); });
}

} // namespace velmora::cli
