// One worksheet part: its XML, the index of its cells by row and column, and the edits of
// single cells. Rows are first indexed straight from the part's bytes, which is all a read
// needs. A write to a cell indexed so parses only its row's element, and the save prints that
// row in place of its bytes, the rest of the part as it was; so for a new cell in such a row,
// a new row and the dimension they widen. Any other write (a shared formula's first cell
// replaced, a row that cannot be told apart) parses the part into a tree. A large part is
// parsed in pieces of whole rows on several threads while it is still being inflated; it is
// written back the same either way.
#pragma once

#include "workbook/hosts/xlsx/xlsx_cell_slots.h"
#include "workbook/hosts/xlsx/xlsx_package.h"
#include "workbook/hosts/xlsx/xlsx_text.h"
#include "workbook/hosts/xlsx/xlsx_xml_bytes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::xlsx {

struct RowsMeasured;

// A cell's formula as the part stores it (UTF-8, no leading "="), with its type, range and
// group; the cells of a shared formula after its first have no text of their own.
struct CellFormula
{
    std::string text;
    std::string type;
    std::string ref;
    std::string si;
    std::uint32_t row = 0;
    std::uint32_t column = 0;
};

// A value to store in a cell.
struct CellInput
{
    enum class Kind { Empty, Number, Boolean, Text, Stored, Formula };
    Kind kind = Kind::Empty;
    double number = 0;
    bool boolean = false;
    std::u16string_view text;
    // Kind::Stored: a value as another cell stores it: its type attribute (empty for a
    // number) and the text of its <v>, or with storedInline the content of its <is>.
    // Kind::Formula: the formula's text in stored, without a value.
    std::string_view type;
    std::string_view stored;
    bool storedInline = false;
};

struct SheetOptions
{
    std::size_t maxCells = 4'000'000;
    // Parts at least this large are parsed in pieces on several threads, each piece at least
    // pieceBytes long.
    std::size_t piecesFromBytes = std::size_t(1) << 20;
    std::size_t pieceBytes = std::size_t(128) << 10;
    // Index plain rows from the bytes and leave the tree to the first write: the first
    // indexAheadBytes at once, the rest in pieces of scanPieceBytes as reads reach them.
    bool scan = true;
    std::size_t indexAheadBytes = std::size_t(4) << 20;
    std::size_t scanPieceBytes = std::size_t(256) << 10;
    // A part larger than indexAheadBytes is inflated a window at a time: the bytes of its
    // first keepRows rows (what the item import reads) are kept and indexed at once, the rest
    // measured window by window on several threads and let go, and inflated again only for a
    // read past them or a write.
    std::uint32_t keepRows = 3000;
    std::size_t streamWindowBytes = std::size_t(256) << 10;
};

class Sheet
{
public:
    static std::unique_ptr<Sheet> Load(Package& package, const std::string& part,
                                       const SheetOptions& options, std::string& error);
    ~Sheet();
    Sheet(const Sheet&) = delete;
    Sheet& operator=(const Sheet&) = delete;

    const SheetNames& names() const { return names_; }
    bool readInPieces() const { return !pieces_.empty(); }
    // Indexed from the bytes, no tree built yet.
    bool scanned() const { return scanned_; }
    // A scanned part indexes its rows as reads reach them. Each of these is false, with the
    // reason, when the part turns out not to read.
    bool pending() const { return scanBroken_ || indexedPieces_ < scanPieces_.size(); }
    // Nothing is left to index before a read of row: the check of every read.
    bool IndexedThrough(std::uint32_t row) const
    {
        return !pending() || (!scanBroken_ && !rows_.empty() && rows_.back().row >= row);
    }
    bool IndexThrough(std::uint32_t row, std::string& error);
    // Whether all of the part's bytes are at hand: not while a large part keeps its first rows
    // only (see SheetOptions::keepRows).
    bool holdsWhole() const { return whole_; }
    // Where every cell that holds a value lies, for the used range.
    bool MeasureAll(std::string& error);

