"""pytolvarin.math: the complex scalar, elementary and special functions,
quadrature over Python callables and the constants.

Reference values come from Python's own cmath/math, from closed forms of the
polylogarithms, or from published constants (noted where used)."""
import cmath
import math
import threading

import pytest

import pytolvarin

m = pytolvarin.math
S = m.scalar_t

LN2 = math.log(2.0)
ZETA3 = 1.2020569031595942
# Catalan's constant G = Cl2(pi/2) (OEIS A006752).
CATALAN = 0.9159655941772190
# Gieseking's constant Cl2(pi/3) (OEIS A143298).
GIESEKING = 1.0149416064096536


def parts(z):
    return (z.real(), z.imag())


class ToComplex:
    def __complex__(self):
        return complex(-1.0, 0.5)


@pytest.mark.parametrize("args, kwargs, expected", [
    ((), {}, (0.0, 0.0)),
    ((), {"im": 2.0}, (0.0, 2.0)),
    ((), {"re": -1.5, "im": 0.25}, (-1.5, 0.25)),
    ((1.5,), {}, (1.5, 0.0)),
    ((1.5, 2.0), {}, (1.5, 2.0)),
    ((3,), {}, (3.0, 0.0)),
    ((2 + 3j,), {}, (2.0, 3.0)),
    ((ToComplex(),), {}, (-1.0, 0.5)),
])
def test_scalar_construction(args, kwargs, expected):
    z = S(*args, **kwargs)
    assert parts(z) == expected
    assert isinstance(z.real(), float) and isinstance(z.imag(), float)


def test_scalar_rejects_what_matches_no_constructor():
    with pytest.raises(TypeError):
        S("1")
    with pytest.raises(TypeError):
        S(1 + 2j, 3.0)


@pytest.mark.parametrize("re, im", [(1.5, -2.0), (1e-7, 0.0), (1e20, 0.0), (-0.0, 123456.789)])
def test_scalar_text_form_is_fixed_with_six_decimals(re, im):
    # Python's "%f" is the same C conversion the text form is defined by.
    expected = "scalar_t(%f, %f)" % (re, im)
    assert repr(S(re, im)) == expected
    assert str(S(re, im)) == expected


def test_scalar_text_form_examples():
    assert repr(S(1.5, -2)) == "scalar_t(1.500000, -2.000000)"
    assert repr(S(1e-7, 0)) == "scalar_t(0.000000, 0.000000)"
    assert repr(S(1e20, 0)) == "scalar_t(100000000000000000000.000000, 0.000000)"


PAIRS = [((1.0, 2.0), (3.0, 4.0)), ((-0.5, 0.0), (2.0, -3.0)), ((1e-3, 7.0), (-2.5, 0.125))]
OPERATORS = [
    ("+", lambda a, b: a + b),
    ("-", lambda a, b: a - b),
    ("*", lambda a, b: a * b),
    ("/", lambda a, b: a / b),
]


@pytest.mark.parametrize("a, b", PAIRS)
@pytest.mark.parametrize("name, op", OPERATORS)
def test_scalar_arithmetic_matches_python_complex(a, b, name, op):
    got = op(S(*a), S(*b))
    assert isinstance(got, S)
    assert complex(*parts(got)) == pytest.approx(op(complex(*a), complex(*b)), rel=1e-15)


def test_scalar_product_negation_and_division_by_zero():
    assert parts(S(1, 2) * S(3, 4)) == (-5.0, 10.0)
    assert parts(-S(1, -2)) == (-1.0, 2.0)
    q = S(1, 1) / S(0, 0)
    assert not (math.isfinite(q.real()) and math.isfinite(q.imag()))


@pytest.mark.parametrize("action", [
    lambda: S(1, 2) + 1.0,
    lambda: 1.0 + S(1, 2),
    lambda: S(1, 2) * 2,
    lambda: 2 * S(1, 2),
    lambda: S(1, 2) / (1 + 1j),
    lambda: -S(1, 2) - "x",
    lambda: m.sqrt(4.0),
    lambda: m.CLi2(0.5 + 0j),
])
def test_no_implicit_conversion_to_scalar(action):
    with pytest.raises(TypeError):
        action()


