/*
 * Prepares the inputs of QCD factorisation for exclusive B decays and evaluates vertex corrections
 * and spectator integrals from them. The constructor reads masses, decay constants and couplings
 * once and evolves them to the hard and spectator scales; the C_ functions and the I_ integrals
 * then work from those fields. Integrands combine kernels t_perp and t_par, which do not know
 * about CP conjugation, with coefficients that do, so one kernel evaluation serves both
 * conjugations. Loop functions are remembered while a NodeScope is open, and across fills when a
 * LoopStore holds the node. Kept values are found by the bit patterns of their inputs.
 */
#include "BusinessLogic/domain/Calculators/BaseQCDfCalculator.h"

#include "BusinessLogic/domain/IObsQCDProxy.h"
#include "Common/Logger.h"
#include "Math/domain/linalg/Quadrature.h"
#include "Math/domain/linalg/scalar.h"
#include "Math/domain/twoloop/EffectiveCoefficients.h"
#include "Math/domain/twoloop/EqualWithinUlps.h"
#include "Math/domain/twoloop/ExponentialIntegral.h"
#include "Math/domain/twoloop/GluonDipole.h"
#include "Math/domain/twoloop/QcdfKernels.h"
#include "Math/domain/twoloop/TwoLoopInterface.h"
#include "Math/domain/twoloop/UpQuarkLoops.h"
#include "PhysicalModel/domain/LoopFunctions/SMLoopFunctions.h"
#include "Common/KeptValues.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>

namespace base_qcdf_calculator {

constexpr double C_F = 1.3333333333333333;
constexpr double four_pi = 12.566370614359172;
constexpr double three_pi = 9.42477796076938;
constexpr double pi2 = 9.869604401089358;
constexpr double gamma_E = 0.5772156649015328;
constexpr double sixteen_thirds = 5.333333333333333;
constexpr double beta0 = 7.666666666666667;
constexpr double pi = 3.141592653589793;

using complex = std::complex<double>;

// The bit patterns of the numbers, in order: the key of a kept loop function.
template <class... Numbers>
std::array<std::uint64_t, sizeof...(Numbers)> bits_of_each(Numbers... x) {
    // The position of a number is part of the key, so a table has to be asked with its numbers in
    // the same order each time.
    return {::bits_of(x)...};
}

}  // namespace base_qcdf_calculator

// Row i holds the weights of C1 ... C6 in barred coefficient i: the first is 0.5 C1, the second C2
// - 0.1667 C1. The entries are rounded to four decimals, which limits the precision of whatever is
// built on wilson_bar.
const std::array<std::array<double, 6>, 6> BaseQCDfCalculator::P_bar{{
    {0.5, 0.0, 0.0, 0.0, 0.0, 0.0},
    {-0.1667, 1.0, 0.0, 0.0, 0.0, 0.0},
    {0.0, 0.0, 1.0, -0.1667, 16.0, -2.6667},
    {0.0, 0.0, 0.0, 0.5, 0.0, 8.0},
    {0.0, 0.0, 1.0, -0.1667, 4.0, -0.6667},
    {0.0, 0.0, 0.0, 0.5, 0.0, 2.0},
}};

// Keyed by (B code, meson code). Charged and neutral modes share a block, so the charge has to be
// taken from the B code. The constructor rejects pairs that are not listed.
const std::map<std::pair<int, int>, std::string>& BaseQCDfCalculator::meson_block_table() {
    static const std::map<std::pair<int, int>, std::string> table{
        {{511, 311}, "B_K"}, {{521, 321}, "B_K"}, {{511, 313}, "B_Ks"}, {{521, 323}, "B_Ks"}, {{531, 333}, "B_phi"},
    };
    return table;
}

// Exponent that evolves the first longitudinal Gegenbauer coefficient as a power of a ratio of
// strong couplings. With psi the digamma function, psi(3) + gamma_E is 1.5, so the bracket is
// 0.6667 and the exponent 0.464; a ratio of 0.8 then scales the coefficient by about 0.90.
double BaseQCDfCalculator::kappa_1_par() {
    using namespace base_qcdf_calculator;
    return (psi(3) + gamma_E - 0.75 - 0.08333333333333333) * sixteen_thirds / beta0;
}
// Here psi(4) + gamma_E is 1.8333, the bracket 1.0417 and the exponent 0.725, so the second
// coefficient shrinks faster than the first.
double BaseQCDfCalculator::kappa_2_par() {
    using namespace base_qcdf_calculator;
    return (psi(4) + gamma_E - 0.75 - 0.041666666666666664) * sixteen_thirds / beta0;
}
// The transverse exponents have their own constants: the bracket is 0.5 here and 0.8333 in
// kappa_2_perp, which gives 0.348 and 0.580.
double BaseQCDfCalculator::kappa_1_perp() {
    using namespace base_qcdf_calculator;
    return (psi(2) + gamma_E - 1.0 + 0.5) * sixteen_thirds / beta0;
}
double BaseQCDfCalculator::kappa_2_perp() {
    using namespace base_qcdf_calculator;
    return (psi(3) + gamma_E - 1.0 + 0.3333333333333333) * sixteen_thirds / beta0;
}

