/*
 * Supplies the charged-Higgs and neutral-Higgs terms of the two-Higgs-doublet model to the b -> s
 * coefficients at the matching scale. Most constructors bind, per QCD order, a set of parameter
 * ids to a static compute function that fetches its numbers from the ParamSrc it is given and
 * combines them with loop functions. The set and the function must be changed together, since the
 * set declares what the function reads. The primed dipoles scale the unprimed results and CP9
 * builds on CP10, so their sets also cover the inputs of the function they call. The scalar
 * coefficients additionally carry a lepton choice, fixed at construction. The only shared state is
 * a constant table of ids.
 */
#include "PhysicalModel/domain/WCoef/BSM/BWilsonTHDM.h"

#include "Common/Logger.h"
#include "Common/Mapper/WCoefMapper.h"
#include "PhysicalModel/domain/LoopFunctions/ChargedHiggsLoopFunctions.h"
#include "PhysicalModel/domain/LoopFunctions/SusyLoopFunctions.h"

#include <cmath>
#include <stdexcept>

// The entries of the Wilson input blocks are declared without a type (the
// composer files them under WILSON) or typed WILSON where the primed
// coefficients read them; spectrum entries carry their own type.
namespace bwilson_thdm {

ParamId untyped(const char* block, long entry) { return ParamId(BlockName(block), LhaID{entry}); }
// The two-number key addresses a matrix-like entry such as WPARAM_MATCH_SM (2, 1), a different id
// from the single-number entry 2 of the same block.
ParamId untyped(const char* block, long entry, long sub) { return ParamId(BlockName(block), LhaID{entry, sub}); }
ParamId wilson(const char* block, long entry) { return ParamId(ParameterType::WILSON, BlockName(block), LhaID{entry}); }
ParamId wilson(const char* block, long entry, long sub) {
    return ParamId(ParameterType::WILSON, BlockName(block), LhaID{entry, sub});
}
// The type is part of the id because both spectra use a block called MASS: entry 24 is read as SM,
// entry 37 as BSM.
ParamId sm(const char* block, long entry) { return ParamId(ParameterType::SM, BlockName(block), LhaID{entry}); }
ParamId bsm(const char* block, long entry) { return ParamId(ParameterType::BSM, BlockName(block), LhaID{entry}); }

// Every input's identifier as the compute functions read it, made once (a
// read is then one hash look-up, not the building of a block name).
struct InputIds {
    // These ids are typed WILSON even though several source sets below declare the same block and
    // entry untyped. A change of block or entry number has to be made both here and in each set
    // that lists it.
    ParamId a_u = wilson("WPARAM_SI_BSM", 7), a_d = wilson("WPARAM_SI_BSM", 8);
    ParamId x_h = wilson("WPARAM_SI_BSM", 1), x_hc = wilson("WPARAM_SI_BSM", 2);
    ParamId x_H = wilson("WPARAM_SI_BSM", 3), x_A = wilson("WPARAM_SI_BSM", 4);
    ParamId beta = wilson("WPARAM_SI_BSM", 6), alpha = wilson("WPARAM_SI_BSM", 9);
    ParamId y = wilson("WPARAM_MATCH_BSM", 1), mu_w = wilson("EW_SCALE", 1);
    ParamId x_t = wilson("WPARAM_MATCH_SM", 2, 1), m_b_mu = wilson("WPARAM_MATCH_SM", 5, 1);
    ParamId m_t = wilson("WPARAM_MATCH_SM", 6), s_w2 = wilson("WPARAM_SI_SM", 4);
    ParamId m_l = wilson("WPARAM_SI_SM", 3);
    // m_s(mu_W), at the scale of m_b(mu_W): the primed coefficients carry
    // the strange Yukawa coupling beside the bottom one.
    ParamId m_s = sm("MASS_EW_SCALE", 3), m_w = sm("MASS", 24);
    ParamId m_h = bsm("MASS", 37), tan_beta = bsm("MINPAR", 3);
    // WPARAM_SI_SM 31-33 and WPARAM_SI_BSM 101-103: the three leptons.
    ParamId lepton_mass[3] = {wilson("WPARAM_SI_SM", 31), wilson("WPARAM_SI_SM", 32), wilson("WPARAM_SI_SM", 33)};
    ParamId lepton_coupling[3] = {wilson("WPARAM_SI_BSM", 101), wilson("WPARAM_SI_BSM", 102),
                                  wilson("WPARAM_SI_BSM", 103)};
};
const InputIds& ids() {
    // A function-local static is built on the first call, and the language guarantees that
    // concurrent first calls construct it once. It also avoids depending on the initialisation
    // order of other translation units.
    static const InputIds instance;
    return instance;
}

// Formulas work in plain double from here on; the scalar lambdas further down convert back to
// scalar_t when they return.
double read(const ParamSrc& src, const ParamId& id) { return static_cast<double>(src.get_val(id)); }

// A WILSON entry of `block` whose key is one of the three leptons' (first,
// first + 1, first + 2) from the table; any other key is built.
double lepton_entry(const ParamSrc& src, const char* block, int key, int first, const ParamId (&table)[3]) {
    // The range test keeps the index within the three table slots. With first = 101, key 102 takes
    // table[1], while key 104 falls through to the built id.
    if (key >= first && key < first + 3) {
        return read(src, table[key - first]);
    }
    return src.get_val(ParameterType::WILSON, block, key);
}

double coupling_up(const ParamSrc& src) { return read(src, ids().a_u); }
double coupling_down(const ParamSrc& src) { return read(src, ids().a_d); }
double y_top(const ParamSrc& src) { return read(src, ids().y); }
double mu_w(const ParamSrc& src) { return read(src, ids().mu_w); }
double charged_higgs_mass(const ParamSrc& src) { return read(src, ids().m_h); }
double x_t(const ParamSrc& src) { return read(src, ids().x_t); }
double m_b_at_mu_w(const ParamSrc& src) { return read(src, ids().m_b_mu); }
double sin2_w(const ParamSrc& src) { return read(src, ids().s_w2); }
double top_mass(const ParamSrc& src) { return read(src, ids().m_t); }
double strange_mass(const ParamSrc& src) { return read(src, ids().m_s); }
double w_mass(const ParamSrc& src) { return read(src, ids().m_w); }

// ln((mu / m)^2), the square of the quotient taken first.
double log_squared_ratio(double mu, double m) {
    // Squaring removes the sign of either argument, so the logarithm depends on magnitudes only.
    // For mu = 80 and m = 400 the quotient is 0.2, its square 0.04 and the result about -3.22.
    // Both arguments must be nonzero for a finite result.
    const double q = mu / m;
    return std::log(q * q);
}

// A_u, y, mu_W and M_H+: what every NNLO four-quark formula reads.
std::unordered_set<ParamId> four_quark_sources() {
    return {untyped("WPARAM_SI_BSM", 7), untyped("WPARAM_MATCH_BSM", 1), untyped("EW_SCALE", 1), bsm("MASS", 37)};
}

// L_H is ln(M_H+^2/mu_W^2), the inverse of the dipoles' logarithm: Delta3H
// and Delta4H are the slopes in this one. Only so does the mu_W dependence of
// the NNLO C3 ... C6 follow from the NLO C4 = EH as the one-loop mixing
// demands (d C3/d ln mu = -(40/9) C4, d C4/d ln mu = (38/9) C4 + 16 y dC4/dy,
// ...), and that of the effective dipoles C7eff, C8eff formed from them and
// C7H2, C8H2 cancel the running's (tools/checks/b_wilson_thdm_nnlo.py).
struct FourQuarkInputs {
    double a_u, y, L_H;
    static FourQuarkInputs read(const ParamSrc& src) {
        const double au = coupling_up(src);
        const double y = y_top(src);
        const double mu = mu_w(src);
        const double m_h = charged_higgs_mass(src);
        // The Higgs mass goes first here, the reverse of dipole_log_h. With M_H+ = 400 and mu_W =
        // 80 this gives about +3.22, and swapping the arguments would flip the sign of each
        // Delta3H and Delta4H term.
        return {au, y, log_squared_ratio(m_h, mu)};
    }
};

std::unordered_set<ParamId> dipole_lo_sources() {
    return {untyped("WPARAM_SI_BSM", 7), untyped("WPARAM_SI_BSM", 8), untyped("WPARAM_MATCH_BSM", 1)};
}
std::unordered_set<ParamId> dipole_nlo_sources() {
    return {untyped("WPARAM_SI_BSM", 7), untyped("WPARAM_SI_BSM", 8), untyped("WPARAM_MATCH_BSM", 1),
            untyped("EW_SCALE", 1), bsm("MASS", 37)};
}
// Unlike the NLO set, this one holds no charged Higgs mass: the NNLO logarithm is taken against
// the top mass, and the Higgs enters through y alone.
std::unordered_set<ParamId> dipole_nnlo_sources() {
    return {untyped("WPARAM_SI_BSM", 7), untyped("WPARAM_SI_BSM", 8), untyped("WPARAM_MATCH_BSM", 1),
            untyped("WPARAM_MATCH_SM", 6), untyped("EW_SCALE", 1)};
}
// Holds the three inputs of the unprimed LO dipoles plus the two quark masses of the ratio,
// because CP7 and CP8 pass their own source on to C7 and C8.
std::unordered_set<ParamId> primed_dipole_sources() {
    return {wilson("WPARAM_SI_BSM", 7), wilson("WPARAM_SI_BSM", 8), wilson("WPARAM_MATCH_BSM", 1),
            wilson("WPARAM_MATCH_SM", 5, 1), sm("MASS_EW_SCALE", 3)};
}

// A_u, A_d, y; then mu_W and M_H+ (NLO) or m_t(mu_W) and mu_W (NNLO).
struct DipoleInputs {
    double a_u, a_d, y;
    // The braces fill the fields by position, and since all are doubles a swapped order would
    // still compile and silently exchange the couplings.
    static DipoleInputs read(const ParamSrc& src) { return {coupling_up(src), coupling_down(src), y_top(src)}; }
};
// Logarithm ln(mu_W^2/M_H+^2), negative when the Higgs is heavier than the matching scale. It
// multiplies the Delta7H and Delta8H slopes and is handed to the NLO semileptonic functions, so
// its sign convention is common to all of them.
double dipole_log_h(const ParamSrc& src) {
    const double mu = mu_w(src);
    return log_squared_ratio(mu, charged_higgs_mass(src));
}
// Logarithm ln(mu_W^2/m_t^2) for the NNLO dipoles. It vanishes when mu_W equals m_t(mu_W); for
// mu_W = 80 and m_t = 160 it is ln(0.25), about -1.39.
double dipole_log_t(const ParamSrc& src) {
    const double m_t = top_mass(src);
    return log_squared_ratio(mu_w(src), m_t);
}

// m_s(mu_W) / m_b(mu_W), m_b read first; formed before it scales the LO value.
double strange_over_bottom(const ParamSrc& src) {
    const double m_b = m_b_at_mu_w(src);
    const double m_s = strange_mass(src);
    // Both masses are taken at the matching scale, so the ratio does not mix scales. For example,
    // m_s = 0.05 and m_b = 2.5 give 0.02; m_b must not be zero.
    return m_s / m_b;
}

std::unordered_set<ParamId> semileptonic_lo_sources() {
    return {untyped("WPARAM_SI_SM", 4), untyped("WPARAM_SI_BSM", 7), untyped("WPARAM_MATCH_BSM", 1),
            untyped("WPARAM_MATCH_SM", 2, 1)};
}
std::unordered_set<ParamId> semileptonic_nlo_sources() {
    // The LO function returns a new set by value, so the two insertions for the logarithm extend
    // this copy and leave the LO declaration as it is. Any input added at LO is thereby declared
    // at NLO too.
    auto sources = semileptonic_lo_sources();
    sources.insert(untyped("EW_SCALE", 1));
    sources.insert(bsm("MASS", 37));
    return sources;
}

struct SemileptonicInputs {
    double s_w2, a_u, y, x;
    // One reader serves both orders of C9 and C10, which is why x_t and sin^2 are in the LO set
    // that the NLO set extends. Field order matters, as the return fills the struct by position.
    static SemileptonicInputs read(const ParamSrc& src) {
        const double s = sin2_w(src);
        const double au = coupling_up(src);
        const double y = y_top(src);
        return {s, au, y, x_t(src)};
    }
};

std::unordered_set<ParamId> cp10_sources() {
    return {wilson("WPARAM_MATCH_BSM", 1), wilson("WPARAM_MATCH_SM", 5, 1), wilson("WPARAM_SI_SM", 3),
            wilson("WPARAM_SI_SM", 4),     sm("MASS_EW_SCALE", 3),           sm("MASS", 24),
            bsm("MASS", 37),               bsm("MINPAR", 3)};
}
// CP9 calls CP10's compute function on the same source, so it starts from that whole set and adds
// only what its own term needs: A_d and the top mass.
std::unordered_set<ParamId> cp9_sources() {
    auto sources = cp10_sources();
    sources.insert(wilson("WPARAM_SI_BSM", 8));
    sources.insert(wilson("WPARAM_MATCH_SM", 6));
    return sources;
}

// The lepton of a scalar coefficient: its mass in WPARAM_SI_SM and its
// coupling factor in WPARAM_SI_BSM; {0, 0} for another coefficient.
struct LeptonKeys {
    int mass;
    int coupling;
};
// The generic id shares the muon's keys, so both forms give the same value. The zero pair is a
// sentinel that constructors must test before use, since no lepton has mass key 0.
LeptonKeys lepton_keys(WCoef coef, WCoef e, WCoef mu, WCoef tau, WCoef generic) {
    if (coef == e) return {31, 101};
    if (coef == mu || coef == generic) return {32, 102};
    if (coef == tau) return {33, 103};
    return {0, 0};
}

// The scalar-operator loop functions at (x_t, x_H+).
struct ScalarLoops {
    double F1, F2, F3, F6, F7, F8, F9, F10, F11, F12;
    // Evaluates the ten functions once so that each can appear several times in a formula. The
    // initialisers must follow the field order, which skips 4 and 5: only CQ1 uses those, and it
    // calls them itself.
    static ScalarLoops at(double x, double x_hc) {
        return {F1SP(x, x_hc), F2SP(x, x_hc), F3SP(x, x_hc), F6SP(x, x_hc),  F7SP(x, x_hc),
                F8SP(x, x_hc), F9SP(x, x_hc), F10SP(x, x_hc), F11SP(x, x_hc), F12SP(x, x_hc)};
    }
};

}  // namespace bwilson_thdm

