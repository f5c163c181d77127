// Lambda_b -> Lambda l l: the bin integrals of the angular coefficients,
// shared among worker threads, and the binned observables built from them.
#include "BusinessLogic/domain/Decays/LbLllDecay.h"

#include "BusinessLogic/domain/Decays/DecayWorkers.h"
#include "BusinessLogic/domain/Decays/DileptonBin.h"
#include "Common/Logger.h"
#include "Common/Mapper/ObservableMapper.h"
#include "Math/domain/linalg/GaussLegendre24.h"
#include "Common/KeptValues.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace lblll_observables {

// The largest finite double. A comparison with <= against it is false for infinity and for NaN, so
// one test rejects both.
constexpr double max_finite = 1.7976931348623157e308;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The margins keep the end points, where β_l or s₋ vanish, out of the rule.
constexpr double lower_margin = 1e-7;
constexpr double upper_margin = 1e-5;

// True only for an ordinary width: NaN fails both comparisons, infinity fails the first, and zero
// or a negative number fails the second.
bool finite_positive(double w) { return std::abs(w) <= max_finite && w > 0.0; }

}  // namespace lblll_observables

double LbLllDecay::q2_lowest() const { return 4.0 * cache.m_l * cache.m_l + lblll_observables::lower_margin; }

double LbLllDecay::q2_highest() const {
    return (cache.m_Lb - cache.m_L) * (cache.m_Lb - cache.m_L) - lblll_observables::upper_margin;
}

std::vector<std::pair<std::size_t, std::size_t>> LbLllDecay::worker_ranges(std::size_t count, std::size_t threads) {
    return decay_workers::split(count, threads);
}

KeptKey LbLllDecay::tables_key() const {
    const LbLllDecayCache& c = cache;
    KeptKey key;
    // The bin list is part of the key because the tables are indexed by bin. The thread count
    // stays out, as it only decides who integrates which bin, and so does tau_Lb, which
    // dBR_dq2_binned multiplies in after the integration. A new input of K_all has to be added
    // here, or tables made with its old value would be reused.
    key.add_each(c.m_l, c.m_b, c.m_Lb, c.m_L, c.norm, c.alpha_L, c.wilson_cache, c.ff_calculator.fingerprint(), *bins);
    return key;
}

// Sets the limits that integrate_bin later reads from each row. It relies on integrate_tables
// having filled the rows with NaN: a bin it skips keeps NaN limits and NaN integrals.
void LbLllDecay::clip_bins() {
    // A measured average is the integral over the listed bin divided by its
    // width, the rate being zero outside the kinematic range: a bin reaching
    // past it is integrated over its part inside, and one wholly outside has
    // rate 0 and NaN ratios.
    using lblll_observables::max_finite;
    const Bins& list = bins.value();
    const double threshold = 4.0 * cache.m_l * cache.m_l;
    const double end_point = (cache.m_Lb - cache.m_L) * (cache.m_Lb - cache.m_L);
    for (std::size_t i = 0; i < list.size(); ++i) {
        BinIntegrals& row = bin_rows[i];
        // A reversed bin stands for the ordered one.
        const DileptonBin bin = DileptonBin::of(list[i], q2_lowest(), q2_highest());
        const double q2_lo = bin.lo;
        const double q2_hi = bin.hi;
        // The comparisons are negated so that a NaN width is caught too; a plain test for width <=
        // 0 would let it pass. A bin of zero width and one whose width overflows to infinity are
        // skipped as well.
        if (!(q2_hi - q2_lo > 0.0) || !(q2_hi - q2_lo <= max_finite)) {
            warn_once(SaidOnce::joined("Skipping invalid LbLll bin [", q2_lo, ",", q2_hi, "] clipped to [",
                                       std::max(q2_lowest(), q2_lo), ",", std::min(q2_highest(), q2_hi), "]"));
            continue;
        }
        row.from = bin.from;
        row.to = bin.to;
        if (!bin.integrable()) {
            warn_once(SaidOnce::joined("Skipping invalid LbLll bin [", q2_lo, ",", q2_hi, "] clipped to [", bin.from,
                                       ",", bin.to, "]: it lies outside the kinematic range [", threshold, ",",
                                       end_point, "]; its rate is 0 and its ratios NaN"));
            // Zeros replace the NaN of the fresh row: the rate then comes out as 0 divided by the
            // width, which is 0, while each ratio becomes 0/0, which is NaN.
            row.K.fill(0.0);
            row.K_bar.fill(0.0);
        } else if (q2_lo < threshold || q2_hi > end_point) {
            warn_once(SaidOnce::joined("LbLll bin [", q2_lo, ",", q2_hi, "] reaches beyond the kinematic range [",
                                       threshold, ",", end_point, "]: integrated over [", bin.from, ",", bin.to,
                                       "] and averaged over the listed width"));
        }
    }
}

