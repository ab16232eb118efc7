#include "common/messages.h"

#include "common/text.h"

#include <ostream>
#include <utility>

namespace velmora {

MessageText& MessageText::Arg(std::u16string_view datum)
{
    MessageText arg(datum);
    arg.datum = true;
    args.push_back(std::move(arg));
    return *this;
}

MessageText& MessageText::Arg(std::string_view utf8Datum)
{
    return Arg(std::u16string_view(FromUtf8(utf8Datum)));
}

MessageText& MessageText::Arg(std::int64_t number)
{
    return Arg(std::u16string_view(IntToText(number)));
}

MessageText& MessageText::Arg(MessageText fixed)
{
    args.push_back(std::move(fixed));
    return *this;
}

std::u16string
MessageText::Text(const std::function<std::u16string(std::u16string_view)>& translate) const
{
    if (datum)
        return format;
    const std::u16string fixed = translate ? translate(format) : format;
    std::u16string text;
    text.reserve(fixed.size());
    // One pass: an argument's own text is never searched for markers.
    for (std::size_t i = 0; i < fixed.size(); ++i) {
        const char16_t next = i + 1 < fixed.size() ? fixed[i + 1] : u'\0';
        if (fixed[i] == u'%' && next >= u'1' && next <= u'9' &&
            std::size_t(next - u'1') < args.size()) {
            text += args[std::size_t(next - u'1')].Text(translate);
            ++i;
        } else {
            text += fixed[i];
        }
    }
    return text;
}

void NoteKeeper::Note(const MessageText& text)
{
    note_ = text;
    inner_.Note(text);
}

MessageText NoteKeeper::TakeNote()
{
    return std::exchange(note_, MessageText());
}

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
