#!/usr/bin/python3
"""A designer's LibreOffice Calc, headless: opens WORKBOOK for editing as Calc does (its lock
file and the office's own rules for it), says on standard output whether it got it for editing,
then waits for a line on standard input: "save" changes a cell and stores the workbook, anything
else (or the end of input) closes it unsaved. Every answer is one line.

calc_holder.py WORKBOOK PROFILE_FOLDER
"""
import os
import subprocess
import sys
import time

import uno
import unohelper
from com.sun.star.beans import PropertyValue
from com.sun.star.task import XInteractionHandler


class Designer(unohelper.Base, XInteractionHandler):
    """Answers the office's questions as the designer would: a workbook someone else holds is
    opened read-only (the question's "Open Read-Only"), anything else is cancelled."""

    def handle(self, request):
        approve = uno.getTypeByName("com.sun.star.task.XInteractionApprove")
        abort = uno.getTypeByName("com.sun.star.task.XInteractionAbort")
        locked = "Lock" in request.getRequest().typeName
        for wanted in ([approve] if locked else []) + [abort]:
            for continuation in request.getContinuations():
                if continuation.queryInterface(wanted):
                    continuation.select()
                    return


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def main():
    workbook = os.path.abspath(sys.argv[1])
    profile = os.path.abspath(sys.argv[2])
    pipe = "velmora-calc-holder-%d" % os.getpid()
    # Started as the user's office is, through its launcher (which also turns on the system's
    # file locking), with a profile of its own.
    office = subprocess.Popen(
        ["/usr/lib/libreoffice/program/soffice", "--headless", "--invisible", "--norestore",
         "--nologo", "--accept=pipe,name=%s;urp;" % pipe,
         "-env:UserInstallation=" + uno.systemPathToFileUrl(profile)],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext(
            "com.sun.star.bridge.UnoUrlResolver", local)
        context = None
        for _ in range(600):
            try:
                context = resolver.resolve(
                    "uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
                break
            except Exception:
                time.sleep(0.1)
        if context is None:
            print("no office", flush=True)
            return 1
        desktop = context.ServiceManager.createInstanceWithContext(
            "com.sun.star.frame.Desktop", context)
        document = desktop.loadComponentFromURL(
            uno.systemPathToFileUrl(workbook), "_blank", 0,
            (prop("Hidden", True), prop("InteractionHandler", Designer())))
        if document is None:
            print("not opened", flush=True)
            return 1
        print("read-only" if document.isReadonly() else "editing", flush=True)
        command = sys.stdin.readline().strip()
        if command == "save":
            document.Sheets.getByIndex(0).getCellByPosition(2, 3).setString("Calc's edit")
            try:
                document.store()
                print("stored", flush=True)
            except Exception as error:
                print("refused: %s" % error, flush=True)
        document.close(True)
        try:
            desktop.terminate()
        except Exception:
            pass
        office.wait(timeout=30)
        return 0
    finally:
        if office.poll() is None:
            office.kill()
            office.wait()


if __name__ == "__main__":
    sys.exit(main())
