/*
 * Two sinks for the same messages: one keeps copies in call order, questions included, the other
 * writes UTF-8 lines to a stream it holds by reference, so that stream must outlive it.
 */
#include "common/messages.h"

#include "common/text.h"

#include <ostream>

namespace velmora {

void RecordingMessageSink::ShowMessage(std::u16string_view caption, std::u16string_view text,
                                       MessageIcon icon)
{
    messages.push_back({std::u16string(caption), std::u16string(text), icon});
}

bool RecordingMessageSink::Confirm(std::u16string_view caption, std::u16string_view text)
{
    messages.push_back({std::u16string(caption), std::u16string(text), MessageIcon::Warning});
    return confirmAnswer;
}

void StreamMessageSink::ShowMessage(std::u16string_view caption, std::u16string_view text,
                                    MessageIcon)
{
    out_ << ToUtf8(caption) << ": " << ToUtf8(text) << '\n';
    // Flushed per message, so a line does not wait in the stream's buffer.
    out_.flush();
}

} // namespace velmora
