/*
 * Opens an .xlsx package as a workbook, reads and writes single cells, and saves the changed
 * parts. Open follows relationships to the workbook part and reads the sheet list, shared strings
 * and styles; a worksheet is loaded on first use and indexed as far as a call needs. GetValue
 * marks the cells it hands out, and the first write collects their texts in handedOut_, so that
 * SetText can give a returning text the type and style it came from. Writes stay in memory until
 * Save passes the part changes to the package together and then resets the bookkeeping.
 */
#include "workbook/hosts/xlsx/xlsx_workbook.h"

#include "common/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>

namespace velmora::xlsx {

using automation::Variant;

namespace {

// Relationship types are URIs, compared by their ending so that the transitional and the strict
// namespaces both match. The slash keeps the comparison to a whole last segment.
constexpr std::string_view kTypeOfficeDocument = "/officeDocument";
constexpr std::string_view kTypeWorksheet = "/worksheet";
constexpr std::string_view kTypeChartsheet = "/chartsheet";
constexpr std::string_view kTypeSharedStrings = "/sharedStrings";
constexpr std::string_view kTypeStyles = "/styles";
constexpr std::string_view kTypeCalcChain = "/calcChain";

bool EndsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Folds the letters A to Z only; other bytes, those of UTF-8 sequences among them, must be equal
// as they are.
bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x | 0x20);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y | 0x20);
        if (x != y)
            return false;
    }
    return true;
}

struct Relationship
{
    std::string type;
    std::string target; // resolved part name
};

// By id; a damaged part may give one id twice, and then both stay, so that neither part (the
// styles, say) goes unread until a save drops the other.
using Relationships = std::multimap<std::string, Relationship>;

bool ReadRelationships(Package& package, std::string_view sourcePart, Relationships& out,
                       std::string& error)
{
    std::string relsPart =
        sourcePart.empty() ? std::string("_rels/.rels") : RelationshipsPartName(sourcePart);
    // A part without relationships is no error here. The result stays empty, and the caller
    // decides whether something it needs is absent.
    if (!package.Has(relsPart))
        return true;
    XmlPart rels;
    if (!package.ReadXml(relsPart, rels, error))
        return false;
    for (pugi::xml_node rel : rels.doc.document_element().children()) {
        if (rel.type() != pugi::node_element || !HasLocalName(rel, "Relationship"))
            continue;
        // An external target is an address outside the package, so it must not be resolved as a
        // part name.
        if (EqualsNoCase(rel.attribute("TargetMode").value(), "External"))
            continue;
        out.emplace(rel.attribute("Id").value(),
                    Relationship{rel.attribute("Type").value(),
                                 ResolvePartName(sourcePart, rel.attribute("Target").value())});
    }
    return true;
}

} // namespace

// Sorts a text by its look alone: nothing for an empty one, a number where ParseTypedNumber takes
// it, text otherwise. Truth values, dates and earlier origins are SetText's business.
CellInput CellInputFromText(std::u16string_view text)
{
    CellInput input;
    if (text.empty())
        return input;
    if (auto number = ParseTypedNumber(text)) {
        input.kind = CellInput::Kind::Number;
        input.number = *number;
        return input;
    }
    input.kind = CellInput::Kind::Text;
    input.text = text;
    return input;
}

// ---------------------------------------------------------------------------------------------

Workbook::~Workbook() = default;

const std::filesystem::path& Workbook::path() const
{
    return package_->path();
}

bool Workbook::modified() const
{
    // A sheet that was never loaded has no state and so cannot have changed.
    return std::any_of(sheets_.begin(), sheets_.end(),
                       [](const SheetEntry& s) { return s.state && s.state->dirty(); });
}

std::unique_ptr<Workbook> Workbook::Open(const std::filesystem::path& path, std::string& error,
                                         const WorkbookLimits& limits)
{
    std::unique_ptr<Workbook> workbook(new Workbook());
    workbook->limits_ = limits;
    std::string reason;
    workbook->package_ = Package::Open(path, reason, limits.package);
    // The package is tested first, since ReadWorkbookParts works through it. On either failure the
    // half-built workbook is dropped, and error is written only then.
    if (!workbook->package_ || !workbook->ReadWorkbookParts(reason)) {
        error = reason;
        return nullptr;
    }
    return workbook;
}

