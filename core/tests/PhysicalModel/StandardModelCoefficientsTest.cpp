/*
 * Checks the leading- to third-order matching formulas of the Standard-Model Wilson coefficients
 * against a table of expected names, keys and sources, closed-form values and two data tables. A
 * View turns physical inputs, or entries set one by one, into a parameter map. The value helpers
 * cut that map down to the sources a record declares before calling its formula, so an undeclared
 * read fails instead of going unnoticed. The first test walks the rows of class_rows. The later
 * ones build their own views, often changing single entries after construction, and compare with
 * loop functions, hand-worked numbers or tabulated values.
 */
#include "Core/domain/Parameter.h"
#include "PhysicalModel/domain/LoopFunctions/ChargedHiggsLoopFunctions.h"
#include "PhysicalModel/domain/LoopFunctions/SMLoopFunctions.h"
#include "PhysicalModel/domain/WCoef/C1.h"
#include "PhysicalModel/domain/WCoef/C10.h"
#include "PhysicalModel/domain/WCoef/C2.h"
#include "PhysicalModel/domain/WCoef/C3.h"
#include "PhysicalModel/domain/WCoef/C4.h"
#include "PhysicalModel/domain/WCoef/C5.h"
#include "PhysicalModel/domain/WCoef/C6.h"
#include "PhysicalModel/domain/WCoef/C7.h"
#include "PhysicalModel/domain/WCoef/C8.h"
#include "PhysicalModel/domain/WCoef/C9.h"
#include "PhysicalModel/domain/WCoef/CK10.h"
#include "PhysicalModel/domain/WCoef/CK9.h"
#include "PhysicalModel/domain/WCoef/CK_L.h"
#include "PhysicalModel/domain/WCoef/CP7.h"
#include "PhysicalModel/domain/WCoef/CP8.h"
#include "PhysicalModel/domain/WCoef/CQ1.h"
#include "PhysicalModel/domain/WCoef/CQ2.h"
#include "PhysicalModel/domain/WCoef/ChargedCurrentVectorCoefficients.h"
#include "PhysicalModel/domain/WCoef/KaonZeroCoefficients.h"
#include "PhysicalModel/domain/WCoef/MesonMixingCoefficients.h"
#include "Math/domain/functions/Polylog.h"
#include "support/ExpectError.h"
#include "support/TestDataDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <sstream>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <unordered_set>
#include <vector>

namespace standard_model_coefficients_test {

using std::numbers::pi;
using Make = std::function<std::shared_ptr<WilsonCoefficient>()>;
using Sources = std::unordered_set<ParamId>;

// The position in this array doubles as an index: the first test uses it for ClassRow::orders and
// as the third part of the expected LhaID, so LO, NLO, NNLO must stay in this sequence.
constexpr QCDOrder kOrders[] = {QCDOrder::LO, QCDOrder::NLO, QCDOrder::NNLO};

// Sources as the formulas declare them: the composed WILSON blocks and the
// matching scale without a type, the model inputs as SM.
ParamId match(long a) { return ParamId(BlockName("WPARAM_MATCH_SM"), LhaID{a}); }
// In the two-part entries (2, n) holds the n-th power of x = (m_t(mu_W)/M_W)^2 and (5, 1) holds
// m_b, as the View constructor fills them.
ParamId match(long a, long b) { return ParamId(BlockName("WPARAM_MATCH_SM"), LhaID{a, b}); }
// Entry 1 is (m_h/M_W)^2, entry 4 is s, and 31, 32 and 33 are the electron, muon and tau masses.
ParamId si(long a) { return ParamId(BlockName("WPARAM_SI_SM"), LhaID{a}); }
// The matching scale mu_W itself. Formulas that need log(mu_W^2/m_t^2) form it from this entry and
// match(6), whereas match(3) already holds a logarithm, log(mu_W^2/M_W^2).
ParamId ew_scale() { return ParamId(BlockName("EW_SCALE"), LhaID{1}); }
ParamId sm(const char* block, long a) { return ParamId(ParameterType::SM, BlockName(block), LhaID{a}); }
// CKM indices count from zero here, so sm("VCKM", 2, 0) is V_td, (2, 1) is V_ts and (2, 2) is
// V_tb.
ParamId sm(const char* block, long a, long b) { return ParamId(ParameterType::SM, BlockName(block), LhaID{a, b}); }
ParamId wilson(const char* block, long a) { return ParamId(ParameterType::WILSON, BlockName(block), LhaID{a}); }
ParamId wilson(const char* block, long a, long b) {
    return ParamId(ParameterType::WILSON, BlockName(block), LhaID{a, b});
}
// Where the composer files a source: an untyped one under WILSON.
ParamId filed(const ParamId& id) {
    // An explicit type is kept and only a missing one is replaced: match(3) becomes the same key
    // as wilson("WPARAM_MATCH_SM", 3), while sm("MASS", 24) stays under SM. Both storing and
    // looking up in a View go through here, so either spelling of a source reaches the same entry.
    return ParamId(id.parameter_type().value_or(ParameterType::WILSON), id.block(), id.id());
}

// Physical inputs of a hand-built view, and the entries they give. Masses in
// GeV; m_t_mu is m_t(mu_W), m_t_mw m_t(M_W), m_t_mt m_t(m_t).
struct Inputs {
    // With these defaults mu_W equals M_W, so the logarithm stored in match(3) is log(1) = 0. A
    // test that wants scale terms has to move mu_w.
    double mu_w = 80.379, m_w = 80.379;
    // The three masses feed different entries: m_t_mu gives x and match(6), m_t_mw gives match(7),
    // and m_t_mt gives match(8) and QCD 6. The default x is (168.3/80.379)^2, about 4.384.
    double m_t_mu = 168.3, m_t_mw = 168.3, m_t_mt = 163.0;
    double s = 0.2312, m_b = 2.95, m_s = 0.0935, m_h = 125.25, g_f = 1.1663788e-5;
    double m_e = 0.000511, m_mu = 0.10566, m_tau = 1.77686;
    // V_td and V_ts carry imaginary parts, so that a missing complex conjugation in the mixing
    // boxes changes the result.
    std::complex<double> v_td{0.0086, -0.0032}, v_ts{-0.0405, -0.0007}, v_tb{0.999, 0.0};
};

// A set of parameters by identifier, typed as the composer files them; each
// formula is called on the part its record declares.
class View {
public:
    // An empty view holds nothing, so a formula that reads an entry the test did not set stops
    // with an error instead of using a default.
    View() = default;
    // Derived entries are computed once, here. A later set() replaces one entry and leaves those
    // derived from the same input as they were: setting ew_scale() does not move match(3), and
    // setting match(2, 1) does not move the stored powers (2, 2) to (2, 4). Several tests rely on
    // this to pull two related quantities apart.
    explicit View(const Inputs& in) {
        const double x = (in.m_t_mu / in.m_w) * (in.m_t_mu / in.m_w);
        set(wilson("WPARAM_MATCH_SM", 1), 0.1205);
        set(wilson("WPARAM_MATCH_SM", 2, 1), x);
        set(wilson("WPARAM_MATCH_SM", 2, 2), x * x);
        set(wilson("WPARAM_MATCH_SM", 2, 3), x * x * x);
        set(wilson("WPARAM_MATCH_SM", 2, 4), x * x * x * x);
        set(wilson("WPARAM_MATCH_SM", 3), std::log((in.mu_w / in.m_w) * (in.mu_w / in.m_w)));
        set(wilson("WPARAM_MATCH_SM", 5, 1), in.m_b);
        set(wilson("WPARAM_MATCH_SM", 6), in.m_t_mu);
        set(wilson("WPARAM_MATCH_SM", 7), (in.m_t_mw / in.m_w) * (in.m_t_mw / in.m_w));
        set(wilson("WPARAM_MATCH_SM", 8), (in.m_t_mt / in.m_w) * (in.m_t_mt / in.m_w));
        set(wilson("WPARAM_SI_SM", 1), (in.m_h / in.m_w) * (in.m_h / in.m_w));
        set(wilson("WPARAM_SI_SM", 4), in.s);
        set(wilson("WPARAM_SI_SM", 31), in.m_e);
        set(wilson("WPARAM_SI_SM", 32), in.m_mu);
        set(wilson("WPARAM_SI_SM", 33), in.m_tau);
        set(wilson("EW_SCALE", 1), in.mu_w);
        set(sm("MASS_EW_SCALE", 3), in.m_s);
        set(sm("MASS", 24), in.m_w);
        set(sm("QCD", 6), in.m_t_mt);
        set(sm("SMINPUTS", 2), in.g_f);
        set(sm("VCKM", 2, 0), in.v_td);
        set(sm("VCKM", 2, 1), in.v_ts);
        set(sm("VCKM", 2, 2), in.v_tb);
    }

