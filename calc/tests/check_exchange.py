"""Moves the example workbook between Calc and Excel's file formats in one
headless office, and checks what only the office can show.

    check_exchange.py PROFILE_URL WORK_DIR WORKBOOK.fods REGISTRATIONS_TSV
                      BLOTTER.ods BLOTTER.xlsx BELVANE

In WORK_DIR it writes, for check_sheets.py to compare with the library:
  xls-STEM.fods and its CSV files   WORKBOOK saved by Calc as .xls, reopened;
  xlsx-STEM.fods and its CSV files  WORKBOOK written as .xlsx the way Excel
                                    writes formulas (by python3-openpyxl, plain
                                    KVB_ names, array formulas), opened in Calc;
  STEM.xlsx                         WORKBOOK saved by Calc as .xlsx.
Checked here: the .xls carries the plain names and not Calc's long ones;
every name of a BELVANE function in the .xlsx Calc saved, in its formulas
and its defined names, is one the Excel add-in registers (REGISTRATIONS_TSV:
the function texts the stand-in host recorded, with their macro types);
opening the Excel-style .xlsx, shown or hidden, connects its calls and
leaves it unmodified with nothing to undo;
names that are not calls of a registered function (an unknown function, a
text, a name without a call) stay as the import left them; a date argument
given as ISO text or as text in the document's own date format gives what
the serial number gives, and other text is refused; and the bond blotter,
as .ods and as .xlsx, shows in every analytics cell and status message what
`belvane batch` (BELVANE, the tool) gives for the same rows.

Needs Debian's python3-uno and python3-openpyxl (run with /usr/bin/python3);
without them the check is skipped (exit 77).
"""
import os
import re
import subprocess
import sys

try:
    import openpyxl
    import uno
    from com.sun.star.beans import PropertyValue
except ImportError as missing:
    print("%s: skipped" % missing)
    sys.exit(77)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_sheets import read_workbook, column_letters  # noqa: E402
from office_bridge import running_office  # noqa: E402

LONG_PREFIX = "ORG.BELVANE.CALC.FUNCTIONS."
NAME_ERROR = 525  # Calc's #NAME?
REFUSED = 502     # Calc's Err:502, an argument the function refused
CSV_OPTIONS = "44,34,76,1,,0,false,true,false,false,false,-1"


def prop(name, value):
    p = PropertyValue()
    p.Name, p.Value = name, value
    return p


# ---- an .xlsx written as Excel writes it ----

REFERENCE = re.compile(r"\[\$?(?:'(?P<qs>[^']*)'|(?P<s>[^.\[\]':]+))?\.\$?(?P<c1>[A-Z]+)\$?(?P<r1>\d+)"
                       r"(?::\.?\$?(?P<c2>[A-Z]+)\$?(?P<r2>\d+))?\]")


def excel_reference(m):
    sheet = m.group("qs") or m.group("s")
    where = ""
    if sheet:
        where = ("'%s'!" % sheet) if not re.fullmatch(r"\w+", sheet) else sheet + "!"
    text = where + m.group("c1") + m.group("r1")
    if m.group("c2"):
        text += ":" + m.group("c2") + m.group("r2")
    return text


def excel_formula(open_formula):
    """'of:=ORG.BELVANE.CALC.FUNCTIONS.KVB_X([.C3];2)' -> '=KVB_X(C3,2)':
    plain function names, A1 references, commas between arguments; texts
    kept as they are."""
    body = open_formula[len("of:="):]
    out, pos = [], 0
    for m in re.finditer(r'"(?:[^"]|"")*"', body):
        out.append(convert_code(body[pos:m.start()]))
        out.append(m.group(0))
        pos = m.end()
    out.append(convert_code(body[pos:]))
    return "=" + "".join(out)


def convert_code(code):
    code = re.sub(re.escape(LONG_PREFIX), "", code, flags=re.I)
    code = REFERENCE.sub(excel_reference, code)
    return code.replace(";", ",")


