// Branching ratios and forward-backward asymmetries of B -> Xs l l in q² bins.
#include "BusinessLogic/domain/Decays/BXsllDecay.h"

#include "BusinessLogic/domain/Decays/BllDecay.h"
#include "BusinessLogic/domain/Decays/DecayInputs.h"
#include "Common/Logger.h"
#include "Common/Mapper/ObservableMapper.h"
#include "Math/domain/linalg/Quadrature.h"
#include "Common/KeptValues.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>

namespace bxsll_observables {

using complex = std::complex<double>;
constexpr double pi = 3.141592653589793;
constexpr double kPrecision = 0.001;
// Lowest s of a bin; the dilepton threshold 4 m_l^2 / m_b^2 is kept this far
// away, where the rate's square root is still real.
constexpr double kLowestS = 1e-8;
// Kept below 1 because the rate and asymmetry functions take log(1 - s) and divide by powers of 1
// - s.
constexpr double kHighestS = 0.999;

// The leading-order scalar coefficients of the configured lepton.
struct ScalarCoefficients {
    complex Q1, Q2, Q1p, Q2p;
};

// The map is taken by non-const reference since operator[] is used: a coefficient that is absent
// is inserted as zero and read as zero, so a lookup may enlarge the map. The lepton's index g goes
// into the choice of each key.
ScalarCoefficients scalar_coefficients(std::map<WCoef, complex>& wilson, BXsllConfig::Lepton gen) {
    const int g = static_cast<int>(gen);
    return {wilson[BllDecay::lepton_coefficient(WCoef::CQ1_E, "CQ1", g)],
            wilson[BllDecay::lepton_coefficient(WCoef::CQ2_E, "CQ2", g)],
            wilson[BllDecay::lepton_coefficient(WCoef::CPQ1_E, "CPQ1", g)],
            wilson[BllDecay::lepton_coefficient(WCoef::CPQ2_E, "CPQ2", g)]};
}

}  // namespace bxsll_observables

// A static pointer through which bin_value integrates. Assigning another function with this
// signature changes the integration for all objects of the class.
double (*BXsllDecay::integrate_bin)(std::function<double(double)> f, double a, double b, double prec) = integrate;

// The lepton is set before the calculation because the code that follows reads cfg.gen: to choose
// the scalar coefficients, to drop the power corrections for the tau and to key the warnings.
// Swapping the two calls would use the lepton of the previous request.
std::vector<ObservableValue> BXsllDecay::compute_observable(Observables observable) {
    using O = Observables;
    switch (observable) {
    case O::BR_B__Xs_e_e:
        set_cfg_flags(Lepton::E);
        return BR_B_Xsll(observable);
    case O::BR_B__Xs_mu_mu:
        set_cfg_flags(Lepton::MU);
        return BR_B_Xsll(observable);
    case O::BR_B__Xs_tau_tau:
        set_cfg_flags(Lepton::TAU);
        return BR_B_Xsll(observable);
    case O::A_FB_B__Xs_e_e:
        set_cfg_flags(Lepton::E);
        return A_FB_B_Xsll(observable);
    case O::A_FB_B__Xs_mu_mu:
        set_cfg_flags(Lepton::MU);
        return A_FB_B_Xsll(observable);
    case O::A_FB_B__Xs_tau_tau:
        set_cfg_flags(Lepton::TAU);
        return A_FB_B_Xsll(observable);
    default:
        // No return follows, so this call must not come back.
        decay_inputs::fail_foreign_observable(observable, get_name());
    }
}

std::vector<ObservableValue> BXsllDecay::compute_observable(SymbolId<ObservableTag> observable) {
    return compute_observable(decay_inputs::builtin_observable(observable));
}

namespace bxsll_observables {

// The kinds of warning about a bin, each given once per bin, lepton and load.
enum WarningKind : int { kSkipped = 0, kClipped = 1, kNotANumber = 2, kRateFailed = 3, kAsymmetryFailed = 4 };

}  // namespace bxsll_observables

