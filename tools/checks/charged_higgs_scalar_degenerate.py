"""Reference values of the charged-Higgs scalar-operator functions F1SP ...
F12SP, CSc_2HDM and CPc_2HDM where their two mass ratios meet, for the test
ChargedHiggsLoopFunctions.ScalarFunctionsAreRegularWhereTheRatiosMeet in
core/tests/PhysicalModel/ChargedHiggsLoopFunctionsTest.cpp (file
core/tests/PhysicalModel/data/charged_higgs_scalar_degenerate.csv).

Each function is written out again below from its published closed form and
evaluated with mpmath: the first argument at x (1 + eps), the second at x, for
x in {2, 4.6, 10} and eps in {-1e-3, -1e-6, 0, 1e-6, 1e-3}; eps = 0 is taken
at eps = 1e-40 with 200 digits, every other point with 100 digits (the
closed forms cancel up to (a - b)^-4, so 100 digits keep more than 70).
CSc_2HDM and CPc_2HDM are taken at c = 0.8, d = -1.3, e = 0.4, g = 0.23, the
point of the library's other tests of them.

Two coefficients differ from the published formulas, the only ones that
make the functions finite at a = b:
- F11SP: the last term of the bracket of ln a is a^2 (2a^3 - 3a^2 + 3a + 1),
  not a^2 (2a^3 - 2a^2 + 3a + 1). At b = a the bracket is
  a^2 (-a^3 - k a^2 - 3a + 1) for the coefficient k of a^2 there, and with
  the term of ln b the part in 1/(b - a)^2 is -(k + 3) a^4 ln a /
  (4 (a - 1)^3): zero for k = -3 only.
- CPc_2HDM: in the term in g the polynomial of the c^2 bracket is
  4a^3 - 12a^2 b + 9ab^2 + 3b^3, not 4a^3 - 12a^2 b + ab^2 + 3b^3. At a = b
  the bracket (poly) ln(a/b)/D - (17a^2 - 64ab + 71b^2)/6 is (k - 9) b^2 for
  the coefficient k of ab^2, and the term has 1/D^3 in front: zero for k = 9.
main() checks both: with the published coefficients each value at
eps = +-1e-6 is at least 1e3 times the mended one.

Run (with mpmath, e.g. the set-up's environment .deps/venv/bin/python): python tools/checks/charged_higgs_scalar_degenerate.py [--write]
"""

import pathlib
import sys

from mpmath import mp, mpf, log

REPO = pathlib.Path(__file__).resolve().parents[2]
TABLE = REPO / "core/tests/PhysicalModel/data/charged_higgs_scalar_degenerate.csv"
XS = ["2", "4.6", "10"]
EPS = ["-1e-3", "-1e-6", "0", "1e-6", "1e-3"]
CPARS = ["0.8", "-1.3", "0.4", "0.23"]


def F1(a, b):
    d = b - a
    return (a * log(a) / (a - 1) - b * log(b) / (b - 1)) / (4 * d)


def F2(a, b):
    d = b - a
    return (a**2 * log(a) / ((a - 1) * d) + b / (b - 1) - b * (a * b + b - 2 * a) * log(b) / ((b - 1)**2 * d)) / (8 * d)


def F3(a, b):
    d = b - a
    return ((a - 2) * a * log(a) / (a - 1)**2 + d / ((b - 1) * (a - 1)) - b * (b - 2) * log(b) / (b - 1)**2) / (8 * d)


def F4(a, b):
    d = b - a
    return (a / d) * (1 - (b / d) * log(b / a))


def F5(a, b):
    d = b - a
    return (a / (2 * d**2)) * ((a + b) / 2 - (a * b / d) * log(b / a))


def F6(a, b):
    d = b - a
    return (a - b + b * log(b) - a * log(a)) / (2 * d)


def F7(a, b):
    d = b - a
    return (a - (a * b / d) * log(b / a)) / (2 * d)


def F8(a, b):
    d = b - a
    return ((2 * b - a) * a * log(a) / d + b - b**2 * log(b) / d) / (2 * d)


def F9(a, b):
    d = b - a
    return ((3 * b - a) * a / 2 - (a * b**2 / d) * log(b / a)) / (4 * d**2)


def F10(a, b):
    d = b - a
    return ((b - 3 * a) * a / 2 - (a * b * (b - 2 * a) / d) * log(b / a)) / (4 * d**2)


def F11(a, b, k=-3):
    d = b - a
    bracket = ((-2 * a**3 + 6 * a**2 - 9 * a + 2) * b**2 + 3 * a**2 * (a**2 - 2 * a + 3) * b
               - a**2 * (2 * a**3 + k * a**2 + 3 * a + 1))
    return (bracket * log(a) / (2 * (a - 1)**3 * d) + (a**2 - 3 * a * b + 9 * b - 5 * a - 2) * a / (4 * (a - 1)**2)
            + (a * b - 3 * b + 2 * a) * b * log(b) / (2 * (b - 1) * d)) / (2 * d)


