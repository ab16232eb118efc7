// The office over UNO: one process per Velmora, its documents, bulk cell transfer. Built into
// the office's module; the executable reaches it through VelmoraOfficeModule only.
#include "workbook/hosts/libreoffice/office_module.h"
#include "workbook/hosts/libreoffice/office_process.h"
#include "workbook/cell_text.h"

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/configuration/theDefaultProvider.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameReplace.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/document/LockedDocumentRequest.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/UpdateDocMode.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/sheet/CellFlags.hpp>
#include <com/sun/star/sheet/XCalculatable.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XCellRangesQuery.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/sheet/XSheetCellRanges.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/sheet/XUniqueCellFormatRangesSupplier.hpp>
#include <com/sun/star/sheet/XUsedAreaCursor.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/task/XInteractionAbort.hpp>
#include <com/sun/star/task/XInteractionApprove.hpp>
#include <com/sun/star/task/XInteractionHandler.hpp>
#include <com/sun/star/task/XInteractionRequest.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/ucb/IOErrorCode.hpp>
#include <com/sun/star/ucb/InteractiveIOException.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/Date.hpp>
#include <com/sun/star/util/NumberFormat.hpp>
#include <com/sun/star/util/XChangesBatch.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XNumberFormats.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>
#include <cppuhelper/bootstrap.hxx>
#include <cppuhelper/implbase1.hxx>
#include <osl/file.hxx>
#include <rtl/bootstrap.hxx>
#include <rtl/ref.hxx>
#include <rtl/ustring.hxx>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

using namespace css;
using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using rtl::OUString;
using rtl::OUStringToOString;

namespace velmora::lo {

namespace {

std::mutex settingsMutex;
// An office installed elsewhere is named by VELMORA_OFFICE_PROGRAM.
std::filesystem::path programFolder = [] {
    const char* folder = std::getenv("VELMORA_OFFICE_PROGRAM");
    return std::filesystem::path(folder && *folder ? folder : "/usr/lib/libreoffice/program");
}();
std::chrono::milliseconds callTimeout{120000};
constexpr std::chrono::milliseconds kStartTimeout{60000};
// Closing and quitting never wait long: what is left is killed.
constexpr std::chrono::milliseconds kQuitTimeout{5000};
// What soffice.bin exits with when it asks to be started again: a fresh profile does once, and
// may again while it is being set up; the office's own launcher restarts it every time.
constexpr int kRestartStatus = 81;
constexpr int kMaxRestarts = 4;
// Cells held in one transfer at most; a sheet's used area beyond them is read cell by cell.
constexpr std::uint64_t kMaxBlockCells = std::uint64_t(1) << 21;

std::filesystem::path ProgramFolder()
{
    std::lock_guard lock(settingsMutex);
    return programFolder;
}

std::chrono::milliseconds CallTimeout()
{
    std::lock_guard lock(settingsMutex);
    return callTimeout;
}

std::string Utf8(const OUString& text)
{
    return OUStringToOString(text, RTL_TEXTENCODING_UTF8).getStr();
}

OUString Ou(std::u16string_view text)
{
    return OUString(reinterpret_cast<const sal_Unicode*>(text.data()),
                    static_cast<sal_Int32>(text.size()));
}

OUString Ou(const std::string& utf8)
{
    return OUString::fromUtf8(utf8.c_str());
}

std::u16string U16(const OUString& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.getStr()),
                          static_cast<std::size_t>(text.getLength()));
}

beans::PropertyValue Property(const char* name, const Any& value)
{
    beans::PropertyValue property;
    property.Name = OUString::createFromAscii(name);
    property.Value = value;
    return property;
}

Sequence<beans::PropertyValue> Properties(std::initializer_list<beans::PropertyValue> given)
{
    Sequence<beans::PropertyValue> properties(static_cast<sal_Int32>(given.size()));
    std::copy(given.begin(), given.end(), properties.getArray());
    return properties;
}

OUString FileUrl(const std::filesystem::path& path)
{
    OUString url;
    osl::FileBase::getFileURLFromSystemPath(Ou(path.string()), url);
    return url;
}

