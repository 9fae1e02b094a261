"""Draws one bond's price-yield curve from -2 % to 12 %, with its duration
tangent and the duration-plus-convexity approximation at the quoted price,
into a PNG.

    PYTHONPATH=build/default/python python3 examples/price_yield.py [price_yield.png]

The bond: 4.25 % semi-annual, 30/360, maturing 30 November 2034, quoted at
a clean price of 98.75 for value on 15 March 2024. Yields are semi-annual
(the bond's own compounding), so the modified duration and convexity that
fit them are the SA ones; both are taken relative to the dirty price.
"""

import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import belvane  # noqa: E402

BOND = dict(value_date="2024-03-15", cpa=2, coupon=4.25, mat_date="2034-11-30", redem_price=100,
            acc_type=1)
QUOTE = 98.75
SEMI_ANNUAL_YIELD, CLEAN_PRICE = 1, 7  # driving types


def main(path="price_yield.png"):
    quoted = belvane.yc_str_range(CLEAN_PRICE, QUOTE, **BOND).iloc[0]
    if quoted["status"] != 0:
        raise SystemExit(f"the quoted bond failed: {quoted['status message']}")
    y0 = quoted["semi-annual yield"]
    dirty = quoted["dirty price"]
    duration, convexity = quoted["modified duration SA"], quoted["convexity SA"]

    # The whole curve in one call: one row per yield.
    yields = np.linspace(-2.0, 12.0, 281)
    curve = belvane.yc_str_range(SEMI_ANNUAL_YIELD, yields, **BOND)
    ok = curve["status"] == 0

    # Taylor expansion of the price in the yield (dy in percent): the clean
    # price moves as the dirty one does, since the accrued interest does not
    # depend on the yield.
    dy = (yields - y0) / 100.0
    tangent = QUOTE - duration * dirty * dy
    second_order = tangent + 0.5 * convexity * dirty * dy**2

    figure, axes = plt.subplots(figsize=(8, 5), dpi=100)
    axes.plot(yields[ok], curve["clean price"][ok], color="black", label="clean price")
    axes.plot(yields, tangent, color="tab:blue", linestyle="--",
              label=f"duration tangent (modified duration {duration:.2f})")
    axes.plot(yields, second_order, color="tab:orange", linestyle=":",
              label=f"duration + convexity (convexity {convexity:.1f})")
    axes.plot([y0], [QUOTE], "o", color="tab:red")
    axes.annotate(f"quoted {QUOTE:.2f} at {y0:.3f} %", (y0, QUOTE), textcoords="offset points",
                  xytext=(10, 10))
    axes.set_xlabel("semi-annual yield (%)")
    axes.set_ylabel("clean price per 100")
    axes.set_title("4.25 % 30 Nov 2034, value 15 Mar 2024")
    axes.grid(True, alpha=0.3)
    axes.legend()
    figure.tight_layout()
    figure.savefig(path)
    print(f"wrote {path}")


if __name__ == "__main__":
    main(*sys.argv[1:2])
