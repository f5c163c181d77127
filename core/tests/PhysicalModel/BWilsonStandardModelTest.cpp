// The Standard-Model coefficients C1 ... C8 of the B group as the radiative
// decays read them, matched at mu_W and run to mu_b:
// - the scale dependence of the effective NLO coefficients (the plain
//   matched values with the running's own effective-dipole combination)
//   against the one-loop anomalous dimensions, which it must cancel;
// - matched and run values against a second evaluation
//   (tools/checks/b_wilson_sm.py) that transcribes the matching again and
//   integrates the renormalisation-group equation numerically, order by
//   order in alpha_s, with the anomalous-dimension matrices gamma0, gamma1,
//   gamma2 in place of the closed-form evolution matrices.
#include "Core/domain/DependentBlock.h"
#include "Core/domain/Parameter.h"
#include "PhysicalModel/GroupRunningSupport.h"
#include "PhysicalModel/domain/Helper/WilsonRunningBlocks.h"
#include "PhysicalModel/domain/WCoef/C1.h"
#include "PhysicalModel/domain/WCoef/C2.h"
#include "PhysicalModel/domain/WCoef/C3.h"
#include "PhysicalModel/domain/WCoef/C4.h"
#include "PhysicalModel/domain/WCoef/C5.h"
#include "PhysicalModel/domain/WCoef/C6.h"
#include "PhysicalModel/domain/WCoef/C7.h"
#include "PhysicalModel/domain/WCoef/C8.h"
#include "PhysicalModel/domain/WGroup/BWilsonGroup.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>

