#pragma once

// Loop functions of the charged-Higgs (and Higgs) contributions to the
// b -> s coefficients and of the scalar coefficients. y is the squared ratio
// m_t(mu_W)^2 / M_H+^2; a_u and a_d are the charged-Higgs coupling factors,
// so that the leading-order C7 is (a_u^2/3) F7_1(y) - a_u a_d F7_2(y).
// Pure functions: no state, no errors, no log lines.
//
// The functions of families 1 to 3 below, and the terms in L and L^2 of
// C7H2 and C8H2, are finite and smooth at y = 1 (M_H+ = m_t, a physical
// point) but their closed forms cancel there; within a window around y = 1
// they are evaluated from their Taylor expansion about 1 instead, so they
// hold full precision on both sides of y = 1 and at y = 1 itself.

// Family 1: leading-order dipole functions.
double F7_1(double y);
double F7_2(double y);
double F8_1(double y);
double F8_2(double y);

// Family 2: higher-order dipole and four-quark functions. The callers add
// the Delta function times ln(mu_W^2 / M_H+^2) to the G function.
double G7H(double y, double a_u, double a_d);
double Delta7H(double y, double a_u, double a_d);
double G8H(double y, double a_u, double a_d);
double Delta8H(double y, double a_u, double a_d);
double EH(double y, double a_u);
double G4H(double y, double a_u);
double Delta4H(double y, double a_u);
double G3H(double y, double a_u);
double Delta3H(double y, double a_u);

// Family 3: semileptonic functions; x = m_t(mu_W)^2 / M_W^2 and, for the
// next order, L = ln(mu_W^2 / M_H+^2).
double C9llH0(double x, double y, double a_u);
double D9H0(double y, double a_u);
double C9llH1(double x, double y, double a_u, double L);
double D9H1(double y, double a_u, double L);

// Family 4: scalar-operator functions. F0SP evaluates at 0.9999 within 1e-5
// of x = 1. The others are finite at a = b (M_H+ = m_t), where their closed
// forms cancel poles: within 3e-3 relative of a = b the value is
// interpolated from points outside, to about 1e-10. With a or b within
// 1.2e-2 of 1 they move (a, b) off a = 1, b = 1 and a = b instead: both at 1
// become (0.9998, 1.0002); else a (or else b) at 1 becomes 0.9999; then a
// within 1e-5 relative of b becomes 0.9998 b, and the rule starts over.
double F0SP(double x);
double F1SP(double a, double b);
double F2SP(double a, double b);
double F3SP(double a, double b);
double F4SP(double a, double b);
double F5SP(double a, double b);
double F6SP(double a, double b);
double F7SP(double a, double b);
double F8SP(double a, double b);
double F9SP(double a, double b);
double F10SP(double a, double b);
double F11SP(double a, double b);
double F12SP(double a, double b);
// a: the second mass ratio, b = x_t, c = a_u, d = a_d, e: the lepton's
// coupling entry, g: sin^2 theta_W.
double CSc_2HDM(double a, double b, double c, double d, double e);
double CPc_2HDM(double a, double b, double c, double d, double e, double g);

// Family 5: three-loop dipole functions, L = ln(mu_W^2 / m_t(mu_W)^2). The
// fitted parts and the terms in L are taken at y itself, also near y = 1,
// where both are continuous.
double C7H2(double y, double a_u, double a_d, double L);
double C8H2(double y, double a_u, double a_d, double L);
// Piecewise fits in y (pieces y < 0.16, 0.16 <= y <= 1, 1 < y < 10.5,
// y >= 10.5); they jump at 0.16 and 10.5, where the published pieces do not
// meet. The lulu fits are the a_u^2 parts, the ldlu fits the a_u a_d parts.
double C7H2lulumt(double y);
double C7H2ldlumt(double y);
double C8H2lulumt(double y);
double C8H2ldlumt(double y);
