"""The quadrature of pytolvarin.math over one of the module's own loop
functions against the same function wrapped as an ordinary Python callable
(functools.partial): the module's function is handed over as the C++
function itself and runs without the interpreter, the wrapped one goes
through it for each of the ~400 abscissae (about ten times the direct form
on a quiet machine).

    PYTHONPATH=build/python python bench/bench_math_integrand.py

Best of five rounds of fifty quadratures each; the load average is printed
beside the figures."""
import functools
import os
import time

import pytolvarin

m = pytolvarin.math
A, B, PREC = 0.01, 50.0, 1e-13


def best_of_five(integrand):
    times = []
    for _ in range(5):
        start = time.perf_counter()
        for _ in range(50):
            m.integrate(integrand, A, B, PREC)
        times.append(time.perf_counter() - start)
    return min(times) / 50


def main():
    direct = best_of_five(m.A0t)
    wrapped = best_of_five(functools.partial(m.A0t))
    print(f"integrate(A0t): {direct * 1e6:.1f} us; through a Python callable: {wrapped * 1e6:.1f} us "
          f"({wrapped / direct:.1f}x; load average {os.getloadavg()[0]:.2f})")


if __name__ == "__main__":
    main()
