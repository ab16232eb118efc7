// One office for every case of a test program that links this file: started before the
// first, ended after the last. Without an office the whole program fails, so that a machine
// without it never passes quietly.
#include "workbook/hosts/libreoffice/office.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace velmora::test {

namespace {

class OfficeEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(lo::OfficeInstalled())
            << "LibreOffice is not installed: install libreoffice-calc-nogui (scripts/test does)";
        std::string error;
        office_ = lo::AcquireOffice(error);
        ASSERT_TRUE(office_) << error;
    }
    void TearDown() override { office_.reset(); }

private:
    std::shared_ptr<lo::Office> office_;
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new OfficeEnvironment());

} // namespace

} // namespace velmora::test