def F12(a, b):
    d = b - a
    return (((a**3 - 3 * a**2 + 3 * a + 2) * b + 3 * (a - 2) * a**2) * log(a) / (2 * (a - 1)**3)
            + (a**2 + a - 8) * d / (4 * (a - 1)**2) - (b + 2) * b * log(b) / (2 * (b - 1))) / (2 * d)


def brackets(a, b):
    D = a - b
    P = a * log(b) / (D * (b - 1)) + 1 / (a - 1) - (2 * a - b - 1) * a * log(a) / (D * (a - 1)**2)
    Q = (b - a) / ((a - 1) * (b - 1)) + b * log(b) / (b - 1)**2 - a * log(a) / (a - 1)**2
    return D, P, Q, log(a) / (a - 1) - log(b) / (b - 1)


def CSc(a, b, c, d, e):
    D, P, Q, de = brackets(a, b)
    return (b / (8 * D)) * (c * e * P + 2 * d * e * de - c * e * Q)


def CPc(a, b, c, d, e, g, k=9):
    D, P, Q, de = brackets(a, b)
    rho = log(a / b)
    first = -(b / (8 * D)) * (2 * d * e * de + c * e * P + c * e * Q)
    second = (b / (4 * D**2)) * ((c**2 / (6 * D)) * ((a**2 - 8 * a * b - 17 * b**2) / 6 + b**2 * (3 * a + b) * rho / D)
                                  - c * d * (a * b * rho / D - (a + b) / 2))
    third = (g * b / (6 * D**2)) * ((c**2 / (6 * D)) * ((4 * a**3 - 12 * a**2 * b + k * a * b**2 + 3 * b**3) * rho / D
                                                       - (17 * a**2 - 64 * a * b + 71 * b**2) / 6)
                                     - c * d * ((2 * a - 3 * b) * a * rho / D + (5 * b - 3 * a) / 2))
    fourth = (1 - g) * c**2 * b**2 * (b + a * rho - a) / (4 * D**2)
    return first + second + third + fourth


FUNCTIONS = {"F1SP": F1, "F2SP": F2, "F3SP": F3, "F4SP": F4, "F5SP": F5, "F6SP": F6, "F7SP": F7, "F8SP": F8,
             "F9SP": F9, "F10SP": F10, "F11SP": F11, "F12SP": F12,
             "CSc_2HDM": lambda a, b: CSc(a, b, *map(mpf, CPARS[:3])),
             "CPc_2HDM": lambda a, b: CPc(a, b, *map(mpf, CPARS))}


def value(f, x, eps):
    if eps == "0":
        mp.dps = 200
        a, b = mpf(x) * (1 + mpf("1e-40")), mpf(x)
    else:
        mp.dps = 100
        a, b = mpf(x) * (1 + mpf(eps)), mpf(x)
    v = f(a, b)
    mp.dps = 30
    return v


def rows():
    out = []
    for name, f in FUNCTIONS.items():
        for x in XS:
            for eps in EPS:
                out.append(f"{name},{x},{eps},{mp.nstr(value(f, x, eps), 20, min_fixed=-1, max_fixed=-1)}")
    return out


def check_published_poles():
    for x in XS:
        for eps in ("-1e-6", "1e-6"):
            mended = abs(value(F11, x, eps))
            published = abs(value(lambda a, b: F11(a, b, k=-2), x, eps))
            assert published > 1e3 * mended, ("F11SP", x, eps)
            c, d, e, g = map(mpf, CPARS)
            mended = abs(value(lambda a, b: CPc(a, b, c, d, e, g), x, eps))
            published = abs(value(lambda a, b: CPc(a, b, c, d, e, g, k=1), x, eps))
            assert published > 1e3 * mended, ("CPc_2HDM", x, eps)


HEADER = """# Charged-Higgs scalar-operator functions where their mass ratios meet:
# function, x, eps, value of the function at (x (1 + eps), x). Written by
# tools/checks/charged_higgs_scalar_degenerate.py (a second transcription
# evaluated with mpmath, eps = 0 at 1e-40); CSc_2HDM and CPc_2HDM at
# c = 0.8, d = -1.3, e = 0.4, g = 0.23. No value here was computed by the
# library.
function,x,eps,value
"""


def main():
    check_published_poles()
    text = HEADER + "\n".join(rows()) + "\n"
    if "--write" in sys.argv:
        TABLE.write_text(text)
        print(f"wrote {TABLE}")
    elif not TABLE.exists() or TABLE.read_text() != text:
        print(f"{TABLE} differs from what this script writes; run with --write")
        return 1
    else:
        print("table agrees; the published coefficients leave poles at a = b")
    return 0


if __name__ == "__main__":
    sys.exit(main())
