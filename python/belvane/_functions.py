"""The worksheet functions over arrays: one vectorised function for each,
broadcasting its arguments as numpy ufuncs do and looping in compiled code
without the interpreter lock."""

import numpy as np
import pandas as pd

from . import _belvane
from .codes import AccType, DriveType, InstType, RetType, TypeIntSt, describe
from ._convert import (LAYOUT, Missing, blank_meaning, broadcast, cells, check_rules, codes,
                       date_positions, plain_numbers, result_frame, settle, thread_count,
                       worksheet_array)

_RET_TYPES = frozenset(range(32))
_RET_TYPES_CF = frozenset(range(31))
_DRIVE_TYPES = frozenset(range(9))
_DRIVE_TYPES_CF = frozenset([0, 1, 2, 7, 8])
_RET_MEANING = "a return type (0 to 31)"
_RET_MEANING_CF = "a return type of the cash-flow results (0 to 30)"
_DRIVE_MEANING = "a driving type (0 to 8)"
_DRIVE_MEANING_CF = "a driving type of cash flows (0, 1, 2, 7 or 8)"

# The bond arguments after DRIVE_VALUE, in the order of the full-description
# functions, and the values the optional ones take when left off: those that
# the plain-bond functions fix (a plain bond, a 360-day money-market year),
# else a blank cell.
_BOND_ARGS = ("value_date", "cpa", "coupon", "mat_date", "redem_price", "acc_type",
              "inst_type", "mmkt_dpa", "call_date", "call_price", "int_st_date", "type_int_st",
              "int_end_date", "end_date", "trade_date", "frn_short", "frn_long", "frn_margin")

_COMMON_DOC = """
    Every argument but the arrays broadcasts as in a numpy ufunc: scalars and
    arrays of any mix of shapes. Series arguments must share one index (they
    are never paired by position: different indexes raise ValueError; align
    them first, e.g. with ``DataFrame.join``), and a result of the broadcast
    shape carries that index. A cell argument takes numbers and IntEnum
    members of `belvane.codes`; dates (any argument named ..._date, and
    forward_vd) may also be numpy datetime64, pandas Timestamp,
    DatetimeIndex or datetime Series, datetime.date, ISO text ("2000-03-15",
    also with a time of midnight as pandas prints it: "2000-03-15 00:00:00"),
    text in the layout `date_format` ("%d/%m/%Y") or the sheet's serial
    numbers (1 = 1 January 1900). Text that is neither a number nor a date
    raises ValueError naming the argument, as does a code outside its list.

    A blank (NaN, None, pd.NA, NaT or empty text) in an argument that the
    calculation needs (ret_type, drive_type, drive_value, value_date, cpa,
    coupon, mat_date, redem_price, acc_type; forward_vd, repo_rate,
    bill_discount, maturity_date) fails that element, with the status the
    engine gives that argument when it is bad: ret_type 514, drive_type 515,
    acc_type 516, cpa 518, value_date 520, mat_date and maturity_date 521,
    and 513 "Invalid Data" for the others; the status message names the
    argument ("515 Data: Bad DVT (drive_type missing)"). A blank inst_type
    is 4 (a plain bond) and a blank mmkt_dpa 360, as when they are left
    off; a blank in any other argument is a blank cell (0; for a date: not
    given). ``blanks="zero"`` reads every blank as the sheet does: 0.

    A failed element's numbers are NaN and its dates NaT; ``failed="zero"``
    gives the sheet's zeros instead."""

_BOND_DOC = """
    drive_type : int, DriveType or array_like
        What `drive_value` is:
""" + describe(DriveType) + """
    drive_value : float or array_like
        The known value.
    value_date, mat_date : date or array_like
        Value (settlement) date and maturity date.
    cpa : float or array_like
        Coupons per annum: 1, 2, 3, 4, 6 or 12; 0 for a zero-coupon bond.
    coupon : float or array_like
        Coupon rate in percent per annum.
    redem_price : float or array_like
        Redemption price per 100 nominal.
    acc_type : int, AccType or array_like
        Accrual type (a negative code is actual/360):
""" + describe(AccType) + """"""

