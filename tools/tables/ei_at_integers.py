#!/usr/bin/env python3
"""Ei(n) for n = 7 ... 50, each the exact value rounded to the nearest double,
the table kEiAtIntegers of core/src/Math/domain/twoloop/ExponentialIntegral.cpp.

Evaluated with mpmath at 50 significant digits and rounded once to double.

    ei_at_integers.py           compare with the committed table
    ei_at_integers.py --print   print the table's entries
"""
import sys

from common import REPO, block, numbers, report, require_mpmath

TABLE = REPO / "core/src/Math/domain/twoloop/ExponentialIntegral.cpp"
FIRST, LAST = 7, 50


def values():
    mpmath = require_mpmath()
    mpmath.mp.dps = 50
    return [float(mpmath.ei(n)) for n in range(FIRST, LAST + 1)]


def main() -> int:
    computed = values()
    if "--print" in sys.argv[1:]:
        for n, v in zip(range(FIRST, LAST + 1), computed):
            print(f"Ei({n}) = {v!r}")
        return 0
    committed = [float(x) for x in numbers(block(TABLE, "kEiAtIntegers[").split("{", 1)[1])]
    if len(committed) != len(computed):
        print(f"Ei at integers: the committed table holds {len(committed)} entries, expected {len(computed)}")
        return 1
    mismatches = [f"Ei({n}): committed {c!r}, computed {v!r}"
                  for n, c, v in zip(range(FIRST, LAST + 1), committed, computed) if c != v]
    return 0 if report("Ei at integers", mismatches, len(computed)) else 1


if __name__ == "__main__":
    sys.exit(main())