// ---------------------------------------------------------------- C3 to C6

C3_THDM::C3_THDM() : StandardModelCoefficient<C3_THDM>("C3_THDM", WGroup::B) {
    set_formula(QCDOrder::NNLO, bwilson_thdm::four_quark_sources(), compute_NNLO);
}

double C3_THDM::compute_NNLO(const ParamSrc& src) {
    const auto in = bwilson_thdm::FourQuarkInputs::read(src);
    const double g = G3H(in.y, in.a_u);
    const double d = Delta3H(in.y, in.a_u);
    // Constant part plus slope times L_H; at mu_W = M_H+ the logarithm is zero and only G3H
    // remains. C5 and C6 repeat this sum, so a change to it must be carried into both.
    return d * in.L_H + g;
}

C4_THDM::C4_THDM() : StandardModelCoefficient<C4_THDM>("C4_THDM", WGroup::B) {
    using namespace bwilson_thdm;
    // NLO declares only A_u and y because EH has no logarithm at this order; the scale and Higgs
    // mass enter with the NNLO set.
    set_formula(QCDOrder::NLO, {untyped("WPARAM_SI_BSM", 7), untyped("WPARAM_MATCH_BSM", 1)}, compute_NLO);
    set_formula(QCDOrder::NNLO, four_quark_sources(), compute_NNLO);
}

