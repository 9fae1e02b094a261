# Type stubs of belvane.dask.
from typing import Any, Literal, Mapping

import dask.dataframe as dd

def analytics(ddf: dd.DataFrame, defaults: Mapping[str, Any] | None = ..., threads: int = ..., *,
              blanks: Literal["missing", "zero"] = ..., failed: Literal["nan", "zero"] = ...,
              suffix: str | None = ..., date_format: str | None = ...) -> dd.DataFrame: ...
