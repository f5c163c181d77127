#include "Common/Logger.h"
#include "Core/FacadeTestSupport.h"
#include "Core/domain/Parameter.h"
#include "PhysicalModel/domain/LoopFunctions/ChargedHiggsLoopFunctions.h"
#include "PhysicalModel/domain/LoopFunctions/SusyLoopFunctions.h"
#include "PhysicalModel/domain/WCoef/BSM/BWilsonTHDM.h"
#include "PhysicalModel/domain/WCoef/BSM/ChargedCurrentScalarCoefficients.h"
#include "PhysicalModel/domain/CoefficientGroupBuilder.h"
#include "PhysicalModel/domain/CoefficientRegistrations.h"
#include "PhysicalModel/domain/CoefficientRegistry.h"
#include "PhysicalModel/domain/WCoef/C7.h"
#include "PhysicalModel/domain/WCoef/KaonZeroCoefficients.h"
#include "PhysicalModel/domain/WCoef/NameOnlyCoefficients.h"
#include "PhysicalModel/domain/WGroup/CoefficientGroup.h"
#include "PhysicalModel/domain/WCoef/C8.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <unordered_set>
#include <vector>

namespace two_higgs_doublet_coefficients_test {

using Sources = std::unordered_set<ParamId>;
using Make = std::function<std::shared_ptr<WilsonCoefficient>()>;

constexpr QCDOrder kOrders[] = {QCDOrder::LO, QCDOrder::NLO, QCDOrder::NNLO};

ParamId wilson(const char* block, long a) { return ParamId(ParameterType::WILSON, BlockName(block), LhaID{a}); }
ParamId wilson(const char* block, long a, long b) {
    return ParamId(ParameterType::WILSON, BlockName(block), LhaID{a, b});
}
ParamId sm(const char* block, long a) { return ParamId(ParameterType::SM, BlockName(block), LhaID{a}); }
ParamId sm(const char* block, long a, long b) { return ParamId(ParameterType::SM, BlockName(block), LhaID{a, b}); }
ParamId bsm(const char* block, long a) { return ParamId(ParameterType::BSM, BlockName(block), LhaID{a}); }
ParamId bsm(const char* block, long a, long b) { return ParamId(ParameterType::BSM, BlockName(block), LhaID{a, b}); }
// Where the composer files a source: an untyped one under WILSON.
ParamId filed(const ParamId& id) {
    return ParamId(id.parameter_type().value_or(ParameterType::WILSON), id.block(), id.id());
}
Sources filed(const Sources& sources) {
    Sources out;
    for (const ParamId& id : sources) out.insert(filed(id));
    return out;
}

// A type-II point: tan(beta) = 30, M_H+ = M_H = M_A = 500 GeV,
// sin(beta - alpha) = 1, mu_W = M_W. Masses in GeV (PDG 2024 central
// values where they stand for a quark or lepton mass).
struct Point {
    double tan_beta = 30.0, m_h = 500.0, m_heavy = 500.0, m_a = 500.0, m_light = 125.25;
    double mu_w = 80.379, m_w = 80.379, m_t_mu = 168.3, m_b_mu = 2.95, s = 0.2312;
    double m_d = 0.00467, m_u = 0.00216, m_s = 0.0934, m_c = 1.27, m_b = 4.183;
    // m_s(mu_W), as m_b_mu at mu_W: the two in the ratio m_s(2 GeV)/m_b(m_b).
    double m_s_mu = 0.0934 / 4.183 * 2.95;
    // m_d, m_s and m_c at the charm scale, apart from the 1 GeV values and
    // m_c(m_c) so that a read of the wrong block shows.
    double m_d_c = 0.00525, m_s_c = 0.1045, m_c_c = 1.2705;
    double m_e = 0.000511, m_mu = 0.10566, m_tau = 1.77686;
    double a_u() const { return 1.0 / tan_beta; }
    double a_d() const { return -tan_beta; }
    double beta() const { return std::atan(tan_beta); }
};

class View {
public:
    explicit View(const Point& p = Point()) {
        const double r = 1.0 / (p.m_w * p.m_w);
        set(wilson("WPARAM_SI_BSM", 1), p.m_light * p.m_light * r);
        set(wilson("WPARAM_SI_BSM", 2), p.m_h * p.m_h * r);
        set(wilson("WPARAM_SI_BSM", 3), p.m_heavy * p.m_heavy * r);
        set(wilson("WPARAM_SI_BSM", 4), p.m_a * p.m_a * r);
        set(wilson("WPARAM_SI_BSM", 6), p.beta());
        set(wilson("WPARAM_SI_BSM", 7), p.a_u());
        set(wilson("WPARAM_SI_BSM", 8), p.a_d());
        set(wilson("WPARAM_SI_BSM", 9), p.beta() - std::numbers::pi / 2);
        for (long l : {101L, 102L, 103L}) set(wilson("WPARAM_SI_BSM", l), p.a_d());
        set(wilson("WPARAM_MATCH_BSM", 1), (p.m_t_mu / p.m_h) * (p.m_t_mu / p.m_h));
        set(wilson("WPARAM_MATCH_SM", 2, 1), (p.m_t_mu / p.m_w) * (p.m_t_mu / p.m_w));
        set(wilson("WPARAM_MATCH_SM", 5, 1), p.m_b_mu);
        set(wilson("WPARAM_MATCH_SM", 6), p.m_t_mu);
        set(wilson("WPARAM_SI_SM", 3), p.m_mu);
        set(wilson("WPARAM_SI_SM", 4), p.s);
        set(wilson("WPARAM_SI_SM", 31), p.m_e);
        set(wilson("WPARAM_SI_SM", 32), p.m_mu);
        set(wilson("WPARAM_SI_SM", 33), p.m_tau);
        set(wilson("EW_SCALE", 1), p.mu_w);
        set(sm("MASS", 1), p.m_d);
        set(sm("MASS", 2), p.m_u);
        set(sm("MASS", 3), p.m_s);
        set(sm("MASS_EW_SCALE", 3), p.m_s_mu);
        set(sm("MASS_D_SCALE", 1), p.m_d_c);
        set(sm("MASS_D_SCALE", 3), p.m_s_c);
        set(sm("MASS_D_SCALE", 4), p.m_c_c);
        set(sm("MASS", 4), p.m_c);
        set(sm("MASS", 13), p.m_mu);
        set(sm("MASS", 15), p.m_tau);
        set(sm("MASS", 24), p.m_w);
        set(sm("QCD", 5, 1), p.m_b);
        set(bsm("MASS", 37), p.m_h);
        set(bsm("MINPAR", 3), p.tan_beta);
        set(bsm("YE", 2, 2), p.a_d());
        set(bsm("YE", 3, 3), p.a_d());
    }

