#!/usr/bin/python3
"""Writes a generated portfolio file for `belvane batch`: ROWS bonds of many
shapes (drive types, coupon frequencies, day-count bases, calls, first and
odd periods, a few rows that fail or cannot be read), the same bytes for the
same arguments, for timing the batch command on files of any length.

usage: make_portfolio.py ROWS [OUTPUT] [--seed N] [--clean]
  --clean  leaves out the rows that fail or cannot be read
"""
import argparse
import datetime
import random
import sys

HEADER = ("ID,DRIVE_TYPE,DRIVE_VALUE,VALUE_DATE,CPA,COUPON,MAT_DATE,REDEM_PRICE,ACC_TYPE,"
          "INST_TYPE,MMKT_DPA,CALL_DATE,CALL_PRICE,INT_ST_DATE,TYPE_INT_ST,INT_END_DATE,"
          "END_DATE,TRADE_DATE,FRN_SHORT,FRN_LONG,FRN_MARGIN")


def iso(day):
    return day.isoformat()


def row(i, rng, clean):
    value = datetime.date(2020, 1, 1) + datetime.timedelta(days=rng.randrange(0, 2000))
    years = rng.choice([1, 2, 3, 5, 7, 10, 15, 20, 30])
    maturity = value + datetime.timedelta(days=int(years * 365.25) + rng.randrange(-40, 40))
    cpa = rng.choice([1, 2, 2, 2, 4, 12, 0])
    coupon = 0 if cpa == 0 else round(rng.uniform(0.25, 9.0) * 8) / 8
    drive = rng.choice([0, 0, 1, 7, 7, 8])
    if drive in (7, 8):
        drive_value = f"{rng.uniform(85, 115):.3f}".rstrip("0").rstrip(".")
    else:
        drive_value = f"{rng.uniform(0.5, 9.5):.4f}".rstrip("0").rstrip(".")
    basis = rng.randrange(0, 5) if rng.random() < 0.95 else 5
    inst = 4 if rng.random() < 0.9 else rng.choice([1, 2])
    dpa = 365 if basis == 3 else 360
    cells = [f"bond {i}", str(drive), drive_value,
             iso(value) if i % 3 else str((value - datetime.date(1899, 12, 30)).days),
             str(cpa), f"{coupon:g}", iso(maturity), "100", str(basis), str(inst), str(dpa)]
    call_date = call_price = int_start = type_start = ""
    if rng.random() < 0.1 and years > 3:
        call_date = iso(value + datetime.timedelta(days=365 * 2))
        call_price = "101"
    if rng.random() < 0.1 and cpa:
        int_start = iso(value - datetime.timedelta(days=rng.randrange(10, 60)))
        type_start = str(rng.choice([1, 3]))
    # Basis 5 counts from the trade date.
    trade = iso(value - datetime.timedelta(days=2)) if basis == 5 else ""
    cells += [call_date, call_price, int_start, type_start, "", "", trade, "", "", ""]
    if not clean:
        if i % 997 == 500:
            cells[4] = "5"  # a frequency the engine rejects
        if i % 4999 == 2500:
            cells[6] = iso(maturity)[:8] + "31" if maturity.month in (4, 6, 9, 11) else "2030-02-30"
        if i % 7919 == 4000:
            cells[2] = "n/a"
    return ",".join(cells)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("rows", type=int)
    p.add_argument("output", nargs="?")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--clean", action="store_true")
    a = p.parse_args()
    rng = random.Random(a.seed)
    out = open(a.output, "w", newline="\n") if a.output else sys.stdout
    with out:
        out.write(HEADER + "\n")
        for i in range(a.rows):
            out.write(row(i, rng, a.clean) + "\n")


if __name__ == "__main__":
    main()
