"""Pricing a portfolio frame as ``belvane batch`` prices a portfolio file."""

import warnings

import numpy as np
import pandas as pd

from . import _belvane
from ._convert import (LAYOUT, Missing, append_results, check_result_names, check_rules,
                       date_problems,
                       int16_problems, is_date_argument, read_cells, settle, thread_count)

# The columns that the plain-bond functions fix take their values when a
# frame has no such column, as in the batch.
BUILT_IN_DEFAULTS = {"INST_TYPE": 4.0, "MMKT_DPA": 360.0}
# Without these a bond cannot be priced: a frame that lacks one is refused
# unless the defaults supply it.
REQUIRED_COLUMNS = ("DRIVE_TYPE", "DRIVE_VALUE", "VALUE_DATE", "CPA", "COUPON", "MAT_DATE",
                    "REDEM_PRICE", "ACC_TYPE")

# (name, letter) of each argument the batch reads from a header, in order.
_ARGUMENTS = tuple(tuple(a) for a in _belvane.batch_arguments())
_NAMES = tuple(name for name, _ in _ARGUMENTS)


def _key(label):
    """A column name as the batch compares header names: blanks around it
    dropped, letter case ignored."""
    return str(label).strip(" ").upper()


def _default_values(defaults):
    """The defaults by argument name: the built-in ones, overridden and
    extended by the caller's."""
    out = dict(BUILT_IN_DEFAULTS)
    if defaults is None:
        return out
    if not isinstance(defaults, dict):
        raise TypeError(f"defaults: expected a dict of column name to value, got {type(defaults).__name__}")
    for label, value in defaults.items():
        key = _key(label)
        if key not in _NAMES:
            raise ValueError(f"defaults: {label!r} is not a column the batch reads "
                             f"({', '.join(_NAMES)})")
        values, problems = read_cells(np.array([value], dtype=object))
        # A blank given on purpose is the blank cell, as --default NAME= is.
        values = np.nan_to_num(values, nan=0.0)
        if is_date_argument(key) and not problems:
            problems = date_problems(values)
        if problems:
            raise ValueError(f"defaults: {label}: {problems[0][1]}")
        if dict(_ARGUMENTS)[key] == "I" and int16_problems(values).size:
            raise ValueError(f"defaults: {label}: {value!r} is outside the whole numbers -32768 to 32767")
        out[key] = float(values[0])
    return out


