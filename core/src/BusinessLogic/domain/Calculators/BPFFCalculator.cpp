/*
 * Evaluates the B -> K form factors as a pole factor times a series of up to four terms in the
 * mapped variable z. The constructor reads the two masses, derives the thresholds, t_0 and z_0
 * from them, and then lets load_FF_params read the fit and impose the relations of its source.
 * That order matters, because the relations use m_B, t_plus and t_0. Afterwards get() picks a
 * stored series and F_a() sums it.
 */
#include "BusinessLogic/domain/Calculators/BPFFCalculator.h"

#include "Common/Logger.h"
#include "Math/domain/linalg/scalar.h"

#include <cmath>
#include <stdexcept>

namespace bp_ff_calculator {

double read(ObsParameterPort& port, ParameterType type, const std::string& block, const LhaID& id) {
    return static_cast<double>(port(ParamId(type, BlockName(block), id), DataType::VALUE));
}

const char* source_name(BP_FF_Src src) {
    switch (src) {
        case BP_FF_Src::AS: return "AS";
        case BP_FF_Src::GRvDV: return "GRvDV";
        case BP_FF_Src::GKvD_SR_LAT: return "GKvD_SR_LAT";
        case BP_FF_Src::GKvD_SR: return "GKvD_SR";
        case BP_FF_Src::FLAG24: return "FLAG24";
        case BP_FF_Src::HPQCD22: return "HPQCD22";
    }
    return "unknown";
}

}  // namespace bp_ff_calculator

// Neutral and charged modes share one block. A mixed pair such as {511, 321} has no row and makes
// the constructor fail.
const std::map<std::vector<std::int64_t>, std::string>& BPFFCalculator::ff_block_map() {
    static const std::map<std::vector<std::int64_t>, std::string> table{
        {{511, 311}, "B_K"},
        {{521, 321}, "B_K"},
    };
    return table;
}

const std::map<BP_FF_Src, unsigned>& BPFFCalculator::ff_order_map() {
    static const std::map<BP_FF_Src, unsigned> table{
        {BP_FF_Src::AS, 3},      {BP_FF_Src::GRvDV, 2},  {BP_FF_Src::GKvD_SR_LAT, 2},
        {BP_FF_Src::GKvD_SR, 2}, {BP_FF_Src::FLAG24, 3}, {BP_FF_Src::HPQCD22, 3},
    };
    return table;
}

const char* BPFFCalculator::shipped_sources() { return "GRvDV, GKvD_SR_LAT and GKvD_SR"; }

BPFFCalculator::BPFFCalculator(int meson_pdg, int daughter_pdg, std::shared_ptr<ObsParameterPort> port,
                               BP_FF_Src src)
    : param_proxy(std::move(port)) {
    using bp_ff_calculator::read;
    const auto row = ff_block_map().find({meson_pdg, daughter_pdg});
    if (row == ff_block_map().end()) {
        TOLVARIN_FAIL(std::invalid_argument, "ValueError", "Wrong meson PDG code in BPFFCalculator constructor:",
                      meson_pdg, ",", daughter_pdg);
    }
    ObsParameterPort& p = *param_proxy;
    m_B = read(p, ParameterType::FLAVOR, "FMASS", LhaID(meson_pdg));
    m_P = read(p, ParameterType::FLAVOR, "FMASS", LhaID(daughter_pdg));
    t_plus = (m_B + m_P) * (m_B + m_P);
    t_minus = (m_B - m_P) * (m_B - m_P);
    if (src == BP_FF_Src::HPQCD22) {
        t_0 = 0.0;
        z_0 = 0.0;
    } else {
        // This choice centres z on the decay's range, giving q² = 0 and q² = t_minus values of
        // equal size and opposite sign. With m_B = 5.28 and m_P = 0.50, t_plus is 33.41 and
        // t_minus 22.85, so t_0 is about 14.6.
        t_0 = t_plus * (1.0 - std::sqrt(1.0 - t_minus / t_plus));
        const bool offset = src == BP_FF_Src::GRvDV || src == BP_FF_Src::GKvD_SR_LAT || src == BP_FF_Src::GKvD_SR;
        // With the offset the series variable is 0 at q² = 0, which makes a_0 the form factor's
        // value there. The other sources expand in z itself.
        z_0 = offset ? z(0.0, t_plus, t_0) : 0.0;
    }
    // Must be set before load_FF_params, which builds its parameter names from it.
    ff_block = row->second;
    load_FF_params(src);
}