_FULL_DOC = _BOND_DOC + """
    inst_type : int, InstType or array_like, default 4
        Instrument (other codes are refused with a status):
""" + describe(InstType) + """
    mmkt_dpa : float or array_like, default 360
        Days per year of the money-market basis: 360, 365 or 366.
    call_date, call_price : date / float or array_like, default 0 (no call)
    int_st_date, int_end_date : date or array_like, default 0
        Interest start date and interest end date, read as `type_int_st`
        says.
    type_int_st : int, TypeIntSt or array_like, default 0
        How the interest start date is read:
""" + describe(TypeIntSt) + """
    end_date, trade_date : date or array_like, default 0
    frn_short, frn_long, frn_margin : float or array_like, default 0
        Floating-rate note: current fixing, projected rate and margin."""

_THREADS_DOC = """
    threads : int, default 1
        Threads the elements are spread over; 0 means every core.
    blanks : {"missing", "zero"}, default "missing"
        What a blank in an argument means: as said above, or 0 everywhere.
    failed : {"nan", "zero"}, default "nan"
        What a failed element's numbers are: NaN (dates NaT), or 0.
    date_format : str, optional
        The layout of dates written as text besides ISO dates: %d day, %m
        month, %Y four-digit year ("%d/%m/%Y")."""

_RANGE_RETURNS = """
    Returns
    -------
    pandas.DataFrame
        One row per element of the broadcast shape (in C order; the index
        of a Series argument when the shape is its own), with the 31
        results under the names that ``belvane batch`` writes ("AIBD
        yield" ... "accrued interest"), dates as datetime64 (NaT for no
        date), "status" (0 when the calculation succeeded, else the code
        of its failure; the other cells are then NaN, or 0 under
        ``failed="zero"``) and "status message". A calculation that fails
        is a row with its status, never an exception."""

_VALUE_RETURNS = """
    Returns
    -------
    float, numpy.ndarray or pandas.Series
        A float for all-scalar arguments; a Series with the index of the
        Series arguments when there are any and the result has their
        length; else an array of the broadcast shape. A failed calculation
        gives NaN (0 under ``failed="zero"``); return type 27 gives the
        status of the same calculation."""


def _document(doc):
    def decorate(f):
        f.__doc__ = doc
        return f
    return decorate


def _series_index(named):
    """The index of the Series among the (name, value) pairs, or None; they
    must all have the same one."""
    index = first = None
    for name, value in named:
        if isinstance(value, pd.Series):
            if index is None:
                index, first = value.index, name
            elif value.index is not index and not value.index.equals(index):
                raise ValueError(f"{first}, {name}: Series with different indexes; they are not "
                                 "paired by position: align them first (e.g. DataFrame.join, or "
                                 "Series.reindex)")
    return index


def _bond_cells(named, blanks="missing", date_format=None):
    """Cells of (name, value) pairs with their blanks settled, the pandas
    index of the Series among them, whether every value was a scalar, and
    the elements that blanks fail."""
    index = _series_index(named)
    missing = Missing()
    out = []
    scalar = True
    for name, value in named:
        a = settle(name, cells(value, name, date_format), blanks, missing)
        scalar = scalar and a.ndim == 0
        out.append((name, a))
    return out, index, scalar, missing


def _failed_values(out, statuses, ret, failed):
    """The values of failed elements as `failed` says; return type 27 (the
    status) keeps its answer, the status itself."""
    bad = statuses != 0
    if ret is not None:
        is_status = np.trunc(ret) == 27
        bad &= ~is_status
        out = np.where(is_status, statuses.astype(np.float64), out)
    if failed == "nan" and bad.any():
        out = np.where(bad, np.nan, out)
    return out


def _shaped(out, shape, scalar, index):
    """A float for scalars, a Series on `index` when the shape is its own,
    else an array."""
    out = out.reshape(shape)
    if scalar:
        return float(out.reshape(()))
    if index is not None and len(shape) == 1 and shape[0] == len(index):
        return pd.Series(out, index=index, copy=False)
    return out


