/*
 * Builds test packages and drives the host for the .xlsx tests. On the package side, a BookSpec
 * becomes a list of named XML parts with matching ids, relationships and content types, which is
 * zipped and written; ZipEntries reads such a package back with libzip, independently of the host.
 * On the host side, a Session creates the application through the server registry and reaches
 * sheets and cells by property gets, each result held in an Object that releases it. Open, Save
 * and Write clear the error information before the call, so that lastError describes that call
 * alone.
 */
#include "xlsx_test_util.h"

#include "common/text.h"
#include "workbook/hosts/builtin_hosts.h"
#include "workbook/hosts/xlsx/xlsx_package.h"

#include <cstring>
#include <stdexcept>
#include <tuple>

#include <zip.h>

namespace velmora::xlsx::test {

using namespace automation;

namespace {

constexpr char kMain[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Has no trailing slash: the relationship types are made by appending "/worksheet", "/styles" and
// the like.
constexpr char kRel[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr char kPkgRel[] = "http://schemas.openxmlformats.org/package/2006/relationships";
// Ends in a dot, so that a suffix such as "worksheet+xml" completes the content type.
constexpr char kCtPrefix[] = "application/vnd.openxmlformats-officedocument.spreadsheetml.";

// A string argument that frees itself.
struct Bstr
{
    BSTR text;
    explicit Bstr(std::u16string_view value) : text(SysAllocString(value)) {}
    ~Bstr() { SysFreeString(text); }
    // The variant borrows the string: it holds the same pointer, so it must not be cleared and
    // must not be used after this holder is gone.
    Variant AsVariant() const
    {
        Variant v;
        v.vt = VT_BSTR;
        v.bstrVal = text;
        return v;
    }
};

} // namespace

// An empty part is found in any text, so a useful check needs a non-empty one.
bool Contains(const std::u16string& text, const char* part)
{
    return ToUtf8(text).find(part) != std::string::npos;
}

// Throws instead of returning an empty package, so that a broken setup fails the test at once and
// not through a puzzling later check.
std::string MakeZip(const Parts& parts)
{
    auto zip = ZipParts(parts);
    if (!zip)
        throw std::runtime_error("the test package cannot be made");
    return *zip;
}

void PatchHeaders(std::string& zip, const std::string& name, std::size_t localOffset,
                  std::size_t centralOffset, std::uint32_t value)
{
    // Each tuple gives a record's signature, the offset of the field to patch and the offset of
    // the entry name: 30 and 46 are the fixed lengths of a local header and of a directory record,
    // and the name follows directly.
    for (auto [signature, offset, nameOffset] :
         {std::tuple("PK\x03\x04", localOffset, 30), std::tuple("PK\x01\x02", centralOffset, 46)}) {
        for (std::size_t at = zip.find(signature); at != std::string::npos;
             at = zip.find(signature, at + 1)) {
            // The name decides whether this record belongs to the entry. The value is copied in
            // the machine's byte order, which matches the zip format on little-endian machines.
            if (zip.compare(at + nameOffset, name.size(), name) == 0)
                std::memcpy(&zip[at + offset], &value, 4);
        }
    }
}

// A package that cannot be opened gives an empty map, so count() answers 0 for every name and at()
// throws.
std::map<std::string, std::string> ZipEntries(const std::filesystem::path& path, bool raw)
{
    std::map<std::string, std::string> entries;
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!archive)
        return entries;
    zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_index(archive, i, 0, &st);
        zip_file_t* file = zip_fopen_index(archive, i, raw ? ZIP_FL_COMPRESSED : 0);
        // The buffer must match the way the entry is read: the compressed size for raw bytes, the
        // full size for inflated ones. An entry that cannot be opened stays in the map as zero
        // bytes of that length.
        std::string bytes(raw ? st.comp_size : st.size, '\0');
        if (file) {
            zip_fread(file, bytes.data(), bytes.size());
            zip_fclose(file);
        }
        entries[st.name] = bytes;
    }
    // Closes the archive without writing anything back, as nothing was changed.
    zip_discard(archive);
    return entries;
}

// The texts are joined as they stand, so the caller supplies well-formed XML. The r prefix is
// declared for content that refers to relationships.
std::string Worksheet(const std::string& rows, const std::string& before, const std::string& after)
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n") +
           "<worksheet xmlns=\"" + kMain + "\" xmlns:r=\"" + kRel + "\">" + before + "<sheetData>" +
           rows + "</sheetData>" + after + "</worksheet>";
}

