/*
 * Evaluates the B -> V form factors from seven stored series, each a quadratic in z - z_0 times a
 * pole. The constructor settles the source, reads the masses, fixes t_0 and z_0, and then loads
 * the poles and coefficients from the pair's block. get() sends the stored kinds to F_a() and
 * computes the others, such as A2, T3 and the soft and transversity ones, from combinations of
 * stored series at the same q².
 */
#include "BusinessLogic/domain/Calculators/BVFFCalculator.h"

#include "Common/Logger.h"
#include "Math/domain/linalg/scalar.h"

#include <cmath>
#include <stdexcept>

namespace bv_ff_calculator {

scalar_t read(ObsParameterPort& port, ParameterType type, const BlockName& block, const LhaID& id) {
    return port(ParamId(type, block, id), DataType::VALUE);
}

// For these sources two leading coefficients are computed from others instead of being read from
// their own entries.
bool derives_a0(BV_FF_Src source) {
    return source == BV_FF_Src::GRvDV || source == BV_FF_Src::GKvD_SR_LAT || source == BV_FF_Src::GKvD_SR;
}

}  // namespace bv_ff_calculator

const std::map<std::pair<int, int>, std::string>& BVFFCalculator::meson_blocks() {
    static const std::map<std::pair<int, int>, std::string> table{
        {{511, 313}, "B_Ks"},
        {{521, 323}, "B_Ks"},
        {{531, 333}, "B_phi"},
    };
    return table;
}

BVFFCalculator::BVFFCalculator(int B_pdg, int V_pdg, std::shared_ptr<ObsParameterPort> port, BV_FF_Src source)
    : params(std::move(port)) {
    using bv_ff_calculator::read;
    const auto row = meson_blocks().find({B_pdg, V_pdg});
    if (row == meson_blocks().end()) {
        TOLVARIN_FAIL(std::invalid_argument, "ValueError", "Wrong meson PDG code in BVFFCalculator constructor:", B_pdg,
                      ",", V_pdg);
    }
    if (V_pdg == 333 && (source == BV_FF_Src::GKvD_SR_LAT || source == BV_FF_Src::GKvD_SR)) {
        TOLVARIN_LOG(WARN, "", "GKvD formfactors are not available for Bs > phi decays. Defaulting to BFS formfactors.");
        // The replacement has to come before t_0 and the loading, since both depend on the source;
        // everything below sees the new one.
        source = source == BV_FF_Src::GKvD_SR_LAT ? BV_FF_Src::BSZ_SR_LAT : BV_FF_Src::BSZ_SR;
    }
    ObsParameterPort& port_ref = *params;
    static const BlockName meson_masses("FMASS");
    m_B = static_cast<double>(read(port_ref, ParameterType::FLAVOR, meson_masses, LhaID(B_pdg)));
    m_B2 = m_B * m_B;
    m_B4 = m_B2 * m_B2;
    m_V = static_cast<double>(read(port_ref, ParameterType::FLAVOR, meson_masses, LhaID(V_pdg)));
    m_V2 = m_V * m_V;
    m_V4 = m_V2 * m_V2;
    t_plus = (m_B + m_V) * (m_B + m_V);
    t_minus = (m_B - m_V) * (m_B - m_V);
    // HLMW has a fixed t_0; the others derive it from the masses. With m_B = 5.28 and m_V = 0.89,
    // t_plus is 38.07 and t_minus 19.27, which gives about 11.3.
    t_0 = source == BV_FF_Src::HLMW ? 12.0 : t_plus * (1.0 - std::sqrt(1.0 - t_minus / t_plus));
    // Subtracting z at q² = 0 makes a_0 the value there, up to the factor 1 + norm_shift.
    z_0 = z(0.0, t_plus, t_0);
    block_name = row->second;
    load_FF_params(source);
    // A relative correction stored under a single index, outside the {source, i, j} entries. For
    // other sources it is 0 and the factor in F_a becomes 1.
    norm_shift =
        source == BV_FF_Src::HLMW ? read(port_ref, ParameterType::DECAY, BlockName(block_name), LhaID(6)).real() : 0.0;
}

