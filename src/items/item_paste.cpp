// A paste of spreadsheet rows into the item lists: every row added as Add adds one (the No
// check, the row below the used range, its undo record), after the designer saw how many and
// which rows are left out.
#include "items/item_paste.h"

#include "common/tsv.h"
#include "items/item_editor.h"
#include "workbook/workbook_link.h"

#include <algorithm>
#include <set>

namespace velmora {

namespace {

// Returns a view into the caller's text, so it lasts only as long as that text. For "  12 " first
// is 2 and the last kept position 3, which gives a length of 3 - 2 + 1 = 2.
std::u16string_view Trimmed(std::u16string_view text)
{
    const auto first = text.find_first_not_of(u" \t\r\n");
    if (first == std::u16string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(u" \t\r\n") - first + 1);
}

// The first twenty cells must all match one set of names, either the list's captions or the item
// column names; a line that mixes the two is an item. Cells after the twentieth are not looked at.
bool IsCaptionLine(const std::vector<std::u16string>& cells,
                   const std::vector<std::u16string>& captions)
{
    if (cells.size() < std::size_t(kItemColumnCount))
        return false;
    // Starting as false for a short caption list also guards the loop: the && below then stops
    // before captions is indexed past its end.
    bool listCaptions = captions.size() >= std::size_t(kItemColumnCount);
    bool columnNames = true;
    for (int c = 0; c < kItemColumnCount; ++c) {
        const std::u16string_view cell = Trimmed(cells[std::size_t(c)]);
        listCaptions = listCaptions && cell == Trimmed(captions[std::size_t(c)]);
        columnNames = columnNames && cell == ItemColumnName(c);
    }
    return listCaptions || columnNames;
}

bool IsEmptyLine(const std::vector<std::u16string>& cells)
{
    // all_of is true for an empty vector, so a line without cells counts as empty too.
    return std::all_of(cells.begin(), cells.end(),
                       [](const std::u16string& cell) { return Trimmed(cell).empty(); });
}

MessageText LeftOutReason(PasteLeftOut why)
{
    switch (why) {
    case PasteLeftOut::NoTaken:
        return Ui(u"같은 No의 아이템이 있습니다");
    case PasteLeftOut::NoTwice:
        return Ui(u"붙여 넣은 앞의 행에 같은 No가 있습니다");
    case PasteLeftOut::PastLastRow:
        return Ui(u"워크시트가 %1행을 넘게 됩니다").Arg(std::int64_t(WorkbookLink::kMaxRows));
    }
    return {};
}

} // namespace

// One short line refuses the whole paste, not just that line. Trimming serves only the tests; the
// cells are stored as they were pasted.
PastedItems ReadPastedItems(std::u16string_view text, const std::vector<std::u16string>& captions)
{
    PastedItems pasted;
    const TsvRows lines = ReadTsv(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::u16string>& cells = lines[i];
        if (IsEmptyLine(cells) || (i == 0 && IsCaptionLine(cells, captions)))
            continue;
        if (cells.size() < std::size_t(kItemColumnCount)) {
            // Rows gathered before the short line are dropped, so a refusal never comes with a
            // partial result.
            pasted.rows.clear();
            pasted.lines.clear();
            pasted.refusal = Ui(u"붙여 넣은 %1행에 셀이 %2개뿐입니다. 아이템 행은 No부터 Magic까지 "
                                u"%3열입니다.")
                                 .Arg(std::int64_t(i + 1))
                                 .Arg(std::int64_t(cells.size()))
                                 .Arg(std::int64_t(kItemColumnCount));
            return pasted;
        }
        ItemCells row;
        for (int c = 0; c < kItemColumnCount; ++c)
            row[std::size_t(c)] = cells[std::size_t(c)];
        for (std::size_t c = kItemColumnCount; c < cells.size(); ++c)
            pasted.cellsPastMagic = pasted.cellsPastMagic || !Trimmed(cells[c]).empty();
        pasted.rows.push_back(std::move(row));
        pasted.lines.push_back(int(i + 1));
    }
    if (pasted.rows.empty())
        pasted.refusal = Ui(u"붙여 넣은 텍스트에 아이템 행이 없습니다.");
    return pasted;
}

// The plan's row numbers index pasted.rows and pasted.lines, so the plan must have been made from
// these same rows.
MessageText DescribeLeftOut(const PastePlan& plan, const PastedItems& pasted, int groups)
{
    // One %N a part: at most nine.
    groups = std::clamp(groups, 1, 8);
    std::vector<MessageText> parts;
    std::size_t i = 0;
    const auto line = [&](std::size_t k) {
        return std::int64_t(pasted.lines[std::size_t(plan.left[k].row)]);
    };
    while (i < plan.left.size() && int(parts.size()) < groups) {
        // Rows past the last one come together; the others are named by their No.
        std::size_t end = i;
        // Only neighbouring entries of plan.left merge; a duplicate No between two rows past the
        // last one splits them into two parts.
        while (plan.left[i].why == PasteLeftOut::PastLastRow && end + 1 < plan.left.size() &&
               plan.left[end + 1].why == PasteLeftOut::PastLastRow)
            ++end;
        const MessageText why = LeftOutReason(plan.left[i].why);
        if (end == i)
            parts.push_back(Ui(u"%1행 (No %2): %3")
                                .Arg(line(i))
                                .Arg(pasted.rows[std::size_t(plan.left[i].row)][0])
                                .Arg(why));
        else
            parts.push_back(Ui(u"%1–%2행: %3").Arg(line(i)).Arg(line(end)).Arg(why));
        i = end + 1;
    }
    // i counts rows, not parts: with 12 single rows left out and 8 groups, i stops at 8 and this
    // part says 4.
    if (i < plan.left.size())
        parts.push_back(Ui(u"그 밖에 %1행").Arg(std::int64_t(plan.left.size() - i)));
    // Three parts give "%1\n%2\n%3". The placeholder is a single character counted up from '1',
    // which is why the parts must not exceed nine.
    std::u16string format;
    for (std::size_t k = 0; k < parts.size(); ++k)
        format += std::u16string(k ? u"\n%" : u"%") + char16_t(u'1' + k);
    MessageText described(format);
    for (MessageText& part : parts)
        described.Arg(std::move(part));
    return described;
}

// Changes neither the tables nor the worksheet. Each position in rows ends up in exactly one of
// added and left, unless the plan is refused, when both stay empty.
PastePlan ItemEditor::PlanPaste(const std::vector<ItemCells>& rows)
{
    PastePlan plan;
    if (!HoldsImportedSheet()) {
        plan.refusal = Ui(u"열린 엑셀 파일에서 가져온 아이템이 없습니다.");
        return plan;
    }
    std::uint32_t firstColumn = 0, firstRow = 0, lastColumn = 0, lastRow = 0;
    if (!link_.GetUsedRange(firstColumn, firstRow, lastColumn, lastRow) || lastRow < 1) {
        plan.refusal = Ui(u"워크시트의 사용 범위를 읽을 수 없습니다.");
        return plan;
    }
    // Rows still free below the used range: a last row two short of kMaxRows gives 2. The
    // comparison comes first so that room is never negative.
    std::int64_t room =
        lastRow >= WorkbookLink::kMaxRows ? 0 : std::int64_t(WorkbookLink::kMaxRows) - lastRow;
    // Compared as exact text, so a No with a space beside it differs from the same No without one.
    std::set<std::u16string> taken;
    const ItemTable& all = All();
    for (int r = 0; r < all.RowCount(); ++r)
        taken.insert(all.Cell(r, int(ItemColumn::No)));
    std::set<std::u16string> pasted;
    for (int i = 0; i < int(rows.size()); ++i) {
        const std::u16string& no = rows[std::size_t(i)][int(ItemColumn::No)];
        // A duplicate is reported as such even when no room is left. With room for one row and No
        // 5 in the table, pasting 5, 7, 7, 8 gives NoTaken, added, NoTwice, PastLastRow. Only an
        // added row uses up room and reserves its No.
        if (taken.count(no))
            plan.left.push_back({i, PasteLeftOut::NoTaken});
        else if (pasted.count(no))
            plan.left.push_back({i, PasteLeftOut::NoTwice});
        else if (room <= 0)
            plan.left.push_back({i, PasteLeftOut::PastLastRow});
        else {
            plan.added.push_back(i);
            pasted.insert(no);
            --room;
        }
    }
    return plan;
}

// Makes its own plan from the tables and used range as they are now, so one shown to the user
// earlier is not relied on.
int ItemEditor::PasteItems(const std::vector<ItemCells>& rows)
{
    const MessageText notDone = Ui(u"붙여 넣지 않았습니다");
    const PastePlan plan = PlanPaste(rows);
    if (!plan.refusal.empty()) {
        Note(MessageText(u"%1: %2").Arg(notDone).Arg(plan.refusal));
        return 0;
    }
    int added = 0;
    for (const int i : plan.added) {
        // The first row that fails ends the paste; those added before it stay, each with its own
        // undo record.
        if (!AppendItemRow(rows[std::size_t(i)], notDone))
            break;
        // Cleared only after a row went in, so a paste that adds nothing keeps what could be
        // redone.
        itemRedoHistory.clear();
        if (order_)
            order_->Made(EditList::Items);
        ++added;
    }
    // Covers the rows the plan left out and those not reached after a failure: of 10 rows with 3
    // left out, a failure on the fifth planned one gives 4 added and 6 left.
    const int left = int(rows.size()) - added;
    if (added == 0)
        Note(Ui(u"%1: 추가할 수 있는 행이 없습니다.").Arg(notDone));
    else if (left == 0)
        Note(Ui(u"붙여 넣기: 아이템 %1개 추가").Arg(std::int64_t(added)));
    else if (added > 0)
        Note(Ui(u"붙여 넣기: 아이템 %1개 추가, %2행은 추가하지 않음")
                 .Arg(std::int64_t(added))
                 .Arg(std::int64_t(left)));
    return added;
}

} // namespace velmora