WARNING = "Casting complex values to double discards imaginary part: ("


@pytest.mark.parametrize("re, im, warns", [
    (1.0, 1e-12, False),
    (0.0, 0.0, False),
    (-2.0, 0.0, False),
    (1.0, 1e-9, True),
    (0.0, 1.0, True),
    (-3.0, 2e-10, False),
    (-3.0, 1e-9, True),
])
def test_to_double_gives_real_part_and_warns_on_lost_imaginary_part(capfd, re, im, warns):
    capfd.readouterr()
    assert S(re, im).to_double() == re
    out = capfd.readouterr().out
    assert (WARNING in out) == warns


# Every elementary function against cmath, on points off and on the branch
# cuts, signed zeros included (both follow the C99 complex conventions).
ELEMENTARY = ["sqrt", "sin", "cos", "tan", "asin", "acos", "atan", "exp", "log", "sinh", "cosh", "tanh"]
POINTS = [(0.3, -1.2), (-4.0, 0.0), (-4.0, -0.0), (2.5, 0.0), (0.0, 3.0), (-0.7, 0.4)]


@pytest.mark.parametrize("name", ELEMENTARY)
@pytest.mark.parametrize("z", POINTS)
def test_elementary_functions_match_cmath(name, z):
    got = getattr(m, name)(S(*z))
    expected = getattr(cmath, name)(complex(*z))
    assert isinstance(got, S)
    assert got.real() == pytest.approx(expected.real, rel=1e-14, abs=1e-15)
    assert got.imag() == pytest.approx(expected.imag, rel=1e-14, abs=1e-15)
    assert math.copysign(1.0, got.imag()) == math.copysign(1.0, expected.imag)


@pytest.mark.parametrize("z", [(3.0, 4.0), (-1.0, 0.0), (0.0, -2.0), (1e200, 1e200), (-0.0, -0.0)])
def test_abs_arg_norm_are_real(z):
    re, im = z
    assert parts(m.abs(S(re, im))) == (math.hypot(re, im), 0.0)
    assert parts(m.arg(S(re, im))) == (math.atan2(im, re), 0.0)
    assert parts(m.norm(S(re, im))) == (re * re + im * im, 0.0)


def test_abs_arg_norm_sqrt_examples():
    assert parts(m.abs(S(3, 4))) == (5.0, 0.0)
    assert parts(m.norm(S(3, 4))) == (25.0, 0.0)
    assert parts(m.arg(S(-1, 0))) == (math.pi, 0.0)
    assert parts(m.sqrt(S(-4, 0))) == (0.0, 2.0)


def test_pow_real_exponent():
    assert parts(m.pow(S(4, 0), 0.5)) == (2.0, 0.0)
    assert parts(m.pow(S(4, 0), 2)) == (16.0, 0.0)
    re, im = parts(m.pow(S(-4, 0), 0.5))
    assert re == pytest.approx(0.0, abs=1e-15)
    assert im == pytest.approx(2.0, rel=1e-15)
    # Polar form through the principal logarithm: (1 + i)^3 = -2 + 2i.
    assert complex(*parts(m.pow(S(1, 1), 3.0))) == pytest.approx(-2 + 2j, rel=1e-15)


@pytest.mark.parametrize("z, w", [((0.5, 1.5), (2.0, -0.3)), ((-2.0, 0.0), (0.5, 0.0)), ((3.0, -1.0), (0.0, 1.0))])
def test_pow_complex_exponent_is_principal_power(z, w):
    expected = cmath.exp(complex(*w) * cmath.log(complex(*z)))
    assert complex(*parts(m.pow(S(*z), S(*w)))) == pytest.approx(expected, rel=1e-14)