    // What a cell holds, either way it was indexed. The text of the <v> its value is read from,
    // decoded (scratch may hold it); empty without one.
    std::string_view StoredText(const CellSlot& cell, std::string& scratch) const;
    // Whether it has the <v> or <is> element its value is read from.
    bool HasValueElement(const CellSlot& cell) const { return cell.spanned || cell.value; }
    // A text or inline string's characters: an <is>'s text and runs (phonetic runs left out),
    // a <v>'s character data.
    void AppendCellText(const CellSlot& cell, std::string& utf8) const;
    // Those characters as they lie in the part, where they need no decoding of references or
    // markup.
    bool RawCellText(const CellSlot& cell, std::string_view& utf8) const
    {
        if (!cell.spanned || cell.spanInline || cell.spanEscaped)
            return false;
        utf8 = std::string_view(raw_.data() + cell.spanStart, cell.spanSize);
        return true;
    }
    // The same in the tree, where the cell's <v> or its inline string's lone text element
    // holds one piece of character data: decoded of references, not of escapes. False for
    // other shapes, a prefix other than the sheet's among them.
    bool TreeCellText(const CellSlot& cell, std::string_view& utf8) const;
    // Whether an inline string holds markup other than its text element, and that markup.
    bool InlineRich(const CellSlot& cell, std::string* markup) const;
    bool dirty() const { return dirty_; }
    // Whether a write changed a cell since the part was read (a save does not end that).
    bool written() const { return written_; }
    void MarkSaved() { dirty_ = false; }
    // About what it holds in memory: its bytes and its index.
    std::size_t bytes() const
    {
        return raw_.size() + source_.size() + cellCount_ * sizeof(CellSlot) +
               rows_.size() * sizeof(RowSlot);
    }
    void SetDirty(bool dirty) { dirty_ = dirty; }

    // The part made of bytes (what a row operation or an undo made of it): scanned, its rows
    // indexed only as reads reach them, or parsed into a tree where the scan does not take
    // them. It holds those bytes as they are until it is written (HeldBytes).
    static std::unique_ptr<Sheet> FromBytes(std::string_view bytes, const std::string& part,
                                            const SheetOptions& options, std::string& error);
    // Rows written in place since the part was read.
    bool patched() const { return !patchList_.empty(); }
    // The part's bytes as the sheet holds them, where it holds them so: scanned with no row
    // written, or made of bytes and not written since. False otherwise, or with the reason
    // when the bytes cannot be read again.
    bool HeldBytes(std::string_view& bytes, std::string& error);
    // Scanned: the bytes it was read from, without the rows written in place.
    bool ReadBytes(std::string_view& bytes, std::string& error);
    // Scanned: the part with the rows written in place, and the edits that make the part it
    // was read as out of it.
    bool Flattened(std::string& bytes, xmlbytes::Edits& inverse, std::string& error);
    // While kept, a write that turns the scanned part into a tree hands over the bytes it was
    // read as (TakeKept), for the undo of the step that wrote it.
    void KeepBytes(bool keep) { keepBytes_ = keep; }
    PartBytes TakeKept() { return std::move(kept_); }
    bool HasKept() const { return !kept_.empty(); }

