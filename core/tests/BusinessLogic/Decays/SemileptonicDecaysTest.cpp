// B -> D tau nu and B -> D* tau nu on test doubles of the ports: the rates
// against a second transcription integrated with mpmath
// (data/semileptonic_reference.csv), the parity of the vector currents, the
// identities of the Standard-Model rates, and the charge switch with its rate
// cache.
#include "BusinessLogic/Decays/DecayTestBench.h"
#include "BusinessLogic/ObservableTestSupport.h"
#include "BusinessLogic/domain/Decays/BDlnuDecay.h"
#include "BusinessLogic/domain/Decays/BDstarlnuDecay.h"
#include "support/ExpectError.h"
#include "support/TestDataDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace semileptonic_decays_test {

namespace {

using namespace decay_test;
using O = Observables;

struct Coefficients {
    std::complex<double> V1, V2, S1, S2, T;
};

const std::map<std::string, Coefficients>& reference_points() {
    static const std::map<std::string, Coefficients> points{
        {"SM", {1.0, 0.0, 0.0, 0.0, 0.0}},
        {"right_handed", {0.0, 1.0, 0.0, 0.0, 0.0}},
        {"V1_V2", {1.0, {0.2, 0.1}, 0.0, 0.0, 0.0}},
        {"scalars", {1.0, 0.0, 0.3, {-0.1, 0.2}, 0.0}},
        {"tensor", {1.0, 0.0, 0.0, 0.0, {0.15, -0.05}}},
        {"all", {{1.1, 0.05}, -0.1, {0.0, 0.2}, 0.1, {0.05, 0.02}}},
        {"equal_vectors", {0.7, 0.7, 0.2, 0.0, 0.1}},
    };
    return points;
}

// The inputs of the reference table; m_b(m_B) and m_c(m_B) from the QCD double.
template <class Decay>
struct SemileptonicBench : DecayBench<Decay> {
    explicit SemileptonicBench(const char* name, Coefficients c = reference_points().at("SM"))
        : DecayBench<Decay>(name) {
        fill_standard_inputs(*this->parameters);
        auto& p = *this->parameters;
        p.set("B_Dlnu", {1}, 1.054);
        p.set("B_Dlnu", {2}, 1.128);
        p.set("B_Dlnu", {3}, 1.0);
        p.set("B_Dslnu", {1}, 0.906);
        p.set("B_Dslnu", {2}, 1.205);
        p.set("B_Dslnu", {3}, 1.404);
        p.set("B_Dslnu", {4}, 0.854);
        this->qcd->mass = [](int pdg, double) { return pdg == 5 ? 4.07 : pdg == 4 ? 0.90 : 0.0; };
        set(c);
    }
    void set(const Coefficients& c) {
        this->wilson->set(WCoef::C_V1_bc, c.V1);
        this->wilson->set(WCoef::C_V2_bc, c.V2);
        this->wilson->set(WCoef::C_S1_bc, c.S1);
        this->wilson->set(WCoef::C_S2_bc, c.S2);
        this->wilson->set(WCoef::C_T_bc, c.T);
    }
    double value(O o) { return this->decay->compute_observable(o).at(0).value; }
    int charge_loads() const { return static_cast<int>(this->qcd->mass_requests.size()) / 2; }
};

struct ReferenceRow {
    std::string mode, point, observable;
    double value;
};

std::vector<ReferenceRow> read_reference() {
    const std::string path = std::string(TOLVARIN_TEST_DATA_DIR) + "/semileptonic_reference.csv";
    std::ifstream file(path);
    EXPECT_TRUE(file) << "cannot open " << path;
    std::vector<ReferenceRow> rows;
    bool header = true;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == '#') continue;
        if (header) {
            header = false;
            continue;
        }
        std::vector<std::string> f;
        std::stringstream stream(line);
        for (std::string field; std::getline(stream, field, ',');) f.push_back(field);
        if (f.size() != 4) {
            ADD_FAILURE() << line;
            continue;
        }
        rows.push_back({f[0], f[1], f[2], std::stod(f[3])});
    }
    return rows;
}

