// Bin integrals of the time-integrated angular combinations and the binned
// observables of Bs -> phi l l.
#include "BusinessLogic/domain/Decays/BsPhiDecay.h"

#include "BusinessLogic/domain/Decays/BinQuadrature.h"
#include "BusinessLogic/domain/Decays/DileptonBin.h"

#include "Common/Logger.h"
#include "Common/Mapper/ObservableMapper.h"

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>

namespace bsphi_observables {

constexpr double max_finite = 1.7976931348623157e308;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// False for infinities, which exceed the bound, and for NaN, which fails the comparison.
bool finite(double x) { return std::abs(x) <= max_finite; }

// A CP-odd combination below 1e-30 is rounding noise of two equal terms.
double fl(double x) { return std::abs(x) < 1e-30 ? 0.0 : x; }

// Gives NaN and a warning instead of a quotient when either number is not finite or the
// denominator is smaller than 1e-30 in size: 1 over 1e-31 yields NaN, not 1e31.
double safe_ratio(double num, double den, const char* label) {
    if (finite(num) && finite(den) && !(std::abs(den) < 1e-30)) {
        return num / den;
    }
    TOLVARIN_LOG(WARN, "", "Non-finite or singular denominator in", label, ": num =", num, "den =", den);
    return nan;
}

// These positions must match the order in which J_from_amplitudes returns its twelve numbers, and
// the list below that of mixing_from_amplitudes.
enum { J1s, J1c, J2s, J2c, J3, J4, J5, J6s, J6c, J7, J8, J9 };
enum { H1S, H1C, H2S, H2C, H3, H4, H5, H6S, H6C, H7, H8, H9, S8, S9 };

// The fifteen integrands at one node.
std::array<double, 15> integrands(const std::array<double, 12>& J, const std::array<double, 12>& Jb,
                                  const std::array<double, 14>& h, double y, double beta) {
    // The mixing terms enter with y/2 because they are shared by the decay and its conjugate:
    // adding the two rates gives them the full y, as in the summed rows below.
    const auto rate = [&](const std::array<double, 12>& X) {
        return (2.0 * X[J1s] + X[J1c]) - (y / 2.0) * (2.0 * h[H1S] + h[H1C]) -
               ((2.0 * X[J2s] + X[J2c]) - (y / 2.0) * (2.0 * h[H2S] + h[H2C])) / 3.0;
    };
    const double odd_6s = fl(J[J6s] - Jb[J6s] - y * h[H6S]);
    // The observables read these rows by number, so a change of order here has to be repeated
    // there. Rows 0 and 1 are the rates, 2 to 5 and 10 are sums over the conjugates, 6 to 9, 11
    // and 12 are differences, and 13 and 14 come from mixing alone.
    return {rate(J),
            rate(Jb),
            J[J2s] + Jb[J2s] - y * h[H2S],
            J[J2c] + Jb[J2c] - y * h[H2C],
            J[J3] + Jb[J3] - y * h[H3],
            J[J4] + Jb[J4] - y * h[H4],
            fl(J[J5] - Jb[J5] - y * h[H5]),
            odd_6s,
            beta * odd_6s,
            fl(J[J6c] - Jb[J6c] - y * h[H6C]),
            J[J7] + Jb[J7] - y * h[H7],
            fl(J[J8] - Jb[J8] - y * h[H8]),
            fl(J[J9] - Jb[J9] - y * h[H9]),
            h[S8],
            h[S9]};
}

}  // namespace bsphi_observables