// Fills the members the cell methods rely on, in order: the workbook part, its sheets, then
// strings and styles. It returns at the first problem and leaves the members partly filled, which
// is fine only because Open then discards the object.
bool Workbook::ReadWorkbookParts(std::string& error)
{
    Package& package = *package_;
    Relationships rootRels;
    if (!ReadRelationships(package, "", rootRels, error))
        return false;
    for (const auto& [id, rel] : rootRels) {
        if (EndsWith(rel.type, kTypeOfficeDocument))
            workbookPart_ = rel.target;
    }
    // The usual name serves only when no relationship names a workbook part. A relationship that
    // points to a missing part still fails below.
    if (workbookPart_.empty() && package.Has("xl/workbook.xml"))
        workbookPart_ = "xl/workbook.xml";
    if (workbookPart_.empty() || !package.Has(workbookPart_)) {
        error = "the file is not a workbook (it has no workbook part)";
        return false;
    }
    // Tested before the part is read, because a binary part would only give a confusing XML error.
    if (EndsWith(workbookPart_, ".bin")) {
        error = "this is a binary workbook (.xlsb); the built-in host opens .xlsx and .xlsm "
                "workbooks only";
        return false;
    }
    XmlPart book;
    if (!package.ReadXml(workbookPart_, book, error))
        return false;
    pugi::xml_node root = book.doc.document_element();
    if (!HasLocalName(root, "workbook")) {
        error = "the file is not a workbook (its main part is no workbook)";
        return false;
    }
    Relationships rels;
    if (!ReadRelationships(package, workbookPart_, rels, error))
        return false;

    for (pugi::xml_node child : root.children()) {
        if (child.type() != pugi::node_element)
            continue;
        // Only noted here. Serials are converted when a cell is read or written, so the place of
        // this element among its siblings does not matter.
        if (HasLocalName(child, "workbookPr"))
            date1904_ = child.attribute("date1904").as_bool();
        if (!HasLocalName(child, "sheets"))
            continue;
        for (pugi::xml_node sheet : child.children()) {
            if (sheet.type() != pugi::node_element || !HasLocalName(sheet, "sheet"))
                continue;
            SheetEntry entry;
            entry.name = FromUtf8(sheet.attribute("name").value());
            // The id carries a namespace prefix that the file chooses, usually r:id, so it is
            // found by its local name. The separate sheetId attribute has another local name and
            // is not mistaken for it.
            auto [rel, end] = rels.equal_range(AttributeByLocalName(sheet, "id").value());
            if (rel == end) {
                error = "the sheet \"" + ToUtf8(entry.name) + "\" has no part";
                return false;
            }
            // With two parts under one id there is no telling which the sheet means, and a guess
            // could show or overwrite the wrong cells.
            if (std::next(rel) != end) {
                error = "the sheet \"" + ToUtf8(entry.name) +
                        "\" names a part whose id the workbook gives twice";
                return false;
            }
            entry.part = rel->second.target;
            if (EndsWith(rel->second.type, kTypeWorksheet))
                entry.kind = SheetKind::Worksheet;
            else if (EndsWith(rel->second.type, kTypeChartsheet))
                entry.kind = SheetKind::Chartsheet;
            // Only worksheets need their part here: LoadedSheet turns down the other kinds before
            // it touches the package.
            if (entry.kind == SheetKind::Worksheet && !package.Has(entry.part)) {
                error = "the part of the sheet \"" + ToUtf8(entry.name) + "\" is missing";
                return false;
            }
            sheets_.push_back(std::move(entry));
        }
    }
    if (sheets_.empty()) {
        error = "the workbook has no sheets";
        return false;
    }
    // Two worksheets over one part would each save their own copy of it, and one copy's
    // edits would be lost.
    for (std::size_t a = 0; a < sheets_.size(); ++a)
        for (std::size_t b = a + 1; b < sheets_.size(); ++b)
            if (sheets_[a].kind == SheetKind::Worksheet &&
                sheets_[b].kind == SheetKind::Worksheet &&
                package.SamePart(sheets_[a].part, sheets_[b].part)) {
                error = "the sheets \"" + ToUtf8(sheets_[a].name) + "\" and \"" +
                        ToUtf8(sheets_[b].name) + "\" share one part";
                return false;
            }
    // Strings and styles do not depend on each other, so the order of ids is no matter. A
    // calculation chain that is named but absent is passed over, as there is then nothing for a
    // save to remove.
    for (const auto& [id, rel] : rels) {
        if (EndsWith(rel.type, kTypeSharedStrings) && !ReadSharedStrings(rel.target, error))
            return false;
        if (EndsWith(rel.type, kTypeStyles) && !ReadStyles(rel.target, error))
            return false;
        if (EndsWith(rel.type, kTypeCalcChain) && package.Has(rel.target))
            calcChainPart_ = rel.target;
    }
    return true;
}

namespace {

// A part the workbook names but lacks would make its cells read as something else (every
// text empty, every date a number): the workbook is damaged.
bool MissingPart(const Package& package, const std::string& part, const char* what,
                 std::string& error)
{
    if (package.Has(part))
        return false;
    error = std::string("the workbook is damaged: its ") + what + " (" + part + ") is missing";
    return true;
}

} // namespace

// Puts the shared texts end to end in sharedText_, with a start and a length for each in
// sharedSpans_. "Hi" followed by "Total" gives the spans (0, 2) and (2, 5). Cells name strings by
// position, so an empty item gets its entry too, and sharedRich_ grows in step.
bool Workbook::ReadSharedStrings(const std::string& part, std::string& error)
{
    if (MissingPart(*package_, part, "table of shared strings", error))
        return false;
    XmlPart strings;
    if (!package_->ReadXml(part, strings, error))
        return false;
    std::string utf8;
    for (pugi::xml_node item : strings.doc.document_element().children()) {
        if (item.type() != pugi::node_element || !HasLocalName(item, "si"))
            continue;
        utf8.clear();
        AppendStringItem(item, utf8);
        // A run element, r, means the item has formatting of its own. RememberText needs to know,
        // because such a string must go back as the same entry and not as plain text.
        bool rich = false;
        for (pugi::xml_node child = item.first_child(); child && !rich;
             child = child.next_sibling())
            rich = child.type() == pugi::node_element && HasLocalName(child, "r");
        sharedRich_.push_back(rich);
        // Taken before the text is appended; the length is what the buffer grew by, after the
        // escapes are decoded.
        auto start = static_cast<std::uint32_t>(sharedText_.size());
        AppendDecodedStringText(utf8, sharedText_);
        sharedSpans_.emplace_back(start, static_cast<std::uint32_t>(sharedText_.size()) - start);
    }
    sharedText_.shrink_to_fit();
    return true;
}