void BVFFCalculator::load_FF_params(BV_FF_Src source) {
    using bv_ff_calculator::read;
    ObsParameterPort& port = *params;
    const int s = static_cast<int>(source) + 1;
    // HLMW has a linear series; its a_2 stays at the zero a new map entry starts with.
    const int N = source == BV_FF_Src::HLMW ? 1 : 2;
    // Named once for the thirty-odd reads: making a block name costs more
    // than a read.
    const BlockName block(block_name);
    const auto v = [&](int i, int j) { return read(port, ParameterType::DECAY, block, LhaID{s, i, j}); };
    // Three stored masses serve seven kinds: A0 has its own, T1 and V share the second, and the
    // remaining four share the third.
    pole_masses[BV_FF::A0] = static_cast<double>(v(0, 1));
    const double x = static_cast<double>(v(0, 2));
    pole_masses[BV_FF::T1] = x;
    pole_masses[BV_FF::V] = x;
    const double y = static_cast<double>(v(0, 3));
    for (BV_FF kind : {BV_FF::T23, BV_FF::T2, BV_FF::A12, BV_FF::A1}) {
        pole_masses[kind] = y;
    }
    const bool derived = bv_ff_calculator::derives_a0(source);
    for (int i = 1; i <= 7; ++i) {
        // The database counts kinds from 1 and the enum from 0, so the order of the first seven
        // BV_FF enumerators is part of the storage format.
        const auto kind = static_cast<BV_FF>(i - 1);
        std::array<double, 3>& a = coeffs[kind];
        for (int j = 0; j <= N; ++j) {
            if (derived && j == 0 && i == 3) {
                // Ties the leading coefficients of kinds 1 and 3 together at q² = 0. With m_B =
                // 5.28 and m_V = 0.89 the factor is 0.72, so a stored 0.40 gives 0.288. The entry
                // {s, 3, 0} itself is not read and may be absent.
                a[0] = static_cast<double>((m_B2 - m_V2) * v(1, 0) / (8.0 * m_B * m_V));
            } else if (derived && j == 0 && i == 6) {
                // Kind 6 starts from the same value as kind 5, so the two agree at q² = 0.
                a[0] = static_cast<double>(v(5, 0));
            } else {
                a[static_cast<std::size_t>(j)] = static_cast<double>(v(i, j));
            }
        }
    }
}

double BVFFCalculator::z(double q2, double t_plus, double t_0) { return conformal_z(q2, t_plus, t_0); }

// Needs a nonzero m_R: unlike the B -> K calculator, a zero mass does not switch the pole off
// here.
double BVFFCalculator::pole(double q2, double m_R) { return 1.0 / (1.0 - q2 / (m_R * m_R)); }

double BVFFCalculator::E(double q2) const { return (m_B2 + m_V2 - q2) / (2.0 * m_B); }

// Equals (t_minus - q²)(t_plus - q²). With m_B = 5, m_V = 1 and q² = 0 it is 625 + 1 - 50 = 576 =
// 16 × 36.
double BVFFCalculator::lambda(double q2) const {
    return m_B4 + m_V4 + q2 * q2 - 2.0 * ((m_B2 + m_V2) * q2 + m_B2 * m_V2);
}

// Sums the series in nested form. Kinds without stored coefficients raise std::out_of_range from
// at().
double BVFFCalculator::F_a(BV_FF kind, double q2) const {
    const std::array<double, 3>& a = coeffs.at(kind);
    const double m_R = pole_masses.at(kind);
    const double P = pole(q2, m_R);
    const double dz = z(q2, t_plus, t_0) - z_0;
    return ((a[1] + a[2] * dz) * dz + a[0]) * P * (1.0 + norm_shift);
}

// Solves the definition of A12 for A2. With m_B = 5, m_V = 1 and q² = 0 the result is 1.5 A1 -
// 0.83 A12. The denominator is zero at q² = t_minus, so callers must stay off the end point.
double BVFFCalculator::A_2(double q2) const {
    const double A1 = F_a(BV_FF::A1, q2);
    const double A12 = F_a(BV_FF::A12, q2);
    return ((m_B2 - m_V2 - q2) * t_plus * A1 - 16.0 * m_B * m_V2 * (m_B + m_V) * A12) /
           ((t_minus - q2) * (t_plus - q2));
}

