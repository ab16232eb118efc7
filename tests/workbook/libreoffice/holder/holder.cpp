// A Velmora that opens a workbook in the office, says which process the office is, and waits
// to be killed.
#include "common/text.h"
#include "workbook/hosts/engines/workbook_engines.h"
#include "workbook/hosts/libreoffice/office.h"
#include "workbook/workbook_link.h"

#include <fstream>

#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    velmora::RegisterWorkbookHosts();
    velmora::WorkbookLink& link = velmora::WorkbookLink::Instance();
    if (!link.Open(velmora::FromUtf8(argv[1])))
        return 1;
    std::ofstream(argv[2]) << velmora::lo::RunningOfficeProcess() << '\n';
    for (;;)
        pause();
}
