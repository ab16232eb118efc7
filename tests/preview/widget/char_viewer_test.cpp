#include "preview/widget/char_viewer.h"

#include "preview/animation_list_file.h"
#include "support/test_support.h"

#include <QApplication>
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
    ASSERT_GE(info, 0);
    EXPECT_STREQ(meta->classInfo(info).value(), "CCharView");

    RecordingMessageSink messages;
    viewer.SetMessageSink(&messages);
    viewer.Start(FixtureTool());
    ImageSelector& selector = viewer;
    selector.SelectImage(5);
    EXPECT_EQ(viewer.Preview().CurrentImage(), 5);
    selector.SelectImage(6);
    EXPECT_EQ(viewer.Preview().CurrentImage(), -1);
}

TEST(CharViewerTest, PresentStretchesTheBackBufferOverTheWholeClientArea)
{
    std::ostringstream console;
    CCharViewer viewer(nullptr, console);
    RecordingMessageSink messages;
    viewer.SetMessageSink(&messages);
    viewer.resize(400, 300);
    viewer.show();

    // Before anything was presented the control shows its background.
    QImage before = Grab(viewer);
    EXPECT_EQ(before.pixel(200, 150), viewer.palette().button().color().rgb());
    viewer.Draw(); // no renderer yet: nothing happens
    EXPECT_EQ(Grab(viewer), before);

    viewer.Start(FixtureTool());
    viewer.SelectImage(0);
    viewer.Draw();
    viewer.Draw();
    QImage shown = Grab(viewer);
    ASSERT_EQ(shown.size(), QSize(400, 300));
    // Two pixels across and one and a half down per back-buffer pixel: look at its centre.
    auto at = [&](QPoint p) { return shown.pixel(p.x() * 2 + 1, (p.y() * 2 + 1) * 3 / 4); };
    EXPECT_EQ(at(kSquare), 0xFFFFFFFFu);
    EXPECT_EQ(at(kBackground), 0xFF000000u);
    EXPECT_EQ(at({0, 0}), 0xFF404040u);
    EXPECT_EQ(shown.pixel(399, 299), 0xFF000000u);
    EXPECT_EQ(shown.pixel(399, 0), 0xFF000000u);
}

TEST(CharViewerTest, FrameTimerDrawsUntilStopped)
{
    std::ostringstream console;
    CCharViewer viewer(nullptr, console);
    RecordingMessageSink messages;
    viewer.SetMessageSink(&messages);
    viewer.Start(FixtureTool());
    viewer.SelectImage(0);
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
        shown.push_back({std::u16string(caption), std::u16string(text), icon});
        if (viewer) {
            viewer->Draw();
            viewer->Draw();
            viewer->ReloadAnimation();
        }
    }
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
