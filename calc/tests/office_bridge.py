"""The connection to a headless office started with a named pipe, shared by
the Calc checks and the parity measurement."""
import time

import uno
from com.sun.star.connection import NoConnectException


def connect(pipe, office, seconds=90):
    """The component context of the office listening on `pipe`, once it
    answers; raises when the office process `office` has ended or the
    office has not answered within `seconds`."""
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext(
        "com.sun.star.bridge.UnoUrlResolver", local)
    deadline = time.monotonic() + seconds
    while True:
        try:
            return resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
        except NoConnectException:
            if office.poll() is not None or time.monotonic() > deadline:
                raise
            time.sleep(0.3)
