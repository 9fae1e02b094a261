"""Arguments as the library reads them: cells (numbers, and dates as serial
numbers), 16-bit codes and worksheet arrays, broadcast together; and result
cells back as numpy and pandas values.

A cell here is what a worksheet cell holds: a number, a date (which the
sheet stores as its serial number), or nothing. NaN, None, NA, NaT and empty
text are that nothing, read as NaN; what a blank then means (a failed
element, a default, the sheet's 0) is settled per argument by `settle`.
"""

import datetime as _datetime
import math
import os
import numbers
import re
import warnings

import numpy as np
import pandas as pd

from . import _belvane

# Serial numbers count days from 1 January 1900 (serial 1), and the sheet
# counts a 29 February 1900 (serial 60) that never was; from 1 March 1900
# (serial 61) on, a date's serial is its day count from 30 December 1899.
_SERIAL_1970 = 25569  # 1 January 1970
_FIRST_SHIFTED_SERIAL = 61  # 1 March 1900
_PHANTOM_LEAP_DAY = 60
_NS_PER_DAY = 86_400 * 10**9
# The nanoseconds from 1970 that datetime64[ns] holds (about 1677 to 2262),
# kept a minute inside so that rounding cannot step over the edge.
_NS_LIMIT = float(np.iinfo(np.int64).max) - 60e9

DATE_CELLS = (18, 19, 26)
STATUS_CELL = 27
RESULT_NAMES = tuple(_belvane.result_names())
STATUS_MESSAGE = "status message"
# The order in which the compiled loops store the 31 cells: the numbers
# first, one block a frame takes without copying, then the dates and status.
_NUMBER_CELLS = tuple(c for c in range(31) if c not in DATE_CELLS and c != STATUS_CELL)
_ROW_ORDER = _NUMBER_CELLS + DATE_CELLS + (STATUS_CELL,)
LAYOUT = [_ROW_ORDER.index(c) for c in range(31)]


def thread_count(threads):
    """The number of threads asked for: a whole number >= 0, 0 meaning every
    core this process may run on."""
    if isinstance(threads, bool) or not isinstance(threads, numbers.Integral) or threads < 0:
        raise ValueError(f"threads: expected a whole number >= 0 (0 = all cores), got {threads!r}")
    if threads == 0:
        try:
            return max(1, len(os.sched_getaffinity(0)))
        except AttributeError:
            return os.cpu_count() or 1
    return int(threads)


def _where(shape, flat_index):
    """Names an element for a message: nothing for a single value."""
    if shape == () or shape == (1,):
        return ""
    if len(shape) == 1:
        return f" (element {flat_index})"
    return f" (element {tuple(int(k) for k in np.unravel_index(flat_index, shape))})"


def datetime64_serials(values):
    """Serial numbers of a datetime64 array of any unit, the time of day as
    a fraction. NaT gives NaN (a blank). Returns (serials, early) where early
    marks dates before 1 January 1900, which have no serial (their value 0)."""
    values = np.asarray(values)
    missing = np.isnat(values)
    days = values.astype("datetime64[D]")  # rounds toward the earlier day
    fraction = (values - days) / np.timedelta64(1, "D")
    serials = days.astype(np.int64).astype(np.float64) + _SERIAL_1970
    serials = np.where(serials < _FIRST_SHIFTED_SERIAL, serials - 1.0, serials) + fraction
    early = ~missing & (serials < 1.0)
    serials[early] = 0.0
    serials[missing] = np.nan
    return serials, early


def _object_cell(item):
    """The cell of one object that is neither text nor a Python number:
    None for a blank; raises for anything that is no cell."""
    if item is pd.NaT or item is pd.NA:
        return None
    if isinstance(item, (np.floating, np.integer, np.bool_)):
        value = float(item)
        if np.isnan(value):
            return None
        if not np.isfinite(value):
            raise ValueError(f'not a number "{value}"')
        return value
    if isinstance(item, pd.Timestamp):
        item = item.tz_localize(None).to_datetime64() if item.tzinfo else item.to_datetime64()
    elif isinstance(item, _datetime.datetime):
        item = np.datetime64(item.replace(tzinfo=None))
    elif isinstance(item, _datetime.date):
        item = np.datetime64(item, "D")
    if isinstance(item, np.datetime64):
        serials, early = datetime64_serials(np.array([item]))
        if early[0]:
            raise ValueError(f"the date {item} is before 1 January 1900, the first serial day")
        return None if np.isnat(item) else float(serials[0])
    raise TypeError(f"not a number or a date: {item!r}")