void LbLllDecay::warn_once(const std::string& message) {
    if (said_once.first_time(message)) {
        TOLVARIN_LOG(WARN, "", message);
    }
}

// Integrates the six coefficients over one row's clipped limits with a 24-point Gauss-Legendre
// rule, for the decay or, with conj set, for its conjugate. It writes only its own half of row i,
// K or K_bar, so calls for different bins or different halves can run at the same time.
void LbLllDecay::integrate_bin(std::size_t i, bool conj) {
    BinIntegrals& row = bin_rows[i];
    const double lo = row.from;
    const double hi = row.to;
    // Also true when a limit is NaN, as in the rows clip_bins skipped; their integrals then stay
    // as they were set.
    if (!(hi > lo)) {
        return;
    }
    // The rule's nodes lie in [-1, 1] and are mapped to the bin by half-width and midpoint. For
    // limits 1 and 6, h is 2.5 and mid 3.5, so a node at -0.5 is evaluated at q2 = 2.25.
    const double h = (hi - lo) * 0.5;
    const double mid = (hi + lo) * 0.5;
    Coefficients S{};
    for (std::size_t j = 0; j < 24; ++j) {
        const double q2 = h * gauss_legendre_24::nodes[j] + mid;
        const Coefficients k = K_all(q2, conj);
        for (std::size_t m = 0; m < 6; ++m) {
            S[m] = k[m] * gauss_legendre_24::weights[j] + S[m];
        }
    }
    // The row is written only after all 24 points are summed, so an exception from K_all leaves no
    // partial sum in it. The factor h is the Jacobian of the mapping.
    Coefficients& target = conj ? row.K_bar : row.K;
    for (std::size_t m = 0; m < 6; ++m) {
        target[m] = h * S[m];
    }
}

// Brings the binned tables and widths in the cache up to the current bin list, taking the
// integrals from the kept tables when the key matches and integrating otherwise.
void LbLllDecay::compute_binned_K_i() {
    using lblll_observables::nan;
    const Bins& list = bins.value();
    const std::size_t nbins = list.size();
    // Sizing comes first because fill_tables writes by index and does not grow the tables. The NaN
    // marks every bin that no integration reaches.
    for (auto* tables : {&cache.K_binned, &cache.K_binned_bar}) {
        for (std::vector<double>& table : *tables) {
            table.assign(nbins, nan);
        }
    }
    cache.bin_widths.assign(nbins, nan);
    if (nbins == 0) {
        return;
    }
    // The widths are those of the listed bins, not the clipped ones, and are set before the lookup
    // because the kept tables do not hold them. The absolute value gives a reversed bin such as
    // (6, 1) the width 5.
    for (std::size_t i = 0; i < nbins; ++i) {
        cache.bin_widths[i] = std::abs(list[i].second - list[i].first);
    }
    KeptKey key = tables_key();
    // The tables the load starts from (NaN), filled as far as the
    // integration goes.
    const auto integrated = [this] {
        Tables tables{cache.K_binned, cache.K_binned_bar};
        integrate_tables(tables);
        return tables;
    };
    if (const Tables* kept = kept_tables.find(key.bits(), "Lambda_b -> Lambda l l bin integrals", integrated)) {
        cache.K_binned = kept->K_binned;
        cache.K_binned_bar = kept->K_binned_bar;
        return;
    }
    Tables tables{cache.K_binned, cache.K_binned_bar};
    try {
        integrate_tables(tables);
    } catch (...) {
        // After a failure the cache receives the bins that were finished, with NaN in the rest,
        // and the exception goes on. Nothing is kept under the key, so a later load with the same
        // inputs does not take up incomplete tables.
        cache.K_binned = std::move(tables.K_binned);
        cache.K_binned_bar = std::move(tables.K_binned_bar);
        throw;
    }
    // Copied rather than moved, since the same tables are handed to the store just below.
    cache.K_binned = tables.K_binned;
    cache.K_binned_bar = tables.K_binned_bar;
    kept_tables.keep(std::move(key).take(), std::move(tables));
}

