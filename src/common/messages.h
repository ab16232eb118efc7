// The one way the logic tells the user something: the window shows a message box, the
// command line prints "CAPTION: TEXT" on standard error, tests record.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

enum class MessageIcon { None, Information, Warning, Error };

// A text of the interface with the data it names: a fixed text, by which its translation is
// found, in which %1 to %9 stand for its arguments. An argument is a datum, shown as it stands
// (a file name, a number, a cell, a reason a host or the system gave), or a fixed text itself.
struct MessageText
{
    std::u16string format;
    std::vector<MessageText> args;
    bool datum = false;

    MessageText() = default;
    MessageText(std::u16string_view fixed) : format(fixed) {}
    MessageText& Arg(std::u16string_view datum);
    MessageText& Arg(std::string_view utf8Datum);
    MessageText& Arg(const char* utf8Datum) { return Arg(std::string_view(utf8Datum)); }
    MessageText& Arg(std::int64_t number);
    MessageText& Arg(int number) { return Arg(std::int64_t(number)); }
    MessageText& Arg(MessageText fixed);
    bool empty() const { return format.empty(); }
    // The text with its arguments in place; each fixed text through translate when given.
    std::u16string
    Text(const std::function<std::u16string(std::u16string_view)>& translate = {}) const;
    bool operator==(const MessageText&) const = default;
};

// A fixed text of the interface. scripts/update-translations.py collects every one written so.
inline MessageText Ui(std::u16string_view fixed)
{
    return MessageText(fixed);
}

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
    // A message whose texts carry data: the window translates the fixed parts; elsewhere it is
    // the plain message.
    virtual void Show(const MessageText& caption, const MessageText& text,
                      MessageIcon icon = MessageIcon::None)
    {
        ShowMessage(caption.Text(), text.Text(), icon);
    }
    // A failure and what failed, with the reason (detail: "ItemList.vkit: cannot write …").
    // The window shows them in one message; the command line, which says what failed on a
    // line of its own, prints the message alone.
    virtual void ShowFailure(const MessageText& caption, const MessageText& text,
                             const MessageText& detail, MessageIcon icon = MessageIcon::None)
    {
        (void)detail;
        Show(caption, text, icon);
    }
    // What an operation did, or why it did nothing. The window's status bar shows it; where
    // nobody looks (the command line has notes of its own) it is dropped.
    virtual void Note(const MessageText& text) { (void)text; }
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
    void Note(const MessageText& text) override { notes.push_back(text.Text()); }
    std::vector<Message> messages;
    std::vector<std::u16string> notes;
    bool confirmAnswer = false;
};

// Passes every message on and keeps the last note, for whoever shows it after the operation.
class NoteKeeper : public MessageSink
{
public:
    explicit NoteKeeper(MessageSink& inner) : inner_(inner) {}
    void ShowMessage(std::u16string_view caption, std::u16string_view text,
                     MessageIcon icon = MessageIcon::None) override
    {
        inner_.ShowMessage(caption, text, icon);
    }
    bool Confirm(std::u16string_view caption, std::u16string_view text) override
    {
        return inner_.Confirm(caption, text);
    }
    void Show(const MessageText& caption, const MessageText& text, MessageIcon icon) override
    {
        inner_.Show(caption, text, icon);
    }
    void ShowFailure(const MessageText& caption, const MessageText& text, const MessageText& detail,
                     MessageIcon icon) override
    {
        inner_.ShowFailure(caption, text, detail, icon);
    }
    void Note(const MessageText& text) override;
    // The last note since the last take; empty when there was none.
    MessageText TakeNote();

private:
    MessageSink& inner_;
    MessageText note_;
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
