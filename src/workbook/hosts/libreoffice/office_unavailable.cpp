// Built without the office's SDK: the host is there and says why it cannot work.
#include "workbook/hosts/libreoffice/office.h"

namespace velmora::lo {

namespace {

// One text for both Load and AcquireOffice, so the user reads the same reason whichever is called
// first.
std::string Missing()
{
    return std::string("the office is not installed: this Velmora was built without "
                       "LibreOffice (install the packages libreoffice-dev and ") +
           kOfficePackage + ", then build it again)";
}

} // namespace

// Keeps the contract of the real Load: locked is cleared, the reason is set and null is returned,
// so callers need no case for this build.
std::unique_ptr<OfficeDocument> OfficeDocument::Load(const std::shared_ptr<Office>&,
                                                     const std::filesystem::path&, bool,
                                                     std::string& error, bool* locked)
{
    if (locked)
        *locked = false;
    error = Missing();
    return nullptr;
}

std::shared_ptr<Office> AcquireOffice(std::string& error)
{
    error = Missing();
    return nullptr;
}

bool OfficeInstalled()
{
    return false;
}

bool OfficeLoaded()
{
    return false;
}

int RunningOfficeProcess()
{
    return 0;
}

// No office can run here, so there is nothing the setting could change.
void SetCallTimeout(std::chrono::milliseconds) {}

void SetProgramFolder(std::filesystem::path) {}

} // namespace velmora::lo
