"""Runs pytest for CTest so that no test passes by being skipped.

    python3 run_pytest.py PYTEST-ARGUMENTS...

pytest's own result, except when it would pass with a test (or a whole
file) skipped: then the reasons are printed and the exit code is 77, which
CTest reports as Skipped, or 1 in CI (CI=true), where every dependency must
be present. A run that collects no test at all fails.
"""
import os
import sys

import pytest

SKIPPED = 77


class SkipRecorder:
    """Collects the reason of every skipped test and skipped file."""

    def __init__(self):
        self.reasons = []

    def _record(self, report):
        if report.skipped:
            reason = report.longrepr[2] if isinstance(report.longrepr, tuple) else str(report.longrepr)
            self.reasons.append(f"{report.nodeid}: {reason}")

    def pytest_runtest_logreport(self, report):
        self._record(report)

    def pytest_collectreport(self, report):
        self._record(report)


def main(arguments):
    recorder = SkipRecorder()
    code = pytest.main(arguments, plugins=[recorder])
    if code == pytest.ExitCode.NO_TESTS_COLLECTED and not recorder.reasons:
        print("no test collected")
        return 1
    if code not in (pytest.ExitCode.OK, pytest.ExitCode.NO_TESTS_COLLECTED) or not recorder.reasons:
        return int(code)
    for reason in recorder.reasons:
        print("skipped:", reason)
    if os.environ.get("CI") == "true":
        print("a skipped test fails the run in CI")
        return 1
    return SKIPPED


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