# The argument names of each single-value function, and the positions of
# its return type and driving type among them.
_FULL_NAMES = ("drive_type", "drive_value") + _BOND_ARGS
_NAMES = {
    "yc_straight": ("ret_type", "drive_type", "drive_value", "value_date", "cpa", "coupon",
                    "mat_date", "redem_price", "acc_type"),
    "yc_omnivar2": ("ret_type",) + _FULL_NAMES,
    "true_yield": _FULL_NAMES,
    "forward_price": ("forward_vd", "repo_rate") + _FULL_NAMES,
    "eq_bond_yield": ("bill_discount", "value_date", "maturity_date"),
}
_DATES = {name: date_positions(names) for name, names in _NAMES.items()}
_DATES["yc_str_range"] = date_positions(_NAMES["yc_straight"][1:])
_DATES["yc_omn2_range"] = date_positions(_FULL_NAMES)
_CODE_POSITIONS = {"yc_straight": (0, 1), "yc_omnivar2": (0, 1), "true_yield": (None, 0),
                   "forward_price": (None, 2), "eq_bond_yield": (None, None)}


def _single_value(name, values, threads, holidays=None, blanks="missing", failed="nan",
                  date_format=None):
    """A bond or bill function of one value over its arguments, `values` in
    the order of its names."""
    names = _NAMES[name]
    if date_format is None and threads == 1:
        if blanks != "missing" or failed != "nan":
            check_rules(blanks, failed, date_format)
        # Scalars read cheaply: one call, when its codes are codes (else the
        # general path names the argument that is not).
        plain = plain_numbers(names, values, _DATES[name])
        if plain is not None:
            ret, drive = _CODE_POSITIONS[name]
            if (ret is None or int(plain[ret]) in _RET_TYPES) and \
                    (drive is None or int(plain[drive]) in _DRIVE_TYPES):
                value, status = _belvane.value(name, plain, holidays)
                if status and failed == "nan":
                    return float(status) if ret is not None and int(plain[ret]) == 27 else _NAN
                return value
    check_rules(blanks, failed, date_format)
    threads = thread_count(threads)
    named = list(zip(names, values))
    cells_, index, scalar, missing = _bond_cells(named, blanks, date_format)
    cells_ = _with_codes(cells_)
    shape, flat = broadcast(cells_)
    n = int(np.prod(shape, dtype=np.int64))
    out, statuses = _belvane.values(name, flat, n, threads, holidays, missing.codes(shape))
    ret = flat[0] if names[0] == "ret_type" else None
    return _shaped(_failed_values(out, statuses, ret, failed), shape, scalar, index)


_NAN = float("nan")


def _frame(block, shape, index, failed="nan", missing=None):
    if index is not None and (len(shape) != 1 or len(index) != shape[0]):
        index = None
    return result_frame(block, index=index, failed=failed, missing=missing, shape=shape)


def _with_codes(named, ret_meaning=None, drive_meaning=None, ret=_RET_TYPES, drive=_DRIVE_TYPES):
    """Replaces the ret_type and drive_type cells by checked codes."""
    out = []
    for name, a in named:
        if name == "ret_type":
            a = codes(a, name, ret, ret_meaning or _RET_MEANING)
        elif name == "drive_type":
            a = codes(a, name, drive, drive_meaning or _DRIVE_MEANING)
        out.append((name, a))
    return out


@_document(f"""One value of a plain bond, chosen by `ret_type` (KVB_YC_STRAIGHT).

    The bond is an instrument of type 4 on a 360-day money-market year, with
    no call, interest dates, end date, trade date or floating-rate data.
{_COMMON_DOC}

    Parameters
    ----------
    ret_type : int, RetType or array_like
        The result (the dates 18, 19 and 26 as serial numbers):
{describe(RetType)}{_BOND_DOC}{_THREADS_DOC}
{_VALUE_RETURNS}

    Examples
    --------
    >>> import belvane
    >>> round(belvane.yc_straight(7, 0, 5.0, "2000-03-15", 2, 6.0, "2005-06-15", 100, 0), 8)
    104.84513452
    >>> belvane.yc_straight([7, 27], 0, 5.0, "2000-03-15", 2, 6.0, "2005-06-15", 100, 0)
    array([104.84513452,   0.        ])
    """)