// Gets T3 from T2 and T23 in the same way, with the same denominator and the same restriction on
// q².
double BVFFCalculator::T_3(double q2) const {
    const double T2 = F_a(BV_FF::T2, q2);
    const double T23 = F_a(BV_FF::T23, q2);
    return ((m_B2 + 3.0 * m_V2 - q2) * (m_B2 - m_V2) * T2 - 8.0 * m_B * m_V2 * (m_B - m_V) * T23) /
           ((t_plus - q2) * (t_minus - q2));
}

double BVFFCalculator::xi_perp(double q2) const {
    // T1 is used at exactly zero; the smallest nonzero q² already takes the V expression.
    if (is_exact_zero(q2)) {
        return F_a(BV_FF::T1, 0.0);
    }
    return m_B * F_a(BV_FF::V, q2) / (m_B + m_V);
}

// Goes through A_2 and therefore shares its restriction at q² = t_minus.
double BVFFCalculator::xi_par(double q2) const {
    return (m_B + m_V) * F_a(BV_FF::A1, q2) / (2.0 * E(q2)) - A_2(q2) * (m_B - m_V) / m_B;
}

double BVFFCalculator::f_perp(double q2) const {
    // At the end point λ vanishes; its rounding there may leave it a little
    // below 0, which is 0.
    const double l = lambda(q2);
    return std::sqrt(2.0 * (l > 0.0 ? l : 0.0)) / (m_B + m_V) * F_a(BV_FF::V, q2);
}

double BVFFCalculator::f_par(double q2) const { return (m_B + m_V) * 1.414213562373095 * F_a(BV_FF::A1, q2); }

double BVFFCalculator::f_0(double q2) const {
    // λ A2 is the numerator of A2, since λ = (t₋ - q²)(t₊ - q²): so taken, it
    // stays finite at the end point q² = t₋, where A2 alone is 1/0 and λ is
    // 0. The first term is the same A1 term as in A2; their difference leaves
    // 16 m_B m_V² (m_B + m_V) A12.
    const double A1 = F_a(BV_FF::A1, q2);
    const double A12 = F_a(BV_FF::A12, q2);
    const double lambda_A2 = (m_B2 - m_V2 - q2) * t_plus * A1 - 16.0 * m_B * m_V2 * (m_B + m_V) * A12;
    // The division by sqrt(q²) requires q² above zero.
    return ((m_B * m_B - q2 - m_V * m_V) * t_plus * A1 - lambda_A2) / ((m_B + m_V) * 2.0 * m_V * std::sqrt(q2));
}

double BVFFCalculator::get(BV_FF kind, double q2) const {
    switch (kind) {
        case BV_FF::A2:
            return A_2(q2);
        case BV_FF::T3:
            return T_3(q2);
        case BV_FF::XI_PERP:
            return xi_perp(q2);
        case BV_FF::XI_PAR:
            return xi_par(q2);
        case BV_FF::F_PERP:
            return f_perp(q2);
        case BV_FF::F_PAR:
            return f_par(q2);
        case BV_FF::F_0:
            return f_0(q2);
        default:
            return F_a(kind, q2);
    }
}

// Eleven scalars, then seven kinds with three coefficients and seven poles, each preceded by its
// kind: 11 + 28 + 14 = 53 numbers. A new input to the form factors must be added here, or tables
// compared by these numbers would miss its change.
std::vector<double> BVFFCalculator::fingerprint() const {
    std::vector<double> numbers{m_B, m_B2, m_B4, m_V, m_V2, m_V4, t_plus, t_minus, t_0, z_0, norm_shift};
    for (const auto& [kind, a] : coeffs) {
        numbers.push_back(static_cast<double>(kind));
        numbers.insert(numbers.end(), a.begin(), a.end());
    }
    for (const auto& [kind, m] : pole_masses) {
        numbers.push_back(static_cast<double>(kind));
        numbers.push_back(m);
    }
    return numbers;
}
