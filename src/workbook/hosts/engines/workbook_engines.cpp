#include "workbook/hosts/engines/workbook_engines.h"

#include "common/text.h"
#include "workbook/automation/automation.h"
#include "workbook/hosts/builtin_hosts.h"
#include "workbook/hosts/libreoffice/lo_host.h"
#include "workbook/hosts/xlsx/xlsx_host.h"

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

std::atomic<WorkbookEngine> chosenEngine{WorkbookEngine::Automatic};

std::string LowerExtension(const std::filesystem::path& path)
{
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// The two engines behind one application object: each started when a workbook needs it.
struct Engines
{
    IDispatch* builtIn = nullptr;
    IDispatch* office = nullptr;
    IDispatch* active = nullptr; // one of the two, not counted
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
        IDispatch*& slot = engine == WorkbookEngine::LibreOffice ? office : builtIn;
        if (!slot)
            slot = engine == WorkbookEngine::LibreOffice ? lo::CreateApplication()
                                                         : xlsx::CreateApplication();
        return slot;
    }
};

constexpr DISPID kWorkbooks = 1, kSheets = 2, kWorksheets = 3, kSave = 4, kQuit = 5, kOpen = 6,
                 kCount = 0x76, kItem = DISPID_VALUE;

struct Name
{
    const char16_t* text;
    DISPID id;
};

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
            if (!to)
                return SetErrorInfo(u"no workbook is open"), E_FAIL;
            const std::uint32_t count = params ? params->argCount : 0;
            return InvokeAutomationArgs(flags, result, to, known.text,
                                        static_cast<std::int32_t>(count),
                                        params ? params->args : nullptr)
                       ? S_OK
                       : DISP_E_EXCEPTION;
        }
        return DISP_E_MEMBERNOTFOUND;
    }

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
        IDispatch* engine = engines_->For(EngineFor(path, GetWorkbookEngine()));
        Variant workbooks;
        if (!InvokeAutomation(DISPATCH_PROPERTYGET, &workbooks, engine, u"Workbooks", 0) ||
            workbooks.vt != VT_DISPATCH) {
            VariantClear(&workbooks);
            return DISP_E_EXCEPTION;
        }
        const bool opened =
            InvokeAutomationArgs(flags, result, workbooks.pdispVal, u"Open", 1, params->args);
        VariantClear(&workbooks);
        if (!opened)
            return DISP_E_EXCEPTION;
        engines_->active = engine;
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
                                               {u"Quit", kQuit}})
    {}

    HRESULT Invoke(DISPID id, LCID, std::uint16_t flags, DispParams* params,
                   Variant* result) override
    {
        if (engines_->quit)
            return SetErrorInfo(u"the application has quit"), E_FAIL;
        if (id == kWorkbooks) {
            if (result)
                *result = MakeDispatch(new WorkbooksRouter(engines_));
            return S_OK;
        }
        if (id == kQuit) {
            for (IDispatch* engine : {engines_->builtIn, engines_->office}) {
                if (engine)
                    InvokeAutomation(DISPATCH_METHOD, nullptr, engine, u"Quit", 0);
            }
            engines_->quit = true;
            engines_->active = nullptr;
            return S_OK;
        }
        return Forward(engines_->active, id, flags, params, result);
    }
};

bool ZipHolds(zip_t* archive, const char* name)
{
    return zip_name_locate(archive, name, 0) >= 0;
}

} // namespace

void SetWorkbookEngine(WorkbookEngine engine)
{
    chosenEngine = engine;
}

WorkbookEngine GetWorkbookEngine()
{
    return chosenEngine;
}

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

WorkbookContent SniffWorkbookContent(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    char head[8] = {};
    in.read(head, sizeof head);
    const std::string_view bytes(head, static_cast<std::size_t>(in.gcount()));
    if (bytes == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
        return WorkbookContent::Ole2;
    if (bytes.substr(0, 4) != std::string_view("PK\x03\x04", 4))
        return WorkbookContent::Other;
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!archive)
        return WorkbookContent::Other;
    WorkbookContent content = WorkbookContent::Other;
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
    RegisterServer(u"Excel.Application", [] { return new ApplicationRouter(); });
}

} // namespace velmora