// The statements depend on one another: the scales come first, then the couplings at them, then
// the quantities evolved with those couplings. params is read during construction and not stored,
// so a later change of a parameter needs a new calculator, whereas the QCD port is kept.
BaseQCDfCalculator::BaseQCDfCalculator(int B_pdg, int M_pdg, double mu_b_in, const WilsonMap& coefficients,
                                       B_FF_Type type, std::shared_ptr<ObsParameterPort> params,
                                       std::shared_ptr<IObsQCDProxy> qcd_port)
    : mu_b(mu_b_in), wilson(coefficients), ff_type(type), qcd(std::move(qcd_port)) {
    using namespace base_qcdf_calculator;
    // Checked before a parameter is read, so an unsupported pair fails without touching the ports.
    const auto row = meson_block_table().find({B_pdg, M_pdg});
    if (row == meson_block_table().end()) {
        TOLVARIN_FAIL(std::invalid_argument, "ValueError", "Wrong meson PDG code in BaseQCDfCalculator constructor:",
                      B_pdg, ",", M_pdg);
    }
    decay_block = row->second;
    delta_charged = B_pdg == 521 ? 1.0 : 0.0;
    // Has to run before T0_par_m and T0_par_m_bar are formed below, as they read the barred
    // coefficients.
    fill_wilson_bar_cache();

    ObsParameterPort& port = *params;
    IObsQCDProxy& qcd_ref = *qcd;
    const auto value = [&](ParameterType type, const char* block, const LhaID& id) -> scalar_t {
        return port(ParamId(type, BlockName(block), id), DataType::VALUE);
    };
    const auto real = [&](ParameterType type, const char* block, const LhaID& id) {
        return static_cast<double>(value(type, block, id));
    };
    // Points into decay_block, which must therefore stay unchanged until the last read of a decay
    // parameter below.
    const char* D = decay_block.c_str();
    const auto alpha_s = [&](double scale) { return qcd_ref(AlphasConfig(scale, MassType::POLE, MassType::POLE)); };

    Lambda_h = real(ParameterType::DECAY, D, {14});
    // The spectator scale is the geometric mean of mu_b and Lambda_h: 4.8 and 0.5 give sqrt(2.4) =
    // 1.55. Fields ending in _h belong to this scale, those ending in _b to mu_b.
    const double mu_h = std::sqrt(mu_b * Lambda_h);
    alpha_s_b = alpha_s(mu_b);
    alpha_s_h = alpha_s(mu_h);
    CF_as_h = C_F * alpha_s_h / four_pi;
    CF_as_b = C_F * alpha_s_b / four_pi;
    m_c = real(ParameterType::SM, "QCD", {4, 2});
    m_b_pole = real(ParameterType::SM, "QCD", {5, 5});
    // The decay parameters evolved below are scaled by powers of the coupling relative to its
    // value at scale 1, so r_h and r_b are 1 when their scale is 1.
    const double alpha_s_1 = alpha_s(1.0);
    const double r_h = alpha_s_h / alpha_s_1;
    const double r_b = alpha_s_b / alpha_s_1;
    const double m_pole = real(ParameterType::SM, "QCD", {5, 2});
    // Lowers the mass by a term linear in mu_h, with the coupling taken at the mass itself and not
    // at mu_b. For 4.8, a coupling of 0.21 and mu_h = 1.5 the shift is 1.26 / 9.425 = 0.134.
    // m_b_pole, read from another entry, stays separate: the h functions use it, the spectator
    // kernels use m_b_PS.
    m_b_PS = m_pole - 4.0 * alpha_s(m_pole) * mu_h / three_pi;
    m_B = real(ParameterType::FLAVOR, "FMASS", {B_pdg});
    m_B0 = real(ParameterType::FLAVOR, "FMASS", {511});
    m_M = real(ParameterType::FLAVOR, "FMASS", {M_pdg});
    f_B = real(ParameterType::FLAVOR, "FCONST", {B_pdg, 1});
    f_M_par = real(ParameterType::FLAVOR, "FCONST", {M_pdg, 1});
    // Evolves the stored value to mu_h; the logarithm vanishes at mu_h = 1. A coupling of 0.35 and
    // mu_h = 1.5 give a denominator of 0.946, which raises 0.46 to about 0.486.
    lambda_B_p = real(ParameterType::DECAY, D, {13}) / (1.0 - 1.8 * alpha_s_h * std::log(mu_h * mu_h) / three_pi);
    const complex V_tb = value(ParameterType::SM, "VCKM", {2, 2});
    const complex V_ts = value(ParameterType::SM, "VCKM", {2, 1});
    const complex V_ub = value(ParameterType::SM, "VCKM", {0, 2});
    const complex V_us = value(ParameterType::SM, "VCKM", {0, 1});
    // The ratio carries the CP-violating phase; conjugating it is how the amplitudes of the
    // conjugate decay are obtained. V_tb and V_ts must not be zero.
    lambda_ut = (V_ub * std::conj(V_us)) / (V_tb * std::conj(V_ts));
    a1_par_h = real(ParameterType::DECAY, D, {8, 1}) * std::pow(r_h, kappa_1_par());
    a2_par_h = real(ParameterType::DECAY, D, {8, 2}) * std::pow(r_h, kappa_2_par());
    e_q = B_pdg == 521 ? 0.6666666666666666 : -0.3333333333333333;
    // Squared mass ratio for the two-loop functions. z_c_msbar below is a different ratio, of
    // running masses at mu_b, and the two are not interchangeable.
    z_c = (m_c / m_b_PS) * (m_c / m_b_PS);
    const double mc_bar = qcd_ref(MassConfig(4, mu_b, MassType::MSBAR, MassType::POLE));
    const double mb_bar = qcd_ref(MassConfig(5, mu_b, MassType::MSBAR, MassType::POLE));
    z_c_msbar = (mc_bar / mb_bar) * (mc_bar / mb_bar);
    log_mub_mb = std::log(mu_b / m_b_PS);
    delta_PS = -6.0 * log_mub_mb - 4.0 * (1.0 - mu_h / m_b_PS);
    N_par = pi2 * f_B * f_M_par / (3.0 * m_B);

    const auto C = [this](WCoef c) { return wilson[c]; };
    const auto Cb = [this](WCoef c) { return wilson_bar[c]; };
    // Leading annihilation term. For phi it includes the extra combination of C1, C2, C3 and C5.
    // For the other mesons lambda is multiplied by delta_charged, so in a neutral decay both
    // conjugations give the same value.
    const auto weak_annihilation = [&](complex lambda) {
        if (M_pdg == 333) {
            return -4.0 * (m_B / m_b_PS) *
                   (Cb(WCoef::C3) + 3.0 * Cb(WCoef::C4) + 12.0 * (C(WCoef::C3) + 10.0 * C(WCoef::C5)) -
                    lambda * (C(WCoef::C2) + 1.3333333333333333 * C(WCoef::C1)));
        }
        return 4.0 * (m_B / m_b_PS) *
               (3.0 * delta_charged * lambda * C(WCoef::C2) - Cb(WCoef::C3) - 3.0 * Cb(WCoef::C4));
    };
    T0_par_m = weak_annihilation(lambda_ut);
    T0_par_m_bar = weak_annihilation(std::conj(lambda_ut));

    // Transverse constants are read for vector mesons alone; for a kaon the ports are not asked
    // for them and this block sets none of these fields.
    if (M_pdg == 313 || M_pdg == 323 || M_pdg == 333) {
        const double f_perp = real(ParameterType::FLAVOR, "FCONST", {M_pdg, 2});
        // The exponent is C_F / beta0 = 4/23. The tensor decay constant is needed at two scales:
        // at mu_h for the spectator terms, at mu_b for H_2 and H_8.
        f_M_perp_h = f_perp * std::pow(r_h, 0.17391304347826086);
        f_M_perp_b = f_perp * std::pow(r_b, 0.17391304347826086);
        a1_perp_h = real(ParameterType::DECAY, D, {7, 1}) * std::pow(r_h, kappa_1_perp());
        a2_perp_h = real(ParameterType::DECAY, D, {7, 2}) * std::pow(r_h, kappa_2_perp());
        tw_9 = real(ParameterType::DECAY, D, {9});
        tw_10 = real(ParameterType::DECAY, D, {10});
        tw_11 = real(ParameterType::DECAY, D, {11});
        tw_12_1 = real(ParameterType::DECAY, D, {12, 1});
        tw_12_2 = real(ParameterType::DECAY, D, {12, 2});
        N_perp = pi2 * f_B * f_M_perp_h / (3.0 * m_B);
    }
}

// Multiplies P_bar by the coefficient vector. The casts rely on the first six values of WCoef
// being C1 ... C6 in order. Each entry starts from zero, so a repeated call does not accumulate.
// C1 = -0.3 and C2 = 1 give a barred C1 of -0.15 and a barred C2 of 1.05.
void BaseQCDfCalculator::fill_wilson_bar_cache() {
    for (std::size_t i = 0; i < 6; ++i) {
        const auto barred = static_cast<WCoef>(i);
        wilson_bar[barred] = 0.0;
        for (std::size_t j = 0; j < 6; ++j) {
            wilson_bar[barred] += P_bar[i][j] * wilson[static_cast<WCoef>(j)];
        }
    }
}

// r weights the primed coefficient, +1 or -1 in the calls made for the amplitudes. Conjugation
// acts on the sum, so a phase in either coefficient changes sign.
BaseQCDfCalculator::complex BaseQCDfCalculator::C7_r(double r, bool conjugate) {
    const complex c = wilson[WCoef::C7] + r * wilson[WCoef::CP7];
    return conjugate ? std::conj(c) : c;
}

// Meson energy in the B rest frame. It falls as q2 rises and equals m_M at q2 = (m_B - m_M)², so
// it stays positive as a divisor over the physical range.
double BaseQCDfCalculator::E(double q2) const { return (m_B * m_B + m_M * m_M - q2) / (2.0 * m_B); }