double C4_THDM::compute_NLO(const ParamSrc& src) {
    const double au = bwilson_thdm::coupling_up(src);
    const double y = bwilson_thdm::y_top(src);
    return EH(y, au);
}

double C4_THDM::compute_NNLO(const ParamSrc& src) {
    const auto in = bwilson_thdm::FourQuarkInputs::read(src);
    const double g = G4H(in.y, in.a_u);
    const double d = Delta4H(in.y, in.a_u);
    return d * in.L_H + g;
}

C5_THDM::C5_THDM() : StandardModelCoefficient<C5_THDM>("C5_THDM", WGroup::B) {
    set_formula(QCDOrder::NNLO, bwilson_thdm::four_quark_sources(), compute_NNLO);
}

double C5_THDM::compute_NNLO(const ParamSrc& src) {
    const auto in = bwilson_thdm::FourQuarkInputs::read(src);
    const double e = EH(in.y, in.a_u);
    const double c3 = Delta3H(in.y, in.a_u) * in.L_H + G3H(in.y, in.a_u);
    // C5 is a fixed combination of the NNLO C3 value and the NLO C4 value EH. With c3 = 0.1 and e
    // = 0.3 it is -0.01 + 0.04 = 0.03.
    return -c3 / 10.0 + e * (2.0 / 15.0);
}

