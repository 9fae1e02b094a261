"""A headless office started with a named pipe, and the connection to it,
shared by the Calc checks and the parity measurement."""
import contextlib
import os
import signal
import subprocess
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


@contextlib.contextmanager
def running_office(profile, name):
    """A headless office on the profile URL `profile`, listening on a pipe
    named after `name` and this process; yields its component context. The
    office is asked to end when the block ends, and killed if it has not
    ended by then or the block raised."""
    pipe = "%s_%d" % (name, os.getpid())
    office = subprocess.Popen(["soffice", "--headless", "--norestore", "--nologo",
                               "-env:UserInstallation=" + profile,
                               "--accept=pipe,name=%s;urp;" % pipe], start_new_session=True)
    try:
        ctx = connect(pipe, office)
        yield ctx
        try:
            ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop",
                                                         ctx).terminate()
        except Exception:  # the bridge closes as the office ends
            pass
        office.wait(timeout=60)
    finally:
        if office.poll() is None:
            os.killpg(office.pid, signal.SIGKILL)