def python_words(reason):
    """A reason of the tool's cell reader in the words of this package."""
    if "--date-format" not in reason:
        return reason
    reason = re.sub(r"--date-format (%\S+)", r'date_format="\1"', reason)
    return reason.replace("--date-format", "date_format=")


def read_cells(x, threads=1, date_format=None, date_argument=False):
    """Cells of any array-like: returns (float64 array of x's shape, problems)
    where problems lists (flat index, reason) for the values that are no
    cell; those are 0 in the array, and blanks are NaN. Text is read on
    `threads` threads, dates in it as ISO dates (a time of midnight
    allowed) or in the layout `date_format`."""
    if isinstance(x, (pd.Series, pd.Index)):
        if pd.api.types.is_datetime64_any_dtype(x.dtype):
            if getattr(x.dtype, "tz", None) is not None:
                x = x.dt.tz_localize(None) if isinstance(x, pd.Series) else x.tz_localize(None)
            x = x.to_numpy(dtype="datetime64[ns]")
        elif x.dtype == np.float64:
            x = x.to_numpy()  # the column's own values, not a copy
        elif pd.api.types.is_numeric_dtype(x.dtype) and not pd.api.types.is_bool_dtype(x.dtype):
            x = x.to_numpy(dtype=np.float64, na_value=np.nan)
        elif isinstance(x.dtype, np.dtype) and x.dtype.kind in "bO":
            x = x.to_numpy()
        else:  # categorical, nullable booleans and strings: one object each
            x = x.to_numpy(dtype=object)
    elif isinstance(x, pd.DataFrame):
        raise TypeError("a frame is not one argument; pass one of its columns")
    elif isinstance(x, (pd.Timestamp, _datetime.date, np.datetime64)) or x is pd.NaT:
        x = np.array(x, dtype=object)
    a = np.asarray(x)
    if a.dtype.kind == "M":
        serials, early = datetime64_serials(a)
        problems = [(int(i), f"the date {np.datetime_as_string(a.flat[i], unit='D')} is before "
                     "1 January 1900, the first serial day") for i in np.flatnonzero(early)]
        return serials, problems
    if a.dtype.kind in "biuf":
        # float64 values are used where they lie (the caller's array, never
        # written to); a copy only to write 0 over infinities, or when they do
        # not lie on whole doubles, as a buffer read at any offset may leave
        # them (np.frombuffer, a frame sent to a Dask worker).
        aligned = a.dtype == np.float64 and a.flags.aligned
        values = a if aligned else a.astype(np.float64)
        infinite = np.isinf(values)
        if not infinite.any():
            return values, []
        problems = [(int(i), f'not a number "{values.flat[i]}"') for i in np.flatnonzero(infinite)]
        values = values.copy() if values is a else values
        values[infinite] = 0.0
        return values, problems
    if a.dtype.kind in "USO":
        flat = a.reshape(-1).astype(object) if a.dtype.kind != "O" else a.reshape(-1)
        values, problems = _belvane.read_cells(flat, _object_cell, threads, date_format or "",
                                               date_argument)
        return values.reshape(a.shape), [(int(i), python_words(reason)) for i, reason in problems]
    raise TypeError(f"not numbers or dates: an array of {a.dtype}")


# The sheet's calendar ends on 31 December 9999.
LAST_SERIAL = 2958465


def is_date_argument(name):
    """Arguments that hold dates, as the command-line tool tells them: the
    ..._DATE ones, FORWARD_VD and Hols."""
    return _belvane.is_date_argument(name)


def date_problems(values):
    """(flat index, reason) for the cells of a date argument that are no
    day of the sheet's calendar: numbers after its last serial day. An
    8-digit whole number there is most likely a date written YYYYMMDD."""
    flat = values.reshape(-1)
    out = []
    with np.errstate(invalid="ignore"):
        after = np.flatnonzero(flat > LAST_SERIAL)
    for i in after:
        v = float(flat[i])
        if v == int(v) and 10_000_000 <= v <= 99_999_999:
            t = f"{int(v)}"
            out.append((int(i), f'"{t}" is not taken as a serial day number (that would be after '
                                f"the year 9999); for a date written YYYYMMDD give "
                                f"{t[:4]}-{t[4:6]}-{t[6:]}"))
        else:
            out.append((int(i), f'"{v:g}" is after the last serial day number, {LAST_SERIAL} '
                                "(9999-12-31)"))
    return out