    const CellSlot* FindCell(std::uint32_t row, std::uint32_t column) const
    {
        if (pending() && (rows_.empty() || rows_.back().row < row)) {
            std::string ignored; // told by the reads that check pending() first
            const_cast<Sheet*>(this)->IndexThrough(row, ignored);
        }
        return FindIndexedCell(row, column);
    }
    // The same where the rows through row are indexed already.
    const CellSlot* FindIndexedCell(std::uint32_t row, std::uint32_t column) const
    {
        // Most sheets hold every row and column from 1 on: the direct places first.
        if (row - 1 < rows_.size()) {
            const RowSlot& slot = rows_[row - 1];
            if (slot.row == row && column - 1 < slot.cells.size() &&
                slot.cells[column - 1].column == column)
                return &slot.cells[column - 1];
        }
        return SearchCell(row, column);
    }
    // Stores the value; formulaReplaced is set when the cell held a formula.
    bool Write(std::uint32_t row, std::uint32_t column, const CellInput& input,
               bool& formulaReplaced, std::string& error);
    // Gives an existing cell the cell format (0: none).
    void SetStyle(std::uint32_t row, std::uint32_t column, std::uint32_t style);
    // The formula of the cell, if it holds one; the rows through row must be indexed.
    bool FormulaOf(std::uint32_t row, std::uint32_t column, CellFormula& formula) const;
    // The first cell of the shared formula si (its text and range), if the sheet has it.
    bool SharedMaster(const std::string& si, CellFormula& master);
    // The array formula whose range holds the cell, if any.
    bool ArrayCovering(std::uint32_t row, std::uint32_t column, CellFormula& array);
    // Whether a cell in columns 1 to lastColumn holds a formula.
    bool FormulaInColumns(std::uint32_t lastColumn, std::string& error);
    // Every cell in order, for a pass over what was read.
    std::vector<RowSlot>& rows() { return rows_; }
    // The smallest rectangle of cells that hold a value; false when none does.
    bool UsedRange(CellRect& rect);
    // The part as it is now.
    std::string Serialize();
    // The same into a change for the save: when scanned, in pieces, most of them the part's
    // own bytes, which the sheet holds on to.
    void SerializeInto(PartChange& change);

private:
    Sheet() = default;
    bool Prepare(std::string& error);
    // again: the part was counted against the package's limits already.
    bool LoadScanned(Package& package, const std::string& part, bool again = false);
    // The scan of the bytes read, with the pieces of their checksum where it gets that far;
    // without indexAhead, no row is indexed before a read reaches it.
    bool ScanRead(const std::string& part, PieceChecksum* checksum, bool indexAhead = true);
    // A large part inflated a window at a time (see SheetOptions::keepRows). Whole: it was
    // kept whole, its checksum matched, and it is to be scanned as read whole; Unusual: the
    // part is to be read whole and scanned so (it was counted once); Failed: it does not
    // inflate or its checksum fails.
    enum class Streamed { Done, Whole, Unusual, Failed, NotStreamed };
    Streamed LoadStreamed(Package& package, const std::string& part);
    // The part around its rows, parsed from the bytes before them and those from their end on.
    bool ParseAround(std::string_view head, std::string_view tail, const std::string& prefix,
                     const std::string& part);
    // The rows indexed into found, each piece's, joined to those before them.
    bool JoinIndexed(std::size_t first, std::vector<std::vector<RowSlot>>& found);
    // The bytes of a streamed part let go past its kept rows, inflated again.
    bool EnsureWhole(std::string& error);
    void CutIntoPieces(std::size_t begin, std::size_t end);
    // With checksum, its pieces too, on the same threads, and with measureRest the pieces after
    // them measured.
    bool IndexPieces(std::size_t through, PieceChecksum* checksum = nullptr,
                     bool measureRest = false);
    // False when the piece does not read.
    bool MeasurePiece(std::size_t piece);
    struct ScanPiece;
    static void TakeMeasured(ScanPiece& piece, const RowsMeasured& measured);
    bool Fallback(std::string& error);
    // The tree, built for a write the scanned part cannot take in place; false, with the
    // reason, when the part does not parse.
    bool Materialize(std::string& error);
    // Readies a write to the cell at row and column (cell: its slot, if any). A scanned part
    // takes a write in the cell's row, parsed on its own, or in a new row (NewCellInPlace);
    // any other write (a shared formula's first cell, a row or a dimension that cannot be told
    // apart) makes the tree, where cell is then found again. False, with the reason, when the
    // part does not parse.
    bool ReadyForWrite(CellSlot*& cell, std::uint32_t row, std::uint32_t column,
                       std::string& error);
    // The cell a write goes to, readied, inserted when new; none when it is new and the write
    // clears it (clearing). False, with the reason, when it lies outside the sheet, the sheet
    // holds all the cells it may, or the part does not parse.
    bool CellForWrite(std::uint32_t row, std::uint32_t column, bool clearing, CellSlot*& slot,
                      std::string& error);
    // Scanned: gives each indexed cell of the row a node, the row parsed on its own from the
    // bytes of its element, to be written and printed in their place at the save. False where
    // that element cannot be told apart.
    bool PatchRow(std::uint32_t row);
    // Scanned: readies a new cell in place, in a row written in place or a new row, and the
    // dimension printed in place of its bytes when the cell widens it. False where that cannot
    // be done: a row or a dimension that cannot be told apart.
    bool NewCellInPlace(std::uint32_t row, std::uint32_t column);
    bool PatchDimension();
    // The part's bytes with each row written printed in its element's place: joined, or as
    // the pieces of the part between the rows written and of the rows' texts, held.
    std::string Spliced();
    void SplicedPieces(std::vector<std::string>& held, std::vector<std::string_view>& pieces);
    // An empty sheet, to hold the tree of this one's bytes.
    std::unique_ptr<Sheet> ForTree() const;
    template <typename Use> void WithInlineNode(const CellSlot& cell, Use&& use) const;
    // A spanned cell's characters that are not the content of <is>, decoded.
    std::string_view SpanText(const CellSlot& cell, std::string& scratch) const;
    bool LoadWhole(Package& package, const std::string& part, std::string& error);
    bool LoadWholeFrom(std::string_view bytes, const std::string& part, std::string& error);
    bool IndexWhole(std::string& error);
    bool LoadInPieces(Package& package, const std::string& part, std::string& error);
    // The same from bytes at hand, the pieces parsed one after another.
    bool LoadInPiecesFrom(std::string_view bytes, const std::string& part, std::string& error);
    // The part inflated (fill, then finish) and parsed in pieces of whole rows, each as soon as
    // it is in, on threads of their own (threaded); then the part around the rows.
    template <typename Fill, typename Finish>
    bool ParseInPieces(std::size_t size, const std::string& part, bool threaded, Fill&& fill,
                       Finish&& finish, std::string& error);
    // The part without its rows, from head and tail with a comment between them where the rows
    // stand, parsed; false when it is not the worksheet whose rows the pieces hold.
    bool ParseSkeleton(std::string_view head, std::string_view tail, const std::string& prefix,
                       const std::string& part, std::string& error);
    RowSlot* FindRow(std::uint32_t row);
    const CellSlot* SearchCell(std::uint32_t row, std::uint32_t column) const;
    RowSlot& RowForWrite(std::uint32_t row);
    CellSlot& InsertCell(std::uint32_t row, std::uint32_t column);
    std::string StyleForNewCell(const RowSlot& row, std::uint32_t column) const;
    void ReleaseSharedFormula(std::uint32_t row, std::uint32_t column, pugi::xml_node formula);

