#include "common/save_data_file.h"

#include "common/atomic_file.h"

namespace velmora {

bool SaveDataFile(const std::filesystem::path& target, std::string_view bytes,
                  MessageSink& messages, std::u16string_view completeText)
{
    if (!WriteFileAtomically(target, bytes)) {
        // Whichever file it is, the data files share this one message.
        messages.ShowMessage(messages::kDataErrorCaption, messages::kNoCharacterList);
        return false;
    }
    messages.ShowMessage(messages::kCompleteCaption, completeText);
    return true;
}

} // namespace velmora