// Asymptotic shape 6 u (1 - u) times the first two Gegenbauer corrections. It vanishes at both
// ends and integrates to 1 whatever a1 and a2 are. At u = 0.5 with a1 = a2 = 0.1 the odd term
// drops out and the value is 1.5 * 0.85 = 1.275.
double BaseQCDfCalculator::phi_X(double u, double a1, double a2) {
    const double xi = 2.0 * u - 1.0;
    return 6.0 * u * (1.0 - u) * (1.0 + 3.0 * a1 * xi + a2 * (7.5 * xi * xi - 1.5));
}

// A polynomial in u, built up in nested form through P, Q and R, plus a logarithm that diverges at
// u = 1 unless tw_12_1 + tw_12_2 is zero. Mind the local names: b is tw_11 and c is tw_10. With
// all seven parameters zero, Q is -12 and the result is 3 u².
double BaseQCDfCalculator::gv_dga_4(double u) const {
    const double a = tw_9, b = tw_11, c = tw_10, d = tw_12_1, l = tw_12_2, e = a1_par_h, g = a2_par_h;
    const double P = (-100.0 * a * (9.0 * b + 8.0) + 25200.0 * c - 48.0 * e + 240.0 * g) +
                     (525.0 * a * b - 14700.0 * c - 180.0 * g) * u;
    const double Q = P * u + (30.0 * a * (15.0 * b + 32.0) - 12600.0 * c + 36.0 * e - 72.0 * g - 12.0);
    const double R = Q * u + (-60.0 * a * (b + 4.0) + 1680.0 * c);
    return -(u / 4.0) * R + (9.0 * u - 1.5) * d + 6.0 * l * u + 3.0 * (d + l) * std::log(1.0 - u);
}

// The zero branch returns the limit of the expression, which would otherwise divide by zero. q2
// must stay below m_b_PS², where the argument of the logarithm reaches zero. At half of that the
// value is 0.693.
double BaseQCDfCalculator::L(double q2) const {
    if (is_exact_zero(q2)) {
        return 1.0;
    }
    const double mb2 = m_b_PS * m_b_PS;
    return (q2 - mb2) / q2 * std::log(1.0 - q2 / mb2);
}

// Held through pointers, so that the address stored in memo.active stays valid when the vector of
// nodes grows.
struct BaseQCDfCalculator::LoopStore::Node {
    LoopTables tables;
};

// Keeps whatever tables are active; scopes may be nested, and the remembered values last until the
// outermost one closes.
BaseQCDfCalculator::NodeScope::NodeScope(const BaseQCDfCalculator& calc) : calculator(calc) {
    ++calculator.memo.depth;
}

// Switches to the store's tables at the outermost level alone, as an inner scope must not swap
// tables that the outer one is using. A q2 the store does not hold leaves the calculator on its
// own temporary tables.
BaseQCDfCalculator::NodeScope::NodeScope(const BaseQCDfCalculator& calc, double node_q2) : calculator(calc) {
    LoopMemo& memo = calculator.memo;
    if (memo.depth == 0 && calculator.loop_store) {
        if (LoopStore::Node* node = calculator.loop_store->find(node_q2)) {
            memo.active = &node->tables;
        }
    }
    ++memo.depth;
}

// Closing an inner scope discards nothing. The outermost one empties the calculator's own tables
// and points memo.active back at them, since remembered and its callers expect a valid pointer
// even with no scope open.
BaseQCDfCalculator::NodeScope::~NodeScope() {
    LoopMemo& memo = calculator.memo;
    if (--memo.depth == 0) {
        // A store's tables stay for the next fill.
        memo.own.clear();
        memo.active = &memo.own;
        memo.conjugates_in_use = 0;
    }
}

// Defined after Node, because destroying the owned nodes needs the complete type.
BaseQCDfCalculator::LoopStore::LoopStore() = default;
BaseQCDfCalculator::LoopStore::~LoopStore() = default;

// Chooses the tables for the coming fill. Known inputs and nodes reactivate their set. Unknown
// ones are at first just noted in unkept, and take a slot when the next call asks for the same
// again. Three equal calls in a row therefore run without a store, fill fresh tables, and read
// them. Unknown inputs that alternate between two values take no slot, which protects the sets
// already kept.
void BaseQCDfCalculator::LoopStore::prepare(const std::vector<double>& nodes, const BaseQCDfCalculator& calculator) {
    const std::array<std::uint64_t, 5> inputs = base_qcdf_calculator::bits_of_each(
        calculator.m_c, calculator.m_b_pole, calculator.mu_b, calculator.m_b_PS, calculator.m_B0);
    std::vector<std::uint64_t> now(inputs.begin(), inputs.end());
    std::vector<std::uint64_t> bits;
    for (const double q2 : nodes) {
        bits.push_back(std::bit_cast<std::uint64_t>(q2));
    }
    ++clock;
    for (Set& set : sets) {
        // An empty key marks a slot that has not been used yet.
        if (!set.key.empty() && set.key == now && set.node_bits == bits) {
            set.found_again = true;
            set.last_use = clock;
            active = &set;
            unkept.clear();
            return;
        }
    }
    std::vector<std::uint64_t> both = now;
    both.insert(both.end(), bits.begin(), bits.end());
    // With active null, find returns null and the fill works from the calculator's own tables.
    if (both != unkept) {
        unkept = std::move(both);
        active = nullptr;
        return;
    }
    unkept.clear();
    Set* target = &base_qcdf_calculator::slot_to_replace(sets);
    target->key = std::move(now);
    target->node_bits = std::move(bits);
    target->last_use = clock;
    target->found_again = false;
    // The list of nodes grows but does not shrink. Surplus nodes of a longer earlier grid are
    // harmless, as find runs over node_bits and does not reach them.
    while (target->node_tables.size() < target->node_bits.size()) {
        target->node_tables.push_back(std::make_unique<Node>());
    }
    // Values computed for the slot's previous inputs must go before the set becomes active.
    for (const std::unique_ptr<Node>& node : target->node_tables) {
        node->tables.clear();
    }
    active = target;
}

// Deep copy: each node's tables are duplicated, so the two stores can be filled independently.
std::shared_ptr<BaseQCDfCalculator::LoopStore> BaseQCDfCalculator::LoopStore::copy() const {
    auto made = std::make_shared<LoopStore>();
    for (std::size_t k = 0; k < sets.size(); ++k) {
        const Set& from = sets[k];
        Set& to = made->sets[k];
        to.key = from.key;
        to.node_bits = from.node_bits;
        to.last_use = from.last_use;
        to.found_again = from.found_again;
        for (const std::unique_ptr<Node>& node : from.node_tables) {
            to.node_tables.push_back(std::make_unique<Node>(*node));
        }
        // The active pointer has to be moved to the matching set of the copy; copied as it is, it
        // would point into the original store.
        if (active == &from) {
            made->active = &to;
        }
    }
    made->unkept = unkept;
    made->clock = clock;
    return made;
}

// Compares bit patterns, so q2 must be the very double given to prepare: 0.0 and -0.0 differ, and
// a node recomputed with another rounding is not found. A null result means that nothing is kept
// for this q2.
BaseQCDfCalculator::LoopStore::Node* BaseQCDfCalculator::LoopStore::find(double q2) const {
    if (active == nullptr) {
        return nullptr;
    }
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(q2);
    for (std::size_t k = 0; k < active->node_bits.size(); ++k) {
        if (active->node_bits[k] == bits) {
            return active->node_tables[k].get();
        }
    }
    return nullptr;
}