C6_THDM::C6_THDM() : StandardModelCoefficient<C6_THDM>("C6_THDM", WGroup::B) {
    set_formula(QCDOrder::NNLO, bwilson_thdm::four_quark_sources(), compute_NNLO);
}

double C6_THDM::compute_NNLO(const ParamSrc& src) {
    const auto in = bwilson_thdm::FourQuarkInputs::read(src);
    const double e = EH(in.y, in.a_u);
    const double c3 = Delta3H(in.y, in.a_u) * in.L_H + G3H(in.y, in.a_u);
    // The same two ingredients as C5 with weights -3/16 and 1/4: c3 = 0.1 and e = 0.3 give
    // -0.01875 + 0.075 = 0.05625.
    return c3 * -0.1875 + e * 0.25;
}

// ---------------------------------------------------------------- dipoles

C7_THDM::C7_THDM() : StandardModelCoefficient<C7_THDM>("C7_THDM", WGroup::B) {
    using namespace bwilson_thdm;
    set_formula(QCDOrder::LO, dipole_lo_sources(), compute_LO);
    set_formula(QCDOrder::NLO, dipole_nlo_sources(), compute_NLO);
    set_formula(QCDOrder::NNLO, dipole_nnlo_sources(), compute_NNLO);
}

double C7_THDM::compute_LO(const ParamSrc& src) {
    const auto in = bwilson_thdm::DipoleInputs::read(src);
    // The first term depends on A_u squared, the second on the product A_u A_d, so flipping both
    // couplings changes nothing while flipping one reverses the second term. With A_u = 0.5 and
    // A_d = -2 the product is -1 and F7_2 adds with weight +1. CP7 reuses this value.
    return (1.0 / 3.0) * in.a_u * in.a_u * F7_1(in.y) - in.a_u * in.a_d * F7_2(in.y);
}