# Closed forms: Li2(1) = pi^2/6, Li2(-1) = -pi^2/12,
# Li2(1/2) = pi^2/12 - ln^2(2)/2, Li3(1) = zeta(3), Li3(-1) = -3/4 zeta(3),
# Li3(1/2) = 7/8 zeta(3) - pi^2 ln(2)/12 + ln^3(2)/6, Cl2(pi) = 0.
@pytest.mark.parametrize("name, x, expected", [
    ("Li2", 0.0, 0.0),
    ("Li2", 1.0, math.pi ** 2 / 6),
    ("Li2", -1.0, -math.pi ** 2 / 12),
    ("Li2", 0.5, math.pi ** 2 / 12 - LN2 ** 2 / 2),
    ("Li3", 1.0, ZETA3),
    ("Li3", -1.0, -0.75 * ZETA3),
    ("Li3", 0.5, 7 / 8 * ZETA3 - math.pi ** 2 * LN2 / 12 + LN2 ** 3 / 6),
    ("Cl2", math.pi / 2, CATALAN),
    ("Cl2", math.pi / 3, GIESEKING),
    ("Cl2", -math.pi / 2, -CATALAN),
])
def test_real_special_functions(name, x, expected):
    got = getattr(m, name)(x)
    assert isinstance(got, float)
    assert got == pytest.approx(expected, rel=1e-13, abs=1e-15)


def test_special_functions_accept_int_arguments():
    assert m.Li2(1) == pytest.approx(math.pi ** 2 / 6, rel=1e-14)
    assert m.Cl2(math.pi) == pytest.approx(0.0, abs=1e-14)


# Li2(i) = -pi^2/48 + i G; Li2(-1) = -pi^2/12; Li2(1/2) as above.
@pytest.mark.parametrize("z, expected", [
    ((0.0, 1.0), complex(-math.pi ** 2 / 48, CATALAN)),
    ((-1.0, 0.0), complex(-math.pi ** 2 / 12, 0.0)),
    ((0.5, 0.0), complex(math.pi ** 2 / 12 - LN2 ** 2 / 2, 0.0)),
])
def test_complex_dilogarithm(z, expected):
    got = m.CLi2(S(*z))
    assert isinstance(got, S)
    assert complex(*parts(got)) == pytest.approx(expected, rel=1e-13, abs=1e-15)


@pytest.mark.parametrize("i, j, expected", [(3, 3, 1.0), (3, 4, 0.0), (-1, -1, 1.0), (0, -2147483648, 0.0)])
def test_kron(i, j, expected):
    assert m.kron(i, j) == expected


def test_kron_rejects_values_outside_int():
    with pytest.raises(TypeError):
        m.kron(2 ** 31, 0)


def test_constants():
    assert m.PI == math.pi
    assert m.E == math.e
    assert m.ZETA3 == 1.2020569031595942
    assert m.GAMMA == 0.5772156649015328
    assert all(type(getattr(m, c)) is float for c in ("PI", "E", "ZETA3", "GAMMA"))


def test_constants_can_be_rebound():
    saved = m.PI
    try:
        m.PI = 3.0
        assert m.PI == 3.0
    finally:
        m.PI = saved


@pytest.mark.parametrize("call", [
    lambda: m.Li2(x=0.5),
    lambda: m.kron(i=1, j=1),
    lambda: m.sqrt(z=S(1, 0)),
    lambda: m.integrate(f=lambda x: x, a=0.0, b=1.0, prec=1e-8),
])
def test_module_functions_are_positional_only(call):
    with pytest.raises(TypeError):
        call()


@pytest.mark.parametrize("f, a, b, expected", [
    (lambda x: x * x, 0.0, 1.0, 1.0 / 3.0),
    (lambda x: x * x, 1.0, 0.0, -1.0 / 3.0),
    (math.sin, 0.0, math.pi, 2.0),
    (lambda x: 1, 0, 5, 5.0),
    # int_0^1 Li2(x) dx = pi^2/6 - 1; the module's own function needs no
    # Python call per abscissa.
    (m.Li2, 0.0, 1.0, math.pi ** 2 / 6 - 1.0),
])
def test_integrate(f, a, b, expected):
    assert m.integrate(f, a, b, 1e-10) == pytest.approx(expected, rel=1e-10)