namespace b_wilson_standard_model_test {

using namespace group_running_test;
using G = BCoefficientGroup;

const char* const kNames[10] = {"C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8", "C9", "C10"};
constexpr QCDOrder kOrders[3] = {QCDOrder::LO, QCDOrder::NLO, QCDOrder::NNLO};

// The masses the matching reads (GeV): m_t(mu_W), m_t(M_W), m_t(m_t).
struct Point {
    double mu_w = 120.0, m_w = 80.3692;
    double m_t_mu = 168.5, m_t_mw = 172.7, m_t_mt = 162.9;
    double x_scale = 1.0;  // multiplies x_t alone, for its derivative
};

ParamSrc::Map inputs(const Point& p) {
    ParamSrc::Map map;
    const auto put = [&](ParameterType type, const char* block, const LhaID& id, double v) {
        const ParamId key(type, BlockName(block), id);
        map[key] = std::make_shared<Parameter>(key, scalar_t(v), scalar_t(0.0), scalar_t(0.0));
    };
    const auto sq = [](double r) { return r * r; };
    put(ParameterType::WILSON, "WPARAM_MATCH_SM", LhaID{2, 1}, p.x_scale * sq(p.m_t_mu / p.m_w));
    put(ParameterType::WILSON, "WPARAM_MATCH_SM", LhaID{3}, std::log(sq(p.mu_w / p.m_w)));
    put(ParameterType::WILSON, "WPARAM_MATCH_SM", LhaID{6}, p.m_t_mu);
    put(ParameterType::WILSON, "WPARAM_MATCH_SM", LhaID{7}, sq(p.m_t_mw / p.m_w));
    put(ParameterType::WILSON, "WPARAM_MATCH_SM", LhaID{8}, sq(p.m_t_mt / p.m_w));
    put(ParameterType::WILSON, "EW_SCALE", LhaID{1}, p.mu_w);
    put(ParameterType::SM, "MASS", LhaID{24}, p.m_w);
    return map;
}

// The matched values of C1 ... C8 at every order as the coefficient classes
// give them; C9 and C10 (which C1 ... C8 do not run into) as 0.
Matched matched(const Point& p) {
    const std::array<std::shared_ptr<WilsonCoefficient>, 8> classes = {
        std::make_shared<C1>(), std::make_shared<C2>(), std::make_shared<C3>(), std::make_shared<C4>(),
        std::make_shared<C5>(), std::make_shared<C6>(), std::make_shared<C7>(), std::make_shared<C8>()};
    const ParamSrc::Map map = inputs(p);
    const ParamSrc src(map, "matching test");
    Matched out;
    for (QCDOrder order : kOrders) {
        Values& v = out[order];
        for (int i = 0; i < 8; ++i) {
            v[SymbolId<WCoefTag>(kNames[i])] = classes[i]->get_matching().at(order).compute(src);
        }
        v[SymbolId<WCoefTag>("C9")] = scalar_t(0.0);
        v[SymbolId<WCoefTag>("C10")] = scalar_t(0.0);
    }
    return out;
}

// The running's inputs at eta = a_W/a_b, with the library's evolution
// matrices computed from eta as the database computes them.
struct RunningBlocks {
    Blocks blocks;
    explicit RunningBlocks(double eta) {
        const double a_b = 0.2;
        blocks.set("WPARAM_MATCH_SM", LhaID{1}, scalar_t(eta * a_b));
        blocks.set("WPARAM_RUN_SM", LhaID{1}, scalar_t(a_b));
        blocks.set("WPARAM_RUN_SM", LhaID{2}, scalar_t(eta));
        const std::shared_ptr<Block> run = blocks.map.at("WPARAM_RUN_SM");
        auto powers = std::make_shared<DependentBlock>(DependentBlock::Sources{{"WPARAM_RUN_SM", run}},
                                                       &WilsonRunningBlocks::eta_pows);
        powers->set_name(BlockName("ETA_POWS"));
        powers->init();
        auto u = std::make_shared<DependentBlock>(
            DependentBlock::Sources{{"WPARAM_RUN_SM", run}, {"ETA_POWS", powers}}, &WilsonRunningBlocks::u_matrix);
        u->set_name(BlockName("U_MATRIX"));
        u->init();
        blocks.map["ETA_POWS"] = powers;
        blocks.map["U_MATRIX"] = u;
    }
};

// The order-n term of C1 ... C8 at mu_b, C7 and C8 effective.
std::array<Values, 3> run(const Matched& m, double eta) {
    const RunningBlocks r(eta);
    const BlockSrc view = r.blocks.view();
    return {G::base_1_LO_calculation(m, view), G::base_1_NLO_calculation(m, view),
            G::base_1_NNLO_calculation(m, view)};
}

// ---------------------------------------------------------------------------

// At NLO the explicit ln(mu_W) dependence of C_eff(1)(mu_W) must be what the
// one-loop running takes away:
//   dC_eff,i(1)/d ln mu = sum_j gamma0_ji C_j(0) + 16 x dC_i(0)/dx,
// the last term from x = m_t(mu)^2/M_W^2 running with gamma_m0 = 8. At LO
// only C2 = 1, C7 and C8 are non-zero; gamma0_21 = 12, gamma0_24 = 4/3,
// gamma0_27 = 416/81, gamma0_28 = 70/27, gamma0_77 = 32/3, gamma0_87 = -32/9,
// gamma0_88 = 28/3, gamma0_78 = 0 (Chetyrkin, Misiak, Muenz,
// hep-ph/9612313, effective dipoles). The effective values are the running's
// own: its NLO function with the identity as the LO matrix, no NLO matrix and
// eta = 1. Counting the NLO C4 in the dipoles twice breaks C7 and C8 by
// (4/9)(4/3) and (1/6)(4/3).
TEST(BWilsonStandardModel, EffectiveNloCoefficientsCancelTheScaleDependenceOfTheirRunning) {
    Blocks unit;
    unit.set("WPARAM_MATCH_SM", LhaID{1}, scalar_t(0.12));
    unit.set("WPARAM_RUN_SM", LhaID{1}, scalar_t(0.12));
    unit.set("WPARAM_RUN_SM", LhaID{2}, scalar_t(1.0));
    unit.matrix("U_MATRIX", 2, 10, {0});
    const auto effective_nlo = [&](const Point& p) { return G::base_1_NLO_calculation(matched(p), unit.view()); };

    struct Case {
        const char* name;
        double gamma_2, gamma_7, gamma_8;  // gamma0_2i, gamma0_7i, gamma0_8i
    };
    const Case cases[] = {{"C1", 12.0, 0.0, 0.0},
                          {"C4", 4.0 / 3.0, 0.0, 0.0},
                          {"C7", 416.0 / 81.0, 32.0 / 3.0, -32.0 / 9.0},
                          {"C8", 70.0 / 27.0, 0.0, 28.0 / 3.0}};
    for (const double mu_w : {60.0, 120.0, 250.0}) {
        Point p;
        p.mu_w = mu_w;
        const double h = 1e-3, hx = 1e-4;
        Point up = p, down = p, x_up = p, x_down = p;
        up.mu_w *= std::exp(h);
        down.mu_w *= std::exp(-h);
        x_up.x_scale = 1.0 + hx;
        x_down.x_scale = 1.0 - hx;
        const Values lo = matched(p).at(QCDOrder::LO);
        const Values lo_up = matched(x_up).at(QCDOrder::LO), lo_down = matched(x_down).at(QCDOrder::LO);
        const Values nlo_up = effective_nlo(up), nlo_down = effective_nlo(down);
        for (const Case& c : cases) {
            // The NLO terms are linear in L and L_t: their central difference
            // is exact to rounding.
            const double slope = (at(nlo_up, c.name) - at(nlo_down, c.name)).real() / (2.0 * h);
            const double x_slope = (at(lo_up, c.name) - at(lo_down, c.name)).real() / (2.0 * hx);
            const double demand = c.gamma_2 * at(lo, "C2").real() + c.gamma_7 * at(lo, "C7").real() +
                                  c.gamma_8 * at(lo, "C8").real() + 16.0 * x_slope;
            EXPECT_NEAR(slope, demand, 1e-6) << c.name << " at mu_W = " << mu_w;
        }
    }
}

// tools/checks/b_wilson_sm.py, "test inputs of BWilsonStandardModel": the
// matching transcribed a second time and evaluated at 30 digits (mu_W = 120,
// M_W = 80.3692, m_t(mu_W) = 168.5, m_t(M_W) = 172.7, m_t(m_t) = 162.9 GeV),
// then run to eta = alpha_s(mu_W)/alpha_s(mu_b) = 0.56 by RK4 in ln alpha_s
// (4000 steps) on dC/d ln a = -(1/(2 beta0)) [H0 + a H1 + a^2 H2] C, order
// by order, with gamma0 ... gamma2 of the effective basis (nf = 5) from
// the shared data tables' b-running/adm_data.json. The library's matrices carry
// the exponents to six digits and the tables to nine: run values agree to
// a few 1e-6 relative.
struct Expected {
    const char* name;
    std::array<double, 3> matched;
    std::array<double, 3> run;
};
const Expected kExpected[8] = {
    {"C1",
     {0.0, 19.810328694838577, 240.50216257462286},
     {-0.49362987127082655, 15.264636756901154, 135.56425255398919}},
    {"C2",
     {1.0, 0.0, 35.079119438527443},
     {1.0241700376823967, -1.2831928427599396, 8.4708857628089857}},
    {"C3",
     {0.0, 0.0, -5.0602203013223128},
     {-0.0047388150241173174, 0.082465890595699797, -2.2172810166212892}},
    {"C4",
     {0.0, 0.13289481078669414, 9.6212913024838754},
     {-0.066096968375838099, -0.27898256981742549, 9.7690564903406548}},
    {"C5",
     {0.0, 0.0, 0.62744504194082754},
     {0.00045543251236118632, -0.015050794478209645, 0.20999934436516992}},
    {"C6",
     {0.0, 0.0, 1.1764594536390516},
     {0.00096109870996815833, -0.020550495847144599, 0.17618213056385293}},
    {"C7",
     {-0.19133850735721024, -1.1478984901271549, 22.201657714841429},
     {-0.31027910353685022, 1.0326668367632104, 19.98854671048593}},
    {"C8",
     {-0.096036091557656923, -1.48231076709714, 4.0915728120895425},
     {-0.14771248571653206, -0.85074356197516926, 18.345781326626416}},
};

TEST(BWilsonStandardModel, MatchedValuesAgreeWithASecondTranscription) {
    const Matched m = matched(Point{});
    for (const Expected& e : kExpected) {
        for (int n = 0; n < 3; ++n) {
            const scalar_t v = at(m.at(kOrders[n]), e.name);
            EXPECT_NEAR(v.real(), e.matched[n], 1e-12 * (1.0 + std::fabs(e.matched[n]))) << e.name << " order " << n;
            EXPECT_EQ(v.imag(), 0.0) << e.name;
        }
    }
}

TEST(BWilsonStandardModel, RunValuesAgreeWithANumericalSolutionOfTheRenormalisationGroupEquation) {
    const std::array<Values, 3> r = run(matched(Point{}), 0.56);
    for (const Expected& e : kExpected) {
        for (int n = 0; n < 3; ++n) {
            EXPECT_NEAR(at(r[n], e.name).real(), e.run[n], 5e-6 * std::fabs(e.run[n]) + 1e-7)
                << e.name << " order " << n;
        }
    }
}

}  // namespace b_wilson_standard_model_test