// The client's own UNO runtime, bootstrapped once from the office's program folder. Kept for
// the process's life: releasing it during static destruction would race the bridge threads.
Reference<uno::XComponentContext> LocalContext(std::string& error)
{
    static std::mutex mutex;
    static Reference<uno::XComponentContext>* context = nullptr;
    std::lock_guard lock(mutex);
    if (context)
        return *context;
    try {
        // Set for this process's runtime only: never in the environment the office inherits.
        rtl::Bootstrap::set("URE_BOOTSTRAP", Ou("vnd.sun.star.pathname:" +
                                                (ProgramFolder() / "fundamentalrc").string()));
        context =
            new Reference<uno::XComponentContext>(cppu::defaultBootstrap_InitialComponentContext());
        return *context;
    } catch (const uno::Exception& e) {
        error = "the office's runtime did not start: " + Utf8(e.Message);
        return {};
    }
}

// The loader's questions, answered "no" (no dialog can be shown), with the reason kept.
class InteractionHandler : public cppu::WeakImplHelper1<task::XInteractionHandler>
{
public:
    explicit InteractionHandler(bool readOnlyIfLocked) : readOnlyIfLocked_(readOnlyIfLocked) {}

    void SAL_CALL handle(const Reference<task::XInteractionRequest>& request) override
    {
        const Any what = request->getRequest();
        document::LockedDocumentRequest locked;
        if (readOnlyIfLocked_ && (what >>= locked)) {
            // The user agreed to read it without saving: the office's "open read-only".
            for (const auto& continuation : request->getContinuations()) {
                Reference<task::XInteractionApprove> approve(continuation, UNO_QUERY);
                if (approve.is()) {
                    openedReadOnly_ = true;
                    approve->select();
                    return;
                }
            }
        }
        locked_ = locked_ || (what >>= locked);
        if (reason_.empty())
            reason_ = Classify(what);
        for (const auto& continuation : request->getContinuations()) {
            Reference<task::XInteractionAbort> abort(continuation, UNO_QUERY);
            if (abort.is()) {
                abort->select();
                return;
            }
        }
    }
    const std::string& reason() const { return reason_; }
    bool openedReadOnly() const { return openedReadOnly_; }
    // Refused because another program holds the workbook.
    bool locked() const { return locked_; }

private:
    static std::string Classify(const Any& what)
    {
        const std::string type = Utf8(what.getValueTypeName());
        if (type.find("PasswordRequest") != std::string::npos)
            return "the workbook is protected by a password";
        document::LockedDocumentRequest locked;
        if (what >>= locked) {
            const std::string who = Utf8(locked.UserInfo);
            return "the workbook is locked by another program" +
                   (who.empty() ? std::string() : " (" + who + ")") +
                   "; close it there and try again";
        }
        if (type.find("Lock") != std::string::npos)
            return "the workbook is locked by another program; close it there and try again";
        ucb::InteractiveIOException io;
        if (what >>= io) {
            switch (io.Code) {
            case ucb::IOErrorCode_NOT_EXISTING:
            case ucb::IOErrorCode_NOT_EXISTING_PATH:
                return "the file does not exist";
            case ucb::IOErrorCode_ACCESS_DENIED:
            case ucb::IOErrorCode_LOCKING_VIOLATION:
                return "the file cannot be read (no permission, or locked)";
            default:
                return "the file cannot be read";
            }
        }
        if (type.find("FilterOptionsRequest") != std::string::npos)
            return "the file is damaged: the office would read it as text, not as a workbook";
        if (type.find("BrokenPackageRequest") != std::string::npos)
            return "the file is damaged";
        return "the file is damaged or cannot be read (the office asked " + type + ")";
    }

    bool readOnlyIfLocked_;
    bool openedReadOnly_ = false;
    bool locked_ = false;
    std::string reason_;
};

