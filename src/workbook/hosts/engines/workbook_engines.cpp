/*
 * Presents two workbook engines as one application object. ApplicationRouter and the
 * WorkbooksRouter objects it hands out share one Engines through a shared pointer. Opening a
 * workbook picks an engine from the process-wide choice and the file's content, starts it on first
 * need and, once the file is open, makes it the active one. Calls the routers don't answer
 * themselves go by name to the active engine, so they fail until a workbook has been opened. After
 * Quit both routers refuse every Invoke.
 */
#include "workbook/hosts/engines/workbook_engines.h"

#include "common/text.h"
#include "workbook/automation/automation.h"
#include "workbook/hosts/builtin_hosts.h"
#include "workbook/hosts/libreoffice/lo_host.h"
#include "workbook/hosts/xlsx/xlsx_host.h"

#include <pugixml.hpp>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <memory>
#include <string>

namespace velmora {

using namespace automation;

namespace {

// Read at each Open; a change neither stops an engine already started nor moves a workbook already
// open.
std::atomic<WorkbookEngine> chosenEngine{WorkbookEngine::Automatic};

std::string LowerExtension(const std::filesystem::path& path)
{
    std::string ext = path.extension().string();
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char of a non-ASCII name can have.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

bool ZipHolds(zip_t* archive, const char* name)
{
    // The result is an index, and the first entry has index 0, so only a negative value means
    // absent. Flags of 0 ask for an exact, case-sensitive name.
    return zip_name_locate(archive, name, 0) >= 0;
}

// The unpacked bytes of one entry, or an empty string when it is absent, has no known size,
// reaches 256 MiB (1 << 28) or reads short. Callers can't tell these cases from an empty entry.
std::string ZipEntry(zip_t* archive, const std::string& name)
{
    zip_stat_t stat;
    zip_file_t* file = nullptr;
    std::string bytes;
    constexpr zip_uint64_t kMaxPart = zip_uint64_t(1) << 28;
    // The entry is opened as the last condition, after the size checks, so the body runs only with
    // an open file and closes it on its single way out.
    if (zip_stat(archive, name.c_str(), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) &&
        stat.size < kMaxPart && (file = zip_fopen(archive, name.c_str(), 0))) {
        bytes.resize(stat.size);
        if (zip_fread(file, bytes.data(), stat.size) != zip_int64_t(stat.size))
            bytes.clear();
        zip_fclose(file);
    }
    return bytes;
}

// Whether worksheet `sheet` (1-based among worksheets) of an .xlsx holds a formula in columns 1
// to lastColumn, as its file says; false when that cannot be read.
bool HasFormulaInColumns(const std::filesystem::path& path, std::int32_t sheet,
                         std::int32_t lastColumn)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!archive)
        return false;
    pugi::xml_document workbook, rels, part;
    // The workbook part lists the sheets in order, each with a relationship id; the rels part maps
    // that id to the sheet's own part. If either is missing its buffer is empty, parsing fails and
    // target stays empty.
    const std::string workbookXml = ZipEntry(archive, "xl/workbook.xml");
    const std::string relsXml = ZipEntry(archive, "xl/_rels/workbook.xml.rels");
    std::string target;
    if (workbook.load_buffer(workbookXml.data(), workbookXml.size()) &&
        rels.load_buffer(relsXml.data(), relsXml.size())) {
        std::int32_t seen = 0;
        for (pugi::xml_node node : workbook.document_element().child("sheets").children("sheet")) {
            // An id without a match gives a null node, whose attributes read as empty strings; the
            // length test below then skips it.
            const pugi::xml_node rel = rels.document_element().find_child_by_attribute(
                "Relationship", "Id", node.attribute("r:id").value());
            const std::string type = rel.attribute("Type").value();
            // Only the last ten characters, "/worksheet", are compared, whatever stands before
            // them. Other kinds of sheet, such as chart sheets, are passed over without raising
            // seen, which keeps the index counted among worksheets.
            if (type.size() < 10 || type.compare(type.size() - 10, 10, "/worksheet") != 0)
                continue;
            if (++seen == sheet) {
                target = rel.attribute("Target").value();
                break;
            }
        }
    }
    // Targets are absolute or relative to xl/: "/xl/worksheets/sheet1.xml" loses its slash,
    // "worksheets/sheet1.xml" gains "xl/", and both name the same entry. An empty target stays
    // empty.
    target =
        target.empty() || target[0] == '/' ? target.substr(target.empty() ? 0 : 1) : "xl/" + target;
    const std::string sheetXml = target.empty() ? std::string() : ZipEntry(archive, target);
    // Closes the archive without writing anything back; the needed entries are already copied into
    // strings.
    zip_discard(archive);
    if (!part.load_buffer(sheetXml.data(), sheetXml.size()))
        return false;
    for (pugi::xml_node row : part.document_element().child("sheetData").children("row")) {
        for (pugi::xml_node cell : row.children("c")) {
            // The element alone counts, even when it has no text, as in cells that share another
            // cell's formula.
            if (!cell.child("f"))
                continue;
            std::int32_t column = 0;
            // Column letters are read as a base-26 number and stop at the row digits: "AB12" gives
            // A = 1, then 1 * 26 + 2 = 28. A cell without a reference gives 0 and is left out by
            // the lower bound.
            for (const char* r = cell.attribute("r").value(); *r >= 'A' && *r <= 'Z'; ++r)
                column = column * 26 + (*r - 'A' + 1);
            if (column >= 1 && column <= lastColumn)
                return true;
        }
    }
    return false;
}

// The two engines behind one application object: each started when a workbook needs it.
struct Engines
{
    // Each of these two holds one reference, released by the destructor when the last router
    // sharing this object goes.
    IDispatch* builtIn = nullptr;
    IDispatch* office = nullptr;
    IDispatch* active = nullptr; // one of the two, not counted
    std::filesystem::path activePath;
    // Kept here, not in a router, so that a WorkbooksRouter handed out before Quit sees it too.
    bool quit = false;

