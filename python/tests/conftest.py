"""Shared pieces of the Python tests: the built tool and library, a direct
ctypes view of the library's exported functions (the values every binding
result is checked against), and a random portfolio."""

import ctypes
import io
import os
import pathlib
import re
import subprocess
import warnings

import numpy as np
import pandas as pd
import pytest

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[2]
EXAMPLES = SOURCE_DIR / "examples"


def _project_version():
    """The version set once, in project() of the top CMakeLists.txt."""
    text = (SOURCE_DIR / "CMakeLists.txt").read_text()
    found = re.search(r"project\(belvane VERSION (\d+)\.(\d+)\.(\d+)", text)
    return tuple(int(part) for part in found.groups())


PROJECT_VERSION = _project_version()

# A run against an installed package (scripts/test_wheel.sh) names the
# environment the package must come from, so that a copy in a build tree
# or the source tree cannot stand in for it.
_PACKAGE_PREFIX = os.environ.get("BELVANE_PACKAGE_PREFIX")
if _PACKAGE_PREFIX:
    import belvane
    _where = pathlib.Path(belvane.__file__).resolve()
    assert _where.is_relative_to(pathlib.Path(_PACKAGE_PREFIX).resolve()), \
        f"belvane imported from {_where}, not from {_PACKAGE_PREFIX}"


def _built(variable, relative):
    """A built file: from the environment CTest sets, else the default preset's tree."""
    path = os.environ.get(variable) or str(SOURCE_DIR / "build" / "default" / relative)
    if not os.path.exists(path):
        pytest.skip(f"{path} is not built")
    return path


@pytest.fixture(scope="session")
def cli():
    return _built("BELVANE_CLI", "cli/belvane")


class FpArray31(ctypes.Structure):
    # The host's array record: two 16-bit counts, then the doubles 8 bytes in.
    _fields_ = [("rows", ctypes.c_uint16), ("columns", ctypes.c_uint16),
                ("array", ctypes.c_double * 31)]


def fp_array(values):
    """A host array of a 2-D list of numbers (rows x columns)."""
    values = np.atleast_2d(np.asarray(values, dtype=np.float64))
    rows, columns = values.shape

    class Fp(ctypes.Structure):
        _fields_ = [("rows", ctypes.c_uint16), ("columns", ctypes.c_uint16),
                    ("array", ctypes.c_double * values.size)]
    a = Fp()
    a.rows, a.columns = rows, columns
    for i, v in enumerate(values.reshape(-1)):
        a.array[i] = v
    return a


class Library:
    """The exported functions of libbelvane.so, called one element at a time."""

    def __init__(self, path):
        lib = ctypes.CDLL(path)
        d, i16, p = ctypes.c_double, ctypes.c_int16, ctypes.c_void_p
        signatures = {
            "KVB_YC_STRAIGHT": (d, [i16, i16] + [d] * 7),
            "KVB_YC_OMNIVAR": (d, [i16, i16, d, p]),
            "KVB_YC_OMNIVAR2": (d, [i16, i16] + [d] * 19),
            "KVB_YC_STR_RANGE": (ctypes.POINTER(FpArray31), [i16] + [d] * 7),
            "KVB_YC_OMNV_RANGE": (ctypes.POINTER(FpArray31), [i16, d, p]),
            "KVB_YC_OMN2_RANGE": (ctypes.POINTER(FpArray31), [i16] + [d] * 19),
            "KVB_YC_CF_RANGE": (ctypes.POINTER(FpArray31), [i16, d, p, p]),
            "KVB_YC_CF": (d, [i16, i16, d, p, d]),
            "KVB_TRUE_YIELD": (d, [i16] + [d] * 19 + [p]),
            "KVB_FORWARD_PRICE": (d, [d, d, i16] + [d] * 19 + [p]),
            "KVB_EQ_BOND_YIELD": (d, [d] * 3),
            "KVB_GETVERSION": (ctypes.c_int32, []),
        }
        for name, (restype, argtypes) in signatures.items():
            f = getattr(lib, name)
            f.restype, f.argtypes = restype, argtypes
            setattr(self, name, f)

    def cells(self, result):
        """The 31 cells of a returned range array."""
        array = result.contents
        return [array.array[k] for k in range(array.rows * array.columns)]


@pytest.fixture(scope="session")
def lib():
    return Library(_built("BELVANE_LIBRARY", "libbelvane.so"))


def serial(text):
    """The serial number of an ISO date from 1 March 1900 on, by the
    sheet's rule: days since 30 December 1899."""
    return float((pd.Timestamp(text) - pd.Timestamp("1899-12-30")).days)


def serial_to_timestamp(value):
    """The inverse for result cells: NaT for no date (below 1)."""
    if value < 1:
        return pd.NaT
    return pd.Timestamp("1899-12-30") + pd.to_timedelta(value, unit="D")


BATCH_COLUMNS = ["DRIVE_TYPE", "DRIVE_VALUE", "VALUE_DATE", "CPA", "COUPON", "MAT_DATE",
                 "REDEM_PRICE", "ACC_TYPE", "INST_TYPE", "MMKT_DPA", "CALL_DATE", "CALL_PRICE",
                 "INT_ST_DATE", "TYPE_INT_ST", "INT_END_DATE", "END_DATE", "TRADE_DATE",
                 "FRN_SHORT", "FRN_LONG", "FRN_MARGIN"]


