/*
 * Gathers edits as byte ranges of the original part, which stays unmodified, so offsets taken
 * while scanning remain valid until Finish sorts and applies them. Values are decoded for reading
 * and escaped again when replaced. A refusal may come after edits were gathered; Finish then drops
 * them all.
 */
#include "workbook/hosts/xlsx/xlsx_part_editor.h"

#include "workbook/hosts/xlsx/xlsx_scan_bytes.h"

namespace velmora::xlsx {

using namespace xmlbytes;

bool PartEditor::Finish(PartRewrite& out, std::string& error)
{
    // Still true: the caller must look at out.refusal, as false means overlapping edits.
    if (!refusal_.empty()) {
        out.refusal = refusal_;
        return true;
    }
    if (edits_.empty())
        return true;
    edits_.Sort();
    if (!edits_.Apply(b_, out.bytes, &out.undo.edits)) {
        error = "the changes of a part overlap";
        return false;
    }
    out.undo.edits.ShrinkToFit();
    out.changed = true;
    return true;
}

std::string PartEditor::Value(const Attribute& a) const
{
    std::string text;
    if (!DecodeAttribute(Raw(a), text))
        text.assign(Raw(a));
    return text;
}

void PartEditor::ReplaceAttribute(const Attribute& a, std::string_view value)
{
    std::string escaped;
    // The byte before the value is its opening quote.
    AppendEscapedAttribute(escaped, value, b_[a.valueBegin - 1]);
    Replace(a.valueBegin, a.valueEnd - a.valueBegin, escaped);
}

void PartEditor::ReplaceContent(std::size_t begin, std::size_t end, std::string_view text)
{
    std::string escaped;
    AppendEscapedContent(escaped, text);
    Replace(begin, end - begin, escaped);
}

void PartEditor::Remove(std::size_t begin, std::size_t end)
{
    std::size_t from = begin;
    // An element at 40 behind three white space bytes is cut from 37.
    while (from > 0 && bytes::SpaceByte(b_[from - 1]))
        --from;
    Replace(from, end - from, {});
}

bool PartEditor::ContentText(std::size_t begin, std::size_t end, std::string& holder,
                             std::string_view& text)
{
    text = b_.substr(begin, end - begin);
    // Without these bytes text views the part itself, otherwise holder, which must outlive it. XML
    // reads a carriage return as a line feed.
    if (text.find_first_of("&<\r") == std::string_view::npos)
        return true;
    if (!DecodeContent(text, holder))
        return Refuse("a reference in the workbook holds markup this engine cannot move");
    text = holder;
    return true;
}

ShiftResult PartEditor::RewriteListAttribute(const Attribute* a, RowShift::RefList kind)
{
    if (!a)
        return ShiftResult::Unchanged;
    std::string shifted;
    const ShiftResult result = shift_.RewriteRefList(Value(*a), kind, shifted);
    if (result == ShiftResult::Changed)
        ReplaceAttribute(*a, shifted);
    return result;
}

} // namespace velmora::xlsx