Parts WorkbookParts(const BookSpec& layout)
{
    std::string types = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") +
                        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                        "content-types\"><Default Extension=\"rels\" ContentType=\"application/"
                        "vnd.openxmlformats-package.relationships+xml\"/><Default "
                        "Extension=\"xml\" ContentType=\"application/xml\"/>" +
                        "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" + kCtPrefix +
                        "sheet.main+xml\"/>";
    std::string sheets, rels;
    Parts sheetParts;
    // One counter numbers the sheets first and then the optional parts, so the relationship ids
    // are predictable: two sheets, styles and a chain without shared strings get rId1 to rId4 in
    // that order. A test that edits ids by text relies on this.
    int id = 0;
    for (const SheetSpec& sheet : layout.sheets) {
        ++id;
        // Both kinds of sheet share the numbering, so a chart as the second sheet becomes
        // chartsheets/sheet2.xml.
        std::string folder = sheet.chart ? "chartsheets" : "worksheets";
        std::string part = folder + "/sheet" + std::to_string(id) + ".xml";
        std::string xml = sheet.xml;
        // A chart sheet may leave its XML out and gets a minimal part; an ordinary worksheet is
        // always taken as given.
        if (sheet.chart && xml.empty())
            xml = std::string("<chartsheet xmlns=\"") + kMain + "\" xmlns:r=\"" + kRel +
                  "\"><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews></chartsheet>";
        types += "<Override PartName=\"/xl/" + part + "\" ContentType=\"" + kCtPrefix +
                 (sheet.chart ? "chartsheet+xml" : "worksheet+xml") + "\"/>";
        // The name is inserted without escaping, so characters such as & must already be written
        // as XML entities.
        sheets += "<sheet name=\"" + sheet.name + "\" sheetId=\"" + std::to_string(id) +
                  "\" r:id=\"rId" + std::to_string(id) + "\"/>";
        rels += "<Relationship Id=\"rId" + std::to_string(id) + "\" Type=\"" + kRel +
                (sheet.chart ? "/chartsheet" : "/worksheet") + "\" Target=\"" + part + "\"/>";
        sheetParts.emplace_back("xl/" + part, xml);
    }
    Parts extra;
    auto addPart = [&](const std::string& content, const std::string& name, const std::string& type,
                       const std::string& contentType) {
        // Returns before the counter moves, so an absent part leaves no gap in the ids and no
        // trace in the content types or relationships.
        if (content.empty())
            return;
        ++id;
        types += "<Override PartName=\"/xl/" + name + "\" ContentType=\"" + kCtPrefix +
                 contentType + "\"/>";
        rels += "<Relationship Id=\"rId" + std::to_string(id) + "\" Type=\"" + kRel + "/" + type +
                "\" Target=\"" + name + "\"/>";
        extra.emplace_back("xl/" + name, content);
    };
    addPart(layout.sharedStrings, "sharedStrings.xml", "sharedStrings", "sharedStrings+xml");
    addPart(layout.styles, "styles.xml", "styles", "styles+xml");
    addPart(layout.calcChain, "calcChain.xml", "calcChain", "calcChain+xml");
    // Closed only now, because the sheets and the optional parts have been adding their overrides
    // up to here.
    types += "</Types>";

    Parts parts;
    parts.emplace_back("[Content_Types].xml", types);
    parts.emplace_back("_rels/.rels",
                       std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships "
                                   "xmlns=\"") +
                           kPkgRel + "\"><Relationship Id=\"rId1\" Type=\"" + kRel +
                           "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    parts.emplace_back("xl/workbook.xml",
                       std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<workbook "
                                   "xmlns=\"") +
                           kMain + "\" xmlns:r=\"" + kRel + "\"><workbookPr" +
                           (layout.date1904 ? " date1904=\"1\"" : "") + "/><sheets>" + sheets +
                           "</sheets></workbook>");
    parts.emplace_back("xl/_rels/workbook.xml.rels",
                       std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships "
                                   "xmlns=\"") +
                           kPkgRel + "\">" + rels + "</Relationships>");
    // Sheets and optional parts were collected apart so that the package parts describing them
    // come first in the zip.
    parts.insert(parts.end(), sheetParts.begin(), sheetParts.end());
    parts.insert(parts.end(), extra.begin(), extra.end());
    return parts;
}

