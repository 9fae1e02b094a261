"""Checks what Calc computed for a workbook against the library itself.

    check_sheets.py WORKBOOK.fods CSV_DIR LIBRARY FUNCTIONS_TSV

WORKBOOK.fods is the flat OpenDocument file Calc converted; CSV_DIR holds
one CSV file a sheet (WORKBOOK-SHEET.csv); LIBRARY is libbelvane.so;
FUNCTIONS_TSV the registration table as the extension's generator wrote it
(name, type text, ...). Every formula cell of every sheet is evaluated here
by calling the library's exported function with the arguments the formula
gives, converted the way the Excel add-in's host converts them, and compared
with Calc's value to 1e-12 relative; in a workbook whose dates do not count
from 30 December 1899 every call must be refused instead. A sheet named "Bad inputs" also holds,
in column B, the documented result of the formula in column C (for an array,
its status cell), which Calc must show as well. Exits 1 on any difference.
"""
import csv
import ctypes
import datetime
import math
import os
import re
import struct
import sys
import xml.etree.ElementTree as ET

NS = {
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
}
T = "{%s}" % NS["table"]
O = "{%s}" % NS["office"]
RELATIVE = 1e-12
REFUSED = "Err:502"  # Calc's text for an argument the function refused
STATUS_CELL = 27
# Calc's serial numbers count days from 30 December 1899.
EPOCH = datetime.date(1899, 12, 30)


class Refused(Exception):
    """An argument the extension refuses (Calc shows Err:502)."""


class Blank:
    pass


BLANK = Blank()
MISSING = object()


# ---- the workbook ----

def column_number(letters):
    n = 0
    for ch in letters.upper():
        n = n * 26 + ord(ch) - 64
    return n - 1


def column_letters(n):
    s = ""
    n += 1
    while n:
        n, r = divmod(n - 1, 26)
        s = chr(65 + r) + s
    return s


def read_workbook(path):
    """({sheet: {(row, col): cell}}, null date), a cell being a dict with
    'value' or 'formula'."""
    root = ET.parse(path).getroot()
    null_date = EPOCH
    for setting in root.iter(T + "null-date"):
        null_date = datetime.date.fromisoformat(setting.get(T + "date-value", "1899-12-30")[:10])
    sheets = {}
    for table in root.iter(T + "table"):
        cells = {}
        r = 0
        for row in table.iter(T + "table-row"):
            rows_repeated = int(row.get(T + "number-rows-repeated", "1"))
            c = 0
            for cell in row:
                if cell.tag not in (T + "table-cell", T + "covered-table-cell"):
                    continue
                repeated = int(cell.get(T + "number-columns-repeated", "1"))
                content = read_cell(cell, null_date)
                if content is not None:
                    for k in range(repeated):
                        for j in range(rows_repeated):
                            cells[(r + j, c + k)] = content
                c += repeated
            r += rows_repeated
        sheets[table.get(T + "name")] = cells
    return sheets, null_date


def read_cell(cell, null_date):
    formula = cell.get(T + "formula")
    if formula is not None:
        return {
            "formula": formula,
            "span": (int(cell.get(T + "number-matrix-rows-spanned", "0")),
                     int(cell.get(T + "number-matrix-columns-spanned", "0"))),
        }
    kind = cell.get(O + "value-type")
    if kind in ("float", "percentage", "currency"):
        return {"value": float(cell.get(O + "value"))}
    if kind == "date":
        day = datetime.date.fromisoformat(cell.get(O + "date-value")[:10])
        return {"value": float((day - null_date).days)}
    if kind == "boolean":
        return {"value": 1.0 if cell.get(O + "boolean-value") == "true" else 0.0}
    if kind == "string":
        # The paragraphs' text only: a file Calc writes may indent them.
        paragraphs = cell.findall("{%s}p" % NS["text"])
        return {"value": "\n".join("".join(p.itertext()) for p in paragraphs)}
    return None


# ---- formulas ----

TOKEN = re.compile(r"""\s*(?:
    (?P<number>\d+(?:\.\d*)?(?:[eE][-+]?\d+)?)
  | (?P<string>"(?:[^"]|"")*")
  | (?P<ref>\[[^\]]*\])
  | (?P<name>[A-Za-z_][A-Za-z0-9_.]*)
  | (?P<op>[-+();])
)""", re.X)


def tokenize(text):
    tokens, pos = [], 0
    text = text.strip()
    while pos < len(text):
        m = TOKEN.match(text, pos)
        if not m or m.end() == pos:
            raise ValueError("cannot read formula at: " + text[pos:])
        kind = m.lastgroup
        tokens.append((kind, m.group(kind)))
        pos = m.end()
    return tokens


