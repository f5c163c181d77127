// B -> K* gamma on test doubles: the shared hadronic scale and Wilson basis
// put back after a load (also a failing one), the helicity and isospin
// pieces, the scale of the logarithms, the charge an observable leaves, and
// the kept calculator values following every input they read.
#include "BusinessLogic/Decays/KeptTally.h"
#include "BusinessLogic/Decays/BKstarllBench.h"
#include "BusinessLogic/ObservableTestSupport.h"
#include "BusinessLogic/domain/Decays/BKstarGammaDecay.h"
#include "Common/DecayDependencies.h"
#include "Common/Mapper/ParameterType.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <stdexcept>
#include <algorithm>
#include <set>
#include <string>
#include <tuple>

namespace bkstar_gamma_test {

namespace {

using namespace bkstarll_test;
using complex = std::complex<double>;
using Charge = BKstarGammaConfig::B_Charge;

struct Fixture {
    DecayBench<BKstarGammaDecay> bench{"B__Kstar_gamma"};
    BKstarGammaDecay& d = *bench.decay;
    std::shared_ptr<RecordingScaleWriter> writer = std::make_shared<RecordingScaleWriter>(bench.parameters);
    Fixture() {
        TableParameterPort& p = *bench.parameters;
        fill_bkstarll_inputs(p);
        p.set("QCD", {5, 3}, 4.65);
        p.set("B_Ks", {16}, 0.312055);
        p.set("B_Ks", {17}, -1.0);
        physical_qcd(*bench.qcd);
        fill_sm_like_coefficients(*bench.wilson);
        bench.wilson->set(WCoef::CP7, -0.006);
        bench.wilson->set(WCoef::CP8, -0.003);
        d.scale_writer = writer;
    }
    double b_scale() const { return bench.parameters->get("B_SCALE", LhaID{1}).real(); }
};

TEST(BKstarGammaLoad, StartsWithItsDefaultConfiguration) {
    Fixture f;
    const auto config = std::any_cast<BKstarGammaConfig>(f.d.get_config());
    EXPECT_EQ(config.ff_src, BV_FF_Src::BSZ_SR_LAT);
    EXPECT_EQ(config.charge, Charge::B_PLUS);
    EXPECT_EQ(f.d.get_n_threads(), 1u);
    EXPECT_FALSE(f.d.supports_thread_config());
    EXPECT_FALSE(f.d.is_observable_binned(Observables::BR_B__KSTAR_GAMMA));
}

// Every parameter a load and the four observables read, for every
// form-factor source, is in the decay's list of inputs or the common one.
TEST(BKstarGammaLoad, EveryInputItReadsIsDeclared) {
    Fixture f;
    for (int source = 0; source < 6; ++source) {
        BKstarGammaConfig config;
        config.ff_src = static_cast<BV_FF_Src>(source);
        f.d.set_config(config);
        f.d.load_params();
        for (Observables o : {Observables::IA_B0__KSTAR0_GAMMA, Observables::BR_B0__KSTAR0_GAMMA,
                              Observables::IA_B__KSTAR_GAMMA, Observables::BR_B__KSTAR_GAMMA}) {
            f.d.compute_observable(o);
        }
    }
    const auto lists = decay_dependency_lists();
    const auto& own = lists.at(Decays::B__Kstar_gamma);
    const auto common = common_dependency_list();
    for (const ParamId& id : f.bench.parameters->read_ids) {
        const bool declared = std::find(own.begin(), own.end(), id) != own.end() ||
                              std::find(common.begin(), common.end(), id) != common.end();
        EXPECT_TRUE(declared) << id << " (" << parametertype_mapping().at(*id.parameter_type()) << ")";
    }
}

TEST(BKstarGammaLoad, HadronicScaleAndBasisArePutBackAfterALoad) {
    Fixture f;
    f.bench.parameters->set("B_SCALE", {1}, 4.2);
    f.bench.wilson->basis = WilsonBasis::TRADITIONAL;
    f.d.load_params();
    EXPECT_EQ(f.b_scale(), 4.2);
    EXPECT_EQ(f.bench.wilson->basis, WilsonBasis::TRADITIONAL);
    // mu_h = sqrt(m_b Lambda_h), then back to what was found.
    const double mu_h = std::sqrt(4.183 * 0.5);
    ASSERT_EQ(f.writer->writes.size(), 2u);
    EXPECT_DOUBLE_EQ(f.writer->writes[0].second, mu_h);
    EXPECT_EQ(f.writer->writes[1].second, 4.2);
}

// A read at mu_h fails: B_SCALE and the basis are put back all the same.
TEST(BKstarGammaLoad, HadronicScaleAndBasisArePutBackAfterAFailingLoad) {
    Fixture f;
    f.bench.parameters->set("B_SCALE", {1}, 4.8);
    const double mu_h = std::sqrt(4.183 * 0.5);
    f.bench.wilson->scale_dependent = [mu_h](WCoef, ContributionType, double scale) -> std::optional<complex> {
        if (std::abs(scale - mu_h) < 1e-12) throw std::runtime_error("cannot run to mu_h");
        return std::nullopt;
    };
    EXPECT_THROW(f.d.load_params(), std::runtime_error);
    EXPECT_EQ(f.b_scale(), 4.8);
    EXPECT_EQ(f.bench.wilson->basis, WilsonBasis::STANDARD);
    ASSERT_EQ(f.writer->writes.size(), 2u);
    EXPECT_EQ(f.writer->writes[1].second, 4.8);
}

// Group B is run to the hadronic scale to NNLO in the standard basis but to
// NLO only in the traditional one, the basis of the isospin asymmetry's
// formulas, and BPrime at LO only: a decay at NNLO reads each group at its
// own order or, where that is lower, the highest one the group is run at in
// the basis read. The double refuses any other read, as the library's
// reader does.
TEST(BKstarGammaLoad, ReadsEachGroupAtMostAtTheOrderItIsRunAtInTheBasisRead) {
    Fixture f;
    f.d.max_order = QCDOrder::NNLO;
    ASSERT_EQ(f.d.set_order(QCDOrder::NNLO), QCDOrder::NNLO);
    f.d.load_params();
    std::set<std::tuple<WGroup, WilsonBasis, QCDOrder>> reads;
    for (const auto& read : f.bench.wilson->reads) {
        if (read.getter != "M" && read.getter != "FM") reads.insert({read.group, read.basis, read.order});
    }
    EXPECT_EQ(reads, (std::set<std::tuple<WGroup, WilsonBasis, QCDOrder>>{
                         {WGroup::B, WilsonBasis::STANDARD, QCDOrder::NNLO},
                         {WGroup::B, WilsonBasis::TRADITIONAL, QCDOrder::NLO},
                         {WGroup::BPrime, WilsonBasis::STANDARD, QCDOrder::LO},
                     }));
}

TEST(BKstarGammaAmplitudes, PositiveHelicityAloneReadsThePrimedDipole) {
    Fixture f;
    f.d.load_params();
    const complex h_plus = f.d.H_V(1.0, false);
    const complex h_minus = f.d.H_V(-1.0, false);
    const complex h_half = f.d.H_V(0.5, false);
    // The lambda C T1 term: a shift of CP7 moves H_V(+1) as a shift of C7
    // moves H_V(-1), with the opposite sign.
    f.d.wilson_cache[WCoef::CP7] += 0.01;
    const complex d_plus = f.d.H_V(1.0, false) - h_plus;
    EXPECT_EQ(f.d.H_V(-1.0, false), h_minus);
    EXPECT_EQ(f.d.H_V(0.5, false), h_half);
    EXPECT_NE(d_plus, complex());
    f.d.wilson_cache[WCoef::C7] += 0.01;
    const complex d_minus = f.d.H_V(-1.0, false) - h_minus;
    EXPECT_NEAR(std::abs(d_plus + d_minus), 0.0, 1e-12 * std::abs(d_plus));
    EXPECT_NE(f.d.H_V(0.5, false), h_half);
}

TEST(BKstarGammaIsospin, UpQuarkTermAddsTheCkmSuppressedPiece) {
    Fixture f;
    f.d.load_params();
    const complex C1 = f.d.wilson_cache_trad.at(WCoef::C1);
    const complex C2 = f.d.wilson_cache_trad.at(WCoef::C2);
    const complex difference = f.d.K2(2) - f.d.K2(1);
    const complex expected = f.d.eps_ckm * (C2 + C1 / 3.0);
    EXPECT_NEAR(std::abs(difference - expected), 0.0, 1e-15);
    EXPECT_EQ(f.d.K2(3), f.d.K2(1));
}

// mu_0 = -1 (to a few ulps) means mu_b: the logarithms L vanish, exactly as
// when mu_0 is set to mu_b itself; another negative value gives NaN.
TEST(BKstarGammaIsospin, MinusOneSelectsTheHadronicScale) {
    const auto asymmetry = [](double mu_0) {
        Fixture f;
        f.bench.parameters->set("B_Ks", {17}, mu_0);
        f.d.load_params();
        return f.d.delta_0();
    };
    const double at_mu_b = asymmetry(4.8);
    EXPECT_EQ(asymmetry(-1.0), at_mu_b);
    EXPECT_EQ(asymmetry(std::nextafter(std::nextafter(-1.0, 0.0), 0.0)), at_mu_b);
    EXPECT_NE(asymmetry(2.0), at_mu_b);
    EXPECT_TRUE(std::isnan(asymmetry(-2.0)));
}

// The two photon helicities do not interfere, so the asymmetry is the
// left-handed spectator term over the summed rates, Re(conj(a7) W) /
// (|a7|^2 + |a7'|^2). With C1 = C2 = C8 = 0 (and so their values at mu_h)
// a7 is C7 itself, and with CP8 = 0 the right-handed a7' is CP7 with no
// spectator term: IA(CP7) = IA(0) |C7|^2 / (|C7|^2 + |CP7|^2). The reader
// double answers group BPrime only in the standard basis, as the library
// does, so a decay reading it in the traditional one fails to load.
TEST(BKstarGammaIsospin, PrimedDipoleAddsItsRateToTheDenominatorOnly) {
    const auto asymmetry = [](complex cp7) {
        Fixture f;
        for (WCoef k : {WCoef::C1, WCoef::C2, WCoef::C8, WCoef::CP8}) f.bench.wilson->set(k, 0.0);
        f.bench.wilson->set(WCoef::C7, -0.3);
        f.bench.wilson->set(WCoef::CP7, cp7);
        f.d.load_params();
        return f.d.delta_0();
    };
    const double at_zero = asymmetry(0.0);
    ASSERT_NE(at_zero, 0.0);
    for (const complex cp7 : {complex(0.1), complex(-0.1), complex(0.3), complex(0.0, 0.2), complex(0.1, -0.2)}) {
        const double expected = at_zero * 0.09 / (0.09 + std::norm(cp7));
        EXPECT_NEAR(asymmetry(cp7), expected, 1e-12 * std::abs(expected)) << cp7;
    }
}

// CP8 enters the right-handed amplitude alone (its a7' through G8 and H8,
// its spectator term through X_perp), which does not interfere with the
// left-handed one: with CP7 = 0 both are odd in CP8, so the asymmetry is
// even in it and moves at second order, while the same shift of C8 moves it
// at first order.
TEST(BKstarGammaIsospin, PrimedChromomagneticDipoleDoesNotInterfereWithTheLeftHandedAmplitude) {
    const auto asymmetry = [](double dc8, double cp8) {
        Fixture f;
        f.bench.wilson->set(WCoef::C8, -0.15 + dc8);
        f.bench.wilson->set(WCoef::CP7, 0.0);
        f.bench.wilson->set(WCoef::CP8, cp8);
        f.d.load_params();
        return f.d.delta_0();
    };
    const double sm = asymmetry(0.0, 0.0);
    for (const double y : {0.05, 0.2}) {
        const double up = asymmetry(0.0, y);
        EXPECT_NEAR(up, asymmetry(0.0, -y), 1e-14) << y;
        EXPECT_NE(up, sm) << y;
        EXPECT_LT(std::abs(up - sm), 0.05 * std::abs(asymmetry(y, 0.0) - sm)) << y;
    }
}

TEST(BKstarGammaObservables, OneValueWithoutBinAndTheChargeLeftBehind) {
    Fixture f;
    BKstarGammaConfig config;
    config.charge = Charge::B_0;
    f.d.set_config(config);
    f.d.load_params();
    const auto result = f.d.compute_observable(Observables::IA_B__KSTAR_GAMMA);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_FALSE(result[0].bin.has_value());
    EXPECT_EQ(result[0].id.name, "IA_B__K*_gamma");
    EXPECT_EQ(std::any_cast<BKstarGammaConfig>(f.d.get_config()).charge, Charge::B_PLUS);
    f.d.compute_observable(Observables::BR_B0__KSTAR0_GAMMA);
    EXPECT_EQ(std::any_cast<BKstarGammaConfig>(f.d.get_config()).charge, Charge::B_0);
    EXPECT_EQ(f.d.m_B, 5.27966);  // the neutral B's mass after the switch
    const auto [log, message] = observable_test::logged_failure<std::out_of_range>(
        [&] { f.d.compute_observable(Observables::BR_B_XS_GAMMA); });
    EXPECT_EQ(message, "Observable BR_B__Xs_gamma doesn't belong to the decay B__Kstar_gamma");
}

// The calculator's form-factor-free values are kept under the bits of
// everything they read: a change of any of them computes them afresh, a
// change of a form factor combines the kept ones with it, and either way the
// values are those of a decay that never kept anything; back to the old
// inputs the kept values are reused.
TEST(BKstarGammaObservables, EveryInputOfTheKeptIntegralsReachesTheNextValue) {
    struct Change {
        const char* name;
        void (*apply)(Fixture&);
        bool evaluates;
    };
    const Change changes[] = {
        {"T1 coefficient", [](Fixture& f) { f.bench.parameters->set("B_Ks", {1, 5, 0}, 0.32); }, false},
        {"lambda_B", [](Fixture& f) { f.bench.parameters->set("B_Ks", {13}, 0.5); }, true},
        {"Lambda_h", [](Fixture& f) { f.bench.parameters->set("B_Ks", {14}, 0.6); }, true},
        {"a1_perp", [](Fixture& f) { f.bench.parameters->set("B_Ks", {7, 1}, 0.05); }, true},
        {"a2_perp", [](Fixture& f) { f.bench.parameters->set("B_Ks", {7, 2}, 0.12); }, true},
        {"f_perp", [](Fixture& f) { f.bench.parameters->set("FCONST", {323, 2}, 0.17); }, true},
        {"f_B", [](Fixture& f) { f.bench.parameters->set("FCONST", {521, 1}, 0.2); }, true},
        {"m_c", [](Fixture& f) { f.bench.parameters->set("QCD", {4, 2}, 1.6); }, true},
        {"C3", [](Fixture& f) { f.bench.wilson->set(WCoef::C3, -0.05); }, true},
        {"C8", [](Fixture& f) { f.bench.wilson->set(WCoef::C8, -0.2); }, true},
        {"mu_b", [](Fixture& f) { f.bench.parameters->set("B_SCALE", {1}, 4.5); }, true},
    };
    for (const Change& c : changes) {
        Fixture kept;
        kept.d.load_params();
        const double br = kept.d.BR();
        const double ia = kept.d.delta_0();
        const auto evaluations = tally_of(kept.d.kept_kernel_store());
        const auto light_cone = tally_of(kept.d.kept_light_cone_store());
        c.apply(kept);
        kept.d.load_params();
        Fixture fresh;
        c.apply(fresh);
        fresh.d.load_params();
        EXPECT_EQ(kept.d.BR(), fresh.d.BR()) << c.name;
        EXPECT_EQ(kept.d.delta_0(), fresh.d.delta_0()) << c.name;
        EXPECT_EQ(evaluations.computed(), c.evaluates ? 1u : 0u) << c.name;
        EXPECT_EQ(light_cone.computed(), c.evaluates ? 1u : 0u) << c.name;
        EXPECT_TRUE(kept.d.BR() != br || kept.d.delta_0() != ia) << c.name;
    }
    // Alternating charges reuse both kept sets.
    Fixture f;
    f.d.load_params();
    const double plus = f.d.compute_observable(Observables::BR_B__KSTAR_GAMMA)[0].value;
    const double zero = f.d.compute_observable(Observables::BR_B0__KSTAR0_GAMMA)[0].value;
    const auto evaluations = tally_of(f.d.kept_kernel_store());
    EXPECT_EQ(f.d.compute_observable(Observables::BR_B__KSTAR_GAMMA)[0].value, plus);
    EXPECT_EQ(f.d.compute_observable(Observables::BR_B0__KSTAR0_GAMMA)[0].value, zero);
    EXPECT_EQ(evaluations.computed(), 0u);
    // The rates alone compute none of the light-cone integrals of the
    // asymmetry, which computes them once per kept set.
    EXPECT_EQ(f.d.kept_light_cone_store().size(), 0u);
    f.d.compute_observable(Observables::IA_B0__KSTAR0_GAMMA);
    f.d.compute_observable(Observables::IA_B0__KSTAR0_GAMMA);
    EXPECT_EQ(f.d.kept_light_cone_store().size(), 1u);
}

}  // namespace

}  // namespace bkstar_gamma_test