// Leaves one flag per cell format in dateStyles_, indexed by the style number a cell carries. The
// number formats are gathered in a first pass so that the second finds them whatever the order of
// the groups.
bool Workbook::ReadStyles(const std::string& part, std::string& error)
{
    if (MissingPart(*package_, part, "table of cell formats", error))
        return false;
    XmlPart styles;
    if (!package_->ReadXml(part, styles, error))
        return false;
    stylesPart_ = part;
    std::map<std::uint32_t, bool> custom;
    pugi::xml_node root = styles.doc.document_element();
    for (pugi::xml_node group : root.children()) {
        if (group.type() != pugi::node_element || !HasLocalName(group, "numFmts"))
            continue;
        for (pugi::xml_node format : group.children()) {
            if (format.type() == pugi::node_element && HasLocalName(format, "numFmt"))
                custom[format.attribute("numFmtId").as_uint()] =
                    IsDateFormatCode(format.attribute("formatCode").value());
        }
    }
    for (pugi::xml_node group : root.children()) {
        if (group.type() != pugi::node_element || !HasLocalName(group, "cellXfs"))
            continue;
        hasCellXfs_ = true;
        for (pugi::xml_node xf : group.children()) {
            if (xf.type() != pugi::node_element || !HasLocalName(xf, "xf"))
                continue;
            std::uint32_t id = xf.attribute("numFmtId").as_uint();
            auto it = custom.find(id);
            // A code the workbook defines wins over the built-in meaning of the same id. A format
            // without an id counts as id 0, which is no date.
            dateStyles_.push_back(it != custom.end() ? it->second : IsBuiltInDateFormat(id));
        }
    }
    // Remembers how many formats the part itself holds. Formats added later have indexes from here
    // on, and StylesChanges compares this count before it appends them.
    readXfCount_ = dateStyles_.size();
    return true;
}

// Gives the sheet's state, loading it on first use. The index must lie within sheets_.
Sheet* Workbook::LoadedSheet(std::size_t sheet, std::string& error)
{
    SheetEntry& entry = sheets_[sheet];
    if (entry.state)
        return entry.state.get();
    if (entry.kind != SheetKind::Worksheet) {
        error = "the sheet \"" + ToUtf8(entry.name) + "\" holds no cells";
        return nullptr;
    }
    // A failed load is kept as its message. Later calls repeat the message without reading the
    // part again.
    if (entry.failure.empty()) {
        std::string reason;
        entry.state = Sheet::Load(*package_, entry.part, limits_.sheet, reason);
        if (entry.state)
            return entry.state.get();
        entry.failure = "the sheet \"" + ToUtf8(entry.name) + "\" cannot be read: " + reason;
    }
    error = entry.failure;
    return nullptr;
}

// Takes the indexing of a pending sheet up to the given row, or over the whole sheet when row is
// 0, as GetUsedRange asks. Until this succeeds, a cell that is not found may simply not have been
// reached.
bool Workbook::Reach(std::size_t sheet, Sheet& state, std::uint32_t row, std::string& error)
{
    std::string reason;
    if (row == 0 ? state.MeasureAll(reason) : state.IndexThrough(row, reason))
        return true;
    error = "the sheet \"" + ToUtf8(sheets_[sheet].name) + "\" cannot be read: " + reason;
    return false;
}

// False means "not handled here", not an error, and value is then untouched. The callers go on to
// CellValue, which covers the other kinds and words the messages.
bool Workbook::QuickValue(const Sheet& state, const CellSlot& cell, Variant& value) const
{
    // The usual cells, read when the sheet was indexed, without the general path's setup.
    switch (cell.kind) {
    case ValueKind::Number:
        // A number under a date style has to become a date, and that conversion is CellValue's.
        if (!cell.stored || !cell.readable || IsDateStyle(cell.style))
            return false;
        value = automation::MakeDouble(cell.number);
        return true;
    case ValueKind::Shared: {
        if (!cell.stored || !cell.readable || cell.sharedIndex >= sharedSpans_.size())
            return false;
        auto [start, length] = sharedSpans_[cell.sharedIndex];
        value = automation::MakeString(std::u16string_view(sharedText_).substr(start, length));
        return true;
    }
    case ValueKind::Text:
    case ValueKind::Inline:
        if (!state.HasValueElement(cell))
            return false;
        value = automation::MakeString(CellText(state, cell));
        return true;
    default:
        return false;
    }
}

bool Workbook::GetValue(std::size_t sheet, std::uint32_t row, std::uint32_t column, Variant& value,
                        std::string& error)
{
    Sheet* state = sheets_[sheet].state ? sheets_[sheet].state.get() : LoadedSheet(sheet, error);
    if (!state)
        return false;
    if (state->pending() && !Reach(sheet, *state, row, error))
        return false;
    // An absent or empty cell is a success with an empty value, so the result is reset before the
    // lookup.
    value = Variant();
    // The slot is changed only in its handedOut mark; the cell's content stays as it is.
    auto* cell = const_cast<CellSlot*>(state->FindIndexedCell(row, column));
    if (!cell || !cell->hasValue)
        return true;
    if (!QuickValue(*state, *cell, value) && !CellValue(*state, *cell, row, column, value, error))
        return false;
    // Before the first write the mark is enough, and RememberAll collects the texts later, so a
    // session that only reads builds no map. Once the map exists, a newly read cell has to enter
    // it right away.
    if (!cell->handedOut) {
        cell->handedOut = true;
        if (handedOutKnown_)
            Remember(*state, *cell, value);
    }
    return true;
}

// Reads as GetValue does but without marking the cell, for comparisons and for RememberAll, where
// nothing is handed out.
bool Workbook::ReadValue(const Sheet& state, const CellSlot& cell, std::uint32_t row,
                         std::uint32_t column, Variant& value, std::string& error) const
{
    return QuickValue(state, cell, value) || CellValue(state, cell, row, column, value, error);
}

