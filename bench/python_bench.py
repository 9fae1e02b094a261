"""Times the Python package beside the command-line tool on the same bonds.

    python3 bench/python_bench.py [--rows N] [--build build/default]

One million bonds (by default) priced four ways: `yc_omn2_range` from numpy
arrays, `analytics` on the frame that read_csv makes of the portfolio file,
each on one thread and on every core, and `belvane batch` on that file
(with --jobs when the tool has it). Then the cost of crossing from Python:
per row, what a vectorised call spends outside the compiled loop (reading
the arguments, building the frame), and per call, what one scalar call
costs beyond the engine's own time per row. Times are the median of a few
runs: wall-clock seconds for the comparison, processor time for the
crossing (a shared machine moves wall-clock times by a tenth or more).

Then one bond through each single-value function with its arguments in
every scalar form (Python numbers, numpy scalars, IntEnum codes,
datetime.date, Timestamp, ISO text) and a one-row range call, in wall-clock
microseconds a call (the best of five runs of many calls); and the memory a
call takes beyond its input, for --memory-rows rows (10 million by
default) through yc_omn2_range and analytics, each in a process of its own:
the peak of what numpy and Python allocate during the call (tracemalloc),
against the bytes of the result frame it returns.
"""

import argparse
import datetime
import json
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np
import pandas as pd

ROOT = pathlib.Path(__file__).resolve().parents[1]


def median_time(run, repetitions, clock=time.perf_counter):
    times = []
    for _ in range(repetitions):
        start = clock()
        run()
        times.append(clock() - start)
    return statistics.median(times)


def bonds(rows, seed=2024):
    """Plain, callable and floating-rate bonds the engine prices, valued in
    2024, driven by clean prices and by yields; dates as serial numbers."""
    rng = np.random.default_rng(seed)
    value = 45366.0 + rng.integers(0, 250, rows)  # 15 March 2024 onwards
    drive_type = rng.choice([0, 7], rows)
    return {
        "DRIVE_TYPE": drive_type,
        "DRIVE_VALUE": np.where(drive_type == 7, np.round(rng.uniform(85, 115, rows), 3),
                                np.round(rng.uniform(1, 8, rows), 4)),
        "VALUE_DATE": value,
        "CPA": rng.choice([1, 2, 4], rows),
        "COUPON": np.round(rng.uniform(0.5, 8, rows), 3),
        "MAT_DATE": value + rng.integers(200, 30 * 365, rows),
        "REDEM_PRICE": np.full(rows, 100.0),
        "ACC_TYPE": rng.choice([0, 1, 2, 3, 4], rows),
        "INST_TYPE": rng.choice([4, 4, 4, 0], rows),
        "MMKT_DPA": np.full(rows, 360.0),
        "FRN_SHORT": np.round(rng.uniform(2, 6, rows), 3),
        "FRN_LONG": np.round(rng.uniform(2, 6, rows), 3),
        "FRN_MARGIN": np.round(rng.uniform(0, 1, rows), 3),
    }


def iso(serials):
    return (pd.Timestamp("1899-12-30") + pd.to_timedelta(serials, unit="D")).strftime("%Y-%m-%d")