// The set insertion succeeds for a new key alone, and that decides whether the message is logged.
// The edges go in through bits_of because a NaN edge, kept as a double, would not compare equal to
// itself. The observable is not part of the key, so a warning about the bin itself is shared by
// the rate and the asymmetry of one lepton.
template <class... Parts>
void BXsllDecay::warn_once(int kind, const std::pair<double, double>& bin, const Parts&... parts) {
    if (warned.emplace(kind, bits_of(bin.first), bits_of(bin.second), static_cast<int>(cfg.gen)).second) {
        TOLVARIN_LOG(WARN, "", parts...);
    }
}

std::optional<ObservableValue> BXsllDecay::compute_observable_in_bin(SymbolId<ObservableTag> observable,
                                                                  std::pair<double, double> bin) {
    return compute_in_only_bin(std::move(observable), bin, only_bin);
}

// One value per bin (or for the first bin equal to the one asked for alone):
// N (1 + d) times the integral of `integrand` over the bin's s range. The
// range starts above the dilepton threshold and ends at 0.999; a bin left
// empty, or whose integration fails, gives NaN with a warning and the other
// bins are computed. `with_region` selects the region correction d (the
// branching ratio).
std::vector<ObservableValue> BXsllDecay::per_bin(Observables observable, bool with_region,
                                                 const std::function<double(double)>& integrand) {
    using namespace bxsll_observables;
    const SymbolId<ObservableTag> id(observable_mapping().at(observable));
    const DecayParent::Bins& held = bins.value();
    std::vector<ObservableValue> values;
    values.reserve(only_bin ? 1 : held.size());
    for (const auto& bin : held) {
        // The edges are compared exactly and in their given order: a request for (6, 1) does not
        // match a held bin (1, 6). If no bin matches, the result is an empty list, not a NaN
        // entry.
        if (only_bin && !(bin.first == only_bin->first && bin.second == only_bin->second)) {
            continue;
        }
        values.push_back(ObservableValue{id, bin_value(id, bin, with_region, integrand), bin});
        if (only_bin) {
            break;
        }
    }
    return values;
}