// Each path through the bin loop appends one entry to the fifteen tables and one width, so
// position i means the same bin everywhere. Without a bin list, value() throws
// std::bad_optional_access.
void BsPhiDecay::compute_binned_J_i() {
    const Bins& list = bins.value();
    const std::size_t n = list.size();
    for (std::vector<double>& table : cache.binned) {
        table.clear();
        table.reserve(n);
    }
    cache.bin_widths.clear();
    cache.bin_widths.reserve(n);
    cache.bin_has_rate.assign(n, false);
    // The small margins keep the nodes off the exact limits, where the lepton velocity or the phi
    // momentum vanishes.
    const double lower = cache.q2_min + 1e-7;
    const double upper = cache.q2_max - 1e-5;
    // A measured average is the integral over the listed bin divided by its
    // width; the rate is zero outside the kinematic range.
    std::vector<std::pair<double, double>> ranges;
    ranges.reserve(n);
    for (const auto& listed : list) {
        const DileptonBin bin = DileptonBin::of(listed, lower, upper);
        // A bin that cannot be integrated still takes a place, as the empty range [0, 0], so that
        // range b remains bin b.
        ranges.emplace_back(bin.integrable() ? bin.from : 0.0, bin.integrable() ? bin.to : 0.0);
    }
    BinQuadrature<15> quadrature(std::move(ranges));
    for (std::size_t b = 0; b < n; ++b) {
        const auto& listed = list[b];
        const auto& [q2_lo, q2_hi] = listed;
        const DileptonBin bin = DileptonBin::of(listed, lower, upper);
        if (!bin.has_width()) {
            warn_once(SaidOnce::joined("Skipping invalid BsPhi bin [", q2_lo, ",", q2_hi, "] clipped to [", bin.from,
                                       ",", bin.to, "]"));
            for (std::vector<double>& table : cache.binned) table.push_back(bsphi_observables::nan);
            cache.bin_widths.push_back(bsphi_observables::nan);
            continue;
        }
        const bool beyond = bin.lo < cache.q2_min || bin.hi > cache.q2_max;
        // The bin has a width but no allowed q², for example [1, 6] for taus, whose threshold is
        // about 12.6 GeV². Zeros are stored with the listed width, so the binned rate comes out as
        // 0, while bin_has_rate stays false and turns the ratios into NaN.
        if (!bin.integrable()) {
            warn_once(SaidOnce::joined("Skipping invalid BsPhi bin [", q2_lo, ",", q2_hi, "] clipped to [", bin.from,
                                       ",", bin.to, "]: it lies outside the kinematic range [", cache.q2_min, ",",
                                       cache.q2_max, "]; its rate is 0 and its ratios NaN"));
            for (std::vector<double>& table : cache.binned) table.push_back(0.0);
            cache.bin_widths.push_back(bin.width());
            continue;
        }
        if (beyond) {
            warn_once(SaidOnce::joined("BsPhi bin [", q2_lo, ",", q2_hi, "] reaches beyond the kinematic range [",
                                       cache.q2_min, ",", cache.q2_max, "]: integrated over [", bin.from, ",", bin.to,
                                       "] and averaged over the listed width"));
        }
        for (std::size_t k = 0; k < BinQuadrature<15>::nodes_per_range; ++k) {
            // Nodes are numbered through all ranges, bin after bin, so node k of bin b follows b
            // full sets. All nodes of the bin have to be computed before its integrals are read
            // below.
            quadrature.compute(b * BinQuadrature<15>::nodes_per_range + k, [&](double q2) {
                // The decay and its conjugate, each evaluated once, give the
                // coefficients of both and the terms of their mixing.
                const AmplitudeSet decay = amplitude_set(q2, false);
                const AmplitudeSet conjugate = amplitude_set(q2, true);
                return bsphi_observables::integrands(J_from_amplitudes(decay, q2), J_from_amplitudes(conjugate, q2),
                                                     mixing_from_amplitudes(decay, conjugate, q2), cache.y_s,
                                                     decay.beta);
            });
        }
        const BinQuadrature<15>::Values integrals = quadrature.integrals(b);
        for (std::size_t j = 0; j < 15; ++j) {
            cache.binned[j].push_back(integrals[j]);
        }
        cache.bin_widths.push_back(bin.width());
        // One width has been appended for each bin so far, so the last position is b.
        cache.bin_has_rate[cache.bin_widths.size() - 1] = true;
    }
}

bool BsPhiDecay::bin_has_rate(std::size_t i) const {
    // A bin the tables do not hold (listed since the load) reads NaN anyway.
    const std::vector<bool>& rate = cache.bin_has_rate;
    return i >= rate.size() || rate[i];
}

double BsPhiDecay::table(std::size_t k, std::size_t i) const {
    // A bin added since the last load has no entry: NaN, never a read past
    // the table.
    const std::vector<double>& t = cache.binned[k];
    return i < t.size() ? t[i] : bsphi_observables::nan;
}

// Sum of the two integrated rates, neither halved nor divided by the bin width: entries of 2 and 2
// give 3. The width cancels in the coefficients normalised to it.
double BsPhiDecay::dG_dq2_avg_bin(std::size_t i) const { return 0.75 * (table(0, i) + table(1, i)); }