def scalar_costs(belvane):
    """Microseconds a call: one bond in each scalar form, the best of five
    runs of many calls."""
    import timeit
    from belvane.codes import AccType, DriveType, RetType
    v, m = datetime.date(2024, 3, 15), datetime.date(2031, 5, 15)
    bond = (2, 4.5)
    forms = {
        "Python floats and ints": (7, 7, 99.0, 45366.0, *bond, 47983.0, 100, 1),
        "numpy scalars": (np.int64(7), np.int64(7), np.float64(99.0), np.float64(45366.0),
                          np.int64(2), np.float64(4.5), np.float64(47983.0), np.float64(100),
                          np.int64(1)),
        "IntEnum codes": (RetType.CLEAN_PRICE, DriveType.CLEAN_PRICE, 99.0, 45366.0, *bond,
                          47983.0, 100, AccType.THIRTY_360),
        "datetime.date": (7, 7, 99.0, v, *bond, m, 100, 1),
        "pandas Timestamp": (7, 7, 99.0, pd.Timestamp(v), *bond, pd.Timestamp(m), 100, 1),
        "ISO text": (7, 7, 99.0, "2024-03-15", *bond, "2031-05-15", 100, 1),
    }
    out = []

    def best(call, number):
        return min(timeit.repeat(call, number=number, repeat=5)) / number * 1e6

    for form, args in forms.items():
        out.append((f"yc_straight, {form}", best(lambda: belvane.yc_straight(*args), 20_000)))
    for form in ("Python floats and ints", "pandas Timestamp"):
        args = forms[form]
        out.append((f"yc_omnivar2, {form}", best(lambda: belvane.yc_omnivar2(*args), 20_000)))
        out.append((f"true_yield, {form}", best(lambda: belvane.true_yield(*args[1:]), 5_000)))
        out.append((f"forward_price, {form}", best(
            lambda: belvane.forward_price(45457.0, 5.3, *args[1:]), 5_000)))
    out.append(("eq_bond_yield, Python numbers", best(
        lambda: belvane.eq_bond_yield(5.0, 36220.0, 36310.0), 20_000)))
    out.append(("eq_bond_yield, datetime.date", best(
        lambda: belvane.eq_bond_yield(5.0, datetime.date(1999, 3, 1),
                                      datetime.date(1999, 5, 30)), 20_000)))
    for form in ("Python floats and ints", "ISO text"):
        args = forms[form][1:]
        out.append((f"yc_omn2_range, one row, {form}", best(
            lambda: belvane.yc_omn2_range(*args), 2_000)))
    return out


def memory_child(kind, rows, build):
    """In a process of its own: the peak bytes allocated during one call
    beyond its input, the result frame's bytes and the input's, as JSON."""
    import tracemalloc
    sys.path.insert(0, str(build / "python"))
    import belvane
    from belvane import _belvane
    data = bonds(rows)
    if kind == "yc_omn2_range":
        arguments = [np.asarray(data.get(name, np.zeros(1)), dtype=np.float64)
                     for name, _ in _belvane.batch_arguments()]
        size = sum(a.nbytes for a in arguments)
        call = lambda: belvane.yc_omn2_range(*arguments, threads=0)  # noqa: E731
    else:
        # A frame as read_csv(parse_dates=...) leaves it: dates as datetime64.
        frame = pd.DataFrame({k: (pd.Timestamp("1899-12-30") + pd.to_timedelta(v, unit="D")
                                  if k.endswith("_DATE") else v) for k, v in data.items()})
        size = int(frame.memory_usage(index=True, deep=True).sum())
        call = lambda: belvane.analytics(frame, threads=0)  # noqa: E731
    del data
    tracemalloc.start()
    tracemalloc.reset_peak()
    out = call()
    _, peak = tracemalloc.get_traced_memory()
    tracemalloc.stop()
    results = out.iloc[:, -32:] if kind == "analytics" else out
    print(json.dumps({"peak": peak, "frame": int(results.memory_usage(index=False).sum()),
                      "input": size}))