REF = re.compile(r"\[(?:\$?(?:'(?P<qs>[^']*)'|(?P<s>[^.\[\]':]+)))?\.\$?(?P<c1>[A-Z]+)\$?(?P<r1>\d+)"
                 r"(?::\.?\$?(?P<c2>[A-Z]+)\$?(?P<r2>\d+))?\]")


class Workbook:
    def __init__(self, sheets, null_date, library, signatures):
        self.sheets = sheets
        self.null_date = null_date
        self.library = library
        self.signatures = signatures
        self.memo = {}

    def value_of(self, sheet, row, col):
        cell = self.sheets[sheet].get((row, col))
        if cell is None:
            return BLANK
        if "formula" in cell:
            result = self.evaluate(sheet, row, col)
            if isinstance(result, list):
                return result[0][0]
            return result
        return cell["value"]

    def evaluate(self, sheet, row, col):
        key = (sheet, row, col)
        if key not in self.memo:
            formula = self.sheets[sheet][(row, col)]["formula"]
            if not formula.startswith("of:="):
                raise ValueError("not an OpenFormula formula: " + formula)
            tokens = tokenize(formula[4:])
            self.memo[key] = Parser(self, sheet, tokens).whole()
        return self.memo[key]


class Parser:
    """Reads one formula: a call of a worksheet function, DATE, a
    reference, a number or a text, with unary minus; arguments left off
    between semicolons or at the end are MISSING."""

    def __init__(self, book, sheet, tokens):
        self.book, self.sheet, self.tokens, self.i = book, sheet, tokens, 0

    def peek(self):
        return self.tokens[self.i] if self.i < len(self.tokens) else (None, None)

    def take(self):
        t = self.peek()
        self.i += 1
        return t

    def whole(self):
        value = self.expression()
        if self.i != len(self.tokens):
            raise ValueError("unexpected %r" % (self.peek(),))
        return value

    def expression(self):
        kind, text = self.take()
        if kind == "op" and text == "-":
            value = single(self.expression())
            return -value
        if kind == "number":
            return float(text)
        if kind == "string":
            return text[1:-1].replace('""', '"')
        if kind == "ref":
            return self.reference(text)
        if kind == "name":
            arguments = self.arguments()
            return self.call(text, arguments)
        raise ValueError("unexpected %r" % text)

    def arguments(self):
        if self.take() != ("op", "("):
            raise ValueError("expected (")
        args = []
        while True:
            if self.peek() in (("op", ";"), ("op", ")")):
                args.append(MISSING)
            else:
                args.append(self.expression())
            kind, text = self.take()
            if text == ")":
                break
            if text != ";":
                raise ValueError("expected ; or )")
        if args == [MISSING]:
            args = []
        return args

    def reference(self, text):
        m = REF.fullmatch(text)
        if not m:
            raise ValueError("cannot read reference " + text)
        sheet = m.group("qs") or m.group("s") or self.sheet
        r1, c1 = int(m.group("r1")) - 1, column_number(m.group("c1"))
        if not m.group("c2"):
            return self.book.value_of(sheet, r1, c1)
        r2, c2 = int(m.group("r2")) - 1, column_number(m.group("c2"))
        return [[self.book.value_of(sheet, r, c) for c in range(c1, c2 + 1)]
                for r in range(r1, r2 + 1)]

    def call(self, name, args):
        if name.upper() == "DATE":
            y, m, d = (int(single(a)) for a in args)
            return float((datetime.date(y, m, d) - self.book.null_date).days)
        short = name.split(".")[-1].upper()
        if short not in self.book.signatures:
            raise ValueError("unknown function " + name)
        if self.book.null_date != EPOCH:
            raise Refused("the document's dates do not count from 30 December 1899")
        return self.book.library.call(short, self.book.signatures[short], args)


# ---- the conversions of the Excel add-in's host ----

def single(value):
    """A number or integer argument: left off or blank is 0, a one-cell
    range its cell; text or a larger range is refused."""
    if value is MISSING or value is BLANK or value == "":
        return 0.0
    if isinstance(value, list):
        if len(value) == 1 and len(value[0]) == 1:
            return single(value[0][0])
        raise Refused("expected a single cell")
    if isinstance(value, str):
        raise Refused("text is not a number")
    return float(value)


def integer(value):
    whole = math.trunc(single(value))
    if not -32768 <= whole <= 32767:
        raise Refused("outside the 16-bit integer range")
    return whole


def block(value):
    """A range argument as (rows, columns, cells), or None when left off."""
    if value is MISSING:
        return None
    if not isinstance(value, list):
        return (1, 1, [single(value)])
    cells = []
    for row in value:
        for cell in row:
            if isinstance(cell, str) and cell != "":
                raise Refused("the range holds text")
            cells.append(single(cell))
    return (len(value), len(value[0]), cells)