// The plain coefficient, as the Standard-Model C7 is: the B group's running
// forms C7eff = C7 - 4 C4/9 - ... from the matched values, and C4_THDM at NLO
// is EH, so the -(4/9) EH of the published effective matching is added there
// and must not be here too (else the charged-Higgs C4 is counted twice).
double C7_THDM::compute_NLO(const ParamSrc& src) {
    const auto in = bwilson_thdm::DipoleInputs::read(src);
    const double L_H = bwilson_thdm::dipole_log_h(src);
    return G7H(in.y, in.a_u, in.a_d) + Delta7H(in.y, in.a_u, in.a_d) * L_H;
}

double C7_THDM::compute_NNLO(const ParamSrc& src) {
    const auto in = bwilson_thdm::DipoleInputs::read(src);
    // The top logarithm is passed into C7H2 rather than multiplied outside as at NLO, so the scale
    // dependence of this order sits inside that function.
    return C7H2(in.y, in.a_u, in.a_d, bwilson_thdm::dipole_log_t(src));
}

C8_THDM::C8_THDM() : StandardModelCoefficient<C8_THDM>("C8_THDM", WGroup::B) {
    using namespace bwilson_thdm;
    set_formula(QCDOrder::LO, dipole_lo_sources(), compute_LO);
    set_formula(QCDOrder::NLO, dipole_nlo_sources(), compute_NLO);
    set_formula(QCDOrder::NNLO, dipole_nnlo_sources(), compute_NNLO);
}

double C8_THDM::compute_LO(const ParamSrc& src) {
    const auto in = bwilson_thdm::DipoleInputs::read(src);
    // Same coupling structure as the LO C7, with the F8 functions in place of the F7 ones; CP8
    // multiplies this result by the mass ratio.
    return (1.0 / 3.0) * in.a_u * in.a_u * F8_1(in.y) - in.a_u * in.a_d * F8_2(in.y);
}

// The plain coefficient: the running's C8eff = C8 - C4/6 + ... adds the
// -(1/6) EH of the published effective matching (see C7_THDM::compute_NLO).
double C8_THDM::compute_NLO(const ParamSrc& src) {
    const auto in = bwilson_thdm::DipoleInputs::read(src);
    const double L_H = bwilson_thdm::dipole_log_h(src);
    return G8H(in.y, in.a_u, in.a_d) + Delta8H(in.y, in.a_u, in.a_d) * L_H;
}

double C8_THDM::compute_NNLO(const ParamSrc& src) {
    const auto in = bwilson_thdm::DipoleInputs::read(src);
    return C8H2(in.y, in.a_u, in.a_d, bwilson_thdm::dipole_log_t(src));
}

CP7_THDM::CP7_THDM() : StandardModelCoefficient<CP7_THDM>("CP7_THDM", WGroup::BPrime) {
    set_formula(QCDOrder::LO, bwilson_thdm::primed_dipole_sources(), compute_LO);
}

double CP7_THDM::compute_LO(const ParamSrc& src) {
    // Calling the C7 body keeps the two in step: an altered LO formula for C7 changes CP7 as well,
    // and a new input there must also be added to the primed set.
    return bwilson_thdm::strange_over_bottom(src) * C7_THDM::compute_LO(src);
}

CP8_THDM::CP8_THDM() : StandardModelCoefficient<CP8_THDM>("CP8_THDM", WGroup::BPrime) {
    set_formula(QCDOrder::LO, bwilson_thdm::primed_dipole_sources(), compute_LO);
}

double CP8_THDM::compute_LO(const ParamSrc& src) {
    return bwilson_thdm::strange_over_bottom(src) * C8_THDM::compute_LO(src);
}

// ---------------------------------------------------------------- semileptonic

C9_THDM::C9_THDM() : StandardModelCoefficient<C9_THDM>("C9_THDM", WGroup::B) {
    set_formula(QCDOrder::LO, bwilson_thdm::semileptonic_lo_sources(), compute_LO);
    set_formula(QCDOrder::NLO, bwilson_thdm::semileptonic_nlo_sources(), compute_NLO);
}

double C9_THDM::compute_LO(const ParamSrc& src) {
    const auto in = bwilson_thdm::SemileptonicInputs::read(src);
    // Weight of the part shared with C10, which carries -1/s_w2 instead. It vanishes at s_w2 =
    // 0.25 and is small nearby: s_w2 = 0.23 gives 0.08/0.23, about 0.35. That leaves D9H0 as a
    // separate term found only in C9.
    const double k9 = (1.0 - 4.0 * in.s_w2) / in.s_w2;
    return k9 * C9llH0(in.x, in.y, in.a_u) - D9H0(in.y, in.a_u);
}