namespace {

// The text a read gives for a value, whole.
bool ValueText(const Variant& value, std::u16string& text)
{
    return automation::Succeeded(
        automation::VariantToText(&value, text, std::numeric_limits<std::size_t>::max()));
}

} // namespace

void Workbook::Remember(const Sheet& state, const CellSlot& cell, const Variant& value)
{
    // Texts and whole numbers, most values, without a copy of their text.
    char16_t digits[automation::kNumberTextUnits];
    if (value.vt == automation::VT_BSTR)
        return RememberText(state, cell, automation::BstrView(value.bstrVal));
    // WholeNumberText gives nothing for a number it does not write as a whole one; such a value
    // takes the general conversion below.
    if (value.vt == automation::VT_R8) {
        if (auto whole = automation::WholeNumberText(value.dblVal, digits))
            return RememberText(state, cell, *whole);
    }
    std::u16string text;
    if (ValueText(value, text))
        RememberText(state, cell, text);
}

// Records which kind of cell a text came from, what was stored there and in which style. A later
// cell that gives the same text either agrees with the entry or marks it ambiguous, and SetText
// then treats the text as typed.
void Workbook::RememberText(const Sheet& state, const CellSlot& cell, std::u16string_view text)
{
    // An empty text means clearing a cell, so it has no origin worth keeping.
    if (text.empty())
        return;
    using Kind = Origin::Kind;
    // Looked up first: most texts are known already, and one known as ambiguous stays so.
    auto it = handedOut_.find(text);
    if (it != handedOut_.end() && it->second.ambiguous)
        return;
    // A value of an unknown kind counts as plain text, ambiguous.
    Kind kind = Kind::Plain;
    std::string scratch, markup;
    std::string_view payload;
    switch (cell.kind) {
    case ValueKind::Number:
    case ValueKind::Boolean:
    case ValueKind::Error:
    case ValueKind::Date:
        kind = cell.kind == ValueKind::Number    ? Kind::Number
               : cell.kind == ValueKind::Boolean ? Kind::Boolean
               : cell.kind == ValueKind::Error   ? Kind::Error
                                                 : Kind::Date;
        // The payload is the stored form, not the text handed out. A date shown as 2024-01-05 may
        // be stored as 45296, and that number is what SetText writes back.
        payload = state.StoredText(cell, scratch);
        break;
    case ValueKind::Shared:
        kind = cell.sharedIndex < sharedRich_.size() && sharedRich_[cell.sharedIndex]
                   ? Kind::SharedRich
                   : Kind::SharedPlain;
        payload = state.StoredText(cell, scratch);
        break;
    // Both keep the plain kind and no payload; the text itself, the map's key, is what would be
    // written.
    case ValueKind::Text:
    case ValueKind::Unknown:
        break;
    case ValueKind::Inline: {
        // Runs or phonetic text make it rich; a lone <t> is the plain text. Runs are copied
        // as markup, which holds only in a sheet of the same prefix.
        bool samePrefix = state.names().text == "t";
        // Without markup that can be reused, the kind stays plain and the cell counts by its text
        // alone.
        if (state.InlineRich(cell, samePrefix ? &markup : nullptr) && samePrefix) {
            kind = Kind::Rich;
            payload = markup;
        }
        break;
    }
    }
    const bool unknown = cell.kind == ValueKind::Unknown;
    if (it == handedOut_.end()) {
        Origin origin;
        origin.kind = kind;
        origin.ambiguous = unknown;
        origin.style = cell.style;
        // Copied, because the payload may point into scratch or markup, which end with this call.
        origin.payload = std::string(payload);
        handedOut_.emplace(std::u16string(text), std::move(origin));
        return;
    }
    Origin& known = it->second;
    // A plain cell text and a plain shared string are interchangeable, even two shared entries of
    // equal text. Other kinds must match in kind and payload: "5" from a number and "5" from a
    // text cell conflict.
    auto plain = [](Kind k) { return k == Kind::Plain || k == Kind::SharedPlain; };
    bool same = (plain(known.kind) && plain(kind)) ||
                (known.kind == kind && known.payload == payload && !unknown);
    if (!same)
        known.ambiguous = true;
    else if (known.style != cell.style)
        known.styleMixed = true;
}

// Must run before the first write, since a write replaces the content the origins are taken from.
// SetText and SetValue see to that through handedOutKnown_. Its short cuts give the same texts as
// Remember would.
void Workbook::RememberAll()
{
    // From now on GetValue enters new cells itself, and this full walk is not repeated.
    handedOutKnown_ = true;
    std::string ignored;
    for (const SheetEntry& entry : sheets_) {
        if (!entry.state)
            continue;
        for (const RowSlot& row : entry.state->rows()) {
            for (const CellSlot& cell : row.cells) {
                if (!cell.handedOut)
                    continue;
                // Texts as they are, without a value made for them.
                if (cell.stored && cell.readable && cell.kind == ValueKind::Shared &&
                    cell.sharedIndex < sharedSpans_.size()) {
                    auto [start, length] = sharedSpans_[cell.sharedIndex];
                    RememberText(*entry.state, cell,
                                 std::u16string_view(sharedText_).substr(start, length));
                    continue;
                }
                if ((cell.kind == ValueKind::Text || cell.kind == ValueKind::Inline) &&
                    entry.state->HasValueElement(cell)) {
                    RememberText(*entry.state, cell, CellText(*entry.state, cell));
                    continue;
                }
                char16_t digits[automation::kNumberTextUnits];
                if (cell.stored && cell.readable && cell.kind == ValueKind::Number &&
                    !IsDateStyle(cell.style)) {
                    if (auto whole = automation::WholeNumberText(cell.number, digits)) {
                        RememberText(*entry.state, cell, *whole);
                        continue;
                    }
                }
                Variant value;
                if (ReadValue(*entry.state, cell, row.row, cell.column, value, ignored))
                    Remember(*entry.state, cell, value);
                // Releases the string a value may own before the next round.
                automation::VariantClear(&value);
            }
        }
    }
}