class Library:
    def __init__(self, path):
        self.dll = ctypes.CDLL(path)

    def call(self, name, types, args):
        letters = types[1:]
        if len(args) > len(letters):
            raise ValueError("%s takes %d arguments" % (name, len(letters)))
        args = list(args) + [MISSING] * (len(letters) - len(args))
        c_args, keep = [], []
        for letter, value in zip(letters, args):
            if letter == "I":
                c_args.append(ctypes.c_int16(integer(value)))
            elif letter == "B":
                c_args.append(ctypes.c_double(single(value)))
            else:
                b = block(value)
                if b is None:
                    c_args.append(ctypes.c_void_p(None))
                    continue
                rows, columns, cells = b
                raw = ctypes.create_string_buffer(8 + 8 * max(1, len(cells)))
                struct.pack_into("<HH", raw, 0, rows, columns)
                struct.pack_into("<%dd" % len(cells), raw, 8, *cells)
                keep.append(raw)
                c_args.append(ctypes.cast(raw, ctypes.c_void_p))
        function = getattr(self.dll, name)
        function.restype = ctypes.c_double if types[0] == "B" else ctypes.c_void_p
        result = function(*c_args)
        if types[0] == "B":
            return result
        rows, columns = struct.unpack("<HH", ctypes.string_at(result, 4))
        cells = struct.unpack("<%dd" % (rows * columns), ctypes.string_at(result + 8, 8 * rows * columns))
        return [list(cells[r * columns:(r + 1) * columns]) for r in range(rows)]


# ---- the comparison ----

def read_csv(path):
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.reader(f))


def shown(grid, row, col):
    if row < len(grid) and col < len(grid[row]):
        return grid[row][col]
    return ""


def agrees(text, expected):
    if expected == REFUSED:
        return text == REFUSED
    try:
        if re.fullmatch(r"\d{4}-\d{2}-\d{2}", text):  # a cell formatted as a date
            got = float((datetime.date.fromisoformat(text) - EPOCH).days)
        else:
            got = float(text)
    except ValueError:
        return False
    if expected == 0:
        return got == 0
    return abs(got - expected) <= RELATIVE * abs(expected)


def main(argv):
    if len(argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    workbook, csv_dir, library_path, table_path = argv[1:]
    signatures = {}
    with open(table_path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            signatures[fields[0]] = fields[1]
    book = Workbook(*read_workbook(workbook), Library(library_path), signatures)
    stem = os.path.splitext(os.path.basename(workbook))[0]
    failures, formulas, values = [], 0, 0
    for sheet, cells in book.sheets.items():
        csv_path = os.path.join(csv_dir, "%s-%s.csv" % (stem, sheet))
        if not os.path.exists(csv_path):
            failures.append("%s: Calc wrote no %s" % (sheet, csv_path))
            continue
        grid = read_csv(csv_path)
        for (row, col), cell in sorted(cells.items()):
            if "formula" not in cell:
                continue
            formulas += 1
            where = "%s!%s%d" % (sheet, column_letters(col), row + 1)
            try:
                result = book.evaluate(sheet, row, col)
            except Refused:
                result = REFUSED
            expected = result if isinstance(result, list) else [[result]]
            for i, line in enumerate(expected):
                for j, value in enumerate(line):
                    values += 1
                    text = shown(grid, row + i, col + j)
                    if not agrees(text, value):
                        failures.append("%s%s: Calc shows %r, the library gives %r" % (
                            where, "" if (i, j) == (0, 0) else " [%d,%d]" % (i, j), text, value))
            if sheet == "Bad inputs" and col == 2:
                documented = cells.get((row, 1), {}).get("value")
                at = col + (STATUS_CELL if isinstance(result, list) else 0)
                text = shown(grid, row, at)
                if documented is None or not (text == documented if isinstance(documented, str)
                                              else agrees(text, documented)):
                    failures.append("%s: Calc shows %r, documented %r" % (where, text, documented))
                if isinstance(result, list):
                    others = [shown(grid, row, col + j) for j in range(31) if j != STATUS_CELL]
                    if any(t != "0" for t in others):
                        failures.append("%s: a failed range holds more than zeros and its status" % where)
    first = next(iter(book.sheets))
    print("%s!B2 = %s" % (first, shown(read_csv(os.path.join(csv_dir, "%s-%s.csv" % (stem, first))), 1, 1)))
    print("%d formula cells, %d values compared with the library" % (formulas, values))
    for f in failures:
        print("FAIL " + f)
    return 1 if failures or formulas == 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