    ~Engines()
    {
        if (builtIn)
            builtIn->Release();
        if (office)
            office->Release();
    }
    IDispatch* For(WorkbookEngine engine)
    {
        // A reference to the member, so the engine started below is kept there and the next call
        // returns the same one. The caller gets a borrowed pointer and must not release it.
        IDispatch*& slot = engine == WorkbookEngine::LibreOffice ? office : builtIn;
        if (!slot)
            slot = engine == WorkbookEngine::LibreOffice ? lo::CreateApplication()
                                                         : xlsx::CreateApplication();
        return slot;
    }
};

// These ids belong to the routers alone. An engine is called by name, so its own ids may differ.
constexpr DISPID kWorkbooks = 1, kSheets = 2, kWorksheets = 3, kSave = 4, kQuit = 5, kOpen = 6,
                 kStaleFormulas = 7, kCount = 0x76, kItem = DISPID_VALUE;

struct Name
{
    const char16_t* text;
    DISPID id;
};

// What the engine answered a call that failed.
HRESULT EngineFailure()
{
    const HRESULT hr = LastInvokeResult();
    // A failed call must not come back as success, so a generic failure stands in when the last
    // result holds none.
    return Failed(hr) ? hr : DISP_E_EXCEPTION;
}

// Holds the name table used both ways: GetIDsOfNames turns a name into an id, and Forward turns
// the id back into the name for the engine. The table keeps only pointers to its texts, which must
// outlive it; the derived classes pass string literals.
class Router : public DispatchObject
{
public:
    Router(std::shared_ptr<Engines> engines, std::initializer_list<Name> names)
        : engines_(std::move(engines)), names_(names)
    {}

    HRESULT GetIDsOfNames(const char16_t* name, LCID, DISPID* id) override
    {
        if (!name || !id)
            return E_POINTER;
        for (const Name& known : names_) {
            if (MemberNameEquals(name, known.text)) {
                *id = known.id;
                return S_OK;
            }
        }
        return DISP_E_UNKNOWNNAME;
    }

protected:
    // The call passed on, by name, to the engine of the workbook opened last.
    HRESULT Forward(IDispatch* to, DISPID id, std::uint16_t flags, DispParams* params,
                    Variant* result)
    {
        for (const Name& known : names_) {
            if (known.id != id)
                continue;
            // The comma expression sets the error text first and then returns E_FAIL.
            if (!to)
                return SetErrorInfo(u"no workbook is open"), E_FAIL;
            // Null params count as a call without arguments.
            const std::uint32_t count = params ? params->argCount : 0;
            // The engine's own failure, so that a caller can tell a file changed on disk.
            return InvokeAutomationArgs(flags, result, to, known.text,
                                        static_cast<std::int32_t>(count),
                                        params ? params->args : nullptr)
                       ? S_OK
                       : EngineFailure();
        }
        return DISP_E_MEMBERNOTFOUND;
    }