    // An existing entry is overwritten. A new Parameter is made each time rather than the old one
    // changed, so a map copied from the view earlier keeps the value it had.
    void set(const ParamId& id, scalar_t value) {
        params[filed(id)] = std::make_shared<Parameter>(filed(id), value, scalar_t(0.0), scalar_t(0.0));
    }
    // The parameters among `sources`; a source the view lacks stays absent.
    ParamSrc::Map only(const Sources& sources) const {
        ParamSrc::Map part;
        for (const ParamId& id : sources) {
            // The lookup uses the filed identifier and the result is keyed by it too, so a source
            // declared without a type arrives under WILSON.
            auto it = params.find(filed(id));
            if (it != params.end()) part.insert(*it);
        }
        return part;
    }

    // Public because the scalar test passes the whole map straight to the static compute_LO
    // functions, without cutting it down to a record's sources.
    ParamSrc::Map params;
};

// The value of one order, computed on the parameters its record declares.
scalar_t value(const WilsonCoefficient& c, QCDOrder order, const View& view) {
    const MatchingInfo& record = c.get_matching().at(order);
    // Cutting the view down is what makes the declaration binding: a formula that reads something
    // its record leaves out fails here even if the view holds that entry. The map is a named
    // local, so it lives until compute has returned.
    const ParamSrc::Map part = view.only(record.sources);
    return record.compute(ParamSrc(part, "test"));
}
double real_value(const WilsonCoefficient& c, QCDOrder order, const View& view) {
    // The imaginary part has to be exactly zero. A failure is recorded but does not stop the test,
    // and the real part is still returned. Coefficients with a complex result, such as the B_d
    // mixing box, go through value() instead.
    const scalar_t v = value(c, order, view);
    EXPECT_EQ(v.imag(), 0.0) << c.get_name();
    return v.real();
}

// The arguments are copied into the closure, so the returned Make can be called long after the
// table is built, and each call gives a new object. For CQ1 and CQ2 the argument is the enumerator
// that selects the lepton.
template <class Class, class... Args>
Make maker(Args... args) {
    return [=] { return std::make_shared<Class>(args...); };
}

// ---------------------------------------------------------------------------
// One row per class (and per lepton of the scalar classes): what the tables
// of the coefficient catalogue give. An order is a formula (its sources),
// zero (no sources, value 0 on any view) or the constant 1.

enum class Kind { Zero, One, Formula };

// The kind chooses the branch of the first test and the sources are compared as a whole set with
// the record's. Zero and One leave the set empty because such an order must work with no
// parameters.
struct Order {
    Kind kind;
    Sources sources;
};
Order zero() { return {Kind::Zero, {}}; }
Order one() { return {Kind::One, {}}; }
Order formula(Sources s) { return {Kind::Formula, std::move(s)}; }

struct ClassRow {
    std::string label;
    Make make;
    // The coefficient's own name can differ from the class name used as label: the class
    // C_mix_bd_1 reports "C_BD_1".
    std::string name;
    std::string block;
    // The first two parts of the LhaID. The test appends the order index and a 0, so C7 at NLO is
    // expected under {305, 4422, 1, 0}.
    std::pair<long, long> codes;
    Order orders[3];
};

// Builds the expected table. Sets of sources shared by several coefficients are made first and
// copied into the rows, so a change to one of them shifts the expectation of each row that uses
// it.
std::vector<ClassRow> class_rows() {
    // Two logarithms are involved: match(3) is log(mu_W^2/M_W^2) ready made, while
    // log(mu_W^2/m_t^2) is formed from ew_scale() and match(6).
    const Sources scale_nlo{match(3), match(6), match(2, 1), ew_scale()};
    // match(3) is absent on purpose: here the logarithm of mu_W over M_W is formed from ew_scale()
    // and MASS 24. Entries 7 and 8 are the arguments of the fits, taken at m_t(M_W) and m_t(m_t).
    const Sources three_loop{match(6), match(2, 1), match(7), match(8), ew_scale(), sm("MASS", 24)};
    Sources c9_nlo = scale_nlo;
    c9_nlo.insert(si(4));
    Sources c10_nnlo = three_loop;
    c10_nnlo.insert(si(4));
    // The primed dipoles are the leading-order C7 and C8, which need x, times m_s/m_b, which needs
    // the other two entries.
    const Sources primed{match(2, 1), match(5, 1), sm("MASS_EW_SCALE", 3)};
    const std::string b = "BCoefficients_EW_SCALE";
    const std::string k = "K_EW_SCALE";

    // The braces closing each row run LO, NLO, NNLO. C7 at LO names its source with the WILSON
    // type and C8 without one; a View finds the same entry for both, since only() files the
    // identifier first.
    std::vector<ClassRow> rows = {
        {"C1", maker<C1>(), "C1", b, {3040405, 6161},
         {zero(), formula({match(3)}), formula({match(3), match(2, 1)})}},
        {"C2", maker<C2>(), "C2", b, {3040405, 4141}, {one(), zero(), formula({match(3)})}},
        {"C3", maker<C3>(), "C3", b, {3050707, 4133}, {zero(), zero(), formula(scale_nlo)}},
        {"C4", maker<C4>(), "C4", b, {3050707, 6153},
         {zero(), formula({match(3), match(2, 1)}), formula(scale_nlo)}},
        {"C5", maker<C5>(), "C5", b, {3050707, 4536}, {zero(), zero(), formula(scale_nlo)}},
        {"C6", maker<C6>(), "C6", b, {3050707, 6556}, {zero(), zero(), formula(scale_nlo)}},
        {"C7", maker<C7>(), "C7", b, {305, 4422},
         {formula({wilson("WPARAM_MATCH_SM", 2, 1)}), formula(scale_nlo), formula(three_loop)}},
        {"C8", maker<C8>(), "C8", b, {305, 6421},
         {formula({match(2, 1)}), formula(scale_nlo), formula(three_loop)}},
        {"C9", maker<C9>(), "C9", b, {3051313, 4133},
         {formula({match(2, 1), match(3), si(4)}), formula(c9_nlo), zero()}},
        {"C10", maker<C10>(), "C10", b, {3051313, 4137},
         {formula({match(2, 1), si(4)}), formula({match(6), match(2, 1), si(4), ew_scale()}), formula(c10_nnlo)}},
        {"CP7", maker<CP7>(), "CP7", "BPrimeCoefficients_EW_SCALE", {305, 4322}, {formula(primed), zero(), zero()}},
        {"CP8", maker<CP8>(), "CP8", "BPrimeCoefficients_EW_SCALE", {305, 4321}, {formula(primed), zero(), zero()}},
        // Kaon sector; the NLO X and Y take their scale from the matching scale.
        {"CK9", maker<CK9>(), "CK9", k, {1031313, 4133}, {formula({match(2, 1)}), zero(), zero()}},
        {"CPK9", maker<CPK9>(), "CPK9", k, {1031313, 4233}, {zero(), zero(), zero()}},
        {"CK10", maker<CK10>(), "CK10", k, {1031313, 4137},
         {formula({match(2, 1), si(4)}), formula({match(2, 1), si(4), sm("MASS", 24), ew_scale()}), zero()}},
        {"CPK10", maker<CPK10>(), "CPK10", k, {1031313, 4237}, {zero(), zero(), zero()}},
        {"CKQ1", maker<CKQ1>(), "CKQ1", k, {1031313, 3230}, {zero(), zero(), zero()}},
        {"CKQ2", maker<CKQ2>(), "CKQ2", k, {1031313, 3233}, {zero(), zero(), zero()}},
        {"CPKQ1", maker<CPKQ1>(), "CPKQ1", k, {1031313, 3130}, {zero(), zero(), zero()}},
        {"CPKQ2", maker<CPKQ2>(), "CPKQ2", k, {1031313, 3133}, {zero(), zero(), zero()}},
        {"CK_L", maker<CK_L>(), "CK_L", k, {1031414, 4141},
         {formula({match(2, 1), si(4)}), formula({match(2, 1), si(4), sm("MASS", 24), ew_scale()}), zero()}},
        // Charged currents.
        {"C_V1_bc", maker<C_V1_bc>(), "C_V1_bc", "BcChargedCurrentCoefficients_EW_SCALE", {4051516, 4141},
         {one(), zero(), zero()}},
        {"C_V1_bu", maker<C_V1_bu>(), "C_V1_bu", "BuChargedCurrentCoefficients_EW_SCALE", {4051516, 1},
         {one(), zero(), zero()}},
        {"C_V1_cs", maker<C_V1_cs>(), "C_V1_cs", "DsChargedCurrentCoefficients_EW_SCALE", {4051516, 11},
         {one(), zero(), zero()}},
        {"C_V1_cd", maker<C_V1_cd>(), "C_V1_cd", "DdChargedCurrentCoefficiens_EW_SCALE", {4051516, 111},
         {one(), zero(), zero()}},
        {"C_V1_su", maker<C_V1_su>(), "C_V1_su", "KuChargedCurrentCoefficients_EW_SCALE", {4051516, 1111},
         {one(), zero(), zero()}},
        {"C_V1_du", maker<C_V1_du>(), "C_V1_du", "PIuChargedCurrentCoefficients_EW_SCALE", {4051516, 11111},
         {one(), zero(), zero()}},
    };

    // Scalar coefficients: one object per lepton; the flavour-less ones are
    // the muon's under their own name.
    struct Lepton {
        WCoef cq1, cq2;
        const char *name1, *name2;
        // mass_key is the entry of WPARAM_SI_SM that holds this lepton's mass, and code1 is the
        // first part of the LhaID, which differs between leptons.
        long code1, mass_key;
    };
    // The last line repeats the muon's code 3051313 and mass key 32 under the plain names CQ1 and
    // CQ2, so the four lines give eight rows in all.
    const Lepton leptons[] = {{WCoef::CQ1_E, WCoef::CQ2_E, "CQ1_E", "CQ2_E", 3051111, 31},
                              {WCoef::CQ1_MU, WCoef::CQ2_MU, "CQ1_MU", "CQ2_MU", 3051313, 32},
                              {WCoef::CQ1_TA, WCoef::CQ2_TA, "CQ1_TA", "CQ2_TA", 3051515, 33},
                              {WCoef::CQ1, WCoef::CQ2, "CQ1", "CQ2", 3051313, 32}};
    for (const Lepton& l : leptons) {
        const std::string block = "BScalarCoefficients_EW_SCALE";
        // Of the two scalar coefficients only CQ1 depends on the Higgs mass, through si(1).
        rows.push_back({std::string("CQ1 ") + l.name1, maker<CQ1>(l.cq1), l.name1, block, {l.code1, 3230},
                        {formula({match(2, 1), match(5, 1), si(1), si(l.mass_key), si(4), sm("MASS", 24)}), zero(),
                         zero()}});
        // CQ2 reads the powers of x from their own entries (2, 2) to (2, 4) instead of forming
        // them from (2, 1), so a view that sets x by hand must set the powers as well.
        rows.push_back({std::string("CQ2 ") + l.name2, maker<CQ2>(l.cq2), l.name2, block, {l.code1, 3233},
                        {formula({match(2, 1), match(2, 2), match(2, 3), match(2, 4), match(5, 1), si(l.mass_key),
                                  si(4), sm("MASS", 24)}),
                         zero(), zero()}});
    }

    // Meson mixing: operator 1 of B_d, B_s and K is the top box; the rest 0.
    const std::string mixing = "MesonMixing_EW_SCALE";
    // Each box takes two elements of the top row of the CKM matrix, the ones for the two quarks of
    // the meson: V_td and V_tb for B_d, V_ts and V_tb for B_s, V_td and V_ts for K.
    const Sources box_bd{match(2, 1), sm("SMINPUTS", 2), sm("MASS", 24), sm("VCKM", 2, 0), sm("VCKM", 2, 2)};
    const Sources box_bs{match(2, 1), sm("SMINPUTS", 2), sm("MASS", 24), sm("VCKM", 2, 1), sm("VCKM", 2, 2)};
    const Sources box_sd{match(2, 1), sm("SMINPUTS", 2), sm("MASS", 24), sm("VCKM", 2, 0), sm("VCKM", 2, 1)};
    rows.push_back({"C_mix_bd_1", maker<C_mix_bd_1>(), "C_BD_1", mixing, {1050105, 4141},
                    {formula(box_bd), zero(), zero()}});
    rows.push_back({"C_mix_bs_1", maker<C_mix_bs_1>(), "C_BS_1", mixing, {3050305, 4141},
                    {formula(box_bs), zero(), zero()}});
    rows.push_back({"C_mix_sd_1", maker<C_mix_sd_1>(), "C_SD_1", mixing, {1030103, 4141},
                    {formula(box_sd), zero(), zero()}});
    struct Zero {
        const char* label;
        Make make;
        const char* name;
        long code1, code2;
    };
    // Seven coefficients each for B_d, B_s and K, and eight with code 2040204, where operator 1
    // vanishes as well: 29 rows, which with the three boxes above make the 32 mixing rows.
    const Zero zeros[] = {
        {"C_mix_bd_1_tilde", maker<C_mix_bd_1_tilde>(), "CT_BD_1", 1050105, 4242},
        {"C_mix_bd_2", maker<C_mix_bd_2>(), "C_BD_2", 1050105, 3131},
        {"C_mix_bd_2_tilde", maker<C_mix_bd_2_tilde>(), "CT_BD_2", 1050105, 3232},
        {"C_mix_bd_3", maker<C_mix_bd_3>(), "C_BD_3", 1050105, 7171},
        {"C_mix_bd_3_tilde", maker<C_mix_bd_3_tilde>(), "CT_BD_3", 1050105, 7272},
        {"C_mix_bd_4", maker<C_mix_bd_4>(), "C_BD_4", 1050105, 3132},
        {"C_mix_bd_5", maker<C_mix_bd_5>(), "C_BD_5", 1050105, 7172},
        {"C_mix_bs_1_tilde", maker<C_mix_bs_1_tilde>(), "CT_BS_1", 3050305, 4242},
        {"C_mix_bs_2", maker<C_mix_bs_2>(), "C_BS_2", 3050305, 3131},
        {"C_mix_bs_2_tilde", maker<C_mix_bs_2_tilde>(), "CT_BS_2", 3050305, 3232},
        {"C_mix_bs_3", maker<C_mix_bs_3>(), "C_BS_3", 3050305, 7171},
        {"C_mix_bs_3_tilde", maker<C_mix_bs_3_tilde>(), "CT_BS_3", 3050305, 7272},
        {"C_mix_bs_4", maker<C_mix_bs_4>(), "C_BS_4", 3050305, 3132},
        {"C_mix_bs_5", maker<C_mix_bs_5>(), "C_BS_5", 3050305, 7172},
        {"C_mix_sd_1_tilde", maker<C_mix_sd_1_tilde>(), "CT_SD_1", 1030103, 4242},
        {"C_mix_sd_2", maker<C_mix_sd_2>(), "C_SD_2", 1030103, 3131},
        {"C_mix_sd_2_tilde", maker<C_mix_sd_2_tilde>(), "CT_SD_2", 1030103, 3232},
        {"C_mix_sd_3", maker<C_mix_sd_3>(), "C_SD_3", 1030103, 7171},
        {"C_mix_sd_3_tilde", maker<C_mix_sd_3_tilde>(), "CT_SD_3", 1030103, 7272},
        {"C_mix_sd_4", maker<C_mix_sd_4>(), "C_SD_4", 1030103, 3132},
        {"C_mix_sd_5", maker<C_mix_sd_5>(), "C_SD_5", 1030103, 7172},
        {"C_mix_cu_1", maker<C_mix_cu_1>(), "C_CU_1", 2040204, 4141},
        {"C_mix_cu_1_tilde", maker<C_mix_cu_1_tilde>(), "CT_CU_1", 2040204, 4242},
        {"C_mix_cu_2", maker<C_mix_cu_2>(), "C_CU_2", 2040204, 3131},
        {"C_mix_cu_2_tilde", maker<C_mix_cu_2_tilde>(), "CT_CU_2", 2040204, 3232},
        {"C_mix_cu_3", maker<C_mix_cu_3>(), "C_CU_3", 2040204, 7171},
        {"C_mix_cu_3_tilde", maker<C_mix_cu_3_tilde>(), "CT_CU_3", 2040204, 7272},
        {"C_mix_cu_4", maker<C_mix_cu_4>(), "C_CU_4", 2040204, 3132},
        {"C_mix_cu_5", maker<C_mix_cu_5>(), "C_CU_5", 2040204, 7172},
    };
    for (const Zero& z : zeros) {
        rows.push_back({z.label, z.make, z.name, mixing, {z.code1, z.code2}, {zero(), zero(), zero()}});
    }
    return rows;
}

TEST(StandardModelCoefficients, EveryClassHasItsNameBlockKeysSourcesAndFormulas) {
    // The inner braces keep this an object; with parentheses, View view(Inputs()) would declare a
    // function.
    const View view{Inputs{}};
    const std::vector<ClassRow> rows = class_rows();
    // 10 + 2 + 8 + 9 + 6 + 32 = 67. The count catches a row lost from the table, which the loop
    // below could not notice.
    EXPECT_EQ(rows.size(), 67u) << "10 B, 2 BPrime, 8 scalar objects, 9 kaon, 6 charged-current, 32 mixing";
    for (const ClassRow& row : rows) {
        SCOPED_TRACE(row.label);
        const std::shared_ptr<WilsonCoefficient> c = row.make();
        EXPECT_EQ(c->get_name(), row.name);
        EXPECT_EQ(c->get_storage_block(), row.block);
        EXPECT_EQ(c->get_contribution_type(), ContributionType::SM);
        EXPECT_FALSE(c->is_owned());
        // An assertion rather than an expectation, since the lookups by order below need all three
        // records.
        ASSERT_EQ(c->get_matching().size(), 3u);
        for (int i = 0; i < 3; ++i) {
            const QCDOrder order = kOrders[i];
            SCOPED_TRACE(static_cast<int>(order));
            const MatchingInfo& record = c->get_matching().at(order);
            // The third part is the position in kOrders, 0 for LO to 2 for NNLO, and the fourth is
            // 0 in each Standard-Model record checked here.
            EXPECT_EQ(record.lhaid, (LhaID{row.codes.first, row.codes.second, i, 0}));
            EXPECT_EQ(record.sources, row.orders[i].sources);
            const ParamSrc::Map nothing;
            switch (row.orders[i].kind) {
                case Kind::Zero:
                    // Evaluating on an empty map proves that the formula reads nothing, which a
                    // zero on the full view alone would not show.
                    EXPECT_EQ(record.compute(ParamSrc(nothing, "empty")), scalar_t(0.0, 0.0));
                    EXPECT_EQ(value(*c, order, view), scalar_t(0.0, 0.0));
                    break;
                case Kind::One:
                    EXPECT_EQ(record.compute(ParamSrc(nothing, "empty")), scalar_t(1.0, 0.0));
                    break;
                case Kind::Formula: {
                    // It finds what it declares, and reads every source it
                    // declares: without any one of them it stops.
                    const scalar_t v = value(*c, order, view);
                    EXPECT_TRUE(std::isfinite(v.real()) && std::isfinite(v.imag())) << v;
                    // Together with value(), which supplies the declared sources and nothing else,
                    // this pins the declaration from both sides: an undeclared read fails above,
                    // and a source declared but never read fails here because no error is thrown.
                    for (const ParamId& missing : record.sources) {
                        Sources fewer = record.sources;
                        fewer.erase(missing);
                        const ParamSrc::Map part = view.only(fewer);
                        expect_error_prefix<std::invalid_argument>(
                            [&] { record.compute(ParamSrc(part, "test")); }, "Missing source Parameter '");
                    }
                    break;
                }
            }
        }

        // A clone is an equal, independent copy.
        const std::shared_ptr<WilsonCoefficient> copy = c->clone();
        // Dereferencing gives the dynamic type, so a class whose clone() came from a base class
        // and returned the base type would be caught.
        EXPECT_TRUE(typeid(*copy) == typeid(*c));
        EXPECT_EQ(copy->get_name(), c->get_name());
        EXPECT_EQ(copy->get_storage_block(), c->get_storage_block());
        for (QCDOrder order : kOrders) {
            EXPECT_EQ(copy->get_matching().at(order).lhaid, c->get_matching().at(order).lhaid);
            EXPECT_EQ(copy->get_matching().at(order).sources, c->get_matching().at(order).sources);
            EXPECT_EQ(value(*copy, order, view), value(*c, order, view));
        }
        // The original's value is kept before the copy is altered, so that the last check below
        // can show that the two objects share no record.
        const scalar_t before = value(*c, QCDOrder::LO, view);
        // No row declares MASS 25 as a source, so finding it in the original afterwards could only
        // mean that the patch on the copy had leaked through.
        copy->add_matching_patch(QCDOrder::LO, {sm("MASS", 25)}, [](const ParamSrc&) { return scalar_t(7.0); });
        copy->set_owned(true);
        copy->set_storage_block("elsewhere");
        EXPECT_FALSE(c->is_owned());
        EXPECT_EQ(c->get_storage_block(), row.block);
        EXPECT_EQ(c->get_matching().at(QCDOrder::LO).sources.count(sm("MASS", 25)), 0u);
        EXPECT_EQ(value(*c, QCDOrder::LO, view), before);
    }
}

TEST(StandardModelCoefficients, ScalarConstructorsRefuseOtherCoefficients) {
    for (WCoef other : {WCoef::CQ2_MU, WCoef::CPQ1_MU, WCoef::C7, WCoef::CK10}) {
        // The cast to void makes this an expression. Written as a bare statement, CQ1(other);
        // would declare a new variable called other and never pass the enumerator to the
        // constructor.
        expect_error<std::out_of_range>([&] { (void)CQ1(other); }, "Coefficient is not a CQ1 lepton-specific coefficient");
    }
    for (WCoef other : {WCoef::CQ1_E, WCoef::CPQ2, WCoef::C10, WCoef::C_BD_1}) {
        expect_error<std::out_of_range>([&] { (void)CQ2(other); }, "Coefficient is not a CQ2 lepton-specific coefficient");
    }
}

// ---------------------------------------------------------------------------
// Values the catalogue prints or that follow from it in closed form.

TEST(StandardModelCoefficients, FourQuarkValuesAtTheWMass) {
    Inputs in;
    // This equals the default, but is spelled out because the exact comparisons below depend on
    // it: log(1) is exactly 0, so C1 at NLO, 15 + 6 L, is exactly 15.
    in.mu_w = in.m_w;  // L = 0
    const View view(in);
    const double x = (in.m_t_mu / in.m_w) * (in.m_t_mu / in.m_w);
    EXPECT_EQ(value(C1(), QCDOrder::NLO, view), scalar_t(15.0, 0.0));
    // The empty view is enough because this order is a constant.
    EXPECT_EQ(value(C2(), QCDOrder::LO, View()), scalar_t(1.0, 0.0));
    // 127/18 + (4/3) pi^2, the double the catalogue prints.
    EXPECT_EQ(value(C2(), QCDOrder::NNLO, view), scalar_t(20.215028090341363, 0.0));
    // Ties the printed literal to its formula, 7.0556 + 13.1595 = 20.2150. Neighbouring doubles
    // near 20 lie about 3.6e-15 apart, so the tolerance allows one step of rounding.
    EXPECT_NEAR(20.215028090341363, 127.0L / 18.0L + 4.0L * std::numbers::pi_v<long double> *
                                                         std::numbers::pi_v<long double> / 3.0L,
                4e-15);
    EXPECT_NEAR(real_value(C4(), QCDOrder::NLO, view), E0t(x) - 7.0 / 9.0, 1e-15);
    EXPECT_NEAR(real_value(C1(), QCDOrder::NNLO, view), 7987.0 / 72.0 - T(x) + 17.0 * pi * pi / 3.0, 1e-12);
}

// L carries an imaginary part into the C1 values; C2 at NNLO reads it as a
// real number at the end.
TEST(StandardModelCoefficients, ComplexLogarithmReachesC1) {
    View view{Inputs{}};
    const double eps = 1e-3, L = 0.2;
    // Only this entry is replaced; mu_W and M_W keep their equal values. With L = 0.2 + 0.001i the
    // NLO value is 15 + 6 L = 16.2 + 0.006i, and the imaginary part at NNLO is (6.8 + 79.17) times
    // 0.001, about 0.086.
    view.set(match(3), scalar_t(L, eps));
    const scalar_t nlo = value(C1(), QCDOrder::NLO, view);
    EXPECT_DOUBLE_EQ(nlo.real(), 15.0 + 6.0 * L);
    EXPECT_DOUBLE_EQ(nlo.imag(), 6.0 * eps);
    const scalar_t nnlo = value(C1(), QCDOrder::NNLO, view);
    // 17 (L + i eps)^2 + (475/6)(L + i eps): imaginary part (34 L + 475/6) eps.
    EXPECT_NEAR(nnlo.imag(), (34.0 * L + 475.0 / 6.0) * eps, 1e-13);
    EXPECT_EQ(value(C2(), QCDOrder::NNLO, view).imag(), 0.0);
}

// The scalar coefficients at the inputs where the catalogue prints them to
// three digits: x = 4 (x^2 ... x^4 stored as 16, 64, 256), x_H = 2, s = 1/4,
// m_b = 3, m_l = 0.1, M_W = 80.
TEST(StandardModelCoefficients, ScalarCoefficientsAtThePrintedPoint) {
    // Starts empty, so the entries set below are the complete input of both scalar formulas.
    View view;
    view.set(match(2, 1), 4.0);
    view.set(match(2, 2), 16.0);
    view.set(match(2, 3), 64.0);
    view.set(match(2, 4), 256.0);
    view.set(match(5, 1), 3.0);
    view.set(si(1), 2.0);
    view.set(si(4), 0.25);
    // The electron mass is the muon's divided by 200 and the tau mass is 17 times the muon's,
    // round factors that the linearity checks at the end use directly.
    view.set(si(31), 0.1 / 200.0);
    view.set(si(32), 0.1);
    view.set(si(33), 0.1 * 17.0);
    view.set(sm("MASS", 24), 80.0);

    // F0SP(4) = (1/2 - (8/3) ln 4) / 72, printed as -4.44e-2.
    EXPECT_NEAR(F0SP(4.0), (0.5 - (8.0 / 3.0) * std::log(4.0)) / 72.0, 1e-16);
    // The tolerance is half a unit of the third printed digit; the comparisons with the printed
    // CQ1 and CQ2 below use the same rule.
    EXPECT_NEAR(F0SP(4.0), -4.44e-2, 0.005e-2);

    const double cq1 = real_value(CQ1(WCoef::CQ1_MU), QCDOrder::LO, view);
    const double cq2 = real_value(CQ2(WCoef::CQ2_MU), QCDOrder::LO, view);
    EXPECT_NEAR(cq1, -1.79e-4, 0.005e-4);
    EXPECT_NEAR(cq2, 2.92e-4, 0.005e-4);

    // The same by hand: the brackets at x = 4 times m_b m_l / (M_W^2 s).
    const double P = 3.0 * 0.1 / (80.0 * 80.0) / 0.25;
    const double l4 = std::log(4.0);
    const double bracket1 = 4.0 * F0SP(4.0) - 12.0 / 16.0 - 8.0 / 108.0 + 22.0 / (24.0 * 27.0) * l4;
    // The polynomials are written with x = 4 already put in, so 256, 64 and 16 are its fourth,
    // third and second powers. The logarithmic part is 2326/81 ln 4 = 39.81 and the rest 1020/162
    // = 6.30, together 46.1.
    const double A = (17.0 * 256 - 34.0 * 64 + 4.0 * 16 + 23.0 * 4 - 6.0) / 81.0 * l4 +
                     4.0 * (36.0 * 64 - 203.0 * 16 + 352.0 * 4 - 209.0) / 6.0 / 27.0;
    const double B = (24.0 * 256 - 33.0 * 64 - 45.0 * 16 + 50.0 * 4 - 8.0) / 81.0 * l4 +
                     4.0 * (274.0 * 4 + 18.0 * 64 - 139.0 * 16 - 129.0) / 2.0 / 27.0;
    EXPECT_NEAR(bracket1, -0.955, 0.0005);
    EXPECT_NEAR(A, 46.1, 0.05);
    EXPECT_NEAR(B, 52.2, 0.05);
    EXPECT_NEAR(cq1, bracket1 * P, 1e-15);
    // In numbers, 46.1/24 - 52.2 * 0.25/36 = 1.921 - 0.363 = 1.558, and 1.558 * 1.875e-4 =
    // 2.92e-4, the printed value.
    EXPECT_NEAR(cq2, (A / 24.0 - B * 0.25 / 36.0) * P, 1e-15);

    // Linear in the lepton mass; the flavour-less objects are the muon's.
    EXPECT_NEAR(real_value(CQ1(WCoef::CQ1_E), QCDOrder::LO, view), cq1 / 200.0, 1e-19);
    EXPECT_NEAR(real_value(CQ2(WCoef::CQ2_TA), QCDOrder::LO, view), cq2 * 17.0, 1e-17);
    // Exact equality is right here because both objects read the same mass entry, 32, and run the
    // same formula.
    EXPECT_EQ(real_value(CQ1(WCoef::CQ1), QCDOrder::LO, view), cq1);
    const ParamSrc::Map all = view.params;
    // Checks that the static function's default mass key is the muon's. It is called directly, on
    // the whole map and not on the part a record declares.
    EXPECT_EQ(CQ1::compute_LO(ParamSrc(all, "test")), CQ1::compute_LO(ParamSrc(all, "test"), 32));
    EXPECT_EQ(CQ2::compute_LO(ParamSrc(all, "test")), CQ2::compute_LO(ParamSrc(all, "test"), 32));
}

TEST(StandardModelCoefficients, KaonValuesAtXFourAndQuarterSine) {
    View view;
    view.set(match(2, 1), 4.0);
    view.set(si(4), 0.25);
    // The expected numbers are -(8/3) ln 4 = -3.697 and 4 + (4/3) ln 4 = 5.848, with s = 1/4
    // already divided out.
    EXPECT_NEAR(real_value(CK10(), QCDOrder::LO, view), -(8.0 / 3.0) * std::log(4.0), 1e-14);
    EXPECT_NEAR(real_value(CK_L(), QCDOrder::LO, view), 4.0 + (4.0 / 3.0) * std::log(4.0), 1e-14);

    // With mu_W = M_W the scale terms vanish: the NLO values depend on x and s only.
    std::vector<double> nlo10, nlol;
    // M_W and mu_W move together, so their ratio stays 1 while their size changes; a formula that
    // used either mass on its own would give different results in the three passes.
    for (double m : {70.0, 80.0, 95.0}) {
        view.set(sm("MASS", 24), m);
        view.set(ew_scale(), m);
        nlo10.push_back(real_value(CK10(), QCDOrder::NLO, view));
        nlol.push_back(real_value(CK_L(), QCDOrder::NLO, view));
    }
    for (int i = 1; i < 3; ++i) {
        EXPECT_NEAR(nlo10[i], nlo10[0], 1e-14 * std::fabs(nlo10[0]));
        EXPECT_NEAR(nlol[i], nlol[0], 1e-14 * std::fabs(nlol[0]));
    }
    // The first element was computed at 70 GeV and is compared with Y1 at 80 GeV, which is allowed
    // only because the loop above has shown that the common scale drops out. CK10 is -Y/s and CK_L
    // is +X/s.
    EXPECT_NEAR(nlo10[0], -Y1(4.0, 80.0, 80.0) / 0.25, 1e-13);
    EXPECT_NEAR(nlol[0], X1(4.0, 80.0, 80.0) / 0.25, 1e-13);

    // CK9 keeps the gluon-dipole value; the primed and scalar ones vanish at
    // every order, so K -> l l reads CK10 alone.
    EXPECT_EQ(real_value(CK9(), QCDOrder::LO, view), real_value(C8(), QCDOrder::LO, view));
    EXPECT_NEAR(real_value(CK9(), QCDOrder::LO, view), -F0t(4.0) / 2.0 - 1.0 / 3.0, 1e-15);
}

// The kaon NLO functions take x_t at mu_W, so their scale term must too:
// then CK10 is C10 of group B at LO and NLO, for any matching scale.
TEST(StandardModelCoefficients, KaonAxialCoefficientEqualsC10) {
    // The scales cover M_W itself, where the scale terms vanish, twice M_W, a point between, and
    // one below M_W, where the logarithm changes sign.
    for (double mu : {80.379, 120.0, 160.758, 60.0}) {
        for (double m_t : {150.0, 168.3, 175.0}) {
            Inputs in;
            in.mu_w = mu;
            in.m_t_mu = m_t;
            const View view(in);
            for (QCDOrder order : {QCDOrder::LO, QCDOrder::NLO}) {
                const double c10 = real_value(C10(), order, view);
                // Relative for values above 1 in size and absolute below, so a small coefficient
                // does not demand more digits than the arithmetic gives.
                EXPECT_NEAR(real_value(CK10(), order, view), c10, 1e-12 * std::max(1.0, std::fabs(c10)))
                    << "mu_W " << mu << ", m_t " << m_t << ", order " << static_cast<int>(order);
            }
        }
    }
}

TEST(StandardModelCoefficients, DipoleValuesAtTheScalesOfTheFits) {
    Inputs in;
    in.mu_w = in.m_w;          // L = L_W = 0
    // The View constructor derives x from the same mass, so x would become exactly 1, where the
    // brackets with powers of x - 1 in the denominator cannot be evaluated. That is why match(2,
    // 1) is replaced after construction.
    in.m_t_mu = in.mu_w;       // L_t = 0
    in.m_t_mw = 171.0;
    in.m_t_mt = 163.0;
    View view(in);
    view.set(match(2, 1), 4.5);  // x_t apart from the m_t(mu_W) in L_t
    // Formed in the same way as the constructor forms entries 7 and 8, so the arguments of the
    // fits agree to the last bit and the comparisons for C7 and C8 can be exact. The values are
    // about 4.53 and 4.11.
    const double x7 = (171.0 / in.m_w) * (171.0 / in.m_w), x8 = (163.0 / in.m_w) * (163.0 / in.m_w);
    EXPECT_EQ(real_value(C7(), QCDOrder::NNLO, view), C7t2mt(x8) - C7c2MW(x7));
    EXPECT_EQ(real_value(C8(), QCDOrder::NNLO, view), C8t2mt(x8) - C8c2MW(x7));
    const double s = in.s;
    EXPECT_NEAR(real_value(C10(), QCDOrder::NNLO, view),
                -(2.0 / s) * (C10Wt2mt(x8) - C10Wc2MW(x7) + C10Zt2mt(x8) + C10Z2tri(x8)), 1e-13);

    // With L = 0 the NLO dipoles are the plain coefficients; their effective
    // combinations with the NLO C4, as the running forms them, are the
    // published effective matching -A1t/2 + 713/243 - (4/9)(E0t - 7/9) and
    // -F1t/2 + 91/324 - (1/6)(E0t - 7/9) (Bobeth, Misiak, Urban 2000).
    Inputs at_mw;
    at_mw.mu_w = at_mw.m_w;
    const View v2(at_mw);
    const double x = (at_mw.m_t_mu / at_mw.m_w) * (at_mw.m_t_mu / at_mw.m_w);
    // Unlike above, the top mass keeps its default of 168.3, so this logarithm is 2
    // ln(80.379/168.3), about -1.48, and the L_t terms of A1t, F1t, B1t and C1t take part.
    const double L_t = std::log((at_mw.mu_w * at_mw.mu_w) / (at_mw.m_t_mu * at_mw.m_t_mu));
    EXPECT_NEAR(real_value(C7(), QCDOrder::NLO, v2), -A1t(x, L_t) / 2 + 713.0 / 243, 1e-13);
    EXPECT_NEAR(real_value(C8(), QCDOrder::NLO, v2), -F1t(x, L_t) / 2 + 91.0 / 324, 1e-13);
    const double c4 = real_value(C4(), QCDOrder::NLO, v2);
    EXPECT_NEAR(real_value(C7(), QCDOrder::NLO, v2) - (4.0 / 9) * c4,
                -A1t(x, L_t) / 2 + 713.0 / 243 - (4.0 / 9) * (E0t(x) - 7.0 / 9), 1e-13);
    EXPECT_NEAR(real_value(C8(), QCDOrder::NLO, v2) - (1.0 / 6) * c4,
                -F1t(x, L_t) / 2 + 91.0 / 324 - (1.0 / 6) * (E0t(x) - 7.0 / 9), 1e-13);
    EXPECT_NEAR(real_value(C10(), QCDOrder::NLO, v2), (B1t(x, L_t) - C1t(x, L_t) - 1.0) / s, 1e-13);
}

// The C10 NNLO brackets grouped by fit (as computed) and summed over both
// fits (as written alongside): the two must agree.
TEST(StandardModelCoefficients, BothGroupingsOfTheC10BracketAgree) {
    // The lightest mass gives x = (110/80.379)^2, about 1.87, so the grid stays clear of x = 1,
    // where the powers of u in the denominators below vanish.
    for (double m_t : {110.0, 168.3, 240.0}) {
        for (double mu : {60.0, 80.379, 175.0}) {
            Inputs in;
            in.mu_w = mu;
            in.m_t_mu = m_t;
            in.m_t_mw = 171.0;
            const View view(in);
            const double x = (m_t / in.m_w) * (m_t / in.m_w);
            const double x7 = (171.0 / in.m_w) * (171.0 / in.m_w), x8 = (in.m_t_mt / in.m_w) * (in.m_t_mt / in.m_w);
            const double Lt = std::log(mu * mu / (m_t * m_t)), LW = std::log(mu * mu / (in.m_w * in.m_w));
            const double u = x - 1, l = std::log(x), li = Li2(1 - 1 / x);
            // Factor of the single logarithm L_t, the sum of what the two fits contribute; sum2 is
            // the factor of L_t squared.
            const double sum1 = (475 * std::pow(x, 4) - 582 * std::pow(x, 3) - 1449 * x * x - 2038 * x + 138) /
                                    (36 * std::pow(u, 3)) +
                                (-47 * std::pow(x, 4) + 25 * std::pow(x, 3) + 456 * x * x + 142 * x) /
                                    (6 * std::pow(u, 4)) * l +
                                (-47 * std::pow(x, 4) + 95 * std::pow(x, 3) + 2 * x * x + 94 * x) /
                                    (6 * std::pow(u, 3)) * li;
            const double sum2 = (49 * std::pow(x, 4) - 72 * std::pow(x, 3) - 213 * x * x - 196 * x) /
                                    (12 * std::pow(u, 3)) +
                                (-std::pow(x, 3) + 73 * x * x) / (2 * std::pow(u, 4)) * l;
            const double expected = -(2 / in.s) * (C10Wt2mt(x8) - C10Wc2MW(x7) + (23.0 / 6) * LW + C10Zt2mt(x8) +
                                                   C10Z2tri(x8) + Lt * sum1 + Lt * Lt * sum2);
            EXPECT_NEAR(real_value(C10(), QCDOrder::NNLO, view), expected, 1e-12 * (1 + std::fabs(expected)))
                << "m_t " << m_t << ", mu_W " << mu;
        }
    }
}

// The rows of a comma-separated table of data/, without its comment lines
// and its header; every row must have `fields` fields.
std::vector<std::vector<std::string>> read_table(const std::string& name, std::size_t fields) {
    const std::string path = std::string(TOLVARIN_TEST_DATA_DIR) + "/" + name;
    std::ifstream file(path);
    // A file that cannot be opened is reported here and gives an empty result; the callers then
    // stop at their own check of the number of rows or brackets.
    EXPECT_TRUE(file) << "cannot open " << path;
    std::vector<std::vector<std::string>> rows;
    std::string line;
    bool header = true;
    while (std::getline(file, line)) {
        // Blank and comment lines are skipped before the header is looked for, so the first line
        // left is taken as the header wherever it stands.
        if (line.empty() || line[0] == '#') continue;
        if (header) {
            header = false;
            continue;
        }
        std::vector<std::string> f;
        std::stringstream stream(line);
        // A plain split without quoting. An empty field at the end of a line is not produced, so
        // such a line comes out one field short and is reported below.
        for (std::string field; std::getline(stream, field, ',');) f.push_back(field);
        EXPECT_EQ(f.size(), fields) << path << ": " << line;
        // A row of the wrong length is left out after being reported, so callers can index up to
        // the expected number of fields.
        if (f.size() == fields) rows.push_back(std::move(f));
    }
    return rows;
}

// data/sm_nnlo_brackets.csv: the factors of L_t and L_t^2 of the NNLO C7,
// C8 and C10, from a second transcription evaluated with mpmath.
struct BracketRow {
    std::string bracket;
    // The tolerance is relative: the test multiplies it by the size of the bracket's value.
    double x, value, tolerance;
};
std::map<std::string, std::map<double, BracketRow>> read_brackets() {
    std::map<std::string, std::map<double, BracketRow>> rows;
    for (const auto& f : read_table("sm_nnlo_brackets.csv", 4)) {
        BracketRow row{f[0], std::stod(f[1]), std::stod(f[2]), std::stod(f[3])};
        // Keyed by the parsed double, so an x has to parse to the same number under each bracket
        // name for the lookups across brackets to succeed. A repeated pair of name and x would
        // replace the earlier row.
        rows[row.bracket][row.x] = row;
    }
    return rows;
}

// Each NNLO value is its fits and L_W terms plus L_t B1 + L_t^2 B2; two
// values of L_t and one of L_W separate the brackets from the rest.
TEST(StandardModelCoefficients, NNLOBracketsAgreeWithASecondTranscription) {
    const auto table = read_brackets();
    // R1 and R2 belong to C7, S1 and S2 to C8, and U1, U2, V1 and V2 to C10; the digit is the
    // power of L_t the bracket multiplies.
    ASSERT_EQ(table.size(), 8u);
    const double m_w = 80.0;
    for (const auto& [x, r1] : table.at("R1")) {
        SCOPED_TRACE(x);
        // These arguments reach only the fits, and the same fits are subtracted again below, so
        // the result does not depend on the numbers chosen.
        const double x7 = 4.4, x8 = 4.1;
        const double L_W = 0.3;
        // Inverts L_W = log(mu^2/M_W^2): 80 * exp(0.15) is about 92.95.
        const double mu = m_w * std::exp(L_W / 2);
        for (double L_t : {0.8, -0.5}) {
            View view;
            view.set(match(2, 1), x);
            view.set(match(7), x7);
            view.set(match(8), x8);
            view.set(sm("MASS", 24), m_w);
            view.set(si(4), 0.23);
            // mu_W fixes L_W; the top mass in L_t is set apart from x.
            view.set(ew_scale(), mu);
            // Inverts L_t = log(mu^2/m_t^2): for L_t = 0.8 the top mass is 92.95 * exp(-0.4),
            // about 62.3. It deliberately does not match x, so that L_t can be varied with the
            // bracket's argument held fixed.
            view.set(match(6), mu * std::exp(-L_t / 2));
            struct Case {
                const char* name;
                double computed, fits_and_lw;
                const char *b1, *b2;
            };
            const Case cases[] = {
                {"C7", real_value(C7(), QCDOrder::NNLO, view),
                 C7t2mt(x8) - C7c2MW(x7) - (13763.0 / 2187) * L_W - (814.0 / 729) * L_W * L_W, "R1", "R2"},
                {"C8", real_value(C8(), QCDOrder::NNLO, view),
                 C8t2mt(x8) - C8c2MW(x7) - (16607.0 / 5832) * L_W - (397.0 / 486) * L_W * L_W, "S1", "S2"},
            };
            for (const Case& c : cases) {
                const BracketRow& b1 = table.at(c.b1).at(x);
                const BracketRow& b2 = table.at(c.b2).at(x);
                const double logs = L_t * b1.value + L_t * L_t * b2.value;
                // Each bracket's relative tolerance is scaled by the size of its own term; the
                // comparison adds a little for the rounding left when the larger fit part is
                // subtracted.
                const double tol = std::fabs(L_t * b1.value) * b1.tolerance + L_t * L_t * std::fabs(b2.value) * b2.tolerance;
                EXPECT_NEAR(c.computed - c.fits_and_lw, logs, tol + 1e-13 * std::fabs(c.fits_and_lw))
                    << c.name << " at L_t " << L_t;
            }
            // C10: both brackets together, -(2/s)(fits + 23/6 L_W + L_t(U1 + V1) + L_t^2(U2 + V2)).
            const double s = 0.23;
            // C10 needs no squared L_W term, unlike C7 and C8 above.
            const double fits = C10Wt2mt(x8) - C10Wc2MW(x7) + (23.0 / 6) * L_W + C10Zt2mt(x8) + C10Z2tri(x8);
            const BracketRow &u1 = table.at("U1").at(x), &u2 = table.at("U2").at(x);
            const BracketRow &v1 = table.at("V1").at(x), &v2 = table.at("V2").at(x);
            const double logs = L_t * (u1.value + v1.value) + L_t * L_t * (u2.value + v2.value);
            const double tol = std::fabs(L_t) * (std::fabs(u1.value) * u1.tolerance + std::fabs(v1.value) * v1.tolerance) +
                               L_t * L_t * (std::fabs(u2.value) * u2.tolerance + std::fabs(v2.value) * v2.tolerance);
            // Undoes the overall factor -2/s, so that what remains after the fits is compared
            // directly with the logarithmic terms.
            EXPECT_NEAR(-real_value(C10(), QCDOrder::NNLO, view) * s / 2 - fits, logs, tol + 1e-13 * std::fabs(fits))
                << "C10 at L_t " << L_t;
        }
    }
}

// data/group_b_matching_values.csv: every LO and NLO formula of group B (the
// dipoles in their effective combination) and the NNLO ones of C1 to C6 (those of C7, C8 and C10 are checked through
// their brackets above), from a second transcription evaluated with mpmath.
// The inputs keep L (its own entry) apart from L_t (formed from mu_W and
// m_t(mu_W)), so that a logarithm taken from the wrong entry shows.
TEST(StandardModelCoefficients, GroupBFormulasAgreeWithASecondTranscription) {
    const std::map<std::string, Make> classes = {
        {"C1", maker<C1>()}, {"C2", maker<C2>()}, {"C3", maker<C3>()}, {"C4", maker<C4>()},  {"C5", maker<C5>()},
        {"C6", maker<C6>()}, {"C7", maker<C7>()}, {"C8", maker<C8>()}, {"C9", maker<C9>()}, {"C10", maker<C10>()}};
    const std::map<std::string, QCDOrder> orders = {
        {"LO", QCDOrder::LO}, {"NLO", QCDOrder::NLO}, {"NNLO", QCDOrder::NNLO}};
    const auto rows = read_table("group_b_matching_values.csv", 8);
    ASSERT_EQ(rows.size(), 64u) << "16 formulas at 4 points";
    for (const auto& f : rows) {
        // The columns are coefficient, order, x, L, m_t, mu_W, s and the expected value; a field
        // that is not a number makes std::stod throw and ends the test.
        const double x = std::stod(f[2]), L = std::stod(f[3]), m_t = std::stod(f[4]), mu_w = std::stod(f[5]);
        const double s = std::stod(f[6]), expected = std::stod(f[7]);
        // Built empty, with only the five quantities the table lists, so a formula that came to
        // read another entry would stop with an error.
        View view;
        view.set(match(2, 1), x);
        view.set(match(3), L);
        view.set(match(6), m_t);
        view.set(ew_scale(), mu_w);
        view.set(si(4), s);
        double got = real_value(*classes.at(f[0])(), orders.at(f[1]), view);
        // The table holds the published effective NLO dipoles; the classes
        // hold the plain coefficients, whose effective combination with the
        // NLO C4 (the only penguin at NLO) the running forms.
        const std::map<std::string, double> c4_weight = {{"C7", -4.0 / 9.0}, {"C8", -1.0 / 6.0}};
        if (f[1] == "NLO" && c4_weight.count(f[0])) {
            // The table's value is C7 - (4/9) C4 or C8 - (1/6) C4, so C4 is evaluated on the same
            // view and added with its negative weight before comparing.
            got += c4_weight.at(f[0]) * real_value(C4(), QCDOrder::NLO, view);
        }
        EXPECT_NEAR(got, expected, 1e-12 * (1.0 + std::fabs(expected)))
            << f[0] << " " << f[1] << " at x " << x << ", L " << L << ", m_t " << m_t << ", mu_W " << mu_w;
    }
}

// ---------------------------------------------------------------------------

TEST(StandardModelCoefficients, PrimedDipolesScaleTheLeadingOrderByTheStrangeMass) {
    Inputs in;
    View view(in);
    const double c7 = real_value(C7(), QCDOrder::LO, view), c8 = real_value(C8(), QCDOrder::LO, view);
    EXPECT_NEAR(real_value(CP7(), QCDOrder::LO, view), in.m_s / in.m_b * c7, 1e-16);
    EXPECT_NEAR(real_value(CP8(), QCDOrder::LO, view), in.m_s / in.m_b * c8, 1e-16);

    // With m_s equal to m_b the ratio is exactly 1, and doubling it is exact in binary arithmetic,
    // so these checks need no tolerance.
    view.set(sm("MASS_EW_SCALE", 3), in.m_b);
    EXPECT_EQ(real_value(CP7(), QCDOrder::LO, view), c7);
    EXPECT_EQ(real_value(CP8(), QCDOrder::LO, view), c8);
    view.set(sm("MASS_EW_SCALE", 3), 2 * in.m_b);
    EXPECT_EQ(real_value(CP7(), QCDOrder::LO, view), 2 * c7);
    view.set(sm("MASS_EW_SCALE", 3), 0.0);
    // Uses value() so that the imaginary part of the zero is compared as well.
    EXPECT_EQ(value(CP7(), QCDOrder::LO, view), scalar_t(0.0, 0.0));
    EXPECT_EQ(value(CP8(), QCDOrder::LO, view), scalar_t(0.0, 0.0));
}

// The top boxes of meson mixing and their CKM phases.
TEST(StandardModelCoefficients, MixingBoxesFollowTheirCkmPhases) {
    Inputs in;
    const double x = (in.m_t_mu / in.m_w) * (in.m_t_mu / in.m_w);
    const double S = S0(x);
    // The factor G_F M_W/(2 pi), about 1.49e-4; it is squared together with the CKM product in
    // each box.
    const double a = in.g_f * in.m_w / (2 * pi);
    // Keeps the complex value, since real_value() would report a failure for the phase of the B
    // mixing boxes.
    auto mix = [](const WilsonCoefficient& c, const View& v) { return std::complex<double>(value(c, QCDOrder::LO, v)); };

    // Real CKM elements: (G_F M_W V_td V_tb / 2 pi)^2 S0.
    {
        Inputs real_in = in;
        real_in.v_td = {0.0086, 0.0};
        real_in.v_tb = {0.999, 0.0};
        const std::complex<double> bd = mix(C_mix_bd_1(), View(real_in));
        EXPECT_NEAR(bd.real(), std::pow(a * 0.0086 * 0.999, 2) * S, 1e-14 * std::fabs(bd.real()));
        EXPECT_EQ(bd.imag(), 0.0);
    }

    const View view(in);
    const std::complex<double> bd = mix(C_mix_bd_1(), view), sd = mix(C_mix_sd_1(), view);
    EXPECT_NEAR(std::arg(bd), std::arg(std::pow(std::conj(in.v_td) * in.v_tb, 2)), 1e-12);
    // Exactly zero even though V_td and V_ts are complex, because the kaon box squares the modulus
    // of the CKM product where the B boxes square the product itself.
    EXPECT_EQ(sd.imag(), 0.0);
    EXPECT_NEAR(sd.real(), std::pow(a * std::abs(std::conj(in.v_td) * in.v_ts), 2) * S, 1e-14 * sd.real());

    // A phase on V_td turns C_BD_1 by -2 phi and leaves C_SD_1 alone.
    const double phi = 0.4;
    View turned(in);
    turned.set(sm("VCKM", 2, 0), in.v_td * std::polar(1.0, phi));
    const std::complex<double> bd_turned = mix(C_mix_bd_1(), turned);
    // V_td enters conjugated and squared, so 0.4 on V_td becomes -0.8 on the coefficient. The
    // remainder modulo 2 pi keeps the check valid if one of the two arguments wraps around at pi.
    EXPECT_NEAR(std::remainder(std::arg(bd_turned) - std::arg(bd) + 2 * phi, 2 * pi), 0.0, 1e-12);
    EXPECT_NEAR(std::abs(bd_turned), std::abs(bd), 1e-14 * std::abs(bd));
    EXPECT_NEAR(mix(C_mix_sd_1(), turned).real(), sd.real(), 1e-15 * sd.real());

    // A purely imaginary V_td: the complex square is negative, the modulus not.
    View imaginary(in);
    imaginary.set(sm("VCKM", 2, 0), std::complex<double>(0.0, 0.0086));
    imaginary.set(sm("VCKM", 2, 2), std::complex<double>(0.999, 0.0));
    // Dividing by S leaves the CKM and coupling factor, here (-0.0086i * 0.999)^2 times a^2, which
    // is real and negative. The tolerance on the imaginary part is absolute because its expected
    // value is zero.
    const std::complex<double> bd_i = mix(C_mix_bd_1(), imaginary) / S;
    EXPECT_LT(bd_i.real(), 0.0);
    EXPECT_NEAR(bd_i.imag(), 0.0, 1e-20);
    EXPECT_GT(mix(C_mix_sd_1(), imaginary).real() / S, 0.0);

    // B_d and B_s differ only by V_td against V_ts.
    View same(in);
    // Giving V_ts the value of V_td makes the inputs of the two boxes identical, so the results
    // have to agree exactly.
    same.set(sm("VCKM", 2, 1), in.v_td);
    EXPECT_EQ(mix(C_mix_bd_1(), same), mix(C_mix_bs_1(), same));

    View no_fermi(in);
    no_fermi.set(sm("SMINPUTS", 2), 0.0);
    // The boxes are proportional to G_F squared, so a zero coupling has to give exactly zero in
    // each of the three, whatever the CKM elements are.
    for (const std::shared_ptr<WilsonCoefficient>& c : std::vector<std::shared_ptr<WilsonCoefficient>>{
             std::make_shared<C_mix_bd_1>(), std::make_shared<C_mix_bs_1>(), std::make_shared<C_mix_sd_1>()}) {
        EXPECT_EQ(std::abs(mix(*c, no_fermi)), 0.0) << c->get_name();
    }
}

}  // namespace standard_model_coefficients_test