def write_excel_style(fods, path):
    sheets, _ = read_workbook(fods)
    book = openpyxl.Workbook()
    book.remove(book.active)
    arrays = 0
    for name, cells in sheets.items():
        ws = book.create_sheet(name)
        for (row, col), cell in sorted(cells.items()):
            where = "%s%d" % (column_letters(col), row + 1)
            if "formula" in cell:
                ws[where] = excel_formula(cell["formula"])
                rows, cols = cell["span"]
                if rows and cols and (rows, cols) != (1, 1):
                    end = "%s%d" % (column_letters(col + cols - 1), row + rows)
                    ws.formula_attributes[where] = {"t": "array", "ref": "%s:%s" % (where, end)}
                    arrays += 1
            else:
                ws[where] = cell["value"]
    book.save(path)
    return arrays


def write_untouchable(path):
    """Formulas the repair must leave alone, each beside what it is."""
    book = openpyxl.Workbook()
    ws = book.active
    ws["A1"] = "=FOO_BAR(1)"                     # an unknown function
    ws["A2"] = '=LEN("KVB_YC_STRAIGHT(1)")'      # a text that looks like a call
    ws["A3"] = "=KVB_YC_STRAIGHT+1"              # the name, but no call
    ws["A4"] = "=1+2"
    book.save(path)


# ---- the office ----



class Session:
    def __init__(self, ctx, work):
        self.ctx, self.work = ctx, work
        self.desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)

    def url(self, name):
        return uno.systemPathToFileUrl(os.path.join(self.work, name))

    def load(self, name, hidden=True):
        # Hidden, as a conversion loads a document, or shown, as a user
        # opens it (headless, nothing appears): the load job runs for both.
        return self.desktop.loadComponentFromURL(self.url(name), "_blank", 0, (prop("Hidden", hidden),))

    def store(self, doc, name, filter_name, options=None):
        args = [prop("FilterName", filter_name)]
        if options:
            args.append(prop("FilterOptions", options))
        doc.storeToURL(self.url(name), tuple(args))

    def store_for_check(self, doc, stem):
        self.store(doc, stem + ".fods", "OpenDocument Spreadsheet Flat XML")
        self.store(doc, stem + ".csv", "Text - txt - csv (StarCalc)", CSV_OPTIONS)


def check_untouched(session, failures):
    doc = session.load("untouchable.xlsx")
    sheet = doc.Sheets.getByIndex(0)
    want = {"A1": ("foo_bar", NAME_ERROR), "A2": ('"KVB_YC_STRAIGHT(1)"', 0),
            "A3": ("kvb_yc_straight", NAME_ERROR), "A4": ("1+2", 0)}
    for where, (text, error) in want.items():
        cell = sheet.getCellRangeByName(where)
        formula = cell.getFormula()
        if text.lower() not in formula.lower() or LONG_PREFIX.lower() in formula.lower() \
                or cell.getError() != error:
            failures.append("untouchable.xlsx %s: %r, error %d after loading" % (where, formula, cell.getError()))
    if doc.isModified() or doc.UndoManager.isUndoPossible():
        failures.append("untouchable.xlsx: modified or undoable after loading, with nothing to repair")
    doc.close(True)