namespace {

// The host's own date texts: "2024-01-05" and "2024-01-05T13:45:00".
std::optional<double> HostDateText(std::u16string_view text, bool& withTime)
{
    // ParseIsoDateTime also takes a trailing Z and a time without seconds; the two lengths leave
    // out forms such as 2024-01-05T13:45, which then stay text.
    if (text.size() != 10 && !(text.size() == 19 && text[10] == u'T'))
        return std::nullopt;
    std::string ascii;
    for (char16_t c : text) {
        if (c > 0x7F)
            return std::nullopt;
        ascii += static_cast<char>(c);
    }
    withTime = text.size() == 19;
    return ParseIsoDateTime(ascii);
}

// Only text is folded, so word must be given in upper case.
bool EqualsAsciiNoCase(std::u16string_view text, std::string_view word)
{
    if (text.size() != word.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i] >= u'a' && text[i] <= u'z' ? char16_t(text[i] - 32) : text[i];
        if (c != static_cast<unsigned char>(word[i]))
            return false;
    }
    return true;
}

} // namespace

// Writes a text as a user's entry. A text the cell already shows changes nothing, a text handed
// out earlier returns with its stored form, and anything else is read as typed. The style is
// settled last, after the content is in place.
bool Workbook::SetText(std::size_t sheet, std::uint32_t row, std::uint32_t column,
                       std::u16string_view text, std::string& error)
{
    Sheet* state = sheets_[sheet].state ? sheets_[sheet].state.get() : LoadedSheet(sheet, error);
    if (!state)
        return false;
    // Comes before Reach, for which row 0 would mean the whole sheet.
    if (row < 1 || row > kMaxRow || column < 1 || column > kMaxColumn) {
        error = "the cell lies outside the sheet";
        return false;
    }
    if (state->pending() && !Reach(sheet, *state, row, error))
        return false;
    // What the cell already reads as stays exactly as it is: its type, formula and format.
    const CellSlot* cell = state->FindCell(row, column);
    // Clearing a cell that is already empty must not create it or make the sheet count as changed.
    if (!cell || !cell->hasValue) {
        if (text.empty())
            return true;
    } else if (ReadsAs(*state, *cell, row, column, text)) {
        return true;
    }
    if (!handedOutKnown_)
        RememberAll();

    using Kind = Origin::Kind;
    CellInput input;
    std::uint32_t styleIfNone = 0;
    bool date = false, withTime = false;
    // Lives outside the branch that fills it, so that it still exists when Write uses the input.
    std::string dateSerial;
    auto known = text.empty() || handedOut_.empty() ? handedOut_.end() : handedOut_.find(text);
    // This is what keeps a text cell's "007" a text when it is copied to another cell. The same
    // characters with no known origin would become the number 7.
    if (known != handedOut_.end() && !known->second.ambiguous) {
        // The value the text came from; a formula's cached value, not the formula.
        const Origin& origin = known->second;
        // A style is taken over only where the cells that gave this text agreed on it.
        if (!origin.styleMixed)
            styleIfNone = origin.style;
        // The default for known texts is to repeat the stored form, with the cell type set in the
        // switch. Plain text alone replaces this kind.
        input.kind = CellInput::Kind::Stored;
        input.stored = origin.payload;
        switch (origin.kind) {
        case Kind::Number:
            // The payload is a bare serial, which shows as a date only under a date style. A text
            // longer than the ten characters of 2024-01-05 carries a time.
            date = IsDateStyle(origin.style);
            withTime = text.size() > 10;
            break;
        case Kind::SharedPlain:
        case Kind::SharedRich:
            input.type = "s";
            break;
        case Kind::Plain:
            input.kind = CellInput::Kind::Text;
            input.text = text;
            break;
        case Kind::Rich:
            input.type = "inlineStr";
            input.storedInline = true;
            break;
        case Kind::Boolean:
            input.type = "b";
            break;
        case Kind::Error:
            input.type = "e";
            break;
        case Kind::Date:
            input.type = "d";
            break;
        }
    } else if (input = CellInputFromText(text); input.kind == CellInput::Kind::Text) {
        // As typed: TRUE and FALSE are truth values, the host's date texts dates.
        if (EqualsAsciiNoCase(text, "TRUE") || EqualsAsciiNoCase(text, "FALSE")) {
            input.kind = CellInput::Kind::Boolean;
            // The text is one of the two words, so four letters mean TRUE.
            input.boolean = text.size() == 4;
        } else if (auto when = HostDateText(text, withTime); when && !stylesPart_.empty()) {
            // HostDateText counts automation days, the cell needs the workbook's serial. In the
            // 1900 system 1900-01-01 goes from 2 to 1 and 1900-02-28 from 60 to 59, while
            // 1900-03-01 stays 61. Without a styles part no date format can be given, and the text
            // stays text.
            double serial = *when;
            if (date1904_)
                serial -= 1462;
            else if (serial >= 2 && serial < 61)
                serial -= 1; // the 29 February 1900 the 1900 system counts
            // A date that comes out below 1 stays text: in a 1904 workbook 1904-01-01 gives 1462 -
            // 1462 = 0.
            if (serial >= 1) {
                date = true;
                dateSerial = FormatStoredNumber(serial);
                input.kind = CellInput::Kind::Stored;
                input.stored = dateSerial;
            }
        }
    }
    bool formulaReplaced = false;
    if (!state->Write(row, column, input, formulaReplaced, error))
        return false;
    // Kept until a save succeeds, for a formula lost in any write makes the calculation chain out
    // of date.
    formulaReplaced_ = formulaReplaced_ || formulaReplaced;
    // Looked up again, because the slot found earlier, if there was one, describes the cell before
    // the write.
    const CellSlot* written = state->FindCell(row, column);
    std::uint32_t style = written ? written->style : 0;
    // The cell's own style goes first. The origin's style fills in only where the cell has style
    // 0.
    if (style == 0 && styleIfNone != 0)
        style = styleIfNone;
    // A date value under a style that shows no date would appear as a bare number, so a variant of
    // that style with a date format takes its place, if the workbook can have one.
    if (date && !IsDateStyle(style)) {
        if (auto dateStyle = DateStyle(style, withTime))
            style = *dateStyle;
    }
    if (written && style != written->style)
        state->SetStyle(row, column, style);
    return true;
}