def memory_costs(rows, build):
    out = []
    for kind in ("yc_omn2_range", "analytics"):
        done = subprocess.run([sys.executable, __file__, "--memory-child", kind, "--rows",
                               str(rows), "--build", str(build)], capture_output=True, text=True,
                              check=True)
        out.append((kind, json.loads(done.stdout.splitlines()[-1])))
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rows", type=int, default=1_000_000)
    parser.add_argument("--repetitions", type=int, default=3)
    parser.add_argument("--memory-rows", type=int, default=10_000_000)
    parser.add_argument("--memory-child", choices=["yc_omn2_range", "analytics"],
                        help=argparse.SUPPRESS)
    parser.add_argument("--build", default=str(ROOT / "build" / "default"))
    options = parser.parse_args()
    build = pathlib.Path(options.build)
    if options.memory_child:
        memory_child(options.memory_child, options.rows, build)
        return
    sys.path.insert(0, str(build / "python"))
    import belvane
    from belvane import _belvane, _convert

    cores = _convert.thread_count(0)
    rows, reps = options.rows, options.repetitions
    data = bonds(rows)
    arguments = [np.asarray(data.get(name, np.zeros(1)), dtype=np.float64)
                 for name, _ in _belvane.batch_arguments()]

    # The same rows as a portfolio file, and as read_csv leaves that file.
    file_frame = pd.DataFrame({k: (iso(v) if k.endswith("_DATE") else v) for k, v in data.items()})
    results = []
    with tempfile.TemporaryDirectory() as work:
        path = pathlib.Path(work) / "bonds.csv"
        file_frame.to_csv(path, index=False)
        frame = pd.read_csv(path, float_precision="round_trip")

        def record(what, threads, seconds):
            results.append((what, threads, seconds))

        for threads in (1, cores):
            record("yc_omn2_range, numpy arrays", threads, median_time(
                lambda: belvane.yc_omn2_range(*arguments, threads=threads), reps))
            record("analytics, frame from read_csv", threads, median_time(
                lambda: belvane.analytics(frame, threads=threads), reps))
        cli = build / "cli" / "belvane"
        # A build without the command-line tool has no batch rows to compare.
        help_text = subprocess.run([str(cli), "batch", "--help"], capture_output=True,
                                   text=True).stdout if cli.exists() else ""
        for j in ([1, cores] if "--jobs" in help_text else [None]) if cli.exists() else []:
            command = [str(cli), "batch", str(path), "--format", "csv", "-o", os.devnull,
                       "--no-progress"] + ([f"--jobs={j}"] if j else [])
            record("belvane batch --format csv", j or 1, median_time(
                lambda: subprocess.run(command, check=False, capture_output=True), reps))

        # Crossing from Python, per row: the compiled loop alone (the raw
        # 31 x n block) against the whole vectorised call, on one thread, in
        # processor time (which other programs on the machine do not add
        # to), and by turns so that a slow spell falls on all three.
        loop_times, whole_times, frame_times = [], [], []
        cpu = time.process_time
        for _ in range(max(reps, 5)):
            loop_times.append(median_time(lambda: _belvane.ranges(
                "yc_omn2_range", arguments, rows, 1, _convert.LAYOUT), 1, cpu))
            whole_times.append(median_time(lambda: belvane.yc_omn2_range(
                *arguments, threads=1), 1, cpu))
            frame_times.append(median_time(lambda: belvane.analytics(frame, threads=1), 1, cpu))
        loop, whole, frame_whole = (statistics.median(t) for t in
                                    (loop_times, whole_times, frame_times))
        # Per call: one scalar call against the engine's time per row.
        one = [float(a[0]) for a in arguments]
        calls = 20_000
        scalar = median_time(lambda: [belvane.yc_omnivar2(7, int(one[0]), *one[1:])
                                      for _ in range(calls)], reps, cpu) / calls

    print(f"Python package against the command-line tool: {rows:,} bonds, {cores} cores, "
          f"median of {reps} runs, {time.strftime('%Y-%m-%d')}\n")
    print("| what | threads | seconds | µs per row | rows per second |")
    print("|---|--:|--:|--:|--:|")
    for what, threads, seconds in results:
        print(f"| {what} | {threads} | {seconds:.3f} | {seconds / rows * 1e6:.3f} | "
              f"{rows / seconds:,.0f} |")
    print()
    print("| crossing from Python (processor time, one thread) | µs |")
    print("|---|--:|")
    print(f"| compiled loop alone, per row (1 thread) | {loop / rows * 1e6:.3f} |")
    print(f"| yc_omn2_range outside the loop, per row (arguments, frame) | "
          f"{(whole - loop) / rows * 1e6:.3f} |")
    print(f"| analytics outside the loop, per row (reading the frame's cells, the frame) | "
          f"{(frame_whole - loop) / rows * 1e6:.3f} |")
    print(f"| one scalar call (yc_omnivar2), per call | {scalar * 1e6:.3f} |")
    print(f"| of which outside the engine | {(scalar - loop / rows) * 1e6:.3f} |")
    print()
    print("| one bond, one call (wall clock, best of 5) | µs a call |")
    print("|---|--:|")
    for what, microseconds in scalar_costs(belvane):
        print(f"| {what} | {microseconds:.2f} |")
    print()
    print(f"| memory of one call, {options.memory_rows:,} rows, all cores | input GiB | "
          f"result frame GiB | peak allocated during the call GiB | peak / frame |")
    print("|---|--:|--:|--:|--:|")
    for what, m in memory_costs(options.memory_rows, build):
        print(f"| {what} | {m['input'] / 2**30:.2f} | {m['frame'] / 2**30:.2f} | "
              f"{m['peak'] / 2**30:.2f} | {m['peak'] / m['frame']:.2f} |")


if __name__ == "__main__":
    main()