// ---------------------------------------------------------------- against mpmath

TEST(SemileptonicDecays, RatesAgreeWithASecondTranscriptionIntegratedWithMpmath) {
    const std::map<std::string, O> d_observables{
        {"BR", O::BR_B0__D_TAU_NU}, {"A_FB", O::A_FB_B0__D_TAU_NU}, {"P_tau", O::P_TAU_B0__D_TAU_NU}, {"R", O::R_D}};
    const std::map<std::string, O> dstar_observables{{"BR", O::BR_B0__DSTAR_TAU_NU},
                                                     {"A_FB", O::A_FB_B0__DSTAR_TAU_NU},
                                                     {"P_tau", O::P_TAU_B0__DSTAR_TAU_NU},
                                                     {"P_D", O::P_D_B0__DSTAR_TAU_NU},
                                                     {"R", O::R_DSTAR}};
    const auto rows = read_reference();
    ASSERT_EQ(rows.size(), 63u);
    for (const auto& row : rows) {
        const Coefficients& c = reference_points().at(row.point);
        double value = 0.0;
        if (row.mode == "D") {
            SemileptonicBench<BDlnuDecay> b("B__D_l_nu", c);
            b.decay->load_params();
            value = b.value(d_observables.at(row.observable));
        } else {
            SemileptonicBench<BDstarlnuDecay> b("B__Dstar_l_nu", c);
            b.decay->load_params();
            value = b.value(dstar_observables.at(row.observable));
        }
        EXPECT_NEAR(value / row.value, 1.0, 1e-3) << row.mode << " " << row.point << " " << row.observable;
    }
}

TEST(SemileptonicDecays, ARightHandedCurrentAloneGivesTheStandardModelDStarRates) {
    // Parity: (C_V1, C_V2) = (0, 1) is the mirror of the SM. Rates, R(D*), the
    // tau and D* polarisations agree; the forward-backward asymmetry does not.
    SemileptonicBench<BDstarlnuDecay> sm("B__Dstar_l_nu");
    SemileptonicBench<BDstarlnuDecay> mirror("B__Dstar_l_nu", reference_points().at("right_handed"));
    sm.decay->load_params();
    mirror.decay->load_params();
    for (O o : {O::BR_B__DSTAR0_TAU_NU, O::R_DSTAR0, O::P_TAU_B__DSTAR0_TAU_NU, O::P_D_B__DSTAR0_TAU_NU,
                O::BR_B0__DSTAR_TAU_NU, O::R_DSTAR, O::P_TAU_B0__DSTAR_TAU_NU, O::P_D_B0__DSTAR_TAU_NU}) {
        EXPECT_NEAR(mirror.value(o) / sm.value(o), 1.0, 1e-12) << observable_mapping().at(o);
    }
    EXPECT_GT(std::abs(mirror.value(O::A_FB_B0__DSTAR_TAU_NU) - sm.value(O::A_FB_B0__DSTAR_TAU_NU)), 0.1);
    EXPECT_LT(sm.value(O::R_DSTAR), 0.26);
    EXPECT_LT(mirror.value(O::R_DSTAR), 0.26);
}

// ---------------------------------------------------------------- identities

