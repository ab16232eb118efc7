// Where an image named by the game's lists lies: under ../Data/Picture/Equipment/ beside the
// working folder, backslashes as folder separators, letter case as a Windows disk would ignore.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

namespace velmora {

inline constexpr std::string_view kEquipmentImageFolder = "../Data/Picture/Equipment/";

// Image files larger than this are not read.
inline constexpr std::size_t kMaxImageFileBytes = std::size_t(64) << 20;

// The path of image `name` (UTF-8) below workDir/../Data/Picture/Equipment, each part matched
// without regard to letter case when no part of exactly that name exists. None for a name that
// is empty, absolute, or would climb out of that folder.
std::optional<std::filesystem::path> ResolveImagePath(const std::filesystem::path& workDir,
                                                      std::string_view name);

} // namespace velmora
