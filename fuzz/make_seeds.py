#!/usr/bin/env python3
"""Writes the committed seed corpus: one file per worked case, in the byte
format that fuzz_input.h reads (a kind byte 0 before each raw double)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def d(x):
    return b"\x00" + struct.pack("<d", x)


def i16(x):
    return struct.pack("<h", x)


def bond(values, shape=0):
    vals = list(values) + [0.0] * (18 - len(values))
    return b"".join(d(v) for v in vals) + bytes([shape])


def array(rows, cols, values):
    out = bytes([1, rows - 1, cols - 1])
    return out + b"".join(d(v) for v in values)


def long_array(rows, cols, start, step, amount, last, overrides=()):
    """The generated form: rows of (start + r step, amount), the last amount
    its own, then (cell, value) overrides."""
    out = bytes([15]) + i16(rows - 1) + bytes([cols - 1]) + d(start) + d(step) + d(amount) + d(last)
    out += bytes([len(overrides)])
    return out + b"".join(i16(at) + d(v) for at, v in overrides)


# The worked bond: 6 % semi-annual, maturing 15 June 2005, valued 15 March 2000.
PLAIN = [36600, 2, 6, 38518, 100, 0, 4, 360]
CALLABLE = PLAIN[:8] + [37469, 101]
FRN = [36600, 4, 5.5, 38518, 100, 3, 0, 360, 0, 0, 0, 0, 0, 0, 0, 5.4, 5.6, 0.2]
ZERO = [36600, 0, 0, 37000, 100, 3, 4, 360]
LONG_FIRST = [36600, 2, 6, 38518, 100, 4, 4, 360, 0, 0, 36434, 1]
EX_DIV = [36687, 2, 6, 38518, 100, 4, 4, 360, 0, 0, 36684, 3]
BONDS = [PLAIN, CALLABLE, FRN, ZERO, LONG_FIRST, EX_DIV]
HOLS = array(2, 1, [36892, 37250])
FLOWS = array(3, 2, [36891, 6, 37256, 6, 37621, 106])

seeds = {
    "fuzz_yc_straight": [i16(r) + i16(t) + d(v) + bond(PLAIN[:6])
                         for r, t, v in [(7, 0, 5.0), (0, 7, 101.0), (27, 9, 5.0), (31, 8, 102.0)]],
    "fuzz_yc_omnivar2": [i16(r) + i16(t) + d(v) + bond(b)
                         for b in BONDS for r, t, v in [(7, 0, 5.0), (2, 7, 99.0)]],
    "fuzz_yc_omnivar": [i16(7) + i16(0) + d(5.0) + array(1, 18, b + [0.0] * (18 - len(b)))
                        for b in BONDS] + [i16(27) + i16(0) + d(5.0) + array(3, 5, PLAIN + [0] * 7)],
    "fuzz_yc_str_range": [i16(t) + d(v) + bond(PLAIN[:6]) for t, v in [(0, 5.0), (7, 100.0), (3, 6.0)]],
    "fuzz_yc_omnv_range": [i16(0) + d(5.0) + array(2, 9, b + [0.0] * (18 - len(b))) for b in BONDS],
    "fuzz_yc_omn2_range": [i16(t) + d(v) + bond(b) for b in BONDS for t, v in [(0, 5.0), (8, 100.0), (2, 5.0)]],
    "fuzz_yc_cf_range": [i16(t) + d(v) + FLOWS + array(1, 1, [sign * 36526]) for t, v in [(0, 5.0), (7, 100.0)]
                         for sign in (1, -1)] + [i16(0) + d(5.0) + array(1, 3, [1, 2, 3]) + array(1, 3, [5, 5, 105])]
                        # Four thousand half-yearly flows, once with a date that is not a number.
                        + [i16(t) + d(v) + long_array(4000, 2, 36782, 182.5, 2.5, 102.5, o) + array(1, 1, [36600])
                           for t, v in [(0, 5.0), (7, 100.0)] for o in ((), ((2001, float("nan")),))],
    "fuzz_yc_cf": [i16(r) + i16(t) + d(v) + FLOWS + d(36526) for r, t, v in [(0, 8, 100.0), (27, 2, 5.0), (9, 0, 5.0)]],
    "fuzz_true_yield": [i16(t) + d(v) + bond(b) + HOLS for b in BONDS[:2] for t, v in [(0, 5.0), (7, 100.0)]]
                       + [i16(0) + d(5.0) + bond(PLAIN) + array(1, 1, [-1])]
                       # Three thousand holidays every 1.7 days; a bond maturing in 9999.
                       + [i16(0) + d(5.0) + bond(PLAIN) + long_array(3000, 1, 36600, 1.7, 0, 0)]
                       + [i16(7) + d(99.0) + bond([36600, 2, 5, 2958266, 100, 0, 4, 360]) + HOLS],
    "fuzz_yield_near_zero": [bytes([k]) + bytes([t]) + bond(b) for b in BONDS for k in (6, 8, 10, 13)
                             for t in (0, 1)],
    "fuzz_forward_price": [bond(PLAIN) + bytes([1, k]) + d(r) + i16(0) + d(5.0) + HOLS
                           for k, r in [(0, 4.0), (20, 0.0), (60, 5.0)]],
    "fuzz_eq_bond_yield": [d(5.0) + d(36220) + d(36220 + n) for n in (90, 183, 184, 300)],
    "fuzz_omnvdptod": [d(1.5) + b"\x01", d(2.0) + b"\x00"],
    "fuzz_omnvaptod": [array(1, 31, list(range(31))) + i16(i) for i in (0, 1, 31, 32)],
    "fuzz_getversion": [b""],
    # Lifecycle: open twice, register on demand (lower case, a prefix), the
    # add-in manager asked for 1 and 2, add, remove, close.
    "fuzz_addin": [bytes([0, 0, 2, 0, 16]) + b"\x01" * 9 + bytes([2, 0, 5]) + bytes([5, 2]) + d(1.0)
                   + bytes([5, 3]) + i16(2) + bytes([3, 4, 1]),
                   bytes([2, 0, 201, 3]) + b"abc" + bytes([5, 0, 199]) + bytes([0, 6, 0])],
}

for target, cases in seeds.items():
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for n, data in enumerate(cases):
        with open(os.path.join(folder, f"seed{n:02d}"), "wb") as f:
            f.write(data)