TEST(SemileptonicDecays, StandardModelRatesAreTheirVectorIntegralsAlone) {
    SemileptonicBench<BDlnuDecay> d("B__D_l_nu");
    d.decay->load_params();
    auto& D = *d.decay;
    const double m = 1.77693 / 5.27934, w = D.w_max(1.86484 / 5.27934, m);
    for (double zero : {D.F_S(m, w), D.F_T_1(m, w), D.F_T_2(m, w), D.G_V0_S(m, w), D.G_V0_T(m, w), D.G_Vt_S(m, w),
                        D.G_Vt_T(m, w), D.G_S_T(m, w)}) {
        EXPECT_EQ(zero, 0.0);
    }
    EXPECT_EQ(D.gamma_m(m, w), D.F_V0_1(m, w));
    EXPECT_NEAR(D.gamma_p(m, w), 0.5 * (D.F_V0_2(m, w) + 3.0 * D.F_Vt(m, w)), 1e-15);
    EXPECT_EQ(D.F_V0_1(m, 1.0), 0.0) << "no recoil range";

    SemileptonicBench<BDstarlnuDecay> ds("B__Dstar_l_nu");
    ds.decay->load_params();
    auto& S = *ds.decay;
    const double w_star = S.w_max(m);
    for (double zero : {S.F_S(m, w_star), S.F_T0_1(m, w_star), S.F_Tp_2(m, w_star), S.G_Vp_Vm_1(m, w_star),
                        S.G_Vp_Vm_2(m, w_star), S.G_V0_S(m, w_star), S.G_Vt_T0(m, w_star), S.G_S_T0(m, w_star)}) {
        EXPECT_EQ(zero, 0.0);
    }
    EXPECT_NEAR(S.Gamma_tau_m(m, w_star), S.F_Vp_1(m, w_star) + S.F_Vm_1(m, w_star) + S.F_V0_1(m, w_star), 1e-15);
    EXPECT_NEAR(S.Gamma_tau_p(m, w_star),
                0.5 * (S.F_V0_2(m, w_star) + S.F_Vp_2(m, w_star) + S.F_Vm_2(m, w_star) + 3.0 * S.F_Vt(m, w_star)),
                1e-15);
}

TEST(SemileptonicDecays, EqualVectorCurrentsLeaveNoAxialTerms) {
    SemileptonicBench<BDstarlnuDecay> b("B__Dstar_l_nu", {0.6, 0.6, 0.3, 0.0, 0.0});
    b.decay->load_params();
    auto& S = *b.decay;
    const double m = 1.77693 / 5.27934, w = S.w_max(m);
    EXPECT_EQ(S.G_V0_Vt(m, w), 0.0);
    EXPECT_EQ(S.G_V0_S(m, w), 0.0);
    EXPECT_EQ(S.G_Vt_S(m, w), 0.0);
    // Only the transverse vector amplitudes and the scalar remain: P_D is the
    // scalar share.
    const double scalar = 1.5 * 0.09 * S.F_S(m, w);
    EXPECT_NEAR(b.value(O::P_D_B__DSTAR0_TAU_NU), scalar / (S.Gamma_tau_p(m, w) + S.Gamma_tau_m(m, w)), 1e-12);
}

TEST(SemileptonicDecays, WithoutCoefficientsNothingIsIntegrated) {
    SemileptonicBench<BDlnuDecay> d("B__D_l_nu", {0.0, 0.0, 0.0, 0.0, 0.0});
    d.decay->load_params();
    EXPECT_EQ(d.value(O::BR_B__D0_TAU_NU), 0.0);
    for (O o : {O::A_FB_B__D0_TAU_NU, O::P_TAU_B__D0_TAU_NU, O::R_D0}) EXPECT_TRUE(std::isnan(d.value(o)));
    EXPECT_EQ(d.decay->tau_rates(), std::make_pair(0.0, 0.0));
    SemileptonicBench<BDstarlnuDecay> ds("B__Dstar_l_nu", {0.0, 0.0, 0.0, 0.0, 0.0});
    ds.decay->load_params();
    EXPECT_EQ(ds.value(O::BR_B0__DSTAR_TAU_NU), 0.0);
    for (O o : {O::A_FB_B0__DSTAR_TAU_NU, O::P_TAU_B0__DSTAR_TAU_NU, O::P_D_B0__DSTAR_TAU_NU, O::R_DSTAR}) {
        EXPECT_TRUE(std::isnan(ds.value(o)));
    }
}

// ---------------------------------------------------------------- charges and the cache

