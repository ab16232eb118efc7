// What a row delete or insert makes of each part of a workbook, as bytes: the operated sheet's
// rows removed or put in, those below renumbered with everything they hold, and every
// reference that names cells (formulas, names, formats, validations, merges, hyperlinks,
// tables, comments and their drawings, charts, pivot caches, anchors) following them through
// RowShift. Only the bytes that change are written anew; each rewrite gives its exact undo.
#pragma once

#include "workbook/hosts/xlsx/xlsx_row_shift.h"
#include "workbook/hosts/xlsx/xlsx_xml_bytes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::xlsx {

// How to make a part's bytes before a change out of its bytes after it: the edits, and for the
// operated sheet the rows that moved, whose numbers (the r attributes of the rows and cells in
// [renumberBegin, renumberEnd) of the changed bytes) go back by renumberBy.
struct PartUndo
{
    xmlbytes::Edits edits;
    std::size_t renumberBegin = 0;
    std::size_t renumberEnd = 0;
    std::int64_t renumberBy = 0;
    std::string prefix; // the worksheet's namespace prefix with its colon, for the renumbering

    std::size_t bytes() const { return edits.bytes() + prefix.capacity(); }
};

// The bytes before the change; false when changed is not what the change made.
bool Undone(std::string_view changed, const PartUndo& undo, std::string& out);

struct PartRewrite
{
    bool changed = false;
    std::string bytes; // the new part, when changed
    PartUndo undo;
    // Why the operation cannot be made, in words for the user; nothing was rewritten then.
    std::string refusal;
};

// A worksheet part; sheet is its index among all sheets. On the operated sheet the rows move
// (an insert gives the new rows the row above's height and cell formats, as a spreadsheet
// inserts them); on every sheet its formulas, conditional formats, validations and hyperlinks
// follow. False, with the reason, when the part cannot be read.
bool RewriteWorksheet(std::string_view part, const RowShift& shift, std::size_t sheet,
                      PartRewrite& out, std::string& error);

// The parts around the sheets. The workbook's defined names (print areas and titles
// included); a chart's series and titles (c:f); a pivot cache's worksheet source; and, of the
// operated sheet, its tables (ref, autofilter, sort, column formulas), comments and threaded
// comments (a comment on a deleted cell goes), the drawing of its comments (each note's row
// and anchor; a deleted note's shape goes) and its drawing's anchors. tableSheet is the sheet
// the table belongs to (its column formulas are that sheet's).
enum class PartKind { Workbook, Table, Comments, ThreadedComments, CommentDrawing, Drawing,
                      Chart, PivotCache };
bool RewritePart(PartKind kind, std::string_view part, const RowShift& shift,
                 std::size_t tableSheet, PartRewrite& out, std::string& error);

// The calculation chain: the formula cells of the operated sheet (sheetId, as its i attributes
// name it) follow their rows, those deleted leave it.
bool RewriteCalcChain(std::string_view part, const RowShift& shift, std::uint32_t sheetId,
                      PartRewrite& out, std::string& error);

} // namespace velmora::xlsx
