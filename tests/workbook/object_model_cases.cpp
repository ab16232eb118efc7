/*
 * Runs a table of automation calls against an engine and compares each answer with the text the
 * table gives. RunObjectModelCases picks the cases of one group and gives each a fresh workbook
 * and a Script. The Script reads a line, follows its chain of members with IDispatch calls from
 * the application or a kept object, and turns the value or the failure into text. The lines of a
 * case run in order and build on each other. Object references and strings are given back by hand,
 * and the count of live strings is checked after each case.
 */
#include "workbook/object_model_cases.h"

#include "common/text.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::test {

namespace {

using namespace automation;

// A line and what it answers: the value as text, "<object>", "<array RxC: first|…>" (up to
// four values), or the failure's name, with ": words" that its error info holds.
struct Line
{
    // Has to outlive its run, since the Script reads it through a view; the table's literals do.
    const char* code;
    // For a failure, the words after the colon are looked for anywhere in the error info; a name
    // alone leaves the info unchecked.
    const char* answer;
};

// The lines share one workbook file, and one application until a reopen, so a line may rely on
// what earlier ones wrote, and a new line in the middle can change later answers.
struct Case
{
    const char* title;
    std::vector<Line> lines;
    // A case that names no group runs with Cells. Cases about whole rows, formulas and undo steps
    // are marked RowsFormulasAndSteps, so an engine can be run without them.
    CaseGroup group = CaseGroup::Cells;
};

// Lines are calls from the application, "Worksheets(1).Range(\"A1\").Value", as a property
// get or method call each; "… = value" puts the last one; "let name = …" keeps the object for
// the lines after, which may start from it. BOOK is the workbook's path, MISSING a path
// beside it that does not exist. "@change-file" has another program replace the workbook's
// file; "@reopen" quits, starts a new application and opens the workbook again.
// What the cases read is in items-libreoffice.xlsx: Items (A1 "No" … V41; A2 1001, B2
// "낡은 단검", G2 5, V2 =G2+H2 showing 5, A3 1002, A4 1003, V3 =G3+H3 … V41 =G41+H41, A41
// 2005), Images (A1:E7), Notes (A1:A5). A formula written is read back as its Formula only:
// what its value shows differs between engines that calculate and those that do not.
const Case kCases[] = {
    {"ranges name cells, rows and columns, whichever way their corners are given",
     {
         {R"(let sheet = Workbooks.Open(BOOK).Worksheets(1))", "<object>"},
         {R"(sheet.Range("b3").Address)", "$B$3"},
         {R"(sheet.Range("B3:B3").Address)", "$B$3"},
         {R"(sheet.Range("$b$3:B$3").Address)", "$B$3"},
         {R"(sheet.Range("C5:A1").Address)", "$A$1:$C$5"},
         {R"(sheet.Range("A5:C1").Address)", "$A$1:$C$5"},
         {R"(sheet.Range("XFD1048576:a01").Address)", "$A$1:$XFD$1048576"},
         {R"(sheet.Range("$4:2").Address)", "$2:$4"},
         {R"(sheet.Range("b:$A").Address)", "$A:$B"},
         {R"(sheet.Range("C2:A1").Value)", "<array 2x3: No|NameK|NameE|1001>"},
         {R"(sheet.Range("A2:A1").Value)", "<array 2x1: No|1001>"},
         {R"(sheet.Range("1:1").Value)", "<array 1x16384: No|NameK|NameE|Part>"},
         {R"(sheet.Range("A:A").Value)", "E_OUTOFMEMORY: too many cells"},
         {R"(sheet.Range("A0"))", "E_INVALIDARG: \"A0\" is no cell reference"},
         {R"(sheet.Range("Items!A1"))", "E_INVALIDARG"},
         {R"(sheet.Range("A1:"))", "E_INVALIDARG"},
         {R"(sheet.Range("XFE1"))", "E_INVALIDARG"},
         {R"(sheet.Range(3))", "DISP_E_TYPEMISMATCH"},
         {R"(sheet.Range)", "DISP_E_BADPARAMCOUNT"},
         {R"(sheet.Range("A1", "B2"))", "DISP_E_BADPARAMCOUNT"},
         {R"(sheet.Range("A1").Address(1))", "DISP_E_BADPARAMCOUNT"},
         {R"(sheet.Range("A1").Value(1))", "DISP_E_BADPARAMCOUNT"},
     }},
    {"cells read as their values",
     {
         {R"(Workbooks.Open(BOOK))", "<object>"},
         {R"(Worksheets(1).Range("A1").Value)", "No"},
         {R"(Worksheets(1).Range("A2").Value)", "1001"},
         {R"(Worksheets(1).Range("B2:B2").Value)", "낡은 단검"},
         {R"(Worksheets(1).Range("V2").Value)", "5"}, // a formula's value
         {R"(Worksheets(1).Range("W2").Value)", ""},
         {R"(Worksheets(1).Range("A100000").Value)", ""},
         {R"(Worksheets(3).Range("A5").Value)", "Last review: season 2 items"},
     }},
    {"cells take text as typed and typed values, and the used range follows",
     {
         {R"(let sheet = Workbooks.Open(BOOK).Worksheets(1))", "<object>"},
         {R"(Workbooks(1).Saved)", "TRUE"},
         {R"(sheet.Range("A2").Value = "1001")", ""}, // what it holds already
         {R"(Workbooks(1).Saved)", "TRUE"},
         {R"(sheet.Range("A60").Value = "007")", ""},
         {R"(sheet.Range("A60").Value)", "7"},
         {R"(Workbooks(1).Saved)", "FALSE"},
         {R"(sheet.UsedRange.Address)", "$A$1:$V$60"},
         {R"(sheet.Range("B60").Value = 42)", ""},
         {R"(sheet.Range("C60").Value = 2.5)", ""},
         {R"(sheet.Range("D60").Value = "Sword")", ""},
         {R"(sheet.Range("A60:D60").Value)", "<array 1x4: 7|42|2.5|Sword>"},
         {R"(sheet.Range("C62:B61").Value = "x")", ""},
         {R"(sheet.Range("B61:C62").Value)", "<array 2x2: x|x|x|x>"},
         {R"(sheet.UsedRange.Address)", "$A$1:$V$62"},
         {R"(sheet.Range("A60:D62").Value = empty)", ""},
         {R"(sheet.Range("A60:D62").Value)", "<array 3x4: |||>"},
         {R"(sheet.UsedRange.Address)", "$A$1:$V$41"},
         {R"(sheet.Range("1:1").Value = 1)", "E_INVALIDARG: not into whole rows"},
         {R"(sheet.Range("A:A").Value = 1)", "E_INVALIDARG"},
         {R"(sheet.Range("A1:Z500").Value = 1)", "E_INVALIDARG: too many cells"},
         {R"(sheet.Range("A60").Value = date(45296))", "DISP_E_TYPEMISMATCH"},
         {R"(sheet.Range("A60").Value = 1, 2)", "DISP_E_BADPARAMCOUNT"},
         {R"(sheet.Range("A1").Address = "B2")", "DISP_E_MEMBERNOTFOUND"},
         {R"(sheet.Range("A1").Value)", "No"},
     }},
    {"sheets by number, by name, and the errors of both",
     {
         {R"(Workbooks.Open(BOOK))", "<object>"},
         {R"(Sheets.Count)", "3"},
         {R"(Worksheets.Count)", "3"},
         {R"(Worksheets(2).Name)", "Images"},
         {R"(Worksheets(2.0).Name)", "Images"},
         {R"(Worksheets("notes").Name)", "Notes"},
         {R"(WORKSHEETS(3).name)", "Notes"},
         {R"(Sheets.Item(1).Name)", "Items"},
         {R"(Workbooks(1).Worksheets.Item("IMAGES").Name)", "Images"},
         {R"(Worksheets(2).UsedRange.Address)", "$A$1:$E$7"},
         {R"(Worksheets(3).UsedRange.Address)", "$A$1:$A$5"},
         {R"(Worksheets(0))", "DISP_E_BADINDEX"},
         {R"(Worksheets(4))", "DISP_E_BADINDEX"},
         {R"(Worksheets(-1))", "DISP_E_BADINDEX"},
         {R"(Worksheets("Nope"))", "DISP_E_BADINDEX"},
         {R"(Worksheets(1.5))", "DISP_E_TYPEMISMATCH"},
         {R"(Worksheets(true))", "DISP_E_TYPEMISMATCH"},
         {R"(Worksheets(1, 2))", "DISP_E_BADPARAMCOUNT"},
         {R"(Sheets.Item)", "DISP_E_BADPARAMCOUNT"},
         {R"(Worksheets(1).Name(1))", "DISP_E_BADPARAMCOUNT"},
         {R"(Worksheets(1).Cells)", "DISP_E_UNKNOWNNAME"},
         {R"(Worksheets(1).#298)", "DISP_E_MEMBERNOTFOUND"}, // Saved, of a workbook
         {R"(Worksheets(1).#74565)", "DISP_E_MEMBERNOTFOUND"},
         {R"(Worksheets(1).Name = "Renamed")", "DISP_E_MEMBERNOTFOUND"},
     }},
    {"workbooks: one open, opened again as the same, and the refusals of Open",
     {
         {R"(Workbooks.Count)", "0"},
         {R"(Sheets)", "E_FAIL: no workbook is open"},
         {R"(Worksheets(1))", "E_FAIL: no workbook is open"},
         {R"(Save)", "E_FAIL: no workbook is open"},
         {R"(StaleFormulas(1, 22))", "E_FAIL: no workbook is open"},
         {R"(Workbooks.Open(BOOK).Name)", "items.xlsx"},
         {R"(Workbooks.Open(BOOK).Name)", "items.xlsx"},
         {R"(Workbooks.Count)", "1"},
         {R"(Workbooks(1).Name)", "items.xlsx"},
         {R"(Workbooks.Item(1).Sheets.Count)", "3"},
         {R"(Workbooks(2))", "DISP_E_BADINDEX"},
         {R"(Workbooks(0))", "DISP_E_BADINDEX"},
         {R"(Workbooks("items.xlsx"))", "DISP_E_TYPEMISMATCH"},
         {R"(Workbooks.Open(""))", "E_INVALIDARG: no workbook path was given"},
         {R"(Workbooks.Open(7))", "DISP_E_TYPEMISMATCH"},
         {R"(Workbooks.Open(BOOK, 1))", "DISP_E_TYPEMISMATCH"},
         {R"(Workbooks.Open)", "DISP_E_BADPARAMCOUNT"},
         {R"(Workbooks.Open(BOOK, false, false, false))", "DISP_E_BADPARAMCOUNT"},
         {R"(Workbooks.Open(BOOK, false, 1))", "DISP_E_TYPEMISMATCH"},
         {R"(Workbooks.Open(MISSING))", "DISP_E_EXCEPTION"},
         {R"(Workbooks.Count)", "1"},
         {R"(Workbooks.Open(BOOK, true).Name)", "items.xlsx"},
         {R"(StaleFormulas(1, 22))", "FALSE"}, // nothing written
         {R"(StaleFormulas(4, 22))", "DISP_E_BADINDEX"},
         {R"(StaleFormulas(1))", "DISP_E_BADPARAMCOUNT"},
         {R"(StaleFormulas("1", 22))", "DISP_E_TYPEMISMATCH"},
         {R"(Quit(1) = 2)", "DISP_E_MEMBERNOTFOUND"},
     }},
    {"a save over a file changed on disk only when told to",
     {
         {R"(let book = Workbooks.Open(BOOK))", "<object>"},
         {R"(Worksheets(1).Range("A2").Value = "2002")", ""},
         {R"(book.Saved)", "FALSE"},
         {R"(@change-file)", ""},
         {R"(Save)", "E_CHANGED_STATE: changed on disk"},
         {R"(book.Save)", "E_CHANGED_STATE"},
         {R"(book.Saved)", "FALSE"},
         {R"(Save(1))", "DISP_E_TYPEMISMATCH"},
         {R"(Save(true, true))", "DISP_E_BADPARAMCOUNT"},
         {R"(book.Saved = true)", "DISP_E_MEMBERNOTFOUND"},
         {R"(Save(true))", ""},
         {R"(book.Saved)", "TRUE"},
         {R"(Save)", ""},
         {R"(@reopen)", "<object>"},
         {R"(Worksheets(1).Range("A2").Value)", "2002"},
         {R"(Workbooks(1).Saved)", "TRUE"},
     }},
    {"a workbook opened read-only takes writes and refuses every save, told to overwrite too",
     {
         {R"(let book = Workbooks.Open(BOOK, false, true))", "<object>"},
         {R"(Worksheets(1).Range("A2").Value = "2002")", ""},
         {R"(Worksheets(1).Range("A2").Value)", "2002"},
         {R"(Save)", "DISP_E_EXCEPTION: opened read-only"},
         {R"(book.Save(true))", "DISP_E_EXCEPTION: opened read-only"},
         {R"(book.Saved)", "FALSE"},
         {R"(@reopen)", "<object>"},
         {R"(Worksheets(1).Range("A2").Value)", "1001"},
     }},
    {"objects given out fail once the application quits, and a range held keeps its cell",
     {
         {R"(let book = Workbooks.Open(BOOK))", "<object>"},
         {R"(let sheet = Worksheets(1))", "<object>"},
         {R"(let first = sheet.Range("A1"))", "<object>"},
         {R"(let second = sheet.Range("A2"))", "<object>"},
         {R"(let collection = Worksheets)", "<object>"},
         {R"(let workbooks = Workbooks)", "<object>"},
         {R"(first.Value)", "No"},
         {R"(second.Value)", "1001"},
         {R"(first.Address)", "$A$1"},
         {R"(Quit)", ""},
         {R"(first.Value)", "E_FAIL: no longer open"},
         {R"(sheet.Name)", "E_FAIL: no longer open"},
         {R"(collection.Count)", "E_FAIL: no longer open"},
         {R"(book.Save)", "E_FAIL: no longer open"},
         {R"(workbooks.Count)", "E_FAIL: the application has quit"},
         {R"(Workbooks)", "E_FAIL: the application has quit"},
         {R"(Quit)", "E_FAIL: the application has quit"},
     }},
    {"whole rows: Rows names them, and only they are deleted and inserted",
     {
         {R"(let sheet = Workbooks.Open(BOOK).Worksheets(1))", "<object>"},
         {R"(sheet.Rows(3).Address)", "$3:$3"},
         {R"(sheet.Rows(3.0).Address)", "$3:$3"},
         {R"(sheet.Rows("2:4").Address)", "$2:$4"},
         {R"(sheet.Rows("$5:2").Address)", "$2:$5"},
         {R"(sheet.Rows.Address)", "$1:$1048576"},
         {R"(sheet.Rows(1048576).Address)", "$1048576:$1048576"},
         {R"(sheet.Rows(0))", "DISP_E_BADINDEX"},
         {R"(sheet.Rows(1048577))", "DISP_E_BADINDEX"},
         {R"(sheet.Rows("A1"))", "E_INVALIDARG: \"A1\" names no whole rows"},
         {R"(sheet.Rows("A:A"))", "E_INVALIDARG"},
         {R"(sheet.Rows(1.5))", "DISP_E_TYPEMISMATCH"},
         {R"(sheet.Rows(true))", "DISP_E_TYPEMISMATCH"},
         {R"(sheet.Rows(1, 2))", "DISP_E_BADPARAMCOUNT"},
         {R"(sheet.Rows(2) = 1)", "DISP_E_MEMBERNOTFOUND"},
         {R"(sheet.Range("A3").Delete)", "E_INVALIDARG: only whole rows"},
         {R"(sheet.Range("A:A").Delete)", "E_INVALIDARG: only whole rows"},
         {R"(sheet.Range("A3:B4").Insert)", "E_INVALIDARG: only whole rows"},
         {R"(sheet.Rows(3).Delete(-4162, 1))", "DISP_E_BADPARAMCOUNT"},
         {R"(sheet.Rows(3).Delete("up"))", "DISP_E_TYPEMISMATCH"},
         {R"(sheet.Rows(3).Insert(-4121, 1))", "E_INVALIDARG: format of the row above"},
         {R"(sheet.Rows(3).Insert(-4121, 0, 1))", "DISP_E_BADPARAMCOUNT"},
         {R"(sheet.Rows(3).Delete = 1)", "DISP_E_MEMBERNOTFOUND"},
         {R"(sheet.Range("A3").Value)", "1002"}, // nothing was deleted or inserted
         {R"(Workbooks(1).Saved)", "TRUE"},
     },
     CaseGroup::RowsFormulasAndSteps},
    {"a row delete moves the rows below up, with their formulas and the references to them",
     {
         {R"(let sheet = Workbooks.Open(BOOK).Worksheets(1))", "<object>"},
         {R"(let notes = Worksheets(3))", "<object>"},
         {R"(notes.Range("B1").Formula = "=Items!A4")", ""},
         {R"x(notes.Range("B2").Formula = "=SUM(Items!A2:A5)")x", ""},
         {R"(notes.Range("B3").Formula = "=Items!A3+Items!A2")", ""},
         {R"(sheet.Rows(3).Delete)", ""},
         {R"(Workbooks(1).Saved)", "FALSE"},
         {R"(sheet.Range("A2").Value)", "1001"},
         {R"(sheet.Range("A3").Value)", "1003"},
         {R"(sheet.Range("V2").Formula)", "=G2+H2"},
         {R"(sheet.Range("V3").Formula)", "=G3+H3"}, // row 4's =G4+H4, moved up
         {R"(sheet.Range("A40").Value)", "2005"},
         {R"(sheet.Range("A41").Value)", ""},
         {R"(sheet.Range("V40").Formula)", "=G40+H40"},
         {R"(sheet.UsedRange.Address)", "$A$1:$V$40"},
         {R"(notes.Range("B1").Formula)", "=Items!A3"},
         {R"(notes.Range("B2").Formula)", "=SUM(Items!A2:A4)"},
         {R"(notes.Range("B3").Formula)", "=#REF!+Items!A2"},
         {R"(sheet.Rows("2:3").Delete)", ""},
         {R"(sheet.Range("A2").Value)", "1004"},
         {R"(notes.Range("B2").Formula)", "=SUM(Items!A2:A2)"},
         {R"(notes.Range("B1").Formula)", "=#REF!"},
     },
     CaseGroup::RowsFormulasAndSteps},
    {"a row insert moves the rows below down, and references and ranges follow",
     {
         {R"(let sheet = Workbooks.Open(BOOK).Worksheets(1))", "<object>"},
         {R"(let notes = Worksheets(3))", "<object>"},
         {R"(notes.Range("B1").Formula = "=Items!A3")", ""},
         {R"x(notes.Range("B2").Formula = "=SUM(Items!A2:A5)")x", ""},
         {R"(notes.Range("B3").Formula = "=Items!A2")", ""},
         {R"(sheet.Rows(3).Insert)", ""},
         {R"(sheet.Range("A3").Value)", ""},
         {R"(sheet.Range("V3").Formula)", ""},
         {R"(sheet.Range("A4").Value)", "1002"},
         {R"(sheet.Range("V4").Formula)", "=G4+H4"},
         {R"(sheet.Range("V2").Formula)", "=G2+H2"},
         {R"(sheet.Range("A42").Value)", "2005"},
         {R"(notes.Range("B1").Formula)", "=Items!A4"},
         {R"(notes.Range("B2").Formula)", "=SUM(Items!A2:A6)"},
         {R"(notes.Range("B3").Formula)", "=Items!A2"},
         {R"(sheet.Rows("2:3").Insert)", ""},
         {R"(sheet.Range("A4").Value)", "1001"},
         {R"(notes.Range("B3").Formula)", "=Items!A4"},
         {R"(sheet.UsedRange.Address)", "$A$1:$V$44"},
     },
     CaseGroup::RowsFormulasAndSteps},
    {"formulas read as a spreadsheet shows them, and are put into one cell",
     {
         {R"(let sheet = Workbooks.Open(BOOK).Worksheets(1))", "<object>"},
         {R"(sheet.Range("V2").Formula)", "=G2+H2"},
         {R"(sheet.Range("A2").Formula)", "1001"},
         {R"(sheet.Range("B2").Formula)", "낡은 단검"},
         {R"(sheet.Range("W2").Formula)", ""},
         {R"(sheet.Range("U2:V2").Formula)", "<array 1x2: |=G2+H2>"},
         {R"(sheet.Range("V2").HasFormula)", "TRUE"},
         {R"(sheet.Range("A2").HasFormula)", "FALSE"},
         {R"(sheet.Range("W2").HasFormula)", "FALSE"},
         {R"(sheet.Range("V2:V4").HasFormula)", "TRUE"},
         {R"(sheet.Range("U2:V2").HasFormula)", "<null>"},
         {R"(sheet.Range("A:A").HasFormula)", "E_OUTOFMEMORY"},
         {R"(sheet.Range("W2").Formula = "=V2*2")", ""},
         {R"(sheet.Range("W2").Formula)", "=V2*2"},
         {R"(sheet.Range("W2").HasFormula)", "TRUE"},
         {R"(Workbooks(1).Saved)", "FALSE"},
         {R"(sheet.Range("W2").Formula = "plain")", ""},
         {R"(sheet.Range("W2").Value)", "plain"},
         {R"(sheet.Range("W2").HasFormula)", "FALSE"},
         {R"(sheet.Range("W2").Formula = 7)", ""},
         {R"(sheet.Range("W2").Formula)", "7"},
         {R"(sheet.Range("W2").Formula = empty)", ""},
         {R"(sheet.Range("W2").Value)", ""},
         {R"(sheet.Range("V3").Value = 4)", ""}, // a value put over a formula replaces it
         {R"(sheet.Range("V3").HasFormula)", "FALSE"},
         {R"(sheet.Range("W2:W3").Formula = "=1")", "E_INVALIDARG: one cell at a time"},
         {R"(sheet.Range("2:2").Formula = "=1")", "E_INVALIDARG: one cell at a time"},
         {R"(sheet.Range("W2").Formula = date(1))", "DISP_E_TYPEMISMATCH"},
         {R"(sheet.Range("W2").Formula(1))", "DISP_E_BADPARAMCOUNT"},
         {R"(sheet.Range("W2").HasFormula = true)", "DISP_E_MEMBERNOTFOUND"},
     },
     CaseGroup::RowsFormulasAndSteps},
    {"undo steps: what a step changed comes back, the last step first, over a save too",
     {
         {R"(let sheet = Workbooks.Open(BOOK).Worksheets(1))", "<object>"},
         {R"(UndoSteps)", "0"},
         {R"(Undo)", "E_FAIL: no step to undo"},
         {R"(EndStep)", "E_FAIL: no step is open"},
         {R"(BeginStep)", ""},
         {R"(BeginStep)", "E_FAIL: open already"},
         {R"(Undo)", "E_FAIL: still open"},
         {R"(ForgetSteps)", "E_FAIL: still open"},
         {R"(UndoSteps)", "0"},
         {R"(sheet.Range("A2").Value = "9001")", ""},
         {R"(sheet.Rows(3).Delete)", ""},
         {R"(sheet.Range("W2").Formula = "=V2+1")", ""},
         {R"(EndStep)", ""},
         {R"(UndoSteps)", "1"},
         {R"(BeginStep)", ""}, // a step that changes nothing is one too
         {R"(EndStep)", ""},
         {R"(BeginStep)", ""},
         {R"(sheet.Rows(2).Insert)", ""},
         {R"(sheet.Range("A2").Value = "500")", ""},
         {R"(sheet.Range("V3").Formula = "=G3*2")", ""},
         {R"(EndStep)", ""},
         {R"(UndoSteps)", "3"},
         {R"(Undo)", ""},
         {R"(UndoSteps)", "2"},
         {R"(sheet.Range("A2").Value)", "9001"},
         {R"(sheet.Range("V2").Formula)", "=G2+H2"},
         {R"(sheet.Range("A3").Value)", "1003"},
         {R"(Undo)", ""},
         {R"(sheet.Range("A2").Value)", "9001"},
         {R"(Save)", ""},
         {R"(Workbooks(1).Saved)", "TRUE"},
         {R"(Undo)", ""},
         {R"(UndoSteps)", "0"},
         {R"(Workbooks(1).Saved)", "FALSE"},
         {R"(sheet.Range("A2").Value)", "1001"},
         {R"(sheet.Range("A3").Value)", "1002"},
         {R"(sheet.Range("V3").Formula)", "=G3+H3"},
         {R"(sheet.Range("V4").Formula)", "=G4+H4"},
         {R"(sheet.Range("W2").Formula)", ""},
         {R"(sheet.Range("A41").Value)", "2005"},
         {R"(Undo)", "E_FAIL: no step to undo"},
         {R"(BeginStep)", ""},
         {R"(sheet.Range("A2").Value = "7001")", ""},
         {R"(EndStep)", ""},
         {R"(ForgetSteps)", ""},
         {R"(UndoSteps)", "0"},
         {R"(Undo)", "E_FAIL: no step to undo"},
         {R"(sheet.Range("A2").Value)", "7001"},
         {R"(Undo(1))", "DISP_E_BADPARAMCOUNT"},
         {R"(UndoSteps = 1)", "DISP_E_MEMBERNOTFOUND"},
         {R"(@reopen)", "<object>"},
         {R"(Worksheets(1).Range("A2").Value)", "9001"}, // as saved
         {R"(UndoSteps)", "0"},
     },
     CaseGroup::RowsFormulasAndSteps},
};

// Built once, on the first call, and shared by all cases. The table's answers are matched against
// these names, so a result code that a new case expects by name has to be added here first.
const std::map<HRESULT, std::string>& ResultNames()
{
    static const std::map<HRESULT, std::string> names = {
        {E_FAIL, "E_FAIL"},
        {E_INVALIDARG, "E_INVALIDARG"},
        {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
        {E_POINTER, "E_POINTER"},
        {E_NOTIMPL, "E_NOTIMPL"},
        {DISP_E_MEMBERNOTFOUND, "DISP_E_MEMBERNOTFOUND"},
        {DISP_E_TYPEMISMATCH, "DISP_E_TYPEMISMATCH"},
        {DISP_E_UNKNOWNNAME, "DISP_E_UNKNOWNNAME"},
        {DISP_E_BADINDEX, "DISP_E_BADINDEX"},
        {DISP_E_BADPARAMCOUNT, "DISP_E_BADPARAMCOUNT"},
        {DISP_E_EXCEPTION, "DISP_E_EXCEPTION"},
        {E_CHANGED_STATE, "E_CHANGED_STATE"},
        {STG_E_LOCKVIOLATION, "STG_E_LOCKVIOLATION"},
    };
    return names;
}

// A code without a name is shown as 0x and eight hex digits, so an unexpected one can still be
// told from the test's output.
std::string ResultName(HRESULT hr)
{
    const auto found = ResultNames().find(hr);
    if (found != ResultNames().end())
        return found->second;
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

// One case's objects and the lines that use them.
class Script
{
public:
    // Holds the engine by reference, because @reopen asks it for a second application, so the
    // engine must outlive the Script. newApplication hands over one reference, which the
    // destructor or @reopen gives back.
    Script(const ObjectModelEngine& engine, std::filesystem::path book)
        : engine_(engine), book_(std::move(book)), application_(engine.newApplication())
    {}
    // The kept objects go before the application they came from. Quit is not called here, so in a
    // case that never quits, releasing the references alone has to free every string.
    ~Script()
    {
        Forget();
        if (application_)
            application_->Release();
    }
    // A copy would release the same raw pointers a second time.
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;

    // What the line answered, as the table writes it; errorInfo gets the failure's words.
    std::string Run(std::string_view line, std::string& errorInfo)
    {
        // Emptied first, so a line that succeeds leaves no words behind.
        errorInfo.clear();
        // Puts another workbook's bytes over the open file, as another program would. The engine
        // is not told of it and has to notice when it saves, which is what the E_CHANGED_STATE
        // lines ask for.
        if (line == "@change-file") {
            WriteFile(book_, ReadFile(DataPath("workbook/items-openpyxl.xlsx")));
            return "";
        }
        // The kept objects belong to the old application and are released before it quits, so
        // later lines cannot start from them. Whether Quit succeeds is not looked at. The Open at
        // the end gives the "<object>" that the table expects; the lines after it see what was
        // saved and no undo steps.
        if (line == "@reopen") {
            Forget();
            Variant ignored;
            Call(application_, "Quit", {}, DISPATCH_METHOD, &ignored);
            application_->Release();
            application_ = engine_.newApplication();
            return Run("Workbooks.Open(BOOK)", errorInfo);
        }
        text_ = line;
        at_ = 0;
        std::string keep;
        // The space is part of the match, so a member that merely begins with these letters is not
        // taken for it. From "let sheet = Workbooks.Open(BOOK)" keep becomes "sheet", and Evaluate
        // starts reading at "Workbooks".
        if (Take("let ")) {
            keep = Word();
            Skip();
            if (!Take("="))
                return "<bad line>";
        }
        Variant result;
        // Without this, words left by an earlier failure could satisfy a line whose own failure
        // set none.
        ClearErrorInfo();
        const HRESULT hr = Evaluate(result);
        // The text arguments are borrowed by the calls and belong to strings_, so they go only
        // once the whole chain has run, after success and failure alike.
        FreeStrings();
        if (Failed(hr)) {
            VariantClear(&result);
            errorInfo = ToUtf8(GetErrorInfo());
            return ResultName(hr);
        }
        // The object's reference passes from the result to objects_, so the result is not cleared
        // on this path. A name given again releases the object it held before; a new name starts
        // as null in the map. A let whose value is no object falls through and answers as an
        // ordinary line.
        if (!keep.empty() && result.vt == VT_DISPATCH) {
            if (IDispatch*& slot = objects_[keep])
                slot->Release();
            objects_[keep] = result.pdispVal;
            return "<object>";
        }
        const std::string shown = Show(result);
        VariantClear(&result);
        return shown;
    }

private:
    // Clears the map too, so after @reopen the destructor finds only what was kept since.
    void Forget()
    {
        for (auto& [name, object] : objects_)
            object->Release();
        objects_.clear();
    }

    // Gives each value the one spelling that the table is written in. An empty variant becomes an
    // empty text, so a put, or a method without a result, is expected as "".
    static std::string Show(const Variant& value)
    {
        if (value.vt == VT_DISPATCH)
            return "<object>";
        if (value.vt == VT_NULL)
            return "<null>";
        if (value.vt == (VT_ARRAY | VT_VARIANT)) {
            const SafeArray& array = *value.parray;
            std::string text = "<array " + std::to_string(array.rows) + "x" +
                               std::to_string(array.columns) + ":";
            // The size is shown in full, the values only up to four, row by row: C2:A1 reads as
            // "<array 2x3: No|NameK|NameE|1001>", where 1001 is already the first cell of the
            // second row. The product is widened before it is taken, as a large range could exceed
            // 32 bits.
            const std::size_t shown = std::min<std::size_t>(4, std::size_t(array.rows) * array.columns);
            for (std::size_t i = 0; i < shown; ++i)
                text += (i ? "|" : " ") + Show(array.data[i]);
            return text + ">";
        }
        // When the conversion fails the answer is "<no text>", which no line of the table expects.
        std::u16string text;
        if (Failed(VariantToText(&value, text, 100000)))
            return "<no text>";
        return ToUtf8(text);
    }

    // The chain of calls, the last one a put when the line ends in "= value".
    HRESULT Evaluate(Variant& result)
    {
        // Traced for sheet.Range("A2").Value = "1001": sheet is a kept object, Range is called
        // with one argument and has to answer an object, and Value, with = behind it, is the last
        // member and becomes a property put that carries the text.
        Skip();
        IDispatch* object = application_;
        // The loop releases whatever object it stands on, so the application or the kept object
        // gets a reference of its own for the walk.
        object->AddRef();
        std::string name = Word();
        // Kept names come first and are matched exactly, letter case included: after "let
        // workbooks = Workbooks" the small spelling means the kept object, and the other one still
        // asks the application.
        if (auto found = objects_.find(name); found != objects_.end()) {
            object->Release();
            object = found->second;
            object->AddRef();
            if (!Take(".")) {
                result = MakeDispatch(object); // the reference goes with it
                return S_OK;
            }
            name = Word();
        }
        HRESULT hr = S_OK;
        while (true) {
            std::vector<Variant> args;
            if (Take("(")) {
                hr = Arguments(args);
                // object is still held here and is released after the loop.
                if (Failed(hr))
                    break;
            }
            Skip();
            // The last member is the one with nothing or = behind it. Its answer is the line's
            // answer, whatever its type.
            const bool last = at_ == text_.size() || text_[at_] == '=';
            // A line does not say whether a member is a method or a property, so a call offers
            // both and leaves the choice to the object.
            std::uint16_t flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
            if (last && Take("=")) {
                Variant value;
                hr = Value(value);
                if (Failed(hr))
                    break;
                args.push_back(value);
                Skip();
                while (Take(",")) { // more than a put takes
                    Variant extra;
                    if (Failed(hr = Value(extra)))
                        break;
                    args.push_back(extra);
                }
                flags = DISPATCH_PROPERTYPUT;
            }
            Variant answer;
            hr = Call(object, name, args, flags, &answer);
            // Released and set to null at once, so that the ways out below and the release after
            // the loop cannot give it back twice.
            object->Release();
            object = nullptr;
            if (Failed(hr) || last || at_ >= text_.size()) {
                result = answer;
                break;
            }
            // In the middle of a chain the answer has to be an object with a point behind it.
            // E_NOTIMPL marks a line that cannot be followed; no case expects it, so a line
            // written wrongly shows up as a failed comparison.
            if (answer.vt != VT_DISPATCH || !Take(".")) {
                VariantClear(&answer);
                return E_NOTIMPL;
            }
            // The reference in the answer moves to object, so answer is not cleared.
            object = answer.pdispVal;
            name = Word();
        }
        if (object)
            object->Release();
        return hr;
    }

    // args is a copy, so the element added below does not show up in the caller's list; the
    // strings in it stay owned by the Script.
    HRESULT Call(IDispatch* object, const std::string& member, std::vector<Variant> args,
                 std::uint16_t flags, Variant* result)
    {
        DISPID id = DISPID_UNKNOWN;
        // A member written as #298 is called by its number without looking up a name, which lets a
        // line try an id that belongs to another kind of object.
        if (!member.empty() && member[0] == '#') {
            id = std::atoi(member.c_str() + 1);
        } else {
            const std::u16string name = FromUtf8(member);
            // An unknown name ends here with the object's own code, and Invoke is not reached;
            // Cells on a worksheet is expected to give DISP_E_UNKNOWNNAME.
            if (HRESULT hr = object->GetIDsOfNames(name.c_str(), LOCALE_USER_DEFAULT, &id);
                Failed(hr))
                return hr;
        }
        // A put marks its value as a named argument with this id, as Invoke requires; other calls
        // name none.
        DISPID put = DISPID_PROPERTYPUT;
        // The spare element is not an argument: it gives data() something to point at when the
        // list is empty, and the count leaves it out. It has to be pushed before data() is taken,
        // as growing the vector may move its elements.
        args.push_back(Variant());
        DispParams params{args.data(), flags == DISPATCH_PROPERTYPUT ? &put : nullptr,
                          static_cast<std::uint32_t>(args.size() - 1),
                          flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
        return object->Invoke(id, LOCALE_SYSTEM_DEFAULT, flags, &params, result);
    }

    HRESULT Arguments(std::vector<Variant>& args)
    {
        // Starts behind the opening parenthesis. An empty pair gives no arguments; otherwise at
        // least one value is needed, and a comma must be followed by another.
        Skip();
        if (Take(")"))
            return S_OK;
        do {
            Variant value;
            if (HRESULT hr = Value(value); Failed(hr))
                return hr;
            args.push_back(value);
            Skip();
        } while (Take(","));
        return Take(")") ? S_OK : E_NOTIMPL;
    }

    HRESULT Value(Variant& value)
    {
        Skip();
        if (Take("\"")) {
            // A text ends at the next quote and knows no escapes, so a line cannot pass a text
            // that holds a quote itself. Parentheses and colons inside are no trouble, as in
            // "=SUM(Items!A2:A5)".
            const std::size_t end = text_.find('"', at_);
            if (end == std::string_view::npos)
                return E_NOTIMPL;
            value = String(FromUtf8(text_.substr(at_, end - at_)));
            at_ = end + 1;
            return S_OK;
        }
        // Asked before Word, which would stop at the parenthesis and give only the word date.
        if (Take("date(")) {
            const std::size_t end = text_.find(')', at_);
            value = MakeDate(std::atof(std::string(text_.substr(at_, end - at_)).c_str()));
            at_ = end + 1;
            return S_OK;
        }
        // Numbers keep the type they are written in: 2 is passed as an integer and 2.0 as a
        // double, which lets the table check that Worksheets takes both and refuses 1.5.
        const std::string word = Word();
        if (word == "true" || word == "false") {
            value = MakeBool(word == "true");
        } else if (word == "empty") {
            value = Variant();
        } else if (word == "BOOK") {
            value = String(book_.u16string());
        } else if (word == "MISSING") {
            // Beside the workbook, so the folder exists and only the file is absent.
            value = String((book_.parent_path() / "missing.xlsx").u16string());
        } else if (!word.empty() && word.find('.') != std::string::npos) {
            value = MakeDouble(std::atof(word.c_str()));
        } else if (!word.empty()) {
            // Any other word ends up here, and atoi gives 0 for letters, so a new keyword needs a
            // branch of its own above.
            value = MakeInt(std::atoi(word.c_str()));
        } else {
            return E_NOTIMPL;
        }
        return S_OK;
    }

    // The copy in strings_ and the one given back share one string. Just the one in strings_ is
    // cleared; clearing an argument as well would free the string twice.
    Variant String(const std::u16string& text)
    {
        Variant value = MakeString(text);
        strings_.push_back(value);
        return value;
    }
    void FreeStrings()
    {
        for (Variant& value : strings_)
            VariantClear(&value);
        strings_.clear();
    }

    void Skip()
    {
        while (at_ < text_.size() && text_[at_] == ' ')
            ++at_;
    }
    bool Take(std::string_view what)
    {
        // Spaces before the match are skipped even when it fails, which changes nothing for the
        // next reader, as that skips them too. At the end of the line substr gives an empty view,
        // so the match fails there.
        Skip();
        if (text_.substr(at_, what.size()) != what)
            return false;
        at_ += what.size();
        return true;
    }
    // A point belongs to a word only if the word starts with a digit: sheet.Range stops after
    // sheet, while 2.5 stays whole. A word that starts with a minus sign ends at a point as well,
    // so the negative numbers in the table are whole ones, such as -4162. The answer is empty when
    // no fitting character follows.
    std::string Word()
    {
        Skip();
        const std::size_t start = at_;
        while (at_ < text_.size() &&
               (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_' ||
                text_[at_] == '#' || text_[at_] == '.' || text_[at_] == '-') &&
               !(text_[at_] == '.' && !std::isdigit(static_cast<unsigned char>(text_[start]))))
            ++at_;
        return std::string(text_.substr(start, at_ - start));
    }

    const ObjectModelEngine& engine_;
    std::filesystem::path book_;
    IDispatch* application_;
    // Holds one counted reference for each name.
    std::map<std::string, IDispatch*> objects_;
    std::vector<Variant> strings_;
    // The line being read; at_ is the place reached in it. Run sets both before Evaluate, and the
    // readers below move at_ forward.
    std::string_view text_;
    std::size_t at_ = 0;
};

} // namespace

// Each engine is held to the same table, so a difference between two engines shows as a failed
// line, with the engine's name and the case's title in the trace.
void RunObjectModelCases(const ObjectModelEngine& engine, CaseGroup group)
{
    for (const Case& c : kCases) {
        if (c.group != group)
            continue;
        SCOPED_TRACE(engine.name + ": " + c.title);
        // Taken before the Script exists and compared after its block has ended, when the kept
        // objects, the application and the arguments have been given back. A higher count then
        // means a string never freed, a lower one a string freed too often.
        const std::int64_t strings = LiveStringCount();
        {
            // A new workbook and a new application for each case, so no case depends on what
            // another one wrote.
            Script script(engine, engine.freshWorkbook());
            for (const Line& line : c.lines) {
                std::string errorInfo;
                // A wrong answer does not stop the case; the lines after it still run and may fail
                // in its wake.
                const std::string answer = script.Run(line.code, errorInfo);
                const std::string_view expected = line.answer;
                // "CODE: words" for a failure; a value's text may hold ": " too.
                const std::size_t colon = expected.find(": ");
                // Just capitals and underscores before the colon make a failure: "E_FAIL: no step
                // to undo" is split, while "Last review: season 2 items" and "<array 2x1:
                // No|1001>" are compared whole.
                const bool failure =
                    colon != std::string_view::npos &&
                    expected.substr(0, colon).find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_") ==
                        std::string_view::npos;
                if (failure) {
                    EXPECT_EQ(answer, expected.substr(0, colon)) << line.code;
                    EXPECT_NE(errorInfo.find(expected.substr(colon + 2)), std::string::npos)
                        << line.code << ": " << errorInfo;
                } else {
                    EXPECT_EQ(answer, expected) << line.code << " (" << errorInfo << ")";
                }
            }
        }
        EXPECT_EQ(LiveStringCount(), strings) << "a string was not freed exactly once";
    }
}

} // namespace velmora::test
