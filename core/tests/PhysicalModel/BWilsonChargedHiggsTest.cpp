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
// the loop functions out again and evaluates them with mpmath.
#include "Core/domain/Parameter.h"
#include "PhysicalModel/GroupRunningSupport.h"
#include "PhysicalModel/domain/WCoef/BSM/BWilsonTHDM.h"
#include "PhysicalModel/domain/WGroup/BWilsonGroup.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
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
    put(ParameterType::BSM, "MASS", 37, p.m_h);
    return map;
}

// The matched LO and NLO values of every member as the classes give them
// through their registered formulas; a member without a formula at an order
// (C1, C2 always, C3, C5, C6 below NNLO, C4 at LO) is 0.
Matched matched(const Point& p) {
    const std::array<std::shared_ptr<WilsonCoefficient>, 3> classes = {
        std::make_shared<C4_THDM>(), std::make_shared<C7_THDM>(), std::make_shared<C8_THDM>()};
    const char* const class_member[3] = {"C4", "C7", "C8"};
    const ParamSrc::Map map = inputs(p);
    const ParamSrc src(map, "charged-Higgs test");
    Matched out;
    for (QCDOrder order : {QCDOrder::LO, QCDOrder::NLO}) {
        Values& v = out[order];
        for (const char* name : kNames) v[SymbolId<WCoefTag>(name)] = scalar_t(0.0);
        for (int i = 0; i < 3; ++i) {
            const auto& formulas = classes[i]->get_matching();
            const auto it = formulas.find(order);
            if (it != formulas.end()) v[SymbolId<WCoefTag>(class_member[i])] = it->second.compute(src);
        }
    }
    return out;
}

// The group's NLO term at mu_b = mu_W: unit LO matrix, no NLO matrix, eta = 1.
Values effective_nlo(const Matched& m) {
    Blocks unit;
    unit.set("WPARAM_MATCH_SM", LhaID{1}, scalar_t(0.12));
    unit.set("WPARAM_RUN_SM", LhaID{1}, scalar_t(0.12));
    unit.set("WPARAM_RUN_SM", LhaID{2}, scalar_t(1.0));
    unit.matrix("U_MATRIX", 2, 10, {0});
    return BCoefficientGroup::base_1_NLO_calculation(m, unit.view());
}

TEST(BWilsonChargedHiggs, EffectiveNloDipolesCountTheChargedHiggsC4Once) {
    for (const Point& p : kPoints) {
        const Values nlo = effective_nlo(matched(p));
        const auto tol = [](double v) { return 1e-12 * (1.0 + std::fabs(v)); };
        EXPECT_NEAR(at(nlo, "C4").real(), p.c4, tol(p.c4)) << p.name;
        EXPECT_NEAR(at(nlo, "C7").real(), p.c7, tol(p.c7)) << p.name;
        EXPECT_NEAR(at(nlo, "C8").real(), p.c8, tol(p.c8)) << p.name;
        EXPECT_EQ(at(nlo, "C7").imag(), 0.0) << p.name;
    }
}

}  // namespace b_wilson_charged_higgs_test
