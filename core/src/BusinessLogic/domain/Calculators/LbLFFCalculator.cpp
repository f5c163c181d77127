/*
 * Computes the Lambda_b -> Lambda form factors as a quadratic in z times a pole factor. The
 * constructor reads masses, poles and coefficients through the port into members, and evaluation
 * then works from those members alone, without going back to the port. get() forwards to F_a(),
 * which combines the stored numbers with the static helpers z() and pole().
 */
#include "BusinessLogic/domain/Calculators/LbLFFCalculator.h"

#include "Math/domain/linalg/scalar.h"

#include <cmath>
#include <string>

namespace lbl_ff_calculator {

double read(ObsParameterPort& port, ParameterType type, const char* block, const LhaID& id) {
    return static_cast<double>(port(ParamId(type, BlockName(block), id), DataType::VALUE));
}

}  // namespace lbl_ff_calculator

const std::map<LbL_FF_Src, unsigned long>& LbLFFCalculator::ff_order_map() {
    static const std::map<LbL_FF_Src, unsigned long> table{{LbL_FF_Src::DM, 2}};
    return table;
}

LbLFFCalculator::LbLFFCalculator(std::shared_ptr<ObsParameterPort> params, LbL_FF_Src source)
    : param_proxy(std::move(params)) {
    using lbl_ff_calculator::read;
    // Goes through the member because params has been moved from by now; the pointer passed in
    // must not be null.
    ObsParameterPort& port = *param_proxy;
    const double m_B = read(port, ParameterType::FLAVOR, "FMASS", LhaID(521));
    const double m_K = read(port, ParameterType::FLAVOR, "FMASS", LhaID(321));
    m_Lb = read(port, ParameterType::FLAVOR, "FMASS", LhaID(5122));
    m_L = read(port, ParameterType::FLAVOR, "FMASS", LhaID(3122));
    // The threshold of the fit is that of B K, not of Lambda_b Lambda.
    t_plus = (m_B + m_K) * (m_B + m_K);
    t_0 = (m_Lb - m_L) * (m_Lb - m_L);
    load_FF_params(source);
}

LbLFFCalculator::~LbLFFCalculator() {
    pole_masses.clear();
    ff_coeffs.clear();
    param_proxy.reset();
}

void LbLFFCalculator::load_FF_params(LbL_FF_Src source) {
    using lbl_ff_calculator::read;
    const unsigned long N = ff_order_map().at(source);
    ObsParameterPort& port = *param_proxy;
    const int s = static_cast<int>(source) + 1;
    const double M_V = read(port, ParameterType::DECAY, "Lb_L", LhaID{s, 0, 1});
    for (LbL_FF kind : {LbL_FF::T_PERP, LbL_FF::T_0, LbL_FF::V_PERP, LbL_FF::V_0}) {
        pole_masses[kind] = M_V;
    }
    const double M_A = read(port, ParameterType::DECAY, "Lb_L", LhaID{s, 0, 2});
    for (LbL_FF kind : {LbL_FF::T5_PERP, LbL_FF::T5_0, LbL_FF::A_PERP, LbL_FF::A_0}) {
        pole_masses[kind] = M_A;
    }
    // The enumerator value picks the second index, so renumbering LbL_FF changes which parameters
    // are read: V_0 = 3 with j = 2 under DM reads {1, 4, 2}. Index 0 there is taken by the poles.
    for (int k = 0; k < 8; ++k) {
        std::array<double, 3>& a = ff_coeffs[static_cast<LbL_FF>(k)];
        // Coefficients above order N keep the zero that operator[] gave them, so F_a() can
        // evaluate all three terms whatever the order.
        for (unsigned long j = 0; j <= N && j < a.size(); ++j) {
            a[j] = read(port, ParameterType::DECAY, "Lb_L", LhaID{s, k + 1, static_cast<int>(j)});
        }
    }
}

// Needs q2 <= t_plus, otherwise the root is NaN. Vanishes at q2 = t_0; with t_plus = 25, t_0 = 9
// and q2 = 0 it gives (5 - 4) / (5 + 4) = 1/9.
double LbLFFCalculator::z(double q2, double t_plus, double t_0) {
    const double a = std::sqrt(t_plus - q2);
    const double b = std::sqrt(t_plus - t_0);
    return (a - b) / (a + b);
}

// Diverges at q2 = m_R², and changes sign beyond it.
double LbLFFCalculator::pole(double q2, double m_R) { return 1.0 / (1.0 - q2 / (m_R * m_R)); }

double LbLFFCalculator::get(LbL_FF kind, double q2) const { return F_a(kind, q2); }

double LbLFFCalculator::F_a(LbL_FF kind, double q2) const {
    const std::array<double, 3>& a = ff_coeffs.at(kind);
    const double m_R = pole_masses.at(kind);
    const double p = pole(q2, m_R);
    const double w = z(q2, t_plus, t_0);
    return ((a[2] * w + a[1]) * w + a[0]) * p;
}

std::vector<double> LbLFFCalculator::fingerprint() const {
    std::vector<double> values;
    // Asked at every load: one allocation.
    values.reserve(4 + 2 * pole_masses.size() + 4 * ff_coeffs.size());
    values.insert(values.end(), {m_Lb, m_L, t_plus, t_0});
    // Map iteration follows the key order, which keeps the sequence reproducible.
    for (const auto& [kind, m_R] : pole_masses) {
        values.push_back(static_cast<double>(kind));
        values.push_back(m_R);
    }
    for (const auto& [kind, a] : ff_coeffs) {
        values.push_back(static_cast<double>(kind));
        values.insert(values.end(), a.begin(), a.end());
    }
    return values;
}