    void set(const ParamId& id, double value) {
        params[filed(id)] = std::make_shared<Parameter>(filed(id), scalar_t(value), scalar_t(0.0), scalar_t(0.0));
    }
    double get(const ParamId& id) const { return params.at(filed(id))->get_val().real(); }

    // A view over exactly `sources`: a read outside them fails.
    ParamSrc only(const Sources& sources, ParamSrc::Map& part) const {
        part.clear();
        for (const ParamId& id : sources) {
            auto it = params.find(filed(id));
            if (it != params.end()) part.insert(*it);
        }
        return ParamSrc(part, "test");
    }
    // The whole view, for the static compute functions.
    ParamSrc all() const { return ParamSrc(params, "test"); }

    ParamSrc::Map params;
};

// The value of one order on the parameters its record declares.
double value(const WilsonCoefficient& c, QCDOrder order, const View& view) {
    const MatchingInfo& record = c.get_matching().at(order);
    ParamSrc::Map part;
    const scalar_t v = record.compute(view.only(record.sources, part));
    EXPECT_EQ(v.imag(), 0.0) << c.get_name();
    return v.real();
}

template <class Class, class... Args>
Make maker(Args... args) {
    return [=] { return std::make_shared<Class>(args...); };
}

// ---------------------------------------------------------------- the class table

// One row per class (and per lepton of the scalar classes), from the
// catalogue: name, block, FLHA codes, and per order its sources (all filed
// WILSON where untyped) or none (zero).
struct ClassRow {
    Make make;
    std::string name;
    std::string block;
    std::pair<long, long> codes;
    Sources orders[3];
    bool computes[3];
};

std::vector<ClassRow> class_rows() {
    const auto si_bsm = [](long a) { return wilson("WPARAM_SI_BSM", a); };
    const Sources four_quark{si_bsm(7), wilson("WPARAM_MATCH_BSM", 1), wilson("EW_SCALE", 1), bsm("MASS", 37)};
    const Sources dipole_lo{si_bsm(7), si_bsm(8), wilson("WPARAM_MATCH_BSM", 1)};
    const Sources dipole_nlo{si_bsm(7), si_bsm(8), wilson("WPARAM_MATCH_BSM", 1), wilson("EW_SCALE", 1),
                             bsm("MASS", 37)};
    const Sources dipole_nnlo{si_bsm(7), si_bsm(8), wilson("WPARAM_MATCH_BSM", 1), wilson("WPARAM_MATCH_SM", 6),
                              wilson("EW_SCALE", 1)};
    const Sources primed{si_bsm(7), si_bsm(8), wilson("WPARAM_MATCH_BSM", 1), wilson("WPARAM_MATCH_SM", 5, 1),
                         sm("MASS_EW_SCALE", 3)};
    const Sources semi_lo{wilson("WPARAM_SI_SM", 4), si_bsm(7), wilson("WPARAM_MATCH_BSM", 1),
                          wilson("WPARAM_MATCH_SM", 2, 1)};
    Sources semi_nlo = semi_lo;
    semi_nlo.insert(wilson("EW_SCALE", 1));
    semi_nlo.insert(bsm("MASS", 37));
    const Sources cp10{wilson("WPARAM_MATCH_BSM", 1), wilson("WPARAM_MATCH_SM", 5, 1), wilson("WPARAM_SI_SM", 3),
                       wilson("WPARAM_SI_SM", 4), sm("MASS_EW_SCALE", 3), sm("MASS", 24), bsm("MASS", 37),
                       bsm("MINPAR", 3)};
    Sources cp9 = cp10;
    cp9.insert(si_bsm(8));
    cp9.insert(wilson("WPARAM_MATCH_SM", 6));
    const std::string b = "BCoefficients_EW_SCALE", bp = "BPrimeCoefficients_EW_SCALE";

    std::vector<ClassRow> rows = {
        {maker<C3_THDM>(), "C3_THDM", b, {3050707, 4133}, {{}, {}, four_quark}, {false, false, true}},
        {maker<C4_THDM>(), "C4_THDM", b, {3050707, 6153},
         {{}, {si_bsm(7), wilson("WPARAM_MATCH_BSM", 1)}, four_quark}, {false, true, true}},
        {maker<C5_THDM>(), "C5_THDM", b, {3050707, 4536}, {{}, {}, four_quark}, {false, false, true}},
        {maker<C6_THDM>(), "C6_THDM", b, {3050707, 6556}, {{}, {}, four_quark}, {false, false, true}},
        {maker<C7_THDM>(), "C7_THDM", b, {305, 4422}, {dipole_lo, dipole_nlo, dipole_nnlo}, {true, true, true}},
        {maker<C8_THDM>(), "C8_THDM", b, {305, 6421}, {dipole_lo, dipole_nlo, dipole_nnlo}, {true, true, true}},
        {maker<C9_THDM>(), "C9_THDM", b, {3051313, 4133}, {semi_lo, semi_nlo, {}}, {true, true, false}},
        {maker<C10_THDM>(), "C10_THDM", b, {3051313, 4137}, {semi_lo, semi_nlo, {}}, {true, true, false}},
        {maker<CP7_THDM>(), "CP7_THDM", bp, {305, 4322}, {primed, {}, {}}, {true, false, false}},
        {maker<CP8_THDM>(), "CP8_THDM", bp, {305, 4321}, {primed, {}, {}}, {true, false, false}},
        {maker<CP9_THDM>(), "CP9_THDM", bp, {3051313, 4233}, {cp9, {}, {}}, {true, false, false}},
        {maker<CP10_THDM>(), "CP10_THDM", bp, {3051313, 4237}, {cp10, {}, {}}, {true, false, false}},
    };

    struct Lepton {
        WCoef cq1, cq2, cpq1, cpq2;
        const char* suffix;
        long code, mass, coupling;
    };
    const Lepton leptons[] = {
        {WCoef::CQ1_E, WCoef::CQ2_E, WCoef::CPQ1_E, WCoef::CPQ2_E, "_E", 3051111, 31, 101},
        {WCoef::CQ1_MU, WCoef::CQ2_MU, WCoef::CPQ1_MU, WCoef::CPQ2_MU, "_MU", 3051313, 32, 102},
        {WCoef::CQ1_TA, WCoef::CQ2_TA, WCoef::CPQ1_TA, WCoef::CPQ2_TA, "_TA", 3051515, 33, 103},
    };
    for (const Lepton& l : leptons) {
        const std::string s = l.suffix;
        Sources cq1{wilson("WPARAM_SI_SM", l.mass), wilson("WPARAM_SI_SM", 4), wilson("WPARAM_MATCH_SM", 2, 1),
                    wilson("WPARAM_MATCH_SM", 5, 1), sm("MASS", 24)};
        Sources cq2 = cq1;
        for (long e : {1L, 2L, 3L, 6L, 7L, 8L, 9L, l.coupling}) cq1.insert(si_bsm(e));
        for (long e : {2L, 4L, 7L, 8L, l.coupling}) cq2.insert(si_bsm(e));
        EXPECT_EQ(cq1.size(), 13u);
        EXPECT_EQ(cq2.size(), 10u);
        const std::string sc = "BScalarCoefficients_EW_SCALE";
        rows.push_back({maker<CQ1_THDM>(l.cq1), "CQ1" + s + "_THDM", sc, {l.code, 3230}, {cq1, {}, {}},
                        {true, false, false}});
        rows.push_back({maker<CQ2_THDM>(l.cq2), "CQ2" + s + "_THDM", sc, {l.code, 3233}, {cq2, {}, {}},
                        {true, false, false}});
        rows.push_back({maker<CPQ1_THDM>(l.cpq1), "CPQ1" + s + "_THDM", bp, {l.code, 3130}, {{}, {}, {}},
                        {false, false, false}});
        rows.push_back({maker<CPQ2_THDM>(l.cpq2), "CPQ2" + s + "_THDM", bp, {l.code, 3133}, {{}, {}, {}},
                        {false, false, false}});
    }

    // Charged currents: the transition's own down- and up-type masses and the
    // lepton its group's observables use.
    struct Transition {
        std::string tag, block;
        long s1_code, s2_code;
        ParamId down, up, lepton_mass, lepton_coupling;
    };
    const ParamId m_b = sm("QCD", 5, 1);
    const Transition transitions[] = {
        {"bc", "BcChargedCurrentCoefficients_EW_SCALE", 3231, 3131, m_b, sm("MASS", 4), sm("MASS", 15),
         bsm("YE", 3, 3)},
        {"bu", "BuChargedCurrentCoefficients_EW_SCALE", 3, 4, m_b, sm("MASS", 2), sm("MASS", 15), bsm("YE", 3, 3)},
        {"cs", "DsChargedCurrentCoefficients_EW_SCALE", 33, 44, sm("MASS_D_SCALE", 3), sm("MASS_D_SCALE", 4),
         sm("MASS", 15), bsm("YE", 3, 3)},
        {"cd", "DdChargedCurrentCoefficiens_EW_SCALE", 333, 444, sm("MASS_D_SCALE", 1), sm("MASS_D_SCALE", 4),
         sm("MASS", 13), bsm("YE", 2, 2)},
        {"su", "KuChargedCurrentCoefficients_EW_SCALE", 3333, 4444, sm("MASS", 3), sm("MASS", 2), sm("MASS", 13),
         bsm("YE", 2, 2)},
        {"du", "PIuChargedCurrentCoefficients_EW_SCALE", 33333, 44444, sm("MASS", 1), sm("MASS", 2),
         sm("MASS", 13), bsm("YE", 2, 2)},
    };
    const std::vector<Make> makers[] = {
        {maker<C_S1_bc_THDM>(), maker<C_S2_bc_THDM>(), maker<C_S1_bc_SUSY>(), maker<C_S2_bc_SUSY>()},
        {maker<C_S1_bu_THDM>(), maker<C_S2_bu_THDM>(), maker<C_S1_bu_SUSY>(), maker<C_S2_bu_SUSY>()},
        {maker<C_S1_cs_THDM>(), maker<C_S2_cs_THDM>(), maker<C_S1_cs_SUSY>(), maker<C_S2_cs_SUSY>()},
        {maker<C_S1_cd_THDM>(), maker<C_S2_cd_THDM>(), maker<C_S1_cd_SUSY>(), maker<C_S2_cd_SUSY>()},
        {maker<C_S1_su_THDM>(), maker<C_S2_su_THDM>(), maker<C_S1_su_SUSY>(), maker<C_S2_su_SUSY>()},
        {maker<C_S1_du_THDM>(), maker<C_S2_du_THDM>(), maker<C_S1_du_SUSY>(), maker<C_S2_du_SUSY>()},
    };
    for (int i = 0; i < 6; ++i) {
        const Transition& t = transitions[i];
        const ParamId a_u = si_bsm(7), a_d = si_bsm(8), m_h = bsm("MASS", 37);
        const Sources s1_thdm{a_d, t.lepton_mass, m_h, t.lepton_coupling, t.down};
        const Sources s2_thdm{a_u, t.lepton_mass, t.up, m_h, t.lepton_coupling};
        // The SUSY lepton factor is A_d: YE leaves the sources.
        const Sources s1_susy{a_d, t.lepton_mass, m_h, t.down};
        const Sources s2_susy{a_u, a_d, t.lepton_mass, t.up, m_h};
        EXPECT_EQ(s1_thdm.size(), 5u);
        EXPECT_EQ(s1_susy.size(), 4u);
        const std::string s1 = "C_S1_" + t.tag, s2 = "C_S2_" + t.tag;
        rows.push_back({makers[i][0], s1 + "_THDM", t.block, {4051516, t.s1_code}, {s1_thdm, {}, {}},
                        {true, false, false}});
        rows.push_back({makers[i][1], s2 + "_THDM", t.block, {4051516, t.s2_code}, {s2_thdm, {}, {}},
                        {true, false, false}});
        rows.push_back({makers[i][2], s1 + "_SUSY", t.block, {4051516, t.s1_code}, {s1_susy, {}, {}},
                        {true, false, false}});
        rows.push_back({makers[i][3], s2 + "_SUSY", t.block, {4051516, t.s2_code}, {s2_susy, {}, {}},
                        {true, false, false}});
    }
    return rows;
}

TEST(TwoHiggsDoubletCoefficients, ClassTable) {
    const View view;
    const std::vector<ClassRow> rows = class_rows();
    EXPECT_EQ(rows.size(), 12u + 12u + 24u);
    for (const ClassRow& row : rows) {
        SCOPED_TRACE(row.name);
        const auto c = row.make();
        EXPECT_EQ(c->get_name(), row.name);
        EXPECT_EQ(c->get_storage_block(), row.block);
        EXPECT_EQ(c->get_contribution_type(), ContributionType::BSM);
        EXPECT_FALSE(c->is_owned());
        for (int o = 0; o < 3; ++o) {
            const MatchingInfo& record = c->get_matching().at(kOrders[o]);
            EXPECT_EQ(record.lhaid, (LhaID{row.codes.first, row.codes.second, o, 1})) << "order " << o;
            EXPECT_EQ(filed(record.sources), row.orders[o]) << "order " << o;
            const double v = value(*c, kOrders[o], view);
            if (row.computes[o]) {
                EXPECT_TRUE(std::isfinite(v)) << "order " << o;
                EXPECT_NE(v, 0.0) << "order " << o << ": a type-II point gives every formula a value";
            } else {
                EXPECT_EQ(v, 0.0) << "order " << o;
            }
        }
    }
}

TEST(TwoHiggsDoubletCoefficients, GenericScalarKeysAreTheMuonsAndOthersAreRefused) {
    const View view;
    const CQ1_THDM generic(WCoef::CQ1), muon(WCoef::CQ1_MU);
    EXPECT_EQ(generic.get_name(), "CQ1_THDM");
    EXPECT_EQ(muon.get_name(), "CQ1_MU_THDM");
    EXPECT_EQ(generic.get_matching().at(QCDOrder::LO).lhaid, muon.get_matching().at(QCDOrder::LO).lhaid);
    EXPECT_EQ(value(generic, QCDOrder::LO, view), value(muon, QCDOrder::LO, view));
    EXPECT_EQ(CQ1_THDM::compute_LO(view.all()), CQ1_THDM::compute_LO(view.all(), 32, 102));
    EXPECT_EQ(CQ2_THDM::compute_LO(view.all()), CQ2_THDM::compute_LO(view.all(), 32, 102));
    EXPECT_EQ(value(CQ2_THDM(WCoef::CQ2), QCDOrder::LO, view), CQ2_THDM::compute_LO(view.all(), 32, 102));

    expect_error<std::out_of_range>([] { CQ1_THDM c(WCoef::CQ2_MU); },
                                    "Coefficient is not a CQ1 lepton-specific coefficient");
    expect_error<std::out_of_range>([] { CQ2_THDM c(WCoef::CQ1_E); },
                                    "Coefficient is not a CQ2 lepton-specific coefficient");
    expect_error<std::out_of_range>([] { CQ1_THDM c(WCoef::C7); },
                                    "Coefficient is not a CQ1 lepton-specific coefficient");
    // The primed scalar classes take any named coefficient.
    const CPQ1_THDM any(WCoef::C7);
    EXPECT_EQ(any.get_name(), "C7_THDM");
    EXPECT_EQ(any.get_storage_block(), "BPrimeCoefficients_EW_SCALE");
    EXPECT_EQ(CPQ2_THDM::compute_LO(view.all()), 0.0);
}

TEST(TwoHiggsDoubletCoefficients, ClonesShareNothing) {
    const View view;
    for (const Make& make : {maker<C7_THDM>(), maker<CQ2_THDM>(WCoef::CQ2_TA), maker<C_S1_cd_SUSY>()}) {
        const auto original = make();
        const auto copy = original->clone();
        SCOPED_TRACE(original->get_name());
        EXPECT_TRUE(*copy == *original);
        EXPECT_EQ(typeid(*copy), typeid(*original));
        EXPECT_EQ(value(*copy, QCDOrder::LO, view), value(*original, QCDOrder::LO, view));
        copy->set_storage_block("elsewhere");
        copy->set_owned(true);
        EXPECT_EQ(original->get_storage_block(), make()->get_storage_block());
        EXPECT_FALSE(original->is_owned());
    }
}

// A SUSY or THDM build gives each member its model's class, or, where the
// model has none, a BSM part of zero named after the member and the model;
// TOTAL = SM + BSM then finds its BSM key. The Standard Model keeps its own
// objects.
TEST(TwoHiggsDoubletCoefficients, MembersWithoutAModelClassGetAZeroBeyondStandardModelPart) {
    CoefficientRegistry registry;
    register_all_coefficients(registry);
    struct Case {
        WGroup group;
        const char* member;
        Model model;
        const char* name;
        bool absent;
    };
    const Case cases[] = {
        {WGroup::K, "CK9", Model::THDM, "CK9_THDM", true},
        {WGroup::K, "CPKQ1", Model::SUSY, "CPKQ1_SUSY", true},
        {WGroup::BPrime, "CP7", Model::SUSY, "CP7_SUSY", false},
        {WGroup::B, "C7", Model::THDM, "C7_THDM", false},
        {WGroup::B, "C1", Model::THDM, "C1_THDM", false},
        {WGroup::K, "CK10", Model::SUSY, "CK10_SUSY", true},
        {WGroup::BScalar, "CQ2_TA", Model::THDM, "CQ2_TA_THDM", false},
        {WGroup::CC_cd, "C_S2_cd", Model::SUSY, "C_S2_cd_SUSY", false},
        {WGroup::K, "CK9", Model::SM, "CK9", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuildContext ctx;
        ctx.model = c.model;
        ctx.contribution = c.model == Model::SM ? ContributionType::SM : ContributionType::BSM;
        ctx.group = SymbolId<WGroupTag>(group_mapping().at(c.group));
        const auto group = CoefficientGroupBuilder(registry).build(ctx);
        const WilsonCoefficient& member = *group->at(c.member);
        EXPECT_EQ(member.get_name(), c.name);
        EXPECT_EQ(dynamic_cast<const AbsentModelContribution*>(&member) != nullptr, c.absent);
        const ContributionType expected = c.model == Model::SM ? ContributionType::SM : ContributionType::BSM;
        EXPECT_EQ(member.get_contribution_type(), expected);
        EXPECT_EQ(member.get_matching().at(QCDOrder::LO).lhaid.parts().back(), static_cast<long>(expected));
        if (c.absent) {
            EXPECT_EQ(member.get_matching().at(QCDOrder::LO).lhaid, member.id(QCDOrder::LO, ContributionType::BSM));
            for (QCDOrder order : kOrders) {
                EXPECT_TRUE(member.get_matching().at(order).sources.empty());
            }
        }
    }
}

// ---------------------------------------------------------------- charged currents

TEST(ChargedCurrentScalars, PrintedInputs) {
    // M_H = 10, m_tau = 2, y_tau = 1, A_d = -5, m_b = 4: C_S1 = -m_b m_tau A_d
    // y_tau / M_H^2 = 0.4; with A_u = 0.5 and m_c = 1: C_S2 = +m_c m_tau A_u
    // y_tau / M_H^2 = 0.01, the relative sign of the A_u and A_d terms of the
    // charged-Higgs coupling.
    View view;
    view.set(bsm("MASS", 37), 10.0);
    view.set(sm("MASS", 15), 2.0);
    view.set(bsm("YE", 3, 3), 1.0);
    view.set(wilson("WPARAM_SI_BSM", 8), -5.0);
    view.set(sm("QCD", 5, 1), 4.0);
    view.set(wilson("WPARAM_SI_BSM", 7), 0.5);
    view.set(sm("MASS", 4), 1.0);
    EXPECT_NEAR(value(C_S1_bc_THDM(), QCDOrder::LO, view), 0.4, 1e-15);
    EXPECT_NEAR(value(C_S2_bc_THDM(), QCDOrder::LO, view), 0.01, 1e-17);
    EXPECT_EQ(C_S1_bc_THDM::compute_LO(view.all()), value(C_S1_bc_THDM(), QCDOrder::LO, view));
    // M_H enters squared.
    view.set(bsm("MASS", 37), -10.0);
    EXPECT_NEAR(value(C_S1_bc_THDM(), QCDOrder::LO, view), 0.4, 1e-15);
}

// Type II at tan(beta) = 30 and M_H+ = 500 GeV: C_S1 = -m_down m_l tan^2(beta)
// / M_H^2 and C_S2 = -m_up m_l / M_H^2, each transition with its own quark
// masses and lepton. C_S2 takes the sign of C_S1, as the rate of a leptonic
// decay needs: Gamma(D_s -> l nu) / SM = [1 + (m_Ds/M_H)^2 (m_c - m_s
// tan^2(beta))/(m_c + m_s)]^2 (Akeroyd, Chen 2003; the PDG review of leptonic
// decays) with C_P = C_S1 - C_S2. Both models give them: the THDM through the
// spectrum's coupling ratios, SUSY through A_d = -tan(beta), A_u =
// 1/tan(beta).
TEST(ChargedCurrentScalars, EachTransitionReadsItsOwnMassesAndLepton) {
    const Point p;
    View view(p);
    // A SUSY spectrum's YE holds the Yukawa coupling (0.100 for the tau at
    // SPS1a): the SUSY classes must not read it.
    View susy(p);
    susy.set(bsm("YE", 3, 3), 0.100);
    susy.set(bsm("YE", 2, 2), 0.006);
    const double t2 = p.tan_beta * p.tan_beta, h2 = p.m_h * p.m_h;
    struct Case {
        Make s1_thdm, s2_thdm, s1_susy, s2_susy;
        double m_down, m_up, m_l;
    };
    const Case cases[] = {
        {maker<C_S1_bc_THDM>(), maker<C_S2_bc_THDM>(), maker<C_S1_bc_SUSY>(), maker<C_S2_bc_SUSY>(), p.m_b, p.m_c,
         p.m_tau},
        {maker<C_S1_bu_THDM>(), maker<C_S2_bu_THDM>(), maker<C_S1_bu_SUSY>(), maker<C_S2_bu_SUSY>(), p.m_b, p.m_u,
         p.m_tau},
        {maker<C_S1_cs_THDM>(), maker<C_S2_cs_THDM>(), maker<C_S1_cs_SUSY>(), maker<C_S2_cs_SUSY>(), p.m_s_c,
         p.m_c_c, p.m_tau},
        {maker<C_S1_cd_THDM>(), maker<C_S2_cd_THDM>(), maker<C_S1_cd_SUSY>(), maker<C_S2_cd_SUSY>(), p.m_d_c,
         p.m_c_c, p.m_mu},
        {maker<C_S1_su_THDM>(), maker<C_S2_su_THDM>(), maker<C_S1_su_SUSY>(), maker<C_S2_su_SUSY>(), p.m_s, p.m_u,
         p.m_mu},
        {maker<C_S1_du_THDM>(), maker<C_S2_du_THDM>(), maker<C_S1_du_SUSY>(), maker<C_S2_du_SUSY>(), p.m_d, p.m_u,
         p.m_mu},
    };
    for (const Case& c : cases) {
        const double s1 = -c.m_down * c.m_l * t2 / h2, s2 = -c.m_up * c.m_l / h2;
        SCOPED_TRACE(c.s1_thdm()->get_name());
        EXPECT_NEAR(value(*c.s1_thdm(), QCDOrder::LO, view) / s1, 1.0, 1e-14);
        EXPECT_NEAR(value(*c.s2_thdm(), QCDOrder::LO, view) / s2, 1.0, 1e-14);
        EXPECT_NEAR(value(*c.s1_susy(), QCDOrder::LO, susy) / s1, 1.0, 1e-14);
        EXPECT_NEAR(value(*c.s2_susy(), QCDOrder::LO, susy) / s2, 1.0, 1e-14);
    }
    // K -> mu nu at (30, 500 GeV): the scalar term m_K^2/((m_u + m_s) m_mu)
    // (C_S1 - C_S2) is -(m_K/M_H)^2 (m_s tan^2(beta) - m_u)/(m_u + m_s),
    // 8.57527e-4 by hand with m_K = 0.493677 GeV (PDG 2024); read with the
    // b and c masses it would be 0.6.
    const double m_k = 0.493677;
    const double term = m_k * m_k / ((p.m_u + p.m_s) * p.m_mu) *
                        (value(C_S1_su_THDM(), QCDOrder::LO, view) - value(C_S2_su_THDM(), QCDOrder::LO, view));
    EXPECT_NEAR(-term, 8.57527e-4, 1e-9);
}

// ---------------------------------------------------------------- four-quark

TEST(TwoHiggsDoubletCoefficients, FourQuarkRelationsAndLimits) {
    View view;
    const ParamSrc all = view.all();
    const double c3 = C3_THDM::compute_NNLO(all), c4 = C4_THDM::compute_NLO(all);
    EXPECT_NEAR(C5_THDM::compute_NNLO(all), -c3 / 10.0 + 2.0 * c4 / 15.0, 1e-15 * std::abs(c3 + c4));
    EXPECT_NEAR(C6_THDM::compute_NNLO(all), -3.0 * c3 / 16.0 + c4 / 4.0, 1e-15 * std::abs(c3 + c4));

    // mu_W = M_H: the Delta terms drop out.
    View at_mh;
    at_mh.set(wilson("EW_SCALE", 1), Point().m_h);
    const double y = at_mh.get(wilson("WPARAM_MATCH_BSM", 1)), a_u = Point().a_u();
    EXPECT_EQ(C3_THDM::compute_NNLO(at_mh.all()), G3H(y, a_u));
    EXPECT_EQ(C4_THDM::compute_NNLO(at_mh.all()), G4H(y, a_u));

    // Only A_u^2 enters: -A_u gives the same, A_u = 0 gives 0.
    View flipped, none;
    flipped.set(wilson("WPARAM_SI_BSM", 7), -Point().a_u());
    none.set(wilson("WPARAM_SI_BSM", 7), 0.0);
    for (auto f : {&C3_THDM::compute_NNLO, &C4_THDM::compute_NLO, &C4_THDM::compute_NNLO, &C5_THDM::compute_NNLO,
                   &C6_THDM::compute_NNLO}) {
        EXPECT_EQ(f(flipped.all()), f(view.all()));
        EXPECT_EQ(f(none.all()), 0.0);
    }
}

// ---------------------------------------------------------------- dipoles

TEST(TwoHiggsDoubletCoefficients, DipoleLimitsAndIdentities) {
    const Point p;
    View view(p);
    const double y = view.get(wilson("WPARAM_MATCH_BSM", 1));

    // mu_W = M_H: NLO = G7H (and G8H); the running adds the C4 term.
    View at_mh(p);
    at_mh.set(wilson("EW_SCALE", 1), p.m_h);
    EXPECT_EQ(C7_THDM::compute_NLO(at_mh.all()), G7H(y, p.a_u(), p.a_d()));
    EXPECT_EQ(C8_THDM::compute_NLO(at_mh.all()), G8H(y, p.a_u(), p.a_d()));

    // mu_W = m_t(mu_W): only the fitted parts of the NNLO functions remain.
    View at_mt(p);
    at_mt.set(wilson("EW_SCALE", 1), p.m_t_mu);
    const double ud = p.a_u() * p.a_d(), uu = p.a_u() * p.a_u();
    EXPECT_NEAR(C7_THDM::compute_NNLO(at_mt.all()), ud * C7H2ldlumt(y) + uu * C7H2lulumt(y), 1e-13);
    EXPECT_NEAR(C8_THDM::compute_NNLO(at_mt.all()), ud * C8H2ldlumt(y) + uu * C8H2lulumt(y), 1e-13);

    // The primed dipoles scale the LO value by m_s(mu_W)/m_b(mu_W), not by
    // MASS 3 (m_s at 1 GeV); m_s = 0 gives 0.
    EXPECT_NEAR(CP7_THDM::compute_LO(view.all()), p.m_s_mu / p.m_b_mu * C7_THDM::compute_LO(view.all()), 1e-17);
    EXPECT_NEAR(CP8_THDM::compute_LO(view.all()), p.m_s_mu / p.m_b_mu * C8_THDM::compute_LO(view.all()), 1e-17);
    View no_strange(p);
    no_strange.set(sm("MASS_EW_SCALE", 3), 0.0);
    EXPECT_EQ(CP7_THDM::compute_LO(no_strange.all()), 0.0);

    // Not symmetric in A_u and A_d.
    View swapped(p);
    swapped.set(wilson("WPARAM_SI_BSM", 7), p.a_d());
    swapped.set(wilson("WPARAM_SI_BSM", 8), p.a_u());
    EXPECT_GT(std::abs(C7_THDM::compute_LO(swapped.all()) - C7_THDM::compute_LO(view.all())), 1e-3);

    // A_u = A_d = 0: every order of both, and the primed ones, vanish.
    View none(p);
    none.set(wilson("WPARAM_SI_BSM", 7), 0.0);
    none.set(wilson("WPARAM_SI_BSM", 8), 0.0);
    for (auto f : {&C7_THDM::compute_LO, &C7_THDM::compute_NLO, &C7_THDM::compute_NNLO, &C8_THDM::compute_LO,
                   &C8_THDM::compute_NLO, &C8_THDM::compute_NNLO, &CP7_THDM::compute_LO, &CP8_THDM::compute_LO}) {
        EXPECT_EQ(f(none.all()), 0.0);
    }
}

// With (A_u, A_d) = (sqrt 3, 0) and y = x_t the charged Higgs has the W's
// coupling structure: F7_1 = -A0t/2 - 23/36 and F8_1 = -F0t/2 - 1/3.
TEST(TwoHiggsDoubletCoefficients, LeadingOrderDipolesReduceToTheStandardModelOnes) {
    // Away from x = 1, where the Standard-Model closed forms lose digits.
    for (double x : {0.3, 4.4, 25.0}) {
        View view;
        view.set(wilson("WPARAM_SI_BSM", 7), std::sqrt(3.0));
        view.set(wilson("WPARAM_SI_BSM", 8), 0.0);
        view.set(wilson("WPARAM_MATCH_BSM", 1), x);
        EXPECT_NEAR(C7_THDM::compute_LO(view.all()), c7_lo(x), 1e-14) << x;
        EXPECT_NEAR(C8_THDM::compute_LO(view.all()), c8_lo(x), 1e-14) << x;
    }
    // At y = 1 (M_H+ = m_t) the functions take their limits: F7_1 = -5/48,
    // F7_2 = -7/36, F8_1 = -1/16, F8_2 = -1/6.
    View at_one;
    at_one.set(wilson("WPARAM_SI_BSM", 7), 1.0);
    at_one.set(wilson("WPARAM_SI_BSM", 8), -1.0);
    at_one.set(wilson("WPARAM_MATCH_BSM", 1), 1.0);
    EXPECT_NEAR(C7_THDM::compute_LO(at_one.all()), -5.0 / 144.0 - 7.0 / 36.0, 1e-14);
    EXPECT_NEAR(C8_THDM::compute_LO(at_one.all()), -1.0 / 48.0 - 1.0 / 6.0, 1e-14);
    for (auto f : {&C7_THDM::compute_NLO, &C8_THDM::compute_NLO, &C3_THDM::compute_NNLO, &C4_THDM::compute_NNLO}) {
        EXPECT_TRUE(std::isfinite(f(at_one.all())));
    }
}

// Far above m_t, C7 at LO in type II tends to y (ln y / 3 + 1/4) - 7 y
// cot^2(beta) / 72 (the small-y expansion of cot^2(beta)/3 F7_1 + F7_2).
TEST(TwoHiggsDoubletCoefficients, HeavyChargedHiggsDipoleLimit) {
    for (double tan_beta : {2.0, 30.0, 60.0}) {
        Point p;
        p.tan_beta = tan_beta;
        p.m_h = 1.0e4;
        const View view(p);
        const double y = view.get(wilson("WPARAM_MATCH_BSM", 1));
        const double cot2 = 1.0 / (tan_beta * tan_beta);
        const double limit = y * (std::log(y) / 3.0 + 0.25) - 7.0 * y * cot2 / 72.0;
        EXPECT_NEAR(C7_THDM::compute_LO(view.all()) / limit, 1.0, 1e-3) << tan_beta;
    }
}

// ---------------------------------------------------------------- semileptonic

TEST(TwoHiggsDoubletCoefficients, SemileptonicLimitsAndIdentities) {
    const Point p;
    View view(p);
    const ParamSrc all = view.all();
    const double y = view.get(wilson("WPARAM_MATCH_BSM", 1)), x = view.get(wilson("WPARAM_MATCH_SM", 2, 1));
    EXPECT_NEAR(C10_THDM::compute_LO(all) * -p.s, C9llH0(x, y, p.a_u()), 1e-18);
    EXPECT_NEAR(C9_THDM::compute_LO(all), -(1.0 - 4.0 * p.s) * C10_THDM::compute_LO(all) - D9H0(y, p.a_u()), 1e-15);

    View quarter(p);
    quarter.set(wilson("WPARAM_SI_SM", 4), 0.25);
    EXPECT_EQ(C9_THDM::compute_LO(quarter.all()), -D9H0(y, p.a_u()));

    View at_mh(p);
    at_mh.set(wilson("EW_SCALE", 1), p.m_h);
    EXPECT_EQ(C10_THDM::compute_NLO(at_mh.all()), -C9llH1(x, y, p.a_u(), 0.0) / p.s);

    View no_tan(p);
    no_tan.set(bsm("MINPAR", 3), 0.0);
    EXPECT_EQ(CP10_THDM::compute_LO(no_tan.all()), 0.0);
    EXPECT_NEAR(CP9_THDM::compute_LO(no_tan.all()),
                -(p.m_b_mu * p.m_s_mu / (p.m_t_mu * p.m_t_mu)) * D9H0(y, p.a_d()), 1e-18);
    View no_strange(p);
    no_strange.set(sm("MASS_EW_SCALE", 3), 0.0);
    EXPECT_EQ(CP10_THDM::compute_LO(no_strange.all()), 0.0);
    EXPECT_EQ(CP9_THDM::compute_LO(no_strange.all()), 0.0);

    View none(p);
    none.set(wilson("WPARAM_SI_BSM", 7), 0.0);
    for (auto f : {&C9_THDM::compute_LO, &C9_THDM::compute_NLO, &C10_THDM::compute_LO, &C10_THDM::compute_NLO}) {
        EXPECT_EQ(f(none.all()), 0.0);
    }
}

// ---------------------------------------------------------------- scalar

TEST(TwoHiggsDoubletCoefficients, ScalarCoefficientDependencies) {
    const Point p;
    const View view(p);
    const double cq1 = CQ1_THDM::compute_LO(view.all()), cq2 = CQ2_THDM::compute_LO(view.all());

    // alpha and beta enter CQ1 through alpha - beta only, and CQ2 not at all.
    View shifted(p);
    shifted.set(wilson("WPARAM_SI_BSM", 6), p.beta() + 0.3);
    shifted.set(wilson("WPARAM_SI_BSM", 9), p.beta() - std::numbers::pi / 2 + 0.3);
    EXPECT_NEAR(CQ1_THDM::compute_LO(shifted.all()), cq1, 1e-12 * std::abs(cq1));
    EXPECT_EQ(CQ2_THDM::compute_LO(shifted.all()), cq2);
    View alpha_only(p);
    alpha_only.set(wilson("WPARAM_SI_BSM", 9), p.beta() - std::numbers::pi / 2 + 0.3);
    EXPECT_GT(std::abs(CQ1_THDM::compute_LO(alpha_only.all()) - cq1), 1e-3 * std::abs(cq1));
    EXPECT_EQ(CQ2_THDM::compute_LO(alpha_only.all()), cq2);

    // The leptons differ only through m_l and A_l: the tau's entries set to
    // the muon's give the muon's value.
    View tau_as_muon(p);
    tau_as_muon.set(wilson("WPARAM_SI_SM", 33), p.m_mu);
    EXPECT_EQ(CQ1_THDM::compute_LO(tau_as_muon.all(), 33, 103), cq1);
    EXPECT_EQ(CQ2_THDM::compute_LO(tau_as_muon.all(), 33, 103), cq2);
    EXPECT_NEAR(CQ2_THDM::compute_LO(view.all(), 33, 103) / cq2, p.m_tau / p.m_mu, 1e-13);

    // No charged-Higgs couplings: CQ2 vanishes, and CQ1 keeps only the
    // neutral Higgs bosons' mixing, 3 x_t cos^2(alpha - beta)(1/x_h - 1/x_H)/8
    // times m_l m_b/(M_W^2 sW2), here at sin(beta - alpha) = 0.8.
    View none(p);
    for (long e : {7L, 8L, 102L}) none.set(wilson("WPARAM_SI_BSM", e), 0.0);
    const double theta = -std::asin(0.8);
    none.set(wilson("WPARAM_SI_BSM", 9), p.beta() + theta);
    const double c = std::cos(theta);
    const double x_t = none.get(wilson("WPARAM_MATCH_SM", 2, 1)), x_h = none.get(wilson("WPARAM_SI_BSM", 1)),
                 x_H = none.get(wilson("WPARAM_SI_BSM", 3));
    const double factor = p.m_mu * p.m_b_mu / (p.m_w * p.m_w) / p.s;
    EXPECT_NEAR(CQ1_THDM::compute_LO(none.all()), factor * 3.0 * x_t * c * c * (1.0 / x_h - 1.0 / x_H) / 8.0,
                1e-12 * factor);
    EXPECT_EQ(CQ2_THDM::compute_LO(none.all()), 0.0);

    // The charged-Higgs functions take x_H+ first: swapped, they differ.
    const double x_hc = view.get(wilson("WPARAM_SI_BSM", 2));
    EXPECT_GT(std::abs(CSc_2HDM(x_hc, x_t, p.a_u(), p.a_d(), p.a_d()) - CSc_2HDM(x_t, x_hc, p.a_u(), p.a_d(), p.a_d())),
              1e-6);
}

// At the default level INFO a CQ2 evaluation keeps its six parts in the log
// file and writes nothing on the terminal, at every card of a scan; CQ1
// writes nothing; at DEBUG CQ1 writes its six.
TEST(TwoHiggsDoubletCoefficients, ScalarCoefficientsLogTheirParts) {
    const View view;
    EXPECT_EQ(facade_test::stdout_of([&] { CQ2_THDM::compute_LO(view.all()); }), "");
    EXPECT_EQ(facade_test::stdout_of([&] { CQ1_THDM::compute_LO(view.all()); }), "");
    Logger::getInstance()->setLevel(Logger::DEBUG);
    const std::string cq1 = facade_test::stdout_of([&] { CQ1_THDM::compute_LO(view.all()); });
    Logger::getInstance()->setLevel(Logger::INFO);
    for (const char* label : {"F0SP =", "F1SP =", "F2SP =", "F3SP =", "CSn_2HDM =", "CSc_2HDM ="}) {
        EXPECT_TRUE(facade_test::contains(cq1, label)) << label << " in\n" << cq1;
    }
    EXPECT_EQ(facade_test::count(cq1, "\n"), 6);
}

// Every beyond-SM value falls at least 20-fold per decade of a common heavy
// Higgs mass from 10 TeV to 1000 TeV at sin(beta - alpha) = 1, CQ1 included
// (its SM Higgs part belongs to the SM twin, Logan, Nierste 2000).
TEST(TwoHiggsDoubletCoefficients, BeyondStandardModelValuesDecouple) {
    struct Formula {
        const char* name;
        double (*f)(const ParamSrc&);
    };
    const Formula formulas[] = {
        {"C3 NNLO", &C3_THDM::compute_NNLO}, {"C4 NLO", &C4_THDM::compute_NLO},  {"C4 NNLO", &C4_THDM::compute_NNLO},
        {"C5 NNLO", &C5_THDM::compute_NNLO}, {"C6 NNLO", &C6_THDM::compute_NNLO}, {"C7 LO", &C7_THDM::compute_LO},
        {"C7 NLO", &C7_THDM::compute_NLO},   {"C7 NNLO", &C7_THDM::compute_NNLO}, {"C8 LO", &C8_THDM::compute_LO},
        {"C8 NLO", &C8_THDM::compute_NLO},   {"C8 NNLO", &C8_THDM::compute_NNLO}, {"C9 LO", &C9_THDM::compute_LO},
        {"C9 NLO", &C9_THDM::compute_NLO},   {"C10 LO", &C10_THDM::compute_LO},  {"C10 NLO", &C10_THDM::compute_NLO},
        {"CP7", &CP7_THDM::compute_LO},      {"CP8", &CP8_THDM::compute_LO},      {"CP9", &CP9_THDM::compute_LO},
        {"CP10", &CP10_THDM::compute_LO},    {"CQ1", &CQ1_THDM::compute_LO},      {"CQ2", &CQ2_THDM::compute_LO},
        {"C_S1_bc", &C_S1_bc_THDM::compute_LO}, {"C_S2_bc", &C_S2_bc_THDM::compute_LO},
    };
    for (double tan_beta : {2.0, 30.0, 60.0}) {
        for (const Formula& formula : formulas) {
            double previous = 0.0;
            for (double m : {1.0e4, 1.0e5, 1.0e6}) {
                Point p;
                p.tan_beta = tan_beta;
                p.m_h = p.m_heavy = p.m_a = m;
                const double v = std::abs(formula.f(View(p).all()));
                if (m > 1.0e4) {
                    EXPECT_LT(v, previous / 20.0) << formula.name << " at tan(beta) " << tan_beta << ", M " << m;
                }
                previous = v;
            }
        }
    }
}

}  // namespace two_higgs_doublet_coefficients_test
