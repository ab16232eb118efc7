// The one way the logic tells the user something: the window shows a message box, the
// command line prints "CAPTION: TEXT" on standard error, tests record.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

enum class MessageIcon { None, Information, Warning, Error };

class MessageSink
{
public:
    virtual ~MessageSink() = default;
    virtual void ShowMessage(std::u16string_view caption, std::u16string_view text,
                             MessageIcon icon = MessageIcon::None) = 0;
    // A yes/no question before something that cannot be taken back. Where nobody can answer
    // (the command line) the answer is no.
    virtual bool Confirm(std::u16string_view caption, std::u16string_view text)
    {
        (void)caption;
        (void)text;
        return false;
    }
};

struct Message
{
    std::u16string caption;
    std::u16string text;
    MessageIcon icon = MessageIcon::None;
    bool operator==(const Message&) const = default;
};

class RecordingMessageSink : public MessageSink
{
public:
    void ShowMessage(std::u16string_view caption, std::u16string_view text,
                     MessageIcon icon = MessageIcon::None) override;
    // Recorded as a message with the Warning icon, answered with confirmAnswer.
    bool Confirm(std::u16string_view caption, std::u16string_view text) override;
    std::vector<Message> messages;
    bool confirmAnswer = false;
};

class StreamMessageSink : public MessageSink
{
public:
    explicit StreamMessageSink(std::ostream& out) : out_(out) {}
    void ShowMessage(std::u16string_view caption, std::u16string_view text,
                     MessageIcon icon = MessageIcon::None) override;

private:
    std::ostream& out_;
};

// Texts every data-file writer and reader shares.
namespace messages {
inline constexpr std::u16string_view kDataErrorCaption = u"데이터 오류";
inline constexpr std::u16string_view kNoCharacterList = u"등록된 캐릭터 리스트가 없습니다";
inline constexpr std::u16string_view kCompleteCaption = u"Complete";
inline constexpr std::u16string_view kSaveComplete = u"Save Complete";
} // namespace messages

} // namespace velmora