def cells(x, name, date_format=None):
    """read_cells, raising ValueError that names the argument for a value
    that is no cell. A date argument (by its name) also refuses numbers
    after the sheet's last day. Blanks are NaN."""
    date = is_date_argument(name)
    if type(x) is float or type(x) is int:
        # The common scalar, without the array machinery.
        value = float(x)
        if value != value:
            return np.array(np.nan)
        if value - value == 0.0 and not (date and value > LAST_SERIAL):
            return np.array(value)
    try:
        values, problems = read_cells(x, 1, date_format, date)
    except TypeError as error:
        raise ValueError(f"{name}: {error}") from None
    if date and not problems:
        problems = date_problems(values)
    if problems:
        index, reason = problems[0]
        raise ValueError(f"{name}: {reason}{_where(values.shape, index)}")
    return values


INT16_RANGE = (-32768, 32767)


def int16_problems(values):
    """Flat indices of cells that a 16-bit integer argument cannot take:
    outside -32768 to 32767 after truncation toward zero, as the host
    refuses them."""
    whole = np.trunc(values)
    return np.flatnonzero((whole < INT16_RANGE[0]) | (whole > INT16_RANGE[1]))


# The types whose cell is float(x), looked up before anything slower.
_NUMBER_TYPES = {float, int, np.float64, np.float32, np.float16, np.int64, np.int32, np.int16,
                 np.int8, np.uint64, np.uint32, np.uint16, np.uint8}
# Days from 30 December 1899 (serial 0) to 1 January of year 1, as
# date.toordinal counts them.
_ORDINAL_OF_SERIAL_0 = 693594


def scalar_cell(x, name):
    """The cell of one scalar argument when it is read cheaply: a number
    (Python, numpy, an IntEnum code), a datetime.date, a datetime or
    Timestamp at midnight from 1 March 1900 on, or ISO text; None when the
    general reading must decide (a blank, text of another form, a time of
    day, an early date, a value it refuses)."""
    t = type(x)
    if t in _NUMBER_TYPES:
        value = float(x)
    elif t is str:
        if len(x) != 10 or x[4] != "-" or x[7] != "-" or not x.isascii():
            return None
        year, month, day = x[:4], x[5:7], x[8:]
        if not (year.isdigit() and month.isdigit() and day.isdigit()):
            return None
        try:
            value = float(_datetime.date(int(year), int(month), int(day)).toordinal()
                          - _ORDINAL_OF_SERIAL_0)
        except ValueError:
            return None
        if value < _FIRST_SHIFTED_SERIAL:
            return None
    elif t is pd.Timestamp:
        # Its nanoseconds from 1970: a whole number of days at midnight.
        if x.tzinfo is not None:
            return None
        days, rest = divmod(x.value, _NS_PER_DAY)
        if rest:
            return None
        value = float(days + _SERIAL_1970)
        if value < _FIRST_SHIFTED_SERIAL:
            return None
    elif t is _datetime.date or t is _datetime.datetime:
        if t is not _datetime.date and (x.hour or x.minute or x.second or x.microsecond or
                                        (t is pd.Timestamp and x.nanosecond)):
            return None
        value = float(x.toordinal() - _ORDINAL_OF_SERIAL_0)
        if value < _FIRST_SHIFTED_SERIAL:
            return None
    elif isinstance(x, int) and t is not bool and not isinstance(x, np.bool_):
        value = float(x)  # an IntEnum member, or another int subclass
        _NUMBER_TYPES.add(t)
    else:
        return None
    if value - value != 0.0 or (value > LAST_SERIAL and is_date_argument(name)):
        return None  # NaN and infinities among them
    return value


def plain_numbers(names, values, dates):
    """The cells of `values` (a tuple of the arguments `names`, a tuple, of
    which those at the positions `dates` are dates) when every one is a
    scalar that `scalar_cell` reads and none is a blank; else None."""
    return _belvane.scalar_cells(values, dates, names, scalar_cell)


