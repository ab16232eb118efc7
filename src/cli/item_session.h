// What the main form holds for a command of velmora-cli, with messages printed as
// "CAPTION: TEXT": the session on the process-wide workbook link.
#pragma once

#include "common/messages.h"
#include "common/sanitizers.h"
#include "session/editor_session.h"
#include "workbook/hosts/libreoffice/office.h"
#include "workbook/workbook_link.h"
#include "workbook/workbook_lock.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace velmora::cli {

// The main form's state for one command; the host quits with it.
struct ItemSession
{
    ItemSession() = default;
    ~ItemSession()
    {
        // As the frame's teardown: the host quits; nothing reaches the file unsaved.
        core.link.Quit();
        WorkbookLink::DestroyInstance();
    }
    ItemSession(const ItemSession&) = delete;
    ItemSession& operator=(const ItemSession&) = delete;

    // The status of a finished command. With no office ever loaded, all the teardown has left
    // to do is give memory back, cell by cell (about 10 ms for a 3000-row sheet), which the
    // process's end does at once. An office is ended as the frame ends it; under
    // AddressSanitizer everything is freed, so that leaks are still found.
    int Finish(int status)
    {
        if (kAddressSanitizer || lo::OfficeLoaded())
            return status;
        // The one thing the process's end would not do: other programs must see the workbook
        // let go.
        ReleaseAllWorkbookLocks();
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        std::_Exit(status);
    }

    StreamMessageSink messages{std::cerr};
    EditorSession core{WorkbookLink::Instance(), messages};
    ItemEditor& items = core.items;
    ImageInfoEditor& images = core.images;
    WorkbookCommands& commands = core.commands;
};

} // namespace velmora::cli
