// Built without the office's SDK: the host is there and says why it cannot work.
#include "workbook/hosts/libreoffice/office.h"

namespace velmora::lo {

class Office
{
};

struct OfficeDocument::Impl
{
};

namespace {

std::string Missing()
{
    return std::string("the office is not installed: this Velmora was built without "
                       "LibreOffice (install the packages libreoffice-dev and ") +
           kOfficePackage + ", then build it again)";
}

} // namespace

OfficeDocument::OfficeDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
OfficeDocument::~OfficeDocument() = default;

std::unique_ptr<OfficeDocument> OfficeDocument::Load(const std::shared_ptr<Office>&,
                                                     const std::filesystem::path&, bool,
                                                     std::string& error, bool* locked)
{
    if (locked)
        *locked = false;
    error = Missing();
    return nullptr;
}

const std::vector<std::u16string>& OfficeDocument::SheetNames() const
{
    static const std::vector<std::u16string> none;
    return none;
}

double OfficeDocument::DateOffset() const
{
    return 0;
}

bool OfficeDocument::ReadOnly() const
{
    return false;
}

bool OfficeDocument::ReadUsedArea(std::size_t, Block&, bool&, std::vector<Rect>&,
                                  std::string& error)
{
    error = Missing();
    return false;
}

bool OfficeDocument::ReadBlock(std::size_t, const Rect&, Block&, std::string& error)
{
    error = Missing();
    return false;
}

bool OfficeDocument::FormulaCells(std::size_t, const Rect&, std::vector<Rect>&, std::string& error)
{
    error = Missing();
    return false;
}

bool OfficeDocument::Write(std::size_t, const Rect&, const std::vector<CellInput>&,
                           std::string& error)
{
    error = Missing();
    return false;
}

bool OfficeDocument::StoreTo(const std::filesystem::path&, std::string& error)
{
    error = Missing();
    return false;
}

void OfficeDocument::Close() {}

std::shared_ptr<Office> AcquireOffice(std::string& error)
{
    error = Missing();
    return nullptr;
}

bool OfficeInstalled()
{
    return false;
}

int RunningOfficeProcess()
{
    return 0;
}

void SetCallTimeout(std::chrono::milliseconds) {}

void SetProgramFolder(std::filesystem::path) {}

} // namespace velmora::lo