def yc_straight(ret_type, drive_type, drive_value, value_date, cpa, coupon, mat_date,
                redem_price, acc_type, *,
        threads=1, blanks="missing", failed="nan", date_format=None):
    return _single_value("yc_straight", (ret_type, drive_type, drive_value, value_date, cpa,
                                         coupon, mat_date, redem_price, acc_type), threads, None,
                         blanks, failed, date_format)


@_document(f"""One value of a bond described in full, chosen by `ret_type`
    (KVB_YC_OMNIVAR2).
{_COMMON_DOC}

    Parameters
    ----------
    ret_type : int, RetType or array_like
        The result, as for `yc_straight` (0 to 31).{_FULL_DOC}{_THREADS_DOC}
{_VALUE_RETURNS}

    Examples
    --------
    >>> import belvane
    >>> round(belvane.yc_omnivar2(7, 0, 5.0, "2000-03-15", 2, 6.0, "2005-06-15", 100, 0), 8)
    104.84513452
    """)
def yc_omnivar2(ret_type, drive_type, drive_value, value_date, cpa, coupon, mat_date,
                redem_price, acc_type, inst_type=4, mmkt_dpa=360, call_date=0, call_price=0,
                int_st_date=0, type_int_st=0, int_end_date=0, end_date=0, trade_date=0,
                frn_short=0, frn_long=0, frn_margin=0, *,
        threads=1, blanks="missing", failed="nan", date_format=None):
    return _single_value("yc_omnivar2", (
        ret_type, drive_type, drive_value, value_date, cpa, coupon, mat_date, redem_price,
        acc_type, inst_type, mmkt_dpa, call_date, call_price, int_st_date, type_int_st,
        int_end_date, end_date, trade_date, frn_short, frn_long, frn_margin), threads, None,
        blanks, failed, date_format)


@_document(f"""Every result of a plain bond as a frame (KVB_YC_STR_RANGE).

    The bond is that of `yc_straight`.
{_COMMON_DOC}

    Parameters
    ----------{_BOND_DOC}{_THREADS_DOC}
{_RANGE_RETURNS}

    Examples
    --------
    >>> import belvane
    >>> row = belvane.yc_str_range(0, 5.0, "2000-03-15", 2, 6.0, "2005-06-15", 100, 0)
    >>> row[["clean price", "next coupon date", "status message"]]
       clean price next coupon date status message
    0   104.845135       2000-06-15             OK
    """)
def yc_str_range(drive_type, drive_value, value_date, cpa, coupon, mat_date, redem_price,
                 acc_type, *,
        threads=1, blanks="missing", failed="nan", date_format=None):
    check_rules(blanks, failed, date_format)
    values = (drive_type, drive_value, value_date, cpa, coupon, mat_date, redem_price, acc_type)
    return _ranges("yc_str_range", _NAMES["yc_straight"][1:], values, threads, blanks, failed,
                   date_format)


def _ranges(name, names, values, threads, blanks, failed, date_format):
    threads = thread_count(threads)
    if date_format is None:
        # One bond of scalars read cheaply: one call, the frame of one row.
        plain = plain_numbers(names, values, _DATES[name])
        if plain is not None and int(plain[0]) in _DRIVE_TYPES:
            return result_frame(_belvane.range_one(name, plain, LAYOUT), None, failed)
    named, index, _, missing = _bond_cells(list(zip(names, values)), blanks, date_format)
    named = _with_codes(named)
    shape, flat = broadcast(named)
    n = int(np.prod(shape, dtype=np.int64))
    block = _belvane.ranges(name, flat, n, threads, LAYOUT, missing.codes(shape))
    return _frame(block, shape, index, failed, missing)


@_document(f"""Every result of a bond described in full, as a frame
    (KVB_YC_OMN2_RANGE, the function ``belvane batch`` runs on each row).
{_COMMON_DOC}

    Parameters
    ----------{_FULL_DOC}{_THREADS_DOC}
{_RANGE_RETURNS}

    Examples
    --------
    >>> import belvane, numpy as np
    >>> rows = belvane.yc_omn2_range(0, np.array([4.0, 5.0, 6.0]), "2000-03-15", 2, 6.0,
    ...                              "2005-06-15", 100, 0)
    >>> rows["clean price"].round(4).tolist()
    [109.5737, 104.8451, 100.3786]
    """)