def date_positions(names):
    """The positions of the date arguments among `names`."""
    return tuple(i for i, name in enumerate(names) if is_date_argument(name))


BLANK_RULES = ("missing", "zero")
FAILED_RULES = ("nan", "zero")
_MEANINGS = {}


def check_rules(blanks, failed, date_format=None):
    if blanks not in BLANK_RULES:
        raise ValueError(f'blanks: expected "missing" (a blank in an argument the calculation '
                         f'needs fails it) or "zero" (every blank is 0, as in a sheet), '
                         f'got {blanks!r}')
    if failed not in FAILED_RULES:
        raise ValueError(f'failed: expected "nan" (a failed element\'s numbers are NaN, its dates '
                         f'NaT) or "zero" (the sheet\'s zeros), got {failed!r}')
    if date_format is not None:
        problem = _belvane.check_date_format(str(date_format))
        if problem:
            raise ValueError(f"date_format: {problem}")


def blank_meaning(name, rule):
    """(status, value) of a blank in argument `name` under a blank rule: a
    status not 0 fails the element; else the blank is `value`. The same
    table as the batch's."""
    key = (name, rule)
    meaning = _MEANINGS.get(key)
    if meaning is None:
        meaning = _MEANINGS[key] = tuple(_belvane.blank_meaning(name, rule))
    return meaning


class Missing:
    """The elements that a blank in a needed argument fails: for each, the
    status and the name of the first such argument (in argument order)."""

    def __init__(self):
        self.masks = []  # (mask, status, name) in argument order

    def add(self, mask, status, name):
        self.masks.append((mask, status, name))

    def codes(self, shape):
        """int32 codes over `shape` (0: calculate), or None when none fails."""
        if not self.masks:
            return None
        out = np.zeros(shape, dtype=np.int32)
        for mask, status, _ in reversed(self.masks):
            out[np.broadcast_to(mask, shape)] = status
        return out.reshape(-1)

    def messages(self, shape, statuses, texts):
        """`texts` (status messages of the flat elements) with each failed
        element's message naming its argument."""
        if not self.masks:
            return texts
        done = np.zeros(shape, dtype=bool)
        for mask, status, name in self.masks:
            rows = np.broadcast_to(mask, shape) & ~done
            done |= rows
            flat = np.flatnonzero(rows.reshape(-1) & (statuses == status))
            if flat.size:
                texts[flat] = _belvane.missing_text(int(status), name)
        return texts


def settle(name, values, rule, missing):
    """The cells of argument `name` with its blanks (NaN) replaced as the
    blank rule says; a needed argument's blanks are noted in `missing`."""
    if values.dtype != np.float64 or values.size == 0:
        return values
    if values.ndim == 0:
        if values == values:
            return values
        mask = np.isnan(values)
    else:
        mask = np.isnan(values)
        if not mask.any():
            return values
    status, value = blank_meaning(name, rule)
    if status:
        missing.add(mask, status, name)
    out = values.copy()
    out[mask] = value
    return out


def codes(values, name, allowed, meaning):
    """A 16-bit code argument from its cells: each truncated toward zero
    must be one of `allowed`; ValueError naming the argument otherwise."""
    whole = np.trunc(values)
    if whole.ndim == 0:
        if float(whole) in allowed:
            return whole
        raise ValueError(f"{name}: {float(values):g} is not {meaning}")
    bad = np.flatnonzero(~np.isin(whole, list(allowed)))
    if bad.size:
        i = int(bad[0])
        raise ValueError(f"{name}: {values.flat[i]:g} is not {meaning}{_where(values.shape, i)}")
    return whole


def broadcast(named):
    """Broadcasts (name, array) pairs as numpy does. Returns the shape and
    each array flattened to that shape's elements in C order (a single value
    stays one value)."""
    if all(a.ndim == 0 for _, a in named):
        return (), [a.reshape(1) for _, a in named]
    try:
        shape = np.broadcast_shapes(*(a.shape for _, a in named))
    except ValueError:
        shapes = ", ".join(f"{name} {a.shape}" for name, a in named if a.size != 1)
        raise ValueError(f"the arguments cannot be broadcast together: {shapes}") from None
    flat = []
    for _, a in named:
        if a.size == 1:
            flat.append(np.ascontiguousarray(a, dtype=np.float64).reshape(1))
        elif a.shape == shape:
            flat.append(np.asarray(a, dtype=np.float64).reshape(-1))
        else:
            flat.append(np.broadcast_to(a, shape).astype(np.float64).reshape(-1))
    return shape, flat