double C9_THDM::compute_NLO(const ParamSrc& src) {
    const auto in = bwilson_thdm::SemileptonicInputs::read(src);
    const double L_H = bwilson_thdm::dipole_log_h(src);
    const double k9 = (1.0 - 4.0 * in.s_w2) / in.s_w2;
    // The logarithm goes into both functions, and with the sign of dipole_log_h; the four-quark
    // L_H would have the opposite sign.
    return k9 * C9llH1(in.x, in.y, in.a_u, L_H) - D9H1(in.y, in.a_u, L_H);
}

C10_THDM::C10_THDM() : StandardModelCoefficient<C10_THDM>("C10_THDM", WGroup::B) {
    set_formula(QCDOrder::LO, bwilson_thdm::semileptonic_lo_sources(), compute_LO);
    set_formula(QCDOrder::NLO, bwilson_thdm::semileptonic_nlo_sources(), compute_NLO);
}

double C10_THDM::compute_LO(const ParamSrc& src) {
    const auto in = bwilson_thdm::SemileptonicInputs::read(src);
    // The same C9llH0 value as in C9, so the two coefficients must keep identical arguments for
    // their common part to stay consistent.
    return -C9llH0(in.x, in.y, in.a_u) / in.s_w2;
}

double C10_THDM::compute_NLO(const ParamSrc& src) {
    const auto in = bwilson_thdm::SemileptonicInputs::read(src);
    const double L_H = bwilson_thdm::dipole_log_h(src);
    return -C9llH1(in.x, in.y, in.a_u, L_H) / in.s_w2;
}

CP10_THDM::CP10_THDM() : StandardModelCoefficient<CP10_THDM>("CP10_THDM", WGroup::BPrime) {
    set_formula(QCDOrder::LO, bwilson_thdm::cp10_sources(), compute_LO);
}

// Explicit in tan(beta): it reads no coupling factor.
double CP10_THDM::compute_LO(const ParamSrc& src) {
    using namespace bwilson_thdm;
    const double y = y_top(src);
    const double m_b = m_b_at_mu_w(src);
    const double m_l = read(src, ids().m_l);
    const double s_w2 = sin2_w(src);
    const double m_s = strange_mass(src);
    const double m_w = w_mass(src);
    const double m_h = charged_higgs_mass(src);
    const double tan_beta = read(src, ids().tan_beta);
    // Dimensionless when the three masses share a unit. With m_l = 0.1, tan(beta) = 40, m_w = 80
    // and m_h = 400 it is 160/128000 = 0.00125.
    const double c = m_l * tan_beta * tan_beta / (4.0 * m_w * m_h);
    // The first term grows as tan(beta)^2 and the second as tan(beta)^4 times the lepton mass
    // squared. In the example above they are 0.03125 and about 1.6e-6, so the second matters only
    // for a heavy lepton or a very large tan(beta). The first has inverse mass squared dimension,
    // with the masses in GeV.
    const double b = tan_beta * tan_beta / (8.0 * m_w * m_w) + c * c;
    return (m_s * -m_b) * b * f20(y) / s_w2;
}

CP9_THDM::CP9_THDM() : StandardModelCoefficient<CP9_THDM>("CP9_THDM", WGroup::BPrime) {
    set_formula(QCDOrder::LO, bwilson_thdm::cp9_sources(), compute_LO);
}

double CP9_THDM::compute_LO(const ParamSrc& src) {
    using namespace bwilson_thdm;
    const double ad = coupling_down(src);
    const double y = y_top(src);
    const double m_t = top_mass(src);
    const double m_b = m_b_at_mu_w(src);
    const double s_w2 = sin2_w(src);
    const double m_s = strange_mass(src);
    const double cp10 = CP10_THDM::compute_LO(src);
    // The first factor converts the C10-type part into the C9-type part: in C9_THDM, k9 times
    // C9llH0 equals (4 s_w2 - 1) times C10. At s_w2 = 0.23 it is -0.08. The D9H0 term takes A_d
    // where C9 passes A_u, and is suppressed by m_b m_s/m_t^2.
    return (4.0 * s_w2 - 1.0) * cp10 - (m_b * m_s / (m_t * m_t)) * D9H0(y, ad);
}

// ---------------------------------------------------------------- scalar

