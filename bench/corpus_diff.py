#!/usr/bin/python3
"""Compares the corpus results of two builds of the library, function by function.

Usage: bench/corpus_diff.py OLD NEW

OLD and NEW are corpus_expected.txt files (cmake --build <tree> --target
corpus_expected writes <tree>/tests/wine/corpus_expected.txt), for instance
from the engine before and after a change meant to keep its results. Prints
how many values are bit for bit the same, every status of a range result that
differs, and for each function and result cell the largest relative
difference; the two convexity cells (14 and 16), second differences of prices
scaled by 1e8, are compared by their absolute difference instead. A
single-value call for return type 27 returns the status, and the file does
not say which calls those are: a status that differs there shows only as a
relative difference (1 when one of the two is 0, far above rounding between
two failure codes). Exits 1 when the status of a range result or the shape
of a result differs.
"""
import math
import struct
import sys

STATUS_CELL = 27
CONVEXITY_CELLS = (14, 16)


def value(text):
    return struct.unpack(">d", bytes.fromhex(text))[0]


def parse(line):
    fields = line.split()
    head = 5 if fields[2] == "A" else 3
    return fields[:head], [value(v) for v in fields[head:]]


def main(old_path, new_path):
    with open(old_path) as f:
        old = [l for l in f.read().split("\n") if l]
    with open(new_path) as f:
        new = [l for l in f.read().split("\n") if l]
    if len(old) != len(new):
        print(f"{len(old)} calls against {len(new)}: not the same corpus")
        return 1
    same = differ = 0
    worst = {}
    bad = 0
    for a, b in zip(old, new):
        (ha, va), (hb, vb) = parse(a), parse(b)
        if ha != hb or len(va) != len(vb):
            print("shape differs:", " ".join(ha), "|", " ".join(hb))
            bad += 1
            continue
        function = ha[1]
        array = ha[2] == "A"
        for cell, (x, y) in enumerate(zip(va, vb)):
            if struct.pack(">d", x) == struct.pack(">d", y) or (math.isnan(x) and math.isnan(y)):
                same += 1
                continue
            differ += 1
            if array and cell == STATUS_CELL:
                print(f"status differs in call {ha[0]} {function}: {x:g} against {y:g}")
                bad += 1
                continue
            key = f"{function}[{cell}]" if array else function
            if array and cell in CONVEXITY_CELLS:
                measure, kind = abs(x - y), "abs"
            elif not (math.isfinite(x) and math.isfinite(y)):
                measure, kind = math.inf, "rel"
            else:
                measure, kind = abs(x - y) / max(abs(x), abs(y)), "rel"
            if key not in worst or measure > worst[key][0]:
                worst[key] = (measure, kind, ha[0])
    print(f"{same} values bit for bit the same, {differ} different")
    for key in sorted(worst):
        measure, kind, call = worst[key]
        print(f"  {key:24s} largest {kind} difference {measure:.3g} (call {call})")
    return 1 if bad else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__.strip().split("\n\n")[1], file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