// Rewinds the sequence for another run. Points recorded under the same key are kept and can be
// replayed; under a different key they are dropped. keyed guards the first call, when key holds no
// real inputs yet.
void BaseQCDfCalculator::PointSequence::start(const SequenceKey& now) {
    bool same = keyed;
    for (std::size_t i = 0; same && i < now.size(); ++i) {
        same = key[i] == now[i];
    }
    if (!same) {
        point_bits.clear();
        values.clear();
        first_at.clear();
        key = now;
        keyed = true;
    }
    next = 0;
}

// Returns null unless a store's tables are active, because the calculator's own tables are emptied
// with the scope and a sequence there would have no later run to serve. own lists further inputs
// that a stored point depends on; unused places of the key stay zero.
BaseQCDfCalculator::PointSequence* BaseQCDfCalculator::spectator_sequence(int tag, double q2,
                                                                         std::initializer_list<double> own) const {
    if (memo.depth == 0 || memo.active == &memo.own) {
        return nullptr;
    }
    // Every number the kernels and loop functions of a point read: the
    // energy of the meson and the invariant masses read m_B and m_M.
    SequenceKey key{};
    const std::array<std::uint64_t, 8> loops =
        base_qcdf_calculator::bits_of_each(q2, m_c, m_b_PS, m_B0, m_b_pole, mu_b, m_B, m_M);
    std::copy(loops.begin(), loops.end(), key.begin());
    // Fails loudly instead of cutting the key short, which could let points of different inputs
    // pass as equal.
    if (own.size() > key.size() - loops.size()) {
        throw std::logic_error("spectator_sequence: more numbers than its key holds");
    }
    std::size_t i = loops.size();
    for (const double x : own) {
        key[i++] = std::bit_cast<std::uint64_t>(x);
    }
    // Tags count from 1, one sequence per integral. at() rejects a tag outside the table.
    PointSequence& sequence = memo.active->sequences.at(static_cast<std::size_t>(tag - 1));
    sequence.start(key);
    return &sequence;
}

// Columns of closed scopes are reused with their memory, which is why conjugates_in_use and not
// the vector's size bounds the search. Each column sits behind a pointer, so a returned reference
// survives the addition of further columns.
PointMap<scalar_t>& BaseQCDfCalculator::conjugate_column(const std::vector<std::uint64_t>& key) const {
    for (std::size_t c = 0; c < memo.conjugates_in_use; ++c) {
        if (memo.conjugates[c]->key == key) {
            return memo.conjugates[c]->values;
        }
    }
    if (memo.conjugates_in_use == memo.conjugates.size()) {
        memo.conjugates.push_back(std::make_unique<LoopMemo::ConjugateColumn>());
    }
    LoopMemo::ConjugateColumn& column = *memo.conjugates[memo.conjugates_in_use++];
    column.key = key;
    column.values.clear();
    return column.values;
}

// The returned reference is to a shared buffer, which the next call overwrites; a caller that
// needs the key for longer has to copy it, as conjugate_column does.
const std::vector<std::uint64_t>& BaseQCDfCalculator::conjugate_key(int tag, double q2) const {
    // Built in a buffer the calculator keeps: a node asks for eight of these,
    // each some hundred numbers long.
    std::vector<std::uint64_t>& key = memo.key_buffer;
    key.clear();
    key.push_back(static_cast<std::uint64_t>(tag));
    key.push_back(std::bit_cast<std::uint64_t>(q2));
    for_each_fingerprint_number([&key](double x) { key.push_back(std::bit_cast<std::uint64_t>(x)); });
    return key;
}

// Finds the column for these fixed inputs or sets one up. A recycled column has its values cleared
// but not its shared part, so a caller that uses shared must refill it whenever made comes back
// true.
template <std::size_t N, class Value, class Shared>
typename BaseQCDfCalculator::PointTable<N, Value, Shared>::Column&
BaseQCDfCalculator::PointTable<N, Value, Shared>::search(const std::array<std::uint64_t, N>& fixed, bool& made) {
    for (std::size_t c = 0; c < in_use; ++c) {
        if (same_fixed(columns[c].fixed, fixed)) {
            made = false;
            last = c;
            return columns[c];
        }
    }
    if (in_use == columns.size()) {
        columns.emplace_back();
    }
    last = in_use;
    Column& column = columns[in_use++];
    column.fixed = fixed;
    column.values.clear();
    made = true;
    return column;
}

// For tables without a shared part, so made can be ignored.
template <std::size_t N, class Value, class Shared>
template <class Compute>
Value BaseQCDfCalculator::PointTable<N, Value, Shared>::get(double point, const std::array<std::uint64_t, N>& fixed,
                                                            Compute compute) {
    bool made = false;
    Column& column = this->column(fixed, made);
    return column.values.find_or_insert(point, compute);
}

// Outside a scope nothing is stored: no destructor would run afterwards to clear it. compute must
// depend on nothing beyond point and fixed, or a stale value would be returned.
template <std::size_t N, class Value, class Compute>
Value BaseQCDfCalculator::remembered(PointTable<N, Value>& table, double point,
                                     const std::array<std::uint64_t, N>& fixed, Compute compute) const {
    if (memo.depth == 0) {
        return compute();
    }
    return table.get(point, fixed, compute);
}

// Collects the parts of the loop functions that do not depend on u, so that an integral computes
// them once per q2 and mass instead of at each point.
BaseQCDfCalculator::KernelColumn BaseQCDfCalculator::kernel_column(double q2, double m_q) const {
    const double s = q2 / (m_B0 * m_B0);
    const double m = m_q / m_B0;
    KernelColumn column;
    // The threshold part is unread for a massless quark or at s = 0, where
    // it may not be finite.
    if (!equal_within_ulps(m, 0.0, 10) && !equal_within_ulps(s, 0.0, 10)) {
        column.threshold = BV::I_1_threshold(s, m);
    }
    column.B0_q2 = BV::B_0(q2, m_q);
    return column;
}

// The part that varies with u. The invariant mass squared given to B_0 runs from m_B0² at u = 0 to
// q2 at u = 1; it is built with m_B0, not m_B.
BaseQCDfCalculator::PointLoops BaseQCDfCalculator::point_loops(double u, double m_q, double q2,
                                                               const KernelColumn& column) const {
    const double ubar = 1.0 - u;
    const double s = q2 / (m_B0 * m_B0);
    const double m = m_q / m_B0;
    return PointLoops{BV::I_1(u, s, m, column.threshold), BV::B_0(ubar * m_B0 * m_B0 + u * q2, m_q)};
}

// Inside a scope a known quark mass is served from the joint table of all three quarks. Another
// mass, or a call outside a scope, is computed directly and not stored.
BaseQCDfCalculator::KernelLoops BaseQCDfCalculator::kernel_loops(double u, double m_q, double q2) const {
    if (memo.depth != 0) {
        const std::array<double, quark_count> masses = quark_masses();
        for (std::size_t q = 0; q < quark_count; ++q) {
            if (std::bit_cast<std::uint64_t>(masses[q]) == std::bit_cast<std::uint64_t>(m_q)) {
                return quark_loops(u, q2)[q];
            }
        }
    }
    const KernelColumn column = kernel_column(q2, m_q);
    const PointLoops point = point_loops(u, m_q, q2, column);
    return KernelLoops{point.I1, point.B0_s, column.B0_q2};
}