void LbLllDecay::integrate_tables(Tables& tables) {
    using lblll_observables::nan;
    const std::size_t nbins = bins->size();
    std::size_t n = cfg.n_threads;
    if (n == 0) {
        n = hardware_threads();
    }
    // With a single bin this gives n = 1 and thus the serial path, whatever the configured thread
    // count.
    n = std::min(n, nbins);
    constexpr BinIntegrals nothing{{nan, nan, nan, nan, nan, nan}, nan, nan, {nan, nan, nan, nan, nan, nan}};
    bin_rows.assign(nbins, nothing);
    // Runs on the calling thread before any worker starts, so the limits are fixed by the time
    // integrate_bin reads them.
    clip_bins();
    // What was integrated goes into the tables, also when a worker failed.
    const auto fill_tables = [&] {
        for (std::size_t i = 0; i < nbins; ++i) {
            const BinIntegrals& row = bin_rows[i];
            for (std::size_t m = 0; m < 6; ++m) {
                tables.K_binned[m][i] = row.K[m];
                tables.K_binned_bar[m][i] = row.K_bar[m];
            }
        }
    };
    try {
        if (n <= 1) {
            for (std::size_t i = 0; i < nbins; ++i) {
                integrate_bin(i, false);
                integrate_bin(i, true);
            }
        } else if (start_worker != nullptr) {
            // With a start_worker set, the items are whole bins and that function is handed on to
            // the worker run.
            decay_workers::run_items(
                nbins, n,
                [&](std::size_t, std::size_t i) {
                    integrate_bin(i, false);
                    integrate_bin(i, true);
                },
                start_worker);
        } else {
            // A bin costs microseconds: threads kept between calls, not
            // started per call. They take half bins (the decay's integrals,
            // then the conjugate's), so that the last one to finish keeps
            // the others waiting for at most half a bin.
            decay_workers::run_items(2 * nbins, n, [&](std::size_t, std::size_t k) {
                // Even k is the decay and odd k the conjugate of bin k / 2: k = 5 is the conjugate
                // half of bin 2. Two workers may hold the same row at once, but one writes K and
                // the other K_bar.
                const std::size_t i = k / 2;
                integrate_bin(i, k % 2 != 0);
            });
        }
    } catch (...) {
        fill_tables();
        throw;
    }
    fill_tables();
}

// The rate integrated over the bin, averaged over decay and conjugate: S_0 + S_1 / 2 in terms of
// the sums S_j below. It is not divided by the bin width, which cancels in the ratios that use it
// as denominator.
double LbLllDecay::dG_dq2_avg_bin(std::size_t i) const {
    const auto& b = cache.K_binned;
    const auto& c = cache.K_binned_bar;
    return 0.5 * (2.0 * (b[0][i] + c[0][i]) + (b[1][i] + c[1][i]));
}