def worksheet_array(x, name, *, allow_none=False, blanks=None, date_format=None):
    """A 1-D or 2-D array argument (cash flows, holidays) as a 2-D float64
    array of cells (dates in any form become serial numbers); 1-D becomes
    one row. A blank is 0 when `blanks` is None or "zero"; under "missing"
    it is refused, since every element shares the array."""
    if x is None:
        if allow_none:
            return None
        raise ValueError(f"{name}: an array is required")
    if isinstance(x, pd.DataFrame):
        columns = [cells(x.iloc[:, k], f"{name} column {k}", date_format)
                   for k in range(x.shape[1])]
        a = np.column_stack(columns) if columns else np.zeros((len(x), 0))
    else:
        if isinstance(x, (pd.Series, pd.Index)):
            a = cells(x, name, date_format)
        else:
            raw = np.asarray(x, dtype=object) if not isinstance(x, np.ndarray) else x
            if raw.ndim > 2:
                raise ValueError(f"{name}: expected a 1-D or 2-D array, got {raw.ndim} dimensions")
            a = cells(raw, name, date_format)
    blank = np.isnan(a)
    if blank.any():
        if blanks == "missing":
            i = int(np.flatnonzero(blank.reshape(-1))[0])
            raise ValueError(f"{name}: a missing value{_where(a.shape, i)}; every element shares "
                             f'this array (fill it, or pass blanks="zero" to read blanks as 0)')
        a = np.where(blank, 0.0, a)
    if a.ndim == 0:
        a = a.reshape(1, 1)
    elif a.ndim == 1:
        a = a.reshape(1, -1)
    elif a.ndim > 2:
        raise ValueError(f"{name}: expected a 1-D or 2-D array, got {a.ndim} dimensions")
    if a.size == 0:
        raise ValueError(f"{name}: the array is empty")
    limit = _belvane.MAX_ARRAY_EXTENT
    if a.shape[0] > limit or a.shape[1] > limit:
        raise ValueError(f"{name}: a worksheet array holds at most {limit} rows and {limit} columns, "
                         f"not {a.shape[0]} x {a.shape[1]}")
    return np.ascontiguousarray(a, dtype=np.float64)


def serials_to_datetime64(serials):
    """datetime64[ns] of serial numbers: NaT for no date (below 1), for the
    sheet's 29 February 1900 and for dates datetime64[ns] cannot hold."""
    serials = np.asarray(serials, dtype=np.float64)
    days = np.floor(serials)
    with np.errstate(invalid="ignore"):
        epoch_days = np.where(days >= _FIRST_SHIFTED_SERIAL, days - _SERIAL_1970, days + 1 - _SERIAL_1970)
        valid = (serials >= 1.0) & (days != _PHANTOM_LEAP_DAY) & \
            (np.abs((epoch_days + (serials - days)) * _NS_PER_DAY) <= _NS_LIMIT)
    ns = np.zeros(serials.shape, dtype=np.int64)
    whole = epoch_days[valid].astype(np.int64) * _NS_PER_DAY
    part = np.rint((serials[valid] - days[valid]) * _NS_PER_DAY).astype(np.int64)
    ns[valid] = whole + part
    out = ns.view("datetime64[ns]")
    out[~valid] = np.datetime64("NaT")
    return out


def _serial_to_ns(serial):
    """serials_to_datetime64 of one serial, as nanoseconds from 1970 (NaT's
    integer for no date)."""
    if not serial >= 1.0:
        return _NAT
    days = math.floor(serial)
    if days == _PHANTOM_LEAP_DAY:
        return _NAT
    epoch_days = days - _SERIAL_1970 if days >= _FIRST_SHIFTED_SERIAL else days + 1 - _SERIAL_1970
    if not abs((epoch_days + (serial - days)) * _NS_PER_DAY) <= _NS_LIMIT:
        return _NAT
    return int(epoch_days) * _NS_PER_DAY + int(np.rint((serial - days) * _NS_PER_DAY))


