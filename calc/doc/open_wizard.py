"""Opens the example workbook in a visible Calc, selects Portfolio!B2, opens
the Function Wizard on it and takes a picture of the screen.

    open_wizard.py PROFILE_URL WORKBOOK PNG

Run by screenshot.sh under Xvfb, with /usr/bin/python3 (python3-uno).
"""
import os
import signal
import subprocess
import sys
import threading
import time

import uno
from com.sun.star.connection import NoConnectException

profile, workbook, png = sys.argv[1:]
pipe = "belvane_shot_%d" % os.getpid()
office = subprocess.Popen(["soffice", "--norestore", "--nologo", "-env:UserInstallation=" + profile,
                           "--accept=pipe,name=%s;urp;" % pipe], start_new_session=True)
try:
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    for _ in range(300):
        try:
            ctx = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
            break
        except NoConnectException:
            time.sleep(0.3)
    smgr = ctx.ServiceManager
    desktop = smgr.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
    doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(os.path.abspath(workbook)), "_blank", 0, ())
    controller = doc.getCurrentController()
    frame = controller.getFrame()
    frame.getContainerWindow().setPosSize(0, 0, 1280, 800, 15)
    sheet = doc.Sheets.getByName("Portfolio")
    controller.setActiveSheet(sheet)
    controller.select(sheet.getCellRangeByName("B2"))
    dispatcher = smgr.createInstanceWithContext("com.sun.star.frame.DispatchHelper", ctx)
    # The wizard is modal: its dispatch returns only when it closes.
    threading.Thread(target=lambda: dispatcher.executeDispatch(frame, ".uno:FunctionDialog", "", 0, ()),
                     daemon=True).start()
    time.sleep(6)
    subprocess.run(["import", "-window", "root", png], check=True)
finally:
    os.killpg(office.pid, signal.SIGKILL)
    os._exit(0)