// Calls the given formula once for each bin to be reported and pairs the result with the listed
// edges, so the formulas deal only with a bin index.
std::vector<ObservableValue> LbLllDecay::per_bin(Observables obs, const std::function<double(std::size_t)>& value) {
    const Bins& list = bins.value();
    // Bins added since the last load: the integrals are brought up to the
    // current list rather than read past their end.
    if (cache.K_binned[0].size() != list.size()) {
        compute_binned_K_i();
    }
    const SymbolId<ObservableTag> id = ObservableMapper::to_id(obs);
    std::vector<ObservableValue> values;
    if (only_bin) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            // The edges are compared exactly, so only_bin has to carry the same doubles as the
            // list. The first match ends the search, which gives a duplicated bin one value;
            // without a match the result is empty.
            if (list[i].first == only_bin->first && list[i].second == only_bin->second) {
                values.push_back(ObservableValue{id, value(i), list[i]});
                break;
            }
        }
        return values;
    }
    values.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        values.push_back(ObservableValue{id, value(i), list[i]});
    }
    return values;
}

namespace lblll_observables {

// S_j = decay + conjugate integral of coefficient j in bin i.
struct Sums {
    const LbLllDecayCache& c;
    std::size_t i;
    double operator()(std::size_t j) const { return c.K_binned[j][i] + c.K_binned_bar[j][i]; }
};

}  // namespace lblll_observables

std::vector<ObservableValue> LbLllDecay::dBR_dq2_binned(Observables obs, bool times_lifetime) {
    const double f = times_lifetime ? cache.tau_Lb : 1.0;
    const Bins& list = bins.value();
    return per_bin(obs, [&](std::size_t i) {
        // The rate is averaged over the listed bin.
        double w = i < cache.bin_widths.size() ? cache.bin_widths[i] : lblll_observables::nan;
        if (!lblll_observables::finite_positive(w)) {
            w = std::abs(list[i].second - list[i].first);
            if (!lblll_observables::finite_positive(w)) {
                return lblll_observables::nan;
            }
        }
        const lblll_observables::Sums S{cache, i};
        // The rate of dG_dq2_avg_bin, here divided by the width: S_0 = 3, S_1 = 2 and a width of 2
        // give 4 / 2 = 2 before the factor f.
        return (((S(0) + S(0)) + S(1)) * 0.5 * f) / w;
    });
}

std::vector<ObservableValue> LbLllDecay::A_FB_l(Observables obs) {
    return per_bin(obs, [&](std::size_t i) {
        const lblll_observables::Sums S{cache, i};
        // Numerator and rate are both integrated over the bin before dividing, so this is the
        // ratio of integrals, not the average of the ratio. The same holds for the observables
        // below.
        return (S(2) * 0.75) / dG_dq2_avg_bin(i);
    });
}

std::vector<ObservableValue> LbLllDecay::A_FB_h(Observables obs) {
    return per_bin(obs, [&](std::size_t i) {
        const lblll_observables::Sums S{cache, i};
        return (((S(3) + S(3)) + S(4)) * 0.25) / dG_dq2_avg_bin(i);
    });
}

std::vector<ObservableValue> LbLllDecay::A_FB_lh(Observables obs) {
    return per_bin(obs, [&](std::size_t i) {
        const lblll_observables::Sums S{cache, i};
        return (S(5) * 0.375) / dG_dq2_avg_bin(i);
    });
}

std::vector<ObservableValue> LbLllDecay::F_L(Observables obs) {
    return per_bin(obs, [&](std::size_t i) {
        const lblll_observables::Sums S{cache, i};
        // Together with F_T this adds up to 1, because the numerators S_0 - S_1 / 2 and S_1 sum to
        // the rate S_0 + S_1 / 2. With S_0 = 3 and S_1 = 2 the rate is 4 and both fractions are
        // 0.5.
        return (((S(0) + S(0)) - S(1)) * 0.5) / dG_dq2_avg_bin(i);
    });
}

std::vector<ObservableValue> LbLllDecay::F_T(Observables obs) {
    return per_bin(obs, [&](std::size_t i) {
        const lblll_observables::Sums S{cache, i};
        return S(1) / dG_dq2_avg_bin(i);
    });
}