    // Shared, since a WorkbooksRouter may outlive the application object that made it.
    std::shared_ptr<Engines> engines_;
    std::vector<Name> names_;
};

class WorkbooksRouter : public Router
{
public:
    explicit WorkbooksRouter(std::shared_ptr<Engines> engines)
        : Router(std::move(engines), {{u"Count", kCount}, {u"Item", kItem}, {u"Open", kOpen}})
    {}

    HRESULT Invoke(DISPID id, LCID, std::uint16_t flags, DispParams* params,
                   Variant* result) override
    {
        if (engines_->quit)
            return SetErrorInfo(u"the application has quit"), E_FAIL;
        // Only an Open with exactly one string is handled here. Count, Item and an Open of another
        // shape go to the active engine's collection, which is fetched anew for each call.
        if (id != kOpen || !params || params->argCount != 1 || params->args[0].vt != VT_BSTR) {
            IDispatch* workbooks = nullptr;
            if (engines_->active) {
                Variant answer;
                if (InvokeAutomation(DISPATCH_PROPERTYGET, &answer, engines_->active, u"Workbooks",
                                     0) &&
                    answer.vt == VT_DISPATCH)
                    workbooks = answer.pdispVal;
                else
                    VariantClear(&answer);
            }
            const HRESULT hr = Forward(workbooks, id, flags, params, result);
            if (workbooks)
                workbooks->Release();
            return hr;
        }
        const std::filesystem::path path(ToUtf8(BstrView(params->args[0].bstrVal)));
        // The engine is chosen anew for each file, so one application object can open one workbook
        // in the built-in host and the next in LibreOffice.
        IDispatch* engine = engines_->For(EngineFor(path, GetWorkbookEngine()));
        Variant workbooks;
        if (!InvokeAutomation(DISPATCH_PROPERTYGET, &workbooks, engine, u"Workbooks", 0) ||
            workbooks.vt != VT_DISPATCH) {
            VariantClear(&workbooks);
            return DISP_E_EXCEPTION;
        }
        const bool opened =
            InvokeAutomationArgs(flags, result, workbooks.pdispVal, u"Open", 1, params->args);
        // Taken before the clear below, so that nothing the clear runs comes between the failed
        // call and reading its result.
        const HRESULT failure = opened ? S_OK : EngineFailure();
        VariantClear(&workbooks);
        if (!opened)
            return failure; // a locked workbook stays told apart
        // Set only after a successful open: when one fails, calls still go to the workbook opened
        // before it.
        engines_->active = engine;
        engines_->activePath = path;
        return S_OK;
    }
};

class ApplicationRouter : public Router
{
public:
    ApplicationRouter()
        : Router(std::make_shared<Engines>(), {{u"Workbooks", kWorkbooks},
                                               {u"Sheets", kSheets},
                                               {u"Worksheets", kWorksheets},
                                               {u"Save", kSave},
                                               {u"Quit", kQuit},
                                               {u"StaleFormulas", kStaleFormulas}})
    {}