void WriteWorkbook(const std::filesystem::path& path, const BookSpec& layout)
{
    velmora::test::WriteFile(path, MakeZip(WorkbookParts(layout)));
}

Object& Object::operator=(Object&& other) noexcept
{
    // Without this check, assigning an object to itself would release the reference it goes on
    // holding.
    if (this != &other) {
        if (object_)
            object_->Release();
        // Emptying the source leaves a single owner, so the reference is released once.
        object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
}

Object::~Object()
{
    if (object_)
        object_->Release();
}

Session::Session()
{
    // Must come before CreateServer, which looks the host up by its registered name.
    RegisterBuiltInHosts();
    IDispatch* app = nullptr;
    if (Failed(CreateServer(u"Excel.Application", &app)))
        throw std::runtime_error("no Excel.Application host");
    // Takes over the reference from CreateServer. The raw pointer stays usable on the next line
    // because the member now keeps the application alive.
    application_ = Object(app);
    workbooks_ = GetObject(app, u"Workbooks");
}

// Members are destroyed in reverse order of declaration, so the Workbooks object is released
// before the application.
Session::~Session() = default;

// Resolves the name to an id and then invokes it as a property get. A null source is reported as
// E_POINTER without a call, so a failed lookup can be passed on to the next one.
Object Session::GetObject(IDispatch* from, const char16_t* name, std::optional<Variant> argument,
                          HRESULT* hr)
{
    Value result;
    DISPID id = DISPID_UNKNOWN;
    HRESULT status = from ? from->GetIDsOfNames(name, LOCALE_USER_DEFAULT, &id) : E_POINTER;
    if (Succeeded(status)) {
        // The argument count below tells the host how many entries to read, so the array can exist
        // even when there is no argument.
        Variant args[2] = {argument.value_or(Variant()), Variant()};
        DispParams params{args, nullptr, argument ? 1u : 0u, 0};
        status = from->Invoke(id, LOCALE_SYSTEM_DEFAULT, DISPATCH_PROPERTYGET, &params, &result.v);
    }
    // Stored before the type check: a property that succeeds with something other than an object
    // gives a success code together with an empty Object.
    if (hr)
        *hr = status;
    if (Failed(status) || result.v.vt != VT_DISPATCH)
        return Object();
    IDispatch* object = result.v.pdispVal;
    // Resets the variant without releasing, because the reference now belongs to the returned
    // Object. Otherwise the destructor of result would release it as well.
    VariantInit(&result.v);
    return Object(object);
}

Object Session::GetObject(IDispatch* from, const char16_t* name, const std::u16string& text,
                          HRESULT* hr)
{
    // Has to live until the call returns, since the variant only borrows its text.
    Bstr argument(text);
    return GetObject(from, name, argument.AsVariant(), hr);
}

bool Session::Open(const std::filesystem::path& path)
{
    Bstr text(FromUtf8(path.string()));
    Value result;
    ClearErrorInfo();
    bool ok = InvokeAutomation(DISPATCH_METHOD, &result.v, workbooks_.get(), u"Open", 1,
                               text.AsVariant());
    lastError = ok ? std::u16string() : GetErrorInfo();
    // A success without an object also counts as failure, and lastError is then empty. The
    // returned workbook is released here; later calls go through the application instead.
    return ok && result.v.vt == VT_DISPATCH;
}

bool Session::Save()
{
    ClearErrorInfo();
    // Called on the application, like the sheet lookups, so no workbook object has to be kept.
    bool ok = InvokeAutomation(DISPATCH_METHOD, nullptr, application_.get(), u"Save", 0);
    lastError = ok ? std::u16string() : GetErrorInfo();
    return ok;
}

Object Session::Worksheet(std::int32_t index)
{
    return GetObject(application_.get(), u"Worksheets", MakeInt(index));
}

std::int32_t Session::Count(const char16_t* collection)
{
    Object sheets = GetObject(application_.get(), collection);
    Value count;
    // The type is checked before lVal is read, because the union member is meaningful only for
    // VT_I4.
    if (!InvokeAutomationById(DISPATCH_PROPERTYGET, &count.v, sheets.get(), 0x76, 0) ||
        count.v.vt != VT_I4)
        return -1;
    return count.v.lVal;
}

std::u16string Session::SheetName(std::int32_t index)
{
    Object sheet = Worksheet(index);
    Value name;
    if (!InvokeAutomationById(DISPATCH_PROPERTYGET, &name.v, sheet.get(), 0x6E, 0) ||
        name.v.vt != VT_BSTR)
        return u"<failed>";
    // Copies the text before the destructor of name frees the string.
    return std::u16string(BstrView(name.v.bstrVal));
}

std::u16string Session::Read(IDispatch* sheet, const std::u16string& range)
{
    Object cell = GetObject(sheet, u"Range", range);
    Value value;
    if (!InvokeAutomation(DISPATCH_PROPERTYGET, &value.v, cell.get(), u"Value", 0))
        return u"<failed>";
    // VT_ARRAY is a flag combined with the element type, so it is tested as a bit and not by
    // equality.
    if (value.v.vt & VT_ARRAY)
        return u"<array>";
    std::u16string out;
    if (Failed(VariantToText(&value.v, out, 100000)))
        return u"<no text>";
    return out;
}

// Tells apart values that Read could show alike, such as a date and a number, by returning the raw
// variant type.
int Session::ReadType(IDispatch* sheet, const std::u16string& range)
{
    Object cell = GetObject(sheet, u"Range", range);
    Value value;
    if (!InvokeAutomation(DISPATCH_PROPERTYGET, &value.v, cell.get(), u"Value", 0))
        return -1;
    return value.v.vt;
}

// The value is always sent as a string, even for u"5001"; turning it into a number is left to the
// host.
bool Session::Write(IDispatch* sheet, const std::u16string& range, const std::u16string& text)
{
    Object cell = GetObject(sheet, u"Range", range);
    Bstr value(text);
    ClearErrorInfo();
    bool ok =
        InvokeAutomation(DISPATCH_PROPERTYPUT, nullptr, cell.get(), u"Value", 1, value.AsVariant());
    lastError = ok ? std::u16string() : GetErrorInfo();
    return ok;
}

std::u16string Session::UsedAddress(IDispatch* sheet)
{
    Object used = GetObject(sheet, u"UsedRange");
    Value address;
    if (!InvokeAutomationById(DISPATCH_PROPERTYGET, &address.v, used.get(), 0xEC, 0) ||
        address.v.vt != VT_BSTR)
        return u"<failed>";
    return std::u16string(BstrView(address.v.bstrVal));
}

} // namespace velmora::xlsx::test
