"""pytolvarin.math: the Standard-Model and charged-Higgs loop functions.

Expected values are those of core/tests/PhysicalModel/data/
loop_function_reference.csv, a second transcription of every formula
evaluated with mpmath (see its header), which the C++ tests compare with
the library itself."""
import csv
import functools
import math
import pathlib

import pytest

import pytolvarin

m = pytolvarin.math

REFERENCE = (pathlib.Path(__file__).resolve().parents[2]
             / "core" / "tests" / "PhysicalModel" / "data" / "loop_function_reference.csv")

# Registration order: H2 and B between Cl2 and kron, the loop functions after
# c_integrate, psi after the constants.
LOOP_FUNCTIONS = [
    ("A0t", 1), ("F0t", 1), ("B0t", 1), ("C0t", 1), ("D0t", 1), ("E0t", 1), ("T", 1),
    ("A1t", 2), ("B1t", 2), ("C1t", 2), ("D1t", 2), ("E1t", 2), ("F1t", 2), ("G1t", 2),
    ("C7t2mt", 1), ("C7c2MW", 1), ("C8t2mt", 1), ("C8c2MW", 1),
    ("F7_1", 1), ("F7_2", 1), ("F8_1", 1), ("F8_2", 1),
    ("G3H", 2), ("G4H", 2), ("G7H", 3), ("G8H", 3), ("EH", 2), ("D9H0", 2), ("D9H1", 3),
    ("Delta3H", 2), ("Delta4H", 2), ("Delta7H", 3), ("Delta8H", 3), ("C9llH0", 3), ("C9llH1", 4),
    ("C10Wt2mt", 1), ("C10Wc2MW", 1), ("C10Zt2mt", 1), ("C10Z2tri", 1), ("F0SP", 1),
]
NEW_NAMES = [("H2", 2), ("B", 3), ("psi", 1)] + LOOP_FUNCTIONS


def reference_rows():
    with open(REFERENCE, newline="") as f:
        lines = [line for line in f if not line.startswith("#")]
    for row in csv.DictReader(lines):
        args = [float(row["a%d" % i]) for i in range(1, 7) if row["a%d" % i]]
        yield row["function"], args, float(row["value"]), float(row["tolerance"])


def test_registration_order():
    names = list(vars(m))
    expected = (["Cl2", "H2", "B", "kron", "integrate", "c_integrate"] + [n for n, _ in LOOP_FUNCTIONS]
                + ["PI", "E", "ZETA3", "GAMMA", "psi", "matrix"])
    start = names.index("Cl2")
    assert names[start:start + len(expected)] == expected


# Loop functions of the C++ library that Python does not see.
CPP_ONLY = ["S0", "X0", "Y0", "X1", "Y1", "D0", "D2p", "getDelta", "h1", "h3", "h4", "f",
            "F1SP", "F12SP", "CSc_2HDM", "CPc_2HDM", "C7H2", "C8H2", "C7H2lulumt",
            "h10", "f30", "f90", "h11", "q11", "f51", "f91"]


def test_library_only_loop_functions_stay_out_of_python():
    exposed = [name for name in CPP_ONLY if hasattr(m, name)]
    assert exposed == []


def test_every_new_name_returns_the_library_value():
    exposed = dict(NEW_NAMES)
    checked = set()
    for name, args, value, tolerance in reference_rows():
        if name not in exposed:
            continue
        call_args = [int(a) for a in args] if name == "psi" else args
        assert getattr(m, name)(*call_args) == pytest.approx(value, rel=tolerance, abs=0.0), (name, args)
        checked.add(name)
    assert checked == set(exposed)


@pytest.mark.parametrize("name, arity", NEW_NAMES)
def test_loop_functions_take_positional_arguments_only(name, arity):
    f = getattr(m, name)
    args = [3] if name == "psi" else [2.5, 0.3, 0.8, -1.3][:arity]
    assert math.isfinite(f(*args))
    with pytest.raises(TypeError):
        f(*args[:-1], **{"arg%d" % (arity - 1): args[-1]})
    with pytest.raises(TypeError):
        f(*args[:-1], x=args[-1])
    with pytest.raises(TypeError):
        f(*args, 1.0)


def test_psi_is_the_digamma_function_with_the_module_constant():
    assert m.psi(1) == -m.GAMMA
    assert m.psi(0) == -m.GAMMA
    assert m.psi(2) == 1.0 - m.GAMMA
    with pytest.raises(TypeError):
        m.psi(2.5)


def test_charged_higgs_functions_are_finite_at_equal_masses():
    # M_H+ = m_t: y = 1, where the closed forms divide by zero.
    for name, arity in LOOP_FUNCTIONS:
        if name in ("F7_1", "F7_2", "F8_1", "F8_2"):
            assert math.isfinite(getattr(m, name)(1.0)), name
    assert m.G4H(1.0 + 2e-5, 1.0) == pytest.approx(0.314, abs=5e-4)
    assert m.D9H1(1.0, 1.0, -1.0) == pytest.approx(-0.150, abs=5e-4)


def test_integrate_over_a_loop_function():
    # int_2^6 C0t(x) dx against the trapezoid rule on a fine grid.
    n = 20000
    h = 4.0 / n
    trapezoid = h * (sum(m.C0t(2.0 + k * h) for k in range(1, n)) + (m.C0t(2.0) + m.C0t(6.0)) / 2)
    assert m.integrate(m.C0t, 2.0, 6.0, 1e-12) == pytest.approx(trapezoid, rel=1e-8)


def test_integrate_gives_the_same_bits_for_the_module_function_and_a_python_callable():
    """The module's A0t is handed to the quadrature as the C++ function
    itself; functools.partial(A0t) is an ordinary Python callable that the
    quadrature calls through the interpreter. Both give the same bits. (That
    the direct form skips the interpreter is a matter of speed, measured by
    bench/bench_math_integrand.py.)"""
    a, b, prec = 0.01, 50.0, 1e-13
    assert m.integrate(m.A0t, a, b, prec) == m.integrate(functools.partial(m.A0t), a, b, prec)