double BXsllDecay::bin_value(const SymbolId<ObservableTag>& id, const std::pair<double, double>& bin,
                             bool with_region, const std::function<double(double)>& integrand) {
    using namespace bxsll_observables;
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // A reversed bin stands for the ordered one, as for the exclusive decays.
    const double q2_min = std::min(bin.first, bin.second);
    const double q2_max = std::max(bin.first, bin.second);
    // Tested before the limits are used, because std::min and std::max do not pass a NaN on
    // reliably: for the bin (1, NaN) both return 1, and the bin would be reported as empty instead
    // of as not a number.
    if (std::isnan(bin.first) || std::isnan(bin.second)) {
        warn_once(kNotANumber, bin, "BXsll bin [", bin.first, ",", bin.second, "] has an edge that is not a number:",
                  id.name, "and every observable of the bin are NaN");
        return nan;
    }
    double d = 0.0;
    if (with_region) {
        // The region follows from the edges as asked, before any clipping, in GeV². The bin [1, 6]
        // takes bin_corr[0] because 6 < 8, [6, 9] takes bin_corr[1], and [14.4, 25] takes
        // bin_corr[2] because 14.4 is not below 12. An upper edge of exactly 8 no longer counts as
        // the first region.
        d = q2_max < 8.0 ? bin_corr[0] : (q2_min < 12.0 ? bin_corr[1] : bin_corr[2]);
    }
    const double mb2 = m_b * m_b;
    const double threshold = 4.0 * ml_hat * ml_hat;
    const double s_min0 = q2_min / mb2;
    const double s_max0 = q2_max / mb2;
    // For illustration, with m_b = 4.8 and a lepton mass of 1.777 the threshold is s = 0.548, or
    // q² = 12.6 GeV². The bin [1, 6] then ends at s = 0.26, below its clipped start, and is
    // skipped; the bin [10, 20] keeps s from 0.548 to 0.868.
    const double s_min = std::max({kLowestS, threshold + kLowestS, s_min0});
    const double s_max = std::min(kHighestS, s_max0);
    if (!(s_min < s_max)) {
        // Why nothing is left, and the q² range that is left, in GeV².
        if (!(q2_min < q2_max)) {
            warn_once(kSkipped, bin, "Skipping invalid BXsll bin [", q2_min, ",", q2_max, "] after clipping s from [",
                      s_min0, ",", s_max0, "] to [", s_min, ",", s_max, "]", "(the bin is empty;", "q² from",
                      s_min * mb2, "to", s_max * mb2, "GeV²)");
        } else {
            // Tells the two ways of missing the spectrum apart: either the bin starts at or beyond
            // its end, or it ends too low to clear the threshold.
            const bool above = s_min0 >= kHighestS;
            warn_once(kSkipped, bin, "Skipping invalid BXsll bin [", q2_min, ",", q2_max, "] after clipping s from [",
                      s_min0, ",", s_max0, "] to [", s_min, ",", s_max, "]",
                      above ? "(above the end of the spectrum, 0.999 m_b² =" : "(below the dilepton threshold 4 m_l² =",
                      (above ? kHighestS : threshold) * mb2, "GeV²; q² from", s_min * mb2, "to", s_max * mb2, "GeV²)");
        }
        return nan;
    }
    // The rate is integrated, not averaged: the part of a bin beyond the
    // threshold or the end of the spectrum adds nothing, which is said.
    if (q2_min < threshold * mb2 || s_max0 > kHighestS) {
        // The check uses the bare threshold without kLowestS, so a bin that starts at the
        // threshold loses a sliver of 1e-8 in s without a message.
        warn_once(kClipped, bin, "BXsll bin [", q2_min, ",", q2_max,
                  "] reaches outside the physical range, from the dilepton threshold 4 m_l² =", threshold * mb2,
                  "GeV² to the end of the spectrum, 0.999 m_b² =", kHighestS * mb2,
                  "GeV²: it is integrated over q² from", s_min * mb2, "to", s_max * mb2,
                  "GeV² and its values are given under the bin as asked");
    }
    try {
        // The result is the integral over s, not divided by the bin width, so adjoining bins with
        // the same d add up. An error derived from std::exception becomes NaN for this bin alone;
        // anything else thrown leaves the function.
        return norm_BR * (1.0 + d) * integrate_bin(integrand, s_min, s_max, kPrecision);
    } catch (const std::exception& error) {
        // Rate and asymmetry have different kinds here, so a failure of one does not silence the
        // message about the other.
        warn_once(with_region ? kRateFailed : kAsymmetryFailed, bin, "Integration of", id.name, "in bin [", q2_min,
                  ",", q2_max, "] failed, value set to NaN:", error.what());
        return nan;
    }
}

std::vector<ObservableValue> BXsllDecay::BR_B_Xsll(Observables observable) {
    // The lambda reads ml_hat and log_mb2_ml2 when it is called, so they must not change while the
    // bins are being integrated.
    return per_bin(observable, true, [this](double s) { return dB_ds(s, ml_hat, log_mb2_ml2); });
}

std::vector<ObservableValue> BXsllDecay::A_FB_B_Xsll(Observables observable) {
    // With the region flag off, d stays 0 and the integral is multiplied by norm_BR alone.
    return per_bin(observable, false, [this](double s) { return A_FB(s, ml_hat, log_mb2_ml2); });
}

double BXsllDecay::dB_ds(double s, double ml, double L) {
    double P = 0.0;
    // The tau gets none of the power terms in 1/m_b², 1/m_b³ and 1/m_c²; P stays 0 for it. The
    // mass ml enters through dB0_ds and the logarithm L through delta_em.
    if (cfg.gen != Lepton::TAU) P = coef_mb2 * delta_mb2(s) + coef_mb3 * delta_mb3(s) + coef_mc2 * delta_mc2(s);
    return power_corr_norm * dB0_ds(s, ml) + alpha_s_4pi * (delta_bremA(s) + delta_bremB(s)) +
           alpha_em_4pi * delta_em(s, L) + P;
}