// Tells whether a read of the cell would give exactly this text. It lets a block of values be
// written back with only the changed cells touched, so formulas and types survive in the others.
bool Workbook::ReadsAs(const Sheet& state, const CellSlot& cell, std::uint32_t row,
                       std::uint32_t column, std::u16string_view text)
{
    // Shared strings, the usual texts, without a string made for the comparison.
    if (cell.stored && cell.readable && cell.kind == ValueKind::Shared &&
        cell.sharedIndex < sharedSpans_.size()) {
        auto [start, length] = sharedSpans_[cell.sharedIndex];
        return std::u16string_view(sharedText_).substr(start, length) == text;
    }
    // A number's text starts with a digit or its sign.
    if (cell.stored && cell.readable && cell.kind == ValueKind::Number &&
        !IsDateStyle(cell.style)) {
        // Turns most texts away without formatting the number. One that passes may still differ,
        // and fractions go on to the general comparison at the end.
        if (text.empty() || !(text[0] == u'-' || (text[0] >= u'0' && text[0] <= u'9')))
            return false;
        char16_t digits[automation::kNumberTextUnits];
        if (auto whole = automation::WholeNumberText(cell.number, digits))
            return *whole == text;
    }
    // Texts compared as a read gives them, without a value made for them.
    if ((cell.kind == ValueKind::Text || cell.kind == ValueKind::Inline) &&
        state.HasValueElement(cell) && cell.hasValue)
        return CellText(state, cell) == text;
    Variant value;
    std::string ignored;
    // A cell that cannot be read matches nothing, so the write goes ahead and its error is of no
    // interest.
    bool same = ReadValue(state, cell, row, column, value, ignored) && ValueText(value, scratch_) &&
                scratch_ == text;
    automation::VariantClear(&value);
    return same;
}

// Gives the index of a format like base but showing a date. It is only noted here; StylesChanges
// writes it at the next save.
std::optional<std::uint32_t> Workbook::DateStyle(std::uint32_t base, bool withTime)
{
    if (stylesPart_.empty() || !hasCellXfs_)
        return std::nullopt;
    // One added format serves every cell with the same base and the same need for a time, so
    // writing a long column of dates adds a single one.
    auto key = std::make_pair(base, withTime);
    if (auto it = dateXfFor_.find(key); it != dateXfFor_.end())
        return it->second;
    // The built-in short date, or date and time.
    auto index = static_cast<std::uint32_t>(dateStyles_.size());
    // The three tables must grow together: dateStyles_ holds readXfCount_ plus addedXfs_.size()
    // entries. With five formats in the part the first added one gets index 5, which is where
    // StylesChanges will append it.
    addedXfs_.emplace_back(base, withTime ? 22u : 14u);
    dateStyles_.push_back(true);
    dateXfFor_.emplace(key, index);
    return index;
}

// The general path for a cell of any kind. Returning true without setting value means the cell
// reads as empty, so callers pass in an empty value. False comes with a message naming the cell.
bool Workbook::CellValue(const Sheet& state, const CellSlot& cell, std::uint32_t row,
                         std::uint32_t column, Variant& value, std::string& error) const
{
    auto fail = [&](const char* what) {
        error = "the cell " + CellRefText(row, column) + " holds " + what;
        return false;
    };
    // Numbers and shared strings were read when the sheet was indexed.
    if (cell.kind == ValueKind::Number || cell.kind == ValueKind::Shared) {
        if (!cell.stored)
            return true;
        if (!cell.readable)
            return fail(cell.kind == ValueKind::Number ? "a number that is not one"
                                                       : "a shared string that does not exist");
    }
    std::string scratch;
    std::string_view text;
    if (cell.kind == ValueKind::Boolean || cell.kind == ValueKind::Error ||
        cell.kind == ValueKind::Date)
        text = state.StoredText(cell, scratch);
    switch (cell.kind) {
    case ValueKind::Number: {
        // A serial the calendar cannot show, a negative one for instance, is still handed out as
        // the number it is.
        if (cell.style < dateStyles_.size() && dateStyles_[cell.style]) {
            if (auto date = SerialToAutomationDate(cell.number, date1904_)) {
                value = automation::MakeDate(*date);
                return true;
            }
        }
        value = automation::MakeDouble(cell.number);
        return true;
    }
    case ValueKind::Shared: {
        if (cell.sharedIndex >= sharedSpans_.size())
            return fail("a shared string that does not exist");
        auto [start, length] = sharedSpans_[cell.sharedIndex];
        value = automation::MakeString(std::u16string_view(sharedText_).substr(start, length));
        return true;
    }
    case ValueKind::Text:
    case ValueKind::Inline: {
        if (!state.HasValueElement(cell))
            return true;
        value = automation::MakeString(CellText(state, cell));
        return true;
    }
    case ValueKind::Boolean:
        if (text.empty())
            return true;
        // These four spellings are the ones xsd:boolean allows, and they are case-sensitive.
        if (text != "0" && text != "1" && text != "true" && text != "false")
            return fail("a truth value that is not one");
        value = automation::MakeBool(text == "1" || text == "true");
        return true;
    case ValueKind::Error: {
        std::u16string code = FromUtf8(text);
        // A known code becomes an error value, an unknown one stays readable as its text, and an
        // empty one leaves the cell empty.
        if (automation::SCODE scode = automation::ErrorCodeFromText(code))
            value = automation::MakeError(scode);
        else if (!code.empty())
            value = automation::MakeString(code);
        return true;
    }
    case ValueKind::Date:
        if (text.empty())
            return true;
        // A date in some other form is not refused but handed out as the text stored.
        if (auto date = ParseIsoDateTime(text))
            value = automation::MakeDate(*date);
        else
            value = automation::MakeString(FromUtf8(text));
        return true;
    case ValueKind::Unknown:
        break;
    }
    return fail("a value of an unknown kind");
}

