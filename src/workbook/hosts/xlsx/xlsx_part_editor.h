// What every part's rewrite under a row operation shares: edits of attribute values and of
// element content holding references, elements removed with the white space before them, and
// the refusal of an operation the part cannot take.
#pragma once

#include "workbook/hosts/xlsx/xlsx_row_parts.h"

#include <string>
#include <string_view>

namespace velmora::xlsx {

class PartEditor
{
public:
    PartEditor(std::string_view part, const RowShift& shift) : b_(part), shift_(shift) {}

    // The edits made into out (which then holds the new part and its undo), unless refused.
    bool Finish(PartRewrite& out, std::string& error);

protected:
    std::string_view Raw(const xmlbytes::Attribute& a) const
    {
        return b_.substr(a.valueBegin, a.valueEnd - a.valueBegin);
    }
    std::string Value(const xmlbytes::Attribute& a) const;
    void Replace(std::size_t at, std::size_t length, std::string_view text, bool implied = false)
    {
        edits_.Add(at, length, text, implied);
    }
    void ReplaceAttribute(const xmlbytes::Attribute& a, std::string_view value);
    void ReplaceContent(std::size_t begin, std::size_t end, std::string_view text);
    // An element removed with the white space before it.
    void Remove(std::size_t begin, std::size_t end);
    bool Refuse(std::string why)
    {
        if (refusal_.empty())
            refusal_ = std::move(why);
        return false;
    }
    // Element content as text, decoded where it needs it; false (refused) when it holds markup.
    bool ContentText(std::size_t begin, std::size_t end, std::string& holder,
                     std::string_view& text);
    // Element content holding a formula or a reference list, rewritten by rewrite(text, out).
    template <typename Rewrite>
    bool RewriteContent(std::size_t begin, std::size_t end, Rewrite&& rewrite)
    {
        std::string holder, result;
        std::string_view text;
        if (!ContentText(begin, end, holder, text))
            return false;
        if (rewrite(text, result) == ShiftResult::Changed)
            ReplaceContent(begin, end, result);
        return true;
    }
    // A reference list attribute rewritten; answers what became of it (Gone: nothing written).
    ShiftResult RewriteListAttribute(const xmlbytes::Attribute* a, RowShift::RefList kind);
    // The children of element, each whole, to visit(child); false when damaged.
    template <typename Visit> bool Children(const xmlbytes::Element& element, Visit&& visit)
    {
        xmlbytes::TagReader reader(b_, element.contentBegin, element.contentEnd);
        xmlbytes::Tag tag;
        while (reader.Next(tag)) {
            if (!tag.Opens())
                continue;
            xmlbytes::Element child;
            if (!xmlbytes::TakeElement(reader, tag, child))
                return false;
            visit(child);
        }
        return !reader.failed();
    }

    std::string_view b_;
    const RowShift& shift_;
    xmlbytes::Edits edits_;
    std::string refusal_;
};

} // namespace velmora::xlsx