void BPFFCalculator::load_FF_params(BP_FF_Src src) {
    // Sources of order 2 leave a_3 at the zero the map gives a new array, so F_a can sum four
    // terms for every source.
    const unsigned N = ff_order_map().at(src);
    const int s = static_cast<int>(src) + 1;
    ObsParameterPort& p = *param_proxy;
    // Several published fits are not part of the default files: an entry
    // missing is named with the source and the ones that are, once, rather
    // than computing with a partial set or listing the whole block.
    const auto read = [&](const LhaID& id) {
        const ParamId entry(ParameterType::DECAY, BlockName(ff_block), id);
        if (!p.holds(entry)) {
            TOLVARIN_FAIL(std::runtime_error, "ValueError", "B -> K form factors of source",
                          bp_ff_calculator::source_name(src), "cannot be loaded from block", ff_block,
                          ": it doesn't contain parameter", id.to_string(),
                          "; the sources shipped with the default inputs are", shipped_sources());
        }
        return static_cast<double>(p(entry, DataType::VALUE));
    };
    constexpr BP_FF kinds[] = {BP_FF::F_PLUS, BP_FF::F_ZERO, BP_FF::F_T};
    for (const BP_FF k : kinds) {
        // A middle index of 0 marks pole masses, and kinds count from 1: the fT pole of GRvDV is
        // entry {2, 0, 3}, while a_1 of its f0 is {2, 2, 1}.
        pole_masses[k] = read(LhaID{s, 0, static_cast<int>(k) + 1});
    }
    for (const BP_FF k : kinds) {
        std::array<double, 4>& a = ff_coeffs[k];
        for (unsigned j = 0; j <= N; ++j) {
            a[j] = read(LhaID{s, static_cast<int>(k) + 1, static_cast<int>(j)});
        }
    }
    norm = 1.0;
    if (src == BP_FF_Src::HPQCD22) {
        norm = read(LhaID(16));
    }

    // The a_3 that makes the series flat in z at the threshold z = -1.
    const auto threshold_a3 = [this](BP_FF k) {
        const std::array<double, 4>& a = ff_coeffs[k];
        // The slope a_1 + 2 a_2 z + 3 a_3 z² is set to zero at z = -1. With a_1 = -1 and a_2 = 0.5
        // this gives a_3 = 2/3, and the slope is -1 - 1 + 2 = 0. The formula is in z itself, so it
        // suits the sources whose z_0 is 0.
        return (2.0 * a[2] - a[1]) / 3.0;
    };
    switch (src) {
        case BP_FF_Src::AS:
            ff_coeffs[BP_FF::F_PLUS][3] = threshold_a3(BP_FF::F_PLUS);
            ff_coeffs[BP_FF::F_T][3] = threshold_a3(BP_FF::F_T);
            // The fit stores these two poles as offsets above m_B.
            pole_masses[BP_FF::F_PLUS] = m_B + pole_masses[BP_FF::F_PLUS];
            pole_masses[BP_FF::F_T] = m_B + pole_masses[BP_FF::F_T];
            break;
        case BP_FF_Src::GRvDV:
            break;
        case BP_FF_Src::GKvD_SR_LAT:
        case BP_FF_Src::GKvD_SR:
            // Both series are expanded around q² = 0, so sharing a_0 enforces f0(0) = f+(0).
            ff_coeffs[BP_FF::F_ZERO][0] = ff_coeffs[BP_FF::F_PLUS][0];
            break;
        case BP_FF_Src::FLAG24: {
            std::array<double, 4>& fp = ff_coeffs[BP_FF::F_PLUS];
            std::array<double, 4>& f0 = ff_coeffs[BP_FF::F_ZERO];
            fp[3] = threshold_a3(BP_FF::F_PLUS);
            const double zh = z(0.0, t_plus, t_0);
            // Solves f0(0) = f+(0) for the a_2 of f0, the poles being 1 at q² = 0. It needs the
            // a_3 of f+ set just above, and has no term for an a_3 of f0, so the equality presumes
            // that one is zero.
            f0[2] = fp[2] + (fp[0] - f0[0]) / (zh * zh) + (fp[1] - f0[1]) / zh + zh * fp[3];
            break;
        }
        case BP_FF_Src::HPQCD22:
            ff_coeffs[BP_FF::F_PLUS][3] = threshold_a3(BP_FF::F_PLUS);
            ff_coeffs[BP_FF::F_T][3] = threshold_a3(BP_FF::F_T);
            break;
    }
}

double BPFFCalculator::z(double q2, double t_plus, double t_0) { return conformal_z(q2, t_plus, t_0); }

double BPFFCalculator::pole(double q2, double m_R) {
    if (is_exact_zero(m_R)) {
        return 1.0;
    }
    return 1.0 / (1.0 - q2 / (m_R * m_R));
}

double BPFFCalculator::E(double q2) const { return (m_B * m_B + m_P * m_P - q2) / (2.0 * m_B); }

double BPFFCalculator::F_a(BP_FF kind, double q2) const {
    const std::array<double, 4>& c = ff_coeffs.at(kind);
    const double m = pole_masses.at(kind);
    const double w = z(q2, t_plus, t_0) - z_0;
    double S = 0.0;
    double power = 1.0;
    for (std::size_t j = 0; j < 4; ++j) {
        S += c[j] * power;
        power *= w;
    }
    return (pole(q2, m) * norm) * S;
}

double BPFFCalculator::get(BP_FF kind, double q2) const {
    return F_a(kind == BP_FF::XI_P ? BP_FF::F_PLUS : kind, q2);
}

// The maps iterate in enum order, which keeps positions comparable between instances. A
// constructed calculator gives 7 + 3 × 5 + 3 × 2 = 28 numbers, a default one just the first 7.
std::vector<double> BPFFCalculator::fingerprint() const {
    std::vector<double> numbers{m_B, m_P, t_plus, t_minus, t_0, z_0, norm};
    for (const auto& [kind, a] : ff_coeffs) {
        numbers.push_back(static_cast<double>(kind));
        numbers.insert(numbers.end(), a.begin(), a.end());
    }
    for (const auto& [kind, m] : pole_masses) {
        numbers.push_back(static_cast<double>(kind));
        numbers.push_back(m);
    }
    return numbers;
}
