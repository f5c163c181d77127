// The charged-Higgs contribution to the B-group dipoles at NLO as the
// radiative decays read it: matched by the two-doublet coefficient classes,
// then turned into the effective dipoles C7eff = C7 - 4 C4/9 - ... and
// C8eff = C8 - C4/6 + ... by the group's own running, here with the running
// itself switched off (unit evolution matrix, eta = 1, i.e. mu_b = mu_W).
// What comes out must be the published effective NLO matching, in which the
// charged-Higgs C4 = EH enters once:
//   C7eff,H(1) = G7H + Delta7H ln(mu_W^2/M_H^2) - (4/9) EH
//   C8eff,H(1) = G8H + Delta8H ln(mu_W^2/M_H^2) - (1/6) EH.
// The expected values come from tools/checks/b_wilson_thdm.py, which writes
// the loop functions out again and evaluates them with mpmath. At NNLO the
// mu_W dependence of the matched C3 ... C6 and of the effective dipoles the
// running forms is checked against the renormalisation-group equation
// (tools/checks/b_wilson_thdm_nnlo.py).
#include "Core/domain/Parameter.h"
#include "PhysicalModel/GroupRunningSupport.h"
#include "PhysicalModel/domain/WCoef/BSM/BWilsonTHDM.h"
#include "PhysicalModel/domain/WGroup/BWilsonGroup.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <memory>
#include <string>

