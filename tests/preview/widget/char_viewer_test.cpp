#include "preview/widget/char_viewer.h"

#include "preview/animation_list_file.h"
#include "support/test_support.h"

#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <sstream>

namespace velmora {
namespace {

std::filesystem::path FixtureTool()
{
    return test::DataPath("preview/Tool");
}

// The sword strip's frame 0 square (x 23-28, y 2-7) and its magenta background (x 5, y 1).
constexpr QPoint kSquare{25, 4};
constexpr QPoint kBackground{5, 1};

// A viewer started on the fixture's images with the sword (image 0) selected, its messages
// recorded.
struct SwordViewer
{
    SwordViewer()
    {
        viewer.SetMessageSink(&messages);
        viewer.Start(FixtureTool());
        viewer.SelectImage(0);
    }
    std::ostringstream console;
    RecordingMessageSink messages;
    CCharViewer viewer{nullptr, console};
};

// Renders the widget into an image, which works for a hidden widget too. RGB32 gives every pixel
// alpha 0xFF, so colours compare directly with opaque constants.
QImage Grab(CCharViewer& viewer)
{
    return viewer.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(CharViewerTest, CarriesTheWindowClassNameAndSelectsThroughTheItemEditorsInterface)
{
    std::ostringstream console;
    CCharViewer viewer(nullptr, console);
    EXPECT_EQ(viewer.objectName(), "CCharView");
    const QMetaObject* meta = viewer.metaObject();
    int info = meta->indexOfClassInfo("WindowClass");
    // indexOfClassInfo gives -1 for an unknown name, so this must hold before classInfo is asked
    // for the value.
    ASSERT_GE(info, 0);
    EXPECT_STREQ(meta->classInfo(info).value(), "CCharView");

    RecordingMessageSink messages;
    viewer.SetMessageSink(&messages);
    viewer.Start(FixtureTool());
    ImageSelector& selector = viewer;
    selector.SelectImage(5);
    EXPECT_EQ(viewer.Preview().CurrentImage(), 5);
    // A number that is not accepted clears the selection to -1 instead of leaving image 5
    // selected.
    selector.SelectImage(6);
    EXPECT_EQ(viewer.Preview().CurrentImage(), -1);
}

TEST(CharViewerTest, PlacesTheFrameCentredByAWholeFactorOfDevicePixels)
{
    using P = CCharViewer::Placement;
    const struct
    {
        QSize frame, box;
        qreal dpr;
        int scale;
        P expected;
    } cases[] = {
        // The form's 122 x 105 control: a 9 x 20 sprite five times, the sword's frame twice.
        {{9, 20}, {122, 105}, 1, CCharViewer::kFit, {5, QRect(38, 2, 45, 100)}},
        {{32, 40}, {122, 105}, 1, CCharViewer::kFit, {2, QRect(29, 12, 64, 80)}},
        {{32, 40}, {122, 105}, 1, 1, {1, QRect(45, 32, 32, 40)}},
        // Larger than the control: centred, its edges cut.
        {{32, 40}, {122, 105}, 1, 4, {4, QRect(-3, -27, 128, 160)}},
        {{200, 200}, {122, 105}, 1, CCharViewer::kFit, {1, QRect(-39, -47, 200, 200)}},
        // At 150 % the box has 183 x 157 device pixels; a scale never grows past what it asks.
        {{9, 20}, {183, 157}, 1.5, CCharViewer::kFit, {7, QRect(60, 8, 63, 140)}},
        {{32, 40}, {183, 157}, 1.5, 1, {1, QRect(75, 58, 32, 40)}},
        {{32, 40}, {183, 157}, 1.5, 2, {3, QRect(43, 18, 96, 120)}},
        {{32, 40}, {152, 131}, 1.25, 4, {5, QRect(-4, -34, 160, 200)}},
        {{32, 40}, {244, 210}, 2, 2, {4, QRect(58, 25, 128, 160)}},
        {{}, {122, 105}, 1, CCharViewer::kFit, {}},
    };
    for (const auto& c : cases) {
        const P placed = CCharViewer::Place(c.frame, c.box, c.dpr, c.scale);
        EXPECT_EQ(placed.factor, c.expected.factor) << c.frame.width() << " " << c.scale;
        EXPECT_EQ(placed.device, c.expected.device) << c.frame.width() << " " << c.scale;
    }
}

// The checkerboard's grey at a pixel of the control.
QRgb Checker(QPoint p)
{
    return (p.x() / 8 + p.y() / 8) % 2 ? 0xFFB0B0B0u : 0xFFE0E0E0u;
}

TEST(CharViewerTest, ShowsTheFrameScaledOverTheBackgroundItsColourKeyLetsThrough)
{
    std::ostringstream console;
    CCharViewer viewer(nullptr, console);
    RecordingMessageSink messages;
    viewer.SetMessageSink(&messages);
    viewer.resize(122, 105);
    viewer.show();
    // Before anything was presented the control shows its background.
    EXPECT_EQ(Grab(viewer).pixel(60, 50), Checker({60, 50}));
    viewer.Draw(); // no renderer yet: nothing happens

    viewer.Start(FixtureTool());
    viewer.SelectImage(0);
    viewer.Draw();
    viewer.Draw();
    const CCharViewer::Placement placed = viewer.Shown();
    ASSERT_EQ(placed.factor, 2);
    const QImage shown = Grab(viewer);
    // Each frame pixel is a block of 2 x 2, the same four times (nearest neighbour).
    auto at = [&](QPoint frame, int dx = 0, int dy = 0) {
        return shown.pixel(placed.device.x() + frame.x() * 2 + dx,
                           placed.device.y() + frame.y() * 2 + dy);
    };
    for (int d = 0; d < 4; ++d) {
        EXPECT_EQ(at(kSquare, d % 2, d / 2), 0xFFFFFFFFu);
        EXPECT_EQ(at({0, 0}, d % 2, d / 2), 0xFF404040u);
    }
    // The colour key is transparent: the checkerboard shows through, and beside the frame.
    const QPoint key(placed.device.x() + kBackground.x() * 2,
                     placed.device.y() + kBackground.y() * 2);
    EXPECT_EQ(shown.pixel(key), Checker(key));
    EXPECT_EQ(shown.pixel(2, 2), Checker({2, 2}));

    // A colour of the designer's instead, asked for through the menu's command.
    viewer.chooseColour = [](const QColor&) { return std::optional<QColor>(QColor(0, 0, 255)); };
    QSignalSpy changed(&viewer, &CCharViewer::LookChanged);
    viewer.ColourAction()->trigger();
    EXPECT_EQ(viewer.Background(), QColor(0, 0, 255));
    EXPECT_EQ(changed.count(), 1);
    viewer.Draw();
    const QImage blue = Grab(viewer);
    EXPECT_EQ(blue.pixel(key), 0xFF0000FFu);
    EXPECT_EQ(blue.pixel(2, 2), 0xFF0000FFu);
    // Cancelled, the colour stays.
    viewer.chooseColour = [](const QColor&) { return std::optional<QColor>(); };
    viewer.ColourAction()->trigger();
    EXPECT_EQ(viewer.Background(), QColor(0, 0, 255));
    EXPECT_TRUE(viewer.ColourAction()->isChecked());
    viewer.CheckerboardAction()->trigger();
    EXPECT_EQ(viewer.Background(), std::nullopt);

    // 4x: the frame is larger than the control, centred.
    viewer.ScaleAction(4)->trigger();
    EXPECT_EQ(viewer.Scale(), 4);
    EXPECT_EQ(viewer.Shown().device, QRect(-3, -27, 128, 160));
    // The game tool's draw in the back buffer: the frame at the origin, the rest transparent.
    const QImage* back = viewer.Preview().BackBuffer();
    EXPECT_EQ(back->pixel(kSquare), 0xFFFFFFFFu);
    EXPECT_EQ(qAlpha(back->pixel(kBackground)), 0);
    EXPECT_EQ(qAlpha(back->pixel(100, 100)), 0);
}

TEST(CharViewerTest, PausedTheFrameStaysAndAStepShowsTheNext)
{
    SwordViewer sword0;
    CCharViewer& viewer = sword0.viewer;
    viewer.Draw(); // loads
    const AnimationEntry& sword = viewer.Preview().Animations()->Entries()[0];
    viewer.PauseAction()->trigger();
    EXPECT_TRUE(viewer.Paused());
    for (int i = 0; i < 3 * kTicksPerFrame; ++i)
        viewer.Draw();
    EXPECT_EQ(sword.frame, 0);
    viewer.StepAction()->trigger();
    EXPECT_EQ(sword.frame, 1);
    EXPECT_EQ(sword.tick, 0u);
    for (int i = 0; i < 3; ++i)
        viewer.StepAction()->trigger();
    EXPECT_EQ(sword.frame, 0); // four frames: round again
    viewer.PauseAction()->trigger();
    EXPECT_FALSE(viewer.Paused());
    for (int i = 0; i < kTicksPerFrame; ++i)
        viewer.Draw();
    EXPECT_EQ(sword.frame, 1);
    // A step while playing pauses.
    viewer.StepAction()->trigger();
    EXPECT_TRUE(viewer.Paused());
    EXPECT_TRUE(viewer.PauseAction()->isChecked());

    // The right button's menu holds every command.
    std::unique_ptr<QMenu> menu(viewer.MakeMenu(nullptr));
    for (QAction* action : {viewer.PauseAction(), viewer.StepAction(), viewer.ScaleAction(0),
                            viewer.ScaleAction(1), viewer.ScaleAction(2), viewer.ScaleAction(4),
                            viewer.CheckerboardAction(), viewer.ColourAction()})
        EXPECT_TRUE(menu->actions().contains(action)) << action->text().toStdString();
}

TEST(CharViewerTest, FrameTimerDrawsUntilStopped)
{
    SwordViewer sword0;
    CCharViewer& viewer = sword0.viewer;
    EXPECT_FALSE(viewer.IsFrameTimerActive());
    viewer.StartFrameTimer();
    EXPECT_TRUE(viewer.IsFrameTimerActive());
    const AnimationEntry& sword = viewer.Preview().Animations()->Entries()[0];
    EXPECT_TRUE(QTest::qWaitFor([&] { return sword.frame == 1; }, 10000));
    viewer.StopFrameTimer();
    EXPECT_FALSE(viewer.IsFrameTimerActive());
    const std::uint32_t tick = sword.tick;
    QTest::qWait(100);
    EXPECT_EQ(sword.tick, tick);
    EXPECT_EQ(sword.frame, 1);
}

// A message box runs the event loop: frame ticks and menu commands can arrive while it is up.
class ReenteringSink : public MessageSink
{
public:
    void ShowMessage(std::u16string_view caption, std::u16string_view text,
                     MessageIcon icon) override
    {
        // Recorded before calling back into the viewer, so that a message raised by the nested
        // calls would be counted as well.
        shown.push_back({std::u16string(caption), std::u16string(text), icon});
        if (viewer) {
            viewer->Draw();
            viewer->Draw();
            viewer->ReloadAnimation();
        }
    }
    // Not owned. While null, the sink only records.
    CCharViewer* viewer = nullptr;
    std::vector<Message> shown;
};

TEST(CharViewerTest, DrawsAndReloadsDuringTheMissingImageMessageDoNotRepeatIt)
{
    test::TempDir dir;
    std::filesystem::create_directories(dir / "Tool");
    std::filesystem::create_directories(dir / "Data/Picture/Equipment");
    test::WriteFile(dir / "Data/TextureList.txt", "#ParseEnd");
    std::string list;
    AppendAnimationRecord(list, {0, u"missing.png", 1, 32, 40});
    test::WriteFile(dir / "Tool/AnimationList.vkal", list);

    std::ostringstream console;
    CCharViewer viewer(nullptr, console);
    ReenteringSink messages;
    viewer.SetMessageSink(&messages);
    viewer.Start(dir / "Tool");
    messages.viewer = &viewer;
    viewer.SelectImage(0);
    viewer.Draw();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, u"Error");
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Error);
    EXPECT_TRUE(messages.shown[0].text.starts_with(u"No Existence Image File: "));
    // The reload asked for during the message came after the draw: the image is tried anew.
    messages.viewer = nullptr;
    EXPECT_FALSE(viewer.Preview().Animations()->Entries()[0].loadFailed);
    viewer.Draw();
    EXPECT_EQ(messages.shown.size(), 2u);
}

} // namespace
} // namespace velmora