def check_date_text(session, failures):
    """Each call three times: dates as serial numbers, as ISO text and as
    text in the document's default date format."""
    doc = session.desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, (prop("Hidden", False),))
    sheet = doc.Sheets.getByIndex(0)
    formats = doc.NumberFormats
    locale = doc.CharLocale
    date_format = formats.getStandardFormat(2, locale)  # com.sun.star.util.NumberFormat.DATE
    formatter = session.ctx.ServiceManager.createInstanceWithContext("com.sun.star.util.NumberFormatter", session.ctx)
    formatter.attachNumberFormatsSupplier(doc)
    calls = [
        "KVB_YC_STRAIGHT(7;0;5;{0};2;6;{1};100;0)",
        "KVB_YC_STRAIGHT(18;0;5;{0};2;6;{1};100;4)",
        "KVB_YC_OMNIVAR2(8;7;99;{0};2;6;{1};100;1;4;360;;;;;;;{0})",
        "KVB_EQ_BOND_YIELD(4.5;{0};{1})",
    ]
    dates = [(36600.0, 38518.0), (36950.0, 40000.0)]  # 15 March 2000, 15 June 2005, ...
    row = 0
    for call in calls:
        for value_date, maturity in dates:
            iso = [uno_date_text(d) for d in (value_date, maturity)]
            local = [formatter.convertNumberToString(date_format, d) for d in (value_date, maturity)]
            forms = {
                "serial": ["%g" % value_date, "%g" % maturity],
                "ISO text": ['"%s"' % t for t in iso],
                "text %s" % "/".join(local): ['"%s"' % t for t in local],
                "text of the serial number": ['"%g"' % value_date, '"%g"' % maturity],
            }
            results = {}
            for form, (a, b) in forms.items():
                cell = sheet.getCellByPosition(0, row)
                row += 1
                cell.setFormula("=" + call.format(a, b))
                results[form] = (cell.getError(), cell.getValue())
            base = results["serial"]
            if base[0] != 0:
                failures.append("%s with serial dates: error %d" % (call, base[0]))
            for form, got in results.items():
                if got != base:
                    failures.append("%s, dates as %s: %r, as serial numbers %r" % (call, form, got, base))
    for text in ("not a date", "2000-13-45"):
        cell = sheet.getCellByPosition(0, row)
        row += 1
        cell.setFormula('=KVB_YC_STRAIGHT(7;0;5;"%s";2;6;38518;100;0)' % text)
        if cell.getError() != REFUSED:
            failures.append("date text %r: error %d, not refused" % (text, cell.getError()))
    doc.close(True)
    return row


CALL = re.compile(r"(?<![\w.])([A-Za-z_][\w.]*)\s*\(")


def check_saved_xlsx(path, registrations, failures):
    """Every name of a BELVANE function that Calc wrote into the .xlsx is
    registered by the Excel add-in (names compared as Excel compares them,
    without regard to case). Returns how many calls were read."""
    registered = {name.upper() for name in registrations}
    book = openpyxl.load_workbook(path)
    calls = 0
    for ws in book.worksheets:
        for row in ws.iter_rows():
            for cell in row:
                if not (isinstance(cell.value, str) and cell.value.startswith("=")):
                    continue
                code = re.sub(r'"(?:[^"]|"")*"', '""', cell.value)
                for name in CALL.findall(code):
                    if "KVB_" not in name.upper():
                        continue  # one of Excel's own functions (DATE)
                    calls += 1
                    if name.upper() not in registered:
                        failures.append("%s %s!%s calls %s, which the Excel add-in does not register" % (
                            os.path.basename(path), ws.title, cell.coordinate, name))
    for defined in book.defined_names.definedName:
        if "KVB_" in defined.name.upper() and defined.name.upper() not in registered:
            failures.append("%s defines the name %s, which the Excel add-in does not register" % (
                os.path.basename(path), defined.name))
    return calls


def serial_of(text):
    """A number as Calc wrote it into CSV, a date cell (ISO) as its serial
    number; None for a blank."""
    if text == "":
        return None
    if re.fullmatch(r"\d{4}-\d{2}-\d{2}", text):
        import datetime
        return float((datetime.date.fromisoformat(text) - datetime.date(1899, 12, 30)).days)
    return float(text)


def check_blotter(csv_path, belvane, work, failures):
    """Every analytics cell and status message of the blotter's rows against
    `belvane batch` on the same terms. Returns the number of rows."""
    import csv
    import json
    with open(csv_path, newline="", encoding="utf-8") as f:
        grid = [row for row in csv.reader(f) if any(row)]
    header = grid[0]
    status_at = header.index("status message")
    terms = header[:status_at]
    rows = grid[1:]
    batch_input = os.path.join(work, "blotter-terms.csv")
    with open(batch_input, "w", newline="", encoding="utf-8") as f:
        w = csv.writer(f)
        w.writerow(terms)
        for row in rows:
            w.writerow(row[:status_at])
    out = subprocess.run([belvane, "batch", "--format", "json", batch_input], capture_output=True, text=True)
    answers = [json.loads(line) for line in out.stdout.splitlines() if line.strip()]
    name = os.path.basename(csv_path)
    if len(answers) != len(rows):
        failures.append("%s: %d rows, belvane batch gave %d" % (name, len(rows), len(answers)))
        return len(rows)
    results = header[status_at + 1:status_at + 32]
    for row, answer in zip(rows, answers):
        where = "%s row %s" % (name, row[0])
        if row[status_at] != answer["status message"]:
            failures.append("%s: status message %r, belvane batch %r" % (where, row[status_at], answer["status message"]))
        for k, title in enumerate(results):
            want = answer[title.split(" ", 1)[1]]
            if isinstance(want, str):
                want = serial_of(want)
            got = serial_of(row[status_at + 1 + k])
            if want is None:
                want = 0.0
            if got is None or abs(got - want) > 1e-12 * max(1.0, abs(want)):
                failures.append("%s, %s: Calc shows %r, belvane batch %r" % (where, title, row[status_at + 1 + k], want))
    return len(rows)