    HRESULT Invoke(DISPID id, LCID, std::uint16_t flags, DispParams* params,
                   Variant* result) override
    {
        if (engines_->quit)
            return SetErrorInfo(u"the application has quit"), E_FAIL;
        if (id == kWorkbooks) {
            // Each request makes a new collection object over the same engines. Without a result
            // to hold it, none is made.
            if (result)
                *result = MakeDispatch(new WorkbooksRouter(engines_));
            return S_OK;
        }
        if (id == kQuit) {
            // Both engines are told to quit, not just the active one, and their answers are
            // ignored. Their references stay until Engines is destroyed.
            for (IDispatch* engine : {engines_->builtIn, engines_->office}) {
                if (engine)
                    InvokeAutomation(DISPATCH_METHOD, nullptr, engine, u"Quit", 0);
            }
            engines_->quit = true;
            engines_->active = nullptr;
            return S_OK;
        }
        if (id == kStaleFormulas) {
            // StaleFormulas(worksheet, last column): only the built-in host leaves them so.
            if (!params || params->argCount != 2 || params->args[0].vt != VT_I4 ||
                params->args[1].vt != VT_I4)
                return DISP_E_BADPARAMCOUNT;
            // Active is tested first, because with neither engine started both pointers are null
            // and would compare equal. The file is parsed only when the built-in host is active,
            // and it is the file on disk that is read.
            const bool stale = engines_->active && engines_->active == engines_->builtIn &&
                               HasFormulaInColumns(engines_->activePath, params->args[0].lVal,
                                                   params->args[1].lVal);
            if (result)
                *result = MakeBool(stale);
            return S_OK;
        }
        // Sheets, Worksheets and Save reach the engine here; an id not in the table ends as
        // DISP_E_MEMBERNOTFOUND.
        return Forward(engines_->active, id, flags, params, result);
    }
};

} // namespace

void SetWorkbookEngine(WorkbookEngine engine)
{
    chosenEngine = engine;
}

WorkbookEngine GetWorkbookEngine()
{
    return chosenEngine;
}

// The match is exact and case-sensitive: "Builtin" gives nothing.
std::optional<WorkbookEngine> WorkbookEngineFromName(std::string_view name)
{
    if (name == "builtin")
        return WorkbookEngine::BuiltIn;
    if (name == "libreoffice")
        return WorkbookEngine::LibreOffice;
    if (name == "auto")
        return WorkbookEngine::Automatic;
    return std::nullopt;
}

std::string_view WorkbookEngineName(WorkbookEngine engine)
{
    switch (engine) {
    case WorkbookEngine::BuiltIn:
        return "builtin";
    case WorkbookEngine::LibreOffice:
        return "libreoffice";
    case WorkbookEngine::Automatic:
        break;
    }
    // Reached by Automatic and by a value outside the enumeration.
    return "auto";
}

WorkbookContent SniffWorkbookContent(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    char head[8] = {};
    in.read(head, sizeof head);
    // Cut to the bytes read: a short file, or one that did not open, gives a shorter view that
    // matches neither signature and ends as Other.
    const std::string_view bytes(head, static_cast<std::size_t>(in.gcount()));
    if (bytes == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
        return WorkbookContent::Ole2;
    if (bytes.substr(0, 4) != std::string_view("PK\x03\x04", 4))
        return WorkbookContent::Other;
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    // A file that starts like a zip but can't be opened as one counts as Other, which leaves the
    // choice to its extension in EngineFor.
    if (!archive)
        return WorkbookContent::Other;
    WorkbookContent content = WorkbookContent::Other;
    // The zip signature alone doesn't tell the formats apart, so the entries decide; a zip with
    // neither set of names stays Other.
    if (ZipHolds(archive, "xl/workbook.xml"))
        content = WorkbookContent::OfficeOpenXml;
    else if (ZipHolds(archive, "content.xml") && ZipHolds(archive, "mimetype"))
        content = WorkbookContent::OpenDocument;
    zip_discard(archive);
    return content;
}

WorkbookEngine EngineFor(const std::filesystem::path& path, WorkbookEngine chosen)
{
    if (chosen != WorkbookEngine::Automatic)
        return chosen;
    // Content goes before the name: a file called .xlsx that starts with the Ole2 signature goes
    // to LibreOffice. An engine chosen outright returned above without the file being read.
    switch (SniffWorkbookContent(path)) {
    case WorkbookContent::OfficeOpenXml:
        return WorkbookEngine::BuiltIn;
    case WorkbookContent::OpenDocument:
    case WorkbookContent::Ole2:
        return WorkbookEngine::LibreOffice;
    case WorkbookContent::Other:
        break;
    }
    // Damaged or empty: the host of its name says what is wrong with it.
    const std::string ext = LowerExtension(path);
    return ext == ".xlsx" || ext == ".xlsm" ? WorkbookEngine::BuiltIn : WorkbookEngine::LibreOffice;
}

void RegisterWorkbookHosts()
{
    RegisterBuiltInHosts();
    // Comes second because RegisterBuiltInHosts is declared to register this same name.
    RegisterServer(u"Excel.Application", [] { return new ApplicationRouter(); });
}

} // namespace velmora