CQ1_THDM::CQ1_THDM(WCoef coef)
    : StandardModelCoefficient<CQ1_THDM>(wcoef_mapping().at(coef) + "_THDM", WGroup::BScalar) {
    using namespace bwilson_thdm;
    // The base initialiser has already looked up the name, so an id absent from the mapping fails
    // there, before this choice of lepton. Ids that have a name but belong to another coefficient
    // reach the check below.
    const LeptonKeys keys = lepton_keys(coef, WCoef::CQ1_E, WCoef::CQ1_MU, WCoef::CQ1_TA, WCoef::CQ1);
    if (keys.mass == 0) {
        throw std::out_of_range("Coefficient is not a CQ1 lepton-specific coefficient");
    }
    std::unordered_set<ParamId> sources{untyped("WPARAM_SI_SM", keys.mass), untyped("WPARAM_SI_SM", 4),
                                        untyped("WPARAM_MATCH_SM", 2, 1),   untyped("WPARAM_MATCH_SM", 5, 1),
                                        sm("MASS", 24)};
    // Entry 4 is left out because this coefficient does not read x_A. The last element is the
    // chosen lepton's own coupling, so CQ1_E does not depend on the muon or tau factor.
    for (long entry : {1L, 2L, 3L, 6L, 7L, 8L, 9L, static_cast<long>(keys.coupling)}) {
        sources.insert(untyped("WPARAM_SI_BSM", entry));
    }
    // The keys are captured by value because the formula runs after the constructor's local
    // variable is gone. The set is moved, so it must not be used after this call.
    set_formula(QCDOrder::LO, std::move(sources), [keys](const ParamSrc& src) {
        return scalar_t(compute_LO(src, keys.mass, keys.coupling));
    });
}

// Muon keys, matching what lepton_keys returns for the generic id.
double CQ1_THDM::compute_LO(const ParamSrc& src) { return compute_LO(src, 32, 102); }

double CQ1_THDM::compute_LO(const ParamSrc& src, int mass_key, int coupling_key) {
    using namespace bwilson_thdm;
    const double x_h = read(src, ids().x_h);
    const double m_l = lepton_entry(src, "WPARAM_SI_SM", mass_key, 31, ids().lepton_mass);
    const double s_w2 = sin2_w(src);
    const double x_hc = read(src, ids().x_hc);
    const double x_H = read(src, ids().x_H);
    const double beta = read(src, ids().beta);
    const double au = coupling_up(src);
    const double ad = coupling_down(src);
    const double alpha = read(src, ids().alpha);
    const double al = lepton_entry(src, "WPARAM_SI_BSM", coupling_key, 101, ids().lepton_coupling);
    const double x = x_t(src);
    const double m_b = m_b_at_mu_w(src);
    const double m_w = w_mass(src);

    const double F0 = F0SP(x);
    const double F4 = F4SP(x, x_hc), F5 = F5SP(x, x_hc);
    const auto F = ScalarLoops::at(x, x_hc);
    // T1 and T2 are the two coupling combinations that the mixing angle shares out between the
    // states x_h and x_H. The constant -0.75 in T1 is the piece independent of the new couplings.
    const double T1 = au * ad * F4 - 0.75 + au * au * F5;
    const double T2 = ad * (au * ad + 1.0) * F.F6 - au * au * ad * F.F7 + au * au * (ad * F.F8 + au * F.F9 - au * F.F10) +
                      au * F.F11 - au * F.F12;
    // Only the difference of the angles enters, so shifting alpha and beta together leaves the
    // result unchanged.
    const double theta = alpha - beta;
    const double s = std::sin(theta), c = std::cos(theta);
    // The Standard-Model Higgs part x_t F0 - 3 x_t/(8 x_h) belongs to the SM
    // twin of this coefficient; counted here too, TOTAL would hold it twice
    // and never decouple.
    const double sm_higgs_part = x * F0 - 3.0 * x / (8.0 * x_h);
    const double CSn = x * (F0 + al * (ad * F.F1 + au * F.F2) + au * al * F.F3) +
                       x / (2.0 * x_h) * (al * c + s) * (s * T1 + c * T2) +
                       x / (2.0 * x_H) * (c - al * s) * (c * T1 - s * T2) - sm_higgs_part;
    const double CSc = CSc_2HDM(x_hc, x, au, ad, al);
    TOLVARIN_LOG(DEBUG, "", "F0SP =", F0);
    TOLVARIN_LOG(DEBUG, "", "F1SP =", F.F1);
    TOLVARIN_LOG(DEBUG, "", "F2SP =", F.F2);
    TOLVARIN_LOG(DEBUG, "", "F3SP =", F.F3);
    TOLVARIN_LOG(DEBUG, "", "CSn_2HDM =", CSn);
    TOLVARIN_LOG(DEBUG, "", "CSc_2HDM =", CSc);
    // The common prefactor is linear in the lepton mass, so the electron value is suppressed
    // relative to the muon's beyond any difference in the coupling factor. It is applied once to
    // the neutral and charged sums together.
    return m_l * m_b / (m_w * m_w) / s_w2 * (CSn + CSc);
}

