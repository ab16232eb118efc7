// The office over UNO: one process per Velmora, its documents, bulk cell transfer. Built into
// the office's module; the executable reaches it through VelmoraOfficeModule only.
#include "workbook/cell_text.h"
#include "workbook/hosts/libreoffice/office_module.h"
#include "workbook/hosts/libreoffice/office_process.h"

#include <com/sun/star/beans/NamedValue.hpp>
#include <com/sun/star/beans/PropertyAttribute.hpp>
#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XMultiPropertySet.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/beans/XPropertySetInfo.hpp>
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/bridge/XUnoUrlResolver.hpp>
#include <com/sun/star/configuration/theDefaultProvider.hpp>
#include <com/sun/star/connection/NoConnectException.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/document/LockedDocumentRequest.hpp>
#include <com/sun/star/document/MacroExecMode.hpp>
#include <com/sun/star/document/UpdateDocMode.hpp>
#include <com/sun/star/document/XUndoManager.hpp>
#include <com/sun/star/document/XUndoManagerSupplier.hpp>
#include <com/sun/star/drawing/XShape.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/XDesktop2.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/XComponent.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/sheet/AddressConvention.hpp>
#include <com/sun/star/sheet/CellFlags.hpp>
#include <com/sun/star/sheet/ComplexReference.hpp>
#include <com/sun/star/sheet/FormulaLanguage.hpp>
#include <com/sun/star/sheet/FormulaMapGroup.hpp>
#include <com/sun/star/sheet/FormulaMapGroupSpecialOffset.hpp>
#include <com/sun/star/sheet/ReferenceFlags.hpp>
#include <com/sun/star/sheet/SingleReference.hpp>
#include <com/sun/star/sheet/XCalculatable.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XCellRangeFormula.hpp>
#include <com/sun/star/sheet/XCellRangesQuery.hpp>
#include <com/sun/star/sheet/XFormulaOpCodeMapper.hpp>
#include <com/sun/star/sheet/XFormulaParser.hpp>
#include <com/sun/star/sheet/XFormulaTokens.hpp>
#include <com/sun/star/sheet/XNamedRange.hpp>
#include <com/sun/star/sheet/XNamedRanges.hpp>
#include <com/sun/star/sheet/XSheetAnnotation.hpp>
#include <com/sun/star/sheet/XSheetAnnotationShapeSupplier.hpp>
#include <com/sun/star/sheet/XSheetAnnotations.hpp>
#include <com/sun/star/sheet/XSheetAnnotationsSupplier.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/sheet/XSheetCellRanges.hpp>
#include <com/sun/star/sheet/XSheetOperation.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/sheet/XUniqueCellFormatRangesSupplier.hpp>
#include <com/sun/star/sheet/XUsedAreaCursor.hpp>
#include <com/sun/star/table/CellAddress.hpp>
#include <com/sun/star/table/CellContentType.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/task/XInteractionAbort.hpp>
#include <com/sun/star/task/XInteractionApprove.hpp>
#include <com/sun/star/task/XInteractionHandler.hpp>
#include <com/sun/star/task/XInteractionRequest.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextRange.hpp>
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

// Guards programFolder and callTimeout. The getters copy the value out under the lock, so a caller
// keeps working with its own copy while a setter on another thread changes the setting.
std::mutex settingsMutex;
// An office installed elsewhere is named by VELMORA_OFFICE_PROGRAM.
std::filesystem::path programFolder = [] {
    // An unset variable and an empty one both give the default folder. This runs while the module
    // is being loaded, so a later change of the environment is not seen; SetFolder is the way to
    // change it then.
    const char* folder = std::getenv("VELMORA_OFFICE_PROGRAM");
    return std::filesystem::path(folder && *folder ? folder : "/usr/lib/libreoffice/program");
}();
// Taken by Call as its default timeout, read afresh at the moment of the call: a new value counts
// from the next Call, and one already running keeps the deadline it was armed with.
std::chrono::milliseconds callTimeout{120000};
// The budget for the whole of Office::Start, restarts and connection attempts together. An attempt
// made 40 s after the start arms the watchdog with the 20 s that are left.
constexpr std::chrono::milliseconds kStartTimeout{60000};
// Closing and quitting never wait long: what is left is killed.
constexpr std::chrono::milliseconds kQuitTimeout{5000};
// What soffice.bin exits with when it asks to be started again: a fresh profile does once, and
// may again while it is being set up; the office's own launcher restarts it every time.
constexpr int kRestartStatus = 81;
// With 4, one Start can run the program five times in all: the first launch and four restarts. A
// fifth exit with kRestartStatus is reported as a failed start, so an office that keeps asking
// cannot hold the loop.
constexpr int kMaxRestarts = 4;
// Cells held in one transfer at most; a sheet's used area beyond them is read cell by cell.
constexpr std::uint64_t kMaxBlockCells = std::uint64_t(1) << 21;
// Undo steps a document keeps. The office's default, 100, would cut a long session short; a
// Delete step holds about a megabyte on a 3000-row workbook with two formula columns.
constexpr sal_Int32 kUndoSteps = 10000;
// The number assumed until the office has told its own: the initial undoSteps_, and the answer of
// KeepUndoSteps when the setting cannot be written or read back.
constexpr sal_Int32 kOfficeDefaultUndoSteps = 100;

// Returns a copy, not a reference, because the path may be replaced as soon as the lock is
// released.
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

// For messages: the text is copied through a zero-terminated pointer, so it ends at the first zero
// character if it holds one.
std::string Utf8(const OUString& text)
{
    return OUStringToOString(text, RTL_TEXTENCODING_UTF8).getStr();
}

// The length is passed along, so the view needs no terminator and zero characters inside it
// survive. The cast joins two types of 16-bit code units; the length must fit sal_Int32.
OUString Ou(std::u16string_view text)
{
    return OUString(reinterpret_cast<const sal_Unicode*>(text.data()),
                    static_cast<sal_Int32>(text.size()));
}

// Takes UTF-8 up to the first zero byte. Unlike the overload above it converts the encoding, so
// the two cannot stand in for each other.
OUString Ou(const std::string& utf8)
{
    return OUString::fromUtf8(utf8.c_str());
}

// Copies by length, so the result does not depend on the OUString afterwards and zero characters
// are kept.
std::u16string U16(const OUString& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.getStr()),
                          static_cast<std::size_t>(text.getLength()));
}

