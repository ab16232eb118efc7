// velmora-cli's drawing module: render-preview's drawing, started in the working directory as
// the form starts the preview, and the data check's image decoding; both with Qt.
#include "cli/draw_module.h"

#include "common/atomic_file.h"
#include "common/messages.h"
#include "preview/char_preview.h"
#include "preview/image_path.h"
#include "preview/sprite_mgr.h"

#include "preview/texture.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>

#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::cli {

namespace {

// A PNG frame this tool writes is far smaller; a larger file is not one of its frames.
constexpr std::size_t kMaxReplacedBytes = std::size_t(64) << 20;

// Why writing the PNG over output would destroy something: a file the preview read, or a
// file that holds something other than a PNG image (a workbook, say). Empty when it would not.
std::string OutputRefusal(const std::filesystem::path& output, CharPreview& preview,
                          const AnimationEntry& entry)
{
    const std::filesystem::path workDir = preview.Animations()->WorkDir();
    std::vector<std::filesystem::path> read = {workDir / std::string(kAnimationListFile),
                                               workDir / std::string(kTextureListPath)};
    if (auto image = ResolveImagePath(workDir, entry.fileName))
        read.push_back(*image);
    for (const auto& source : read)
        if (IsSameFile(output, source))
            return "is " + source.string() + ", which the preview reads";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(output, ec) ||
        std::filesystem::file_size(output, ec) == 0)
        return {};
    std::string error;
    const auto head = ReadWholeFile(output, kMaxReplacedBytes, &error);
    if (!head)
        return "cannot be checked (" + error + ")";
    constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";
    if (!std::string_view(*head).starts_with(kPngSignature))
        return "exists and is not a PNG image";
    return {};
}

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
    // A garbled list may hold no record of that Index: the preview would draw nothing.
    const AnimationEntry* entry =
        preview.Animations()->FindEntry(static_cast<std::uint32_t>(options.image));
    if (!entry) {
        std::cerr << "render-preview: AnimationList.vkal has no record with Index " << options.image
                  << "; nothing rendered\n";
        return 1;
    }
    if (entry->width <= 0 || entry->height <= 0) {
        std::cerr << "render-preview: the record of image " << options.image
                  << " gives no frame size (frame width " << entry->width << ", height "
                  << entry->height << "); nothing rendered\n";
        return 1;
    }
    for (int i = 0; i < options.draws; ++i)
        preview.Draw();
    if (entry->loadFailed) {
        std::cerr << "render-preview: image " << options.image << " (" << kEquipmentImageFolder
                  << entry->fileName << ") could not be loaded: " << entry->loadError
                  << "; nothing written\n";
        return 1;
    }
    std::string refusal = OutputRefusal(options.output, preview, *entry);
    if (!refusal.empty()) {
        std::cerr << "render-preview: " << options.output << " " << refusal << "; not replaced\n";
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

// Qt's image readers (TGA among them) are plugins found through the application object,
// which then lives as long as the process.
void StartQt()
{
    static int argc = 1;
    static char name[] = "velmora-cli";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

} // namespace

} // namespace velmora::cli

extern "C" __attribute__((visibility("default"))) int
VelmoraRenderPreview(const velmora::cli::RenderOptions& options)
{
    velmora::cli::StartQt();
    return velmora::cli::RunRenderPreview(options);
}

extern "C" __attribute__((visibility("default"))) bool
VelmoraReadImageSize(const std::string& bytes, int& width, int& height, std::string& error)
{
    velmora::cli::StartQt();
    return velmora::ReadImageSize(bytes, width, height, error);
}