TEST(SemileptonicDecays, ObservablesSwitchToTheirOwnChargeAndShareTheCachedRates) {
    SemileptonicBench<BDlnuDecay> b("B__D_l_nu");
    b.decay->load_params();
    EXPECT_EQ(b.charge_loads(), 1);
    EXPECT_EQ(b.decay->loaded_charge(), BDlnuConfig::B_Charge::B_PLUS);
    EXPECT_TRUE(b.parameters->was_read("FMASS 421"));
    EXPECT_FALSE(b.parameters->was_read("FMASS 411"));

    const double BR_plus = b.value(O::BR_B__D0_TAU_NU);
    const auto cached = b.decay->tau_rates();
    EXPECT_GT(cached.first, 0.0);
    b.value(O::P_TAU_B__D0_TAU_NU);  // same charge: no reload, same rates
    EXPECT_EQ(b.charge_loads(), 1);
    EXPECT_EQ(b.decay->tau_rates(), cached);

    const double BR_zero = b.value(O::BR_B0__D_TAU_NU);  // other charge: reload, new rates
    EXPECT_EQ(b.charge_loads(), 2);
    EXPECT_TRUE(b.parameters->was_read("FMASS 411"));
    EXPECT_NE(b.decay->tau_rates(), cached);
    EXPECT_NE(BR_zero, BR_plus);
    EXPECT_EQ(b.value(O::BR_B__D0_TAU_NU), BR_plus);  // and back
    EXPECT_EQ(b.charge_loads(), 3);

    // A configured charge decides what a load reads, never a result.
    b.decay->set_config(BDlnuConfig{{}, BDlnuConfig::B_Charge::B_0});
    EXPECT_EQ(b.charge_loads(), 3) << "storing the charge reloads nothing";
    b.decay->load_params();
    EXPECT_EQ(b.decay->loaded_charge(), BDlnuConfig::B_Charge::B_0);
    EXPECT_EQ(b.value(O::BR_B__D0_TAU_NU), BR_plus);
    EXPECT_EQ(b.value(O::BR_B0__D_TAU_NU), BR_zero);
    EXPECT_THROW(b.decay->set_config(BDstarlnuConfig{}), std::bad_any_cast);
    EXPECT_THROW(b.decay->set_config(DecayConfig{}), std::bad_any_cast);
    EXPECT_EQ(b.decay->config().charge, BDlnuConfig::B_Charge::B_0);
}

// After a failed switch to the neutral B the decay keeps the charged-B
// inputs, serves them to the charged-B observables, and tries the neutral B
// again at the next neutral-B observable instead of serving it stale values.
template <class Decay>
void expect_failed_reload_serves_nothing_stale(const char* name, O charged_BR, O neutral_BR, O neutral_R) {
    SCOPED_TRACE(name);
    SemileptonicBench<Decay> b(name);
    b.decay->load_params();
    const double BR_plus = b.value(charged_BR);
    b.parameters->fail_on = "FLIFE 511";
    EXPECT_THROW(b.value(neutral_BR), std::runtime_error);
    EXPECT_EQ(b.decay->loaded_charge(), Decay::B_Charge::B_PLUS);
    EXPECT_EQ(b.value(charged_BR), BR_plus) << "the charged-B inputs are intact";
    EXPECT_THROW(b.value(neutral_R), std::runtime_error) << "the neutral B is tried again, not served";
    b.parameters->fail_on.clear();
    SemileptonicBench<Decay> fresh(name);
    fresh.decay->load_params();
    EXPECT_EQ(b.value(neutral_R), fresh.value(neutral_R));
    EXPECT_EQ(b.value(neutral_BR), fresh.value(neutral_BR));
}

