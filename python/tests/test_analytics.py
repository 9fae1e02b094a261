"""belvane.analytics against the command-line tool's batch on the same rows,
and its reading of frames: letter case, blanks, text dates, defaults and
refusals."""

import datetime
import subprocess
import warnings

import numpy as np
import pandas as pd
import pytest

import belvane
from conftest import EXAMPLES, random_portfolio, read_portfolio, run_batch

RESULTS = ["AIBD yield", "semi-annual yield", "MMKT yield", "simple yield", "current yield",
           "MMKT current yield", "discount yield", "clean price", "dirty price", "duration",
           "modified duration", "dollar duration", "modified duration SA", "dollar duration SA",
           "convexity", "convexity gain", "convexity SA", "convexity gain SA",
           "previous coupon date", "next coupon date", "accrued days", "days to next coupon",
           "days per annum", "actual accrued days", "actual days to next coupon", "coupons left",
           "redemption date", "status", "yield elasticity", "coupon adjustment",
           "accrued interest"]
DATES = {"previous coupon date", "next coupon date", "redemption date"}


def assert_same_as_batch(priced, batch, inputs):
    """Every cell of `priced` (priced with failed="zero") equals what the
    batch wrote: numbers exactly (the batch writes the shortest text that
    reads back to the same double), dates as ISO text or empty for no date,
    the status and its message."""
    assert list(priced.columns) == list(inputs.columns) + RESULTS + ["status message"]
    assert list(batch.columns) == list(priced.columns)
    pd.testing.assert_frame_equal(priced[list(inputs.columns)], inputs)
    for name in RESULTS:
        written = batch[name].to_numpy()
        if name in DATES:
            ours = priced[name].dt.strftime("%Y-%m-%d").fillna("").to_numpy()
            np.testing.assert_array_equal(ours, written, err_msg=name)
        else:
            np.testing.assert_array_equal(priced[name].to_numpy(),
                                          np.array([float(t) for t in written]), err_msg=name)
    np.testing.assert_array_equal(priced["status message"].to_numpy(),
                                  batch["status message"].to_numpy())


def assert_failures_are_nan(priced, zeros):
    """`priced` (failed="nan") is `zeros` (failed="zero") but for the
    numbers of its failed rows, which are NaN; the dates are NaT either way."""
    failed = priced["status"].to_numpy() != 0
    numbers = [c for c in RESULTS if c not in DATES and c != "status"]
    assert priced.loc[failed, numbers].isna().all().all()
    assert zeros.loc[failed, numbers].eq(0).all().all()
    assert priced.loc[failed, sorted(DATES)].isna().all().all()
    pd.testing.assert_frame_equal(priced[~failed], zeros[~failed], check_exact=True)


