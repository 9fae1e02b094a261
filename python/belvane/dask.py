"""Pricing a Dask frame partition by partition, on whatever scheduler or
``dask.distributed`` cluster is in use; the package must be importable on
every worker."""

import dask.dataframe as dd

from ._analytics import analytics as _analytics


def analytics(ddf, defaults=None, threads=1):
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
    meta = _analytics(ddf._meta, defaults=defaults, threads=1)
    return ddf.map_partitions(_analytics, defaults=defaults, threads=threads, meta=meta)