def random_portfolio(rows, seed=17):
    """A portfolio file's rows as pandas.read_csv leaves them: an ID, dates
    as ISO text, blanks as NaN. Mostly bonds the engine prices, with some
    that it rejects (a bad CPA, a bad money-market basis, a maturity before
    the value date) and a few the batch cannot read (an impossible date, a
    date written YYYYMMDD, text for a number)."""
    rng = np.random.default_rng(seed)
    value = pd.Timestamp("2000-01-01") + pd.to_timedelta(rng.integers(0, 365 * 30, rows), unit="D")
    years = rng.uniform(-0.2, 35.0, rows)
    maturity = value + pd.to_timedelta(np.round(years * 365.25), unit="D")
    drive_type = rng.choice([0, 1, 2, 3, 4, 5, 6, 7, 8], rows, p=[.2, .1, .1, .05, .05, .05, .05, .25, .15])
    yields = np.round(rng.uniform(-0.5, 14.0, rows), 4)
    prices = np.round(rng.uniform(60.0, 140.0, rows), 4)
    frame = pd.DataFrame({
        "ID": [f"bond {k}" for k in range(rows)],
        "DRIVE_TYPE": drive_type,
        "DRIVE_VALUE": np.where(drive_type >= 7, prices, yields),
        "VALUE_DATE": value.strftime("%Y-%m-%d"),
        "CPA": rng.choice([0, 1, 2, 3, 4, 6, 12, 5], rows, p=[.05, .25, .4, .05, .1, .05, .09, .01]),
        "COUPON": np.round(rng.uniform(0.0, 12.0, rows), 3),
        "MAT_DATE": maturity.strftime("%Y-%m-%d"),
        "REDEM_PRICE": rng.choice([100.0, 101.0, 99.5], rows, p=[.9, .05, .05]),
        "ACC_TYPE": rng.choice([0, 1, 2, 3, 4, 5], rows),
        "INST_TYPE": rng.choice([4, 0, 1, 2, 3, 5], rows, p=[.7, .06, .06, .06, .06, .06]),
        "MMKT_DPA": rng.choice([360, 365, 366, 100], rows, p=[.6, .3, .09, .01]),
    })
    called = rng.random(rows) < 0.1
    call = value + pd.to_timedelta(np.round(years * 365.25 * rng.uniform(0.2, 0.9, rows)), unit="D")
    frame["CALL_DATE"] = np.where(called, call.strftime("%Y-%m-%d"), None)
    frame["CALL_PRICE"] = np.where(called, rng.choice([100.0, 101.0, 102.5], rows), np.nan)
    started = rng.random(rows) < 0.05
    frame["INT_ST_DATE"] = np.where(started, (value - pd.to_timedelta(rng.integers(1, 200, rows), unit="D"))
                                    .strftime("%Y-%m-%d"), None)
    frame["TYPE_INT_ST"] = np.where(started, rng.choice([0, 1, 2, 3], rows), np.nan)
    frame["INT_END_DATE"] = None
    frame["END_DATE"] = None
    trade = frame["ACC_TYPE"].to_numpy() == 5
    frame["TRADE_DATE"] = np.where(trade, (value - pd.to_timedelta(rng.integers(0, 5, rows), unit="D"))
                                   .strftime("%Y-%m-%d"), None)
    frn = frame["INST_TYPE"].to_numpy() == 0
    frame["FRN_SHORT"] = np.where(frn, np.round(rng.uniform(0, 8, rows), 3), np.nan)
    frame["FRN_LONG"] = np.where(frn, np.round(rng.uniform(0, 8, rows), 3), np.nan)
    frame["FRN_MARGIN"] = np.where(frn, np.round(rng.uniform(0, 1, rows), 3), np.nan)
    # Rows the batch cannot read.
    bad = rng.choice(rows, size=max(3, rows // 5000), replace=False)
    frame.loc[bad[::3], "MAT_DATE"] = "2030-02-30"
    frame.loc[bad[1::3], "MAT_DATE"] = "20300215"  # YYYYMMDD, not a serial day
    frame.loc[bad[2::3], "COUPON"] = np.nan
    frame["COUPON"] = frame["COUPON"].astype(object)
    frame.loc[bad[2::3], "COUPON"] = "five"
    # Round trip through a CSV file, so that the frame holds what read_csv
    # makes of the file the batch reads.
    text = frame.to_csv(index=False)
    return text, read_portfolio(text)


def read_portfolio(text):
    """A portfolio CSV as a frame, numbers parsed to the same doubles as the
    batch parses them."""
    with warnings.catch_warnings():
        # A column with a stray word in it comes back as objects, part
        # numbers, part text, as read_csv leaves such a column; that mix is
        # wanted here.
        warnings.simplefilter("ignore", pd.errors.DtypeWarning)
        return pd.read_csv(io.StringIO(text), float_precision="round_trip")


def run_batch(cli, text, *extra):
    """`belvane batch --format csv` on CSV text; its output as strings."""
    done = subprocess.run([cli, "batch", "-", "--format", "csv", *extra], input=text,
                          capture_output=True, text=True)
    assert done.returncode in (0, 1), done.stderr
    return pd.read_csv(io.StringIO(done.stdout), dtype=str, keep_default_na=False), done.stderr
