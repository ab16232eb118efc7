// Rows a designer copied from a spreadsheet, as items to add: the twenty columns No to Magic
// in that order, with or without the line of captions above them; and what a paste of them
// would add, and which it would leave out and why.
#pragma once

#include "common/messages.h"
#include "items/item_table.h"

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

struct PastedItems
{
    std::vector<ItemCells> rows;
    // The line of the text each row came from, from 1.
    std::vector<int> lines;
    // Why nothing can be pasted (a line of fewer than twenty cells, no rows at all); empty
    // when the rows can be.
    MessageText refusal;
    // A row had cells after the twentieth that are not empty: no field takes them.
    bool cellsPastMagic = false;
};

// The text's rows; a first line that holds the captions (the list's, or the item columns'
// names) is no item. Empty lines are left out.
PastedItems ReadPastedItems(std::u16string_view text, const std::vector<std::u16string>& captions);

// Why a pasted row is not added.
enum class PasteLeftOut {
    NoTaken,    // an item with its No is there
    NoTwice,    // an earlier row of the paste has its No
    PastLastRow // the worksheet would pass the last row read (3000)
};

struct PastePlan
{
    // Positions in the pasted rows, in order.
    std::vector<int> added;
    struct Left
    {
        int row;
        PasteLeftOut why;
    };
    std::vector<Left> left;
    // Why nothing can be added (no workbook's items, no used range); empty otherwise.
    MessageText refusal;
};

// The rows left out, with the lines they came from and why, consecutive lines of one reason
// together ("40–52행: …"); at most `groups` groups, then how many more.
MessageText DescribeLeftOut(const PastePlan& plan, const PastedItems& pasted, int groups = 8);

} // namespace velmora