TEST(SemileptonicDecays, AFailedChargeReloadServesNoValuesOfTheOtherCharge) {
    expect_failed_reload_serves_nothing_stale<BDlnuDecay>("B__D_l_nu", O::BR_B__D0_TAU_NU, O::BR_B0__D_TAU_NU,
                                                          O::R_D);
    expect_failed_reload_serves_nothing_stale<BDstarlnuDecay>("B__Dstar_l_nu", O::BR_B__DSTAR0_TAU_NU,
                                                              O::BR_B0__DSTAR_TAU_NU, O::R_DSTAR);
}

// The electron rates in R's denominator take the coefficients' Standard-Model
// parts, the tau rates the totals. With a new-physics scalar and tensor part
// (which a charged Higgs or a leptoquark puts into the tau's coefficients)
// only the tau rates move, so R moves by the ratio BR moves by; and the
// tau's coefficients are back for whatever is computed after R.
struct NewPhysicsCase {
    const char* decay;
    O BR, R, A_FB;
};

template <class Decay>
void expect_only_the_tau_rates_take_new_physics(const NewPhysicsCase& c) {
    SCOPED_TRACE(c.decay);
    SemileptonicBench<Decay> sm(c.decay);
    SemileptonicBench<Decay> np(c.decay);
    np.wilson->set(WCoef::C_S1_bc, {0.3, 0.1}, ContributionType::BSM);
    np.wilson->set(WCoef::C_T_bc, {0.05, -0.02}, ContributionType::BSM);
    sm.decay->load_params();
    np.decay->load_params();
    const double asymmetry = np.value(c.A_FB);
    const double R_ratio = np.value(c.R) / sm.value(c.R);
    EXPECT_GT(std::abs(R_ratio - 1.0), 1e-3) << "the new physics must move the tau rates";
    EXPECT_NEAR(R_ratio / (np.value(c.BR) / sm.value(c.BR)), 1.0, 1e-13);
    EXPECT_EQ(np.value(c.A_FB), asymmetry) << "the tau's coefficients after R";
}

TEST(SemileptonicDecays, OnlyTheTauRatesOfTheRatiosTakeTheNewPhysics) {
    expect_only_the_tau_rates_take_new_physics<BDlnuDecay>({"B__D_l_nu", O::BR_B0__D_TAU_NU, O::R_D, O::A_FB_B0__D_TAU_NU});
    expect_only_the_tau_rates_take_new_physics<BDstarlnuDecay>(
        {"B__Dstar_l_nu", O::BR_B__DSTAR0_TAU_NU, O::R_DSTAR0, O::A_FB_B__DSTAR0_TAU_NU});
}

// ---------------------------------------------------------------- kept quadratures

