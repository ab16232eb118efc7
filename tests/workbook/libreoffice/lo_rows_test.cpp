// The office engine's row operations, formulas and undo steps, over one workbook LibreOffice
// wrote as .xls, .ods and .xlsx (row_operations/make_row_operations.py): what the office holds
// afterwards, read back from it, and what the engine's copy of the sheets answers.
#include "common/text.h"
#include "support/test_support.h"
#include "workbook/hosts/engines/workbook_engines.h"
#include "workbook/hosts/libreoffice/lo_book.h"
#include "workbook/workbook_link.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>

namespace velmora::test {
namespace {

using automation::Variant;

const char* const kBooks[] = {"rows.xls", "rows.ods", "rows.xlsx"};
constexpr std::size_t kItems = 0, kImages = 1, kRefs = 2;
// Every sheet's cells that matter, and a few rows below them.
constexpr lo::Rect kWhole{1, 1, 14, 26};
// The twenty cells an Add writes.
const char16_t* const kNewItem[20] = {
    u"1007", u"새 검", u"New sword", u"WEAPON", u"SWORD", u"7",    u"30",   u"1", u"0", u"0",
    u"70",   u"1.5",   u"4",         u"1",      u"1",     u"NEAR", u"LAND", u"8", u"6", u"NONE"};

struct Cell
{
    std::uint32_t row = 0, column = 0;
};

Cell At(const char* ref)
{
    Cell cell;
    EXPECT_TRUE(cells::ParseCellRef(ref, cell.row, cell.column)) << ref;
    return cell;
}

class OfficeRows
{
public:
    explicit OfficeRows(const std::string& name) : name_(name)
    {
        path_ = dir_ / name;
        WriteFile(path_, ReadFile(DataPath("workbook/row_operations/" + name)));
        Reopen();
    }

    void Reopen()
    {
        book_.reset();
        std::string error;
        hosts::OpenRefusal refusal{};
        book_ = lo::OpenBook(path_, {}, error, refusal);
        ASSERT_TRUE(book_) << name_ << ": " << error;
    }

    lo::Book& book() { return static_cast<lo::Book&>(*book_); }
    const std::filesystem::path& path() const { return path_; }

    // What the office holds, as text.
    std::u16string State()
    {
        std::u16string text;
        std::string error;
        EXPECT_TRUE(book().Describe(kWhole, text, error)) << name_ << ": " << error;
        return text;
    }

    // The value as the engine answers it, as text, and its type.
    std::u16string Text(std::size_t sheet, const char* ref, std::uint16_t* type = nullptr)
    {
        const Cell cell = At(ref);
        Variant value;
        std::string error;
        EXPECT_TRUE(book().GetValue(sheet, cell.row, cell.column, value, error))
            << name_ << " " << ref << ": " << error;
        std::u16string text;
        automation::VariantToText(&value, text, std::u16string::npos);
        if (type)
            *type = value.vt;
        automation::VariantClear(&value);
        return text;
    }
    std::uint16_t Type(std::size_t sheet, const char* ref)
    {
        std::uint16_t type = 0;
        Text(sheet, ref, &type);
        return type;
    }
    std::u16string Formula(std::size_t sheet, const char* ref)
    {
        const Cell cell = At(ref);
        std::u16string formula;
        std::string error;
        EXPECT_TRUE(book().GetFormula(sheet, cell.row, cell.column, formula, error))
            << name_ << " " << ref << ": " << error;
        return formula;
    }

