// One preview Draw (clear, one 32 x 40 frame through the sprite, present) against the plain
// 200 x 200 fill that any frame costs at least.
#include "preview/char_preview.h"

#include <QCoreApplication>
#include <QImage>

#include "ratio_reporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

namespace {

const std::filesystem::path kTool = std::filesystem::path(VELMORA_TEST_DATA_DIR) / "preview/Tool";

void BM_PlainFill(benchmark::State& state)
{
    QImage buffer(200, 200, QImage::Format_RGB32);
    for (auto _ : state) {
        buffer.fill(0xFF000000u);
        // constBits() gives the pixels without detaching the image, so no copy is timed, and
        // handing them over keeps the fill from being optimised away.
        benchmark::DoNotOptimize(buffer.constBits());
    }
}
BENCHMARK(BM_PlainFill);

void DrawLoop(benchmark::State& state, float angle)
{
    velmora::RecordingMessageSink messages;
    std::ostringstream console;
    velmora::CharPreview preview(messages, console);
    preview.Start(kTool);
    preview.SelectImage(0);
    preview.Draw(); // loads the strip
    velmora::CD3DRenderer& renderer = *preview.Renderer();
    velmora::Device& device = *renderer.device();
    for (auto _ : state) {
        // Angle 0 takes the whole Draw. Any other angle, such as the 30 of BM_PreviewDrawTurned,
        // repeats the frame's steps by hand, because only DrawEntry is given an angle here.
        if (angle == 0) {
            preview.Draw();
        } else {
            device.Clear(0xFF000000u);
            device.BeginScene();
            preview.Animations()->DrawEntry(renderer, 0, 0, 0, angle);
            device.EndScene();
            device.Present();
        }
        benchmark::DoNotOptimize(preview.BackBuffer()->constBits());
    }
    // Without the strip the loop would have timed frames with no sprite. The error also keeps the
    // run out of the reporter's times, and so out of the ratios.
    if (!preview.Animations()->TextureAt(0))
        state.SkipWithError("the fixture strip did not load");
}

void BM_PreviewDraw(benchmark::State& state)
{
    DrawLoop(state, 0);
}
BENCHMARK(BM_PreviewDraw);

void BM_PreviewDrawTurned(benchmark::State& state)
{
    DrawLoop(state, 30);
}
BENCHMARK(BM_PreviewDrawTurned);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The name must equal the registered one exactly. If a filter leaves the baseline out, no
    // ratio is printed.
    return velmora::bench::RunWithRatios(argc, argv, "BM_PlainFill");
}