def yc_omn2_range(drive_type, drive_value, value_date, cpa, coupon, mat_date, redem_price,
                  acc_type, inst_type=4, mmkt_dpa=360, call_date=0, call_price=0, int_st_date=0,
                  type_int_st=0, int_end_date=0, end_date=0, trade_date=0, frn_short=0,
                  frn_long=0, frn_margin=0, *,
        threads=1, blanks="missing", failed="nan", date_format=None):
    bond = (value_date, cpa, coupon, mat_date, redem_price, acc_type, inst_type, mmkt_dpa,
            call_date, call_price, int_st_date, type_int_st, int_end_date, end_date, trade_date,
            frn_short, frn_long, frn_margin)
    check_rules(blanks, failed, date_format)
    return _ranges("yc_omn2_range", _FULL_NAMES, (drive_type, drive_value) + bond, threads,
                   blanks, failed, date_format)


# The values of a bond description, in order; the blank rule of each is
# that of the argument of the same name.
_DESCRIPTION = ("VALUE_DATE", "CPA", "COUPON", "MAT_DATE", "REDEM_PRICE", "ACC_TYPE", "INST_TYPE",
                "MMKT_DPA", "CALL_DATE", "CALL_PRICE", "INT_ST_DATE", "TYPE_INT_ST",
                "INT_END_DATE", "END_DATE", "TRADE_DATE", "FRN_SHORT", "FRN_LONG", "FRN_MARGIN")


def _descriptions(array, shape_of_others, blanks, missing, date_format):
    """The bond descriptions of the omnivar functions: the last axis holds
    VALUE_DATE to FRN_MARGIN (18 values or more), any axes before it
    broadcast with the other arguments. Blanks are settled value by value,
    those that fail an element noted in `missing`."""
    if isinstance(array, pd.DataFrame):
        array = array.to_numpy(dtype=object)
    raw = array if isinstance(array, np.ndarray) else np.asarray(array, dtype=object)
    a = cells(raw, "array", date_format)
    if a.ndim == 0 or a.shape[-1] < 18:
        count = 1 if a.ndim == 0 else a.shape[-1]
        raise ValueError(f"array: the last axis holds {count} values; a bond description needs 18 "
                         "(VALUE_DATE to FRN_MARGIN; pass a sheet's 2 x 9 or 3 x 6 range "
                         "flattened, np.ravel(range))")
    if a.shape[-1] > _belvane.MAX_ARRAY_EXTENT:
        raise ValueError(f"array: a description holds at most {_belvane.MAX_ARRAY_EXTENT} values")
    lead = a.shape[:-1]
    try:
        shape = np.broadcast_shapes(lead, shape_of_others)
    except ValueError:
        raise ValueError(f"the arguments cannot be broadcast together: array {a.shape} "
                         f"(descriptions {lead}) and {shape_of_others}") from None
    blank = np.isnan(a)
    if blank.any():
        a = a.copy()
        for k in range(a.shape[-1]):
            mask = blank[..., k]
            if not mask.any():
                continue
            status, value = blank_meaning(_DESCRIPTION[k], blanks) if k < 18 else (0, 0.0)
            if status:
                missing.add(mask, status, f"array[{k}] ({_DESCRIPTION[k]})")
            a[..., k][mask] = value
    k = a.shape[-1]
    if int(np.prod(lead, dtype=np.int64)) == 1:
        return shape, np.ascontiguousarray(a.reshape(1, k))
    return shape, np.ascontiguousarray(np.broadcast_to(a, shape + (k,)).reshape(-1, k))