std::vector<ObservableValue> BsPhiDecay::per_bin(Observables obs, const std::function<double(std::size_t)>& value,
                                                 bool ratio) const {
    const Bins& list = bins.value();
    std::vector<ObservableValue> values;
    values.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        // A ratio of a bin without rate (warned about at the load) is NaN,
        // without a warning of its own at every evaluation.
        const double v = ratio && !bin_has_rate(i) ? bsphi_observables::nan : value(i);
        values.push_back(ObservableValue{ObservableMapper::to_id(obs), v, list[i]});
    }
    return values;
}

// The lifetime, in GeV^-1, turns the width into a branching ratio; without it the factor is 1.
std::vector<ObservableValue> BsPhiDecay::dBR_dq2_binned(bool use_conjugate, Observables obs,
                                                        bool as_branching_ratio) {
    using bsphi_observables::finite;
    const double F = as_branching_ratio ? cache.tau_Bs : 1.0;
    const Bins& list = bins.value();
    return per_bin(obs, [&](std::size_t i) {
        double w = bsphi_observables::nan;
        // The width stored at the load is preferred. A bin without a usable one falls back on its
        // own listed limits, and NaN results if these give no positive finite width.
        if (i < cache.bin_widths.size() && finite(cache.bin_widths[i]) && cache.bin_widths[i] > 0.0) {
            w = cache.bin_widths[i];
        } else {
            const double own = list[i].second - list[i].first;
            if (!(finite(own) && own > 0.0)) {
                return bsphi_observables::nan;
            }
            w = own;
        }
        // The time integration contributes 1/(1 - y_s²), about 1.0036 for y_s = 0.06. The final
        // false keeps a bin outside the kinematic range at its rate of 0 instead of NaN.
        return ((0.75 * table(use_conjugate ? 1 : 0, i)) / (1.0 - cache.y_s * cache.y_s)) * F / w;
    }, false);
}

std::vector<ObservableValue> BsPhiDecay::A_FB_CPV(Observables obs) {
    // With 0.2 in row 7, 0 in row 9 and a summed rate of 3 the result is -0.05.
    return per_bin(obs, [&](std::size_t i) {
        return -0.375 * (2.0 * table(7, i) + table(9, i)) / dG_dq2_avg_bin(i);
    });
}

// The sign compensates that of J2c, which is negative for a longitudinal phi: -1.5 in row 3 over a
// rate of 3 gives 0.5.
std::vector<ObservableValue> BsPhiDecay::F_L(Observables obs) {
    return per_bin(obs,
                   [&](std::size_t i) { return bsphi_observables::safe_ratio(-table(3, i), dG_dq2_avg_bin(i), "BsPhi F_L"); });
}

std::vector<ObservableValue> BsPhiDecay::A_T_2(Observables obs) {
    return per_bin(obs,
                   [&](std::size_t i) { return bsphi_observables::safe_ratio(0.5 * table(4, i), table(2, i), "BsPhi A_T_2"); });
}

std::vector<ObservableValue> BsPhiDecay::A_T_Re_CPV(Observables obs) {
    // Uses row 8, where the lepton velocity multiplies J6s inside the integral; P_2_CPV takes the
    // unweighted row 7 with half this factor.
    return per_bin(obs, [&](std::size_t i) { return 0.25 * table(8, i) / table(2, i); });
}

std::vector<ObservableValue> BsPhiDecay::A_T_Im_CPV(Observables obs) {
    return per_bin(obs, [&](std::size_t i) { return 0.5 * table(12, i) / table(2, i); });
}

std::vector<ObservableValue> BsPhiDecay::Pp_4(Observables obs) {
    // J2s and J2c normally have opposite signs, so the root needs the absolute value: 0.4 and -0.9
    // give 0.6, and 0.3 in row 5 then gives 0.5.
    return per_bin(obs, [&](std::size_t i) { return table(5, i) / std::sqrt(std::abs(table(2, i) * table(3, i))); });
}

std::vector<ObservableValue> BsPhiDecay::Pp_6(Observables obs) {
    return per_bin(obs,
                   [&](std::size_t i) { return -0.5 * table(10, i) / std::sqrt(std::abs(table(2, i) * table(3, i))); });
}

