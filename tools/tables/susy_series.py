#!/usr/bin/env python3
"""Taylor coefficients c_k of sum_k c_k (x - 1)^k, k = 0 ... 47, of the SUSY
loop functions of one squared mass ratio x, the table kSeriesCoefficients of
core/src/PhysicalModel/domain/LoopFunctions/SusySeriesTable.cpp: h10 ... h60
and f20 of the lowest order, f151, f161 and the two parts A and B of each
h11 ... h71 = A(x) + y B(x) of the next (y is the scale logarithm).

Each closed form (written out below from its published form, as in
SusyLoopFunctions.cpp and SusyNextOrder*Functions.cpp, with D(x) =
Li2(1 - 1/x)) is expanded in v = x - 1 and checked as taylor_series.py says,
on |x - 1| <= 0.4.

    susy_series.py           compare with the committed table and run the checks
    susy_series.py --print   print the table's rows
"""
import sys
from fractions import Fraction as Q

import taylor_series
from common import REPO

TABLE = REPO / "core/src/PhysicalModel/domain/LoopFunctions/SusySeriesTable.cpp"

# One term: factor * x^power * polynomial(x) * kind / v^v_power, the
# polynomial's coefficients from the highest power down; kind is 1, l = ln x
# or Li = Li2(1 - 1/x).
PARTS = {
    # (3x^2 - 2x)/3 ln x/v^4 - (8x^2 + 5x - 7)/(18 v^3)
    "h10": [(Q(1, 3), 1, [3, -2], "l", 4), (Q(-1, 18), 0, [8, 5, -7], "1", 3)],
    # (4x - 6x^2)/3 ln x/v^3 + (7x - 5)/(3 v^2)
    "h20": [(Q(1, 3), 1, [-6, 4], "l", 3), (Q(1, 3), 0, [7, -5], "1", 2)],
    # (-6x^3 + 9x^2 - 2)/9 ln x/v^4 + (52x^2 - 101x + 43)/(54 v^3)
    "h30": [(Q(1, 9), 0, [-6, 9, 0, -2], "l", 4), (Q(1, 54), 0, [52, -101, 43], "1", 3)],
    # -ln x/(3 v^4) + (2x^2 - 7x + 11)/(18 v^3)
    "h40": [(Q(-1, 3), 0, [1], "l", 4), (Q(1, 18), 0, [2, -7, 11], "1", 3)],
    # (2 + 5x - x^2)/(6 v^3) - x ln x/v^4
    "h50": [(Q(1, 6), 0, [-1, 5, 2], "1", 3), (Q(-1), 1, [1], "l", 4)],
    # 2x ln x/v^3 - (x + 1)/v^2
    "h60": [(Q(2), 1, [1], "l", 3), (Q(-1), 0, [1, 1], "1", 2)],
    # -x/v (1 - ln x/v)
    "f20": [(Q(-1), 1, [1], "1", 1), (Q(1), 1, [1], "l", 2)],
    # (1 - 3x)/v + 2x ln x/v^2 + 2x/v D(x)
    "f151": [(Q(1), 0, [-3, 1], "1", 1), (Q(2), 1, [1], "l", 2), (Q(2), 1, [1], "Li", 1)],
    # 28/(3 v) - 4x(13 - 6x)/3 ln x/v^2
    "f161": [(Q(28, 3), 0, [1], "1", 1), (Q(-4, 3), 1, [-6, 13], "l", 2)],
    # h11 = [(-378x^3 - 1566x^2 + 850x + 86)/9 ln x/v + (-48x^3 - 104x^2 + 64x) D
    #        + (2060x^3 + 3798x^2 - 2664x - 170)/27
    #        + y ((-56x^3 + 258x^2 + 24x - 82)/3 + (12x^3 - 124x^2 + 64x) ln x/v)]/(9 v^4)
    "h11_A": [(Q(1, 81), 0, [-378, -1566, 850, 86], "l", 5), (Q(1, 9), 0, [-48, -104, 64, 0], "Li", 4),
              (Q(1, 243), 0, [2060, 3798, -2664, -170], "1", 4)],
    "h11_B": [(Q(1, 27), 0, [-56, 258, 24, -82], "1", 4), (Q(1, 9), 0, [12, -124, 64, 0], "l", 5)],
    # h21 = [(-24x^3 + 352x^2 - 128x - 32) ln x/v + (224x^2 - 96x) D + (-340x^2 + 132x + 40)
    #        + y ((-24x^3 + 176x^2 - 80x) ln x/v - 28x^2 - 108x + 64)]/(9 v^3)
    "h21_A": [(Q(1, 9), 0, [-24, 352, -128, -32], "l", 4), (Q(1, 9), 0, [224, -96, 0], "Li", 3),
              (Q(1, 9), 0, [-340, 132, 40], "1", 3)],
    "h21_B": [(Q(1, 9), 0, [-24, 176, -80, 0], "l", 4), (Q(1, 9), 0, [-28, -108, 64], "1", 3)],
    # h31 = (-108x^4 + 1058x^3 - 898x^2 - 1098x + 710)/81 ln x/v^5
    #       + (32x^3 + 120x^2 - 384x + 128)/81 D/v^4 + (-304x^3 - 13686x^2 + 29076x - 12062)/(729 v^4)
    #       + y [(540x^3 - 972x^2 + 232x + 56)/81 ln x/v^5 + (-664x^3 + 54x^2 + 1944x - 902)/(243 v^4)]
    "h31_A": [(Q(1, 81), 0, [-108, 1058, -898, -1098, 710], "l", 5), (Q(1, 81), 0, [32, 120, -384, 128], "Li", 4),
              (Q(1, 729), 0, [-304, -13686, 29076, -12062], "1", 4)],
    "h31_B": [(Q(1, 81), 0, [540, -972, 232, 56], "l", 5), (Q(1, 243), 0, [-664, 54, 1944, -902], "1", 4)],
    # h41 = (-562x^3 + 1604x^2 - 799x + 429)/54 ln x/v^5 + (-562x^3 + 1101x^2 - 420x + 101)/54 D/v^4
    #       + (17470x^3 - 47217x^2 + 31098x - 13447)/(972 v^4)
    #       + y [(38x^3 - 135x^2 + 54x - 821)/(162 v^4) + (89x + 55) ln x/(27 v^5)]
    "h41_A": [(Q(1, 54), 0, [-562, 1604, -799, 429], "l", 5), (Q(1, 54), 0, [-562, 1101, -420, 101], "Li", 4),
              (Q(1, 972), 0, [17470, -47217, 31098, -13447], "1", 4)],
    "h41_B": [(Q(1, 162), 0, [38, -135, 54, -821], "1", 4), (Q(1, 27), 0, [89, 55], "l", 5)],
    # h51 = [(81x^3 + 594x^2 + 1270x + 71) ln x/(18 v) + (9x^3 + 46x^2 + 49x)/2 D
    #        + (-923x^3 - 3042x^2 - 6921x - 1210)/108
    #        + y ((-7x^3 + 30x^2 - 141x - 26)/3 + (10x^2 + 38x) ln x/v)]/(3 v^4)
    "h51_A": [(Q(1, 54), 0, [81, 594, 1270, 71], "l", 5), (Q(1, 6), 0, [9, 46, 49, 0], "Li", 4),
              (Q(1, 324), 0, [-923, -3042, -6921, -1210], "1", 4)],
    "h51_B": [(Q(1, 9), 0, [-7, 30, -141, -26], "1", 4), (Q(1, 3), 0, [10, 38, 0], "l", 5)],
    # h61 = [(-52x^2 - 109x - 7) ln x/v + (-32x^2 - 24x) D + (95x^2 + 180x + 61)/2
    #        + y ((-20x^2 - 52x) ln x/v - 2x^2 + 60x + 14)]/(3 v^3)
    "h61_A": [(Q(1, 3), 0, [-52, -109, -7], "l", 4), (Q(1, 3), 0, [-32, -24, 0], "Li", 3),
              (Q(1, 6), 0, [95, 180, 61], "1", 3)],
    "h61_B": [(Q(1, 3), 0, [-20, -52, 0], "l", 4), (Q(1, 3), 0, [-2, 60, 14], "1", 3)],
    # h71 = (-60x^2 + 240x + 4)/81 ln x/v^4 + (-20x^3 + 60x^2 - 60x - 20)/27 D/v^4
    #       + (132x^2 - 382x + 186)/(81 v^3) + y [(-20x^2 + 70x - 110)/(81 v^3) + 20 ln x/(27 v^4)]
    "h71_A": [(Q(1, 81), 0, [-60, 240, 4], "l", 4), (Q(1, 27), 0, [-20, 60, -60, -20], "Li", 4),
              (Q(1, 81), 0, [132, -382, 186], "1", 3)],
    "h71_B": [(Q(1, 81), 0, [-20, 70, -110], "1", 3), (Q(20, 27), 0, [1], "l", 4)],
}


def main() -> int:
    # h31's A part crosses 0 near x = 0.72, where its values are 0.005
    # against 0.16 at x = 1: the relative check takes 0.1 as its floor.
    return taylor_series.run("SUSY series", TABLE, "kSeriesCoefficients[kPartCount]", PARTS, sys.argv[1:],
                             floor=Q(1, 10))


if __name__ == "__main__":
    sys.exit(main())