// Returns the light, charm and bottom loops in this order, on which par_kernels and perp_kernels
// rely.
std::array<BaseQCDfCalculator::KernelLoops, BaseQCDfCalculator::quark_count>
BaseQCDfCalculator::quark_loops(double u, double q2) const {
    static_assert(quark_count == 3);
    const std::array<double, quark_count> masses = quark_masses();
    // quark_loops calls kernel_loops at depth zero alone, and kernel_loops calls back at nonzero
    // depth alone, so the two cannot recurse endlessly.
    if (memo.depth == 0) {
        return {kernel_loops(u, masses[0], q2), kernel_loops(u, masses[1], q2), kernel_loops(u, masses[2], q2)};
    }
    bool made = false;
    auto& column = memo.active->kernels.column(base_qcdf_calculator::bits_of_each(q2, m_c, m_b_PS, m_B0), made);
    // The u-independent parts are filled as soon as the column is new, since the point computation
    // below reads them.
    if (made) {
        for (std::size_t q = 0; q < quark_count; ++q) {
            column.shared[q] = kernel_column(q2, masses[q]);
        }
    }
    const std::array<PointLoops, quark_count>* points = &column.values.find_or_insert(u, [&] {
        return std::array<PointLoops, quark_count>{point_loops(u, masses[0], q2, column.shared[0]),
                                                   point_loops(u, masses[1], q2, column.shared[1]),
                                                   point_loops(u, masses[2], q2, column.shared[2])};
    });
    const auto loops = [&](std::size_t q) {
        return KernelLoops{(*points)[q].I1, (*points)[q].B0_s, column.shared[q].B0_q2};
    };
    return {loops(0), loops(1), loops(2)};
}

// Returns h for the charm, bottom and massless quark in this order, which F_V and Y_u index
// directly. Charm uses m_c and bottom m_b_pole. The mass logarithms do not depend on s, so inside
// a scope they are computed once per set of masses.
std::array<BaseQCDfCalculator::complex, 3> BaseQCDfCalculator::h_at(double s) const {
    const auto compute = [&](const HColumn& logs) {
        return std::array<complex, 3>{BV::h(s, m_c, mu_b, logs.log_c), BV::h(s, m_b_pole, mu_b, logs.log_b),
                                      BV::h(s, 0.0, mu_b)};
    };
    if (memo.depth == 0) {
        return compute(HColumn{BV::h_mass_log(m_c, mu_b), BV::h_mass_log(m_b_pole, mu_b)});
    }
    bool made = false;
    auto& column = memo.active->h.column(base_qcdf_calculator::bits_of_each(m_c, m_b_pole, mu_b), made);
    if (made) {
        column.shared = HColumn{BV::h_mass_log(m_c, mu_b), BV::h_mass_log(m_b_pole, mu_b)};
    }
    return column.values.find_or_insert(s, [&] { return compute(column.shared); });
}

// Combines the charm, bottom and massless loops with C1 ... C6. It calls h directly and not
// through h_at, so its values are not remembered; the vertex functions need it in the soft
// treatment alone.
BaseQCDfCalculator::complex BaseQCDfCalculator::Y(double q2) {
    const complex C1 = wilson[WCoef::C1], C2 = wilson[WCoef::C2], C3 = wilson[WCoef::C3], C4 = wilson[WCoef::C4],
                  C5 = wilson[WCoef::C5], C6 = wilson[WCoef::C6];
    return BV::h(q2, m_c, mu_b) * (1.3333333333333333 * C1 + C2 + 6.0 * C3 + 60.0 * C5) -
           0.5 * BV::h(q2, m_b_pole, mu_b) * (7.0 * C3 + 1.3333333333333333 * C4 + 76.0 * C5 + 21.333333333333332 * C6) -
           0.5 * BV::h(q2, 0.0, mu_b) * (C3 + 1.3333333333333333 * C4 + 16.0 * C5 + 21.333333333333332 * C6) +
           1.3333333333333333 * C3 + 7.111111111111111 * C5 + 2.3703703703703702 * C6;
}

BaseQCDfCalculator::complex BaseQCDfCalculator::Y_u(double q2) {
    // h_at(q²) holds h(q², m_c) and h(q², 0): inside a scope the vertex
    // corrections of both conjugations and polarisations read them once.
    const std::array<complex, 3> h = h_at(q2);
    return (1.3333333333333333 * wilson[WCoef::C1] + wilson[WCoef::C2]) * (h[0] - h[2]);
}

// Gathers the u-independent combinations, so that an integrand just multiplies and adds. CP
// conjugation enters through K and nothing else. K appears with opposite signs in FV_c and FV_0,
// so in F_V it multiplies the charm loop minus the massless loop, as in Y_u.
BaseQCDfCalculator::NfCoefficients BaseQCDfCalculator::nf_coefficients(bool conjugate) {
    const complex K = lambda_hat(conjugate) * (wilson[WCoef::C2] - wilson[WCoef::C1] / 6.0);
    const complex B2 = wilson_bar[WCoef::C2], B3 = wilson_bar[WCoef::C3], B4 = wilson_bar[WCoef::C4],
                  B5 = wilson_bar[WCoef::C5], B6 = wilson_bar[WCoef::C6];
    const complex C8 = wilson[WCoef::C8];
    NfCoefficients c;
    c.K = K;
    c.B3 = B3;
    c.G8 = 1.3333333333333333 * C8;
    c.C8_B2 = 8.0 * m_B * m_B * C8;
    c.perp_c = B2 + B4 - B6 + K;
    c.perp_b = B3 + B4 - B6 - (4.0 * m_b_PS / m_B) * B5;
    c.par_b = B3 + B4 - B6;
    c.FV_c = B2 + B4 + B6 + K;
    c.FV_b = B3 + B4 + B6;
    c.FV_0 = B3 + 3.0 * B4 + 3.0 * B6 - K;
    c.FV_const = 0.2962962962962963 * (B3 - B5 - 15.0 * B6);
    return c;
}

BaseQCDfCalculator::complex BaseQCDfCalculator::F_V(double s, bool conjugate) {
    return F_V(s, nf_coefficients(conjugate));
}

BaseQCDfCalculator::complex BaseQCDfCalculator::F_V(double s, const NfCoefficients& c) const {
    return F_V(h_at(s), c);
}

BaseQCDfCalculator::complex BaseQCDfCalculator::F_V(const std::array<complex, 3>& h, const NfCoefficients& c) {
    return 0.75 * (h[0] * c.FV_c + h[1] * c.FV_b + h[2] * c.FV_0 - c.FV_const);
}

// With full form factors C7 and Y are absent here and the lambda term alone remains. The zero
// checks return the limit directly, so no loop function is evaluated at q2 = 0.
BaseQCDfCalculator::complex BaseQCDfCalculator::C_perp_0(double q2, double r, bool conjugate) {
    const complex lambda = lambda_hat(conjugate);
    if (ff_type == B_FF_Type::SOFT) {
        const complex c7 = C7_r(r, conjugate);
        if (is_exact_zero(q2)) {
            return c7;
        }
        return c7 + q2 / (2.0 * m_b_PS * m_B) * (Y(q2) + lambda * Y_u(q2));
    }
    if (is_exact_zero(q2)) {
        return 0.0;
    }
    return q2 * lambda * Y_u(q2) / (2.0 * m_b_PS * m_B);
}

// Unlike C_perp_0 it has no factor q2 in front of the loops, so there is no shortcut at q2 = 0.
BaseQCDfCalculator::complex BaseQCDfCalculator::C_par_0(double q2, double r, bool conjugate) {
    const complex lambda = lambda_hat(conjugate);
    if (ff_type == B_FF_Type::SOFT) {
        return -C7_r(r, conjugate) - m_B / (2.0 * m_b_PS) * (Y(q2) + lambda * Y_u(q2));
    }
    return -m_B * lambda * Y_u(q2) / (2.0 * m_b_PS);
}

