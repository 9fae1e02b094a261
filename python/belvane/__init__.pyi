# Type stubs of the belvane package: the public functions and their
# arguments. An argument that broadcasts takes a scalar, an IntEnum member
# of belvane.codes, a date or any array-like of them.
import datetime
from typing import Any, Literal, Mapping, Sequence, Union, overload

import numpy as np
import numpy.typing as npt
import pandas as pd

from . import codes as codes

__version__: str
__all__: list[str]

Scalar = Union[float, int, np.number[Any], str, datetime.date, np.datetime64, pd.Timestamp, None]
ArrayLike = Union[Scalar, Sequence[Any], npt.NDArray[Any], "pd.Series[Any]", pd.Index]
Blanks = Literal["missing", "zero"]
Failed = Literal["nan", "zero"]
Value = Union[float, npt.NDArray[np.float64], "pd.Series[float]"]

def yc_straight(ret_type: ArrayLike, drive_type: ArrayLike, drive_value: ArrayLike,
                value_date: ArrayLike, cpa: ArrayLike, coupon: ArrayLike, mat_date: ArrayLike,
                redem_price: ArrayLike, acc_type: ArrayLike, *, threads: int = ...,
                blanks: Blanks = ..., failed: Failed = ..., date_format: str | None = ...) -> Value: ...
def yc_omnivar2(ret_type: ArrayLike, drive_type: ArrayLike, drive_value: ArrayLike,
                value_date: ArrayLike, cpa: ArrayLike, coupon: ArrayLike, mat_date: ArrayLike,
                redem_price: ArrayLike, acc_type: ArrayLike, inst_type: ArrayLike = ...,
                mmkt_dpa: ArrayLike = ..., call_date: ArrayLike = ..., call_price: ArrayLike = ...,
                int_st_date: ArrayLike = ..., type_int_st: ArrayLike = ...,
                int_end_date: ArrayLike = ..., end_date: ArrayLike = ..., trade_date: ArrayLike = ...,
                frn_short: ArrayLike = ..., frn_long: ArrayLike = ..., frn_margin: ArrayLike = ...,
                *, threads: int = ..., blanks: Blanks = ..., failed: Failed = ...,
                date_format: str | None = ...) -> Value: ...
def yc_str_range(drive_type: ArrayLike, drive_value: ArrayLike, value_date: ArrayLike,
                 cpa: ArrayLike, coupon: ArrayLike, mat_date: ArrayLike, redem_price: ArrayLike,
                 acc_type: ArrayLike, *, threads: int = ..., blanks: Blanks = ...,
                 failed: Failed = ..., date_format: str | None = ...) -> pd.DataFrame: ...
def yc_omn2_range(drive_type: ArrayLike, drive_value: ArrayLike, value_date: ArrayLike,
                  cpa: ArrayLike, coupon: ArrayLike, mat_date: ArrayLike, redem_price: ArrayLike,
                  acc_type: ArrayLike, inst_type: ArrayLike = ..., mmkt_dpa: ArrayLike = ...,
                  call_date: ArrayLike = ..., call_price: ArrayLike = ...,
                  int_st_date: ArrayLike = ..., type_int_st: ArrayLike = ...,
                  int_end_date: ArrayLike = ..., end_date: ArrayLike = ...,
                  trade_date: ArrayLike = ..., frn_short: ArrayLike = ...,
                  frn_long: ArrayLike = ..., frn_margin: ArrayLike = ..., *, threads: int = ...,
                  blanks: Blanks = ..., failed: Failed = ...,
                  date_format: str | None = ...) -> pd.DataFrame: ...
def yc_omnivar(ret_type: ArrayLike, drive_type: ArrayLike, drive_value: ArrayLike,
               array: ArrayLike | pd.DataFrame, *, threads: int = ..., blanks: Blanks = ...,
               failed: Failed = ..., date_format: str | None = ...) -> Value: ...
def yc_omnv_range(drive_type: ArrayLike, drive_value: ArrayLike, array: ArrayLike | pd.DataFrame,
                  *, threads: int = ..., blanks: Blanks = ..., failed: Failed = ...,
                  date_format: str | None = ...) -> pd.DataFrame: ...
def yc_cf_range(drive_type: ArrayLike, drive_value: ArrayLike, time_cf: ArrayLike | pd.DataFrame,
                value_date: ArrayLike = ..., *, amounts: ArrayLike | None = ..., threads: int = ...,
                blanks: Blanks = ..., failed: Failed = ...,
                date_format: str | None = ...) -> pd.DataFrame: ...
def yc_cf(ret_type: ArrayLike, drive_type: ArrayLike, drive_value: ArrayLike,
          time_cf: ArrayLike | pd.DataFrame, value_date: ArrayLike = ..., *,
          amounts: ArrayLike | None = ..., threads: int = ..., blanks: Blanks = ...,
          failed: Failed = ..., date_format: str | None = ...) -> Value: ...
def true_yield(drive_type: ArrayLike, drive_value: ArrayLike, value_date: ArrayLike,
               cpa: ArrayLike, coupon: ArrayLike, mat_date: ArrayLike, redem_price: ArrayLike,
               acc_type: ArrayLike, inst_type: ArrayLike = ..., mmkt_dpa: ArrayLike = ...,
               call_date: ArrayLike = ..., call_price: ArrayLike = ...,
               int_st_date: ArrayLike = ..., type_int_st: ArrayLike = ...,
               int_end_date: ArrayLike = ..., end_date: ArrayLike = ..., trade_date: ArrayLike = ...,
               frn_short: ArrayLike = ..., frn_long: ArrayLike = ..., frn_margin: ArrayLike = ...,
               hols: ArrayLike | pd.DataFrame | None = ..., *, threads: int = ...,
               blanks: Blanks = ..., failed: Failed = ..., date_format: str | None = ...) -> Value: ...
def forward_price(forward_vd: ArrayLike, repo_rate: ArrayLike, drive_type: ArrayLike,
                  drive_value: ArrayLike, value_date: ArrayLike, cpa: ArrayLike,
                  coupon: ArrayLike, mat_date: ArrayLike, redem_price: ArrayLike,
                  acc_type: ArrayLike, inst_type: ArrayLike = ..., mmkt_dpa: ArrayLike = ...,
                  call_date: ArrayLike = ..., call_price: ArrayLike = ...,
                  int_st_date: ArrayLike = ..., type_int_st: ArrayLike = ...,
                  int_end_date: ArrayLike = ..., end_date: ArrayLike = ...,
                  trade_date: ArrayLike = ..., frn_short: ArrayLike = ...,
                  frn_long: ArrayLike = ..., frn_margin: ArrayLike = ...,
                  hols: ArrayLike | pd.DataFrame | None = ..., *, threads: int = ...,
                  blanks: Blanks = ..., failed: Failed = ...,
                  date_format: str | None = ...) -> Value: ...
def eq_bond_yield(bill_discount: ArrayLike, value_date: ArrayLike, maturity_date: ArrayLike, *,
                  threads: int = ..., blanks: Blanks = ..., failed: Failed = ...,
                  date_format: str | None = ...) -> Value: ...
def getversion() -> int: ...
def analytics(frame: pd.DataFrame, defaults: Mapping[str, Any] | None = ..., threads: int = ...,
              *, blanks: Blanks = ..., failed: Failed = ..., suffix: str | None = ...,
              date_format: str | None = ...) -> pd.DataFrame: ...