TEST(SemileptonicDecays, KeptIntegralsAreRedoneOnlyForOtherInputsNamesOrLimits) {
    if (kept_shadow::on()) {
        GTEST_SKIP() << "the shadow mode integrates every integral found kept again: the calls count those too";
    }
    semileptonic_recoil::RecoilIntegrals kept;
    int calls = 0;
    const auto w_squared = [&calls](double w) {
        ++calls;
        return w * w;
    };
    const double one_input[] = {0.5};
    const double exact = (8.0 - 1.0) / 3.0;  // integral of w^2 from 1 to 2
    EXPECT_NEAR(kept.get("F", one_input, true, 0.1, 2.0, w_squared), exact, 1e-12);
    const int first = calls;
    EXPECT_GT(first, 0);
    EXPECT_EQ(kept.get("F", one_input, true, 0.1, 2.0, w_squared), kept.get("F", one_input, true, 0.1, 2.0, w_squared));
    EXPECT_EQ(calls, first) << "same name, limits and inputs: nothing integrated again";
    const std::string same_letters = "F";
    const double again = kept.get(std::string_view(same_letters), one_input, true, 0.1, 2.0, w_squared);
    EXPECT_EQ(calls, first) << "a name is its letters, wherever they are stored";
    EXPECT_EQ(again, kept.get("F", one_input, true, 0.1, 2.0, w_squared));

    EXPECT_EQ(kept.get("F", one_input, false, 0.1, 2.0, w_squared), 0.0);
    EXPECT_EQ(calls, first) << "an integral not needed is 0 without quadrature";

    // Each of these is a new integral; none of them forgets the others.
    kept.get("G", one_input, true, 0.1, 2.0, w_squared);
    kept.get("F", one_input, true, 0.2, 2.0, w_squared);
    EXPECT_NEAR(kept.get("F", one_input, true, 0.1, 3.0, w_squared), (27.0 - 1.0) / 3.0, 1e-12);
    EXPECT_EQ(calls, 4 * first);
    EXPECT_EQ(kept.size(), 4u);

    // Other inputs, also ones that differ only in the sign bit or by one unit
    // in the last place, integrate again. Two sets are kept; a third replaces
    // the one used least recently.
    const auto integrates = [&](std::span<const double> inputs) {
        const int before = calls;
        kept.get("F", inputs, true, 0.1, 2.0, w_squared);
        return calls > before;
    };
    const double other[] = {-0.5};
    const double next[] = {std::nextafter(0.5, 1.0)};
    const double longer[] = {0.5, 0.0};
    EXPECT_TRUE(integrates(other));
    EXPECT_EQ(kept.size(), 5u);
    EXPECT_FALSE(integrates(one_input)) << "the first set is still kept";
    EXPECT_TRUE(integrates(next)) << "replaces the set {-0.5}";
    EXPECT_FALSE(integrates(one_input));
    EXPECT_TRUE(integrates(other));
    EXPECT_TRUE(integrates(longer));
    const double zero[] = {0.0};
    const double minus_zero[] = {-0.0};
    EXPECT_TRUE(integrates(zero));
    EXPECT_TRUE(integrates(minus_zero));
    EXPECT_FALSE(integrates(zero));
}

// A decay keeps its quadratures across loads. Every input its integrands
// read, changed in the table and loaded again, gives the value a decay
// built on the changed table gives, and changed back gives the first value.
template <class Decay>
void expect_changed_inputs_reach_the_rates(const char* name, const std::vector<std::pair<const char*, LhaID>>& entries,
                                           std::vector<O> observables) {
    SCOPED_TRACE(name);
    const Coefficients every_term = reference_points().at("all");
    SemileptonicBench<Decay> b(name, every_term);
    b.decay->load_params();
    std::vector<double> first;
    for (O o : observables) first.push_back(b.value(o));

    using Change = std::function<void(SemileptonicBench<Decay>&)>;
    std::vector<std::pair<std::string, Change>> changes;
    for (const auto& [block, id] : entries) {
        changes.emplace_back(std::string(block) + " " + id.to_string(), [block, id](SemileptonicBench<Decay>& on) {
            on.parameters->set(block, id, on.parameters->get(block, id) * 1.05);
        });
    }
    changes.emplace_back("running m_b", [](SemileptonicBench<Decay>& on) {
        on.qcd->mass = [](int pdg, double) { return pdg == 5 ? 4.20 : pdg == 4 ? 0.90 : 0.0; };
    });
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        const auto kept_table = b.parameters->values;
        const auto kept_mass = b.qcd->mass;
        change(b);
        b.decay->load_params();
        SemileptonicBench<Decay> fresh(name, every_term);
        change(fresh);
        fresh.decay->load_params();
        bool any_moved = false;
        for (std::size_t i = 0; i < observables.size(); ++i) {
            const double value = b.value(observables[i]);
            EXPECT_EQ(value, fresh.value(observables[i])) << observable_mapping().at(observables[i]);
            any_moved = any_moved || value != first[i];
        }
        EXPECT_TRUE(any_moved) << "the input must move a rate for the check to mean anything";
        b.parameters->values = kept_table;
        b.qcd->mass = kept_mass;
        b.decay->load_params();
        for (std::size_t i = 0; i < observables.size(); ++i) EXPECT_EQ(b.value(observables[i]), first[i]);
    }
}