    void Put(std::size_t sheet, const char* ref, std::u16string_view text)
    {
        const Cell cell = At(ref);
        std::string error;
        EXPECT_TRUE(book().SetText(sheet, cell.row, cell.column, text, error))
            << name_ << " " << ref << ": " << error;
    }
    void PutFormula(std::size_t sheet, const char* ref, std::u16string_view formula)
    {
        const Cell cell = At(ref);
        std::string error;
        EXPECT_TRUE(book().SetFormula(sheet, cell.row, cell.column, formula, error))
            << name_ << " " << ref << ": " << error;
    }
    void Delete(std::uint32_t row, std::uint32_t count = 1)
    {
        std::string error;
        book().BeginStep();
        EXPECT_TRUE(book().DeleteRows(kItems, row, count, error)) << name_ << ": " << error;
        book().EndStep();
    }
    void Insert(std::uint32_t row, std::uint32_t count = 1)
    {
        std::string error;
        book().BeginStep();
        EXPECT_TRUE(book().InsertRows(kItems, row, count, error)) << name_ << ": " << error;
        book().EndStep();
    }
    void Undo()
    {
        std::string error;
        EXPECT_TRUE(book().UndoStep(error)) << name_ << ": " << error;
    }
    std::uint32_t LastRow(std::size_t sheet = kItems)
    {
        lo::Rect used;
        bool empty = true;
        std::string error;
        EXPECT_TRUE(book().GetUsedRange(sheet, used, empty, error)) << error;
        return empty ? 0 : used.lastRow;
    }
    void Save()
    {
        std::string error;
        bool changedOnDisk = false;
        ASSERT_TRUE(book().Save(false, error, changedOnDisk)) << name_ << ": " << error;
    }

private:
    TempDir dir_;
    std::string name_;
    std::filesystem::path path_;
    std::unique_ptr<hosts::Book> book_;
};

bool Xls(const std::string& name)
{
    return name.ends_with(".xls");
}

// The office gives a row of an .xls that takes formats the height they need, and its undo of
// the formats leaves that height (in its own window too): the state with that row's height as
// the sheet's default.
std::u16string DefaultHeight(std::u16string state, std::uint32_t row)
{
    const std::u16string line = u"row " + FromUtf8(std::to_string(row)) + u" height ";
    const std::size_t at = state.find(line) + line.size();
    return state.replace(at, state.find(u' ', at) - at, u"452");
}

TEST(OfficeRows, ADeleteMovesEverythingTheRowsHoldAndItsUndoGivesBackTheWorkbook)
{
    for (const std::string name : kBooks) {
        SCOPED_TRACE(name);
        OfficeRows rows(name);
        const std::u16string before = rows.State();
        ASSERT_EQ(rows.Text(kItems, "A3"), u"1002");
        ASSERT_EQ(rows.Text(kRefs, "A3"), u"Steel sword");

        rows.Delete(2); // 1001: 1002 and its comment, "1E3" and formulas move up
        EXPECT_EQ(rows.Text(kItems, "A2"), u"1002");
        std::uint16_t type = 0;
        EXPECT_EQ(rows.Text(kItems, "P2", &type), u"1E3");
        EXPECT_EQ(type, automation::VT_BSTR);
        EXPECT_EQ(rows.Text(kItems, "U2", &type), u"2024-01-06");
        EXPECT_EQ(type, automation::VT_DATE);
        // The office keeps no boolean in .xls: a number formatted as one.
        EXPECT_EQ(rows.Type(kItems, "W2"), Xls(name) ? automation::VT_R8 : automation::VT_BOOL);
        EXPECT_EQ(rows.Text(kItems, "F2"), u"2");
        EXPECT_EQ(rows.Formula(kItems, "V2"), u"=G2+H2");
        EXPECT_EQ(rows.Text(kItems, "V2"), u"3");
        EXPECT_EQ(rows.Formula(kItems, "R6"), u"=M6*2");
        EXPECT_EQ(rows.Text(kItems, "A7"), u"");
        EXPECT_EQ(rows.LastRow(), 6u);
        // References from another sheet and names follow the cells they name.
        EXPECT_EQ(rows.Formula(kRefs, "A1"), u"=Items!C3");
        EXPECT_EQ(rows.Text(kRefs, "A1"), u"Leather armor");
        EXPECT_EQ(rows.Text(kRefs, "A2"), u"25"); // the deleted 12 no longer counts
        EXPECT_EQ(rows.Text(kRefs, "A3"), u"Steel sword");
        EXPECT_EQ(rows.Text(kRefs, "A5"), u"5");
        const std::u16string afterOne = rows.State();
        EXPECT_NE(afterOne.find(u"comment B2 두건은 머리 칸"), std::u16string::npos);
        EXPECT_NE(afterOne.find(u"comment A4 No 1004"), std::u16string::npos);
        EXPECT_NE(afterOne.find(u"name ItemRow5 $Items.$A$4:$T$4"), std::u16string::npos);

        rows.Delete(4); // 1004, which Refs!A4 names alone: #REF!
        EXPECT_EQ(rows.Type(kRefs, "A4"), automation::VT_ERROR);
        EXPECT_EQ(rows.Formula(kRefs, "A4"), u"=#REF!*2");
        EXPECT_EQ(rows.Type(kRefs, "A3"), automation::VT_ERROR); // ItemRow5 is gone too
        EXPECT_EQ(rows.Text(kItems, "A4"), u"1005");
        EXPECT_EQ(rows.LastRow(), 5u);
        EXPECT_EQ(rows.book().UndoSteps(), 2u);

        rows.Undo();
        EXPECT_EQ(rows.State(), afterOne);
        EXPECT_EQ(rows.Text(kRefs, "A4"), u"2008");
        EXPECT_EQ(rows.Text(kItems, "A4"), u"1004");
        rows.Undo();
        EXPECT_EQ(rows.State(), before);
        EXPECT_EQ(rows.Text(kItems, "A2"), u"1001");
        EXPECT_EQ(rows.Formula(kItems, "V2"), u"=G2+H2");
        EXPECT_EQ(rows.Text(kItems, "V2"), u"12");
        EXPECT_EQ(rows.LastRow(), 7u);
        EXPECT_EQ(rows.book().UndoSteps(), 0u);

        // And the file the save writes holds it all too.
        rows.Save();
        rows.Reopen();
        EXPECT_EQ(rows.State(), before);
    }
}

TEST(OfficeRows, InsertedRowsTakeTheFormatsOfTheRowAboveAndTheirUndoRemovesThem)
{
    for (const std::string name : kBooks) {
        SCOPED_TRACE(name);
        OfficeRows rows(name);
        const std::u16string before = rows.State();
        rows.Insert(4, 2);
        EXPECT_EQ(rows.Text(kItems, "A4"), u"");
        EXPECT_EQ(rows.Text(kItems, "A6"), u"1003");
        EXPECT_EQ(rows.Formula(kItems, "V6"), u"=G6+H6");
        EXPECT_EQ(rows.Formula(kRefs, "A1"), u"=Items!C6");
        EXPECT_EQ(rows.LastRow(), 9u);
        // A date put into an inserted row is a date: the row took the format above it.
        std::string error;
        rows.book().BeginStep();
        ASSERT_TRUE(
            rows.book().SetValue(kItems, 5, 21, {hosts::TypedValue::Kind::Number, 45000}, error))
            << error;
        rows.book().EndStep();
        EXPECT_EQ(rows.Type(kItems, "U5"), automation::VT_DATE);
        rows.Undo();
        rows.Undo();
        EXPECT_EQ(rows.State(), before);
        EXPECT_EQ(rows.LastRow(), 7u);
    }
}

TEST(OfficeRows, ACellPutBelowTheLastRowTakesTheFormatOfTheCellAbove)
{
    for (const std::string name : kBooks) {
        SCOPED_TRACE(name);
        OfficeRows rows(name);
        const std::u16string before = rows.State();
        // As an Add writes its item: the twenty cells of the row below the last.
        rows.book().BeginStep();
        for (std::uint32_t c = 1; c <= 20; ++c) {
            std::string error;
            ASSERT_TRUE(rows.book().SetText(kItems, 8, c, kNewItem[c - 1], error)) << error;
        }
        // A cell of a row that held something keeps the sheet's format: not X1's bold.
        rows.Put(kItems, "X2", u"5");
        rows.book().EndStep();
        EXPECT_EQ(rows.Text(kItems, "F8"), u"7");
        EXPECT_EQ(rows.LastRow(), 8u);
        const std::u16string added = rows.State();
        // The three item columns with formats of their own in the rows above.
        EXPECT_NE(added.find(u" F8 7 format [000]"), std::u16string::npos);
        EXPECT_NE(added.find(u" L8 1.5 format [0.00]"), std::u16string::npos);
        EXPECT_NE(added.find(u" M8 4 format [General] \"Default\" 16776960 -1 150"),
                  std::u16string::npos);
        EXPECT_NE(added.find(u" N8 1 format [General] \"Default\" -1"), std::u16string::npos);
        EXPECT_NE(added.find(u" X2 5 format [General] \"Default\" -1 -1 100"),
                  std::u16string::npos);
        // A later cell of the added row too: a date where the dates are.
        rows.book().BeginStep();
        rows.Put(kItems, "U8", u"45000");
        rows.book().EndStep();
        EXPECT_EQ(rows.Type(kItems, "U8"), automation::VT_DATE);
        rows.Undo();
        rows.Undo();
        EXPECT_EQ(Xls(name) ? DefaultHeight(rows.State(), 8) : rows.State(), before);
    }
}

TEST(OfficeRows, FormulasReadAndWriteInTheSpreadsheetsLanguage)
{
    OfficeRows rows("rows.xlsx");
    EXPECT_EQ(rows.Formula(kRefs, "A2"), u"=SUM(Items!G2:G7)");
    EXPECT_EQ(rows.Formula(kRefs, "A3"), u"=INDEX(ItemRow5,1,3)");
    EXPECT_EQ(rows.Formula(kItems, "R2"), u"=M2*2");
    // Not a formula: the value as its text; an empty cell the empty text.
    EXPECT_EQ(rows.Formula(kItems, "A2"), u"1001");
    EXPECT_EQ(rows.Formula(kItems, "L2"), u"1.5");
    EXPECT_EQ(rows.Formula(kItems, "U2"), u"2024-01-05");
    EXPECT_EQ(rows.Formula(kItems, "Z9"), u"");
    const struct
    {
        const char* ref;
        std::u16string put;
        std::u16string read;
        std::u16string value;
    } cases[] = {
        {"X2", u"=G5+Refs!A2*2", u"=G5+Refs!A2*2", u"99"},
        {"X3", u"=IF(G5>10,\"big\",\"small\")&\" sword\"",
         u"=IF(G5>10,\"big\",\"small\")&\" sword\"", u"big sword"},
        {"X4", u"=SUM($G$2:G3)/4", u"=SUM($G$2:G3)/4", u"3"},
        {"X5", u"=ROUND(1.5*3,0)", u"=ROUND(1.5*3,0)", u"5"},
        {"X6", u"=COUNTA(AllNo)+'Refs'!A5", u"=COUNTA(AllNo)+Refs!A5", u"12"},
        {"X7", u"=NoSuchFunction(1)", u"=nosuchfunction(1)", u"#NAME?"},
        {"X8", u"12", u"12", u"12"},      // no "=": as typed
        {"X9", u"1E3", u"1000", u"1000"}, // a number, as typed
        {"X10", u"TRUE", u"TRUE", u"TRUE"},
    };
    rows.book().BeginStep();
    for (const auto& c : cases)
        rows.PutFormula(kItems, c.ref, c.put);
    rows.book().EndStep();
    for (const auto& c : cases) {
        EXPECT_EQ(rows.Formula(kItems, c.ref), c.read) << c.ref;
        EXPECT_EQ(rows.Text(kItems, c.ref), c.value) << c.ref;
    }
    // A formula recalculates when what it reads is written.
    rows.Put(kItems, "G5", u"5");
    EXPECT_EQ(rows.Text(kItems, "X3"), u"small sword");
    // A formula over a cell written just before it: the write lands first.
    rows.book().BeginStep();
    rows.Put(kItems, "Y2", u"1");
    rows.PutFormula(kItems, "Y2", u"=G2*3");
    rows.Put(kItems, "Y3", u"=kept as text?");
    rows.book().EndStep();
    EXPECT_EQ(rows.Text(kItems, "Y2"), u"36");
    EXPECT_EQ(rows.Formula(kItems, "Y3"), u"=kept as text?");
    EXPECT_EQ(rows.Type(kItems, "Y3"), automation::VT_BSTR);
}

TEST(OfficeRows, AStepIsOneUndoOfTheOfficeAndWhatIsWrittenOutsideStaysWritten)
{
    OfficeRows rows("rows.ods");
    const std::u16string before = rows.State();
    // A step of writes, a formula and a row delete, on two sheets: one undo.
    rows.book().BeginStep();
    rows.Put(kItems, "G3", u"40");
    rows.Put(kItems, "C3", u"Renamed hood");
    rows.PutFormula(kImages, "F2", u"=D2*2");
    std::string error;
    ASSERT_TRUE(rows.book().DeleteRows(kItems, 6, 1, error)) << error;
    rows.Put(kItems, "B6", u"마지막");
    rows.book().EndStep();
    EXPECT_EQ(rows.Text(kItems, "V3"), u"43");
    EXPECT_EQ(rows.Text(kItems, "A6"), u"1006");
    EXPECT_EQ(rows.Text(kImages, "F2"), u"256");
    EXPECT_EQ(rows.book().UndoSteps(), 1u);
    // Written outside a step, as the save writes the image table: not recorded.
    rows.Put(kImages, "B3", u"helm_3f.png");
    rows.Undo();
    EXPECT_EQ(rows.Text(kItems, "G3"), u"0");
    EXPECT_EQ(rows.Text(kItems, "B6"), u"은 반지");
    EXPECT_EQ(rows.Text(kImages, "F2"), u"");
    EXPECT_EQ(rows.Text(kImages, "B3"), u"helm_3f.png");
    rows.Put(kImages, "B3", u"helm_2f.png");
    EXPECT_EQ(rows.State(), before);
    EXPECT_FALSE(rows.book().UndoStep(error));
    EXPECT_EQ(error, "there is no step to undo");

    // A step that changed nothing is a step too: undone, it gives back nothing.
    rows.Delete(3);
    const std::u16string deleted = rows.State();
    rows.book().BeginStep();
    rows.Put(kItems, "A3", u"1003"); // what the cell holds already
    rows.book().EndStep();
    EXPECT_EQ(rows.book().UndoSteps(), 2u);
    rows.Undo();
    EXPECT_EQ(rows.State(), deleted);
    // A save keeps the steps; a new import forgets them.
    rows.Save();
    rows.Undo();
    EXPECT_EQ(rows.State(), before);
    rows.Delete(3);
    rows.book().ForgetSteps();
    EXPECT_EQ(rows.book().UndoSteps(), 0u);
    EXPECT_FALSE(rows.book().UndoStep(error));
    EXPECT_EQ(rows.Text(kItems, "A3"), u"1003");
}

TEST(OfficeRows, ALongSessionKeepsMoreStepsThanTheOfficesDefault)
{
    OfficeRows rows("rows.ods");
    const std::u16string before = rows.State();
    constexpr int kSteps = 130; // the office keeps 100 unless told otherwise
    for (int i = 0; i < kSteps; ++i) {
        rows.book().BeginStep();
        rows.Put(kItems, "G2", std::u16string(u"") + char16_t(u'0' + i % 10) + u"5");
        if (i % 10 == 0) {
            std::string error;
            ASSERT_TRUE(rows.book().InsertRows(kItems, 3, 1, error)) << error;
        }
        rows.book().EndStep();
    }
    EXPECT_EQ(rows.book().UndoSteps(), std::size_t(kSteps));
    for (int i = 0; i < kSteps; ++i)
        rows.Undo();
    EXPECT_EQ(rows.State(), before);
}

TEST(OfficeRows, WhatTheOfficeRefusesChangesNothing)
{
    OfficeRows rows("rows.xlsx");
    constexpr lo::Rect kLast{cells::kMaxRow, 1, cells::kMaxRow, 3};
    const auto last = [&] {
        std::u16string text;
        std::string error;
        EXPECT_TRUE(rows.book().Describe(kLast, text, error)) << error;
        return text;
    };
    // The last row of the sheet holds something: no row can be inserted above it.
    rows.Put(kImages, "A1048576", u"last");
    const std::u16string before = rows.State();
    const std::u16string lastRow = last();
    std::string error;
    rows.book().BeginStep();
    EXPECT_FALSE(rows.book().InsertRows(kImages, 3, 1, error));
    EXPECT_NE(error.find("push cells off the sheet's end"), std::string::npos) << error;
    // Refs!C1:C3 is one array formula.
    EXPECT_FALSE(rows.book().DeleteRows(kRefs, 2, 1, error));
    EXPECT_NE(error.find("cut an array formula"), std::string::npos) << error;
    EXPECT_FALSE(rows.book().InsertRows(kRefs, 3, 1, error));
    EXPECT_FALSE(rows.book().DeleteRows(kItems, 1048576, 2, error));
    EXPECT_EQ(error, "the rows are past the sheet's end");
    EXPECT_FALSE(rows.book().InsertRows(kItems, 0, 1, error));
    rows.book().EndStep();
    EXPECT_EQ(rows.State(), before);
    EXPECT_EQ(last(), lastRow);
    EXPECT_NE(lastRow.find(u"A1048576 \"last\""), std::u16string::npos) << ToUtf8(lastRow);
    EXPECT_EQ(rows.Formula(kRefs, "C2"), u"=Items!A3:A5*1");
    // The step changed nothing: undoing it leaves the write made outside it.
    EXPECT_EQ(rows.book().UndoSteps(), 1u);
    rows.Undo();
    EXPECT_EQ(last(), lastRow);
}

// The item editor's Delete, Add and Undo as the link makes them (a row delete and the twenty
// cells of a row, each a step): what the issue found the office engine losing stays, in the
// files the saves write.
TEST(OfficeRows, DeleteAddAndUndoThroughTheLinkKeepWhatTheRowsHold)
{
    RegisterWorkbookHosts();
    SetWorkbookEngine(WorkbookEngine::LibreOffice);
    for (const std::string name : kBooks) {
        SCOPED_TRACE(name);
        OfficeRows rows(name);
        const std::u16string before = rows.State();
        WorkbookLink& link = WorkbookLink::Instance();
        ASSERT_TRUE(link.Open(rows.path().u16string())) << ToUtf8(link.TakeLastError());
        ASSERT_TRUE(link.SelectSheet(1));
        // Delete 1001.
        ASSERT_TRUE(link.BeginStep());
        ASSERT_TRUE(link.DeleteRows(2)) << ToUtf8(link.TakeLastError());
        ASSERT_TRUE(link.EndStep());
        std::u16string text;
        ASSERT_TRUE(link.ReadCell(16, 2, text));
        EXPECT_EQ(text, u"1E3");
        ASSERT_TRUE(link.ReadFormula(18, 2, text));
        EXPECT_EQ(text, u"=M2*2");
        // Add an item below the last.
        ASSERT_TRUE(link.BeginStep());
        for (std::uint32_t c = 1; c <= 20; ++c)
            ASSERT_TRUE(link.WriteCell(c, 7, kNewItem[c - 1]));
        ASSERT_TRUE(link.EndStep());
        ASSERT_TRUE(link.Save()) << ToUtf8(link.TakeLastError());
        rows.Reopen();
        const std::u16string edited = rows.State();
        for (const char16_t* kept :
             {u"comment B2 두건은 머리 칸", u"comment A4 No 1004", u"comment M5 Weight",
              u" P2 \"1E3\"", u" R2 formula =M2*2", u" V2 formula =G2+H2", u" F7 7 format [000]",
              u" L7 1.5 format [0.00]", u" M7 4 format [General] \"Default\" 16776960 -1 150",
              u" U2 45297 format [YYYY-MM-DD]", u"name AllNo $Items.$A$2:$A$6"})
            EXPECT_NE(edited.find(kept), std::u16string::npos) << ToUtf8(kept);
        EXPECT_EQ(rows.Type(kItems, "U2"), automation::VT_DATE);
        EXPECT_EQ(rows.Type(kItems, "W2"), Xls(name) ? automation::VT_R8 : automation::VT_BOOL);
        // Undo the Add and the Delete: the workbook it started from.
        ASSERT_TRUE(link.UndoStep()) << ToUtf8(link.TakeLastError());
        ASSERT_TRUE(link.UndoStep()) << ToUtf8(link.TakeLastError());
        ASSERT_TRUE(link.Save()) << ToUtf8(link.TakeLastError());
        ASSERT_TRUE(link.Quit());
        rows.Reopen();
        EXPECT_EQ(Xls(name) ? DefaultHeight(rows.State(), 8) : rows.State(), before);
    }
    SetWorkbookEngine(WorkbookEngine::Automatic);
}

// A formula's references to its own row, as "#": "=G5+H5" in row 5 is "=G#+H#".
std::u16string OwnRow(std::u16string formula, std::uint32_t row)
{
    if (!formula.starts_with(u"="))
        return formula;
    const std::u16string digits = FromUtf8(std::to_string(row));
    const auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    for (std::size_t at = 1; at < formula.size(); ++at) {
        const bool letter = (formula[at - 1] >= u'A' && formula[at - 1] <= u'Z');
        if (letter && formula.compare(at, digits.size(), digits) == 0 &&
            (at + digits.size() == formula.size() || !digit(formula[at + digits.size()])))
            formula.replace(at, digits.size(), u"#");
    }
    return formula;
}

// Random writes, row deletes and inserts and undos, against a model of the item sheet's
// constants and where its formulas stand: the engine's copy follows the office through all of
// them, and the file saved at the end holds the same.
TEST(OfficeRows, TheCopyOfTheSheetFollowsEveryRowOperationAndUndo)
{
    constexpr std::uint32_t kRows = 16, kColumns = 24;
    // Written into: not the formula columns R and V, nor the dates and booleans U and W.
    const std::uint32_t kWritten[] = {1, 2, 3, 6, 7, 8, 12, 13, 16, 17, 20, 24};
    // A cell of the model: a constant's text, or the formula of its row ("G#+H#").
    using Sheet = std::vector<std::vector<std::u16string>>;
    for (const std::string name : {"rows.ods", "rows.xlsx"}) {
        SCOPED_TRACE(name);
        OfficeRows rows(name);
        // Values as the copy answers them; the formula columns R and V as formulas.
        const auto read = [&](Sheet& sheet, std::size_t rowCount) {
            sheet.assign(rowCount, std::vector<std::u16string>(kColumns));
            const auto rowsRead = static_cast<std::uint32_t>(rowCount);
            std::vector<Variant> values(std::size_t(rowsRead) * kColumns);
            std::string error;
            ASSERT_TRUE(rows.book().GetValues(kItems, lo::Rect{1, 1, rowsRead, kColumns},
                                              values.data(), error))
                << error;
            for (std::uint32_t r = 1; r <= rowsRead; ++r) {
                for (std::uint32_t c = 1; c <= kColumns; ++c) {
                    Variant& value = values[std::size_t(r - 1) * kColumns + (c - 1)];
                    std::u16string& cell = sheet[r - 1][c - 1];
                    if (c == 18 || c == 22)
                        cell = OwnRow(rows.Formula(kItems, cells::CellRefText(r, c).c_str()), r);
                    else
                        automation::VariantToText(&value, cell, std::u16string::npos);
                    automation::VariantClear(&value);
                }
            }
        };
        Sheet model;
        read(model, kRows);
        std::vector<Sheet> undo;
        std::mt19937 random(25);
        const char16_t* const texts[] = {u"7", u"abc", u"", u"1.5", u"품목"};
        for (int op = 0; op < 40; ++op) {
            const std::uint32_t row = 2 + random() % 8;
            const std::uint32_t count = 1 + random() % 2;
            switch (random() % 5) {
            case 0:
            case 1: { // a write of constants
                undo.push_back(model);
                rows.book().BeginStep();
                for (int i = 0; i < 3; ++i) {
                    const std::uint32_t r = 2 + random() % 12;
                    const std::uint32_t c = kWritten[random() % std::size(kWritten)];
                    const char16_t* text = texts[random() % std::size(texts)];
                    std::string error;
                    ASSERT_TRUE(rows.book().SetText(kItems, r, c, text, error)) << error;
                    model[r - 1][c - 1] = text;
                }
                rows.book().EndStep();
                break;
            }
            case 2:
                undo.push_back(model);
                rows.Delete(row, count);
                model.erase(model.begin() + (row - 1), model.begin() + (row - 1 + count));
                model.resize(std::max<std::size_t>(model.size(), kRows),
                             std::vector<std::u16string>(kColumns));
                break;
            case 3:
                undo.push_back(model);
                rows.Insert(row, count);
                model.insert(model.begin() + (row - 1), count,
                             std::vector<std::u16string>(kColumns));
                break;
            case 4:
                if (undo.empty())
                    continue;
                rows.Undo();
                model = undo.back();
                undo.pop_back();
                break;
            }
            Sheet now;
            read(now, model.size());
            ASSERT_EQ(now, model) << "after operation " << op;
            std::uint32_t last = 0;
            for (std::uint32_t r = 0; r < model.size(); ++r)
                for (const auto& cell : model[r])
                    last = cell.empty() ? last : r + 1;
            ASSERT_EQ(rows.LastRow(), last) << "after operation " << op;
        }
        rows.Save();
        rows.Reopen();
        Sheet saved;
        read(saved, model.size());
        EXPECT_EQ(saved, model);
    }
}

} // namespace
} // namespace velmora::test
