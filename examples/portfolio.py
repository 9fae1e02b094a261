"""Prices the example portfolio with belvane.analytics and prints a table.

    PYTHONPATH=build/default/python python3 examples/portfolio.py

The frame holds the same values as `belvane batch examples/portfolio.csv`
writes; the row with an impossible date is reported in a warning and given
status 1281.
"""

import pathlib

import pandas as pd

import belvane

HERE = pathlib.Path(__file__).resolve().parent


def main():
    # Dates stay text, as read_csv leaves them; round_trip reads every number
    # to the double that the command-line tool reads.
    bonds = pd.read_csv(HERE / "portfolio.csv", float_precision="round_trip")
    priced = belvane.analytics(bonds)
    table = priced[["ID", "clean price", "AIBD yield", "modified duration", "accrued interest",
                    "next coupon date", "status message"]]
    with pd.option_context("display.width", 160, "display.max_columns", None):
        print(table.to_string(index=False, float_format=lambda v: f"{v:.6f}"))
    failed = priced["status"] != 0
    print(f"\n{failed.sum()} of {len(priced)} rows failed")


if __name__ == "__main__":
    main()