def _omnivar(ret_type, drive_type, drive_value, array, threads, ranges, blanks, failed,
             date_format):
    check_rules(blanks, failed, date_format)
    named = [("drive_type", drive_type), ("drive_value", drive_value)]
    if not ranges:
        named.insert(0, ("ret_type", ret_type))
    index = _series_index(named)
    named, _, scalar, missing = _bond_cells(named, blanks, date_format)
    named = _with_codes(named)
    others = np.broadcast_shapes(*(a.shape for _, a in named)) if named else ()
    shape, description = _descriptions(array, others, blanks, missing, date_format)
    n = int(np.prod(shape, dtype=np.int64))
    flat = [np.broadcast_to(a, shape).astype(np.float64).reshape(-1) if a.size != 1 else a.reshape(1)
            for _, a in named]
    skip = missing.codes(shape)
    if ranges:
        block = _belvane.omnivar(None, flat[0], flat[1], description, n, thread_count(threads),
                                 LAYOUT, skip)
        return _frame(block, shape, index, failed, missing)
    out, statuses = _belvane.omnivar(flat[0], flat[1], flat[2], description, n,
                                     thread_count(threads), LAYOUT, skip)
    out = _failed_values(out, statuses, flat[0], failed)
    return _shaped(out, shape, scalar and shape == (), index)


@_document(f"""One value of a bond whose description is one array, chosen by
    `ret_type` (KVB_YC_OMNIVAR).
{_COMMON_DOC}

    Parameters
    ----------
    ret_type, drive_type, drive_value :
        As for `yc_straight`.
    array : array_like, shape (..., k), k >= 18
        The last axis holds VALUE_DATE, CPA, COUPON, MAT_DATE, REDEM_PRICE,
        ACC_TYPE, INST_TYPE, MMKT_DPA, CALL_DATE, CALL_PRICE, INT_ST_DATE,
        TYPE_INT_ST, INT_END_DATE, END_DATE, TRADE_DATE, FRN_SHORT, FRN_LONG,
        FRN_MARGIN (values after the 18th are ignored); a 2-D array is one
        bond per row, broadcast with the other arguments. A sheet's 2 x 9 or
        3 x 6 range is passed flattened.{_THREADS_DOC}
{_VALUE_RETURNS}

    Examples
    --------
    >>> import belvane
    >>> bond = ["2000-03-15", 2, 6.0, "2005-06-15", 100, 0, 4, 360] + [0] * 10
    >>> round(belvane.yc_omnivar(7, 0, 5.0, bond), 8)
    104.84513452
    """)
def yc_omnivar(ret_type, drive_type, drive_value, array, *,
        threads=1, blanks="missing", failed="nan", date_format=None):
    return _omnivar(ret_type, drive_type, drive_value, array, threads, False, blanks, failed,
                    date_format)


@_document(f"""Every result of a bond whose description is one array, as a
    frame (KVB_YC_OMNV_RANGE).
{_COMMON_DOC}

    Parameters
    ----------
    drive_type, drive_value :
        As for `yc_straight`.
    array : array_like, shape (..., k), k >= 18
        The bond descriptions, as for `yc_omnivar`.{_THREADS_DOC}
{_RANGE_RETURNS}

    Examples
    --------
    >>> import belvane
    >>> bond = ["2000-03-15", 2, 6.0, "2005-06-15", 100, 0, 4, 360] + [0] * 10
    >>> float(belvane.yc_omnv_range(0, 5.0, bond)["accrued interest"][0])
    1.5
    """)
def yc_omnv_range(drive_type, drive_value, array, *,
        threads=1, blanks="missing", failed="nan", date_format=None):
    return _omnivar(None, drive_type, drive_value, array, threads, True, blanks, failed,
                    date_format)


def _cash_flows(ret_type, drive_type, drive_value, time_cf, value_date, amounts, threads, blanks,
                failed, date_format):
    check_rules(blanks, failed, date_format)
    if (value_date is None) == (amounts is None):
        raise ValueError("value_date, amounts: give a value date (dated flows) or the amounts "
                         "(flows at times in years), not both and not neither")
    named = [("drive_type", drive_type), ("drive_value", drive_value)]
    if ret_type is not None:
        named.insert(0, ("ret_type", ret_type))
    if value_date is not None:
        named.append(("value_date", value_date))
    named, index, scalar, missing = _bond_cells(named, blanks, date_format)
    named = _with_codes(named, _RET_MEANING_CF, _DRIVE_MEANING_CF, _RET_TYPES_CF, _DRIVE_TYPES_CF)
    flows = worksheet_array(time_cf, "time_cf", blanks=blanks, date_format=date_format)
    second = worksheet_array(amounts, "amounts", blanks=blanks) if amounts is not None else None
    if value_date is not None and flows.shape[1] < 2:
        raise ValueError(f"time_cf: dated flows are rows of (date, amount); got {flows.shape[1]} "
                         "column")
    shape, flat = broadcast(named)
    n = int(np.prod(shape, dtype=np.int64))
    ret = flat.pop(0) if ret_type is not None else None
    vd = flat[2] if value_date is not None else None
    result = _belvane.cash_flows(ret, flat[0], flat[1], flows, vd, second, n,
                                 thread_count(threads), LAYOUT, missing.codes(shape))
    if ret_type is None:
        return _frame(result, shape, index, failed, missing)
    out, statuses = result
    return _shaped(_failed_values(out, statuses, ret, failed), shape, scalar, index)


