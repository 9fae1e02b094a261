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
                                  host="127.0.0.1", dashboard_address=None) as cluster, \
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


def test_missing_columns_are_refused_before_any_partition_runs():
    ddf = dd.from_pandas(pd.DataFrame({"DRIVE_TYPE": [0], "DRIVE_VALUE": [5.0]}), npartitions=1)
    with pytest.raises(ValueError, match="no column VALUE_DATE"):
        belvane.dask.analytics(ddf)
    with pytest.raises(TypeError, match="ddf"):
        belvane.dask.analytics(ddf.compute())
