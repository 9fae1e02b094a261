"""Pricing a Dask frame partition by partition, on whatever scheduler or
``dask.distributed`` cluster is in use; the package must be importable on
every worker, and a task on a worker where it is not fails with an
ImportError that says so."""

import dask.dataframe as dd

from ._analytics import analytics as _analytics

# The function each partition runs. It is made outside any importable
# module so that it travels to the workers by value: a worker without the
# package can then still run it, and the task fails with a message that
# names the worker and how to give it the package, instead of an error
# while the task is unpacked.
_PARTITION_SOURCE = """
def price_partition(partition, defaults, threads, options):
    try:
        from belvane._analytics import analytics
    except ImportError as error:
        try:
            from distributed import get_worker
            where = "on the worker " + get_worker().address
        except (ImportError, ValueError):
            where = "where this partition ran"
        raise ImportError(
            "belvane.dask: the belvane package cannot be imported " + where + " (" +
            type(error).__name__ + ": " + str(error) + "); every worker needs it: install it "
            "there, start the worker with PYTHONPATH set to a build's python folder, or upload "
            "that folder (the one that holds the belvane folder) with "
            "client.register_worker_plugin(distributed.diagnostics.plugin.UploadDirectory("
            "folder, update_path=True, restart=True), nanny=True)") from None
    return analytics(partition, defaults=defaults, threads=threads, **options)
"""
_namespace = {"__name__": "belvane_partition"}
exec(compile(_PARTITION_SOURCE, "<belvane.dask partition>", "exec"), _namespace)
_price_partition = _namespace["price_partition"]
del _namespace


def analytics(ddf, defaults=None, threads=1, *, blanks="missing", failed="nan", suffix=None,
              date_format=None):
    """`belvane.analytics` over every partition of a Dask frame.

    Parameters
    ----------
    ddf : dask.dataframe.DataFrame
        One bond per row, with the columns `belvane.analytics` reads.
    defaults : dict, optional
        As for `belvane.analytics`; checked against the frame's columns at
        once, before any partition runs.
    threads : int, default 1
        Threads per partition. Dask already runs partitions side by side,
        one per worker thread, so 1 keeps the cores from being shared twice.
    blanks, failed, suffix, date_format :
        As for `belvane.analytics`.

    Returns
    -------
    dask.dataframe.DataFrame
        Lazy; its partitions are those of `ddf` with the results added, and
        its `meta` has the result columns and their dtypes.

    Examples
    --------
    >>> import belvane.dask, dask.dataframe as dd, pandas as pd
    >>> bonds = pd.DataFrame({"DRIVE_TYPE": [0, 0], "DRIVE_VALUE": [5.0, 6.0],
    ...                       "VALUE_DATE": ["2000-03-15"] * 2, "CPA": [2, 2],
    ...                       "COUPON": [6.0, 6.0], "MAT_DATE": ["2005-06-15"] * 2,
    ...                       "REDEM_PRICE": [100, 100], "ACC_TYPE": [0, 0]})
    >>> priced = belvane.dask.analytics(dd.from_pandas(bonds, npartitions=2))
    >>> priced["clean price"].compute().round(4).tolist()
    [104.8451, 100.3786]
    """
    if not isinstance(ddf, dd.DataFrame):
        raise TypeError(f"ddf: expected a dask DataFrame, got {type(ddf).__name__}")
    # The empty frame Dask keeps for the columns: pricing it checks the
    # columns and gives the output's columns and dtypes.
    options = dict(blanks=blanks, failed=failed, suffix=suffix, date_format=date_format)
    meta = _analytics(ddf._meta, defaults=defaults, threads=1, **options)
    return ddf.map_partitions(_price_partition, defaults, threads, options, meta=meta,
                              align_dataframes=False)
