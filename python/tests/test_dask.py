"""belvane.dask.analytics on a real dask.distributed cluster of two worker
processes on this machine: the frame it computes equals the one computed
in this process, cell for cell."""

import os
import warnings

import pandas as pd
import pytest

import belvane
from conftest import random_portfolio

dd = pytest.importorskip("dask.dataframe")
distributed = pytest.importorskip("distributed")


@pytest.fixture(scope="module")
def client():
    # Worker processes start with this process's environment, so they import
    # the same built package.
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  host="127.0.0.1", dashboard_address="127.0.0.1:0",
                                  worker_dashboard_address="127.0.0.1:0") as cluster, \
            distributed.Client(cluster) as client:
        yield client


def test_cluster_frame_equals_the_single_process_frame(client):
    _, frame = random_portfolio(100_000, seed=11)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", RuntimeWarning)
        local = belvane.analytics(frame)
    ddf = dd.from_pandas(frame, npartitions=4)
    lazy = belvane.dask.analytics(ddf)
    # The meta names every column with the dtype the partitions have.
    assert list(lazy.columns) == list(local.columns)
    assert (lazy.dtypes == local.dtypes).all()
    distributed_frame = client.compute(lazy).result()
    # The partitions ran in two processes of their own.
    workers = set(client.run(os.getpid).values())
    assert len(workers) == 2 and os.getpid() not in workers
    pd.testing.assert_frame_equal(distributed_frame, local, check_exact=True)
    # The options of analytics reach every partition.
    zeros = client.compute(belvane.dask.analytics(ddf, failed="zero", suffix="_r")).result()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", RuntimeWarning)
        pd.testing.assert_frame_equal(zeros, belvane.analytics(frame, failed="zero", suffix="_r"),
                                      check_exact=True)


def test_a_small_frame_of_whole_numbers_prices_on_the_workers(client):
    # Sent to a worker, the frame's block of doubles arrives at whatever
    # offset the message gives it, off the alignment of a double.
    frame = pd.DataFrame({"DRIVE_TYPE": [0, 7], "DRIVE_VALUE": [5.0, 99.0],
                          "VALUE_DATE": ["2000-03-15"] * 2, "CPA": [2, 2], "COUPON": [6.0, 6.0],
                          "MAT_DATE": ["2005-06-15"] * 2, "REDEM_PRICE": [100, 100],
                          "ACC_TYPE": [0, 0]})
    lazy = belvane.dask.analytics(dd.from_pandas(frame, npartitions=1))
    pd.testing.assert_frame_equal(client.compute(lazy).result(timeout=60),
                                  belvane.analytics(frame), check_exact=True)


def test_missing_columns_are_refused_before_any_partition_runs():
    ddf = dd.from_pandas(pd.DataFrame({"DRIVE_TYPE": [0], "DRIVE_VALUE": [5.0]}), npartitions=1)
    with pytest.raises(ValueError, match="no column VALUE_DATE"):
        belvane.dask.analytics(ddf)
    with pytest.raises(TypeError, match="ddf"):
        belvane.dask.analytics(ddf.compute())


def load_example(name):
    import importlib.util
    from conftest import EXAMPLES
    found = importlib.util.spec_from_file_location(name, EXAMPLES / f"{name}.py")
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def host_of(address):
    return address.split("://")[-1].rsplit(":", 1)[0]


def test_the_readme_example_listens_on_127_0_0_1_only():
    import subprocess
    import sys
    from conftest import EXAMPLES
    psutil = pytest.importorskip("psutil")
    # As a script: it runs to its end (the __main__ guard keeps the workers
    # from starting clusters of their own).
    done = subprocess.run([sys.executable, str(EXAMPLES / "dask_portfolio.py")],
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert "518 Data: Bad CPA" in done.stdout
    reported = [line.split()[-1] for line in done.stdout.splitlines()
                if line.startswith("listening on")]
    assert len(reported) >= 5 and {host_of(a) for a in reported} == {"127.0.0.1"}
    # Its cluster, here: every socket that it and its worker processes
    # listen on is bound to 127.0.0.1.
    example = load_example("dask_portfolio")
    others = {p.pid for p in psutil.Process().children(recursive=True)}
    with example.local_cluster() as cluster, distributed.Client(cluster) as client:
        client.wait_for_workers(2)
        processes = [psutil.Process()] + [p for p in psutil.Process().children(recursive=True)
                                          if p.pid not in others]
        listening = [c.laddr for p in processes for c in p.connections(kind="inet")
                     if c.status == psutil.CONN_LISTEN]
        assert len(listening) >= 5
        assert {address.ip for address in listening} == {"127.0.0.1"}, listening
        assert {host_of(a) for a in example.reported_addresses(client)} == {"127.0.0.1"}


def test_a_worker_without_the_package_fails_the_task_then_gets_it_uploaded():
    import subprocess
    import sys
    from distributed.diagnostics.plugin import UploadDirectory
    frame = pd.DataFrame({"DRIVE_TYPE": [0, 7], "DRIVE_VALUE": [5.0, 99.0],
                          "VALUE_DATE": ["2000-03-15"] * 2, "CPA": [2, 2], "COUPON": [6.0, 6.0],
                          "MAT_DATE": ["2005-06-15"] * 2, "REDEM_PRICE": [100, 100],
                          "ACC_TYPE": [0, 0]})
    package_parent = os.path.dirname(os.path.dirname(belvane.__file__))
    # A worker started from a shell without the package on its path.
    environment = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    with distributed.LocalCluster(n_workers=0, host="127.0.0.1",
                                  dashboard_address="127.0.0.1:0") as cluster, \
            distributed.Client(cluster) as client:
        worker = subprocess.Popen(
            [sys.executable, "-m", "distributed.cli.dask_worker", cluster.scheduler_address,
             "--host", "127.0.0.1", "--no-dashboard", "--nworkers", "1", "--nthreads", "1"],
            env=environment, cwd="/", stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            client.wait_for_workers(1, timeout=60)
            before = client.run(os.getpid)
            lazy = belvane.dask.analytics(dd.from_pandas(frame, npartitions=1))
            with pytest.raises(ImportError, match=r"the belvane package cannot be imported on "
                                                  r"the worker tcp://127\.0\.0\.1:\d+ .*"
                                                  r"UploadDirectory"):
                client.compute(lazy).result(timeout=60)
            # The task failed; the worker lives on, with no restart.
            assert client.run(os.getpid) == before
            # The build's python folder (which holds the package folder)
            # uploaded to the worker, which restarts once to take it.
            client.register_worker_plugin(UploadDirectory(package_parent, update_path=True,
                                                          restart=True), nanny=True)
            client.wait_for_workers(1, timeout=60)
            # (Two partitions: other tasks than the one that failed.)
            priced = client.compute(belvane.dask.analytics(
                dd.from_pandas(frame, npartitions=2))).result(timeout=60)
            pd.testing.assert_frame_equal(priced, belvane.analytics(frame), check_exact=True)
        finally:
            worker.terminate()
            worker.wait(timeout=30)