// Needs s >= 4 ml², or the square root is not real; bin_value starts its range just above that
// point. For ml = 0.37 and s = 0.6, r is 0.456 and the root is 0.296.
double BXsllDecay::dB0_ds(double s, double ml) {
    using bxsll_observables::pi;
    const double as_pi = alpha_s_mub / pi;
    const double ml2 = ml * ml;
    const double r = 2.0 * ml2 / s;
    const PointValues& p = rate_values(s);
    const double t99 = 1.0 + as_pi * p.tau_99;
    const double t77 = 1.0 + as_pi * p.tau_77;
    const double t79 = 1.0 + as_pi * p.tau_79;
    const double T7 = 4.0 * (1.0 + 2.0 / s) * (1.0 + r) * t77 * W_7(s);
    const double T9 = (1.0 + r) * (1.0 + 2.0 * s) * t99 * W_9(s);
    // The mass term of C10 has the weight 1 - 4s and turns negative above s = 1/4. With the
    // numbers above the bracket is 2.2 - 0.64 = 1.56, where C9 would get 1.456 * 2.2 = 3.20.
    const double T10 = ((1.0 + 2.0 * s) + r * (1.0 - 4.0 * s)) * t99 * W_10(s);
    const double T79 = 12.0 * (1.0 + r) * t79 * W_79(s);
    const auto Q = bxsll_observables::scalar_coefficients(wilson_full, cfg.gen);
    const complex C10 = node_at(s).C10;
    const complex C10p = node_at(s).C10p;
    // The scalar part carries no alpha_s correction. Its Q1 squares are suppressed by s - 4 ml² on
    // top of the common root, and the interference of Q2 with C10 is linear in the lepton mass, so
    // it vanishes for a massless lepton.
    const double SQ = 1.5 * (s - 4.0 * ml2) * (std::norm(Q.Q1) + std::norm(Q.Q1p)) +
                      1.5 * s * (std::norm(Q.Q2) + std::norm(Q.Q2p)) +
                      6.0 * ml * ((Q.Q2 * std::conj(C10)).real() + (Q.Q2p * std::conj(C10p)).real());
    const double u = 1.0 - s;
    return u * u * std::sqrt(1.0 - 4.0 * ml2 / s) * (T7 + T9 + T10 + T79 + SQ);
}

double BXsllDecay::A_FB(double s, double ml, double L) {
    const double u = 1.0 - s;
    // A_FB_0 contains (1 - s)^2, which cancels the 1 / (u * u) of the second normalisation term,
    // so that term does not blow up towards the end of the spectrum.
    return -3.0 * A_FB_0(s, ml) * (afb_norm_0 + afb_norm_1 * s / (u * u)) + coef_mb2 * delta_A_mb2(s) +
           2.0 * alpha_s_4pi * delta_A_brem(s) + alpha_em_4pi * delta_A_em(s, L);
}

double BXsllDecay::A_FB_0(double s, double ml) {
    using bxsll_observables::pi;
    const double as_pi = alpha_s_mub / pi;
    const auto Q = bxsll_observables::scalar_coefficients(wilson_full, cfg.gen);
    const Node& n = node_at(s);
    const complex C7 = n.C7, C7p = n.C7p, C9 = n.C9, C9p = n.C9p;
    const double A7 = (Q.Q1 * C7).real() + (Q.Q1p * C7p).real();
    const double A9 = (Q.Q1 * C9).real() + (Q.Q1p * C9p).real();
    const double u = 1.0 - s;
    const PointValues& p = asymmetry_values(s);
    const double t710 = 1.0 + as_pi * p.tau_710;
    const double t910 = 1.0 + as_pi * p.tau_910;
    // The scalar interference is linear in ml and comes from Q1 alone, where the rate has Q2 with
    // C10.
    return u * u * std::sqrt(1.0 - 4.0 * ml * ml / s) *
           (2.0 * t710 * W_710(s) + s * t910 * W_910(s) + ml * (2.0 * A7 + A9));
}