// Velmora writes the one lock file of a workbook it opens, whichever engine reads it: the office
// writes none of its own (none is left behind when it dies) and reads none (Velmora has).
void TurnOffDocumentLocks(const Reference<uno::XComponentContext>& context)
{
    const Reference<lang::XMultiServiceFactory> provider =
        configuration::theDefaultProvider::get(context);
    Sequence<Any> where(1);
    where.getArray()[0] =
        Any(Property("nodepath", Any(OUString("/org.openoffice.Office.Common/Misc"))));
    const Reference<container::XNameReplace> misc(
        provider->createInstanceWithArguments(
            "com.sun.star.configuration.ConfigurationUpdateAccess", where),
        UNO_QUERY_THROW);
    misc->replaceByName("UseLocking", Any(false));
    Reference<util::XChangesBatch>(misc, UNO_QUERY_THROW)->commitChanges();
}

} // namespace

// ---------------------------------------------------------------------------------------------

class Office
{
public:
    ~Office()
    {
        desktop_.clear();
        remote_.clear();
        process_.Kill();
    }

    bool Start(std::string& error)
    {
        const std::filesystem::path program = ProgramFolder() / "soffice.bin";
        if (access(program.c_str(), X_OK) != 0) {
            error = std::string("LibreOffice is not installed (no ") + program.string() +
                    "): install the package " + kOfficePackage;
            return false;
        }
        Reference<uno::XComponentContext> local = LocalContext(error);
        if (!local.is())
            return false;
        RemoveStaleOfficeFolders();
        if (!process_.Start(program, error))
            return false;
        Reference<bridge::XUnoUrlResolver> resolver;
        try {
            resolver = bridge::UnoUrlResolver::create(local);
        } catch (const uno::Exception& e) {
            error = "the office's runtime did not start: " + Utf8(e.Message);
            return false;
        }
        const OUString url =
            Ou("uno:pipe,name=" + process_.pipeName() + ";urp;StarOffice.ComponentContext");
        const auto until = std::chrono::steady_clock::now() + kStartTimeout;
        int restarts = 0;
        while (std::chrono::steady_clock::now() < until) {
            if (!process_.Running()) {
                const int status = process_.exitStatus();
                if (WIFEXITED(status) && WEXITSTATUS(status) == kRestartStatus &&
                    restarts < kMaxRestarts) {
                    ++restarts;
                    if (!process_.Restart(program, error))
                        return false;
                    continue;
                }
                error = "the office ended as it started (" + DescribeStatus(status) + ")";
                return false;
            }
            // An office that takes the connection and then says nothing is ended too.
            watchdog_.Arm(process_.pid(), std::chrono::duration_cast<std::chrono::milliseconds>(
                                              until - std::chrono::steady_clock::now()));
            try {
                Reference<uno::XInterface> object = resolver->resolve(url);
                remote_.set(object, UNO_QUERY_THROW);
                desktop_ = frame::Desktop::create(remote_);
                TurnOffDocumentLocks(remote_);
                watchdog_.Disarm();
                return true;
            } catch (const connection::NoConnectException&) {
                watchdog_.Disarm();
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            } catch (const uno::Exception& e) {
                watchdog_.Disarm();
                // An office that ends as the connection is made (to be started again) has the
                // loop look at how it ended.
                for (int i = 0; i < 100 && !watchdog_.fired() && process_.Running(); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (!watchdog_.fired() && !process_.Running())
                    continue;
                error = watchdog_.fired()
                            ? "the office did not answer within a minute of its start"
                            : "the office did not answer as it started: " + Utf8(e.Message);
                process_.Kill();
                return false;
            }
        }
        process_.Kill();
        error = "the office did not answer within a minute of its start";
        return false;
    }

    // One or more calls into the office under the watchdog; false with the reason.
    template <typename Calls>
    bool Call(std::string& error, Calls calls, std::chrono::milliseconds timeout = CallTimeout())
    {
        if (!alive_) {
            error = deathReason_;
            return false;
        }
        watchdog_.Arm(process_.pid(), timeout);
        std::string failure;
        bool broken = false;
        try {
            calls();
        } catch (const uno::RuntimeException& e) {
            // Among them the bridge's, when the office went away.
            broken = true;
            failure = Utf8(e.Message);
            if (failure.empty())
                failure = Utf8(Any(e).getValueTypeName());
        } catch (const uno::Exception& e) {
            failure = Utf8(e.Message);
            if (failure.empty())
                failure = Utf8(Any(e).getValueTypeName());
        } catch (const std::exception& e) {
            failure = e.what();
        }
        watchdog_.Disarm();
        if (failure.empty() && !watchdog_.fired())
            return true;
        // A broken pipe may come back before the process has quite ended.
        for (int i = 0; broken && i < 100 && !watchdog_.fired() && process_.Running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (watchdog_.fired()) {
            Die("the office stopped answering and was ended; nothing was written");
        } else if (!process_.Running()) {
            Die("the office ended unexpectedly; nothing was written");
        }
        error = alive_ ? "the office refused: " + failure : deathReason_;
        return false;
    }

    bool alive() { return alive_ && process_.Running(); }
    pid_t pid() const { return process_.pid(); }
    const Reference<frame::XDesktop2>& desktop() const { return desktop_; }

    // Ends the office: asks it to terminate, then kills what is left.
    void Stop()
    {
        if (alive_ && process_.Running()) {
            std::string ignored;
            Call(
                ignored, [&] { desktop_->terminate(); }, kQuitTimeout);
        }
        desktop_.clear();
        remote_.clear();
        process_.Stop(kQuitTimeout);
        alive_ = false;
    }

private:
    static std::string DescribeStatus(int status)
    {
        if (WIFEXITED(status))
            return "exit status " + std::to_string(WEXITSTATUS(status));
        if (WIFSIGNALED(status))
            return "signal " + std::to_string(WTERMSIG(status));
        return "status " + std::to_string(status);
    }

    void Die(std::string reason)
    {
        alive_ = false;
        deathReason_ = std::move(reason);
        process_.Kill();
    }

    OfficeProcess process_;
    Watchdog watchdog_;
    Reference<uno::XComponentContext> remote_;
    Reference<frame::XDesktop2> desktop_;
    bool alive_ = true;
    std::string deathReason_;
};

namespace {

std::mutex officeMutex;
std::weak_ptr<Office> runningOffice;

std::shared_ptr<Office> Acquire(std::string& error)
{
    std::lock_guard lock(officeMutex);
    if (auto office = runningOffice.lock(); office && office->alive())
        return office;
    std::shared_ptr<Office> office(new Office(), [](Office* o) {
        o->Stop();
        delete o;
    });
    if (!office->Start(error))
        return nullptr;
    runningOffice = office;
    return office;
}

bool Installed()
{
    return access((ProgramFolder() / "soffice.bin").c_str(), X_OK) == 0;
}

int RunningProcess()
{
    std::lock_guard lock(officeMutex);
    auto office = runningOffice.lock();
    return office && office->alive() ? office->pid() : 0;
}

void SetTimeout(std::chrono::milliseconds timeout)
{
    std::lock_guard lock(settingsMutex);
    callTimeout = timeout;
}

void SetFolder(std::filesystem::path folder)
{
    std::lock_guard lock(settingsMutex);
    programFolder = std::move(folder);
}

} // namespace

// ---------------------------------------------------------------------------------------------

namespace {

// What the file's first bytes say it is; the filter the office chose must agree.
enum class Container { Ole2, Zip, Xml, Other };

Container SniffContainer(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    char head[8] = {};
    in.read(head, sizeof head);
    const std::string_view bytes(head, static_cast<std::size_t>(in.gcount()));
    if (bytes == std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
        return Container::Ole2;
    if (bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4))
        return Container::Zip;
    if (bytes.substr(0, 5) == "<?xml")
        return Container::Xml;
    return Container::Other;
}

bool FilterFits(Container container, const std::string& filter)
{
    switch (container) {
    case Container::Ole2:
        return filter.rfind("MS Excel", 0) == 0;
    case Container::Zip:
        return filter == "calc8" || filter == "calc8_template" ||
               filter == "StarOffice XML (Calc)" || filter.rfind("Calc MS Excel 2007", 0) == 0 ||
               filter.rfind("Calc Office Open XML", 0) == 0;
    case Container::Xml:
        return filter == "OpenDocument Spreadsheet Flat XML" || filter == "MS Excel 2003 XML";
    case Container::Other:
        break;
    }
    return false;
}

Rect RectOf(const table::CellRangeAddress& address)
{
    return Rect{static_cast<std::uint32_t>(address.StartRow) + 1,
                static_cast<std::uint32_t>(address.StartColumn) + 1,
                static_cast<std::uint32_t>(address.EndRow) + 1,
                static_cast<std::uint32_t>(address.EndColumn) + 1};
}

} // namespace

struct DocumentState
{
    std::shared_ptr<Office> office;
    Reference<lang::XComponent> component;
    Reference<util::XNumberFormats> formats;
    std::vector<Reference<sheet::XSpreadsheet>> sheets;
    std::vector<std::u16string> names;
    OUString filter;
    double dateOffset = 0; // automation date minus the office's serial
    bool readOnly = false;
    std::map<sal_Int32, Shown> shownByKey;

    Reference<table::XCellRange> Range(std::size_t sheet, const Rect& r) const
    {
        return sheets.at(sheet)->getCellRangeByPosition(
            static_cast<sal_Int32>(r.firstColumn - 1), static_cast<sal_Int32>(r.firstRow - 1),
            static_cast<sal_Int32>(r.lastColumn - 1), static_cast<sal_Int32>(r.lastRow - 1));
    }

    Shown ShownFor(sal_Int32 key)
    {
        auto found = shownByKey.find(key);
        if (found != shownByKey.end())
            return found->second;
        Shown shown = Shown::Number;
        sal_Int16 type = 0;
        Reference<beans::XPropertySet> format = formats->getByKey(key);
        if (format.is() && (format->getPropertyValue("Type") >>= type)) {
            if (type & (util::NumberFormat::DATE | util::NumberFormat::TIME))
                shown = Shown::Date;
            else if (type & util::NumberFormat::LOGICAL)
                shown = Shown::Boolean;
        }
        shownByKey.emplace(key, shown);
        return shown;
    }

    // Inside Office::Call.
    void Read(std::size_t sheet, const Rect& rect, Block& block)
    {
        Reference<table::XCellRange> range = Range(sheet, rect);
        const Sequence<Sequence<Any>> data =
            Reference<sheet::XCellRangeData>(range, UNO_QUERY_THROW)->getDataArray();
        block.rect = rect;
        block.cells.assign(std::size_t(rect.Rows()) * rect.Columns(), CellValue());
        block.shown.assign(block.cells.size(), Shown::Number);
        std::vector<std::pair<sal_Int32, sal_Int32>> errors;
        for (sal_Int32 i = 0; i < data.getLength() && i < sal_Int32(rect.Rows()); ++i) {
            const Sequence<Any>& row = data[i];
            for (sal_Int32 j = 0; j < row.getLength() && j < sal_Int32(rect.Columns()); ++j) {
                CellValue& cell = block.cells[std::size_t(i) * rect.Columns() + j];
                double number = 0;
                OUString text;
                if (row[j] >>= number) {
                    cell.kind = CellValue::Kind::Number;
                    cell.number = number;
                } else if (row[j] >>= text) {
                    if (!text.isEmpty()) {
                        cell.kind = CellValue::Kind::Text;
                        cell.text = U16(text);
                    }
                } else {
                    // A formula's error comes back as nothing; its text names it.
                    errors.emplace_back(i, j);
                }
            }
        }
        for (auto [i, j] : errors) {
            Reference<table::XCell> cell = range->getCellByPosition(j, i);
            CellValue& value = block.cells[std::size_t(i) * rect.Columns() + j];
            value.kind = CellValue::Kind::Error;
            value.text = U16(Reference<text::XText>(cell, UNO_QUERY_THROW)->getString());
        }
        const Reference<container::XIndexAccess> groups =
            Reference<sheet::XUniqueCellFormatRangesSupplier>(range, UNO_QUERY_THROW)
                ->getUniqueCellFormatRanges();
        for (sal_Int32 g = 0; g < groups->getCount(); ++g) {
            Reference<beans::XPropertySet> group(groups->getByIndex(g), UNO_QUERY_THROW);
            sal_Int32 key = 0;
            group->getPropertyValue("NumberFormat") >>= key;
            const Shown shown = ShownFor(key);
            if (shown == Shown::Number)
                continue;
            Reference<sheet::XSheetCellRanges> ranges(group, UNO_QUERY_THROW);
            for (const auto& address : ranges->getRangeAddresses()) {
                const Rect part = RectOf(address);
                for (std::uint32_t r = std::max(part.firstRow, rect.firstRow);
                     r <= std::min(part.lastRow, rect.lastRow); ++r) {
                    for (std::uint32_t c = std::max(part.firstColumn, rect.firstColumn);
                         c <= std::min(part.lastColumn, rect.lastColumn); ++c) {
                        block.shown[std::size_t(r - rect.firstRow) * rect.Columns() +
                                    (c - rect.firstColumn)] = shown;
                    }
                }
            }
        }
    }

    void Formulas(std::size_t sheet, const Rect& within, std::vector<Rect>& formulas)
    {
        formulas.clear();
        Reference<sheet::XSheetCellRanges> found =
            Reference<sheet::XCellRangesQuery>(Range(sheet, within), UNO_QUERY_THROW)
                ->queryContentCells(sheet::CellFlags::FORMULA);
        if (!found.is())
            return;
        for (const auto& address : found->getRangeAddresses())
            formulas.push_back(RectOf(address));
    }
};

class UnoDocument final : public OfficeDocument
{
public:
    static std::unique_ptr<OfficeDocument> Load(const std::shared_ptr<Office>& office,
                                                const std::filesystem::path& path,
                                                bool readOnlyIfLocked, std::string& error,
                                                bool* locked);
    ~UnoDocument() override { Close(); }

    bool ReadOnly() const override;
    const std::vector<std::u16string>& SheetNames() const override;
    double DateOffset() const override;
    bool ReadUsedArea(std::size_t sheet, Block& block, bool& hasCells, std::vector<Rect>& formulas,
                      std::string& error) override;
    bool ReadBlock(std::size_t sheet, const Rect& rect, Block& block, std::string& error) override;
    bool FormulaCells(std::size_t sheet, const Rect& within, std::vector<Rect>& formulas,
                      std::string& error) override;
    bool Write(std::size_t sheet, const Rect& rect, const std::vector<CellInput>& inputs,
               std::string& error) override;
    bool StoreTo(const std::filesystem::path& target, std::string& error) override;
    void Close() override;

private:
    explicit UnoDocument(std::unique_ptr<DocumentState> impl) : impl_(std::move(impl)) {}
    std::unique_ptr<DocumentState> impl_;
};

std::unique_ptr<OfficeDocument> UnoDocument::Load(const std::shared_ptr<Office>& office,
                                                  const std::filesystem::path& path,
                                                  bool readOnlyIfLocked, std::string& error,
                                                  bool* locked)
{
    if (locked)
        *locked = false;
    auto impl = std::make_unique<DocumentState>();
    impl->office = office;
    const Container container = SniffContainer(path);
    rtl::Reference<InteractionHandler> handler(new InteractionHandler(readOnlyIfLocked));
    std::string refusal;
    const bool called = office->Call(error, [&] {
        const Sequence<beans::PropertyValue> args = Properties({
            Property("Hidden", Any(true)),
            Property("ReadOnly", Any(false)),
            Property("InteractionHandler",
                     Any(Reference<task::XInteractionHandler>(handler.get()))),
            Property("MacroExecutionMode", Any(document::MacroExecMode::NEVER_EXECUTE)),
            Property("UpdateDocMode", Any(document::UpdateDocMode::NO_UPDATE)),
        });
        Reference<frame::XComponentLoader> loader(office->desktop(), UNO_QUERY_THROW);
        try {
            impl->component = loader->loadComponentFromURL(FileUrl(path), "_blank", 0, args);
        } catch (const uno::RuntimeException&) {
            throw;
        } catch (const uno::Exception& e) {
            refusal = Utf8(e.Message);
        }
        if (!impl->component.is())
            return;
        Reference<frame::XModel> model(impl->component, UNO_QUERY_THROW);
        for (const auto& arg : model->getArgs()) {
            if (arg.Name == "FilterName")
                arg.Value >>= impl->filter;
        }
        Reference<sheet::XSpreadsheetDocument> document(impl->component, UNO_QUERY);
        if (!document.is())
            return;
        Reference<util::XNumberFormatsSupplier> supplier(document, UNO_QUERY_THROW);
        impl->formats = supplier->getNumberFormats();
        util::Date nullDate(30, 12, 1899);
        supplier->getNumberFormatSettings()->getPropertyValue("NullDate") >>= nullDate;
        char iso[16];
        std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", int(nullDate.Year) % 10000,
                      int(nullDate.Month) % 100, int(nullDate.Day) % 100);
        impl->dateOffset = cells::ParseIsoDateTime(iso).value_or(0);
        // A workbook saved with calculation off would show stale results after edits.
        Reference<sheet::XCalculatable>(document, UNO_QUERY_THROW)
            ->enableAutomaticCalculation(true);
        Reference<container::XIndexAccess> sheets(document->getSheets(), UNO_QUERY_THROW);
        for (sal_Int32 i = 0; i < sheets->getCount(); ++i) {
            Reference<sheet::XSpreadsheet> sheet(sheets->getByIndex(i), UNO_QUERY_THROW);
            impl->sheets.push_back(sheet);
            impl->names.push_back(
                U16(Reference<container::XNamed>(sheet, UNO_QUERY_THROW)->getName()));
        }
    });
    std::unique_ptr<UnoDocument> document(new UnoDocument(std::move(impl)));
    if (!called)
        return nullptr;
    DocumentState& loaded = *document->impl_;
    if (!loaded.component.is()) {
        if (locked)
            *locked = handler->locked();
        error = !handler->reason().empty() ? handler->reason()
                : !refusal.empty()         ? "the office cannot open the file: " + refusal
                                           : "the office cannot open the file";
        return nullptr;
    }
    loaded.readOnly = handler->openedReadOnly();
    const std::string filter = Utf8(loaded.filter);
    if (!FilterFits(container, filter)) {
        error = container == Container::Other
                    ? "the file is no workbook (the office read it as \"" + filter + "\")"
                    : "the file is damaged: the office read it as \"" + filter +
                          "\", not as the workbook it is";
        return nullptr;
    }
    if (loaded.sheets.empty() || !loaded.formats.is()) {
        error = "the file is no workbook (the office read it as \"" + filter + "\")";
        return nullptr;
    }
    return document;
}

const std::vector<std::u16string>& UnoDocument::SheetNames() const
{
    return impl_->names;
}

double UnoDocument::DateOffset() const
{
    return impl_->dateOffset;
}

bool UnoDocument::ReadOnly() const
{
    return impl_->readOnly;
}

bool UnoDocument::ReadUsedArea(std::size_t sheet, Block& block, bool& hasCells,
                               std::vector<Rect>& formulas, std::string& error)
{
    return impl_->office->Call(error, [&] {
        Reference<sheet::XSheetCellCursor> cursor = impl_->sheets.at(sheet)->createCursor();
        Reference<sheet::XUsedAreaCursor> area(cursor, UNO_QUERY_THROW);
        area->gotoStartOfUsedArea(false);
        area->gotoEndOfUsedArea(true);
        const Rect used = RectOf(
            Reference<sheet::XCellRangeAddressable>(cursor, UNO_QUERY_THROW)->getRangeAddress());
        // The office counts formatted empty cells too; the used range is of cells with content.
        Reference<sheet::XSheetCellRanges> content =
            Reference<sheet::XCellRangesQuery>(impl_->Range(sheet, used), UNO_QUERY_THROW)
                ->queryContentCells(sheet::CellFlags::VALUE | sheet::CellFlags::DATETIME |
                                    sheet::CellFlags::STRING | sheet::CellFlags::FORMULA);
        std::optional<Rect> bounds;
        if (content.is()) {
            for (const auto& address : content->getRangeAddresses()) {
                const Rect part = RectOf(address);
                if (!bounds) {
                    bounds = part;
                    continue;
                }
                bounds->firstRow = std::min(bounds->firstRow, part.firstRow);
                bounds->firstColumn = std::min(bounds->firstColumn, part.firstColumn);
                bounds->lastRow = std::max(bounds->lastRow, part.lastRow);
                bounds->lastColumn = std::max(bounds->lastColumn, part.lastColumn);
            }
        }
        hasCells = bounds.has_value();
        Rect rect = bounds.value_or(Rect{1, 1, 1, 1});
        // A huge used area is held in part; the rest is read cell by cell.
        const std::uint64_t columns = rect.Columns();
        if (columns * rect.Rows() > kMaxBlockCells) {
            if (columns > kMaxBlockCells)
                rect.lastColumn = rect.firstColumn + static_cast<std::uint32_t>(kMaxBlockCells) - 1;
            const std::uint64_t rows = std::max<std::uint64_t>(1, kMaxBlockCells / rect.Columns());
            rect.lastRow = rect.firstRow + static_cast<std::uint32_t>(rows) - 1;
        }
        impl_->Read(sheet, rect, block);
        impl_->Formulas(sheet, rect, formulas);
    });
}

bool UnoDocument::ReadBlock(std::size_t sheet, const Rect& rect, Block& block, std::string& error)
{
    return impl_->office->Call(error, [&] { impl_->Read(sheet, rect, block); });
}

bool UnoDocument::FormulaCells(std::size_t sheet, const Rect& within, std::vector<Rect>& formulas,
                               std::string& error)
{
    return impl_->office->Call(error, [&] { impl_->Formulas(sheet, within, formulas); });
}

bool UnoDocument::Write(std::size_t sheet, const Rect& rect, const std::vector<CellInput>& inputs,
                        std::string& error)
{
    Sequence<Sequence<Any>> data(static_cast<sal_Int32>(rect.Rows()));
    auto* rows = data.getArray();
    for (std::uint32_t i = 0; i < rect.Rows(); ++i) {
        Sequence<Any> row(static_cast<sal_Int32>(rect.Columns()));
        auto* cells = row.getArray();
        for (std::uint32_t j = 0; j < rect.Columns(); ++j) {
            const CellInput& input = inputs[std::size_t(i) * rect.Columns() + j];
            // A text goes in as text, never read as a number or a formula.
            cells[j] = input.isNumber ? Any(input.number) : Any(Ou(input.text));
        }
        rows[i] = row;
    }
    return impl_->office->Call(error, [&] {
        Reference<sheet::XCellRangeData>(impl_->Range(sheet, rect), UNO_QUERY_THROW)
            ->setDataArray(data);
    });
}

bool UnoDocument::StoreTo(const std::filesystem::path& target, std::string& error)
{
    return impl_->office->Call(error, [&] {
        const Sequence<beans::PropertyValue> args = Properties(
            {Property("FilterName", Any(impl_->filter)), Property("Overwrite", Any(true))});
        Reference<frame::XStorable>(impl_->component, UNO_QUERY_THROW)
            ->storeToURL(FileUrl(target), args);
    });
}

void UnoDocument::Close()
{
    if (!impl_ || !impl_->component.is())
        return;
    std::string ignored;
    impl_->office->Call(
        ignored,
        [&] {
            Reference<util::XCloseable> closeable(impl_->component, UNO_QUERY);
            if (closeable.is())
                closeable->close(true);
            else
                impl_->component->dispose();
        },
        kQuitTimeout);
    impl_->sheets.clear();
    impl_->formats.clear();
    impl_->component.clear();
}

} // namespace velmora::lo

extern "C" __attribute__((visibility("default"))) const velmora::lo::OfficeModule*
VelmoraOfficeModule()
{
    using namespace velmora::lo;
    static const OfficeModule module{kOfficeModuleVersion, Installed,  Acquire,  UnoDocument::Load,
                                     RunningProcess,       SetTimeout, SetFolder};
    return &module;
}