_CF_DOC = """
    drive_type : int or array_like
        What `drive_value` is: 0 AIBD (annual) yield, 1 semi-annual yield, 2
        MMKT yield (percent), 7 or 8 the present value.
    drive_value : float or array_like
    time_cf : array_like, 1-D or 2-D
        With `value_date`: rows of (payment date, amount); the dates in any
        date form, a list of pairs or a frame of two columns. With
        `amounts`: the times in years. Shared by every element.
    value_date : date or array_like, optional
        The date the flows are valued at (dated flows).
    amounts : array_like, optional
        The amounts, cell by cell against the times of `time_cf`."""


@_document(f"""Every result of a stream of cash flows, as a frame
    (KVB_YC_CF_RANGE): the three yields, the present value (as clean and
    dirty price) and the durations; the other cells are 0.
{_COMMON_DOC}

    Parameters
    ----------{_CF_DOC}{_THREADS_DOC}
{_RANGE_RETURNS}

    Examples
    --------
    >>> import belvane
    >>> flows = [["2000-09-15", 3], ["2001-03-15", 103]]
    >>> rows = belvane.yc_cf_range(7, [99, 100], flows, "2000-03-15")
    >>> rows["AIBD yield"].round(6).tolist()
    [7.176667, 6.089238]
    """)
def yc_cf_range(drive_type, drive_value, time_cf, value_date=None, *, amounts=None, threads=1,
                blanks="missing", failed="nan", date_format=None):
    return _cash_flows(None, drive_type, drive_value, time_cf, value_date, amounts, threads,
                       blanks, failed, date_format)


@_document(f"""One result of a stream of cash flows, chosen by `ret_type`
    (KVB_YC_CF).
{_COMMON_DOC}

    Parameters
    ----------
    ret_type : int or array_like
        The cell of `yc_cf_range`'s result (0 to 30; 27 the status).{_CF_DOC}{_THREADS_DOC}
{_VALUE_RETURNS}

    Examples
    --------
    >>> import belvane
    >>> round(belvane.yc_cf(0, 7, 99, [["2000-09-15", 3], ["2001-03-15", 103]], "2000-03-15"), 6)
    7.176667
    """)
def yc_cf(ret_type, drive_type, drive_value, time_cf, value_date=None, *, amounts=None, threads=1,
          blanks="missing", failed="nan", date_format=None):
    return _cash_flows(ret_type, drive_type, drive_value, time_cf, value_date, amounts, threads,
                       blanks, failed, date_format)


_HOLS_DOC = """
    hols : array_like, 1-D or 2-D, optional
        Holidays (dates in any form), shared by every element; payment days
        that fall on a weekend or a holiday move to the next business day.
        A single negative number turns the moving off."""


@_document(f"""The true yield of a bond (KVB_TRUE_YIELD): the yield of its
    payments on the days they are actually paid, after weekends and
    holidays. NaN when it cannot be computed.
{_COMMON_DOC}

    Parameters
    ----------{_FULL_DOC}{_HOLS_DOC}{_THREADS_DOC}

    Returns
    -------
    float or numpy.ndarray
        The true yield in percent; NaN when the calculation fails (0
        under ``failed="zero"``), and a Series for Series arguments.

    Examples
    --------
    >>> import belvane
    >>> round(belvane.true_yield(7, 99.0, "2024-03-15", 2, 4.5, "2031-05-15", 100, 1), 6)
    4.662052
    """)
