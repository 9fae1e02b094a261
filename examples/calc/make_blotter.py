"""Writes the bond blotter, examples/blotter.xlsx, as Excel writes its
formulas (plain function names, array formulas), with Debian's
python3-openpyxl. make_blotter.sh turns it into examples/calc/blotter.ods
in Calc.

    make_blotter.py PORTFOLIO_CSV BELVANE STATUS_TSV WIZARD_TSV CODES_TSV OUT_XLSX

One row a bond of PORTFOLIO_CSV (its unreadable rows left out), its terms
in the columns KVB_YC_OMN2_RANGE takes them in, then the status message
and the 31 results of KVB_YC_OMN2_RANGE as an array formula. Every text is
taken from the project's own tables: the result names from `belvane batch`
(BELVANE is the tool), the status messages from STATUS_TSV (the catalogue as
belvane_status_table prints it), each column's input help from WIZARD_TSV
and the drop-down codes from CODES_TSV (both written by
belvane_calc_generate).
"""
import csv
import datetime
import subprocess
import sys

import openpyxl
from openpyxl.styles import Font
from openpyxl.utils import get_column_letter
from openpyxl.worksheet.datavalidation import DataValidation

FUNCTION = "KVB_YC_OMN2_RANGE"
RESULT_CELLS = 31
STATUS_CELL = 27
DATE_RESULTS = (18, 19, 26)
DATE_FORMAT = "yyyy-mm-dd"


def read_tsv(path):
    with open(path, encoding="utf-8") as f:
        return [line.rstrip("\n").split("\t") for line in f if line.strip()]


def is_date_column(name):
    return name.upper().endswith("DATE")


def main(argv):
    if len(argv) != 7:
        print(__doc__, file=sys.stderr)
        return 2
    portfolio, belvane, status_path, wizard_path, codes_path, out = argv[1:]
    with open(portfolio, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    header, bonds = rows[0], rows[1:]
    batch = subprocess.run([belvane, "batch", portfolio], capture_output=True, text=True)
    batch_header = next(csv.reader(batch.stdout.splitlines()))
    results = batch_header[len(header):len(header) + RESULT_CELLS]
    assert len(results) == RESULT_CELLS and batch_header[-1] == "status message"
    help_text = {arg: text for function, arg, text in read_tsv(wizard_path) if function == FUNCTION}
    codes = {}
    for argument, code, _ in read_tsv(codes_path):
        if code.lstrip("-").isdigit():
            codes.setdefault(argument, []).append(code)
    statuses = read_tsv(status_path)

    book = openpyxl.Workbook()
    ws = book.active
    ws.title = "Blotter"
    terms = header[1:]  # every column but the ID, in the function's order
    status_column = len(header) + 1
    first_result = status_column + 1
    titles = header + ["status message"] + ["%d %s" % (i, name) for i, name in enumerate(results)]
    for c, title in enumerate(titles, start=1):
        cell = ws.cell(row=1, column=c, value=title)
        cell.font = Font(bold=True)
    ws.freeze_panes = "B2"

    def letter(c):
        return get_column_letter(c)

    status_letter = letter(first_result + STATUS_CELL)
    last_status_row = len(statuses) + 1
    r = 1
    for bond in bonds:
        try:
            values = []
            for name, text in zip(header, bond):
                if text == "":
                    values.append(None)
                elif name == "ID":
                    values.append(text)
                elif is_date_column(name):
                    values.append(datetime.date.fromisoformat(text))
                else:
                    values.append(float(text))
        except ValueError:
            continue  # a row the sheet could not hold either (an impossible date)
        r += 1
        for c, value in enumerate(values, start=1):
            cell = ws.cell(row=r, column=c, value=value)
            if is_date_column(header[c - 1]):
                cell.number_format = DATE_FORMAT
        args = ",".join("%s%d" % (letter(c), r) for c in range(2, len(header) + 1))
        origin = "%s%d" % (letter(first_result), r)
        ws[origin] = "=%s(%s)" % (FUNCTION, args)
        ws.formula_attributes[origin] = {
            "t": "array", "ref": "%s:%s%d" % (origin, letter(first_result + RESULT_CELLS - 1), r)}
        for cell_index in DATE_RESULTS:
            ws.cell(row=r, column=first_result + cell_index).number_format = DATE_FORMAT
        ws.cell(row=r, column=status_column, value=(
            '=IF(%s%d=0,"OK",IFERROR(VLOOKUP(%s%d,Status!$A$2:$B$%d,2,0),%s%d&" Unknown Error"))' % (
                status_letter, r, status_letter, r, last_status_row, status_letter, r)))
    last_row = max(r, 2) + 200  # room below for more bonds, with the same help and lists

    # Every term column explains itself when selected; the coded ones offer
    # their codes (other values stay possible, with a warning).
    for c, name in enumerate(terms, start=2):
        where = "%s2:%s%d" % (letter(c), letter(c), last_row)
        if name in codes:
            rule = DataValidation(type="list", formula1='"%s"' % ",".join(codes[name]), allow_blank=True,
                                  errorStyle="warning", showErrorMessage=True,
                                  error="Not one of the listed codes", errorTitle=name)
        else:
            rule = DataValidation(type=None, allow_blank=True)
        rule.promptTitle = name[:32]
        rule.prompt = help_text.get(name, "")[:255]
        rule.showInputMessage = True
        rule.add(where)
        ws.add_data_validation(rule)
    ws.column_dimensions["A"].width = 24
    ws.column_dimensions[letter(status_column)].width = 36
    for c in range(2, len(titles) + 1):
        if c != status_column:
            ws.column_dimensions[letter(c)].width = 13

    table = book.create_sheet("Status")
    table.append(["status", "message"])
    for code, text in statuses:
        table.append([int(code), text])
    table["A1"].font = table["B1"].font = Font(bold=True)
    table.column_dimensions["B"].width = 48
    book.save(out)
    print("wrote %s: %d bonds" % (out, r - 1))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
