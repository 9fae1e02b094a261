"""Compares BELVANE with Calc's own bond functions on random plain bonds, in
one headless Calc with belvane.oxt installed, and prints the parity table of
docs/calc.md (Markdown).

    parity.py PROFILE_URL [BONDS]

Run by parity.sh, with /usr/bin/python3 (python3-uno). The bonds come from a
fixed seed, so every run prints the same table.
"""
import datetime
import os
import random
import sys


# Beside this script in the work folder (parity.sh copies it), else in the
# source tree's calc/tests.
here = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [here, os.path.join(here, "..", "tests")]
from office_bridge import running_office  # noqa: E402

EPOCH = datetime.date(1899, 12, 30)
ACC_TYPE = {0: 1, 1: 4, 2: 2, 3: 3, 4: 0}  # a spreadsheet basis as ACC_TYPE
PRICE_TOLERANCE = 1e-6   # per 100 nominal
YIELD_TOLERANCE = 1e-8   # as a fraction (1e-6 %)


def serial(day):
    return (day - EPOCH).days


def bonds(count):
    rng = random.Random(2027)
    out = []
    for _ in range(count):
        settle = datetime.date(2000, 1, 1) + datetime.timedelta(days=rng.randrange(11000))
        maturity = settle + datetime.timedelta(days=rng.randrange(30, 30 * 366))
        out.append({
            "settle": serial(settle), "maturity": serial(maturity), "settle_day": settle,
            "maturity_day": maturity, "rate": rng.randrange(0, 81) / 800.0,
            "yield": rng.randrange(4, 101) / 1000.0, "freq": rng.choice((1, 2, 4)),
            "basis": rng.randrange(5),
        })
    return out