CQ2_THDM::CQ2_THDM(WCoef coef)
    : StandardModelCoefficient<CQ2_THDM>(wcoef_mapping().at(coef) + "_THDM", WGroup::BScalar) {
    using namespace bwilson_thdm;
    const LeptonKeys keys = lepton_keys(coef, WCoef::CQ2_E, WCoef::CQ2_MU, WCoef::CQ2_TA, WCoef::CQ2);
    if (keys.mass == 0) {
        throw std::out_of_range("Coefficient is not a CQ2 lepton-specific coefficient");
    }
    std::unordered_set<ParamId> sources{untyped("WPARAM_SI_SM", keys.mass), untyped("WPARAM_SI_SM", 4),
                                        untyped("WPARAM_MATCH_SM", 2, 1),   untyped("WPARAM_MATCH_SM", 5, 1),
                                        sm("MASS", 24)};
    // Neither x_h, x_H nor the angles are declared: the neutral part here comes from x_A alone,
    // with no mixing to share out.
    for (long entry : {2L, 4L, 7L, 8L, static_cast<long>(keys.coupling)}) {
        sources.insert(untyped("WPARAM_SI_BSM", entry));
    }
    set_formula(QCDOrder::LO, std::move(sources), [keys](const ParamSrc& src) {
        return scalar_t(compute_LO(src, keys.mass, keys.coupling));
    });
}

double CQ2_THDM::compute_LO(const ParamSrc& src) { return compute_LO(src, 32, 102); }

double CQ2_THDM::compute_LO(const ParamSrc& src, int mass_key, int coupling_key) {
    using namespace bwilson_thdm;
    const double m_l = lepton_entry(src, "WPARAM_SI_SM", mass_key, 31, ids().lepton_mass);
    const double s_w2 = sin2_w(src);
    const double x_hc = read(src, ids().x_hc);
    const double x_A = read(src, ids().x_A);
    const double au = coupling_up(src);
    const double ad = coupling_down(src);
    const double al = lepton_entry(src, "WPARAM_SI_BSM", coupling_key, 101, ids().lepton_coupling);
    const double x = x_t(src);
    const double m_b = m_b_at_mu_w(src);
    const double m_w = w_mass(src);

    const auto F = ScalarLoops::at(x, x_hc);
    // Close to T2 in CQ1, but F7, F10 and F12 enter with a plus sign here and a minus sign there.
    // The two expressions therefore cannot be merged into one helper without a sign argument.
    const double G3 = ad * (au * ad + 1.0) * F.F6 + au * au * ad * F.F7 + au * au * (ad * F.F8 + au * F.F9 + au * F.F10) +
                      au * F.F11 + au * F.F12;
    // The G3 term falls off as 1/x_A for a heavy state, while the remaining terms do not contain
    // x_A. Everything is proportional to the lepton coupling, so al = 0 leaves just the charged
    // part. x_A must be nonzero.
    const double CPn = x / (2.0 * x_A) * al * G3 + x * (au * al * F.F3 - al * (ad * F.F1 + au * F.F2));
    // Takes s_w2 as an extra argument compared with CSc_2HDM, although the overall 1/s_w2 is still
    // applied afterwards in the factor.
    const double CPc = CPc_2HDM(x_hc, x, au, ad, al, s_w2);
    const double factor = m_l * m_b / (m_w * m_w) / s_w2;
    const double CQ2 = factor * (CPn + CPc);
    // Read after a run when a value is in doubt: on the terminal they would
    // come six to a card and bury what a user acts on.
    TOLVARIN_RECORD(INFO, "G3 =", G3);
    TOLVARIN_RECORD(INFO, "Factor =", factor);
    TOLVARIN_RECORD(INFO, "m_b_muW =", m_b);
    TOLVARIN_RECORD(INFO, "CPn_2HDM =", CPn);
    TOLVARIN_RECORD(INFO, "CPc_2HDM =", CPc);
    TOLVARIN_RECORD(INFO, "CQ2(mu_W) =", CQ2);
    return CQ2;
}

// Binds no formula and does not check for a lepton, so any id found in the name mapping is
// accepted, in contrast to CQ1 and CQ2.
CPQ1_THDM::CPQ1_THDM(WCoef coef)
    : StandardModelCoefficient<CPQ1_THDM>(wcoef_mapping().at(coef) + "_THDM", WGroup::BPrime) {}

// Zero for every source; the argument is unnamed because nothing is read from it.
double CPQ1_THDM::compute_LO(const ParamSrc&) { return 0.0; }

CPQ2_THDM::CPQ2_THDM(WCoef coef)
    : StandardModelCoefficient<CPQ2_THDM>(wcoef_mapping().at(coef) + "_THDM", WGroup::BPrime) {}

// As for CPQ1, the value is zero whatever parameters are loaded.
double CPQ2_THDM::compute_LO(const ParamSrc&) { return 0.0; }