def true_yield(drive_type, drive_value, value_date, cpa, coupon, mat_date, redem_price, acc_type,
               inst_type=4, mmkt_dpa=360, call_date=0, call_price=0, int_st_date=0,
               type_int_st=0, int_end_date=0, end_date=0, trade_date=0, frn_short=0, frn_long=0,
               frn_margin=0, hols=None, *,
        threads=1, blanks="missing", failed="nan", date_format=None):
    holidays = worksheet_array(hols, "hols", allow_none=True, date_format=date_format)
    return _single_value("true_yield", (
        drive_type, drive_value, value_date, cpa, coupon, mat_date, redem_price, acc_type,
        inst_type, mmkt_dpa, call_date, call_price, int_st_date, type_int_st, int_end_date,
        end_date, trade_date, frn_short, frn_long, frn_margin), threads, holidays, blanks,
        failed, date_format)


@_document(f"""The forward clean price of a bond for delivery on `forward_vd`,
    financed at `repo_rate` (KVB_FORWARD_PRICE). NaN when it cannot be
    computed (a forward date outside [value_date, mat_date), a failed bond
    calculation).
{_COMMON_DOC}

    Parameters
    ----------
    forward_vd : date or array_like
        The forward value (delivery) date.
    repo_rate : float or array_like
        Repo rate in percent per annum, on the money-market basis.{_FULL_DOC}{_HOLS_DOC}{_THREADS_DOC}

    Returns
    -------
    float or numpy.ndarray
        The forward clean price per 100 nominal; NaN when it fails (0
        under ``failed="zero"``), and a Series for Series arguments.

    Examples
    --------
    >>> import belvane
    >>> round(belvane.forward_price("2024-06-14", 5.3, 7, 99.0, "2024-03-15", 2, 4.5,
    ...                             "2031-05-15", 100, 1), 6)
    99.223983
    """)
def forward_price(forward_vd, repo_rate, drive_type, drive_value, value_date, cpa, coupon,
                  mat_date, redem_price, acc_type, inst_type=4, mmkt_dpa=360, call_date=0,
                  call_price=0, int_st_date=0, type_int_st=0, int_end_date=0, end_date=0,
                  trade_date=0, frn_short=0, frn_long=0, frn_margin=0, hols=None, *,
        threads=1, blanks="missing", failed="nan", date_format=None):
    holidays = worksheet_array(hols, "hols", allow_none=True, date_format=date_format)
    return _single_value("forward_price", (
        forward_vd, repo_rate, drive_type, drive_value, value_date, cpa, coupon, mat_date,
        redem_price, acc_type, inst_type, mmkt_dpa, call_date, call_price, int_st_date,
        type_int_st, int_end_date, end_date, trade_date, frn_short, frn_long, frn_margin),
        threads, holidays, blanks, failed, date_format)


@_document(f"""The bond-equivalent yield of a Treasury bill (KVB_EQ_BOND_YIELD).
{_COMMON_DOC}

    Parameters
    ----------
    bill_discount : float or array_like
        The bill's discount rate in percent on a 360-day year.
    value_date, maturity_date : date or array_like{_THREADS_DOC}

    Returns
    -------
    float or numpy.ndarray
        The equivalent yield in percent; NaN when it cannot be computed
        (0 under ``failed="zero"``), and a Series for Series arguments.

    Examples
    --------
    >>> import belvane
    >>> round(belvane.eq_bond_yield(5, "1999-03-01", "1999-05-30"), 6)
    5.147679
    """)
def eq_bond_yield(bill_discount, value_date, maturity_date, *,
        threads=1, blanks="missing", failed="nan", date_format=None):
    return _single_value("eq_bond_yield", (bill_discount, value_date, maturity_date), threads,
                         None, blanks, failed, date_format)


def getversion():
    """The library's version number (KVB_GETVERSION).

    Examples
    --------
    >>> import belvane
    >>> major, minor, patch = (int(part) for part in belvane.__version__.split("."))
    >>> belvane.getversion() == major * 100 + minor * 10 + patch
    True
    """
    return int(_belvane.getversion())