    struct ColumnStyle
    {
        std::uint32_t first;
        std::uint32_t last;
        std::string style;
    };
    struct Buffer
    {
        void operator()(char* p) const;
    };

    SheetOptions options_;
    SheetNames names_;
    // The whole part, or, when read in pieces, the part without its rows; when scanned, the
    // part without its rows too.
    std::unique_ptr<XmlPart> xml_ = std::make_unique<XmlPart>();
    // Scanned: the part's bytes and its name, for the tree.
    PartBytes raw_;
    std::string part_;
    // Streamed: raw_ holds the bytes before keptEnd_ only, until EnsureWhole; the package
    // they are read from again.
    Package* package_ = nullptr;
    std::size_t keptEnd_ = 0;
    bool whole_ = true;
    bool restInOrder_ = false; // the rows let go follow the rows kept and one another
    bool scanned_ = false;
    struct ScanPiece
    {
        std::size_t begin = 0;
        std::size_t end = 0;
        bool indexed = false;
        std::size_t cells = 0;
        // Measured without indexing: where its values lie.
        bool measured = false;
        bool empty = true;
        CellRect extent;
        std::uint32_t firstRow = 0;
        std::uint32_t lastRow = 0;
        std::size_t cellsMeasured = 0;
    };
    std::vector<ScanPiece> scanPieces_;
    std::size_t indexedPieces_ = 0;
    bool scanBroken_ = false;
    std::string scanError_;
    // The rows written in a scanned part, each where its element lies in raw_.
    struct Patch
    {
        std::size_t start = 0;
        std::size_t end = 0; // the same as start: a row added there
        pugi::xml_node node;
        std::uint32_t row = 0; // 0: the dimension
    };
    pugi::xml_document patches_;
    std::vector<Patch> patchList_;
    // Where the rows begin and end in raw_, where rows added after the last row go, and
    // whether the dimension is among the patches.
    std::size_t rowsStart_ = 0;
    std::size_t rowsEnd_ = 0;
    std::optional<std::size_t> appendAt_;
    bool dimensionPatched_ = false;
    std::unique_ptr<char, Buffer> buffer_; // the inflated part the pieces were parsed in
    std::vector<std::unique_ptr<pugi::xml_document>> pieces_;
    std::string marker_; // stands for the pieces' rows inside the skeleton's sheetData
    pugi::xml_node sheetData_;
    pugi::xml_node dimension_;
    std::optional<CellRect> dimensionRect_;
    std::vector<ColumnStyle> columnStyles_;
    std::vector<RowSlot> rows_;
    std::size_t cellCount_ = 0;
    bool dirty_ = false;
    bool written_ = false;
    // A tree made of bytes (or of the scanned bytes, by a read): those bytes, until the first
    // write.
    PartBytes source_;
    bool keepBytes_ = false;
    // The first cells of shared formulas by group and the array formulas, once looked for;
    // until the next write.
    struct Masters
    {
        std::map<std::string, CellFormula> shared;
        std::vector<std::pair<CellRect, CellFormula>> arrays;
    };
    std::optional<Masters> masters_;
    const Masters& FindMasters();
    // The leftmost column with a formula (0: none), once looked for; until the next write.
    std::optional<std::uint32_t> firstFormulaColumn_;
    template <typename Visit> void RowFormulas(const RowSlot& row, Visit&& visit) const;
    PartBytes kept_;
    bool usedKnown_ = false;
    bool usedEmpty_ = true;
    CellRect used_;
};

} // namespace velmora::xlsx