_NAT = int(np.iinfo(np.int64).min)
# Below this many elements a result's dates and messages are made one by
# one: fewer steps than the array operations take for a few values.
_FEW = 8
_STATUS_TEXTS = {}


def _status_text(code):
    text = _STATUS_TEXTS.get(code)
    if text is None:
        text = _STATUS_TEXTS[code] = _belvane.status_text(code)
    return text


def status_messages(statuses):
    """The `status message` of each status code, as the command-line tool
    writes it ("OK", or the code, its category and its message)."""
    if len(statuses) < _FEW:
        out = np.empty(len(statuses), dtype=object)
        out[:] = [_status_text(int(c)) for c in statuses]
        return out
    codes_, inverse = np.unique(statuses, return_inverse=True)
    texts = np.array([_belvane.status_text(int(c)) for c in codes_], dtype=object)
    return texts[inverse.reshape(-1)] if texts.size else np.array([], dtype=object)


def _special_columns(block, failed="nan", missing=None, shape=None):
    """The date, status and message columns of a 31 x n block in LAYOUT
    order: (dates, a 3 x n datetime64 array of the date cells in order,
    statuses, messages). Under failed="nan" the numbers of each failed
    element become NaN in the block itself (its dates are NaT either way);
    the message of an element that `missing` failed names the blank
    argument."""
    first_date = len(_NUMBER_CELLS)
    n = block.shape[1]
    if n < _FEW:
        # A few elements, one by one.
        statuses = [int(v) for v in block[len(_ROW_ORDER) - 1].tolist()]
        for i, status in enumerate(statuses):
            if status:
                block[first_date:first_date + len(DATE_CELLS), i] = 0.0
                if failed == "nan":
                    block[:first_date, i] = np.nan
        dates = np.array([[_serial_to_ns(v) for v in row]
                          for row in block[first_date:first_date + len(DATE_CELLS)].tolist()],
                         dtype=np.int64).reshape(len(DATE_CELLS), n).view("datetime64[ns]")
        statuses = np.array(statuses, dtype=np.int64)
    else:
        statuses = block[len(_ROW_ORDER) - 1].astype(np.int64)
        bad = np.flatnonzero(statuses)
        if bad.size:
            block[first_date:first_date + len(DATE_CELLS), bad] = 0.0
            if failed == "nan":
                block[:first_date, bad] = np.nan
        dates = np.empty((len(DATE_CELLS), n), dtype="datetime64[ns]")
        for k in range(len(DATE_CELLS)):
            dates[k] = serials_to_datetime64(block[first_date + k])
    texts = status_messages(statuses)
    if missing is not None:
        texts = missing.messages(shape if shape is not None else statuses.shape, statuses, texts)
    return dates, statuses, texts


def result_names(suffix=None):
    """The result columns' names, in order, with `suffix` after each."""
    names = list(RESULT_NAMES) + [STATUS_MESSAGE]
    return [n + suffix for n in names] if suffix else names


_RESULT_COLUMNS = pd.Index(list(RESULT_NAMES) + [STATUS_MESSAGE])

# pandas' own blocks, where this pandas has them as this code knows them.
try:
    from pandas._libs.internals import BlockPlacement as _Placement
    from pandas.core.internals import BlockManager as _BlockManager
    from pandas.core.internals.blocks import new_block as _new_block
    _PLACEMENTS = {
        "numbers": _Placement(np.array(_NUMBER_CELLS)),
        "dates": _Placement(np.array(DATE_CELLS)),
        "status": _Placement(np.array([STATUS_CELL])),
        "message": _Placement(np.array([len(RESULT_NAMES)])),
    }
    _FROM_MANAGER = getattr(pd.DataFrame, "_from_mgr", None)
    # The dates as pandas holds them, without checking them again.
    _DATETIME_ARRAY = getattr(pd.arrays.DatetimeArray, "_simple_new", None)
except Exception:  # another layout of pandas' internals
    _new_block = None


def _placed(key, offset):
    return _PLACEMENTS[key] if offset == 0 else _Placement(_PLACEMENTS[key].as_array + offset)