BaseQCDfCalculator::complex BaseQCDfCalculator::C_perp_f(double q2, double r, bool conjugate) {
    if (ff_type != B_FF_Type::SOFT) {
        return 0.0;
    }
    return C7_r(r, conjugate) * (-2.0 * log_mub_mb - L(q2) + delta_PS);
}

// log(m_b_PS / mu_b) is -log_mub_mb, so the scale logarithm enters the bracket as it does in
// C_perp_f. What differs is the overall sign and the sign and weight of L.
BaseQCDfCalculator::complex BaseQCDfCalculator::C_par_f(double q2, double r, bool conjugate) {
    if (ff_type != B_FF_Type::SOFT) {
        return 0.0;
    }
    return -C7_r(r, conjugate) * (2.0 * std::log(m_b_PS / mu_b) + 2.0 * L(q2) + delta_PS);
}

// lambda is applied outside the remembered values, which is what lets both conjugations share
// them. With with_nine false the fields F19, F29 and F89 are not filled, and the caller must not
// use them.
BaseQCDfCalculator::TwoLoop BaseQCDfCalculator::two_loop(double q2, bool conjugate, bool with_nine) {
    const complex lambda = lambda_hat(conjugate);
    const double s = q2 / (m_b_PS * m_b_PS);
    const double l = log_mub_mb;
    // The functions depend on s, l and z_c alone: the four calls of a node
    // (two conjugations, T⊥ and T∥) read the values of the first.
    const std::array<std::uint64_t, 2> fixed = base_qcdf_calculator::bits_of_each(l, z_c);
    const TwoLoopCharm charm = remembered(memo.active->two_loop_charm, s, fixed, [&] {
        return TwoLoopCharm{BV::f_27(s, l, z_c, 20), BV::f_27_u(s, l), BV::f_87(s, l)};
    });
    TwoLoop f;
    f.F27 = (1.0 + lambda) * charm.f27 + lambda * charm.f27_u;
    f.F87 = charm.f87;
    if (with_nine) {
        const TwoLoopNine nine = remembered(memo.active->two_loop_nine, s, fixed, [&] {
            return TwoLoopNine{BV::f_19_PS(s, l, z_c, 20), BV::f_19_u(s, l), BV::f_29_PS(s, l, z_c, 20),
                               BV::f_29_u(s, l), BV::f_89(s)};
        });
        f.F19 = (1.0 + lambda) * nine.f19 + lambda * nine.f19_u;
        f.F29 = (1.0 + lambda) * nine.f29 + lambda * nine.f29_u;
        f.F89 = nine.f89;
    }
    return f;
}

BaseQCDfCalculator::complex BaseQCDfCalculator::C_par_nf(double q2, bool conjugate) {
    using base_qcdf_calculator::C_F;
    const TwoLoop f = two_loop(q2, conjugate, true);
    const complex C8 = wilson[WCoef::C8], B1 = wilson_bar[WCoef::C1], B2 = wilson_bar[WCoef::C2];
    return (1.0 / C_F) * (B2 * f.F27 + C8 * f.F87 +
                          m_B / (2.0 * m_b_PS) * (2.0 * B1 * f.F19 + (B2 + B1 / 3.0) * f.F29 + C8 * f.F89));
}

// The F19, F29 and F89 terms are multiplied by q2 and vanish at zero, so they are neither computed
// nor read there; both uses of zero have to stay in step.
BaseQCDfCalculator::complex BaseQCDfCalculator::C_perp_nf(double q2, bool conjugate) {
    using base_qcdf_calculator::C_F;
    const bool zero = is_exact_zero(q2);
    const TwoLoop f = two_loop(q2, conjugate, !zero);
    const complex C8 = wilson[WCoef::C8], B1 = wilson_bar[WCoef::C1], B2 = wilson_bar[WCoef::C2];
    complex bracket = B2 * f.F27 + C8 * f.F87;
    if (!zero) {
        bracket += q2 / (2.0 * m_b_PS * m_B) * (2.0 * B1 * f.F19 + (B2 + B1 / 3.0) * f.F29 + C8 * f.F89);
    }
    return -(1.0 / C_F) * bracket;
}

// q2 = 0 has its own formula, in which energy plays no part; otherwise the work goes to the
// overload that takes the loops. Both forms grow as u nears 1, which the zero of phi_X balances in
// the integral.
BaseQCDfCalculator::complex BaseQCDfCalculator::t_perp(double u, double m_q, double q2, double energy) const {
    const double ubar = 1.0 - u;
    if (is_exact_zero(q2)) {
        // For a massless quark the mass term below has the factor zero, while sigma would be 0.5
        // and send L_1 to the ends 1 and 0 of its range.
        if (is_exact_zero(m_q)) {
            return 4.0 / ubar;
        }
        const double w = ubar * m_B0 * m_B0;
        // When w is below 4 m_q² the real part is negative. The tiny imaginary part then fixes
        // which side of the square root's cut is taken, so the sign of the absorptive part is well
        // defined.
        const complex sigma = std::sqrt(complex(0.25 - m_q * m_q / w, 1e-10 / w));
        return (4.0 / ubar) * (1.0 + (2.0 * m_q * m_q / w) * (BV::L_1(0.5 + sigma) + BV::L_1(0.5 - sigma)));
    }
    return t_perp(u, q2, energy, kernel_loops(u, m_q, q2));
}

// t_perp and t_par from the loops, T_par_p_nf and T_perp_p_nf from the
// kernels run at every point of a spectator integral, the last two once per
// CP conjugation: inlined where they are called (only in this file), as the
// calls and the passing of their operands through memory cost a percent of
// a grid fill.
[[gnu::always_inline]] inline BaseQCDfCalculator::complex
BaseQCDfCalculator::t_perp(double u, double q2, double energy, const KernelLoops& loops) const {
    // q2 weights the difference of the B0 functions here, where t_par has the invariant mass s of
    // the point; the I1 term is the same in both.
    const double ubar = 1.0 - u;
    return (2.0 * m_B0 / (ubar * energy)) * loops.I1 +
           q2 / (ubar * ubar * energy * energy) * (loops.B0_s - loops.B0_q2);
}

BaseQCDfCalculator::complex BaseQCDfCalculator::t_par(double u, double m_q, double q2, double energy) const {
    return t_par(u, q2, energy, kernel_loops(u, m_q, q2));
}

[[gnu::always_inline]] inline BaseQCDfCalculator::complex
BaseQCDfCalculator::t_par(double u, double q2, double energy, const KernelLoops& loops) const {
    const double ubar = 1.0 - u;
    const double s = ubar * m_B0 * m_B0 + u * q2;
    return (2.0 * m_B0 / (ubar * energy)) * loops.I1 +
           s / (ubar * ubar * energy * energy) * (loops.B0_s - loops.B0_q2);
}

