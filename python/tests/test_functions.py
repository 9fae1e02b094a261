"""The vectorised functions against the library's own exported functions,
called one element at a time through ctypes; broadcasting, date forms and
the errors that name an argument."""

import ctypes
import datetime

import numpy as np
import pandas as pd
import pytest

import belvane
from belvane import _convert
from conftest import PROJECT_VERSION, fp_array, serial, serial_to_timestamp

# A table of bonds: (what it shows, then the 20 arguments of
# KVB_YC_OMN2_RANGE with dates as ISO text and 0 for none). The first rows
# are the example portfolio's kinds of bond; the last ones fail in the
# engine and must come back as rows with their status.
BONDS = [
    ("annual 30E/360, from yield", 0, 4.5, "2024-03-15", 1, 5, "2030-06-15", 100, 0, 4, 360, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
    ("semi 30/360 month end, from clean", 7, 98.75, "2024-03-15", 2, 4.25, "2029-11-30", 100, 1, 4, 360, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
    ("quarterly act/360, semi-annual yield", 1, 4.8, "2024-03-15", 4, 5.5, "2027-09-15", 100, 2, 4, 360, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
    ("act/365 on 365 days, from dirty", 8, 101.2, "2024-03-15", 2, 4.75, "2033-01-31", 100, 3, 4, 365, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
    ("act/act", 0, 4.1, "2024-03-15", 2, 3.875, "2034-02-15", 100, 4, 4, 360, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
    ("accrued at trade date", 7, 99, "2024-03-15", 2, 4.5, "2031-05-15", 100, 5, 4, 360, 0, 0, 0, 0, 0, 0, "2024-03-13", 0, 0, 0),
    ("zero coupon", 0, 4, "2024-03-15", 0, 0, "2028-12-15", 100, 3, 4, 365, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
    ("callable at 101", 7, 103.5, "2024-03-15", 2, 6.5, "2032-06-15", 100, 0, 4, 360, "2026-06-15", 101, 0, 0, 0, 0, 0, 0, 0, 0),
    ("floating-rate note", 7, 99.8, "2024-03-15", 4, 5.3, "2028-04-20", 100, 2, 0, 360, 0, 0, 0, 0, 0, 0, 0, 5.2, 4.6, 0.35),
    ("monthly annuity", 0, 5.2, "2024-03-15", 12, 5, "2034-03-15", 100, 0, 2, 360, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
    ("instalment bond", 0, 4.3, "2024-03-15", 1, 4, "2029-10-01", 100, 0, 1, 360, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
    ("long first coupon", 0, 4.4, "2024-03-15", 2, 4.25, "2030-09-01", 100, 0, 4, 360, 0, 0, "2024-01-10", 1, 0, 0, 0, 0, 0, 0),
    ("ex-dividend", 7, 96.5, "2024-03-15", 2, 4, "2032-09-22", 100, 4, 4, 365, 0, 0, "2024-03-08", 3, 0, 0, 0, 0, 0, 0),
    ("last period", 7, 99.6, "2024-03-15", 2, 3.5, "2024-06-30", 100, 1, 4, 360, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
    ("discount yield driven", 6, 3.9, "2024-03-15", 2, 0, "2025-03-14", 100, 2, 4, 360, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
    ("failure: CPA 5 (518)", 0, 4.5, "2024-03-15", 5, 5, "2030-06-15", 100, 0, 4, 360, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
    ("failure: MMKT_DPA 100 (519)", 0, 4.5, "2024-03-15", 2, 5, "2030-06-15", 100, 0, 4, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
    ("failure: no value date (520)", 0, 4.5, 0, 2, 5, "2030-06-15", 100, 0, 4, 360, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
    ("failure: yield below -99.9 (515)", 0, -150, "2024-03-15", 2, 5, "2030-06-15", 100, 0, 4, 360, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
    ("failure: matured", 7, 99, "2024-03-15", 2, 5, "2020-06-15", 100, 0, 4, 360, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
]
LABELS = [b[0] for b in BONDS]
# Argument k (0-based over the 20) as the binding takes it (text dates) and
# as the library takes it (serial numbers).
DATE_ARGS = {2, 5, 10, 12, 14, 15, 16}


def column(k):
    return [b[1 + k] for b in BONDS]


def library_args(bond):
    return [serial(v) if k in DATE_ARGS and v != 0 else float(v) for k, v in enumerate(bond[1:])]


KEYWORDS = ["inst_type", "mmkt_dpa", "call_date", "call_price", "int_st_date", "type_int_st",
            "int_end_date", "end_date", "trade_date", "frn_short", "frn_long", "frn_margin"]


def full_call(f, *first, failed="zero"):
    """f(*first, then the table's 20 bond arguments as columns), failures as
    the library's zeros unless `failed` says otherwise."""
    positional = [column(k) for k in range(8)]
    keywords = {name: column(8 + j) for j, name in enumerate(KEYWORDS)}
    return f(*first, *positional, **keywords, failed=failed)


def map_codes(args):
    """The library's arguments with the driving type as the integer it is."""
    return [int(args[0])] + args[1:]


def ctypes_ref(array):
    return ctypes.cast(ctypes.pointer(array), ctypes.c_void_p)


def bits(values):
    values = np.ascontiguousarray(values, dtype=np.float64)
    return values.view(np.int64)


def assert_bits_equal(ours, theirs, what):
    np.testing.assert_array_equal(bits(ours), bits(theirs), err_msg=what)


def assert_frame_is_cells(frame, cells, what):
    """A result frame holds exactly the 31 cells the library returned."""
    cells = np.asarray(cells)
    assert frame.shape == (len(cells), 32), what
    for c, name in enumerate(frame.columns[:31]):
        if c in (18, 19, 26):
            expected = pd.to_datetime(pd.Series([serial_to_timestamp(v) for v in cells[:, c]]))
            np.testing.assert_array_equal(frame[name].to_numpy(), expected.to_numpy(),
                                          err_msg=f"{what}: {name}")
        elif c == 27:
            assert frame[name].dtype == np.int64
            np.testing.assert_array_equal(frame[name].to_numpy(), cells[:, c].astype(np.int64))
        else:
            assert_bits_equal(frame[name].to_numpy(), cells[:, c], f"{what}: {name}")
    assert (frame["status message"] == "OK").tolist() == (cells[:, 27] == 0).tolist()


def test_single_value_functions_equal_the_library(lib):
    for ret in range(32):
        expected = [lib.KVB_YC_OMNIVAR2(ret, *map_codes(library_args(b))) for b in BONDS]
        assert_bits_equal(full_call(belvane.yc_omnivar2, ret), expected, f"omnivar2 {ret}")
        plain = [lib.KVB_YC_STRAIGHT(ret, *map_codes(library_args(b)[:8])) for b in BONDS]
        ours = belvane.yc_straight(ret, *[column(k) for k in range(8)], failed="zero")
        assert_bits_equal(ours, plain, f"straight {ret}")
        # The description array: one bond per row, 18 values each.
        descriptions = np.array([library_args(b)[2:] for b in BONDS])
        packed = [lib.KVB_YC_OMNIVAR(ret, int(b[1]), float(b[2]), ctypes_ref(fp_array(d)))
                  for b, d in zip(BONDS, descriptions)]
        assert_bits_equal(belvane.yc_omnivar(ret, column(0), column(1), descriptions,
                                             failed="zero"), packed, f"omnivar {ret}")


def test_range_functions_equal_the_library(lib):
    full = [lib.cells(lib.KVB_YC_OMN2_RANGE(*map_codes(library_args(b)))) for b in BONDS]
    frame = full_call(belvane.yc_omn2_range)
    assert_frame_is_cells(frame, full, "omn2_range")
    # The failures are rows with their status, the successes status 0.
    statuses = dict(zip(LABELS, frame["status"]))
    assert statuses["failure: CPA 5 (518)"] == 518 and statuses["failure: no value date (520)"] == 520
    assert sum(s == 0 for s in statuses.values()) == 15
    plain = [lib.cells(lib.KVB_YC_STR_RANGE(*map_codes(library_args(b)[:8]))) for b in BONDS]
    assert_frame_is_cells(belvane.yc_str_range(*[column(k) for k in range(8)], failed="zero"),
                          plain, "str_range")
    descriptions = np.array([library_args(b)[2:] for b in BONDS])
    packed = [lib.cells(lib.KVB_YC_OMNV_RANGE(int(b[1]), float(b[2]), ctypes_ref(fp_array(d))))
              for b, d in zip(BONDS, descriptions)]
    assert_frame_is_cells(belvane.yc_omnv_range(column(0), column(1), descriptions,
                                                failed="zero"), packed, "omnv_range")


# Cash-flow streams: dated (date, amount) rows valued at a date, and times in
# years with their amounts.
DATED = [["2000-09-15", 3], ["2001-03-15", 3], ["2001-09-15", 103]]
TIMES, AMOUNTS = [[0.5, 1.0, 1.5, 2.0]], [[2.5, 2.5, 2.5, 102.5]]
CF_DRIVES = [(0, 5.0), (1, 5.0), (2, 5.0), (7, 99.0), (8, 101.5), (7, -50.0)]


def test_cash_flow_functions_equal_the_library(lib):
    dated = fp_array([[serial(d), a] for d, a in DATED])
    times, amounts = fp_array(TIMES), fp_array(AMOUNTS)
    drive_types = [d for d, _ in CF_DRIVES]
    drive_values = [v for _, v in CF_DRIVES]
    vd = serial("2000-03-15")
    expected = [lib.cells(lib.KVB_YC_CF_RANGE(d, v, ctypes_ref(dated), ctypes_ref(fp_array([[vd]]))))
                for d, v in CF_DRIVES]
    assert_frame_is_cells(belvane.yc_cf_range(drive_types, drive_values, DATED, "2000-03-15",
                                              failed="zero"),
                          expected, "cf_range dated")
    expected = [lib.cells(lib.KVB_YC_CF_RANGE(d, v, ctypes_ref(times), ctypes_ref(amounts)))
                for d, v in CF_DRIVES]
    assert_frame_is_cells(belvane.yc_cf_range(drive_types, drive_values, TIMES, amounts=AMOUNTS,
                                              failed="zero"),
                          expected, "cf_range two ranges")
    for ret in range(31):
        expected = [lib.KVB_YC_CF(ret, d, v, ctypes_ref(dated), vd) for d, v in CF_DRIVES]
        assert_bits_equal(belvane.yc_cf(ret, drive_types, drive_values, DATED, "2000-03-15",
                                        failed="zero"),
                          expected, f"yc_cf {ret}")
    # The two-range form of the single value: the cell of the range result.
    ranges = belvane.yc_cf_range(drive_types, drive_values, TIMES, amounts=AMOUNTS)
    assert_bits_equal(belvane.yc_cf(0, drive_types, drive_values, TIMES, amounts=AMOUNTS),
                      ranges["AIBD yield"].to_numpy(), "yc_cf two ranges")


HOLIDAYS = ["2024-05-15", "2024-11-15", "2025-05-15", "2026-06-15", "2029-11-30"]


def test_true_yield_and_forward_price_equal_the_library(lib):
    hols_serials = fp_array([[serial(h) for h in HOLIDAYS]])
    for hols, library_hols in [(HOLIDAYS, hols_serials), (None, None), ([-1], fp_array([[-1]])),
                               (np.array(HOLIDAYS, dtype="datetime64[D]").reshape(-1, 1),
                                fp_array([[serial(h)] for h in HOLIDAYS]))]:
        pointer = ctypes_ref(library_hols) if library_hols is not None else None
        expected = [lib.KVB_TRUE_YIELD(*map_codes(library_args(b)), pointer) for b in BONDS]
        ours = full_call(lambda *a, **k: belvane.true_yield(*a, **k, hols=hols))
        assert_bits_equal(ours, expected, f"true_yield {hols}")
        forward = serial("2024-06-14")
        expected = [lib.KVB_FORWARD_PRICE(forward, 5.3, *map_codes(library_args(b)), pointer)
                    for b in BONDS]
        ours = full_call(lambda *a, **k: belvane.forward_price("2024-06-14", 5.3, *a, **k, hols=hols))
        assert_bits_equal(ours, expected, f"forward_price {hols}")
    assert (ours[:5] > 90).all()


def test_bill_yield_and_version_equal_the_library(lib):
    # Around the short/long formula switch at half a year, and the refusals.
    bills = [(5, "1999-03-01", "1999-05-30"), (5, "1999-03-01", "1999-08-31"),
             (5, "1999-03-01", "1999-09-01"), (99.9, "2001-03-01", "2001-06-01"),
             (100, "2001-03-01", "2001-06-01"), (4, "2001-03-01", "2000-12-01")]
    expected = [lib.KVB_EQ_BOND_YIELD(d, serial(v), serial(m)) for d, v, m in bills]
    ours = belvane.eq_bond_yield(*zip(*bills), failed="zero")
    # By default a failure is NaN: the two refusals, which answer 0.
    assert np.isnan(belvane.eq_bond_yield(*zip(*bills))).tolist() == [False] * 4 + [True, False]
    assert_bits_equal(ours, expected, "eq_bond_yield")
    major, minor, patch = PROJECT_VERSION
    assert belvane.getversion() == lib.KVB_GETVERSION() == major * 100 + minor * 10 + patch


def test_broadcasting():
    yields = np.array([[3.0], [5.0], [7.0]])
    coupons = np.array([2.0, 4.0, 6.0, 8.0])
    grid = belvane.yc_straight(7, 0, yields, "2000-03-15", 2, coupons, "2005-06-15", 100, 0)
    assert grid.shape == (3, 4) and grid.dtype == np.float64
    for i in range(3):
        for j in range(4):
            assert grid[i, j] == belvane.yc_straight(7, 0, yields[i, 0], "2000-03-15", 2,
                                                     coupons[j], "2005-06-15", 100, 0)
    # All scalars give a float, a one-element list an array.
    assert type(belvane.yc_straight(7, 0, 5, "2000-03-15", 2, 6, "2005-06-15", 100, 0)) is float
    assert type(belvane.yc_straight(np.int16(7), 0, np.float64(5), np.datetime64("2000-03-15"),
                                    2, 6, "2005-06-15", 100, 0)) is float
    assert belvane.yc_straight([7], 0, 5, "2000-03-15", 2, 6, "2005-06-15", 100, 0).shape == (1,)
    assert belvane.yc_straight([], 0, 5, "2000-03-15", 2, 6, "2005-06-15", 100, 0).shape == (0,)
    # A range function gives a row per element in C order, with the index of
    # a Series argument.
    frame = belvane.yc_str_range(0, yields, "2000-03-15", 2, coupons, "2005-06-15", 100, 0)
    assert len(frame) == 12
    assert frame["clean price"].tolist() == grid.reshape(-1).tolist()
    prices = pd.Series([98.0, 101.0], index=["x", "y"])
    frame = belvane.yc_str_range(7, prices, "2000-03-15", 2, 6, "2005-06-15", 100, 0)
    assert frame.index.tolist() == ["x", "y"] and frame["clean price"].tolist() == [98.0, 101.0]
    assert len(belvane.yc_omn2_range(0, [], "2000-03-15", 2, 6, "2005-06-15", 100, 0)) == 0
    # Descriptions broadcast against the other arguments along their first axis.
    description = np.array([[serial("2000-03-15"), 2, 6.0, serial("2005-06-15"), 100, 0, 4, 360]
                            + [0] * 10])
    values = belvane.yc_omnivar([[7], [8]], 0, [4.0, 5.0, 6.0], description)
    assert values.shape == (2, 3)
    assert values[1, 2] == belvane.yc_straight(8, 0, 6.0, "2000-03-15", 2, 6.0, "2005-06-15", 100, 0)


def misaligned(values):
    """float64 values that do not start on a whole double, as a buffer read
    at an odd offset (np.frombuffer, a frame a Dask worker receives) holds
    them."""
    raw = bytearray(1 + 8 * len(values))
    raw[1:] = np.asarray(values, dtype=np.float64).tobytes()
    array = np.frombuffer(memoryview(raw)[1:], dtype=np.float64)
    assert not array.flags.aligned
    return array


def test_misaligned_doubles_give_the_values_of_aligned_ones():
    yields = [3.0, 5.0, 7.0]
    expected = belvane.yc_straight(7, 0, yields, "2000-03-15", 2, 6, "2005-06-15", 100, 0)
    got = belvane.yc_straight(7, 0, misaligned(yields), "2000-03-15", 2, 6, "2005-06-15", 100, 0)
    assert_bits_equal(got, expected, "misaligned yields")
    frame = pd.DataFrame({"DRIVE_TYPE": [0, 7], "DRIVE_VALUE": misaligned([5.0, 99.0]),
                          "VALUE_DATE": ["2000-03-15"] * 2, "CPA": [2, 2],
                          "COUPON": misaligned([6.0, 6.0]), "MAT_DATE": ["2005-06-15"] * 2,
                          "REDEM_PRICE": [100, 100], "ACC_TYPE": [0, 0]}, copy=False)
    assert not frame["DRIVE_VALUE"].to_numpy().flags.aligned
    pd.testing.assert_frame_equal(belvane.analytics(frame), belvane.analytics(frame.copy()),
                                  check_exact=True)


def test_date_forms_give_the_same_values():
    def clean(value_date):
        return belvane.yc_straight(7, 0, 5.0, value_date, 2, 6.0, "2005-06-15", 100, 0)
    reference = clean("2000-03-15")
    scalars = [36600, 36600.0, np.datetime64("2000-03-15"), np.datetime64("2000-03-15T00:00:00.000000000"),
               pd.Timestamp("2000-03-15"), pd.Timestamp("2000-03-15", tz="Europe/Zurich"),
               datetime.date(2000, 3, 15), datetime.datetime(2000, 3, 15), np.str_("2000-03-15"),
               " 2000-03-15 "]
    for form in scalars:
        assert clean(form) == reference, repr(form)
    arrays = [pd.DatetimeIndex(["2000-03-15", "2000-03-15"]),
              pd.Series(pd.to_datetime(["2000-03-15", "2000-03-15"])),
              np.array(["2000-03-15", "2000-03-15"], dtype="datetime64[D]"),
              np.array(["2000-03-15", "2000-03-15"]),
              [datetime.date(2000, 3, 15), "2000-03-15"],
              np.array([pd.Timestamp("2000-03-15"), 36600], dtype=object)]
    for form in arrays:
        assert clean(form).tolist() == [reference, reference], repr(form)
    # A time of day is a fraction of the serial: return type 26 gives the
    # maturity date as passed when no call or end date moves it.
    assert belvane.yc_straight(26, 0, 5.0, "2000-03-15", 2, 6.0,
                               np.datetime64("2005-06-15T12:00"), 100, 0) == 38518.5
    # Missing values are blank cells: no call, as 0 is.
    assert belvane.yc_omnivar2(7, 7, 99.0, "2000-03-15", 2, 6.0, "2005-06-15", 100, 0,
                               call_date=[np.nan, None, pd.NaT, 0]).tolist() == \
        [belvane.yc_omnivar2(7, 7, 99.0, "2000-03-15", 2, 6.0, "2005-06-15", 100, 0)] * 4


def test_serial_numbers_keep_the_sheets_1900():
    # The sheet counts a 29 February 1900 (serial 60): dates before it are
    # one day lower than the day count from 30 December 1899.
    table = [("1900-01-01", 1), ("1900-02-28", 59), ("1900-03-01", 61), ("1970-01-01", 25569),
             ("2000-03-15", 36600), ("2262-04-11", 132320)]
    dates = np.array([d for d, _ in table], dtype="datetime64[D]")
    serials, early = _convert.datetime64_serials(dates)
    assert serials.tolist() == [s for _, s in table] and not early.any()
    back = _convert.serials_to_datetime64(np.array([s for _, s in table], dtype=float))
    assert back.tolist() == dates.astype("datetime64[ns]").tolist()
    # No date, the phantom leap day, a date before 1900 and one past what
    # datetime64[ns] holds.
    assert np.isnat(_convert.serials_to_datetime64(np.array([0.0, -3.0, 60.0, 1e7]))).all()
    assert _convert.datetime64_serials(np.array(["1899-12-31"], dtype="datetime64[D]"))[1].all()
    # A time of day survives the round trip.
    noon = np.array(["2005-06-15T12:00"], dtype="datetime64[ns]")
    assert _convert.datetime64_serials(noon)[0].tolist() == [38518.5]
    assert _convert.serials_to_datetime64(np.array([38518.5])).tolist() == noon.tolist()


PLAIN = dict(ret_type=7, drive_type=0, drive_value=5.0, value_date="2000-03-15", cpa=2,
             coupon=6.0, mat_date="2005-06-15", redem_price=100, acc_type=0)

ERRORS = [
    # (call, the words the message must hold)
    (lambda: belvane.yc_straight(**{**PLAIN, "value_date": "15 March 2000"}), 'value_date: not a number "15 March 2000"'),
    (lambda: belvane.yc_straight(**{**PLAIN, "mat_date": ["2005-06-15", "2005-02-30"]}), 'mat_date: bad date "2005-02-30" (element 1)'),
    (lambda: belvane.yc_straight(**{**PLAIN, "value_date": datetime.date(1899, 12, 31)}), "value_date: the date 1899-12-31 is before 1 January 1900"),
    (lambda: belvane.yc_straight(**{**PLAIN, "value_date": np.datetime64("1899-12-31")}), "value_date: the date 1899-12-31 is before 1 January 1900"),
    (lambda: belvane.yc_straight(**{**PLAIN, "coupon": np.inf}), 'coupon: not a number "inf"'),
    (lambda: belvane.yc_straight(**{**PLAIN, "mat_date": 20050615}), 'mat_date: "20050615" is not taken as a serial day number'),
    (lambda: belvane.yc_straight(**{**PLAIN, "mat_date": [38518, 3e6]}), 'mat_date: "3e+06" is after the last serial day number, 2958465 (9999-12-31) (element 1)'),
    (lambda: belvane.eq_bond_yield(5, 36600, np.array([20000315])), 'maturity_date: "20000315" is not taken as a serial day number'),
    (lambda: belvane.yc_straight(**{**PLAIN, "coupon": {"a": 1}}), "coupon: not a number or a date"),
    (lambda: belvane.yc_straight(**{**PLAIN, "ret_type": 32}), "ret_type: 32 is not a return type (0 to 31)"),
    (lambda: belvane.yc_straight(**{**PLAIN, "ret_type": [7, -1]}), "ret_type: -1 is not a return type (0 to 31) (element 1)"),
    (lambda: belvane.yc_straight(**{**PLAIN, "drive_type": 9}), "drive_type: 9 is not a driving type (0 to 8)"),
    (lambda: belvane.yc_cf_range(3, 5.0, [[36800, 105]], 36600), "drive_type: 3 is not a driving type of cash flows"),
    (lambda: belvane.yc_cf(31, 0, 5.0, [[36800, 105]], 36600), "ret_type: 31 is not a return type of the cash-flow results"),
    (lambda: belvane.yc_straight(**{**PLAIN, "drive_value": [1, 2, 3], "coupon": [1, 2]}), "cannot be broadcast together: drive_value (3,), coupon (2,)"),
    (lambda: belvane.yc_omnivar(7, 0, 5.0, np.zeros(17)), "array: the last axis holds 17 values"),
    (lambda: belvane.yc_omnv_range(0, [5.0, 6.0], np.zeros((3, 18))), "cannot be broadcast together: array (3, 18)"),
    (lambda: belvane.yc_cf_range(0, 5.0, [36800, 105], 36600, amounts=[1, 2]), "value_date, amounts: give a value date"),
    (lambda: belvane.yc_cf_range(0, 5.0, [[36800], [36900]], 36600), "time_cf: dated flows are rows of (date, amount)"),
    (lambda: belvane.yc_cf_range(0, 5.0, np.zeros((2, 2, 2)), 36600), "time_cf: expected a 1-D or 2-D array"),
    (lambda: belvane.yc_cf_range(0, 5.0, np.zeros((70000, 2)), 36600), "time_cf: a worksheet array holds at most 65535 rows"),
    (lambda: belvane.yc_cf_range(0, 5.0, [], 36600), "time_cf: the array is empty"),
    (lambda: belvane.true_yield(0, 5.0, "2000-03-15", 2, 6.0, "2005-06-15", 100, 0, hols=["2000-13-01"]), 'hols: bad date "2000-13-01"'),
    (lambda: belvane.yc_straight(**PLAIN, threads=-1), "threads: expected a whole number >= 0"),
    (lambda: belvane.yc_straight(**PLAIN, threads=1.5), "threads: expected a whole number >= 0"),
    (lambda: belvane.yc_straight(7, 0, 5.0, 36600, 2, 6.0, 38518, 100, 0, threads=-1), "threads: expected"),
    (lambda: belvane.yc_straight(32, 0, 5.0, 36600, 2, 6.0, 38518, 100, 0), "ret_type: 32 is not a return type"),
    (lambda: belvane.yc_straight(**PLAIN, date_format="%d/%m"), "date_format: a date format needs %d, %m and %Y"),
    (lambda: belvane.yc_str_range(0, 5.0, 36600, 2, 6.0, 38518, 100, 0, blanks="sheet"), 'blanks: expected "missing"'),
    (lambda: belvane.yc_straight(**PLAIN, failed="none"), 'failed: expected "nan"'),
    (lambda: belvane.yc_str_range(0, 5.0, 36600, 2, 6.0, 38518, 100, 0, threads=-1), "threads: expected"),
]


def test_bad_input_raises_value_error_naming_the_argument():
    for call, words in ERRORS:
        with pytest.raises(ValueError) as raised:
            call()
        assert words in str(raised.value), (words, str(raised.value))


def test_threads_give_the_same_bits():
    rng = np.random.default_rng(5)
    n = 40_000
    value = 36600 + rng.integers(0, 3000, n)
    args = dict(drive_type=rng.choice([0, 7], n), drive_value=np.where(rng.random(n) < 0.5, 5.0, 99.0)
                + rng.uniform(-2, 2, n), value_date=value, cpa=rng.choice([1, 2, 4], n),
                coupon=rng.uniform(0, 9, n), mat_date=value + rng.integers(30, 9000, n),
                redem_price=100, acc_type=rng.choice([0, 1, 2, 3, 4], n))
    one = belvane.yc_omn2_range(**args, threads=1)
    four = belvane.yc_omn2_range(**args, threads=4)
    for name in one.columns[:31]:
        a, b = one[name].to_numpy(), four[name].to_numpy()
        if a.dtype == np.float64:
            a, b = a.view(np.int64), b.view(np.int64)
        np.testing.assert_array_equal(a, b, err_msg=name)
    assert (one["status message"] == four["status message"]).all()
    hols = np.array(HOLIDAYS, dtype="datetime64[D]")
    assert_bits_equal(belvane.yc_omnivar2(9, **args, threads=4),
                      belvane.yc_omnivar2(9, **args, threads=1), "omnivar2")
    assert_bits_equal(belvane.true_yield(**args, hols=hols, threads=4),
                      belvane.true_yield(**args, hols=hols, threads=1), "true_yield")
    prices = rng.uniform(90, 110, n)
    assert_bits_equal(belvane.yc_cf(0, 7, prices, DATED, "2000-03-15", threads=4),
                      belvane.yc_cf(0, 7, prices, DATED, "2000-03-15", threads=1), "yc_cf")


# Every numeric argument of the functions, as NaN against 0: a needed one's
# blank fails the element with that argument's status (the status is what
# return type 27 gives), an optional one's blank is what leaving it off is
# (a plain bond on 360 days, else the blank cell 0), and blanks="zero" reads
# every blank as the sheet's 0. Each row: the function, its arguments with a
# callable in the place of the tested one, the status a blank gives (None:
# it stands for `same_as`).
BOND = dict(drive_type=7, drive_value=99.0, value_date="2024-03-15", cpa=2, coupon=4.5,
            mat_date="2031-05-15", redem_price=100, acc_type=1)
NEEDED_STATUS = {"ret_type": 514, "drive_type": 515, "drive_value": 513, "value_date": 520,
                 "cpa": 518, "coupon": 513, "mat_date": 521, "redem_price": 513, "acc_type": 516}
OPTIONAL = {"inst_type": 4, "mmkt_dpa": 360, "call_date": 0, "call_price": 0, "int_st_date": 0,
            "type_int_st": 0, "int_end_date": 0, "end_date": 0, "trade_date": 0,
            "frn_short": 0, "frn_long": 0, "frn_margin": 0}


def status_of(name, blank, blanks="missing"):
    """yc_omnivar2's status (return type 27) with argument `name` blank."""
    return belvane.yc_omnivar2(**{**dict(ret_type=27), **BOND, name: blank}, blanks=blanks)


def blank_forms():
    """NaN as a scalar, in a float array and in an object array, and the
    other missing values in object arrays."""
    return [("float", np.nan), ("float array", np.array([np.nan])),
            ("object array", np.array([np.nan], dtype=object)),
            ("None", np.array([None], dtype=object)), ("NA", np.array([pd.NA], dtype=object)),
            ("NaT", np.array([pd.NaT], dtype=object)), ("empty text", np.array([""]))]


def test_nan_against_zero_for_every_argument():
    for name in ["ret_type"] + list(BOND) + list(OPTIONAL):
        for form, blank in blank_forms():
            if name == "ret_type":
                args = dict(**BOND, ret_type=blank)
                value = belvane.yc_omnivar2(**args)
                assert np.isnan(value).all(), (name, form)
                frame = belvane.yc_omnivar2(**args, failed="zero")
                assert np.all(frame == 0) and \
                    np.all(belvane.yc_omnivar2(**args, blanks="zero") == belvane.yc_omnivar2(
                        **BOND, ret_type=0)), (name, form)
                continue
            got = np.asarray(status_of(name, blank)).reshape(-1)[0]
            if name in NEEDED_STATUS:
                assert got == NEEDED_STATUS[name], (name, form, got)
                clean = np.asarray(belvane.yc_omnivar2(7, **{**BOND, name: blank})).reshape(-1)
                assert np.isnan(clean).all(), (name, form)
                frame = belvane.yc_omn2_range(**{**BOND, name: blank})
                assert frame["status message"][0].endswith(f"({name} missing)")
                assert frame[["clean price", "duration"]].isna().all().all()
                assert pd.isna(frame["next coupon date"][0])
            else:
                assert got == status_of(name, OPTIONAL[name]), (name, form)
                clean = belvane.yc_omnivar2(7, **{**BOND, name: blank})
                np.testing.assert_array_equal(clean, belvane.yc_omnivar2(
                    7, **{**BOND, name: OPTIONAL[name]}), err_msg=f"{name} {form}")
            # The sheet's rule: a blank is 0, whatever the argument.
            np.testing.assert_array_equal(
                belvane.yc_omnivar2(7, **{**BOND, name: blank}, blanks="zero", failed="zero"),
                belvane.yc_omnivar2(7, **{**BOND, name: 0}, failed="zero"),
                err_msg=f"{name} {form} zero")


def test_blanks_in_the_other_functions():
    # (call with one argument blank, the status its element fails with)
    cases = [
        (lambda b: belvane.eq_bond_yield(b, "1999-03-01", "1999-05-30"), 513),
        (lambda b: belvane.eq_bond_yield(5, b, "1999-05-30"), 520),
        (lambda b: belvane.eq_bond_yield(5, "1999-03-01", b), 521),
        (lambda b: belvane.forward_price(b, 5.3, **BOND), 513),
        (lambda b: belvane.forward_price("2024-06-14", b, **BOND), 513),
        (lambda b: belvane.true_yield(**{**BOND, "coupon": b}), 513),
        (lambda b: belvane.yc_cf(0, 7, b, DATED, "2000-03-15"), 513),
        (lambda b: belvane.yc_cf(0, 7, 99, DATED, b), 520),
    ]
    for call, status in cases:
        for form, blank in blank_forms():
            assert np.isnan(call(blank)).all(), (status, form)
    assert belvane.yc_cf(27, 7, [99, np.nan], DATED, "2000-03-15").tolist() == [0, 513]
    assert belvane.yc_cf_range(7, [np.nan], DATED, "2000-03-15")["status message"][0] == \
        "513 Data: Invalid Data (drive_value missing)"
    # The values of a description follow the rule of their argument.
    bond = ["2024-03-15", 2, 4.5, "2031-05-15", 100, 1, 4, 360] + [0] * 10
    for k, status in [(0, 520), (1, 518), (2, 513), (3, 521), (4, 513), (5, 516), (6, 0), (7, 0),
                      (8, 0)]:
        blanked = list(bond)
        blanked[k] = None
        assert belvane.yc_omnivar(27, 7, 99.0, blanked) == status, k
    # A blank in an array every element shares is refused, or 0 under "zero".
    with pytest.raises(ValueError, match=r"time_cf: a missing value \(element \(1, 1\)\)"):
        belvane.yc_cf(0, 7, 99, [["2000-09-15", 3], ["2001-03-15", None]], "2000-03-15")
    assert belvane.yc_cf(0, 7, 99, [["2000-09-15", 3], ["2001-03-15", None]], "2000-03-15",
                         blanks="zero", failed="zero") == belvane.yc_cf(
        0, 7, 99, [["2000-09-15", 3], ["2001-03-15", 0]], "2000-03-15", failed="zero")


def test_series_are_aligned_or_refused():
    prices = pd.Series([98.0, 101.0, 99.0], index=["a", "b", "c"])
    coupons = pd.Series([4.0, 5.0, 6.0], index=["a", "b", "c"])
    out = belvane.yc_straight(0, 7, prices, "2024-03-15", 2, coupons, "2031-05-15", 100, 1)
    assert isinstance(out, pd.Series) and out.index.equals(prices.index)
    assert out["b"] == belvane.yc_straight(0, 7, 101.0, "2024-03-15", 2, 5.0, "2031-05-15", 100, 1)
    # The same labels in another order, or other labels: never paired by position.
    for other in (coupons[::-1], coupons.set_axis(["a", "b", "d"])):
        with pytest.raises(ValueError, match="drive_value, coupon: Series with different indexes"):
            belvane.yc_straight(0, 7, prices, "2024-03-15", 2, other, "2031-05-15", 100, 1)
        with pytest.raises(ValueError, match="different indexes"):
            belvane.yc_omn2_range(7, prices, "2024-03-15", 2, other, "2031-05-15", 100, 1)
    frame = belvane.yc_omn2_range(7, prices, "2024-03-15", 2, coupons, "2031-05-15", 100, 1)
    assert frame.index.equals(prices.index)
    # Plain arrays stay arrays; a Series that broadcasts to another shape
    # gives an array.
    assert isinstance(belvane.yc_straight(0, 7, prices.to_numpy(), "2024-03-15", 2, 4.0,
                                          "2031-05-15", 100, 1), np.ndarray)
    grid = belvane.yc_straight(0, 7, prices, "2024-03-15", 2, np.array([[4.0], [5.0]]),
                               "2031-05-15", 100, 1)
    assert isinstance(grid, np.ndarray) and grid.shape == (2, 3)
    assert isinstance(belvane.eq_bond_yield(pd.Series([5.0], index=[7]), "1999-03-01",
                                            "1999-05-30"), pd.Series)


def test_text_dates_in_the_forms_pandas_prints():
    reference = belvane.yc_straight(7, 0, 5.0, "2000-03-15", 2, 6.0, "2005-06-15", 100, 0)
    stamp = pd.Timestamp("2000-03-15")
    for form in [str(stamp), "2000-03-15T00:00:00", "2000-03-15 00:00:00.000000",
                 np.array([str(stamp)], dtype=object)]:
        assert np.all(belvane.yc_straight(7, 0, 5.0, form, 2, 6.0, "2005-06-15", 100, 0)
                      == reference), form
    assert belvane.yc_straight(7, 0, 5.0, "15/03/2000", 2, 6.0, "15/06/2005", 100, 0,
                               date_format="%d/%m/%Y") == reference
    # Not midnight, or another layout: refused in this package's own words.
    for text, words in [("2000-03-15 12:00:00", 'bad date "2000-03-15 12:00:00"'),
                        ("15/03/2000", 'unless date_format= gives their layout, e.g. '
                                       'date_format="%d/%m/%Y"'),
                        ("20000315", 'give 2000-03-15')]:
        with pytest.raises(ValueError) as raised:
            belvane.yc_straight(7, 0, 5.0, np.array([text], dtype=object), 2, 6.0, "2005-06-15",
                                100, 0)
        assert words in str(raised.value) and "--" not in str(raised.value), str(raised.value)


def test_code_members_are_their_ints():
    from belvane.codes import AccType, DriveType, InstType, RetType, TypeIntSt
    by_int = belvane.yc_omnivar2(9, 7, 99.0, "2024-03-15", 2, 4.5, "2031-05-15", 100, 3,
                                 inst_type=1, type_int_st=0, int_st_date=0)
    by_member = belvane.yc_omnivar2(RetType.DURATION, DriveType.CLEAN_PRICE, 99.0, "2024-03-15",
                                    2, 4.5, "2031-05-15", 100, AccType.ACT_365,
                                    inst_type=InstType.INSTALMENT, type_int_st=TypeIntSt.REGULAR)
    assert_bits_equal(by_member, by_int, "members")
    frame = pd.DataFrame({"DRIVE_TYPE": [DriveType.CLEAN_PRICE], "DRIVE_VALUE": [99.0],
                          "VALUE_DATE": ["2024-03-15"], "CPA": [2], "COUPON": [4.5],
                          "MAT_DATE": ["2031-05-15"], "REDEM_PRICE": [100],
                          "ACC_TYPE": np.array([AccType.ACT_365], dtype=object)})
    assert belvane.analytics(frame)["duration"][0] == belvane.yc_straight(
        9, 7, 99.0, "2024-03-15", 2, 4.5, "2031-05-15", 100, 3)
    # The members are the rows of the tables `belvane codes` prints, and the
    # shipped stubs are what scripts/code_stubs.py generates from them.
    import importlib.util
    import pathlib
    generator = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "code_stubs.py"
    found = importlib.util.spec_from_file_location("code_stubs", generator)
    code_stubs = importlib.util.module_from_spec(found)
    found.loader.exec_module(code_stubs)
    shipped = (pathlib.Path(belvane.__file__).parent / "codes.pyi").read_text()
    assert shipped == code_stubs.stub_text(belvane.codes), \
        "python/belvane/codes.pyi differs from its tables: run scripts/reference.sh"
    assert len(RetType) == 32 and AccType.ACT_ACT_PLUS_DAY == 8 and TypeIntSt.EX_DIVIDEND == 3
    assert belvane.__version__ == ".".join(str(part) for part in PROJECT_VERSION)


TYPED_EXAMPLE = '''
import pandas as pd
import belvane
from belvane.codes import AccType, DriveType, RetType

price: float | object = belvane.yc_straight(RetType.CLEAN_PRICE, DriveType.AIBD_YIELD, 5.0,
                                            "2000-03-15", 2, 6.0, "2005-06-15", 100,
                                            AccType.THIRTY_E_360, failed="zero")
frame: pd.DataFrame = belvane.analytics(pd.DataFrame(), blanks="zero", suffix="_new")
version: str = belvane.__version__
'''


def test_stubs_pass_mypy_strict(tmp_path):
    import importlib.util
    import os
    import pathlib
    import subprocess
    import sys
    if importlib.util.find_spec("mypy") is None:
        pytest.skip("mypy is not installed (Debian: python3-mypy)")
    example = tmp_path / "typed.py"
    example.write_text(TYPED_EXAMPLE)
    # Debian ships pandas without its type stubs: pandas' own types are
    # then Any, and the package's are checked.
    (tmp_path / "mypy.ini").write_text("[mypy]\n[mypy-pandas.*]\nignore_missing_imports = True\n")
    # A package in a build tree is found through MYPYPATH; an installed one
    # by mypy's own search of the interpreter's site directories, which it
    # refuses to see on MYPYPATH.
    package_dir = pathlib.Path(belvane.__file__).parent.parent
    environment = dict(os.environ)
    if package_dir.name not in ("site-packages", "dist-packages"):
        environment["MYPYPATH"] = str(package_dir)
    done = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--no-incremental",
                           "--cache-dir", os.devnull, str(example)],
                          capture_output=True, text=True, cwd=tmp_path, env=environment)
    assert done.returncode == 0, done.stdout + done.stderr


def test_scalar_calls_equal_the_array_calls(monkeypatch):
    # One bond of scalars takes a short road; its answers are those of the
    # general one, for every scalar form, failures and blanks included.
    forms = [dict(value_date=v, mat_date=m) for v, m in [
        ("2024-03-15", "2031-05-15"), (datetime.date(2024, 3, 15), datetime.date(2031, 5, 15)),
        (pd.Timestamp("2024-03-15"), pd.Timestamp("2031-05-15")),
        (np.float64(45366), np.int64(47983)), (45366, 47983.0),
        (pd.Timestamp("2024-03-15 06:00"), "2031-05-15 00:00:00")]]
    for bond in [dict(BOND), dict(BOND, cpa=5), dict(BOND, coupon=np.nan)]:
        for form in forms:
            args = {**bond, **form}
            for ret in (7, 19, 27):
                scalar = belvane.yc_omnivar2(ret, **args)
                array = belvane.yc_omnivar2([ret], **args)
                assert_bits_equal(np.array([scalar]), array, f"{ret} {args}")
            one = belvane.yc_omn2_range(**args)
            two = belvane.yc_omn2_range(**{**args, "drive_value": [args["drive_value"]] * 2})
            pd.testing.assert_frame_equal(one, two.iloc[:1], check_exact=True)
    # The frame made from pandas' blocks is the frame made column by column.
    fast = belvane.yc_omn2_range(**{**BOND, "cpa": [2, 5, 4] * 4})
    monkeypatch.setattr(_convert, "_new_block", None)
    slow = belvane.yc_omn2_range(**{**BOND, "cpa": [2, 5, 4] * 4})
    pd.testing.assert_frame_equal(fast, slow, check_exact=True)
    assert fast.columns.equals(slow.columns) and fast["status"].tolist()[:3] == [0, 518, 0]