std::vector<ObservableValue> BsPhiDecay::S_i(int i, Observables obs) {
    // Maps the number of the coefficient to its row in the tables: S_i(4) reads row 5. Here 2
    // stands for J2s alone, and a number not listed is refused with std::out_of_range.
    static const std::map<int, std::size_t> rows{{2, 2}, {3, 4}, {4, 5}, {7, 10}};
    const auto row = rows.find(i);
    if (row == rows.end()) {
        TOLVARIN_FAIL(std::out_of_range, "Value Error", "S_i(Bs > phi ll) is not defined for i =", i);
    }
    const std::size_t k = row->second;
    return per_bin(obs, [&](std::size_t b) { return table(k, b) / dG_dq2_avg_bin(b); });
}

std::vector<ObservableValue> BsPhiDecay::A_i(int i, Observables obs) {
    static const std::map<int, std::size_t> rows{{5, 6}, {6, 9}, {8, 11}, {9, 12}};
    const auto row = rows.find(i);
    if (row == rows.end()) {
        TOLVARIN_FAIL(std::out_of_range, "Value Error", "A_i(Bs > phi ll) is not defined for i =", i);
    }
    const std::size_t k = row->second;
    // The coefficient 6, which reads the J6c row, is the one with its sign reversed: 0.3 over a
    // rate of 3 gives -0.1.
    const double sign = i == 6 ? -1.0 : 1.0;
    return per_bin(obs, [&](std::size_t b) { return (sign * table(k, b)) / dG_dq2_avg_bin(b); });
}

std::vector<ObservableValue> BsPhiDecay::P_2_CPV(Observables obs) {
    return per_bin(obs, [&](std::size_t i) { return 0.125 * table(7, i) / table(2, i); });
}

std::vector<ObservableValue> BsPhiDecay::P_3_CPV(Observables obs) {
    // Same rows as A_T_Im_CPV, so the value is -1/2 times that observable.
    return per_bin(obs, [&](std::size_t i) { return -0.25 * table(12, i) / table(2, i); });
}

std::vector<ObservableValue> BsPhiDecay::Pp_5_CPV(Observables obs) {
    return per_bin(obs,
                   [&](std::size_t i) { return 0.5 * table(6, i) / std::sqrt(std::abs(table(2, i) * table(3, i))); });
}

std::vector<ObservableValue> BsPhiDecay::Pp_8_CPV(Observables obs) {
    return per_bin(obs, [&](std::size_t i) { return -table(11, i) / std::sqrt(std::abs(table(2, i) * table(3, i))); });
}

std::vector<ObservableValue> BsPhiDecay::Q_8_m(Observables obs) {
    return per_bin(obs, [&](std::size_t i) {
        // The root combines J2s - J3 with twice J2c. Entries of 0.5, 0.1 and -0.8 in rows 2, 4 and
        // 3 give the root of 0.64, or 0.8. Q_8_p uses J2s + J3 instead, which gives about 0.98.
        return table(13, i) / std::sqrt(std::abs((table(2, i) - table(4, i)) * (table(3, i) + table(3, i))));
    });
}

std::vector<ObservableValue> BsPhiDecay::Q_8_p(Observables obs) {
    return per_bin(obs, [&](std::size_t i) {
        return table(13, i) / std::sqrt(std::abs(2.0 * table(3, i) * (table(2, i) + table(4, i))));
    });
}

std::vector<ObservableValue> BsPhiDecay::Q_9(Observables obs) {
    return per_bin(obs, [&](std::size_t i) { return 0.5 * table(14, i) / table(2, i); });
}

// The muon rates must be copied out before the switch to electrons, which overwrites the tables
// they come from. Bin widths cancel in the quotient. A bin below the muon threshold but open to
// electrons gives 0 - 1 = -1. The decay is left configured for electrons.
std::vector<ObservableValue> BsPhiDecay::Rm1_BsPhi(Observables obs) {
    set_cfg_flags(Lepton::MU);
    const std::size_t n = bins.value().size();
    std::vector<double> rate_mu(n);
    for (std::size_t i = 0; i < n; ++i) rate_mu[i] = dG_dq2_avg_bin(i);
    set_cfg_flags(Lepton::E);
    return per_bin(obs, [&](std::size_t i) { return rate_mu[i] / dG_dq2_avg_bin(i) - 1.0; }, false);
}