// Factorisable part with C7 + C7', proportional to 1 / (1 - u). Its minus partner takes C7 - C7',
// and the parallel versions are twice these.
BaseQCDfCalculator::complex BaseQCDfCalculator::T_perp_p_p_f(double u, double q2, bool conjugate) {
    return C7_r(1.0, conjugate) * 2.0 * m_B / ((1.0 - u) * E(q2));
}
BaseQCDfCalculator::complex BaseQCDfCalculator::T_perp_p_m_f(double u, double q2, bool conjugate) {
    return C7_r(-1.0, conjugate) * 2.0 * m_B / ((1.0 - u) * E(q2));
}
BaseQCDfCalculator::complex BaseQCDfCalculator::T_par_p_p_f(double u, double q2, bool conjugate) {
    return 2.0 * T_perp_p_p_f(u, q2, conjugate);
}
BaseQCDfCalculator::complex BaseQCDfCalculator::T_par_p_m_f(double u, double q2, bool conjugate) {
    return 2.0 * T_perp_p_m_f(u, q2, conjugate);
}

BaseQCDfCalculator::complex BaseQCDfCalculator::T_par_p_nf(double u, double q2, bool conjugate) {
    return T_par_p_nf(u, q2, nf_coefficients(conjugate));
}

BaseQCDfCalculator::complex BaseQCDfCalculator::T_par_p_nf(double u, double q2, const NfCoefficients& c) const {
    return T_par_p_nf(u, q2, c, par_kernels(u, q2));
}

// Reads no Wilson coefficient, so one result serves both conjugations and may be stored with the
// point. There is no separate formula for q2 = 0, unlike in perp_kernels.
BaseQCDfCalculator::QuarkKernels BaseQCDfCalculator::par_kernels(double u, double q2) const {
    const double energy = E(q2);
    const std::array<KernelLoops, quark_count> loops = quark_loops(u, q2);
    QuarkKernels t;
    t.light = t_par(u, q2, energy, loops[0]);
    t.c = t_par(u, q2, energy, loops[1]);
    t.b = t_par(u, q2, energy, loops[2]);
    return t;
}

[[gnu::always_inline]] inline BaseQCDfCalculator::complex
BaseQCDfCalculator::T_par_p_nf(double, double, const NfCoefficients& c, const QuarkKernels& t) const {
    // Quark charges 2/3 and -1/3 weight the up-type and down-type loops. As perp_c contains K, the
    // lambda-dependent part multiplies the charm kernel minus the light one. The two unnamed
    // arguments keep the signature equal to that of T_perp_p_nf.
    return (m_B / m_b_PS) * (0.6666666666666666 * (t.c * c.perp_c - t.light * c.K) +
                             -0.3333333333333333 * (t.b * c.par_b + t.light * c.B3));
}

BaseQCDfCalculator::complex BaseQCDfCalculator::T_perp_p_nf(double u, double q2, bool conjugate) {
    return T_perp_p_nf(u, q2, nf_coefficients(conjugate));
}

BaseQCDfCalculator::complex BaseQCDfCalculator::T_perp_p_nf(double u, double q2, const NfCoefficients& c) const {
    return T_perp_p_nf(u, q2, c, perp_kernels(u, q2));
}

// The loops come in the order light, charm, bottom, and the masses in the zero branch must follow
// the same assignment.
BaseQCDfCalculator::QuarkKernels BaseQCDfCalculator::perp_kernels(double u, double q2) const {
    const double energy = E(q2);
    QuarkKernels t;
    if (is_exact_zero(q2)) {
        // At q² = 0 the kernels read no loop function of u.
        t.light = t_perp(u, 0.0, q2, energy);
        t.c = t_perp(u, m_c, q2, energy);
        t.b = t_perp(u, m_b_PS, q2, energy);
        return t;
    }
    const std::array<KernelLoops, quark_count> loops = quark_loops(u, q2);
    t.light = t_perp(u, q2, energy, loops[0]);
    t.c = t_perp(u, q2, energy, loops[1]);
    t.b = t_perp(u, q2, energy, loops[2]);
    return t;
}

[[gnu::always_inline]] inline BaseQCDfCalculator::complex
BaseQCDfCalculator::T_perp_p_nf(double u, double q2, const NfCoefficients& c, const QuarkKernels& t) const {
    // The C8 term is taken as zero at exactly q2 = 0. For positive q2 its denominator runs from q2
    // / m_B² at u = 0 to 1 at u = 1 and so does not vanish.
    const complex G8 = is_exact_zero(q2) ? complex(0.0) : c.G8 / (u + (1.0 - u) * q2 / (m_B * m_B));
    return G8 + (m_B / (2.0 * m_b_PS)) * (0.6666666666666666 * (t.c * c.perp_c - t.light * c.K) +
                                          -0.3333333333333333 * (t.b * c.perp_b + t.light * c.B3));
}

BaseQCDfCalculator::complex BaseQCDfCalculator::T_par_m_nf(double u, double q2, bool conjugate) {
    return T_par_m_nf(u, q2, nf_coefficients(conjugate));
}

// par_integral writes out the same expression with its factors formed in advance, so the two have
// to be changed together.
BaseQCDfCalculator::complex BaseQCDfCalculator::T_par_m_nf(double u, double q2, const NfCoefficients& c) const {
    const double s = (1.0 - u) * m_B * m_B + u * q2;
    return c.C8_B2 / s + (8.0 * m_B / m_b_PS) * F_V(s, c);
}

// Inverse moment of the second B-meson amplitude, for an exponential model with width omega_0. It
// needs m_B above m_b_PS and q2 above zero, as Ei goes to minus infinity at zero. For omega_0 =
// 0.4 and x = 1 the prefactor is 0.920 and the result about -1.74 + 2.89i.
BaseQCDfCalculator::complex BaseQCDfCalculator::inv_lambda_B_m(double q2) const {
    const double omega_0 = 2.0 * (m_B - m_b_PS) / 3.0;
    const double x = q2 / (m_B * omega_0);
    return (std::exp(-x) / omega_0) * complex(-Ei(x), base_qcdf_calculator::pi);
}

// Integrates phi_X times the sum of both kernel parts. factorisable is the member function for one
// sign of C7' and is called in the soft treatment alone; with full form factors tags 1 and 2
// therefore have equal integrands. The prefactor is applied after the integral, which is why
// CF_as_h and lambda_B_p are missing from the key.
template <class Factorisable>
BaseQCDfCalculator::complex BaseQCDfCalculator::perp_integral(int tag, double q2, bool conjugate,
                                                              Factorisable factorisable) {
    const bool soft = ff_type == B_FF_Type::SOFT;
    const std::array<NfCoefficients, 2> c{nf_coefficients(false), nf_coefficients(true)};
    const auto value = [&](double u, bool conj, const QuarkKernels& t) -> scalar_t {
        const complex T_f = soft ? (this->*factorisable)(u, q2, conj) : complex(0.0);
        return phi_X(u, a1_perp_h, a2_perp_h) * (T_perp_p_nf(u, q2, c[conj ? 1 : 0], t) + T_f);
    };
    const complex integral = kept_integral(
        tag, conjugate, [&] { return integrand_key(q2, {a1_perp_h, a2_perp_h}); },
        [&] {
            PointSequence* sequence = spectator_sequence(tag, q2);
            const auto kernels = [&](double u) {
                // The stored point holds the kernels, with the h part left empty. phi_X and the
                // coefficients are applied outside it, so the stored points survive a change of
                // Wilson coefficients.
                return spectator_point(sequence, u, [&] { return SpectatorPoint{perp_kernels(u, q2), {}}; }).t;
            };
            return integrate_conjugates(
                tag, q2, conjugate, 0.01, [&](double u, bool conj) { return value(u, conj, kernels(u)); },
                [&](double u) {
                    const QuarkKernels t = perp_kernels(u, q2);
                    return std::array<scalar_t, 2>{value(u, false, t), value(u, true, t)};
                });
        });
    return (CF_as_h / lambda_B_p) * integral;
}