def uno_date_text(serial):
    import datetime
    return (datetime.date(1899, 12, 30) + datetime.timedelta(days=int(serial))).isoformat()


def main(argv):
    if len(argv) != 8:
        print(__doc__, file=sys.stderr)
        return 2
    profile, work, fods, registrations_path, blotter_ods, blotter_xlsx, belvane = argv[1:]
    with open(registrations_path, encoding="utf-8") as f:
        registrations = [line.split("\t")[0] for line in f if line.strip()]
    stem = os.path.splitext(os.path.basename(fods))[0]
    arrays = write_excel_style(fods, os.path.join(work, stem + "-excel.xlsx"))
    write_untouchable(os.path.join(work, "untouchable.xlsx"))
    failures = []
    with running_office(profile, "belvane_exchange") as ctx:
        session = Session(ctx, work)
        # Calc's own workbook saved in both of Excel's formats.
        doc = session.load(os.path.basename(fods))
        session.store(doc, stem + ".xls", "MS Excel 97")
        session.store(doc, stem + ".xlsx", "Calc MS Excel 2007 XML")
        doc.close(True)
        # The .xls reopened.
        doc = session.load(stem + ".xls")
        session.store_for_check(doc, "xls-" + stem)
        doc.close(True)
        # Excel's .xlsx opened: the job connects its calls as it loads,
        # shown or hidden.
        for hidden in (False, True):
            doc = session.load(stem + "-excel.xlsx", hidden)
            how = "hidden" if hidden else "shown"
            if doc.isModified() or doc.UndoManager.isUndoPossible():
                failures.append("%s-excel.xlsx (%s): modified or undoable after loading" % (stem, how))
            first = doc.Sheets.getByIndex(0).getCellRangeByName("B2")
            if first.getError() != 0 or LONG_PREFIX.lower() not in first.getFormula().lower():
                failures.append("%s-excel.xlsx (%s): B2 is %r, error %d" % (
                    stem, how, first.getFormula(), first.getError()))
            if hidden:
                session.store_for_check(doc, "xlsx-" + stem)
            doc.close(True)
        # The blotter in both forms, each as a conversion loads it.
        for path, stem_of in ((blotter_ods, "blotter-ods"), (blotter_xlsx, "blotter-xlsx")):
            doc = session.load(os.path.basename(path))
            session.store(doc, stem_of + ".csv", "Text - txt - csv (StarCalc)", CSV_OPTIONS)
            doc.close(True)
        check_untouched(session, failures)
        dated = check_date_text(session, failures)

    with open(os.path.join(work, stem + ".xls"), "rb") as f:
        xls = f.read()
    if b"org.belvane" in xls.lower() or not re.search(rb"KVB_YC_STRAIGHT|K\0V\0B\0_\0Y\0C\0_\0S\0T\0R\0A\0I\0G\0H\0T", xls):
        failures.append("%s.xls does not name the calls as Excel does (KVB_YC_STRAIGHT)" % stem)
    calls = check_saved_xlsx(os.path.join(work, stem + ".xlsx"), registrations, failures)
    blotter_rows = [check_blotter(os.path.join(work, "%s-Blotter.csv" % form), belvane, work, failures)
                    for form in ("blotter-ods", "blotter-xlsx")]
    print("%s.xls written and reopened; %s-excel.xlsx written with %d array formulas and opened; "
          "%d calls in Calc's %s.xlsx checked against %d registered names; %d date-text calls "
          "compared; the blotter's %d and %d rows compared with belvane batch" % (
              stem, stem, arrays, calls, stem, len(registrations), dated, *blotter_rows))
    for f in failures:
        print("FAIL " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
