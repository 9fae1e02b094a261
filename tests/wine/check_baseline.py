#!/usr/bin/python3
"""Checks rows of the committed corpus baseline against values computed here,
independently of the library: the schedule from the calendar, every cash flow
discounted one by one and summed with math.fsum.

Usage: tests/wine/check_baseline.py [BASELINE]

The bonds below are corpus bonds whose every number follows from a short
rule: plain bullets on 30E/360 and actual/actual, and a last coupon period.
For each, the full range result driven by the annual yield and by the
money-market yield must give the dirty price of the direct sum, and the
schedule cells (coupon dates, day counts, coupons left) the calendar's.
The bonds are found by their place in the corpus's bond list (Bonds() in
corpus.cpp): a bond inserted before them there moves them here too. Prints
every disagreement and exits 1 when there is one.
"""
import datetime
import math
import os
import struct
import sys

# The corpus calls the full range function once for each driving type 0..8
# of each bond, in the order of its bond list; the driving values of the
# two types checked here are those of the corpus.
DRIVES_PER_BOND = 9
AIBD_DRIVE, MMKT_DRIVE = 0, 2
DRIVING_VALUES = {AIBD_DRIVE: 5.1, MMKT_DRIVE: 4.9}
# Cells of the range result.
CLEAN, DIRTY, PREV, NEXT, ACTUAL_DAYS_TO_NEXT, COUPONS_LEFT, REDEMPTION, STATUS = (
    7, 8, 18, 19, 24, 25, 26, 27)


def serial(d):
    return (d - datetime.date(1899, 12, 30)).days