def priced_both_ways(frame, **options):
    """analytics under failed="zero" (the batch's zeros) and by default,
    checked against each other."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", RuntimeWarning)
        nan = belvane.analytics(frame, **options)
    zeros = belvane.analytics(frame, failed="zero", **options)
    assert_failures_are_nan(nan, zeros)
    return zeros


def test_example_portfolio_equals_batch(cli):
    text = (EXAMPLES / "portfolio.csv").read_text()
    frame = read_portfolio(text)
    with pytest.warns(RuntimeWarning, match=r'MAT_DATE: bad date "2030-02-30"'):
        priced = priced_both_ways(frame)
    batch, _ = run_batch(cli, text)
    assert_same_as_batch(priced, batch, frame)
    # Its two bad rows: one the library rejects, one that cannot be read.
    by_id = priced.set_index("ID")
    assert by_id.loc["rejected: CPA 5", "status"] == 518
    assert by_id.loc["unreadable date", "status"] == 1281
    assert by_id.loc["unreadable date", "status message"] == \
        "1281 Interface: Invalid Parameter In Range"


def test_random_rows_equal_batch(cli):
    text, frame = random_portfolio(100_000)
    with pytest.warns(RuntimeWarning, match="could not be read"):
        priced = priced_both_ways(frame)
    batch, _ = run_batch(cli, text)
    assert_same_as_batch(priced, batch, frame)
    # The portfolio reaches both successes and failures of several kinds.
    statuses = priced["status"].value_counts()
    assert statuses[0] > 50_000 and {518, 519, 1281} <= set(statuses.index)


def small_portfolio():
    return pd.DataFrame({
        "ID": ["a", "b", "c"],
        "DRIVE_TYPE": [0, 7, 8],
        "DRIVE_VALUE": [4.5, 98.75, 101.2],
        "VALUE_DATE": ["2024-03-15"] * 3,
        "CPA": [1, 2, 2],
        "COUPON": [5.0, 4.25, 4.75],
        "MAT_DATE": ["2030-06-15", "2029-11-30", "2033-01-31"],
        "REDEM_PRICE": [100.0] * 3,
        "ACC_TYPE": [0, 1, 3],
    })


def assert_results_equal(a, b):
    pd.testing.assert_frame_equal(a[RESULTS + ["status message"]], b[RESULTS + ["status message"]],
                                  check_exact=True)


def test_column_names_in_any_case_with_blanks_around():
    frame = small_portfolio()
    renamed = frame.rename(columns={"DRIVE_TYPE": "drive_type", "MAT_DATE": " Mat_Date ",
                                    "ACC_TYPE": "acc_TYPE"})
    assert_results_equal(belvane.analytics(renamed), belvane.analytics(frame))


def test_date_forms_give_the_same_rows():
    frame = small_portfolio()
    as_text = belvane.analytics(frame)
    forms = {
        "datetime64": lambda s: pd.to_datetime(s),
        "date objects": lambda s: [datetime.date.fromisoformat(t) for t in s],
        "serial numbers": lambda s: [(pd.Timestamp(t) - pd.Timestamp("1899-12-30")).days for t in s],
        "timestamps in object column": lambda s: pd.Series([pd.Timestamp(t) for t in s], dtype=object),
    }
    for name, convert in forms.items():
        other = frame.copy()
        for column in ("VALUE_DATE", "MAT_DATE"):
            other[column] = convert(frame[column])
        assert_results_equal(belvane.analytics(other), as_text)


def test_missing_values_are_blank_cells():
    # NaN, None, NaT and empty text in an optional column all mean what an
    # empty field means: nothing given (here: no call).
    frame = small_portfolio()
    plain = belvane.analytics(frame)
    for blank in (np.nan, None, pd.NaT, "", "  "):
        other = frame.copy()
        other["CALL_DATE"] = pd.Series([blank] * 3, dtype=object)
        other["CALL_PRICE"] = np.nan
        assert_results_equal(belvane.analytics(other), plain)
    # A blank value date is no date: the engine's own refusal, 520.
    other = frame.copy()
    other.loc[1, "VALUE_DATE"] = np.nan
    assert belvane.analytics(other)["status"].tolist() == [0, 520, 0]


def test_defaults_and_refusals():
    frame = small_portfolio()
    full = frame.assign(INST_TYPE=4, MMKT_DPA=360)
    # Absent, INST_TYPE and MMKT_DPA take the plain bond's 4 and 360.
    assert_results_equal(belvane.analytics(frame), belvane.analytics(full))
    # Defaults supply a missing column, and override the built-in ones.
    without = frame.drop(columns=["ACC_TYPE"])
    assert_results_equal(belvane.analytics(without, defaults={"acc_type": 1}),
                         belvane.analytics(frame.assign(ACC_TYPE=1)))
    assert_results_equal(belvane.analytics(frame, defaults={"MMKT_DPA": 365}),
                         belvane.analytics(frame.assign(MMKT_DPA=365)))
    assert_results_equal(belvane.analytics(frame.drop(columns=["VALUE_DATE"]),
                                           defaults={"VALUE_DATE": datetime.date(2024, 3, 15)}),
                         belvane.analytics(frame))
    with pytest.warns(RuntimeWarning, match="defaults: coupon not used: the frame has that column"):
        assert_results_equal(belvane.analytics(frame, defaults={"coupon": 1}),
                             belvane.analytics(frame))
    refused = [
        (frame.drop(columns=["ACC_TYPE"]), None, r"no column ACC_TYPE"),
        (frame.drop(columns=["REDEM_PRICE", "CPA"]), None, r"no column CPA, REDEM_PRICE"),
        (frame.assign(cpa=2), None, r"the column CPA appears twice"),
        (frame, {"COUPONS": 5}, r"defaults: 'COUPONS' is not a column"),
        (frame, {"MAT_DATE": "2030-02-30"}, r'defaults: MAT_DATE: bad date "2030-02-30"'),
        (frame, {"DRIVE_TYPE": 40000}, r"defaults: DRIVE_TYPE: 40000 is outside"),
    ]
    for bad, defaults, message in refused:
        with pytest.raises(ValueError, match=message):
            belvane.analytics(bad, defaults=defaults)
    with pytest.raises(TypeError, match="frame"):
        belvane.analytics(frame.to_dict())


def test_unreadable_cells_give_the_unreadable_row():
    frame = small_portfolio()
    frame["COUPON"] = frame["COUPON"].astype(object)
    frame.loc[0, "COUPON"] = "five"
    frame.loc[1, "MAT_DATE"] = "2029-02-29"
    frame.loc[2, "DRIVE_TYPE"] = 70000
    frame["TRADE_DATE"] = [0, 0, 20240313]  # a date written YYYYMMDD, as read_csv reads it
    with pytest.warns(RuntimeWarning) as caught:
        priced = belvane.analytics(frame)
    message = str(caught[0].message)
    assert "3 of 3 rows could not be read" in message
    assert 'COUPON: not a number "five"' in message and 'MAT_DATE: bad date "2029-02-29"' in message
    assert "DRIVE_TYPE: 70000 is outside the whole numbers" in message
    # The first problem of a row in argument order is the one named.
    assert 'TRADE_DATE' not in message
    frame.loc[2, "DRIVE_TYPE"] = 0
    with pytest.warns(RuntimeWarning, match='TRADE_DATE: "20240313" is not taken as a serial day '
                                            'number .* give 2024-03-13'):
        belvane.analytics(frame)
    assert priced["status"].tolist() == [1281] * 3
    numbers = [c for c in RESULTS if c not in DATES and c != "status"]
    assert priced[numbers].isna().all().all()
    assert priced[sorted(DATES)].isna().all().all()


def test_frames_keep_their_index_and_other_columns():
    frame = small_portfolio().set_index(pd.Index([10, 10, 3], name="row"))
    frame["desk"] = ["x", "y", "z"]
    priced = belvane.analytics(frame)
    assert priced.index.equals(frame.index)
    assert priced["desk"].tolist() == ["x", "y", "z"]
    empty = belvane.analytics(frame.iloc[:0])
    assert len(empty) == 0 and list(empty.columns) == list(priced.columns)
    assert (empty.dtypes == priced.dtypes).all()


def bitwise(frame):
    """Each result column's values as raw bits (floats) or objects, for an
    equality that tells -0.0 from 0.0."""
    out = {}
    for name in RESULTS + ["status message"]:
        values = frame[name].to_numpy()
        out[name] = values.view(np.int64) if values.dtype == np.float64 else values
    return out


def test_threads_give_the_same_bits():
    _, frame = random_portfolio(20_000, seed=3)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", RuntimeWarning)
        one = bitwise(belvane.analytics(frame, threads=1))
        four = bitwise(belvane.analytics(frame, threads=4))
    for name in one:
        np.testing.assert_array_equal(one[name], four[name], err_msg=name)


def test_defaults_and_refusals_equal_the_batch(cli):
    help_text = subprocess.run([cli, "batch", "--help"], capture_output=True, text=True).stdout
    assert "--default" in help_text
    frame = small_portfolio().drop(columns=["ACC_TYPE"])
    text = frame.to_csv(index=False)
    # INST_TYPE and MMKT_DPA are absent from both; ACC_TYPE comes from the defaults.
    batch, _ = run_batch(cli, text, "--default", "ACC_TYPE=1", "--default", "MMKT_DPA=365")
    priced = priced_both_ways(read_portfolio(text), defaults={"ACC_TYPE": 1, "MMKT_DPA": 365})
    assert_same_as_batch(priced, batch, read_portfolio(text))
    # Without it both refuse, naming the column.
    done = subprocess.run([cli, "batch", "-"], input=text, capture_output=True, text=True)
    assert done.returncode == 2 and "ACC_TYPE" in done.stderr
    with pytest.raises(ValueError, match="ACC_TYPE"):
        belvane.analytics(read_portfolio(text))


# (column, status, message) of a row whose field in a column the bond needs
# is empty.
GAPS = [
    ("DRIVE_TYPE", 515, "515 Data: Bad DVT (DRIVE_TYPE missing)"),
    ("DRIVE_VALUE", 513, "513 Data: Invalid Data (DRIVE_VALUE missing)"),
    ("VALUE_DATE", 520, "520 Data: Bad Value Date (VALUE_DATE missing)"),
    ("CPA", 518, "518 Data: Bad CPA (CPA missing)"),
    ("COUPON", 513, "513 Data: Invalid Data (COUPON missing)"),
    ("MAT_DATE", 521, "521 Data: Bad Maturity Date (MAT_DATE missing)"),
    ("REDEM_PRICE", 513, "513 Data: Invalid Data (REDEM_PRICE missing)"),
    ("ACC_TYPE", 516, "516 Data: Bad AT (ACC_TYPE missing)"),
]


def portfolio_with_gaps():
    """The example portfolio with, after its rows, one copy of its first row
    per needed column with that column's field empty, and two copies with
    INST_TYPE and MMKT_DPA empty; as CSV text and as read_csv reads it."""
    text = (EXAMPLES / "portfolio.csv").read_text()
    lines = text.splitlines()
    header = lines[0].split(",")
    extra = []
    for name in [g[0] for g in GAPS] + ["INST_TYPE", "MMKT_DPA"]:
        fields = lines[1].split(",")
        fields[0] = f"no {name}"
        fields[header.index(name)] = ""
        extra.append(",".join(fields))
    text = "\n".join(lines + extra) + "\n"
    return text, read_portfolio(text)


def test_empty_needed_fields_fail_their_row_alike_in_batch(cli):
    text, frame = portfolio_with_gaps()
    with pytest.warns(RuntimeWarning, match="could not be read"):
        priced = belvane.analytics(frame)
    by_id = priced.set_index("ID")
    for name, status, message in GAPS:
        assert by_id.loc[f"no {name}", "status"] == status, name
        assert by_id.loc[f"no {name}", "status message"] == message
        assert np.isnan(by_id.loc[f"no {name}", "clean price"])
    # An empty INST_TYPE or MMKT_DPA is a plain bond on 360 days: the first row.
    results = RESULTS + ["status message"]
    first = priced.iloc[0][results]
    for name in ("INST_TYPE", "MMKT_DPA"):
        assert by_id.loc[f"no {name}", results].equals(first), name
    # The other rows are those of the portfolio without the gaps, bit for bit.
    with pytest.warns(RuntimeWarning):
        alone = belvane.analytics(read_portfolio((EXAMPLES / "portfolio.csv").read_text()))
    pd.testing.assert_frame_equal(priced.iloc[:len(alone)][results], alone[results],
                                  check_exact=True)
    # The batch fails the same rows with the same statuses and messages.
    with pytest.warns(RuntimeWarning):
        zeros = priced_both_ways(frame)
    batch, err = run_batch(cli, text)
    assert_same_as_batch(zeros, batch, frame)
    assert "empty fields read as INST_TYPE=4 (plain bond), MMKT_DPA=360" in err
    # blanks="zero": every empty field is 0, as the sheet and --blanks zero
    # read it; the INST_TYPE gap is then a floating-rate note.
    with pytest.warns(RuntimeWarning):
        sheet = priced_both_ways(frame, blanks="zero")
    batch, _ = run_batch(cli, text, "--blanks", "zero")
    assert_same_as_batch(sheet, batch, frame)
    filled = frame.copy()
    for name in [g[0] for g in GAPS] + ["INST_TYPE", "MMKT_DPA"]:
        filled[name] = filled[name].where(filled["ID"] != f"no {name}", 0)
    with pytest.warns(RuntimeWarning):
        pd.testing.assert_frame_equal(sheet[results],
                                      belvane.analytics(filled, failed="zero")[results],
                                      check_exact=True)
    assert (sheet.set_index("ID").loc["no CPA", "status"], sheet.set_index("ID")
            .loc["no COUPON", "status"]) == (518, 0)


def test_every_form_of_missing_fails_a_needed_column():
    frame = small_portfolio()
    for blank in (np.nan, None, pd.NA, pd.NaT, "", "  "):
        other = frame.copy()
        other["COUPON"] = pd.Series([4.0, blank, 5.0], dtype=object)
        priced = belvane.analytics(other)
        assert priced["status"].tolist() == [0, 513, 0], repr(blank)
        assert priced["status message"][1] == "513 Data: Invalid Data (COUPON missing)"
    # Nullable integers and floats: pd.NA as read_csv's dtype_backend gives it.
    other = frame.copy()
    other["CPA"] = pd.array([1, None, 2], dtype="Int64")
    assert belvane.analytics(other)["status"].tolist() == [0, 518, 0]
    # A cell that cannot be read outranks a missing one: the row is unreadable.
    other["COUPON"] = pd.Series(["x", 4.0, 5.0], dtype=object)
    other.loc[0, "DRIVE_TYPE"] = np.nan
    with pytest.warns(RuntimeWarning, match="COUPON"):
        assert belvane.analytics(other)["status"].tolist() == [1281, 518, 0]


def test_result_names_never_collide():
    frame = small_portfolio().assign(status="kept")
    with pytest.raises(ValueError, match="'status' would be written twice.*suffix="):
        belvane.analytics(frame)
    priced = belvane.analytics(frame, suffix="_new")
    assert priced["status"].tolist() == ["kept"] * 3
    assert priced["status_new"].tolist() == [0, 0, 0]
    assert priced.columns.is_unique
    for bad, message in [({"blanks": "blank"}, "blanks"), ({"failed": 0}, "failed"),
                         ({"date_format": "%d/%m"}, "date_format")]:
        with pytest.raises(ValueError, match=message):
            belvane.analytics(small_portfolio(), **bad)


def test_frame_of_blocks_equals_frame_of_columns(monkeypatch):
    # The output is made from pandas' blocks, the input's shared; where
    # pandas lays frames out otherwise it is made column by column, alike.
    from belvane import _convert
    frame = small_portfolio().set_index(pd.Index([10, 10, 3], name="row"))
    frame["desk"] = pd.Categorical(["x", "y", "x"])
    fast = belvane.analytics(frame, suffix="_r")
    monkeypatch.setattr(_convert, "_new_block", None)
    slow = belvane.analytics(frame, suffix="_r")
    pd.testing.assert_frame_equal(fast, slow, check_exact=True)
    assert fast.columns[-1] == "status message_r" and fast["desk"].dtype == "category"


def test_date_format_reads_as_the_batch_reads(cli):
    frame = small_portfolio()
    for column in ("VALUE_DATE", "MAT_DATE"):
        frame[column] = pd.to_datetime(frame[column]).dt.strftime("%d/%m/%Y")
    frame.loc[2, "MAT_DATE"] = "31/02/2033"
    text = frame.to_csv(index=False)
    with pytest.warns(RuntimeWarning, match=r'MAT_DATE: bad date "31/02/2033" \(not a day in '
                                            r'the layout %d/%m/%Y\)'):
        priced = priced_both_ways(read_portfolio(text), date_format="%d/%m/%Y")
    batch, _ = run_batch(cli, text, "--date-format", "%d/%m/%Y")
    assert_same_as_batch(priced, batch, read_portfolio(text))
    assert priced["status"].tolist() == [0, 0, 1281]
    # Without it the text is refused in the words of this package.
    with pytest.warns(RuntimeWarning, match='unless date_format= gives their layout, e.g. '
                                            'date_format="%d/%m/%Y"'):
        belvane.analytics(read_portfolio(text))