TEST(SemileptonicDecays, EveryInputOfTheKeptIntegralsReachesTheNextValue) {
    // The form-factor inputs and the D meson masses (r) of both charges; the
    // tau mass moves the limits; the running quark masses reach the scalar
    // and tensor integrals only. Every coefficient is nonzero, so that every
    // integral is computed; A_FB is the only reader of some of them.
    expect_changed_inputs_reach_the_rates<BDlnuDecay>(
        "B__D_l_nu", {{"B_Dlnu", {2}}, {"B_Dlnu", {3}}, {"FMASS", {421}}, {"FMASS", {411}}, {"MASS", {15}}},
        {O::R_D0, O::BR_B__D0_TAU_NU, O::A_FB_B__D0_TAU_NU, O::R_D});
    expect_changed_inputs_reach_the_rates<BDstarlnuDecay>(
        "B__Dstar_l_nu",
        {{"B_Dslnu", {2}}, {"B_Dslnu", {3}}, {"B_Dslnu", {4}}, {"FMASS", {423}}, {"FMASS", {413}}, {"MASS", {15}}},
        {O::R_DSTAR0, O::BR_B__DSTAR0_TAU_NU, O::P_D_B__DSTAR0_TAU_NU, O::A_FB_B__DSTAR0_TAU_NU, O::R_DSTAR});
}

TEST(SemileptonicDecays, CoefficientReadsAndForeignObservables) {
    SemileptonicBench<BDlnuDecay> d("B__D_l_nu");
    d.decay->load_params();
    // The tau's coefficients, then the Standard-Model parts the electron
    // rates of R_D take, each at the decay's scale (a coefficient given on a
    // card holds at the matching scale and is run there).
    const std::vector<std::pair<WCoef, ContributionType>> d_order{
        {WCoef::C_V2_bc, ContributionType::TOTAL}, {WCoef::C_V1_bc, ContributionType::TOTAL},
        {WCoef::C_S2_bc, ContributionType::TOTAL}, {WCoef::C_S1_bc, ContributionType::TOTAL},
        {WCoef::C_T_bc, ContributionType::TOTAL},  {WCoef::C_V2_bc, ContributionType::SM},
        {WCoef::C_V1_bc, ContributionType::SM},    {WCoef::C_S2_bc, ContributionType::SM},
        {WCoef::C_S1_bc, ContributionType::SM},    {WCoef::C_T_bc, ContributionType::SM}};
    ASSERT_EQ(d.wilson->reads.size(), d_order.size());
    for (std::size_t i = 0; i < d_order.size(); ++i) {
        EXPECT_EQ(d.wilson->reads[i].coef, d_order[i].first);
        EXPECT_EQ(d.wilson->reads[i].getter, "FR");
        EXPECT_EQ(d.wilson->reads[i].order, QCDOrder::LO);
        EXPECT_EQ(d.wilson->reads[i].contribution, d_order[i].second);
    }
    // B -> D asks for the running masses with an MS-bar top, B -> D* with a pole top.
    EXPECT_EQ(std::get<3>(d.qcd->mass_requests.at(0)), MassType::MSBAR);
    EXPECT_EQ(std::get<2>(d.qcd->mass_requests.at(0)), MassType::POLE);
    SemileptonicBench<BDstarlnuDecay> ds("B__Dstar_l_nu");
    ds.decay->load_params();
    EXPECT_EQ(std::get<3>(ds.qcd->mass_requests.at(0)), MassType::POLE);
    EXPECT_EQ(ds.wilson->reads.at(0).coef, WCoef::C_V1_bc);
    expect_error<std::out_of_range>([&] { d.decay->compute_observable(O::R_DSTAR); },
                                    "Observable R_D* doesn't belong to the decay B__D_l_nu");
    expect_error<std::out_of_range>([&] { ds.decay->compute_observable(O::R_D); },
                                    "Observable R_D doesn't belong to the decay B__Dstar_l_nu");
}

}  // namespace

}  // namespace semileptonic_decays_test