// One named argument as UNO's loading and storing calls take them. The name must be plain ASCII,
// which createFromAscii requires.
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
    // Lets one thread do the bootstrap while others wait for its result, as the runtime is set up
    // once per process.
    static std::mutex mutex;
    static Reference<uno::XComponentContext>* context = nullptr;
    std::lock_guard lock(mutex);
    // Success alone is remembered. After a failure context is still null, so the next call tries
    // again, with the program folder set by then; after a success a changed folder no longer
    // affects this client's runtime.
    if (context)
        return *context;
    // The order matters: URE_BOOTSTRAP has to be set before
    // defaultBootstrap_InitialComponentContext reads it, or the runtime would look for its files
    // elsewhere than in the office's folder.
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

    // The office calls back here while loadComponentFromURL is still waiting. One continuation is
    // selected and the method returns. The outcome is left in the fields, which Load reads after
    // the call has come back.
    void SAL_CALL handle(const Reference<task::XInteractionRequest>& request) override
    {
        const Any what = request->getRequest();
        document::LockedDocumentRequest locked;
        // The extraction succeeds just for a LockedDocumentRequest, so agreeing to read-only does
        // not answer other questions with yes. If such a request offers no approval, control falls
        // through to the refusal below.
        if (readOnlyIfLocked_ && (what >>= locked)) {
            // The user agreed to read it without saving: the office's "open read-only".
            for (const auto& continuation : request->getContinuations()) {
                Reference<task::XInteractionApprove> approve(continuation, UNO_QUERY);
                if (approve.is()) {
                    // Becomes DocumentState::readOnly after the load: it is the sole sign that the
                    // workbook was opened this way, since the load itself asked for a writable
                    // document.
                    openedReadOnly_ = true;
                    approve->select();
                    return;
                }
            }
        }
        // Once true it stays true, whatever is asked afterwards, so Load can still tell a lock
        // from other refusals when a second question follows.
        locked_ = locked_ || (what >>= locked);
        // The first question names the cause; later ones may merely follow from its refusal, so
        // they do not replace the reason.
        if (reason_.empty())
            reason_ = Classify(what);
        // Choosing the abort makes the loader give up. Load then finds no component and reports
        // reason() in place of the loader's own, vaguer message.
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
    // Goes from the exact to the general: requests recognised by type or by name first, then
    // input/output errors by their code, and last a sentence with the name of the UNO type, so
    // that an unforeseen question can still be identified from the message.
    static std::string Classify(const Any& what)
    {
        const std::string type = Utf8(what.getValueTypeName());
        // Compared by part of the name because UNO has several such request types,
        // DocumentPasswordRequest and DocumentMSPasswordRequest among them, and one answer fits
        // them.
        if (type.find("PasswordRequest") != std::string::npos)
            return "the workbook is protected by a password";
        document::LockedDocumentRequest locked;
        // Tried before the test by name below, because this type carries the user who holds the
        // lock, and that is worth showing. The name is left out of the message when it is empty.
        if (what >>= locked) {
            const std::string who = Utf8(locked.UserInfo);
            return "the workbook is locked by another program" +
                   (who.empty() ? std::string() : " (" + who + ")") +
                   "; close it there and try again";
        }
        if (type.find("Lock") != std::string::npos)
            return "the workbook is locked by another program; close it there and try again";
        ucb::InteractiveIOException io;
        // Extraction into the base type also accepts exceptions derived from
        // InteractiveIOException, so the code is read whichever of them the office sends.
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

// A node of the office's settings, in its private profile, to change and commit.
Reference<beans::XPropertySet> SettingsNode(const Reference<uno::XComponentContext>& remote,
                                            const char* node)
{
    // The provider is created in the office's own process through its remote context, so what is
    // changed is the profile of that office. Changes made through the node are pending until the
    // caller commits them; without commitChanges they are lost.
    Reference<lang::XMultiServiceFactory> provider =
        configuration::theDefaultProvider::get(remote);
    const Any path(beans::NamedValue("nodepath", Any(OUString::createFromAscii(node))));
    const Sequence<Any> args(&path, 1);
    return Reference<beans::XPropertySet>(
        provider->createInstanceWithArguments(
            "com.sun.star.configuration.ConfigurationUpdateAccess", args),
        UNO_QUERY_THROW);
}

// Sets how many undo steps the documents keep, in the office's private profile, before the
// first document is loaded (the office reads it then); gives the number it keeps.
sal_Int32 KeepUndoSteps(const Reference<uno::XComponentContext>& remote)
{
    try {
        Reference<beans::XPropertySet> undo =
            SettingsNode(remote, "/org.openoffice.Office.Common/Undo");
        undo->setPropertyValue("Steps", Any(kUndoSteps));
        Reference<util::XChangesBatch>(undo, UNO_QUERY_THROW)->commitChanges();
        // Read back after the commit instead of trusting kUndoSteps: EndUndoStep trims its list of
        // titles to this number, so it has to be what the office really keeps.
        sal_Int32 steps = kOfficeDefaultUndoSteps;
        undo->getPropertyValue("Steps") >>= steps;
        return steps;
    } catch (const lang::DisposedException&) {
        // The office is gone, which the default cannot make up for. Thrown on, it reaches Start,
        // which looks at how the process ended. This handler must stay before the general one,
        // which would otherwise swallow it.
        throw;
    } catch (const uno::Exception&) {
        // The office keeps its default; UndoStep still refuses a step it dropped.
        return kOfficeDefaultUndoSteps;
    }
}

// Velmora writes the one lock file of a workbook it opens, whichever engine reads it: the office
// writes none of its own (none is left behind when it dies) and reads none (Velmora has).
void TurnOffDocumentLocks(const Reference<uno::XComponentContext>& remote)
{
    // Unlike KeepUndoSteps this lets a failure out, and Start then fails: an office that still
    // wrote or read its own lock files would clash with the one Velmora keeps.
    Reference<beans::XPropertySet> misc =
        SettingsNode(remote, "/org.openoffice.Office.Common/Misc");
    misc->setPropertyValue("UseLocking", Any(false));
    Reference<util::XChangesBatch>(misc, UNO_QUERY_THROW)->commitChanges();
}

} // namespace

// ---------------------------------------------------------------------------------------------

class Office
{
public:
    // The references are released before the process is killed, so that they do not outlive the
    // connection they go through. Acquire's deleter has already run Stop by then, so the kill is
    // for what may be left.
    ~Office()
    {
        desktop_.clear();
        remote_.clear();
        process_.Kill();
    }

    // Goes from the cheap checks to the costly ones: program present, client runtime up, stale
    // folders removed, process started, then attempts to connect until one succeeds or the time is
    // over. A failure up to the client's runtime leaves no process behind.
    bool Start(std::string& error)
    {
        const std::filesystem::path program = ProgramFolder() / "soffice.bin";
        // The same test as Installed, repeated because the folder may have changed since, and
        // because this is where the message with the missing path and the package is made.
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
        // The pipe's name is known once process_.Start has run. Restart keeps the name, so this
        // URL stays valid for the attempts after a restart.
        const OUString url =
            Ou("uno:pipe,name=" + process_.pipeName() + ";urp;StarOffice.ComponentContext");
        const auto until = std::chrono::steady_clock::now() + kStartTimeout;
        int restarts = 0;
        while (std::chrono::steady_clock::now() < until) {
            // Looked at before connecting: a process that has ended will not open its pipe, and
            // trying until the deadline would hide its exit status for a minute.
            if (!process_.Running()) {
                const int status = process_.exitStatus();
                // Status 81 counts just for a normal exit, not for a signal, and just while
                // restarts are left. Example: the first run exits with 81, restarts becomes 1, the
                // program is run again and the loop goes on under the same deadline.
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
            // The first attempts usually come before the office listens and end in
            // NoConnectException. The settings are written here, before Start returns, because no
            // document can be loaded until then.
            try {
                Reference<uno::XInterface> object = resolver->resolve(url);
                remote_.set(object, UNO_QUERY_THROW);
                desktop_ = frame::Desktop::create(remote_);
                undoSteps_ = KeepUndoSteps(remote_);
                TurnOffDocumentLocks(remote_);
                // Each way out of this attempt disarms the watchdog. Left armed, it would kill a
                // working office when the start's time is up.
                watchdog_.Disarm();
                return true;
            } catch (const connection::NoConnectException&) {
                // The pipe is not open yet: a short pause, then another look at the process and
                // another attempt. This is the normal course of a start, not an error.
                watchdog_.Disarm();
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            } catch (const uno::Exception& e) {
                // The wait that follows lasts at most 100 times 10 ms, about a second. It ends
                // early when the watchdog has fired or the process is gone.
                watchdog_.Disarm();
                // An office that ends as the connection is made (to be started again) has the
                // loop look at how it ended.
                for (int i = 0; i < 100 && !watchdog_.fired() && process_.Running(); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                // The top of the loop decides what the exit means: a restart for status 81, an
                // error for the others. A kill by the watchdog must not get there, as it would be
                // reported as an office that ended by itself.
                if (!watchdog_.fired() && !process_.Running())
                    continue;
                error = watchdog_.fired()
                            ? "the office did not answer within a minute of its start"
                            : "the office did not answer as it started: " + Utf8(e.Message);
                process_.Kill();
                return false;
            }
        }
        // Reached when the time ran out between two attempts, for instance because the pipe was
        // never opened. The process is still running then and has to be killed here.
        process_.Kill();
        error = "the office did not answer within a minute of its start";
        return false;
    }

    // One or more calls into the office under the watchdog; false with the reason.
    template <typename Calls>
    bool Call(std::string& error, Calls calls, std::chrono::milliseconds timeout = CallTimeout())
    {
        // An office that has died is not started again by this object: calls on it fail at once
        // with the reason of its death. A new one comes from Acquire, and documents loaded in the
        // old one stay unusable.
        if (!alive_) {
            error = deathReason_;
            return false;
        }
        // One deadline covers whatever calls does, however many trips to the office that takes.
        // The watchdog holds a single deadline, so calls must not itself use Call: the inner one
        // would replace and then disarm the outer one's.
        watchdog_.Arm(process_.pid(), timeout);
        std::string failure;
        bool broken = false;
        try {
            calls();
        } catch (const uno::RuntimeException& e) {
            // Among them the bridge's, when the office went away.
            broken = true;
            // Further down an empty failure means success. An exception without a message
            // therefore gets its type's name as text, or it would be taken for a call that went
            // well.
            failure = Utf8(e.Message);
            if (failure.empty())
                failure = Utf8(Any(e).getValueTypeName());
        } catch (const uno::Exception& e) {
            failure = Utf8(e.Message);
            if (failure.empty())
                failure = Utf8(Any(e).getValueTypeName());
        } catch (const std::exception& e) {
            // Errors of this side end here too: a sheet index out of range thrown by sheets.at()
            // makes Call return false with a reason instead of leaving the document's method as an
            // exception.
            failure = e.what();
        }
        watchdog_.Disarm();
        // The watchdog is asked even when calls returned normally: it may have killed the office
        // just as the last answer came, and then the call does not count as done.
        if (failure.empty() && !watchdog_.fired())
            return true;
        // A broken pipe may come back before the process has quite ended.
        for (int i = 0; broken && i < 100 && !watchdog_.fired() && process_.Running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Tested before the process's state, because an office killed by the watchdog is not
        // running either and would be reported as having ended unexpectedly.
        if (watchdog_.fired()) {
            Die("the office stopped answering and was ended; nothing was written");
        } else if (!process_.Running()) {
            Die("the office ended unexpectedly; nothing was written");
        }
        // Die may have changed alive_ just above. If the office still lives, it merely turned this
        // operation down, and the document and later calls remain usable.
        error = alive_ ? "the office refused: " + failure : deathReason_;
        return false;
    }

    // Asks the process as well as the flag, because an office can end between two calls, when no
    // Call is there to notice it.
    bool alive() { return alive_ && process_.Running(); }
    pid_t pid() const { return process_.pid(); }
    // How many undo steps a document keeps.
    std::size_t undoSteps() const { return static_cast<std::size_t>(std::max(undoSteps_, 1)); }
    const Reference<frame::XDesktop2>& desktop() const { return desktop_; }

    // Ends the office: asks it to terminate, then kills what is left.
    void Stop()
    {
        // A request to a dead office is skipped. Its failure is ignored, because process_.Stop
        // ends whatever is left. In the worst case the request takes five seconds and the wait for
        // the exit another five.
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
    // Decodes a status in waitpid's form, which is not the exit code itself: 20736 (81 times 256)
    // gives "exit status 81", and 9 gives "signal 9".
    static std::string DescribeStatus(int status)
    {
        if (WIFEXITED(status))
            return "exit status " + std::to_string(WEXITSTATUS(status));
        if (WIFSIGNALED(status))
            return "signal " + std::to_string(WTERMSIG(status));
        return "status " + std::to_string(status);
    }

    // Final for this object. The reason is kept for the calls that come later, and the process is
    // killed even if it may have ended already, so that the rest of its group goes too.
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
    // Goes from true to false once, in Die or in Stop, and nothing sets it back.
    bool alive_ = true;
    std::string deathReason_;
    sal_Int32 undoSteps_ = kOfficeDefaultUndoSteps;
};

namespace {

// Guards runningOffice and is held through the whole of Start, so two threads asking at once get
// one process and not two. A thread asking for the process id meanwhile waits as well.
std::mutex officeMutex;
// Weak, so that this variable does not keep the office running: it ends when the last document or
// other holder releases it.
std::weak_ptr<Office> runningOffice;

// Hands out the running office while it is alive and otherwise starts a new one. Holders of a dead
// office keep that object, and their calls go on failing with its reason; runningOffice is changed
// after a successful start.
std::shared_ptr<Office> Acquire(std::string& error)
{
    std::lock_guard lock(officeMutex);
    if (auto office = runningOffice.lock(); office && office->alive())
        return office;
    // The deleter asks the office to terminate before deleting it; the destructor alone would just
    // kill it. It may run here with officeMutex held, when Start fails, so Stop must not take that
    // mutex.
    std::shared_ptr<Office> office(new Office(), [](Office* o) {
        o->Stop();
        delete o;
    });
    if (!office->Start(error))
        return nullptr;
    runningOffice = office;
    return office;
}

// Says that the program is there and may be executed, not that it starts: that shows in Acquire.
bool Installed()
{
    return access((ProgramFolder() / "soffice.bin").c_str(), X_OK) == 0;
}

// Gives 0 both when no office was started and when the last one has ended, even if documents still
// hold the dead one.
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

// Affects the next start and the next test of Installed. An office already running is left as it
// is.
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

// An unreadable or empty file gives no bytes and so Other, and a file shorter than a signature
// cannot match it. The XML test wants the declaration at the very first byte: blanks before it
// make the file Other.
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

// Catches files the office reads with another filter than their content calls for. Example: a
// cut-off .xlsx begins like a zip archive, the office falls back to its text filter, that name is
// not in the Zip list, and Load refuses the file.
bool FilterFits(Container container, const std::string& filter)
{
    switch (container) {
    case Container::Ole2:
        // rfind with position 0 is a test for a prefix, so the Excel filters for the various
        // binary versions and their templates pass without being listed.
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

// The office counts rows and columns from 0 and Rect from 1, both with the end included: rows 0 to
// 9 become 1 to 10. The sheet's number in the address is dropped, so the caller has to know which
// sheet it asked.
Rect RectOf(const table::CellRangeAddress& address)
{
    return Rect{static_cast<std::uint32_t>(address.StartRow) + 1,
                static_cast<std::uint32_t>(address.StartColumn) + 1,
                static_cast<std::uint32_t>(address.EndRow) + 1,
                static_cast<std::uint32_t>(address.EndColumn) + 1};
}

} // namespace

// What is kept of one loaded workbook, with the helpers that talk UNO. Those that reach the office
// let its exceptions out, so they are to be used within Office::Call, which turns them into a
// result and a reason.
struct DocumentState
{
    // Keeps the office running as long as the workbook exists. Declared first and so destroyed
    // last, after the references below that lead into that office.
    std::shared_ptr<Office> office;
    Reference<lang::XComponent> component;
    Reference<util::XNumberFormats> formats;
    // Filled once by Load, in the office's order, together with names. The index of an entry is
    // also the sheet number that Address gives the formula parser, so neither list may be sorted
    // or filtered.
    std::vector<Reference<sheet::XSpreadsheet>> sheets;
    std::vector<std::u16string> names;
    // The filter the office chose when loading, reused by StoreTo so that the file keeps its
    // format.
    OUString filter;
    double dateOffset = 0; // automation date minus the office's serial
    bool readOnly = false;
    // Answers of ShownFor by number format key, so that a key is looked up in the office once per
    // document.
    std::map<sal_Int32, Shown> shownByKey;
    // Locked but within a step: what is changed outside the steps is not recorded.
    Reference<document::XUndoManager> undo;
    // Mirrors the one lock this class holds. The office counts nested locks, so a second lock()
    // would need a second unlock() before anything is recorded again.
    bool undoLocked = false;
    bool inUndoStep = false;
    OUString stepTitle;
    // Counts up with each new step and is not reset, not even when steps are forgotten, so that no
    // two steps of a document share a title.
    std::uint64_t lastStep = 0;
    // The titles of the recorded steps the office holds, the oldest first: a step is undone
    // only while the office's last undo action is it.
    std::vector<OUString> undoSteps;
    Reference<sheet::XFormulaParser> parser;
    sal_Int32 badOpCode = -1;    // a name the parser does not know, kept as written
    sal_Int32 matRefOpCode = -1; // a cell of an array formula other than its first
    Sequence<OUString> formatNames;

    // Turns 1-based numbers into the office's 0-based ones: row 5, column 2 becomes row 4, column
    // 1. Row and column must be at least 1, as 0 would come out as -1.
    table::CellAddress Address(std::size_t sheet, std::uint32_t row, std::uint32_t column) const
    {
        return table::CellAddress(static_cast<sal_Int16>(sheet), static_cast<sal_Int32>(column - 1),
                                  static_cast<sal_Int32>(row - 1));
    }

    // UNO takes the column before the row, the reverse of this code's own order. A sheet index out
    // of range throws here, on this side; a cell outside the sheet makes the office throw.
    Reference<table::XCell> Cell(std::size_t sheet, std::uint32_t row, std::uint32_t column) const
    {
        return sheets.at(sheet)->getCellByPosition(static_cast<sal_Int32>(column - 1),
                                                   static_cast<sal_Int32>(row - 1));
    }

    // Formulas as a spreadsheet shows them: A1 references with "!" after the sheet, English
    // function names and numbers, whatever the office's own locale and settings.
    const Reference<sheet::XFormulaParser>& Parser()
    {
        // Built on first need, as a workbook whose formulas are not read or written does not need
        // it. The finished parser is stored in the last step, so a failure halfway leaves the
        // member empty and the next call starts afresh.
        if (parser.is())
            return parser;
        // The document itself is the factory: the parser made by it knows this workbook's sheets
        // and names.
        Reference<lang::XMultiServiceFactory> factory(component, UNO_QUERY_THROW);
        Reference<sheet::XFormulaParser> made(
            factory->createInstance("com.sun.star.sheet.FormulaParser"), UNO_QUERY_THROW);
        Reference<sheet::XFormulaOpCodeMapper> mapper(
            factory->createInstance("com.sun.star.sheet.FormulaOpCodeMapper"), UNO_QUERY_THROW);
        Reference<beans::XPropertySet> settings(made, UNO_QUERY_THROW);
        settings->setPropertyValue("FormulaConvention", Any(sheet::AddressConvention::XL_A1));
        settings->setPropertyValue("OpCodeMap", Any(mapper->getAvailableMappings(
                                                    sheet::FormulaLanguage::XL_ENGLISH,
                                                    sheet::FormulaMapGroup::ALL_EXCEPT_SPECIAL)));
        settings->setPropertyValue("CompileEnglish", Any(true));
        const Sequence<sheet::FormulaOpCodeMapEntry> special = mapper->getAvailableMappings(
            sheet::FormulaLanguage::XL_ENGLISH, sheet::FormulaMapGroup::SPECIAL);
        // The special tokens stand at fixed places of this table. A table too short for the
        // MAT_REF entry leaves both codes at -1, their initial value.
        if (special.getLength() > sheet::FormulaMapGroupSpecialOffset::MAT_REF) {
            badOpCode = special[sheet::FormulaMapGroupSpecialOffset::BAD].Token.OpCode;
            matRefOpCode = special[sheet::FormulaMapGroupSpecialOffset::MAT_REF].Token.OpCode;
        }
        parser = made;
        return parser;
    }

    // A cell's formula in the spreadsheet's language, or nothing. The cells of an array formula
    // give the array's; a reference to deleted cells is "#REF!", as a spreadsheet shows it (the
    // office's own printer gives the cell it named before).
    std::optional<OUString> PrintFormula(std::size_t sheet, std::uint32_t row, std::uint32_t column)
    {
        Reference<table::XCell> cell = Cell(sheet, row, column);
        if (cell->getType() != table::CellContentType_FORMULA)
            return std::nullopt;
        // Has to come before the comparison below, because matRefOpCode is -1 until Parser() has
        // run once.
        const Reference<sheet::XFormulaParser>& printer = Parser();
        Sequence<sheet::FormulaToken> tokens =
            Reference<sheet::XFormulaTokens>(cell, UNO_QUERY_THROW)->getTokens();
        // A cell inside an array formula holds a single token that points to the array, not the
        // formula. The cursor grows from this cell to the whole array, whose first cell has the
        // real tokens.
        if (tokens.getLength() == 1 && tokens[0].OpCode == matRefOpCode) {
            Reference<sheet::XSheetCellCursor> cursor =
                sheets.at(sheet)->createCursorByRange(Reference<sheet::XSheetCellRange>(
                    Range(sheet, Rect{row, column, row, column}), UNO_QUERY_THROW));
            cursor->collapseToCurrentArray();
            const table::CellRangeAddress array =
                Reference<sheet::XCellRangeAddressable>(cursor, UNO_QUERY_THROW)->getRangeAddress();
            // The asked position moves to the array's first cell, because relative references are
            // printed from the address given at the end. Example: for D4 in an array over D2:D5
            // the tokens of D2 are printed as seen from D2.
            row = static_cast<std::uint32_t>(array.StartRow) + 1;
            column = static_cast<std::uint32_t>(array.StartColumn) + 1;
            tokens = Reference<sheet::XFormulaTokens>(Cell(sheet, row, column), UNO_QUERY_THROW)
                         ->getTokens();
        }
        constexpr sal_Int32 kDeleted = sheet::ReferenceFlags::COLUMN_DELETED |
                                       sheet::ReferenceFlags::ROW_DELETED |
                                       sheet::ReferenceFlags::SHEET_DELETED;
        // getArray gives this sequence an array of its own to write to, so the change is made to
        // the copy held here and not to the cell, which would need setTokens.
        sheet::FormulaToken* const all = tokens.getArray();
        for (sal_Int32 t = 0; t < tokens.getLength(); ++t) {
            sheet::FormulaToken& token = all[t];
            sheet::SingleReference single;
            sheet::ComplexReference area;
            // A token's data is a single cell, an area or something else, and the extraction that
            // fits decides. For an area one deleted end is enough.
            const bool deleted = ((token.Data >>= single) && (single.Flags & kDeleted)) ||
                                 ((token.Data >>= area) &&
                                  ((area.Reference1.Flags | area.Reference2.Flags) & kDeleted));
            if (deleted) {
                // Swapped for the token of an unknown name, which the printer writes out as it
                // stands. Example: after row 7 was deleted, A1+B7 prints as "A1+#REF!".
                token.OpCode = badOpCode;
                token.Data <<= OUString("#REF!");
            }
        }
        return printer->printFormula(tokens, Address(sheet, row, column));
    }

    // The formula read in the spreadsheet's language; "#REF!" names deleted cells again.
    Sequence<sheet::FormulaToken> ParseFormula(std::size_t sheet, std::uint32_t row,
                                               std::uint32_t column, std::u16string_view text)
    {
        // Expects the text without its leading "=", which WriteFormula removes. The address is
        // that of the cell to be written, since relative references are stored as distances from
        // it.
        Sequence<sheet::FormulaToken> tokens =
            Parser()->parseFormula(Ou(text), Address(sheet, row, column));
        sheet::FormulaToken* const all = tokens.getArray();
        for (sal_Int32 t = 0; t < tokens.getLength(); ++t) {
            sheet::FormulaToken& token = all[t];
            OUString name;
            // The reverse of what PrintFormula does, so that a formula read and written back keeps
            // its deleted references. Without it the cell would hold an unknown name that happens
            // to be spelled "#REF!".
            if (token.OpCode == badOpCode && (token.Data >>= name) &&
                name.equalsIgnoreAsciiCase("#REF!")) {
                sheet::SingleReference gone;
                gone.Flags =
                    sheet::ReferenceFlags::COLUMN_RELATIVE | sheet::ReferenceFlags::ROW_RELATIVE |
                    sheet::ReferenceFlags::COLUMN_DELETED | sheet::ReferenceFlags::ROW_DELETED;
                token.OpCode = 0; // a reference's push
                token.Data <<= gone;
            }
        }
        return tokens;
    }

    // What makes up a cell's format: every property it lets be set but its content, and what
    // is not kept in the cell (validations, conditional formats: objects of their own).
    const Sequence<OUString>& FormatNames(const Reference<beans::XPropertySet>& cell)
    {
        // Taken from the first cell asked about and kept for the document, so that the lists of
        // values ExtendFormats compares are in the same order for its cells.
        if (formatNames.hasElements())
            return formatNames;
        std::vector<OUString> names;
        for (const beans::Property& property : cell->getPropertySetInfo()->getProperties()) {
            // Read-only properties could not be set on the target cell, and properties that hold
            // an interface stand for objects, not plain values to compare and copy. FormulaLocal
            // is content, so copying it would overwrite what the cell holds.
            if ((property.Attributes & beans::PropertyAttribute::READONLY) ||
                property.Type.getTypeClass() == uno::TypeClass_INTERFACE ||
                property.Name == "FormulaLocal" || property.Name == "FormatID" ||
                property.Name.startsWith("Chart") || property.Name.startsWith("Validation") ||
                property.Name.startsWith("ConditionalFormat"))
                continue;
            names.push_back(property.Name);
        }
        formatNames = Sequence<OUString>(names.data(), static_cast<sal_Int32>(names.size()));
        return formatNames;
    }

    // Does nothing when the lock is already held, so that callers can ask for the locked state
    // without upsetting the count of locks.
    void LockUndo()
    {
        if (!undoLocked) {
            undo->lock();
            undoLocked = true;
        }
    }

    Reference<table::XCellRange> Range(std::size_t sheet, const Rect& r) const
    {
        return sheets.at(sheet)->getCellRangeByPosition(
            static_cast<sal_Int32>(r.firstColumn - 1), static_cast<sal_Int32>(r.firstRow - 1),
            static_cast<sal_Int32>(r.lastColumn - 1), static_cast<sal_Int32>(r.lastRow - 1));
    }

    Shown ShownFor(sal_Int32 key)
    {
        // A lookup takes several trips to the office, while a sheet tends to use few formats, so
        // known keys are answered here.
        auto found = shownByKey.find(key);
        if (found != shownByKey.end())
            return found->second;
        Shown shown = Shown::Number;
        sal_Int16 type = 0;
        Reference<beans::XPropertySet> format = formats->getByKey(key);
        if (format.is() && (format->getPropertyValue("Type") >>= type)) {
            // Type is a set of bits, and a format defined by a user carries a further bit beside
            // its kind, so the bits are tested and not compared as a whole. A date with a time
            // counts as Date. A key without a format stays Number.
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
        // Fetches the values of the whole range in one transfer, then asks singly for the cells
        // that came back as errors, and last marks dates and booleans by format. The order matters
        // in that block.cells and block.shown are sized before the later parts write into them.
        Reference<table::XCellRange> range = Range(sheet, rect);
        const Sequence<Sequence<Any>> data =
            Reference<sheet::XCellRangeData>(range, UNO_QUERY_THROW)->getDataArray();
        block.rect = rect;
        // The count is widened before multiplying, so that a large block does not overflow 32
        // bits. Cells start as Empty, which is what those without a value stay.
        block.cells.assign(std::size_t(rect.Rows()) * rect.Columns(), CellValue());
        block.shown.assign(block.cells.size(), Shown::Number);
        std::vector<std::pair<sal_Int32, sal_Int32>> errors;
        for (sal_Int32 i = 0; i < data.getLength() && i < sal_Int32(rect.Rows()); ++i) {
            const Sequence<Any>& row = data[i];
            for (sal_Int32 j = 0; j < row.getLength() && j < sal_Int32(rect.Columns()); ++j) {
                // Row by row: for B3:D5, three columns wide, the cell at i = 1 and j = 2 is entry
                // 1 * 3 + 2 = 5, which is D4.
                CellValue& cell = block.cells[std::size_t(i) * rect.Columns() + j];
                double number = 0;
                OUString text;
                if (row[j] >>= number) {
                    cell.kind = CellValue::Kind::Number;
                    cell.number = number;
                } else if (row[j] >>= text) {
                    // The office gives an empty cell as an empty text, and a formula resulting in
                    // "" looks the same, so both stay Empty.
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
            // Positions here count from the range's first cell, not from the sheet's, and the
            // column comes first: hence j before i without adding the rectangle's start.
            Reference<table::XCell> cell = range->getCellByPosition(j, i);
            CellValue& value = block.cells[std::size_t(i) * rect.Columns() + j];
            value.kind = CellValue::Kind::Error;
            value.text = U16(Reference<text::XText>(cell, UNO_QUERY_THROW)->getString());
        }
        // Number is left out because the vector was filled with it, which saves walking over the
        // cells of the most usual kind.
        FillByFormat(range, rect, block.shown,
                     [&](const Reference<beans::XPropertySet>&, sal_Int32 key) {
                         const Shown shown = ShownFor(key);
                         return shown == Shown::Number ? std::nullopt : std::optional(shown);
                     });
    }

    // For each group of cells the office formats alike within rect, what value(group, its
    // number format) gives its cells in cells (row-major over rect); nothing leaves them.
    template <typename T, typename Value>
    static void FillByFormat(const Reference<table::XCellRange>& range, const Rect& rect,
                             std::vector<T>& cells, Value value)
    {
        // Asks by group instead of by cell, so the trips to the office grow with the number of
        // distinct formats and not with the size of the block.
        const Reference<container::XIndexAccess> groups =
            Reference<sheet::XUniqueCellFormatRangesSupplier>(range, UNO_QUERY_THROW)
                ->getUniqueCellFormatRanges();
        for (sal_Int32 g = 0; g < groups->getCount(); ++g) {
            Reference<beans::XPropertySet> group(groups->getByIndex(g), UNO_QUERY_THROW);
            sal_Int32 key = 0;
            group->getPropertyValue("NumberFormat") >>= key;
            const std::optional<T> taken = value(group, key);
            if (!taken)
                continue;
            Reference<sheet::XSheetCellRanges> ranges(group, UNO_QUERY_THROW);
            for (const auto& address : ranges->getRangeAddresses()) {
                const Rect part = RectOf(address);
                // Each part is clipped to rect, which keeps the index within the vector. Example:
                // with rect starting at B3 and three columns wide, C4 gives (4 - 3) * 3 + (3 - 2)
                // = 4.
                for (std::uint32_t r = std::max(part.firstRow, rect.firstRow);
                     r <= std::min(part.lastRow, rect.lastRow); ++r) {
                    for (std::uint32_t c = std::max(part.firstColumn, rect.firstColumn);
                         c <= std::min(part.lastColumn, rect.lastColumn); ++c)
                        cells[std::size_t(r - rect.firstRow) * rect.Columns() +
                              (c - rect.firstColumn)] = *taken;
                }
            }
        }
    }

    void Formulas(std::size_t sheet, const Rect& within, std::vector<Rect>& formulas)
    {
        // Emptied first, so that no rectangles of an earlier call remain when nothing is found.
        // The results are in sheet coordinates, not counted from within.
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

// The office.h interface over one DocumentState. Methods that need the office run in Office::Call
// and so report a dead or hung office by returning false; names, date offset, read-only state and
// the number of steps are answered from what is already held here.
class UnoDocument final : public OfficeDocument
{
public:
    static std::unique_ptr<OfficeDocument> Load(const std::shared_ptr<Office>& office,
                                                const std::filesystem::path& path,
                                                bool readOnlyIfLocked, std::string& error,
                                                bool* locked);
    // Closes the workbook while impl_ still holds the office. impl_ goes afterwards, and with it
    // possibly the last reference that keeps the office running.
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
    bool WriteCells(std::size_t sheet, const std::vector<CellWrite>& writes,
                    std::string& error) override;
    bool StoreTo(const std::filesystem::path& target, std::string& error) override;
    bool DeleteRows(std::size_t sheet, std::uint32_t row, std::uint32_t count,
                    std::string& error) override;
    bool InsertRows(std::size_t sheet, std::uint32_t row, std::uint32_t count,
                    std::string& error) override;
    bool ReadFormula(std::size_t sheet, std::uint32_t row, std::uint32_t column,
                     std::u16string& formula, std::string& error) override;
    bool WriteFormula(std::size_t sheet, std::uint32_t row, std::uint32_t column,
                      std::u16string_view formula, std::string& error) override;
    bool ExtendFormats(std::size_t sheet,
                       const std::vector<std::pair<std::uint32_t, std::uint32_t>>& cells,
                       std::vector<bool>& copied, std::string& error) override;
    bool BeginUndoStep(std::string& error) override;
    bool EndUndoStep(bool& recorded, std::string& error) override;
    bool UndoStep(std::string& error) override;
    std::size_t HeldUndoSteps() const override { return impl_->undoSteps.size(); }
    bool ForgetUndoSteps(std::string& error) override;
    bool ReanchorComments(std::size_t sheet, std::string& error) override;
    bool Describe(const Rect& rect, std::u16string& text, std::string& error) override;
    void Close() override;

private:
    bool MoveRows(std::size_t sheet, std::uint32_t row, std::uint32_t count, bool insert,
                  std::string& error);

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
    // Load fills this state within one Call, then checks it outside: first that something was
    // loaded, then that the filter fits the file's content, and last that it has sheets.
    auto impl = std::make_unique<DocumentState>();
    impl->office = office;
    const Container container = SniffContainer(path);
    // Held by this reference too, so that the reasons can still be read after the office has
    // released its own.
    rtl::Reference<InteractionHandler> handler(new InteractionHandler(readOnlyIfLocked));
    std::string refusal;
    const bool called = office->Call(error, [&] {
        // Hidden, because there is no window to show it in. Macros are barred from running, and
        // links to other files are not updated, so that loading a workbook starts no program and
        // changes no values.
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
            // A runtime error may mean that the office has gone, which Call has to find out. Other
            // exceptions are the loader's refusal: kept aside, so that the handler's more exact
            // reason can go first.
            throw;
        } catch (const uno::Exception& e) {
            refusal = Utf8(e.Message);
        }
        if (!impl->component.is())
            return;
        Reference<frame::XModel> model(impl->component, UNO_QUERY_THROW);
        // Asks the model what filter was really used. The load named none, so this is the office's
        // own choice, which is checked against the file's first bytes.
        for (const auto& arg : model->getArgs()) {
            if (arg.Name == "FilterName")
                arg.Value >>= impl->filter;
        }
        Reference<sheet::XSpreadsheetDocument> document(impl->component, UNO_QUERY);
        // A file opened as another kind of document, a text for instance, ends here with no
        // sheets. It is refused after the call, where the message is made.
        if (!document.is())
            return;
        Reference<util::XNumberFormatsSupplier> supplier(document, UNO_QUERY_THROW);
        impl->formats = supplier->getNumberFormats();
        // The order is day, month, year. This start value is kept when the document gives no date
        // of its own, and it leads to an offset of 0.
        util::Date nullDate(30, 12, 1899);
        supplier->getNumberFormatSettings()->getPropertyValue("NullDate") >>= nullDate;
        char iso[16];
        // The remainders bound the width of the numbers, so that the text fits the 16 bytes
        // whatever the document says.
        std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", int(nullDate.Year) % 10000,
                      int(nullDate.Month) % 100, int(nullDate.Day) % 100);
        // Example: a workbook that counts from 1904-01-01 gets 1462, the days from 1899-12-30, so
        // its serial 0 is 1462 in automation. A date that cannot be parsed counts as no offset.
        impl->dateOffset = cells::ParseIsoDateTime(iso).value_or(0);
        // A workbook saved with calculation off would show stale results after edits.
        Reference<sheet::XCalculatable>(document, UNO_QUERY_THROW)
            ->enableAutomaticCalculation(true);
        // Locked from the start, so that changes made outside BeginUndoStep and EndUndoStep leave
        // nothing in the office's undo list.
        impl->undo =
            Reference<document::XUndoManagerSupplier>(document, UNO_QUERY_THROW)->getUndoManager();
        impl->LockUndo();
        Reference<container::XIndexAccess> sheets(document->getSheets(), UNO_QUERY_THROW);
        for (sal_Int32 i = 0; i < sheets->getCount(); ++i) {
            Reference<sheet::XSpreadsheet> sheet(sheets->getByIndex(i), UNO_QUERY_THROW);
            impl->sheets.push_back(sheet);
            impl->names.push_back(
                U16(Reference<container::XNamed>(sheet, UNO_QUERY_THROW)->getName()));
        }
    });
    // Made before the results are looked at: each return below then destroys it, and its
    // destructor closes whatever the office did load. Returning earlier would leave a refused
    // workbook open in the office.
    std::unique_ptr<UnoDocument> document(new UnoDocument(std::move(impl)));
    if (!called)
        return nullptr;
    DocumentState& loaded = *document->impl_;
    if (!loaded.component.is()) {
        // Set just when nothing was loaded: a locked workbook opened read-only is a success and is
        // told by ReadOnly().
        if (locked)
            *locked = handler->locked();
        // The handler's reason first, as it knows what the office asked; next the loader's
        // exception; last a bare sentence when neither said anything.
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
        // The first move jumps to the start, the second stretches the cursor to the end; with
        // false in both places it would cover the last cell alone.
        area->gotoStartOfUsedArea(false);
        area->gotoEndOfUsedArea(true);
        const Rect used = RectOf(
            Reference<sheet::XCellRangeAddressable>(cursor, UNO_QUERY_THROW)->getRangeAddress());
        // The office counts formatted empty cells too; the used range is of cells with content.
        Reference<sheet::XSheetCellRanges> content =
            Reference<sheet::XCellRangesQuery>(impl_->Range(sheet, used), UNO_QUERY_THROW)
                ->queryContentCells(sheet::CellFlags::VALUE | sheet::CellFlags::DATETIME |
                                    sheet::CellFlags::STRING | sheet::CellFlags::FORMULA);
        // Grows to the smallest rectangle around the parts with content: A2:A9 and C5 together
        // give A2:C9. It stays unset when the sheet has formatted cells but no content.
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
        // An empty sheet still has its A1 read, so that block holds one valid cell; hasCells tells
        // the caller not to count it.
        Rect rect = bounds.value_or(Rect{1, 1, 1, 1});
        // A huge used area is held in part; the rest is read cell by cell.
        const std::uint64_t columns = rect.Columns();
        // Computed in 64 bits. Example: 10 columns by 1048576 rows exceed the 2097152 cells
        // allowed, so 2097152 / 10 = 209715 rows are kept. The columns are cut first, because the
        // number of rows follows from them.
        if (columns * rect.Rows() > kMaxBlockCells) {
            if (columns > kMaxBlockCells)
                rect.lastColumn = rect.firstColumn + static_cast<std::uint32_t>(kMaxBlockCells) - 1;
            const std::uint64_t rows = std::max<std::uint64_t>(1, kMaxBlockCells / rect.Columns());
            rect.lastRow = rect.firstRow + static_cast<std::uint32_t>(rows) - 1;
        }
        impl_->Read(sheet, rect, block);
        // Limited to the same, possibly shortened, rectangle as the values, so that formulas and
        // block describe the same cells.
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
    // Built before the call, so that the time it takes does not count against the watchdog. inputs
    // must hold Rows times Columns entries, and the array must have exactly the range's shape, or
    // the office refuses it.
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

bool UnoDocument::WriteCells(std::size_t sheet, const std::vector<CellWrite>& writes,
                             std::string& error)
{
    // Goes in the given order, so the later of two writes to one cell wins. A cell the office
    // refuses ends the loop, and those written before it keep their new content.
    return impl_->office->Call(error, [&] {
        for (const CellWrite& write : writes) {
            Reference<table::XCell> cell = impl_->Cell(sheet, write.row, write.column);
            if (write.input.isNumber) {
                cell->setValue(write.input.number);
            } else if (!write.input.text.empty()) {
                // As text, never read as a number or a formula.
                Reference<text::XTextRange>(cell, UNO_QUERY_THROW)->setString(Ou(write.input.text));
            } else {
                // Its content only: a comment and the format stay.
                Reference<sheet::XSheetOperation>(cell, UNO_QUERY_THROW)
                    ->clearContents(sheet::CellFlags::VALUE | sheet::CellFlags::DATETIME |
                                    sheet::CellFlags::STRING | sheet::CellFlags::FORMULA);
            }
        }
    });
}

bool UnoDocument::StoreTo(const std::filesystem::path& target, std::string& error)
{
    // storeToURL writes a copy and leaves the document tied to the file it came from; storeAsURL
    // would bind it to target.
    return impl_->office->Call(error, [&] {
        const Sequence<beans::PropertyValue> args = Properties(
            {Property("FilterName", Any(impl_->filter)), Property("Overwrite", Any(true))});
        Reference<frame::XStorable>(impl_->component, UNO_QUERY_THROW)
            ->storeToURL(FileUrl(target), args);
    });
}

bool UnoDocument::MoveRows(std::size_t sheet, std::uint32_t row, std::uint32_t count, bool insert,
                           std::string& error)
{
    // Set within the call and looked at after it: Call itself succeeds in that case, which tells
    // an operation turned down from an office that failed.
    bool refused = false;
    if (!impl_->office->Call(error, [&] {
            Reference<table::XTableRows> rows =
                Reference<table::XColumnRowRange>(impl_->sheets.at(sheet), UNO_QUERY_THROW)
                    ->getRows();
            // Caught here because a RuntimeException reaching Call counts as a possibly broken
            // connection and would make it wait up to a second for the process to end.
            try {
                if (insert)
                    rows->insertByIndex(static_cast<sal_Int32>(row - 1),
                                        static_cast<sal_Int32>(count));
                else
                    rows->removeByIndex(static_cast<sal_Int32>(row - 1),
                                        static_cast<sal_Int32>(count));
            } catch (const lang::DisposedException&) {
                // A DisposedException is also a RuntimeException, so this handler must come first.
                // Passed on, it lets Call find that the office is dead instead of reporting a mere
                // refusal.
                throw;
            } catch (const uno::RuntimeException&) {
                // The office's refusal says nothing more than that.
                refused = true;
            }
        }))
        return false;
    if (!refused)
        return true;
    // Example: row 5 with a count of 3 gives "rows 5 to 7", the last being 5 + 3 - 1.
    const std::string rows =
        count == 1 ? "row " + std::to_string(row)
                   : "rows " + std::to_string(row) + " to " + std::to_string(row + count - 1);
    error = insert ? "the office cannot insert " + std::to_string(count) +
                         (count == 1 ? " row" : " rows") + " before row " + std::to_string(row) +
                         " (it would cut an array formula, or push cells off the sheet's end)"
                   : "the office cannot delete " + rows +
                         " (it would cut an array formula, or they are past the sheet's end)";
    return false;
}

bool UnoDocument::DeleteRows(std::size_t sheet, std::uint32_t row, std::uint32_t count,
                             std::string& error)
{
    return MoveRows(sheet, row, count, false, error);
}

bool UnoDocument::InsertRows(std::size_t sheet, std::uint32_t row, std::uint32_t count,
                             std::string& error)
{
    return MoveRows(sheet, row, count, true, error);
}

bool UnoDocument::ReadFormula(std::size_t sheet, std::uint32_t row, std::uint32_t column,
                              std::u16string& formula, std::string& error)
{
    // Stays empty for a cell without a formula, and the method still returns true: an empty text
    // is an answer, not a failure.
    formula.clear();
    return impl_->office->Call(error, [&] {
        if (const std::optional<OUString> printed = impl_->PrintFormula(sheet, row, column))
            formula = u"=" + U16(*printed);
    });
}

bool UnoDocument::WriteFormula(std::size_t sheet, std::uint32_t row, std::uint32_t column,
                               std::u16string_view formula, std::string& error)
{
    // The parser takes the expression alone. One "=" is removed, so a text given without it works
    // too.
    if (!formula.empty() && formula.front() == u'=')
        formula.remove_prefix(1);
    return impl_->office->Call(error, [&] {
        Reference<sheet::XFormulaTokens>(impl_->Cell(sheet, row, column), UNO_QUERY_THROW)
            ->setTokens(impl_->ParseFormula(sheet, row, column, formula));
    });
}

bool UnoDocument::ExtendFormats(std::size_t sheet,
                                const std::vector<std::pair<std::uint32_t, std::uint32_t>>& cells,
                                std::vector<bool>& copied, std::string& error)
{
    // Sized before the call, so that copied[i] can be set within it. If the call fails partway,
    // the entries set until then tell which cells were changed.
    copied.assign(cells.size(), false);
    return impl_->office->Call(error, [&] {
        using Properties = Reference<beans::XMultiPropertySet>;
        const Reference<sheet::XSpreadsheet>& target = impl_->sheets.at(sheet);
        // A cell without a format of its own looks like the sheet's last one.
        const table::CellRangeAddress whole =
            Reference<sheet::XCellRangeAddressable>(target, UNO_QUERY_THROW)->getRangeAddress();
        // The far corner of the sheet serves as the sample of a cell nobody has formatted. Its
        // property list also gives the names compared below.
        Properties last(target->getCellByPosition(whole.EndColumn, whole.EndRow), UNO_QUERY_THROW);
        const Sequence<OUString>& names =
            impl_->FormatNames(Reference<beans::XPropertySet>(last, UNO_QUERY_THROW));
        Sequence<Any> plain = last->getPropertyValues(names);
        // A column the office never used gives no style there: the sheet's default is meant.
        for (sal_Int32 j = 0; j < names.getLength(); ++j) {
            if (names[j] == "CellStyle")
                plain.getArray()[j] <<= OUString("Default");
        }
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const auto [row, column] = cells[i];
            if (row < 2)
                continue;
            Properties cell(impl_->Cell(sheet, row, column), UNO_QUERY_THROW);
            // One property that differs from the sample means the cell has a format of its own,
            // and it is left as it is.
            if (cell->getPropertyValues(names) != plain)
                continue;
            // Read from the office at this moment, so the order of cells counts: for new rows 10
            // and 11, row 10 takes the format of row 9 and row 11 then that of row 10. Given the
            // other way round, row 11 would find row 10 still plain.
            const Sequence<Any> above =
                Properties(impl_->Cell(sheet, row - 1, column), UNO_QUERY_THROW)
                    ->getPropertyValues(names);
            std::vector<OUString> changed;
            std::vector<Any> values;
            for (sal_Int32 j = 0; j < names.getLength(); ++j) {
                // Just the properties that differ from the plain cell are set: the others are
                // equal already, and setting them would store direct formatting for nothing.
                if (above[j] != plain[j]) {
                    changed.push_back(names[j]);
                    values.push_back(above[j]);
                }
            }
            // The cell above is plain as well, so there is nothing to take over and copied[i]
            // stays false.
            if (changed.empty())
                continue;
            try {
                cell->setPropertyValues(
                    Sequence<OUString>(changed.data(), static_cast<sal_Int32>(changed.size())),
                    Sequence<Any>(values.data(), static_cast<sal_Int32>(values.size())));
                copied[i] = true;
            } catch (const lang::DisposedException&) {
                throw;
            } catch (const uno::Exception&) {
                // A format the office does not let be copied: the cell keeps its own.
            }
        }
    });
}

bool UnoDocument::BeginUndoStep(std::string& error)
{
    DocumentState& impl = *impl_;
    return impl.office->Call(error, [&] {
        // Beginning again within an open step changes nothing: what follows still belongs to the
        // step already begun.
        if (impl.inUndoStep)
            return;
        impl.stepTitle = "Velmora step " + OUString::number(sal_Int64(++impl.lastStep));
        // Unlocked before the context is entered, because a locked undo manager records nothing.
        // The flag follows at once, so that LockUndo below does take the lock again.
        if (impl.undoLocked) {
            impl.undo->unlock();
            impl.undoLocked = false;
        }
        try {
            impl.undo->enterUndoContext(impl.stepTitle);
        } catch (...) {
            // Without a context the document must not stay unlocked, or later changes would be
            // recorded one by one outside a step.
            impl.LockUndo();
            throw;
        }
        impl.inUndoStep = true;
    });
}

bool UnoDocument::EndUndoStep(bool& recorded, std::string& error)
{
    DocumentState& impl = *impl_;
    recorded = false;
    return impl.office->Call(error, [&] {
        if (impl.inUndoStep) {
            // Cleared before the office is asked, so that a failing call does not leave the step
            // marked as open and the next BeginUndoStep without effect.
            impl.inUndoStep = false;
            impl.undo->leaveUndoContext();
        }
        impl.LockUndo();
        // A step that changed nothing leaves no undo action.
        recorded =
            impl.undo->isUndoPossible() && impl.undo->getCurrentUndoActionTitle() == impl.stepTitle;
        if (!recorded)
            return;
        // Kept in step with the office's own list. When that one is full it drops its oldest
        // action, so the oldest title goes here: with 100 held, the 101st title pushes out the
        // first.
        impl.undoSteps.push_back(impl.stepTitle);
        // At least 1, whatever the office reported, so that the trimming below does not remove the
        // step just added.
        const std::size_t held = impl.office->undoSteps();
        if (impl.undoSteps.size() > held)
            impl.undoSteps.erase(impl.undoSteps.begin(),
                                 impl.undoSteps.end() - static_cast<std::ptrdiff_t>(held));
    });
}

bool UnoDocument::UndoStep(std::string& error)
{
    DocumentState& impl = *impl_;
    // Answered without the office, and before back() is used, which needs an entry.
    if (impl.undoSteps.empty()) {
        error = "the office holds no undo step";
        return false;
    }
    bool held = false;
    if (!impl.office->Call(error, [&] {
            // Undoes just when the action on top bears the title of the last recorded step.
            // Something else on top means that the lists no longer agree, and undoing would take
            // back a change that is not this step.
            held = impl.undo->isUndoPossible() &&
                   impl.undo->getCurrentUndoActionTitle() == impl.undoSteps.back();
            if (held)
                impl.undo->undo();
            // Its undo leaves the undo manager unlocked.
            if (!impl.undo->isLocked())
                impl.undo->lock();
            impl.undoLocked = true;
        }))
        return false;
    if (!held) {
        // The older steps go too: they could be reached only through the one that is missing.
        impl.undoSteps.clear();
        error = "the office no longer holds this undo step (it keeps the last " +
                std::to_string(impl.office->undoSteps()) + ")";
        return false;
    }
    // Removed after the undo has succeeded; when the call fails, the list is left as it was.
    impl.undoSteps.pop_back();
    return true;
}

bool UnoDocument::ReanchorComments(std::size_t sheet, std::string& error)
{
    return impl_->office->Call(error, [&] {
        Reference<container::XIndexAccess> notes(
            Reference<sheet::XSheetAnnotationsSupplier>(impl_->sheets.at(sheet), UNO_QUERY_THROW)
                ->getAnnotations(),
            UNO_QUERY_THROW);
        for (sal_Int32 n = 0; n < notes->getCount(); ++n) {
            Reference<sheet::XSheetAnnotation> note(notes->getByIndex(n), UNO_QUERY_THROW);
            // The comment itself is at the right cell after the undo, so its position tells where
            // the caption has to be anchored.
            const table::CellAddress at = note->getPosition();
            Reference<drawing::XShape> caption =
                Reference<sheet::XSheetAnnotationShapeSupplier>(note, UNO_QUERY_THROW)
                    ->getAnnotationShape();
            // Anchored again, the caption keeps where it stands.
            const awt::Point where = caption->getPosition();
            Reference<beans::XPropertySet>(caption, UNO_QUERY_THROW)
                ->setPropertyValue("Anchor",
                                   Any(impl_->sheets[sheet]->getCellByPosition(at.Column, at.Row)));
            // Setting the anchor may move the shape, so the place noted before is given back to
            // it.
            caption->setPosition(where);
        }
    });
}

bool UnoDocument::ForgetUndoSteps(std::string& error)
{
    // Emptied whether or not the call succeeds, so that UndoStep afterwards refuses rather than
    // undoing a step the caller meant to forget.
    impl_->undoSteps.clear();
    return impl_->office->Call(error, [&] { impl_->undo->clear(); });
}

namespace {

std::u16string Text(const Any& value)
{
    double number = 0;
    OUString text;
    bool flag = false;
    sal_Int32 integer = 0;
    if (value >>= number) {
        char buffer[32];
        // Seventeen significant digits tell two different doubles apart, so a small change of a
        // value shows: 0.1 is written as 0.10000000000000001.
        std::snprintf(buffer, sizeof buffer, "%.17g", number);
        return U16(OUString::createFromAscii(buffer));
    }
    // The quotes keep a text apart from a number that looks the same: "1" as a text, 1 as a
    // number.
    if (value >>= text)
        return u"\"" + U16(text) + u"\"";
    if (value >>= flag)
        return flag ? u"true" : u"false";
    if (value >>= integer)
        return U16(OUString::number(integer));
    return U16(value.getValueTypeName());
}

// The office's positions count from 0, CellRefText from 1.
std::u16string CellName(sal_Int32 row, sal_Int32 column)
{
    return U16(Ou(cells::CellRefText(static_cast<std::uint32_t>(row) + 1,
                                     static_cast<std::uint32_t>(column) + 1)));
}

} // namespace

bool UnoDocument::Describe(const Rect& rect, std::u16string& text, std::string& error)
{
    text.clear();
    DocumentState& impl = *impl_;
    // The whole description is made in one call and so has to be ready within one timeout; a large
    // rect over many sheets makes it longer.
    return impl.office->Call(error, [&] {
        static const char* const kShownFormat[] = {"CellStyle",    "CellBackColor", "CharColor",
                                                   "CharWeight",   "CharPosture",   "CharHeight",
                                                   "CharFontName", "CharUnderline", "HoriJustify",
                                                   "VertJustify",  "IsTextWrapped"};
        // What is written has a fixed order: sheets, within them rows, cells and comments, and
        // last the named ranges. Two descriptions can then be compared as plain text.
        for (std::size_t s = 0; s < impl.sheets.size(); ++s) {
            text += u"sheet " + impl.names[s] + u"\n";
            Reference<table::XCellRange> range = impl.Range(s, rect);
            const Sequence<Sequence<Any>> values =
                Reference<sheet::XCellRangeData>(range, UNO_QUERY_THROW)->getDataArray();
            const Sequence<Sequence<OUString>> formulas =
                Reference<sheet::XCellRangeFormula>(range, UNO_QUERY_THROW)->getFormulaArray();
            // Each cell's format, by the office's groups of cells formatted alike.
            std::vector<std::u16string> formats(std::size_t(rect.Rows()) * rect.Columns());
            DocumentState::FillByFormat(
                range, rect, formats,
                [&](const Reference<beans::XPropertySet>& group, sal_Int32 key) {
                    OUString code;
                    // The format's code is written, not its key: the key is just a number in the
                    // document's table of formats, while the code says what the format does.
                    if (Reference<beans::XPropertySet> format = impl.formats->getByKey(key);
                        format.is())
                        format->getPropertyValue("FormatString") >>= code;
                    std::u16string described = u"[" + U16(code) + u"]";
                    for (const char* name : kShownFormat)
                        described +=
                            u" " + Text(group->getPropertyValue(OUString::createFromAscii(name)));
                    return std::optional(described);
                });
            Reference<table::XTableRows> rows =
                Reference<table::XColumnRowRange>(range, UNO_QUERY_THROW)->getRows();
            for (sal_Int32 i = 0; i < values.getLength(); ++i) {
                Reference<beans::XPropertySet> row(rows->getByIndex(i), UNO_QUERY_THROW);
                // The row counted from 0 on the sheet, while i counts from the rectangle's start:
                // with firstRow 3, i = 0 gives r = 2, which is written as row 3.
                const sal_Int32 r = static_cast<sal_Int32>(rect.firstRow) - 1 + i;
                text += u"row " + U16(OUString::number(r + 1)) + u" height " +
                        Text(row->getPropertyValue("Height")) + u" visible " +
                        Text(row->getPropertyValue("IsVisible")) + u"\n";
                // Starts empty in each row, so that the first cell's format is written and a row
                // can be understood without the one before it.
                std::u16string previous;
                for (sal_Int32 j = 0; j < values[i].getLength(); ++j) {
                    const sal_Int32 c = static_cast<sal_Int32>(rect.firstColumn) - 1 + j;
                    const std::u16string& format =
                        formats[std::size_t(i) * rect.Columns() + std::size_t(j)];
                    const OUString& formula = formulas[i][j];
                    // For a constant the formula array holds its text, so a non-empty entry means
                    // content of either kind, not just a formula.
                    const bool content = !formula.isEmpty();
                    // An empty cell formatted like its left neighbour is left out, which keeps the
                    // text short: of four alike empty cells in a row the first alone is written.
                    if (!content && format == previous)
                        continue;
                    text += u" " + CellName(r, c);
                    if (content) {
                        // The type decides, not a leading "=", because a text may begin with that
                        // character too.
                        const table::CellContentType type =
                            range->getCellByPosition(j, i)->getType();
                        text += type == table::CellContentType_FORMULA
                                    ? u" formula " + U16(formula) + u" = " + Text(values[i][j])
                                    : u" " + Text(values[i][j]);
                    }
                    if (content || format != previous)
                        text += u" format " + format;
                    previous = format;
                    text += u"\n";
                }
            }
            // Comments, in the order of their cells.
            Reference<container::XIndexAccess> notes(
                Reference<sheet::XSheetAnnotationsSupplier>(impl.sheets[s], UNO_QUERY_THROW)
                    ->getAnnotations(),
                UNO_QUERY_THROW);
            // The key puts them in order of row, then column, whatever order the office lists them
            // in, so that the order alone makes no difference between two descriptions.
            std::map<std::pair<sal_Int32, sal_Int32>, std::u16string> comments;
            for (sal_Int32 n = 0; n < notes->getCount(); ++n) {
                Reference<sheet::XSheetAnnotation> note(notes->getByIndex(n), UNO_QUERY_THROW);
                const table::CellAddress at = note->getPosition();
                comments[{at.Row, at.Column}] =
                    U16(Reference<text::XTextRange>(note, UNO_QUERY_THROW)->getString()) +
                    (note->getIsVisible() ? u" (shown)" : u"");
            }
            for (const auto& [at, comment] : comments)
                text += u"comment " + CellName(at.first, at.second) + u" " + comment + u"\n";
        }
        Reference<beans::XPropertySet> document(impl.component, UNO_QUERY_THROW);
        Reference<sheet::XNamedRanges> names(document->getPropertyValue("NamedRanges"),
                                             UNO_QUERY_THROW);
        Sequence<OUString> named = names->getElementNames();
        std::vector<OUString> sorted(named.begin(), named.end());
        // Sorted for the same reason: the office's order of names is not part of the state being
        // compared.
        std::sort(sorted.begin(), sorted.end());
        for (const OUString& name : sorted) {
            Reference<sheet::XNamedRange> range(names->getByName(name), UNO_QUERY_THROW);
            text += u"name " + U16(name) + u" " + U16(range->getContent()) + u"\n";
        }
    });
}

void UnoDocument::Close()
{
    // May be called more than once: after the first time the component is empty, and the
    // destructor's call does nothing.
    if (!impl_ || !impl_->component.is())
        return;
    std::string ignored;
    // The reason is ignored, as the caller is done with the workbook. A close that takes longer
    // than five seconds still has a wide effect: Call then ends the office, along with other
    // workbooks loaded in it.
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
    // Dropped whether or not the close succeeded. With no sheets left, a later read or write fails
    // in sheets.at() and returns false.
    impl_->sheets.clear();
    impl_->formats.clear();
    impl_->component.clear();
}

} // namespace velmora::lo

// C linkage keeps the name unmangled, so that the loader finds it under kOfficeModuleSymbol, and
// default visibility exports it from the module.
extern "C" __attribute__((visibility("default"))) const velmora::lo::OfficeModule*
VelmoraOfficeModule()
{
    using namespace velmora::lo;
    // Filled by position, so the order must be that of OfficeModule's members. Static, because the
    // loader keeps the pointer for as long as the module is in use.
    static const OfficeModule module{kOfficeModuleVersion, Installed,  Acquire,  UnoDocument::Load,
                                     RunningProcess,       SetTimeout, SetFolder};
    return &module;
}