// The view points into a buffer of the workbook, units_ or textScratch_, and holds until the next
// call. Whoever needs the text longer has to copy it, and two calls must not run at the same time,
// although the method is const.
std::u16string_view Workbook::CellText(const Sheet& state, const CellSlot& cell) const
{
    // Through buffers kept for it: a read makes no string but the one it hands out. The usual
    // text is decoded straight from the part, or after a write from the tree's one piece of
    // character data.
    std::string_view raw;
    if (state.RawCellText(cell, raw) || state.TreeCellText(cell, raw)) {
        // UTF-16 never needs more units than UTF-8 has bytes, so this is the room
        // DecodeUnescapedText asks for. The buffer only grows.
        if (units_.size() < raw.size())
            units_.resize(raw.size());
        std::size_t length = DecodeUnescapedText(raw, units_.data());
        if (length != std::string_view::npos)
            return std::u16string_view(units_.data(), length);
    }
    // Reached when the text lies in several pieces or the quick decoder declined it, for an escape
    // or a four-byte character.
    utf8Scratch_.clear();
    state.AppendCellText(cell, utf8Scratch_);
    textScratch_.clear();
    AppendDecodedStringText(utf8Scratch_, textScratch_);
    return textScratch_;
}

// Writes the input as given. Unlike SetText it does not compare with the present value, look up an
// origin or choose a style.
bool Workbook::SetValue(std::size_t sheet, std::uint32_t row, std::uint32_t column,
                        const CellInput& input, std::string& error)
{
    Sheet* state = LoadedSheet(sheet, error);
    if (!state)
        return false;
    // Here too the origins must be taken before the write changes the cells they come from.
    if (!handedOutKnown_)
        RememberAll();
    bool formulaReplaced = false;
    bool ok = state->Write(row, column, input, formulaReplaced, error);
    formulaReplaced_ = formulaReplaced_ || formulaReplaced;
    return ok;
}

bool Workbook::GetUsedRange(std::size_t sheet, CellRect& rect, bool& empty, std::string& error)
{
    Sheet* state = LoadedSheet(sheet, error);
    if (!state)
        return false;
    // The extent is known only after the whole sheet has been gone through, hence row 0.
    if (state->pending() && !Reach(sheet, *state, 0, error))
        return false;
    empty = !state->UsedRange(rect);
    return true;
}

// Takes the chain out of the three places that know it: the part itself, the workbook's
// relationships and the content types. Leaving one behind would make the package name a part it no
// longer has.
bool Workbook::CalcChainChanges(std::vector<PartChange>& changes, std::string& error)
{
    // The calculation chain lists formula cells; one that lost its formula would make the
    // workbook need repair. Without the chain a spreadsheet simply builds it again.
    changes.push_back(PartChange{calcChainPart_, std::nullopt});
    std::string relsPart = RelationshipsPartName(workbookPart_);
    XmlPart rels;
    if (!package_->ReadXml(relsPart, rels, error))
        return false;
    pugi::xml_node root = rels.doc.document_element();
    for (pugi::xml_node rel = root.first_child(); rel;) {
        // Fetched before the removal, after which the node can no longer lead to its sibling.
        pugi::xml_node next = rel.next_sibling();
        if (rel.type() == pugi::node_element &&
            EndsWith(rel.attribute("Type").value(), kTypeCalcChain))
            root.remove_child(rel);
        rel = next;
    }
    changes.push_back(PartChange{relsPart, WriteXml(rels)});
    const std::string typesPart = "[Content_Types].xml";
    if (package_->Has(typesPart)) {
        XmlPart types;
        if (!package_->ReadXml(typesPart, types, error))
            return false;
        pugi::xml_node typesRoot = types.doc.document_element();
        // Content types name parts from the root with a leading slash, while the part names here
        // have none. Part names are compared without regard to case.
        std::string partName = "/" + calcChainPart_;
        for (pugi::xml_node entry = typesRoot.first_child(); entry;) {
            pugi::xml_node next = entry.next_sibling();
            if (entry.type() == pugi::node_element && HasLocalName(entry, "Override") &&
                EqualsNoCase(entry.attribute("PartName").value(), partName))
                typesRoot.remove_child(entry);
            entry = next;
        }
        changes.push_back(PartChange{typesPart, WriteXml(types)});
    }
    return true;
}

