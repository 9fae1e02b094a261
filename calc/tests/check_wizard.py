"""Checks that Calc describes every worksheet function as the registration
table does: its name, its help text and its argument names, as the Function
Wizard shows them, filed under Calc's "Add-In" category; and that every
argument carries the description generated for it.

    check_wizard.py PROFILE_URL FUNCTIONS_TSV WIZARD_TSV

Starts a headless office on the given user profile (where belvane.oxt is
installed), reads Calc's function descriptions through UNO and compares
them with FUNCTIONS_TSV (name, type text, category, help, argument names)
and WIZARD_TSV (function, argument, description; one line an argument).
Needs Debian's python3-uno, so it is run with /usr/bin/python3; without it
the check is skipped (exit 77), and fails in CI (CI=true).
"""
import os
import sys

try:
    import uno  # noqa: F401  (the office's Python bridge must be there)
except ImportError:
    if os.environ.get("CI") == "true":
        print("python3-uno is not installed: a missing dependency fails the run in CI")
        sys.exit(1)
    print("python3-uno is not installed: skipped")
    sys.exit(77)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from office_bridge import running_office  # noqa: E402

ADDIN_CATEGORY = 11  # com.sun.star.sheet.FunctionCategory.ADDIN




def main(argv):
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    profile, table_path, wizard_path = argv[1:]
    expected = {}
    with open(table_path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            expected[fields[0]] = {"help": fields[3], "arguments": fields[4:], "descriptions": []}
    with open(wizard_path, encoding="utf-8") as f:
        for line in f:
            function, argument, description = line.rstrip("\n").split("\t")
            expected[function]["descriptions"].append((argument, description))

    failures = []
    with running_office(profile, "belvane_wizard") as ctx:
        descriptions = ctx.ServiceManager.createInstanceWithContext(
            "com.sun.star.sheet.FunctionDescriptions", ctx)
        seen = {}
        for i in range(descriptions.getCount()):
            d = {p.Name: p.Value for p in descriptions.getByIndex(i)}
            seen[d["Name"]] = d
        for name, want in expected.items():
            got = seen.get(name)
            if got is None:
                failures.append("%s: not among Calc's functions" % name)
                continue
            if got["Description"] != want["help"]:
                failures.append("%s: help text %r, the table says %r" % (name, got["Description"], want["help"]))
            names = [a.Name for a in got["Arguments"]]
            if names != want["arguments"]:
                failures.append("%s: arguments %r, the table says %r" % (name, names, want["arguments"]))
            described = [(a.Name, a.Description) for a in got["Arguments"]]
            if described != want["descriptions"]:
                failures.append("%s: argument descriptions %r, generated %r" % (
                    name, described, want["descriptions"]))
            if any(not d for _, d in described):
                failures.append("%s: an argument without a description" % name)
            if got["Category"] != ADDIN_CATEGORY:
                failures.append("%s: category %r, not Add-In" % (name, got["Category"]))
    print("%d functions and %d argument descriptions compared with the registration table" % (
        len(expected), sum(len(w["descriptions"]) for w in expected.values())))
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