def final_period_bonds(count):
    """Bonds in their last coupon period whose maturity falls on a Saturday
    or a Sunday, every basis in turn."""
    rng = random.Random(2029)
    out = []
    while len(out) < count:
        maturity = datetime.date(2001, 1, 1) + datetime.timedelta(days=rng.randrange(10000))
        if maturity.weekday() < 5:
            continue
        freq = rng.choice((1, 2, 4))
        settle = maturity - datetime.timedelta(days=rng.randrange(1, 360 // freq - 5))
        out.append({"settle": serial(settle), "maturity": serial(maturity), "settle_day": settle,
                    "maturity_day": maturity, "rate": rng.randrange(0, 81) / 800.0,
                    "yield": rng.randrange(4, 101) / 1000.0, "freq": freq, "basis": len(out) % 5})
    return out




def kvb(ret, drive, value, b):
    return "KVB_YC_STRAIGHT(%d;%d;%r;%d;%d;%r;%d;100;%d)" % (
        ret, drive, value, b["settle"], b["freq"], b["rate"] * 100, b["maturity"], ACC_TYPE[b["basis"]])


def row_formulas(b):
    s, m, f, basis, r, y = b["settle"], b["maturity"], b["freq"], b["basis"], b["rate"], b["yield"]
    aibd = 100 * ((1 + y / f) ** f - 1)
    terms = "%d;%d;%d;%d" % (s, m, f, basis)
    return {
        "PRICE": ("PRICE(%d;%d;%r;%r;100;%d;%d)" % (s, m, r, y, f, basis), kvb(7, 0, aibd, b)),
        "YIELD": None,  # filled from the price, below
        "COUPPCD": ("COUPPCD(%s)" % terms, kvb(18, 0, aibd, b)),
        "COUPNCD": ("COUPNCD(%s)" % terms, kvb(19, 0, aibd, b)),
        "COUPDAYBS": ("COUPDAYBS(%s)" % terms, kvb(20, 0, aibd, b)),
        "COUPDAYSNC": ("COUPDAYSNC(%s)" % terms, kvb(21, 0, aibd, b)),
        "COUPDAYS": ("COUPDAYS(%s)" % terms, "%s/%d" % (kvb(22, 0, aibd, b), f)),
        "COUPNUM": ("COUPNUM(%s)" % terms, kvb(25, 0, aibd, b)),
        "ACCRINT": ("ACCRINT(COUPPCD(%s);COUPNCD(%s);%d;%r;100;%d;%d)" % (terms, terms, s, r, f, basis),
                    kvb(30, 0, aibd, b)),
        # By its programmatic name: in formulas Calc's English DURATION is
        # another function.
        "DURATION": ("COM.SUN.STAR.SHEET.ADDIN.ANALYSIS.GETDURATION(%d;%d;%r;%r;%d;%d)" % (s, m, r, y, f, basis),
                     kvb(9, 0, aibd, b)),
    }


def main(argv):
    profile = argv[1]
    count = int(argv[2]) if len(argv) > 2 else 400
    with running_office(profile, "belvane_parity") as ctx:
        desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
        doc = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, ())
        sheet = doc.Sheets.getByIndex(0)
        rows = bonds(count)
        names = ["PRICE", "YIELD", "COUPPCD", "COUPNCD", "COUPDAYBS", "COUPDAYSNC", "COUPDAYS",
                 "COUPNUM", "ACCRINT", "DURATION"]
        results = []
        for i, b in enumerate(rows):
            formulas = row_formulas(b)
            got = {}
            for j, name in enumerate(names):
                if name == "YIELD":
                    continue
                calc, ours = formulas[name]
                a, c = sheet.getCellByPosition(2 * j, i), sheet.getCellByPosition(2 * j + 1, i)
                a.setFormula("=" + calc)
                c.setFormula("=" + ours)
                got[name] = (a.getValue() if a.getError() == 0 else None,
                             c.getValue() if c.getError() == 0 else None)
            price = got["PRICE"][0]
            a, c = sheet.getCellByPosition(2, i), sheet.getCellByPosition(3, i)
            f = b["freq"]
            a.setFormula("=YIELD(%d;%d;%r;%r;100;%d;%d)" % (b["settle"], b["maturity"], b["rate"], price, f, b["basis"]))
            c.setFormula("=%d*((1+%s/100)^(1/%d)-1)" % (f, kvb(0, 7, price, b), f))
            got["YIELD"] = (a.getValue() if a.getError() == 0 else None, c.getValue() if c.getError() == 0 else None)
            # Calc's ACCRINT against Calc's own coupon days.
            a = sheet.getCellByPosition(24, i)
            terms = "%d;%d;%d;%d" % (b["settle"], b["maturity"], f, b["basis"])
            a.setFormula("=%r*100/%d*COUPDAYBS(%s)/COUPDAYS(%s)" % (b["rate"], f, terms, terms))
            got["ACCRINT by Calc's coupon days"] = (got["ACCRINT"][0], a.getValue() if a.getError() == 0 else None)
            results.append(got)
        # Prices in the last coupon period with a weekend maturity.
        finals = []
        for k, b in enumerate(final_period_bonds(count // 4)):
            calc, ours = row_formulas(b)["PRICE"]
            a, c = sheet.getCellByPosition(40, k), sheet.getCellByPosition(41, k)
            a.setFormula("=" + calc)
            c.setFormula("=" + ours)
            finals.append((a.getValue() if a.getError() == 0 else None, c.getValue() if c.getError() == 0 else None))
        # TBILLEQ against KVB_EQ_BOND_YIELD on bills of up to a year.
        rng = random.Random(2028)
        bills = []
        for k in range(count):
            settle = datetime.date(2000, 1, 1) + datetime.timedelta(days=rng.randrange(11000))
            maturity = settle + datetime.timedelta(days=rng.randrange(1, 366))
            discount = rng.randrange(5, 101) / 1000.0
            a, c = sheet.getCellByPosition(30, k), sheet.getCellByPosition(31, k)
            a.setFormula("=TBILLEQ(%d;%d;%r)" % (serial(settle), serial(maturity), discount))
            c.setFormula("=KVB_EQ_BOND_YIELD(%r;%d;%d)/100" % (discount * 100, serial(settle), serial(maturity)))
            bills.append((a.getValue() if a.getError() == 0 else None, c.getValue() if c.getError() == 0 else None,
                          (maturity - settle).days))
        doc.close(True)

    def agree(name, pair):
        a, c = pair
        if a is None or c is None:
            return a is None and c is None
        if name in ("PRICE", "ACCRINT"):
            return abs(a - c) <= PRICE_TOLERANCE
        if name in ("YIELD", "TBILLEQ"):
            return abs(a - c) <= YIELD_TOLERANCE
        if name == "DURATION":
            return abs(a - c) <= 1e-9 * max(1.0, abs(a))
        return abs(a - c) < 1e-9

    print("| Calc | BELVANE | agree of %d | largest difference where not |" % count)
    print("|---|---|---|---|")
    ours = {"PRICE": "RET_TYPE 7", "YIELD": "RET_TYPE 0 from the price, at coupon frequency",
            "COUPPCD": "RET_TYPE 18", "COUPNCD": "RET_TYPE 19", "COUPDAYBS": "RET_TYPE 20",
            "COUPDAYSNC": "RET_TYPE 21", "COUPDAYS": "RET_TYPE 22 / CPA", "COUPNUM": "RET_TYPE 25",
            "ACCRINT": "RET_TYPE 30", "DURATION": "RET_TYPE 9"}
    for name in names:
        pairs = [r[name] for r in results]
        bad = [p for p in pairs if not agree(name, p)]
        diff = max((abs(a - c) for a, c in bad if a is not None and c is not None), default=0.0)
        print("| %s | %s | %d | %s |" % (name, ours[name], count - len(bad), ("%.3g" % diff) if bad else "-"))
    bad = [p for p in bills if not agree("TBILLEQ", p[:2])]
    diff = max((abs(a - c) for a, c, _ in bad if a is not None and c is not None), default=0.0)
    print("| TBILLEQ | KVB_EQ_BOND_YIELD / 100 | %d | %s |" % (count - len(bad), ("%.3g" % diff) if bad else "-"))

    pairs = [r["ACCRINT by Calc's coupon days"] for r in results]
    bad = [p for p in pairs if not agree("ACCRINT", p)]
    diff = max((abs(a - c) for a, c in bad if a is not None and c is not None), default=0.0)
    print("| ACCRINT | Calc's COUPDAYBS / COUPDAYS x coupon / frequency | %d | %s |" % (
        count - len(bad), ("%.3g" % diff) if bad else "-"))
    bad = [p for p in finals if not agree("PRICE", p)]
    diff = max((abs(a - c) for a, c in bad if a is not None and c is not None), default=0.0)
    print("| PRICE, %d bonds in their last coupon period with a weekend maturity, every basis | "
          "RET_TYPE 7 | %d of %d | %s |" % (len(finals), len(finals) - len(bad), len(finals),
                                            ("%.3g" % diff) if bad else "-"))

    # Where the prices differ, why.
    print()
    cases = {"final period, maturity on a weekend": 0, "settlement on the 31st, 30/360 basis": 0,
             "previous coupon at the end of February, basis 0": 0,
             "maturity on a 31st or at the end of February, 30/360 basis": 0, "other": 0}
    largest = dict.fromkeys(cases, 0.0)
    for b, r in zip(rows, results):
        if agree("PRICE", r["PRICE"]):
            continue
        a, c = r["PRICE"]
        d = abs(a - c) if a is not None and c is not None else float("inf")
        pcd = r["COUPPCD"][0]
        pcd_day = EPOCH + datetime.timedelta(days=int(pcd)) if pcd else None
        month_end = lambda day: (day + datetime.timedelta(days=1)).month != day.month
        mat = b["maturity_day"]
        if r["COUPNUM"][0] == 1 and mat.weekday() >= 5:
            case = "final period, maturity on a weekend"
        elif b["settle_day"].day == 31 and b["basis"] in (0, 4):
            case = "settlement on the 31st, 30/360 basis"
        elif b["basis"] == 0 and pcd_day and pcd_day.month == 2 and month_end(pcd_day):
            case = "previous coupon at the end of February, basis 0"
        elif b["basis"] in (0, 4) and (mat.day == 31 or (mat.month == 2 and month_end(mat))):
            case = "maturity on a 31st or at the end of February, 30/360 basis"
        else:
            case = "other"
        cases[case] += 1
        largest[case] = max(largest[case], d)
    print("| PRICE differs | bonds | largest difference per 100 |")
    print("|---|---|---|")
    for case, n in cases.items():
        print("| %s | %d | %s |" % (case, n, ("%.3g" % largest[case]) if n else "-"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
