"""BELVANE for Python: the worksheet functions of the fixed-income library
over numpy arrays and pandas frames, with the same numbers as the add-in and
the command-line tool.

One vectorised function per worksheet function (`yc_straight`,
`yc_omnivar`, `yc_omnivar2`, `yc_str_range`, `yc_omnv_range`,
`yc_omn2_range`, `yc_cf`, `yc_cf_range`, `true_yield`, `forward_price`,
`eq_bond_yield`, `getversion`), `analytics` for a portfolio frame as
``belvane batch`` prices a file, and `belvane.dask.analytics` for a Dask
frame across a cluster. `belvane.codes` names the codes of the coded
arguments.
"""

from . import _belvane, codes
from ._analytics import analytics
from ._functions import (eq_bond_yield, forward_price, getversion, true_yield, yc_cf,
                         yc_cf_range, yc_omn2_range, yc_omnivar, yc_omnivar2, yc_omnv_range,
                         yc_str_range, yc_straight)

__all__ = ["__version__", "analytics", "codes", "eq_bond_yield", "forward_price", "getversion",
           "true_yield", "yc_cf", "yc_cf_range", "yc_omn2_range", "yc_omnivar", "yc_omnivar2",
           "yc_omnv_range", "yc_str_range", "yc_straight"]


# The project's version, as the build that made the extension knows it.
__version__: str = _belvane.VERSION


def __getattr__(name):
    # `belvane.dask` is imported on first use, so that the package itself
    # does not need Dask.
    if name == "dask":
        import importlib
        return importlib.import_module(".dask", __name__)
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
