// A workbook's tables as the diff reads them, on the process-wide link, failing the test
// when it cannot be read.
#pragma once

#include "common/messages.h"
#include "diff/workbook_tables.h"
#include "workbook/workbook_link.h"

#include <gtest/gtest.h>

namespace velmora::test {

inline diff::WorkbookTables ReadTables(MessageSink& messages, const std::filesystem::path& workbook)
{
    diff::WorkbookTables tables;
    std::string error;
    EXPECT_TRUE(diff::ReadWorkbookTables(WorkbookLink::Instance(), messages, workbook, "1", tables,
                                         error))
        << workbook << ": " << error;
    return tables;
}

} // namespace velmora::test
