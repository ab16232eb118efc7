/*
 * Reads a whitespace-separated texture list into a vector of entries, with an id lookup and a set
 * of used file names beside it. LoadTextureList clears the earlier load only once the new file is
 * open, so a failed open keeps the old entries. It pulls words and numbers through a TokenReader,
 * which peeks one character ahead and so leaves whatever it does not take for the next read.
 * Entries repeating an id or file name go to the skipped list with a message.
 */
#include "preview/sprite_mgr.h"

#include "common/text.h"

#include <algorithm>
#include <climits>
#include <fstream>
#include <optional>

namespace velmora {

namespace {

// Takes an int so that a peeked end of file can be passed in; it matches nothing here, which ends
// SkipSpace.
bool IsSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(int c)
{
    return c >= '0' && c <= '9';
}

// Drops a UTF-8 sequence left incomplete by a cut at the end of text.
void DropCutCharacter(std::string& text)
{
    std::size_t start = text.size();
    // Steps back over at most three continuation bytes (10xxxxxx), so that text[start - 1] is the
    // lead byte.
    while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80 &&
           text.size() - start < 3)
        --start;
    if (start == 0)
        return;
    unsigned char lead = static_cast<unsigned char>(text[start - 1]);
    // The lead byte gives the length of its sequence: 0xED asks for 3 bytes, so a text ending in
    // 0xED 0x95 loses both.
    std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (need > 1 && text.size() - (start - 1) < need)
        text.resize(start - 1);
}

// The formatted input of the list: "%s" tokens and "%d" numbers over one stream.
class TokenReader
{
public:
    explicit TokenReader(std::istream& in) : in_(in) {}

    std::optional<std::string> NextToken()
    {
        SkipSpace();
        if (in_.peek() == std::char_traits<char>::eof())
            return std::nullopt;
        std::string token;
        bool cut = false;
        for (int c = in_.peek(); c != std::char_traits<char>::eof() && !IsSpace(c);
             c = in_.peek()) {
            // Bytes over the limit are still consumed; otherwise the tail of a long word would
            // come back as the next token.
            in_.get();
            if (token.size() < kMaxTokenBytes)
                token += static_cast<char>(c);
            else
                cut = true;
        }
        if (cut)
            DropCutCharacter(token);
        return token;
    }

    // Leaves value and the stream as they were when no number stands next.
    bool ReadInt(std::int32_t& value)
    {
        SkipSpace();
        int c = in_.peek();
        bool negative = false;
        if (c == '+' || c == '-') {
            in_.get();
            if (!IsDigit(in_.peek())) {
                // The sign goes back, so that "-abc" is still read whole as the next token.
                in_.unget();
                return false;
            }
            negative = c == '-';
        } else if (!IsDigit(c)) {
            return false;
        }
        std::int64_t magnitude = 0;
        while (IsDigit(in_.peek())) {
            int digit = in_.get() - '0';
            // Growth stops above 2147483648, so magnitude never passes 21474836489 and cannot
            // overflow, while the remaining digits are still consumed. "99999999999" stops at
            // 9999999999 and is clamped to 2147483647.
            if (magnitude <= std::int64_t(INT_MAX) + 1)
                magnitude = magnitude * 10 + digit;
        }
        std::int64_t signed_value = negative ? -magnitude : magnitude;
        value =
            static_cast<std::int32_t>(std::clamp<std::int64_t>(signed_value, INT32_MIN, INT32_MAX));
        return true;
    }

private:
    void SkipSpace()
    {
        while (IsSpace(in_.peek()))
            in_.get();
    }

    std::istream& in_;
};

} // namespace

bool CSpriteMgr::LoadTextureList(const std::filesystem::path& workDir)
{
    const std::filesystem::path path = workDir / std::string(kTextureListPath);
    std::error_code ec;
    std::ifstream in;
    // A folder of that name opens as an empty stream here, and a named pipe would wait for a
    // writer forever: neither is a list.
    if (std::filesystem::is_regular_file(path, ec))
        in.open(path, std::ios::binary);
    if (!in.is_open()) {
        messages_.Show(MessageText(u"%1").Arg(kTextureListPath),
                       Ui(u"파일이 없다: %1").Arg(path.string()));
        return false;
    }
    ReleaseAll();
    TokenReader reader(in);
    // These live outside the loop: an entry without numbers takes the sizes last read, even those
    // of a skipped entry.
    std::int32_t width = 0;
    std::int32_t height = 0;
    while (auto token = reader.NextToken()) {
        if (*token == "#ParseEnd")
            return true;
        if (*token != "#Begin")
            continue;
        auto id = reader.NextToken();
        auto fileName = id ? reader.NextToken() : std::nullopt;
        // An entry cut short by the end of the file before its file name is dropped.
        if (!fileName)
            break;
        if (reader.ReadInt(width))
            reader.ReadInt(height);
        // The id is checked before the file name, so an entry repeating both is reported once, as
        // a repeated id.
        if (FindById(*id)) {
            messages_.Show(
                MessageText(u"%1").Arg(kTextureListPath),
                Ui(u"ID값이 겹칩니다: %1 (%2). 이 항목은 읽지 않습니다.").Arg(*id).Arg(*fileName));
            skipped_.push_back({std::move(*id), std::move(*fileName), true});
            continue;
        }
        if (IsFileNameTaken(*fileName, *id)) {
            skipped_.push_back({std::move(*id), std::move(*fileName), false});
            continue;
        }
        ImageEntry entry;
        entry.id = std::move(*id);
        entry.fileName = std::move(*fileName);
        entry.index = static_cast<std::int32_t>(entries_.size());
        entry.width = width;
        entry.height = height;
        // Both lookups copy their strings before the entry is moved away, and entries_.size() is
        // still the position it will get.
        byId_.emplace(entry.id, entries_.size());
        fileNames_.insert(entry.fileName);
        entries_.push_back(std::move(entry));
    }
    return true;
}

// The pointer leads into entries_, so it holds only until the next load or ReleaseAll.
const ImageEntry* CSpriteMgr::FindById(std::string_view id) const
{
    auto it = byId_.find(std::string(id));
    return it == byId_.end() ? nullptr : &entries_[it->second];
}

bool CSpriteMgr::IsFileNameTaken(std::string_view fileName, std::string_view id)
{
    if (!fileNames_.contains(std::string(fileName)))
        return false;
    messages_.Show(
        MessageText(u"%1").Arg(kTextureListPath),
        Ui(u"파일이 겹칩니다: %1 (ID %2). 이 항목은 읽지 않습니다.").Arg(fileName).Arg(id));
    return true;
}

void CSpriteMgr::ReleaseAll()
{
    entries_.clear();
    skipped_.clear();
    byId_.clear();
    fileNames_.clear();
}

} // namespace velmora