namespace b_wilson_charged_higgs_test {

using namespace group_running_test;

const char* const kNames[10] = {"C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8", "C9", "C10"};

// A two-doublet point: coupling factors, m_t(mu_W), M_H+ and mu_W in GeV.
struct Point {
    const char* name;
    double a_u, a_d, m_t, m_h, mu_w;
    // tools/checks/b_wilson_thdm.py: C4,H(1), C7eff,H(1), C8eff,H(1).
    double c4, c7, c8;
};

// "EH once" of tools/checks/b_wilson_thdm.py, 17 digits. With EH counted
// twice the dipoles would be 1.6594575786143882 / 1.0718954359516066,
// -0.76909055571146594 / -0.34491016029116543 and 4.917190133021898 /
// 2.8244456591909395.
const Point kPoints[] = {
    {"type II, tan(beta) = 2", 0.5, -2.0, 168.5, 500.0, 120.0, 0.013174486663197085, 1.6653129060202536,
     1.0740911837288061},
    {"type I, tan(beta) = 1.5", 2.0 / 3.0, 2.0 / 3.0, 166.0, 300.0, 160.0, 0.037258548816114064,
     -0.75253120068208191, -0.33870040215514642},
    {"type II, tan(beta) = 1, M_H+ below m_t", 1.0, -1.0, 168.5, 150.0, 80.3692, 0.13258860982942513,
     4.9761184040571981, 2.846543760829177},
};

ParamSrc::Map inputs(const Point& p) {
    ParamSrc::Map map;
    const auto put = [&](ParameterType type, const char* block, long entry, double v) {
        const ParamId key(type, BlockName(block), LhaID{entry});
        map[key] = std::make_shared<Parameter>(key, scalar_t(v), scalar_t(0.0), scalar_t(0.0));
    };
    put(ParameterType::WILSON, "WPARAM_SI_BSM", 7, p.a_u);
    put(ParameterType::WILSON, "WPARAM_SI_BSM", 8, p.a_d);
    put(ParameterType::WILSON, "WPARAM_MATCH_BSM", 1, (p.m_t / p.m_h) * (p.m_t / p.m_h));
    put(ParameterType::WILSON, "EW_SCALE", 1, p.mu_w);
    put(ParameterType::WILSON, "WPARAM_MATCH_SM", 6, p.m_t);
    put(ParameterType::BSM, "MASS", 37, p.m_h);
    return map;
}

// The matched LO, NLO and NNLO values of every member as the classes give
// them through their registered formulas; a member without a formula at an
// order (C1, C2 always, C3, C5, C6 below NNLO, C4 at LO) is 0.
Matched matched(const Point& p) {
    const std::array<std::shared_ptr<WilsonCoefficient>, 6> classes = {
        std::make_shared<C3_THDM>(), std::make_shared<C4_THDM>(), std::make_shared<C5_THDM>(),
        std::make_shared<C6_THDM>(), std::make_shared<C7_THDM>(), std::make_shared<C8_THDM>()};
    const char* const class_member[6] = {"C3", "C4", "C5", "C6", "C7", "C8"};
    const ParamSrc::Map map = inputs(p);
    const ParamSrc src(map, "charged-Higgs test");
    Matched out;
    for (QCDOrder order : {QCDOrder::LO, QCDOrder::NLO, QCDOrder::NNLO}) {
        Values& v = out[order];
        for (const char* name : kNames) v[SymbolId<WCoefTag>(name)] = scalar_t(0.0);
        for (int i = 0; i < 6; ++i) {
            const auto& formulas = classes[i]->get_matching();
            const auto it = formulas.find(order);
            if (it != formulas.end()) v[SymbolId<WCoefTag>(class_member[i])] = it->second.compute(src);
        }
    }
    return out;
}

// The group's term of one order at mu_b = mu_W, the effective dipoles formed
// from the matched values: unit LO matrix, no higher ones, eta = 1.
Values effective(const Matched& m, Running running) {
    Blocks unit;
    unit.set("WPARAM_MATCH_SM", LhaID{1}, scalar_t(0.12));
    unit.set("WPARAM_RUN_SM", LhaID{1}, scalar_t(0.12));
    unit.set("WPARAM_RUN_SM", LhaID{2}, scalar_t(1.0));
    unit.matrix("U_MATRIX", 3, 10, {0});
    return running(m, unit.view());
}

TEST(BWilsonChargedHiggs, EffectiveNloDipolesCountTheChargedHiggsC4Once) {
    for (const Point& p : kPoints) {
        const Values nlo = effective(matched(p), BCoefficientGroup::base_1_NLO_calculation);
        const auto tol = [](double v) { return 1e-12 * (1.0 + std::fabs(v)); };
        EXPECT_NEAR(at(nlo, "C4").real(), p.c4, tol(p.c4)) << p.name;
        EXPECT_NEAR(at(nlo, "C7").real(), p.c7, tol(p.c7)) << p.name;
        EXPECT_NEAR(at(nlo, "C8").real(), p.c8, tol(p.c8)) << p.name;
        EXPECT_EQ(at(nlo, "C7").imag(), 0.0) << p.name;
    }
}

// What the renormalisation-group equation asks of d/d ln mu_W of the NNLO
// C3 ... C6 and C7eff, C8eff at the points of kPoints (same order), with y
// and m_t(mu_W) held fixed:
//   gamma0^T C(1) + gamma1^T C(0) + 2 beta0 C(1) + 16 y dC(1)/dy
//   + (2 gamma_m1 + (32/3) ln(mu^2/m_t^2)) y dC(0)/dy,
// C(0), C(1) the effective LO and NLO charged-Higgs coefficients, gamma0,
// gamma1, beta0 at nf = 5, gamma_m1 of the six-flavour top mass. Evaluated
// at 30 digits by tools/checks/b_wilson_thdm_nnlo.py, which transcribes the
// functions again; there the four-quark NNLO logarithm with Delta3H, Delta4H
// times ln(mu^2/M_H+^2) gives C3 ... C6 the opposite slopes and C7eff off by
// 0.38, 1.02 and 3.31 at these points.
struct NnloSlopes {
    double c3, c4, c5, c6, c7, c8;
};
const NnloSlopes kNnloSlopes[] = {
    {-0.058553274058653711, 0.16618119148323209, 0.0058553274058653711, 0.010978738885997571, 40.446266616945918,
     22.802509490556633},
    {-0.16559355029384029, 0.40145542830586015, 0.016559355029384029, 0.031048790680095054, -15.699958926360061,
     -4.2814178280999994},
    {-0.5892827103530006, 1.0695281381729881, 0.05892827103530006, 0.11049050819118761, 106.97613873261928,
     55.798129297585404},
};

// The matching's own mu_W dependence at NNLO must be what the running takes
// away: the four-quark coefficients through their mixing with the NLO C4,
// the effective dipoles through C7H2, C8H2 and the C3 ... C6 the running adds
// to them. Every NNLO term is a polynomial of degree two in ln mu_W, so the
// central difference is its slope up to rounding.
TEST(BWilsonChargedHiggs, NnloScaleDependenceIsWhatTheRunningTakesAway) {
    constexpr double h = 1e-3;
    for (std::size_t i = 0; i < std::size(kPoints); ++i) {
        Point up = kPoints[i], down = kPoints[i];
        up.mu_w *= std::exp(h);
        down.mu_w *= std::exp(-h);
        const Values hi = effective(matched(up), BCoefficientGroup::base_1_NNLO_calculation);
        const Values lo = effective(matched(down), BCoefficientGroup::base_1_NNLO_calculation);
        const auto slope = [&](const char* name) { return (at(hi, name).real() - at(lo, name).real()) / (2.0 * h); };
        const NnloSlopes& want = kNnloSlopes[i];
        const auto tol = [](double v) { return 1e-8 * (1.0 + std::fabs(v)); };
        const char* const names[6] = {"C3", "C4", "C5", "C6", "C7", "C8"};
        const double wanted[6] = {want.c3, want.c4, want.c5, want.c6, want.c7, want.c8};
        for (int k = 0; k < 6; ++k) {
            EXPECT_NEAR(slope(names[k]), wanted[k], tol(wanted[k])) << kPoints[i].name << ", " << names[k];
        }
    }
}

}  // namespace b_wilson_charged_higgs_test