def month_end(y, m):
    return (datetime.date(y + m // 12, m % 12 + 1, 1) - datetime.timedelta(days=1)).day


def add_months(d, months, end_of_month):
    y, m = divmod(d.year * 12 + d.month - 1 + months, 12)
    m += 1
    day = month_end(y, m) if end_of_month else min(d.day, month_end(y, m))
    return datetime.date(y, m, day)


def schedule(value_date, maturity, per_year):
    """The coupon dates around the value date, stepped back from maturity
    (month end kept when maturity is a month end), and the coupons left."""
    step = 12 // per_year
    eom = maturity.day == month_end(maturity.year, maturity.month)
    k = 0
    while add_months(maturity, -step * (k + 1), eom) > value_date:
        k += 1
    nxt = add_months(maturity, -step * k, eom)
    prev = add_months(maturity, -step * (k + 1), eom)
    return prev, nxt, k + 1


def days_30e360(a, b):
    return 360 * (b.year - a.year) + 30 * (b.month - a.month) + min(b.day, 30) - min(a.day, 30)


def direct_sum(coupon, per_year, left, redemption, first, discount):
    """Coupon coupon/per_year on each of `left` dates, the first at `first`
    and the others a period apart, the redemption with the last: each at
    discount(t) for t periods from the value date."""
    flows = [coupon / per_year * discount(first + p) for p in range(left)]
    flows.append(redemption * discount(first + left - 1))
    return math.fsum(flows)


def aibd_price(bond, f, left):
    y = DRIVING_VALUES[AIBD_DRIVE]
    return direct_sum(bond["coupon"], bond["m"], left, 100.0, f,
                      lambda t: (1.0 + y / 100.0) ** (-t / bond["m"]))


def mmkt_price(bond, actual_days, left):
    """The money-market rule: the yield compounds annually over a term of a
    year or more, so it is first restated at the coupon frequency (in the
    last period it stays as it is); then simple interest on M days a year to
    the next coupon (within one period), and each further period of 365.25 / m
    days discounted at that rate read on M days a year."""
    y, m, M = DRIVING_VALUES[MMKT_DRIVE], bond["m"], bond["basis"]
    assert actual_days * m <= 368, "the bonds checked here discount simply to the next coupon"
    if left > 1:
        assert left - 1 >= m, "the bonds checked here run for a year or more"
        y = m * 100.0 * ((1.0 + y / 100.0) ** (1.0 / m) - 1.0)
    d = 1.0 / (1.0 + actual_days * y / 100.0 / M)
    b = 1.0 / (1.0 + y * 365.25 / M / 100.0 / m)
    return direct_sum(bond["coupon"], m, left, 100.0, 0.0, lambda t: d * b ** t)


BONDS = [
    {"name": "plain semi-annual 30E/360", "index": 0, "vd": datetime.date(2024, 3, 15), "m": 2,
     "coupon": 5.25, "mat": datetime.date(2031, 6, 15), "acc": "30E/360", "basis": 360},
    {"name": "annual actual/actual", "index": 1, "vd": datetime.date(2023, 11, 7), "m": 1,
     "coupon": 3.5, "mat": datetime.date(2029, 2, 28), "acc": "act/act", "basis": 365},
    {"name": "last coupon period, money-market basis 365", "index": 22,
     "vd": datetime.date(2024, 4, 1), "m": 2, "coupon": 4.0, "mat": datetime.date(2024, 6, 15),
     "acc": "act/365", "basis": 365},
]


def value(text):
    return struct.unpack(">d", bytes.fromhex(text))[0]


def range_results(path):
    """The 31 cells of every full range result (KVB_YC_OMN2_RANGE), in
    corpus order: one per bond and driving type 0..8."""
    out = []
    with open(path) as f:
        for line in f:
            fields = line.split()
            if len(fields) > 5 and fields[1] == "KVB_YC_OMN2_RANGE":
                out.append([value(v) for v in fields[5:]])
    return out


def close(a, b, rel=1e-12):
    return abs(a - b) <= rel * max(abs(a), abs(b))


def check(bond, rows):
    failures = []
    prev, nxt, left = schedule(bond["vd"], bond["mat"], bond["m"])
    # The final payment, when it falls in the current period, is made on
    # the next business day.
    paid = nxt
    while left == 1 and paid.weekday() >= 5:
        paid += datetime.timedelta(days=1)
    actual_days = (paid - bond["vd"]).days
    if bond["acc"] == "30E/360":
        period = 360 // bond["m"]
        accrued_days = days_30e360(prev, bond["vd"])
        f = days_30e360(bond["vd"], nxt) / period
        accrued = bond["coupon"] / bond["m"] * accrued_days / period
    elif bond["acc"] == "act/act":
        f = actual_days / (nxt - prev).days
        accrued = bond["coupon"] / bond["m"] * (1.0 - f)
    else:
        f, accrued = None, None
    for drive in (AIBD_DRIVE, MMKT_DRIVE):
        r = rows[bond["index"] * DRIVES_PER_BOND + drive]
        where = f"{bond['name']}, driving type {drive}"
        if r[STATUS] != 0:
            failures.append(f"{where}: status {r[STATUS]:g}")
            continue
        got = {"previous coupon": r[PREV], "next coupon": r[NEXT], "coupons left": r[COUPONS_LEFT],
               "days to next (calendar)": r[ACTUAL_DAYS_TO_NEXT], "redemption date": r[REDEMPTION]}
        want = {"previous coupon": serial(prev), "next coupon": serial(nxt), "coupons left": left,
                "days to next (calendar)": actual_days,
                "redemption date": serial(paid if left == 1 else bond["mat"])}
        for key in got:
            if got[key] != want[key]:
                failures.append(f"{where}: {key} {got[key]:g}, expected {want[key]:g}")
        if drive == AIBD_DRIVE and f is not None:
            price = aibd_price(bond, f, left)
        elif drive == MMKT_DRIVE:
            price = mmkt_price(bond, actual_days, left)
        else:
            continue
        if not close(r[DIRTY], price):
            failures.append(f"{where}: dirty price {r[DIRTY]:.12f}, direct sum {price:.12f}")
        if accrued is not None and not close(r[DIRTY] - r[CLEAN], accrued, 1e-9):
            failures.append(f"{where}: accrued {r[DIRTY] - r[CLEAN]:.12f}, expected {accrued:.12f}")
    return failures


def main(path):
    rows = range_results(path)
    failures = [msg for bond in BONDS for msg in check(bond, rows)]
    for msg in failures:
        print(msg)
    print(f"{len(BONDS)} bonds checked against the direct sum: "
          f"{'all agree' if not failures else f'{len(failures)} disagreements'}")
    return 1 if failures else 0


if __name__ == "__main__":
    default = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus_baseline.txt")
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else default))