// Appends the formats DateStyle promised to the styles part. Cells already carry their indexes, so
// the order and the starting position must come out exactly as counted there.
bool Workbook::StylesChanges(std::vector<PartChange>& changes, std::string& error)
{
    XmlPart styles;
    if (!package_->ReadXml(stylesPart_, styles, error))
        return false;
    pugi::xml_node cellXfs;
    for (pugi::xml_node group : styles.doc.document_element().children()) {
        if (group.type() == pugi::node_element && HasLocalName(group, "cellXfs"))
            cellXfs = group;
    }
    std::vector<pugi::xml_node> xfs;
    for (pugi::xml_node xf : cellXfs.children()) {
        if (xf.type() == pugi::node_element && HasLocalName(xf, "xf"))
            xfs.push_back(xf);
    }
    // If the list does not hold as many formats as were read at opening, the appended ones would
    // get other indexes than the cells use. Two cellXfs groups end here as well: ReadStyles counts
    // both, this list covers the last.
    if (!cellXfs || xfs.size() != readXfCount_) {
        error = "the cell formats of the workbook cannot be extended";
        return false;
    }
    // New elements need the prefix of their parent to belong to the same namespace.
    const std::string prefix = NamePrefix(cellXfs);
    for (const auto& [base, format] : addedXfs_) {
        // Copying the base keeps its font, fill, borders and alignment, and only the number format
        // changes. A base beyond the list has nothing to copy and gives a bare format.
        pugi::xml_node xf = base < xfs.size() ? cellXfs.append_copy(xfs[base])
                                              : cellXfs.append_child((prefix + "xf").c_str());
        for (const char* name : {"numFmtId", "applyNumberFormat"}) {
            if (!xf.attribute(name))
                xf.append_attribute(name);
        }
        xf.attribute("numFmtId").set_value(format);
        xf.attribute("applyNumberFormat").set_value("1");
    }
    // The count is optional, so it is corrected where present and not added.
    if (pugi::xml_attribute count = cellXfs.attribute("count"))
        count.set_value(static_cast<unsigned long long>(xfs.size() + addedXfs_.size()));
    changes.push_back(PartChange{stylesPart_, WriteXml(styles)});
    return true;
}

bool Workbook::RecalculationChanges(std::vector<PartChange>& changes, std::string& error)
{
    // Formulas elsewhere may depend on what was written: spreadsheets recalculate on open
    // rather than show the values cached before.
    XmlPart book;
    if (!package_->ReadXml(workbookPart_, book, error))
        return false;
    pugi::xml_node root = book.doc.document_element();
    // The schema fixes the order of the workbook's children. The loop leaves in after the last
    // element that has to precede calcPr, and a new calcPr goes right behind it.
    pugi::xml_node calcPr, after;
    for (pugi::xml_node child : root.children()) {
        if (child.type() != pugi::node_element)
            continue;
        if (HasLocalName(child, "calcPr"))
            calcPr = child;
        for (const char* before :
             {"sheets", "functionGroups", "externalReferences", "definedNames"}) {
            if (HasLocalName(child, before))
                after = child;
        }
    }
    if (!calcPr) {
        std::string name = NamePrefix(root) + "calcPr";
        calcPr =
            after ? root.insert_child_after(name.c_str(), after) : root.append_child(name.c_str());
    }
    // If the flag is already on, in either spelling of true, the workbook part is left out of the
    // changes and stays as it is.
    pugi::xml_attribute full = calcPr.attribute("fullCalcOnLoad");
    if (full && (std::string_view(full.value()) == "1" || std::string_view(full.value()) == "true"))
        return true;
    (full ? full : calcPr.append_attribute("fullCalcOnLoad")).set_value("1");
    changes.push_back(PartChange{workbookPart_, WriteXml(book)});
    return true;
}

// Collects the part changes first and gives them to the package in one call, so a failure while
// collecting has written nothing. The workbook's own flags are reset only after the package has
// succeeded, which lets a failed save be tried again.
bool Workbook::Save(std::string& error, bool replaceChanged, bool* changedOnDisk)
{
    if (changedOnDisk)
        *changedOnDisk = false;
    std::vector<PartChange> changes;
    for (const SheetEntry& entry : sheets_) {
        if (entry.state && entry.state->dirty()) {
            // Moved, not copied: its pieces may lie in the texts it holds.
            PartChange change{entry.part, std::nullopt};
            entry.state->SerializeInto(change);
            changes.push_back(std::move(change));
        }
    }
    // At this point changes holds worksheets only, so the recalculation flag is set just when cell
    // content has changed.
    if (!changes.empty() && !RecalculationChanges(changes, error))
        return false;
    if (!addedXfs_.empty() && !StylesChanges(changes, error))
        return false;
    // The chain goes only if a formula was overwritten; changed values alone leave its list of
    // formula cells correct.
    bool dropChain = formulaReplaced_ && !calcChainPart_.empty();
    if (dropChain && !CalcChainChanges(changes, error))
        return false;
    if (!package_->Save(changes, error, replaceChanged, changedOnDisk))
        return false;
    // Sheets without changes are told too, as the parts have now been saved for all of them.
    for (SheetEntry& entry : sheets_) {
        if (entry.state)
            entry.state->MarkSaved();
    }
    formulaReplaced_ = false;
    if (dropChain)
        calcChainPart_.clear();
    // The formats added are now the workbook's own.
    readXfCount_ += addedXfs_.size();
    addedXfs_.clear();
    return true;
}

} // namespace velmora::xlsx