def _blocks_frame(numbers_, special, index, columns=_RESULT_COLUMNS, before=None):
    """The result frame built from its blocks: the numbers as one float
    block over the rows of `numbers_` (not copied), the dates as one block,
    the status and the messages, after the columns of the frame `before`
    (its blocks shared, not copied) when one is given; None where this
    pandas lays its frames out otherwise. A frame of blocks is what pandas
    itself would make, at a fraction of the cost of building it column by
    column (which matters for a frame of one row) and without the copy of
    each column that inserting it would make."""
    if _new_block is None:
        return None
    dates, statuses, texts = special
    try:
        if _DATETIME_ARRAY is not None:
            dates = _DATETIME_ARRAY(dates, dtype=dates.dtype)
        blocks, k = [], 0
        if before is not None:
            if not isinstance(before._mgr, _BlockManager):
                return None
            blocks = [block.copy(deep=False) for block in before._mgr.blocks]
            k = before.shape[1]
        blocks += [_new_block(numbers_, placement=_placed("numbers", k), ndim=2),
                   _new_block(dates, placement=_placed("dates", k), ndim=2),
                   _new_block(statuses.reshape(1, -1), placement=_placed("status", k), ndim=2),
                   _new_block(texts.reshape(1, -1), placement=_placed("message", k), ndim=2)]
        manager = _BlockManager(blocks, [columns, index], verify_integrity=False)
        frame = _FROM_MANAGER(manager, manager.axes) if _FROM_MANAGER else pd.DataFrame(manager)
    except Exception:  # an internal layout of another pandas version
        return None
    if frame.shape != (len(index), len(columns)):
        return None
    return frame


def result_frame(block, index=None, failed="nan", missing=None, shape=None):
    """The frame of a 31 x n block stored in LAYOUT order: one column per
    result under the command-line tool's names, dates as datetime64 (NaT for
    no date), the status as an integer, and the status message. The numbers
    stay in the block, which the frame takes without copying."""
    special = _special_columns(block, failed, missing, shape)
    numbers_ = block[: len(_NUMBER_CELLS)]
    frame = _blocks_frame(numbers_, special,
                          pd.RangeIndex(block.shape[1]) if index is None else index)
    if frame is not None:
        return frame
    frame = pd.DataFrame(numbers_.T, columns=[RESULT_NAMES[c] for c in _NUMBER_CELLS],
                         index=index, copy=False)
    for position, name, values in _special_list(special):
        frame.insert(position, name, values)
    return frame


def _special_list(special):
    """The special columns as (position, name, values), in position order."""
    dates, statuses, texts = special
    out = [(cell, RESULT_NAMES[cell], dates[k]) for k, cell in enumerate(DATE_CELLS)]
    out.append((STATUS_CELL, RESULT_NAMES[STATUS_CELL], statuses))
    out.append((len(RESULT_NAMES), STATUS_MESSAGE, texts))
    return out


def check_result_names(frame, suffix=None):
    """Raises ValueError when a result name (after `suffix`) is already a
    column of `frame`, so that no column is ever written twice."""
    names = result_names(suffix)
    taken = {str(c) for c in frame.columns}
    clash = [n for n in names if n in taken]
    if clash:
        raise ValueError(f"frame: the column{'s' if len(clash) > 1 else ''} "
                         f"{', '.join(repr(c) for c in clash)} would be written twice: "
                         f"{'they are result names' if len(clash) > 1 else 'it is a result name'}"
                         f" (rename {'them' if len(clash) > 1 else 'it'}, or pass suffix=, "
                         f'e.g. suffix="_new", to name the results apart)')


def append_results(frame, block, failed="nan", missing=None, suffix=None):
    """`frame` with the result columns of a 31 x n block after its own, in
    the order of the command-line tool's output, each name followed by
    `suffix` (see check_result_names). Nothing is copied: the input columns
    stay where they are and the numbers in the block."""
    check_result_names(frame, suffix)
    special = _special_columns(block, failed, missing)
    numbers_ = block[: len(_NUMBER_CELLS)]
    joined = _blocks_frame(numbers_, special, frame.index,
                           frame.columns.append(pd.Index(result_names(suffix))), before=frame)
    if joined is not None:
        return joined
    out = frame.copy(deep=False)
    columns = dict(zip(_NUMBER_CELLS, numbers_))
    columns.update((position, values) for position, _, values in _special_list(special))
    names = result_names(suffix)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", pd.errors.PerformanceWarning)
        for cell in range(len(names)):
            out.insert(len(out.columns), names[cell], columns[cell])
    return out
