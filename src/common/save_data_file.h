// How every data-file export ends: the bytes go to disk atomically, then the user hears of
// it. A failure keeps the old file and is never followed by the completion message.
#pragma once

#include "common/messages.h"

#include <filesystem>
#include <string_view>

namespace velmora {

bool SaveDataFile(const std::filesystem::path& target, std::string_view bytes,
                  MessageSink& messages,
                  std::u16string_view completeText = messages::kSaveComplete);

} // namespace velmora