BaseQCDfCalculator::complex BaseQCDfCalculator::I_perp_p(double q2, bool conjugate) {
    return perp_integral(1, q2, conjugate, &BaseQCDfCalculator::T_perp_p_p_f);
}

BaseQCDfCalculator::complex BaseQCDfCalculator::I_perp_m(double q2, bool conjugate) {
    return perp_integral(2, q2, conjugate, &BaseQCDfCalculator::T_perp_p_m_f);
}

// One integral covers two terms: the spectator term with 1 / lambda_B_p, and the annihilation term
// with e_q and the q2-dependent inverse moment, which does not depend on u and is taken once. The
// two have different prefactors and so cannot share one outside the integral.
template <class Kernel>
BaseQCDfCalculator::complex BaseQCDfCalculator::par_integral(int tag, double q2, bool conjugate,
                                                             Kernel factorisable) {
    const bool soft = ff_type == B_FF_Type::SOFT;
    const complex inv_lambda_minus = inv_lambda_B_m(q2);
    const std::array<NfCoefficients, 2> c{nf_coefficients(false), nf_coefficients(true)};
    const std::array<complex, 2> T0{T_par_m_0(false), T_par_m_0(true)};
    // The factors every point reads, formed once (the same doubles as formed
    // at each point): the point's own arithmetic is then what is left.
    const double F_V_factor = 8.0 * m_B / m_b_PS;
    const double spectator = CF_as_h / lambda_B_p;
    const complex annihilation = e_q * inv_lambda_minus;
    const double CF_as = CF_as_h;
    const auto value = [&](double u, bool conj, const QuarkKernels& t, const std::array<complex, 3>& h) -> scalar_t {
        const NfCoefficients& k = c[conj ? 1 : 0];
        const complex T_f = soft ? (this->*factorisable)(u, q2, conj) : complex(0.0);
        const double s = (1.0 - u) * m_B * m_B + u * q2;
        const complex T_m_nf = k.C8_B2 / s + F_V_factor * F_V(h, k);
        return phi_X(u, a1_par_h, a2_par_h) *
               (spectator * (T_par_p_nf(u, q2, k, t) + T_f) + annihilation * (T0[conj ? 1 : 0] + CF_as * T_m_nf));
    };
    const auto h_of = [&](double u) { return h_at((1.0 - u) * m_B * m_B + u * q2); };
    return kept_integral(
        tag, conjugate,
        [&] {
            // The prefactors sit inside this integrand, so they belong in its key, unlike in
            // perp_integral. Both T0 values are listed because one evaluation can serve both
            // conjugations.
            return integrand_key(q2, {a1_par_h, a2_par_h, CF_as_h, lambda_B_p, e_q, T0_par_m.real(),
                                      T0_par_m.imag(), T0_par_m_bar.real(), T0_par_m_bar.imag()});
        },
        [&] {
            PointSequence* sequence = spectator_sequence(tag, q2);
            return integrate_conjugates(
                tag, q2, conjugate, 0.01,
                [&](double u, bool conj) {
                    // Each stored point holds kernels and h functions together. They read nothing
                    // beyond the eight numbers of the sequence key, so no further ones are passed.
                    const SpectatorPoint point = spectator_point(
                        sequence, u, [&] { return SpectatorPoint{par_kernels(u, q2), h_of(u)}; });
                    return value(u, conj, point.t, point.h);
                },
                [&](double u) {
                    const QuarkKernels t = par_kernels(u, q2);
                    const std::array<complex, 3> h = h_of(u);
                    return std::array<scalar_t, 2>{value(u, false, t, h), value(u, true, t, h)};
                });
        });
}

// Tags 3 and 4 are the longitudinal integrals; I_par_p and I_par_m differ otherwise just in the
// sign of C7'.
BaseQCDfCalculator::complex BaseQCDfCalculator::I_par_p(double q2, bool conjugate) {
    return par_integral(3, q2, conjugate, &BaseQCDfCalculator::T_par_p_p_f);
}

BaseQCDfCalculator::complex BaseQCDfCalculator::I_par_m(double q2, bool conjugate) {
    return par_integral(4, q2, conjugate, &BaseQCDfCalculator::T_par_p_m_f);
}

// The order of the list fixes the layout of integrand_key and kernel_fingerprint, so changing it
// changes both.
const std::array<WCoef, 9> BaseQCDfCalculator::kernel_coefficients{
    WCoef::C1, WCoef::C2, WCoef::C3, WCoef::C4, WCoef::C5, WCoef::C6, WCoef::C7, WCoef::C8, WCoef::CP7,
};

// Lists whatever the spectator integrands read; own adds the numbers that belong to one integral.
// A new input used in an integrand must be added here, or a value kept for the old input would be
// taken as still valid. lambda_ut is included because the coefficients of both conjugations depend
// on it.
std::vector<std::uint64_t> BaseQCDfCalculator::integrand_key(double q2, std::initializer_list<double> own) const {
    KeptKey key;
    key.reserve(48 + own.size());
    key.add_each(q2, m_B, m_B0, m_M, m_b_PS, m_c, m_b_pole, mu_b, static_cast<double>(ff_type), lambda_ut);
    // The integrands read C1 ... C8, C7' and the barred C1 ... C6; an absent
    // coefficient reads 0, as the functions' access does.
    const auto add_coefficient = [&key](const WilsonMap& map, WCoef coefficient) {
        // Looks the coefficient up without inserting it, so an absent one and an explicit zero
        // give the same key.
        const auto found = map.find(coefficient);
        key.add(found == map.end() ? complex(0.0) : found->second);
    };
    for (const WCoef coefficient : kernel_coefficients) {
        add_coefficient(wilson, coefficient);
    }
    for (const WCoef coefficient : {WCoef::C1, WCoef::C2, WCoef::C3, WCoef::C4, WCoef::C5, WCoef::C6}) {
        add_coefficient(wilson_bar, coefficient);
    }
    for (const double x : own) {
        key.add(x);
    }
    // Hands the collected words over without copying; key must not be used afterwards.
    return std::move(key).take();
}

// The order is set by for_each_scalar_input, so two results can be compared entry by entry.
std::vector<double> BaseQCDfCalculator::scalar_inputs() const {
    std::vector<double> numbers;
    numbers.reserve(64);
    for_each_scalar_input([&numbers](double x) { numbers.push_back(x); });
    return numbers;
}

// Walks the same numbers in the same order as conjugate_key, there as bits and here as doubles.
// The reserved size is just an estimate that saves reallocations.
std::vector<double> BaseQCDfCalculator::fingerprint() const {
    std::vector<double> numbers;
    numbers.reserve(64 + 3 * (wilson.size() + wilson_bar.size()));
    for_each_fingerprint_number([&numbers](double x) { numbers.push_back(x); });
    return numbers;
}

// Narrower than fingerprint: after the scalars come 18 numbers, real and imaginary parts of the
// nine kernel coefficients, whether or not they are present. A change of another coefficient
// leaves the result as it is. The barred coefficients are not listed, since they follow from C1
// ... C6.
std::vector<double> BaseQCDfCalculator::kernel_fingerprint() const {
    std::vector<double> numbers = scalar_inputs();
    for (const WCoef coefficient : kernel_coefficients) {
        // An absent coefficient reads 0, as the functions' access does.
        const auto found = wilson.find(coefficient);
        const complex value = found == wilson.end() ? complex(0.0) : found->second;
        numbers.insert(numbers.end(), {value.real(), value.imag()});
    }
    return numbers;
}
