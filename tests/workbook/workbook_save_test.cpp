// The changed-on-disk rule every engine's save applies, as it starts and right before the
// rename.
#include "support/test_support.h"
#include "workbook/hosts/workbook_save.h"

#include <gtest/gtest.h>

namespace velmora::hosts {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

constexpr std::size_t kMax = 1 << 20;

// A save as the engines make it: the guard's start, then the write with its last check.
struct Save
{
    bool ok = false;
    bool changed = false;
    std::string error;
};

Save SaveWith(ChangeGuard& guard, const std::filesystem::path& path, const std::string& known,
              bool overwrite, const std::string& bytes, const std::function<void()>& meanwhile = {})
{
    Save save;
    if (!guard.Begin(path, known, overwrite, kMax, save.error, save.changed))
        return save;
    if (meanwhile)
        meanwhile();
    save.ok =
        WriteFileAtomically(path, bytes, &save.error, guard.Last(path, known, kMax, save.changed));
    return save;
}

TEST(ChangeGuard, AChangeAtTheStartOrAtTheLastMomentRefusesTheSave)
{
    TempDir dir;
    const auto path = dir / "Items.xlsx";
    ChangeGuard guard;
    WriteFile(path, "opened");
    Save save = SaveWith(guard, path, "opened", false, "mine 1");
    EXPECT_TRUE(save.ok) << save.error;

    // Another program's save before ours starts.
    WriteFile(path, "theirs 1");
    save = SaveWith(guard, path, "mine 1", false, "mine 2");
    EXPECT_FALSE(save.ok);
    EXPECT_TRUE(save.changed);
    EXPECT_NE(save.error.find("changed on disk since it was opened"), std::string::npos);
    EXPECT_EQ(ReadFile(path), "theirs 1");

    // Told to overwrite the version the refusal found, it does.
    save = SaveWith(guard, path, "mine 1", true, "mine 2");
    EXPECT_TRUE(save.ok) << save.error;
    EXPECT_EQ(ReadFile(path), "mine 2");

    // One that lands while ours is written is found right before the rename.
    save = SaveWith(guard, path, "mine 2", false, "mine 3", [&] { WriteFile(path, "theirs 2"); });
    EXPECT_FALSE(save.ok);
    EXPECT_TRUE(save.changed);
    EXPECT_NE(save.error.find("changed on disk while it was being saved"), std::string::npos);
    EXPECT_EQ(ReadFile(path), "theirs 2");

    // Told to overwrite, only the version told of is replaced: a newer one is refused again.
    WriteFile(path, "theirs 3");
    save = SaveWith(guard, path, "mine 2", true, "mine 3");
    EXPECT_FALSE(save.ok);
    EXPECT_TRUE(save.changed);
    EXPECT_EQ(ReadFile(path), "theirs 3");
    save = SaveWith(guard, path, "mine 2", true, "mine 3", [&] { WriteFile(path, "theirs 4"); });
    EXPECT_FALSE(save.ok);
    EXPECT_EQ(ReadFile(path), "theirs 4");
    save = SaveWith(guard, path, "mine 2", true, "mine 3");
    EXPECT_TRUE(save.ok) << save.error;
    EXPECT_EQ(ReadFile(path), "mine 3");

    // A file removed meanwhile counts as changed; told to, the save writes it anew.
    save = SaveWith(guard, path, "mine 3", false, "mine 4", [&] { std::filesystem::remove(path); });
    EXPECT_FALSE(save.ok);
    EXPECT_FALSE(std::filesystem::exists(path));
    save = SaveWith(guard, path, "mine 3", true, "mine 4");
    EXPECT_TRUE(save.ok) << save.error;
    EXPECT_EQ(ReadFile(path), "mine 4");
}

} // namespace
} // namespace velmora::hosts