def analytics(frame, defaults=None, threads=0, *, blanks="missing", failed="nan", suffix=None,
              date_format=None):
    """Prices every row of a portfolio frame, as ``belvane batch`` prices
    every row of a file (KVB_YC_OMN2_RANGE).

    Parameters
    ----------
    frame : pandas.DataFrame
        One bond per row. Columns named as the batch header names the
        arguments, in any order and letter case: DRIVE_TYPE, DRIVE_VALUE,
        VALUE_DATE, CPA, COUPON, MAT_DATE, REDEM_PRICE, ACC_TYPE, INST_TYPE,
        MMKT_DPA, CALL_DATE, CALL_PRICE, INT_ST_DATE, TYPE_INT_ST,
        INT_END_DATE, END_DATE, TRADE_DATE, FRN_SHORT, FRN_LONG, FRN_MARGIN.
        Other columns (an identifier, a desk) are carried through. Values
        are numbers, IntEnum members of `belvane.codes`, dates in any form
        (datetime64, Timestamp, datetime.date, ISO text as
        ``pandas.read_csv`` leaves it, also with a time of midnight, text in
        the layout `date_format`, serial numbers) or missing: NaN, None,
        pd.NA, NaT and empty text, which are empty fields as in the batch.
        A missing value in DRIVE_TYPE, DRIVE_VALUE, VALUE_DATE, CPA,
        COUPON, MAT_DATE, REDEM_PRICE or ACC_TYPE fails its row with that
        argument's status: DRIVE_TYPE 515 "Bad DVT", ACC_TYPE 516 "Bad AT",
        CPA 518 "Bad CPA", VALUE_DATE 520 "Bad Value Date", MAT_DATE 521
        "Bad Maturity Date", DRIVE_VALUE, COUPON and REDEM_PRICE 513
        "Invalid Data"; its status message names the column ("513 Data:
        Invalid Data (COUPON missing)"). A missing INST_TYPE is 4 (a plain
        bond, not a floating-rate note: that is asked for by its code, 0)
        and a missing MMKT_DPA 360; a missing value of any other column is
        a blank cell (no call, no date, 0).
    defaults : dict, optional
        Values for columns the frame does not have, by name (any case):
        ``{"ACC_TYPE": 1, "VALUE_DATE": "2024-03-15"}``. Without it, a
        missing INST_TYPE is 4 (a plain bond) and a missing MMKT_DPA 360,
        and the other optional columns are blank; a frame without DRIVE_TYPE,
        DRIVE_VALUE, VALUE_DATE, CPA, COUPON, MAT_DATE, REDEM_PRICE or
        ACC_TYPE is refused.
    threads : int, default 0
        Threads the rows are spread over; 0 means every core.
    blanks : {"missing", "zero"}, default "missing"
        "zero" reads every missing value as the sheet reads a blank cell,
        0 (a missing INST_TYPE then is a floating-rate note), as
        ``belvane batch --blanks zero`` does.
    failed : {"nan", "zero"}, default "nan"
        A failed row's numbers are NaN and its dates NaT; "zero" gives the
        zeros that ``belvane batch`` writes.
    suffix : str, optional
        Appended to every result column's name. Without it, a frame that
        already has a column named as a result ("status", "clean price")
        is refused, so that no column is ever written twice.
    date_format : str, optional
        The layout of text dates besides ISO dates, as for the batch's
        --date-format: %d day, %m month, %Y four-digit year ("%d/%m/%Y").

    Returns
    -------
    pandas.DataFrame
        The input columns, then the 31 results under the batch's names,
        then "status message": the values ``belvane batch --format csv``
        writes for the same rows, dates as datetime64 (NaT for no date),
        with ``failed="zero"`` bit for bit; by default a failed row's
        numbers are NaN. A row that cannot be read (text that is neither a
        number nor a date, an impossible date, a DRIVE_TYPE outside the
        16-bit range) is not calculated: its status is 1281 "Invalid
        Parameter In Range", and a warning names it.

    Raises
    ------
    ValueError
        A column that a bond needs is missing and not in `defaults`, a
        column appears twice, a result name is already a column (see
        `suffix`), or `defaults` names an unknown column or holds a value
        that is no cell.

    Examples
    --------
    >>> import belvane, pandas as pd
    >>> bonds = pd.DataFrame({"ID": ["6% 2005"], "DRIVE_TYPE": [0], "DRIVE_VALUE": [5.0],
    ...                       "VALUE_DATE": ["2000-03-15"], "CPA": [2], "COUPON": [6.0],
    ...                       "MAT_DATE": ["2005-06-15"], "REDEM_PRICE": [100],
    ...                       "ACC_TYPE": [0]})
    >>> belvane.analytics(bonds)[["ID", "clean price", "status message"]]
            ID  clean price status message
    0  6% 2005   104.845135             OK
    """
    if not isinstance(frame, pd.DataFrame):
        raise TypeError(f"frame: expected a pandas DataFrame, got {type(frame).__name__}")
    check_rules(blanks, failed)
    if suffix is not None and not isinstance(suffix, str):
        raise TypeError(f"suffix: expected text, got {type(suffix).__name__}")
    if date_format is not None:
        problem = _belvane.check_date_format(date_format)
        if problem:
            raise ValueError(f"date_format: {problem}")
    check_result_names(frame, suffix)
    n = len(frame)
    threads = thread_count(threads)
    # Which column feeds each argument.
    source = {}
    for position, label in enumerate(frame.columns):
        key = _key(label)
        if key in _NAMES:
            if key in source:
                raise ValueError(f"frame: the column {key} appears twice")
            source[key] = position
    values = _default_values(defaults)
    unused = [name for name in (defaults or {}) if _key(name) in source]
    if unused:
        warnings.warn(f"defaults: {', '.join(map(str, unused))} not used: the frame has "
                      f"{'that column' if len(unused) == 1 else 'those columns'}", RuntimeWarning,
                      stacklevel=2)
    missing = [name for name in REQUIRED_COLUMNS if name not in source and name not in values]
    if missing:
        raise ValueError(f"frame: no column {', '.join(missing)}; a bond cannot be priced without "
                         f"{'it' if len(missing) == 1 else 'them'} (add the column, or give "
                         f"defaults={{'{missing[0]}': ...}})")

    # Every cell as the batch reads its field; a row with a field that cannot
    # be read keeps the first problem in argument order, as the batch reports.
    unreadable = np.zeros(n, dtype=bool)
    first_problem = {}
    arrays = []
    missing = Missing()
    for name, letter in _ARGUMENTS:
        if name not in source:
            arrays.append(np.array([values.get(name, 0.0)]))
            continue
        date = is_date_argument(name)
        column, problems = read_cells(frame.iloc[:, source[name]], threads, date_format, date)
        column = settle(name, column.reshape(-1), blanks, missing)
        if is_date_argument(name):
            problems += date_problems(column)
        if letter == "I":
            problems += [(int(i), f"{column[i]:g} is outside the whole numbers -32768 to 32767")
                         for i in int16_problems(column)]
        for i, reason in problems:
            unreadable[i] = True
            first_problem.setdefault(i, f"{name}: {reason}")
        arrays.append(column)
    # A row that cannot be read is unreadable whatever else it lacks.
    skip = missing.codes((n,))
    if first_problem:
        if skip is None:
            skip = np.zeros(n, dtype=np.int32)
        skip[unreadable] = _belvane.UNREADABLE_ROW_STATUS
    block = _belvane.ranges("yc_omn2_range", arrays, n, threads, LAYOUT, skip)
    if first_problem:
        rows = sorted(first_problem)
        shown = "; ".join(f"row {frame.index[i]!r}: {first_problem[i]}" for i in rows[:5])
        more = f"; and {len(rows) - 5} more" if len(rows) > 5 else ""
        warnings.warn(f"{len(rows)} of {n} rows could not be read and have status "
                      f"{_belvane.UNREADABLE_ROW_STATUS}: {shown}{more}", RuntimeWarning, stacklevel=2)
    return append_results(frame, block, failed, missing, suffix)