def test_integrate_with_equal_bounds_never_calls_the_integrand():
    calls = []
    assert m.integrate(lambda x: calls.append(x) or 1.0, 0.7, 0.7, 1e-8) == 0.0
    z = m.c_integrate(lambda x: calls.append(x) or S(1, 1), 0.7, 0.7, 1e-8)
    assert parts(z) == (0.0, 0.0)
    assert calls == []


@pytest.mark.parametrize("a, b, prec", [
    (0.0, 1.0, 0.0),
    (0.0, 1.0, -1e-8),
    (0.0, 1.0, math.nan),
    (0.0, 1.0, math.inf),
    (0.0, math.inf, 1e-8),
    (-math.inf, 1.0, 1e-8),
    (math.nan, 1.0, 1e-8),
])
def test_integrate_rejects_bad_bounds_or_precision(a, b, prec):
    for quad, f in ((m.integrate, lambda x: x), (m.c_integrate, lambda x: S(x, 0))):
        with pytest.raises(ValueError) as info:
            quad(f, a, b, prec)
        assert str(info.value) == "integrate: invalid bounds or precision"


def test_integrate_reports_a_quadrature_that_fails():
    with pytest.raises(RuntimeError) as info:
        m.integrate(lambda x: 1.0 / x, 0.0, 1.0, 1e-12)
    text = str(info.value)
    assert text.startswith("integrate: gsl_integration_qag failed status=")
    for piece in (", l=0", ", u=1", ", prec=1e-12", ", res=", ", err="):
        assert piece in text


class IntegrandError(Exception):
    pass


@pytest.mark.parametrize("quad", [m.integrate, m.c_integrate])
def test_exception_of_the_integrand_reaches_the_caller_unchanged(quad):
    raised = IntegrandError("bad abscissa")
    seen = []

    def f(x):
        seen.append(x)
        if len(seen) == 3:
            raise raised
        return 1.0 if quad is m.integrate else S(1.0, 0.0)

    with pytest.raises(IntegrandError) as info:
        quad(f, 0.0, 1.0, 1e-10)
    assert info.value is raised
    # The quadrature stops at the failure; it is not evaluated any further.
    assert len(seen) == 3


@pytest.mark.parametrize("quad, value", [(m.integrate, "1.0"), (m.c_integrate, 1 + 1j), (m.c_integrate, 1.0)])
def test_integrand_result_of_the_wrong_type_is_a_cast_error(quad, value):
    with pytest.raises(RuntimeError):
        quad(lambda x: value, 0.0, 1.0, 1e-8)


@pytest.mark.parametrize("quad", [m.integrate, m.c_integrate])
def test_integrand_must_be_callable(quad):
    with pytest.raises(TypeError):
        quad(3.0, 0.0, 1.0, 1e-8)


def test_c_integrate():
    z = m.c_integrate(lambda x: S(x, 1.0), 0.0, 1.0, 1e-10)
    assert isinstance(z, S)
    assert complex(*parts(z)) == pytest.approx(0.5 + 1j, rel=1e-12)
    # int_0^{pi/2} e^{ix} dx = 1 + i.
    z = m.c_integrate(lambda x: m.exp(S(0.0, x)), 0.0, math.pi / 2, 1e-10)
    assert complex(*parts(z)) == pytest.approx(1 + 1j, rel=1e-12)


def test_c_integrate_evaluates_the_integrand_in_two_passes():
    xs = []
    m.c_integrate(lambda x: xs.append(x) or S(1.0, 2.0), 0.0, 1.0, 1e-8)
    # A constant converges in one 21-point rule per pass.
    assert len(xs) == 42
    assert xs[:21] == xs[21:]


def test_quadratures_over_python_callables_from_several_threads():
    results = {}
    errors = []

    def work(k):
        try:
            results[k] = m.integrate(lambda x: math.cos(k * x), 0.0, 1.0, 1e-12)
        except Exception as e:  # pragma: no cover - reported below
            errors.append(e)

    threads = [threading.Thread(target=work, args=(k,)) for k in range(1, 9)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []
    for k in range(1, 9):
        assert results[k] == pytest.approx(math.sin(k) / k, rel=1e-11)

