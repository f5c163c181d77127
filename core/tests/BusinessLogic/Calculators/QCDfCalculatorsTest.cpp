// The QCD-factorisation calculators: construction per meson pair, the barred
// coefficients, the evolution of the distribution-amplitude moments, and the
// limits and identities of the loop functions, kernels and amplitudes.
#include "BusinessLogic/Decays/BKstarllBench.h"
#include "BusinessLogic/Decays/KeptWatch.h"
#include "BusinessLogic/ObservableTestSupport.h"
#include "BusinessLogic/domain/Calculators/BVQCDfCalculator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

namespace qcdf_calculators_test {

namespace {

using namespace bkstarll_test;
using complex = std::complex<double>;
using WilsonMap = BaseQCDfCalculator::WilsonMap;

struct Ports {
    std::shared_ptr<TableParameterPort> parameters = std::make_shared<TableParameterPort>();
    std::shared_ptr<FixedQCDProxy> qcd = std::make_shared<FixedQCDProxy>();
    Ports() {
        fill_bkstarll_inputs(*parameters);
        physical_qcd(*qcd);
        parameters->set("FMASS", {311}, 0.497611);
        parameters->set("FMASS", {321}, 0.493677);
        for (const LhaID& id : {LhaID{13}, LhaID{14}, LhaID{8, 1}, LhaID{8, 2}}) {
            parameters->set("B_K", id, parameters->get("B_Ks", id));
        }
    }
    BaseQCDfCalculator base(int B, int M, const WilsonMap& wilson, B_FF_Type type = B_FF_Type::FULL) {
        return BaseQCDfCalculator(B, M, 4.8, wilson, type, parameters, qcd);
    }
    BVQCDfCalculator vector(const WilsonMap& wilson, B_FF_Type type = B_FF_Type::FULL, int B = 511, int V = 313) {
        auto ff = std::make_shared<BVFFCalculator>(B, V, parameters, BV_FF_Src::BSZ_SR_LAT);
        return BVQCDfCalculator(B, V, 4.8, wilson, ff, type, parameters, qcd);
    }
};

// A scalar input of the calculator moved by a test, by name.
struct Move {
    const char* name;
    double BaseQCDfCalculator::*member;
};

WilsonMap sm_like() {
    return {{WCoef::C1, -0.29}, {WCoef::C2, 1.01}, {WCoef::C3, -0.005}, {WCoef::C4, -0.08}, {WCoef::C5, 0.0004},
            {WCoef::C6, 0.001}, {WCoef::C7, -0.30}, {WCoef::C8, -0.15},  {WCoef::C9, 4.2},   {WCoef::C10, -4.2}};
}

// Readies `store` for the calculator's inputs as the second of two fills at
// the same inputs does: the first, which may stay the only one (a Monte
// Carlo draw), gets no tables.
void ready(BaseQCDfCalculator::LoopStore& store, const std::vector<double>& nodes, const BaseQCDfCalculator& calculator) {
    store.prepare(nodes, calculator);
    store.prepare(nodes, calculator);
}

// The spectator integrals integrate each point's value once: the real pass
// of the rule reads back what the imaginary pass computed.
struct OncePerPoint : BaseQCDfCalculator {
    using BaseQCDfCalculator::integrate_once;
};

// A point's value computed once serves both parts of the integral: the same
// double as the complex rule evaluating every point twice, also where the
// real part subdivides elsewhere than the imaginary part (a peak in one part
// only, on either side), and no point is computed more often than the rule
// asks for it.
TEST(BaseQCDfCalculator, IntegratesEachPointOnceWithTheRuleValues) {
    struct Case {
        const char* what;
        scalar_t (*f)(double);
        double prec;
    };
    const Case cases[] = {
        {"smooth", [](double u) { return scalar_t(u * u, std::exp(u)); }, 1e-10},
        {"peak in the real part", [](double u) { return scalar_t(1e-3 / ((u - 0.3) * (u - 0.3) + 1e-6), u); }, 1e-8},
        {"peak in the imaginary part", [](double u) { return scalar_t(u, 1e-3 / ((u - 0.7) * (u - 0.7) + 1e-6)); },
         1e-8},
        {"end-point singularities", [](double u) { return scalar_t(std::log(u), 1 / std::sqrt(1 - u)); }, 1e-6},
    };
    for (const Case& c : cases) {
        std::vector<double> asked;
        const scalar_t reference = c_integrate(
            [&](double u) {
                asked.push_back(u);
                return c.f(u);
            },
            0.0, 1.0, c.prec);
        int computed = 0;
        const complex once = OncePerPoint::integrate_once(
            [&](double u) {
                ++computed;
                return c.f(u);
            },
            0.0, 1.0, c.prec);
        EXPECT_EQ(once, complex(reference)) << c.what;
        std::sort(asked.begin(), asked.end());
        const auto distinct = std::unique(asked.begin(), asked.end()) - asked.begin();
        EXPECT_GE(computed, distinct) << c.what;
        EXPECT_LT(computed, static_cast<int>(asked.size())) << c.what;
    }
}

TEST(BaseQCDfCalculator, BarredCoefficientsUseTheStoredDecimals) {
    Ports ports;
    const BaseQCDfCalculator one = ports.base(511, 313, {{WCoef::C1, 1.0}});
    EXPECT_EQ(one.wilson_bar.at(WCoef::C1), complex(0.5));
    EXPECT_EQ(one.wilson_bar.at(WCoef::C2), complex(-0.1667));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(one.wilson.count(static_cast<WCoef>(i)), 1u) << i;
    EXPECT_EQ(one.wilson_bar.size(), 6u);

    const BaseQCDfCalculator six = ports.base(511, 313, {{WCoef::C6, 1.0}});
    EXPECT_EQ(six.wilson_bar.at(WCoef::C3), complex(-2.6667));
    EXPECT_EQ(six.wilson_bar.at(WCoef::C4), complex(8.0));
    EXPECT_EQ(six.wilson_bar.at(WCoef::C5), complex(-0.6667));
    EXPECT_EQ(six.wilson_bar.at(WCoef::C6), complex(2.0));

    const BaseQCDfCalculator none = ports.base(521, 323, {});
    EXPECT_EQ(none.T0_par_m, complex(0.0));
    EXPECT_EQ(none.T0_par_m_bar, complex(0.0));
}

TEST(BaseQCDfCalculator, MomentsEvolveWithTheirLeadingOrderExponents) {
    EXPECT_NEAR(BaseQCDfCalculator::kappa_1_par(), 32.0 / 69.0, 1e-15);
    EXPECT_NEAR(BaseQCDfCalculator::kappa_2_par(), 50.0 / 69.0, 1e-15);
    EXPECT_NEAR(BaseQCDfCalculator::kappa_1_perp(), 8.0 / 23.0, 1e-15);
    EXPECT_NEAR(BaseQCDfCalculator::kappa_2_perp(), 40.0 / 69.0, 1e-15);
    // alpha_s(mu_h) = 2 alpha_s(1 GeV); mu_h = sqrt(4.8 * 0.5).
    Ports ports;
    const double mu_h = std::sqrt(4.8 * 0.5);
    ports.qcd->alpha_s = [mu_h](double mu) { return std::abs(mu - mu_h) < 1e-12 ? 0.4 : (mu == 1.0 ? 0.2 : 0.22); };
    const BaseQCDfCalculator c = ports.base(511, 313, sm_like());
    EXPECT_NEAR(c.a1_par_h, 0.06 * std::pow(2.0, 32.0 / 69.0), 1e-15);
    EXPECT_NEAR(c.a2_par_h, 0.16 * std::pow(2.0, 50.0 / 69.0), 1e-15);
    EXPECT_NEAR(c.a1_perp_h, 0.04 * std::pow(2.0, 8.0 / 23.0), 1e-15);
    EXPECT_NEAR(c.a2_perp_h, 0.10 * std::pow(2.0, 40.0 / 69.0), 1e-15);
    EXPECT_NEAR(c.f_M_perp_h, 0.159 * std::pow(2.0, 4.0 / 23.0), 1e-15);
    // Equal couplings leave the inputs as they are.
    ports.qcd->alpha_s = [](double) { return 0.3; };
    const BaseQCDfCalculator flat = ports.base(511, 313, sm_like());
    EXPECT_EQ(flat.a1_par_h, 0.06);
    EXPECT_EQ(flat.f_M_perp_h, 0.159);
}

struct PairCase {
    int B, M;
    const char* block;
    double e_q, delta_charged;
    bool vector;
};

class MesonPairs : public testing::TestWithParam<PairCase> {};

TEST_P(MesonPairs, ReadTheirBlockAndCharges) {
    const PairCase c = GetParam();
    Ports ports;
    const BaseQCDfCalculator calc = ports.base(c.B, c.M, sm_like());
    EXPECT_EQ(calc.decay_block, c.block);
    EXPECT_EQ(calc.e_q, c.e_q);
    EXPECT_EQ(calc.delta_charged, c.delta_charged);
    EXPECT_EQ(calc.m_B0, 5.27966);
    EXPECT_EQ(ports.parameters->was_read("FCONST " + LhaID{c.M, 2}.to_string()), c.vector);
    if (!c.vector) {
        EXPECT_EQ(calc.N_perp, 0.0);
        EXPECT_EQ(calc.a1_perp_h, 0.0);
        EXPECT_FALSE(ports.parameters->was_read("B_K " + LhaID{7, 1}.to_string()));
    }
    // The weak-annihilation constant differs from its conjugate only
    // through 3 lambda C2 of the charged B.
    if (c.delta_charged == 0.0) {
        EXPECT_EQ(calc.T0_par_m, calc.T0_par_m_bar);
    } else {
        EXPECT_NE(calc.T0_par_m, calc.T0_par_m_bar);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MesonPairs,
                         testing::Values(PairCase{511, 313, "B_Ks", -0.3333333333333333, 0.0, true},
                                         PairCase{521, 323, "B_Ks", 0.6666666666666666, 1.0, true},
                                         PairCase{511, 311, "B_K", -0.3333333333333333, 0.0, false},
                                         PairCase{521, 321, "B_K", 0.6666666666666666, 1.0, false}),
                         [](const testing::TestParamInfo<PairCase>& info) {
                             return std::to_string(info.param.B) + "_" + std::to_string(info.param.M);
                         });

TEST(BaseQCDfCalculator, RefusesPairsOutsideItsTableBeforeReadingAnything) {
    Ports ports;
    observable_test::LogCapture log;
    EXPECT_THROW(log.run([&] { ports.base(521, 313, sm_like()); }), std::exception);
    EXPECT_TRUE(log.has("[ERROR] [ValueError] Wrong meson PDG code in BaseQCDfCalculator constructor: 521 , 313"));
    EXPECT_TRUE(ports.parameters->reads.empty());
    EXPECT_THROW(ports.base(511, 333, sm_like()), std::exception);
}

TEST(BaseQCDfCalculator, LoopFunctionsAndKernelsAtTheirLimits) {
    Ports ports;
    BaseQCDfCalculator c = ports.base(511, 313, sm_like());
    EXPECT_EQ(c.L(0.0), 1.0);
    EXPECT_NEAR(c.L(1e-6), 1.0, 1e-6);
    // With all twist-3 parameters and moments zero, g = 3u².
    BaseQCDfCalculator plain = c;
    plain.a1_par_h = plain.a2_par_h = 0.0;
    for (double u : {0.1, 0.5, 0.9}) EXPECT_NEAR(plain.gv_dga_4(u), 3.0 * u * u, 1e-15) << u;
    for (double u : {0.1, 0.7}) {
        EXPECT_EQ(c.t_perp(u, 0.0, 0.0, 2.0), complex(4.0 / (1.0 - u))) << u;
        EXPECT_EQ(c.t_perp(u, 0.0, 0.0, 7.0), complex(4.0 / (1.0 - u))) << u;
        EXPECT_NE(c.t_perp(u, 1.5, 0.0, 2.0), complex(4.0 / (1.0 - u))) << u;
        EXPECT_EQ(c.T_par_p_p_f(u, 3.0, false), 2.0 * c.T_perp_p_p_f(u, 3.0, false));
        EXPECT_EQ(c.T_par_p_m_f(u, 3.0, true), 2.0 * c.T_perp_p_m_f(u, 3.0, true));
    }
    // phi_X integrates to 1 whatever the moments (midpoint rule, 2000 steps).
    double sum = 0.0;
    for (int k = 0; k < 2000; ++k) sum += BaseQCDfCalculator::phi_X((k + 0.5) / 2000.0, 0.3, -0.2) / 2000.0;
    EXPECT_NEAR(sum, 1.0, 1e-6);
    // At q² = 0 the q²-weighted two-loop terms are absent: the limit from
    // above meets the value at zero.
    const complex at_zero = c.C_perp_nf(0.0, false);
    EXPECT_NEAR(std::abs(c.C_perp_nf(1e-7, false) - at_zero), 0.0, 1e-5 * std::abs(at_zero));
    EXPECT_EQ(c.C_perp_0(0.0, 1.0, false), complex(0.0));
    EXPECT_EQ(c.C_perp_f(2.0, 1.0, false), complex(0.0));
    EXPECT_EQ(c.C_par_f(2.0, -1.0, false), complex(0.0));
    // The imaginary part of the inverse moment is pi e^-x / omega_0.
    const double omega_0 = 2.0 * (c.m_B - c.m_b_PS) / 3.0;
    const double x = 2.0 / (c.m_B * omega_0);
    EXPECT_NEAR(c.inv_lambda_B_m(2.0).imag(), 3.141592653589793 * std::exp(-x) / omega_0, 1e-14);
}

TEST(BaseQCDfCalculator, SoftTreatmentAddsC7AndTheFactorisableKernels) {
    Ports ports;
    WilsonMap w = sm_like();
    w[WCoef::CP7] = 0.02;
    BaseQCDfCalculator soft = ports.base(511, 313, w, B_FF_Type::SOFT);
    EXPECT_EQ(soft.C_perp_0(0.0, 1.0, false), complex(-0.30 + 0.02));
    EXPECT_EQ(soft.C_perp_0(0.0, -1.0, false), complex(-0.30 - 0.02));
    // Under FULL the two perpendicular integrals are one integral.
    BaseQCDfCalculator full = ports.base(511, 313, w);
    EXPECT_EQ(full.I_perp_p(3.0, false), full.I_perp_m(3.0, false));
    EXPECT_EQ(full.I_par_p(3.0, false), full.I_par_m(3.0, false));
    EXPECT_NE(soft.I_perp_p(3.0, false), soft.I_perp_m(3.0, false));
}

TEST(BVQCDfCalculator, LightConeFunctionsAndFactorsAtZero) {
    Ports ports;
    BVQCDfCalculator c = ports.vector(sm_like());
    EXPECT_EQ(c.F_perp(0.0), 1.0 + c.a1_perp_h + c.a2_perp_h);
    // a1 = a2 = 0: F(s) = (s + 1)/(s - 1)² - 2 s ln s/(s - 1)³.
    BVQCDfCalculator asymptotic = c;
    asymptotic.a1_perp_h = asymptotic.a2_perp_h = 0.0;
    const double s = 0.3;
    EXPECT_NEAR(asymptotic.F_perp(s), (s + 1.0) / std::pow(s - 1.0, 2) - 2.0 * s * std::log(s) / std::pow(s - 1.0, 3),
                1e-14);
    // The closed branch at s = 0 is the limit of the general one.
    EXPECT_NEAR(c.X_perp(1e-9), c.X_perp(0.0), 1e-6 * std::abs(c.X_perp(0.0)));
    EXPECT_EQ(c.Delta_par(0.0), complex(1.0));
    // The weak annihilation of the charged B has a lambda term, conjugated
    // with the decay, except at q² = 0, where it is absent.
    BVQCDfCalculator charged = ports.vector(sm_like(), B_FF_Type::FULL, 521, 323);
    EXPECT_EQ(charged.delta_T_perp_WA(0.0, false), charged.delta_T_perp_WA(0.0, true));
    EXPECT_NE(charged.delta_T_perp_WA(2.0, false), charged.delta_T_perp_WA(2.0, true));
    EXPECT_EQ(c.delta_T_perp_WA(2.0, false), c.delta_T_perp_WA(2.0, true));
    EXPECT_TRUE(std::isfinite(std::abs(c.T_perp_p(0.0, false))));
    EXPECT_TRUE(std::isfinite(c.H_8()));
    EXPECT_TRUE(std::isfinite(std::abs(c.G_perp())));
}

TEST(BVQCDfCalculator, RealCoefficientsAndRealCkmMakeTheConjugateEqual) {
    Ports ports;
    for (const LhaID& id : {LhaID{0, 2}, LhaID{2, 0}, LhaID{2, 1}}) {
        ports.parameters->set("VCKM", id, ports.parameters->get("VCKM", id).real());
    }
    BVQCDfCalculator c = ports.vector(sm_like(), B_FF_Type::FULL, 521, 323);
    for (double q2 : {0.5, 5.0}) {
        EXPECT_EQ(c.T_perp_p(q2, false), c.T_perp_p(q2, true)) << q2;
        EXPECT_EQ(c.T_par_m(q2, false), c.T_par_m(q2, true)) << q2;
    }
}

// The loop functions kept inside a NodeScope change no number: each function
// read inside a scope, after other integrals at the same q² have filled it,
// equals its value read alone; and a grid node holds each amplitude's own
// value, T⊥- apart from T⊥+ under the soft treatment only.
TEST(BVQCDfCalculator, KeptLoopFunctionsChangeNoNumber) {
    Ports ports;
    WilsonMap wilson = sm_like();
    wilson[WCoef::CP7] = 0.02;
    for (const B_FF_Type type : {B_FF_Type::FULL, B_FF_Type::SOFT}) {
        for (const double q2 : {0.3, 2.7, 6.5}) {
            BVQCDfCalculator alone = ports.vector(wilson, type);
            BVQCDfCalculator shared = alone;
            const BaseQCDfCalculator::NodeScope scope(shared);
            (void)shared.T_par_m(q2, true);
            (void)shared.T_perp_p(q2, false);
            for (const bool c : {false, true}) {
                EXPECT_EQ(shared.I_perp_p(q2, c), alone.I_perp_p(q2, c)) << q2;
                EXPECT_EQ(shared.I_par_m(q2, c), alone.I_par_m(q2, c)) << q2;
                EXPECT_EQ(shared.I_HSA_1(q2, c), alone.I_HSA_1(q2, c)) << q2;
                EXPECT_EQ(shared.I_HSA_2(q2, c), alone.I_HSA_2(q2, c)) << q2;
                EXPECT_EQ(shared.T_par_m_nf(0.37, q2, c), alone.T_par_m_nf(0.37, q2, c)) << q2;
            }
            const auto node = shared.grid_node(q2);
            for (const bool c : {false, true}) {
                const auto& T = node[c ? 1 : 0];
                BVQCDfCalculator fresh = ports.vector(wilson, type);
                EXPECT_EQ(T[0], fresh.T_perp_p(q2, c)) << q2;
                EXPECT_EQ(T[1], fresh.T_perp_m(q2, c)) << q2;
                EXPECT_EQ(T[2], fresh.T_par_m(q2, c)) << q2;
                if (type == B_FF_Type::SOFT) {
                    EXPECT_NE(T[1], T[0]) << q2;
                }
            }
        }
    }
}

// A kept loop function follows every number it is computed from: inside one
// scope, a calculator whose charm or bottom mass, scale or B mass is moved
// between two reads gives what a calculator built with the moved number alone
// gives.
TEST(BVQCDfCalculator, KeptLoopFunctionsFollowTheirInputs) {
    Ports ports;
    const Move moves[] = {{"m_c", &BaseQCDfCalculator::m_c},
                          {"m_b_pole", &BaseQCDfCalculator::m_b_pole},
                          {"mu_b", &BaseQCDfCalculator::mu_b},
                          {"m_B0", &BaseQCDfCalculator::m_B0},
                          {"m_b_PS", &BaseQCDfCalculator::m_b_PS}};
    const double q2 = 2.7;
    for (const Move& move : moves) {
        BVQCDfCalculator kept = ports.vector(sm_like(), B_FF_Type::SOFT);
        BVQCDfCalculator moved = kept;
        moved.*move.member *= 1.01;
        const BaseQCDfCalculator::NodeScope scope(kept);
        const auto before = kept.grid_node(q2);
        kept.*move.member *= 1.01;
        const auto after = kept.grid_node(q2);
        EXPECT_EQ(after, moved.grid_node(q2)) << move.name;
        EXPECT_NE(after, before) << move.name;
    }
}

// The loop functions kept in a LoopStore from one grid fill to the next follow
// every number they are computed from: a calculator filling the nodes through
// a store that another calculator filled gives, node for node, what a
// calculator without a store gives, whether one of the masses or the scale
// moved (the kept values must be missed) or only a number no loop function
// reads (they are read back). With and without readying the store for the
// new calculator, which drops what was kept when the masses or scale moved.
TEST(BVQCDfCalculator, LoopStoreFollowsTheInputsOfItsValues) {
    Ports ports;
    const Move moves[] = {{"m_c", &BaseQCDfCalculator::m_c},
                          {"m_b_pole", &BaseQCDfCalculator::m_b_pole},
                          {"mu_b", &BaseQCDfCalculator::mu_b},
                          {"m_B0", &BaseQCDfCalculator::m_B0},
                          {"m_b_PS", &BaseQCDfCalculator::m_b_PS},
                          {"m_B (the energy)", &BaseQCDfCalculator::m_B},
                          {"m_M (the energy)", &BaseQCDfCalculator::m_M},
                          {"a1_perp_h", &BaseQCDfCalculator::a1_perp_h},
                          {"lambda_B_p", &BaseQCDfCalculator::lambda_B_p}};
    const std::vector<double> nodes{0.3, 2.7, 6.5};
    for (const B_FF_Type type : {B_FF_Type::FULL, B_FF_Type::SOFT}) {
        for (const bool readied : {false, true}) {
            for (const Move& move : moves) {
                auto store = std::make_shared<BaseQCDfCalculator::LoopStore>();
                BVQCDfCalculator first = ports.vector(sm_like(), type);
                ready(*store, nodes, first);
                first.use_loop_store(store);
                for (const double q2 : nodes) {
                    (void)first.grid_node_parts(q2);
                }
                BVQCDfCalculator second = ports.vector(sm_like(), type);
                second.*move.member *= 1.01;
                BVQCDfCalculator alone = second;
                if (readied) {
                    ready(*store, nodes, second);
                }
                second.use_loop_store(store);
                for (const double q2 : nodes) {
                    EXPECT_EQ(second.grid_node(q2), alone.grid_node(q2)) << move.name << " " << q2;
                    EXPECT_NE(second.grid_node(q2), first.grid_node(q2)) << move.name << " " << q2;
                }
            }
        }
    }
}

// The conjugate integrands kept inside a scope (the CP-conjugated spectator
// integrals read back what the unconjugated ones computed at the same points)
// follow every number too, also those no loop function reads: a coefficient,
// the CKM ratio, a Gegenbauer moment, moved between two nodes in one scope.
TEST(BVQCDfCalculator, KeptConjugateIntegrandsFollowTheirInputs) {
    Ports ports;
    struct Edit {
        const char* name;
        void (*apply)(BaseQCDfCalculator&);
    };
    const Edit edits[] = {
        {"C2", [](BaseQCDfCalculator& c) { c.wilson[WCoef::C2] *= 1.01; }},
        {"C8", [](BaseQCDfCalculator& c) { c.wilson[WCoef::C8] *= 1.01; }},
        {"lambda_ut", [](BaseQCDfCalculator& c) { c.lambda_ut *= complex(1.0, 0.01); }},
        {"a1_perp_h", [](BaseQCDfCalculator& c) { c.a1_perp_h *= 1.01; }},
        {"a2_par_h", [](BaseQCDfCalculator& c) { c.a2_par_h *= 1.01; }},
    };
    for (const B_FF_Type type : {B_FF_Type::FULL, B_FF_Type::SOFT}) {
        for (const Edit& edit : edits) {
            BVQCDfCalculator kept = ports.vector(sm_like(), type);
            BVQCDfCalculator moved = kept;
            edit.apply(moved);
            const BaseQCDfCalculator::NodeScope scope(kept);
            const auto before = kept.grid_node(2.7);
            edit.apply(kept);
            const auto after = kept.grid_node(2.7);
            // Compared per conjugation: the conjugated amplitudes are the ones
            // read back.
            EXPECT_EQ(after[1], moved.grid_node(2.7)[1]) << edit.name;
            EXPECT_EQ(after[0], moved.grid_node(2.7)[0]) << edit.name;
            EXPECT_NE(after[1], before[1]) << edit.name;
        }
    }
}

// The grid `second` fills through `store` on `nodes` is, bit for bit, that
// of a copy filled without a store; and, when `moved`, not `before`.
void expect_refill_as_alone(BVQCDfCalculator& second, const std::shared_ptr<BaseQCDfCalculator::LoopStore>& store,
                            const std::vector<double>& nodes,
                            const std::vector<std::array<std::array<complex, 3>, 2>>& before, bool moved,
                            const std::string& what) {
    BVQCDfCalculator alone = second;
    second.use_loop_store(store);
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        const auto after = second.grid_node(nodes[k]);
        EXPECT_EQ(after, alone.grid_node(nodes[k])) << what << " " << nodes[k];
        if (moved) {
            EXPECT_NE(after, before[k]) << what << " " << nodes[k];
        }
    }
}

// The spectator integrals and two-loop functions a LoopStore keeps from one
// fill to the next follow every number they read: each input moved alone
// (also those no loop function reads) gives the grid of a calculator filled
// without a store, bit for bit, and not the first fill's.
TEST(BVQCDfCalculator, KeptNodeIntegralsFollowEveryInputTheyRead) {
    Ports ports;
    struct Edit {
        const char* name;
        void (*apply)(BaseQCDfCalculator&);
        // C7 and C7' enter the nodes only under the soft treatment.
        bool soft_only = false;
    };
    const Edit edits[] = {
        {"m_B", [](BaseQCDfCalculator& c) { c.m_B *= 1.01; }},
        {"m_B0", [](BaseQCDfCalculator& c) { c.m_B0 *= 1.01; }},
        {"m_M", [](BaseQCDfCalculator& c) { c.m_M *= 1.01; }},
        {"m_b_PS", [](BaseQCDfCalculator& c) { c.m_b_PS *= 1.01; }},
        {"m_c", [](BaseQCDfCalculator& c) { c.m_c *= 1.01; }},
        {"m_b_pole", [](BaseQCDfCalculator& c) { c.m_b_pole *= 1.01; }},
        {"mu_b", [](BaseQCDfCalculator& c) { c.mu_b *= 1.01; }},
        {"lambda_ut", [](BaseQCDfCalculator& c) { c.lambda_ut *= complex(1.0, 0.01); }},
        {"C1", [](BaseQCDfCalculator& c) { c.wilson[WCoef::C1] *= 1.01; }},
        {"C2", [](BaseQCDfCalculator& c) { c.wilson[WCoef::C2] *= 1.01; }},
        {"C7", [](BaseQCDfCalculator& c) { c.wilson[WCoef::C7] *= 1.01; }, true},
        {"C8", [](BaseQCDfCalculator& c) { c.wilson[WCoef::C8] *= 1.01; }},
        {"C7'", [](BaseQCDfCalculator& c) { c.wilson[WCoef::CP7] = 0.01; }, true},
        {"barred C3", [](BaseQCDfCalculator& c) { c.wilson_bar[WCoef::C3] *= 1.01; }},
        {"barred C6", [](BaseQCDfCalculator& c) { c.wilson_bar[WCoef::C6] *= 1.01; }},
        {"a1_perp_h", [](BaseQCDfCalculator& c) { c.a1_perp_h *= 1.01; }},
        {"a2_perp_h", [](BaseQCDfCalculator& c) { c.a2_perp_h *= 1.01; }},
        {"a1_par_h", [](BaseQCDfCalculator& c) { c.a1_par_h *= 1.01; }},
        {"a2_par_h", [](BaseQCDfCalculator& c) { c.a2_par_h *= 1.01; }},
        {"tw_9", [](BaseQCDfCalculator& c) { c.tw_9 += 0.01; }},
        {"tw_10", [](BaseQCDfCalculator& c) { c.tw_10 += 0.01; }},
        {"tw_11", [](BaseQCDfCalculator& c) { c.tw_11 += 0.01; }},
        {"tw_12_1", [](BaseQCDfCalculator& c) { c.tw_12_1 += 0.01; }},
        {"tw_12_2", [](BaseQCDfCalculator& c) { c.tw_12_2 += 0.01; }},
        {"CF_as_h", [](BaseQCDfCalculator& c) { c.CF_as_h *= 1.01; }},
        {"lambda_B_p", [](BaseQCDfCalculator& c) { c.lambda_B_p *= 1.01; }},
        {"e_q", [](BaseQCDfCalculator& c) { c.e_q *= 1.01; }},
        {"T0_par_m", [](BaseQCDfCalculator& c) { c.T0_par_m *= 1.01; }},
        {"T0_par_m_bar", [](BaseQCDfCalculator& c) { c.T0_par_m_bar *= 1.01; }},
        {"log_mub_mb", [](BaseQCDfCalculator& c) { c.log_mub_mb *= 1.01; }},
        {"z_c", [](BaseQCDfCalculator& c) { c.z_c *= 1.01; }},
    };
    const std::vector<double> nodes{0.3, 2.7, 6.5};
    for (const B_FF_Type type : {B_FF_Type::FULL, B_FF_Type::SOFT}) {
        for (const Edit& edit : edits) {
            auto store = std::make_shared<BaseQCDfCalculator::LoopStore>();
            // tw_11 enters only multiplied by tw_9, which the shipped inputs
            // leave at 0.
            BVQCDfCalculator first = ports.vector(sm_like(), type);
            first.tw_9 = 0.02;
            ready(*store, nodes, first);
            first.use_loop_store(store);
            std::vector<std::array<std::array<complex, 3>, 2>> before;
            for (const double q2 : nodes) {
                before.push_back(first.grid_node(q2));
            }
            BVQCDfCalculator second = ports.vector(sm_like(), type);
            second.tw_9 = 0.02;
            edit.apply(second);
            expect_refill_as_alone(second, store, nodes, before, type == B_FF_Type::SOFT || !edit.soft_only,
                                   edit.name);
        }
    }
}

// A store readied for, and filled by, a calculator at the shipped inputs on
// `nodes`, and the grid that fill gave.
struct FirstFill {
    std::shared_ptr<BaseQCDfCalculator::LoopStore> store = std::make_shared<BaseQCDfCalculator::LoopStore>();
    std::vector<std::array<std::array<complex, 3>, 2>> grid;
    FirstFill(Ports& ports, B_FF_Type type, const std::vector<double>& nodes) {
        BVQCDfCalculator first = ports.vector(sm_like(), type);
        ready(*store, nodes, first);
        first.use_loop_store(store);
        for (const double q2 : nodes) {
            grid.push_back(first.grid_node(q2));
        }
    }
};

// Inputs no spectator integral reads (decay constants, the form factors'
// coefficients) move the grid without computing one integral again, and the
// grid equals that of a calculator filled afresh, bit for bit.
TEST(BVQCDfCalculator, KeptNodeIntegralsServeMovesOfWhatTheyDoNotRead) {
    Ports ports;
    const std::vector<double> nodes{0.3, 2.7, 6.5};
    for (const B_FF_Type type : {B_FF_Type::FULL, B_FF_Type::SOFT}) {
        const KeptWatch watch;
        const FirstFill first(ports, type, nodes);
        const auto& store = first.store;
        const auto& before = first.grid;
        const std::size_t computed = watch.count(store.get(), kept_names::spectator_integral);
        EXPECT_GT(computed, 0u);
        // f_B and f_K* through their database entries, and a form-factor
        // coefficient, as a probe of one of them moves them.
        TableParameterPort& table = *ports.parameters;
        const auto scale_inputs = [&table](double factor) {
            table.set("FCONST", {511, 1}, table.get("FCONST", {511, 1}).real() * factor);
            table.set("FCONST", {313, 2}, table.get("FCONST", {313, 2}).real() * factor);
            for (int source = 1; source <= 6; ++source) {
                for (int i = 1; i <= 7; ++i) {
                    table.set("B_Ks", {source, i, 0}, table.get("B_Ks", {source, i, 0}).real() * factor);
                }
            }
        };
        scale_inputs(1.01);
        BVQCDfCalculator second = ports.vector(sm_like(), type);
        BVQCDfCalculator alone = second;
        ready(*store, nodes, second);
        second.use_loop_store(store);
        for (std::size_t k = 0; k < nodes.size(); ++k) {
            const auto after = second.grid_node(nodes[k]);
            EXPECT_EQ(after, alone.grid_node(nodes[k])) << nodes[k];
            EXPECT_NE(after, before[k]) << nodes[k];
        }
        EXPECT_EQ(watch.count(store.get(), kept_names::spectator_integral), computed);
        scale_inputs(1.0 / 1.01);
    }
}

// A fill whose coefficients alone moved (a new top mass moves C1 ... C8 at
// once, a fit's probe one of them) integrates anew but reads every point's
// kernels and loop functions from the sequences the previous fill kept: the
// grid is that of a calculator filled without a store, bit for bit, and no
// point is computed again. A mass, or a distribution-amplitude parameter
// that the twist-3 integral keeps with its points, computes points anew.
TEST(BVQCDfCalculator, KeptSpectatorPointsServeMovesOfTheCoefficientsAlone) {
    Ports ports;
    struct Edit {
        const char* name;
        void (*apply)(BaseQCDfCalculator&);
        // Whether the kept points serve the moved calculator.
        bool served;
        // C7 and C7' enter the nodes only under the soft treatment.
        bool soft_only = false;
    };
    const Edit edits[] = {
        {"every coefficient",
         [](BaseQCDfCalculator& c) {
             for (auto& [key, value] : c.wilson) value *= 1.0 + 1e-6;
             for (auto& [key, value] : c.wilson_bar) value *= 1.0 + 1e-6;
         },
         true},
        {"C1", [](BaseQCDfCalculator& c) { c.wilson[WCoef::C1] *= 1.0 + 1e-6; }, true},
        {"C2", [](BaseQCDfCalculator& c) { c.wilson[WCoef::C2] *= 1.0 + 1e-6; }, true},
        {"C7", [](BaseQCDfCalculator& c) { c.wilson[WCoef::C7] *= 1.0 + 1e-6; }, true, true},
        {"C8", [](BaseQCDfCalculator& c) { c.wilson[WCoef::C8] *= 1.0 + 1e-6; }, true},
        {"C7'", [](BaseQCDfCalculator& c) { c.wilson[WCoef::CP7] = 1e-6; }, true, true},
        {"barred C4", [](BaseQCDfCalculator& c) { c.wilson_bar[WCoef::C4] *= 1.0 + 1e-6; }, true},
        {"lambda_ut", [](BaseQCDfCalculator& c) { c.lambda_ut *= complex(1.0, 1e-6); }, true},
        {"m_c", [](BaseQCDfCalculator& c) { c.m_c *= 1.0 + 1e-6; }, false},
        {"m_M", [](BaseQCDfCalculator& c) { c.m_M *= 1.0 + 1e-6; }, false},
        {"tw_10", [](BaseQCDfCalculator& c) { c.tw_10 += 1e-6; }, false},
    };
    const std::vector<double> nodes{0.3, 2.7, 6.5};
    for (const B_FF_Type type : {B_FF_Type::FULL, B_FF_Type::SOFT}) {
        for (const Edit& edit : edits) {
            const KeptWatch watch;
            const FirstFill first(ports, type, nodes);
            const auto& store = first.store;
            const auto& before = first.grid;
            const std::size_t integrals = watch.count(store.get(), kept_names::spectator_integral);
            const std::size_t points = watch.count(kept_names::spectator_point);
            EXPECT_GT(points, 0u);
            BVQCDfCalculator second = ports.vector(sm_like(), type);
            edit.apply(second);
            expect_refill_as_alone(second, store, nodes, before, type == B_FF_Type::SOFT || !edit.soft_only,
                                   edit.name);
            // The integrals themselves are computed anew.
            EXPECT_GT(watch.count(store.get(), kept_names::spectator_integral), integrals) << edit.name;
            if (edit.served) {
                EXPECT_EQ(watch.count(kept_names::spectator_point), points) << edit.name;
            } else {
                EXPECT_GT(watch.count(kept_names::spectator_point), points) << edit.name;
            }
        }
    }
}

// The central point of a series of one-input probes (found again between
// them) outlives more probe values than a node keeps per integral: moving
// back to it after five probes of the CKM ratio, which every integral reads,
// computes no integral.
TEST(BVQCDfCalculator, KeptNodeIntegralsKeepTheCentralPointThroughASeriesOfProbes) {
    const KeptWatch watch;
    Ports ports;
    const std::vector<double> nodes{2.7};
    auto store = std::make_shared<BaseQCDfCalculator::LoopStore>();
    BVQCDfCalculator central = ports.vector(sm_like());
    ready(*store, nodes, central);
    central.use_loop_store(store);
    const auto value = central.grid_node(2.7);
    (void)central.grid_node(2.7);
    for (int probe = 1; probe <= 5; ++probe) {
        BVQCDfCalculator moved = ports.vector(sm_like());
        moved.lambda_ut *= complex(1.0, 0.01 * probe);
        moved.use_loop_store(store);
        (void)moved.grid_node(2.7);
    }
    const std::size_t computed = watch.count(store.get(), kept_names::spectator_integral);
    EXPECT_EQ(central.grid_node(2.7), value);
    EXPECT_EQ(watch.count(store.get(), kept_names::spectator_integral), computed);
}

// The store keeps the tables of the central masses while probes of a mass
// fill others: back at the centre after three probes of m_c, the fill
// computes no integral and gives the central grid; each probe's grid is that
// of a calculator filled without a store.
TEST(BVQCDfCalculator, LoopStoreKeepsTheCentralMassesThroughMassProbes) {
    const KeptWatch watch;
    Ports ports;
    const std::vector<double> nodes{0.3, 2.7};
    const auto fill = [&nodes](BVQCDfCalculator& calculator) {
        std::vector<std::array<std::array<complex, 3>, 2>> grid;
        for (const double q2 : nodes) {
            grid.push_back(calculator.grid_node(q2));
        }
        return grid;
    };
    auto store = std::make_shared<BaseQCDfCalculator::LoopStore>();
    BVQCDfCalculator central = ports.vector(sm_like());
    central.use_loop_store(store);
    ready(*store, nodes, central);
    const auto value = fill(central);
    // The next fill at the centre, as a probe of a decay constant is.
    store->prepare(nodes, central);
    (void)fill(central);
    for (int probe = 1; probe <= 3; ++probe) {
        BVQCDfCalculator moved = ports.vector(sm_like());
        moved.m_c *= 1.0 + 0.01 * probe;
        BVQCDfCalculator alone = moved;
        moved.use_loop_store(store);
        ready(*store, nodes, moved);
        const auto grid = fill(moved);
        for (std::size_t k = 0; k < nodes.size(); ++k) {
            EXPECT_EQ(grid[k], alone.grid_node(nodes[k])) << probe << " " << nodes[k];
        }
    }
    const std::size_t computed = watch.count(store.get(), kept_names::spectator_integral);
    ready(*store, nodes, central);
    EXPECT_EQ(fill(central), value);
    EXPECT_EQ(watch.count(store.get(), kept_names::spectator_integral), computed);
}

// A fill at inputs met for the first time keeps nothing (its nodes use their
// scope's own tables); the next fill at the same inputs keeps its values, and
// the one after finds them. Every grid is that of a calculator filled
// without a store.
TEST(BVQCDfCalculator, LoopStoreKeepsTablesFromTheSecondFillAtTheSameInputs) {
    const KeptWatch watch;
    Ports ports;
    const std::vector<double> nodes{0.3, 2.7};
    auto store = std::make_shared<BaseQCDfCalculator::LoopStore>();
    BVQCDfCalculator calculator = ports.vector(sm_like());
    const BVQCDfCalculator alone = calculator;
    calculator.use_loop_store(store);
    std::vector<std::size_t> computed;
    for (int fill = 0; fill < 3; ++fill) {
        store->prepare(nodes, calculator);
        for (const double q2 : nodes) {
            BVQCDfCalculator fresh = alone;
            EXPECT_EQ(calculator.grid_node(q2), fresh.grid_node(q2)) << fill << " " << q2;
        }
        computed.push_back(watch.count(store.get(), kept_names::spectator_integral));
    }
    EXPECT_EQ(computed[0], 0u);
    EXPECT_GT(computed[1], 0u);
    EXPECT_EQ(computed[2], computed[1]);
}

}  // namespace

}  // namespace qcdf_calculators_test
