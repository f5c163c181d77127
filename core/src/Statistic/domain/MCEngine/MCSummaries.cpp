/*
 * Turns the accepted draws of a run into per-observable statistics and into a covariance matrix
 * with its inverse. Both paths first transpose the samples into one column per observable, in the
 * order of the id list. The statistics path then sorts each column and fits it on its own, while
 * the covariance path keeps sample order so that two columns stay paired draw by draw. The inverse
 * goes through the correlation matrix, adds a ridge to its diagonal, requires a Cholesky factor
 * and scales back. The functions share no state, and bad shapes or values end in exceptions.
 */
#include "Statistic/domain/MCEngine/MCSummaries.h"

#include "Common/ErrorLocation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace {

bool finite_entry(double v) { return std::isfinite(v); }

// Mean, standard deviation, skewness and the split-normal fit of one column
// of sorted values. The location of the fit is the sample value k that
// minimises cbrt(L(k)) + cbrt(R(k)), L and R the squared distances of the
// values below k and from k on; ties keep the lowest index. L and R come
// from prefix sums of the values' deviations from the mean, so the search
// is linear in the number of draws.
ColumnStats column_stats(const std::vector<double>& x) {
    // The column must be sorted ascending, since the search treats indices below k as the values
    // on the left of candidate k. A single value makes the standard deviation 0/0, which is NaN.
    const std::size_t n = x.size();
    const double count = static_cast<double>(n);
    ColumnStats stats;
    double sum = 0.0;
    for (double v : x) {
        sum += v;
    }
    const double m = sum / count;
    double s2 = 0.0;
    double s3 = 0.0;
    for (double v : x) {
        const double d = v - m;
        s2 += d * d;
        s3 += d * d * d;
    }
    stats.mean = m;
    stats.std = std::sqrt(s2 / (count - 1.0));
    // A column with no spread gets skewness 0 instead of 0/0, so it counts as symmetric for a
    // positive threshold.
    stats.skew = s2 / count > 0.0 ? (s3 / count) / std::pow(s2 / count, 1.5) : 0.0;

    double total1 = 0.0;
    double total2 = 0.0;
    for (double v : x) {
        const double d = v - m;
        total1 += d;
        total2 += d * d;
    }
    double below1 = 0.0;  // sums over the values before the candidate
    double below2 = 0.0;
    double best = std::numeric_limits<double>::infinity();
    double mode = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        const double c = x[k] - m;
        const double kk = static_cast<double>(k);
        // Expands the sum of (x[i] - x[k])^2 over i < k, so no inner loop is needed. For {0, 1, 5}
        // the mean is 2; at k = 1, c = -1, below1 = -2 and below2 = 4, giving left = 4 - 4 + 1 = 1
        // and right = 10 + 4 + 2 = 16, the direct sums. Rounding can push a true zero slightly
        // negative, and its negative cube root would lower the cost, hence the clamp.
        const double left = std::max(0.0, below2 - 2.0 * c * below1 + kk * c * c);
        const double right =
            std::max(0.0, (total2 - below2) - 2.0 * c * (total1 - below1) + (count - kk) * c * c);
        const double cost = std::cbrt(left) + std::cbrt(right);
        // The first candidate is taken only if its cost is finite. If no candidate has a finite
        // cost, the mode stays 0 and best stays infinite.
        if (k == 0) {
            if (cost <= std::numeric_limits<double>::max()) {
                best = cost;
                mode = x[0];
            }
        } else if (cost < best) {
            best = cost;
            mode = x[k];
        }
        // Updated after the cost is taken, so that value k counts on the right of its own
        // candidate, where it adds nothing.
        below1 += c;
        below2 += c * c;
    }
    // The two sides are summed again directly from the mode, which avoids the cancellation in the
    // prefix-sum form. Values equal to the mode add 0, so their side does not matter.
    double sl = 0.0;
    double su = 0.0;
    for (double v : x) {
        const double d = v - mode;
        (v <= mode ? sl : su) += d * d;
    }
    // Best is cbrt(L) + cbrt(R), so each width is the cube root of its side times sqrt(best / N).
    // With equal sides L = R, both widths become sqrt(2L / N), the ordinary deviation with divisor
    // N. For {0, 1, 5} the mode is 0, so sigma_m is 0 and sigma_p is about 2.94.
    const double s = std::sqrt(best / count);
    stats.mode = mode;
    stats.sigma_m = std::cbrt(sl) * s;
    stats.sigma_p = std::cbrt(su) * s;
    return stats;
}

// columns[k][s]: the value of ids[k] in sample s. A sample whose keys are
// the ids in order (every sample of one run) is read by walking it; any
// other by looking each id up, which fails with std::out_of_range "map::at"
// for a missing one.
std::vector<std::vector<double>> columns_of(const ObservableSamples& samples,
                                            const std::vector<BinnedObservableId>& ids) {
    std::vector<std::vector<double>> columns(ids.size(), std::vector<double>(samples.size()));
    for (std::size_t s = 0; s < samples.size(); ++s) {
        const auto& sample = samples[s];
        auto entry = sample.begin();
        // Equal sizes keep the iterator short of the end for every k. After the first mismatch the
        // rest of the sample is looked up by id; the entries already read matched their ids and
        // stay valid.
        bool walking = sample.size() == ids.size();
        for (std::size_t k = 0; k < ids.size(); ++k) {
            if (walking && entry->first == ids[k]) {
                columns[k][s] = entry->second;
                ++entry;
            } else {
                walking = false;
                columns[k][s] = sample.at(ids[k]);
            }
        }
    }
    return columns;
}

// An LU inverse of an indefinite matrix makes a chi-square unbounded below;
// only a matrix with a Cholesky factor is inverted.
void require_positive_definite(const RealMatrix& K, const std::string& label) {
    try {
        (void)cholesky_L(K);
        return;
    } catch (const std::exception&) {
    }
    // Reached only when the factorisation threw. The eigenvalues serve the message alone and do
    // not affect the decision.
    const EigenSystem es = K.eig();
    double smallest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < es.D.rows(); ++i) {
        smallest = std::min(smallest, es.D.unchecked_at(i, i));
    }
    std::ostringstream message;
    message << "inverse_covariance_with_ridge: " << label
            << " is not positive definite after the ridge; smallest eigenvalue=" << smallest;
    throw std::runtime_error(message.str());
}

}  // namespace

std::map<BinnedObservableId, ColumnStats> summarize_columns_obs(const ObservableSamples& samples) {
    if (samples.empty()) {
        throw std::invalid_argument("No samples");
    }
    const std::size_t width = samples.front().size();
    // Only the sizes are compared here. A sample of the right size with a different key passes
    // this check and fails later in the column lookup.
    for (const auto& sample : samples) {
        if (sample.size() != width) {
            throw std::invalid_argument("Jagged samples");
        }
    }
    const std::vector<BinnedObservableId> ids = covariance_ids_from_first_sample(samples);
    std::vector<std::vector<double>> columns = columns_of(samples, ids);
    std::map<BinnedObservableId, ColumnStats> result;
    for (std::size_t k = 0; k < ids.size(); ++k) {
        // Sorting a column breaks its pairing with the other columns, which is harmless because
        // each is summarised alone and the columns are copies of the samples.
        std::sort(columns[k].begin(), columns[k].end());
        // The ids come from a map and so ascend, which makes the end the right insertion hint.
        result.emplace_hint(result.end(), ids[k], column_stats(columns[k]));
    }
    return result;
}

std::vector<BinnedObservableId> covariance_ids_from_first_sample(const ObservableSamples& samples) {
    if (samples.empty()) {
        throw std::invalid_argument("covariance_ids_from_first_sample: no samples");
    }
    std::vector<BinnedObservableId> ids;
    ids.reserve(samples.front().size());
    for (const auto& [id, value] : samples.front()) {
        ids.push_back(id);
    }
    return ids;
}

std::vector<double> sample_means(const ObservableSamples& samples, const std::vector<BinnedObservableId>& ids) {
    const std::vector<std::vector<double>> columns = columns_of(samples, ids);
    std::vector<double> mean(ids.size(), 0.0);
    for (std::size_t k = 0; k < ids.size(); ++k) {
        double sum = 0.0;
        for (double v : columns[k]) {
            sum += v;
        }
        // Without samples each mean is 0. The sum runs in sample order, so its last bits can
        // differ from the mean that column_stats takes over sorted values.
        mean[k] = samples.empty() ? 0.0 : sum / static_cast<double>(samples.size());
    }
    return mean;
}

RealMatrix sample_covariance(const ObservableSamples& samples, const std::vector<BinnedObservableId>& ids) {
    if (samples.size() < 2) {
        throw std::invalid_argument("covariance_from_obs_samples: need at least two samples");
    }
    const std::size_t n = ids.size();
    const std::size_t count = samples.size();
    const std::vector<std::vector<double>> columns = columns_of(samples, ids);
    const std::vector<double> mean = sample_means(samples, ids);
    RealMatrix C(n, n);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            double sum = 0.0;
            for (std::size_t s = 0; s < count; ++s) {
                sum += (columns[j][s] - mean[j]) * (columns[i][s] - mean[i]);
            }
            // Samples (1, 2) and (3, 6) have means 2 and 4, so the off-diagonal entry is (2 + 2) /
            // 1 = 4 and the variances are 2 and 8.
            C.unchecked_at(i, j) = sum / static_cast<double>(count - 1);
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            const double average = (C.unchecked_at(i, j) + C.unchecked_at(j, i)) * 0.5;
            C.unchecked_at(i, j) = average;
            C.unchecked_at(j, i) = average;
        }
    }
    return C;
}

MCObservableCovariance covariance_from_obs_samples(const ObservableSamples& samples,
                                                   const std::vector<BinnedObservableId>& ids, double ridge_rel,
                                                   double ridge_abs) {
    if (samples.empty()) {
        throw std::invalid_argument("covariance_from_obs_samples: no samples");
    }
    if (ids.empty()) {
        throw std::invalid_argument("covariance_from_obs_samples: no observable ids");
    }
    if (samples.size() < 2) {
        throw std::invalid_argument("covariance_from_obs_samples: need at least two samples");
    }
    RealMatrix C = sample_covariance(samples, ids);
    std::vector<double> mean = sample_means(samples, ids);
    RealMatrix inverse(0, 0);
    try {
        // C is passed by copy, so the covariance returned to the caller carries no ridge; only the
        // inverse does.
        inverse = inverse_covariance_with_ridge2(C, ridge_rel, ridge_abs, "MC covariance");
    } catch (const std::runtime_error&) {
        // The index of the message is the observable's place in `ids`,
        // which the caller may not have at hand: name the observable.
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const double variance = C.unchecked_at(i, i);
            // The negated test also catches NaN. If every variance is usable, the failure lies
            // elsewhere, such as in a missing Cholesky factor, and the original exception goes on
            // unchanged.
            if (!(variance > 0.0 && finite_entry(variance))) {
                std::ostringstream what;
                what << "observable " << ids[i] << (variance == 0.0 ? ", which no draw moves" : "");
                rethrow_with_location(what.str());
            }
        }
        throw;
    }
    return MCObservableCovariance{ids, std::move(mean), std::move(C), std::move(inverse)};
}

RealMatrix symmetrize_covariance_matrix2(RealMatrix M) {
    if (M.rows() != M.cols()) {
        throw std::runtime_error("symmetrize_covariance_matrix: covariance must be square");
    }
    const std::size_t n = M.rows();
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            const double a = M.unchecked_at(i, j);
            const double b = M.unchecked_at(j, i);
            if (!finite_entry(a) || !finite_entry(b)) {
                throw std::runtime_error("symmetrize_covariance_matrix: non-finite covariance entry");
            }
            M.unchecked_at(i, j) = (a + b) * 0.5;
            M.unchecked_at(j, i) = (a + b) * 0.5;
        }
        if (!finite_entry(M.unchecked_at(i, i))) {
            throw std::runtime_error("symmetrize_covariance_matrix: non-finite covariance diagonal");
        }
    }
    return M;
}

RealMatrix inverse_covariance_with_ridge2(RealMatrix C, double ridge_rel, double ridge_abs, const std::string& label) {
    // Averaging comes first so that the later steps work on an exactly symmetric matrix, and it
    // rejects non-finite entries before any square root or division.
    C = symmetrize_covariance_matrix2(std::move(C));
    const std::size_t n = C.rows();
    std::vector<double> d(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double variance = C.unchecked_at(i, i);
        if (!(finite_entry(variance) && variance > 0.0)) {
            std::ostringstream message;
            message << "inverse_covariance_with_ridge: non-positive variance at i=" << i << ", variance=" << variance;
            throw std::runtime_error(message.str());
        }
        d[i] = std::sqrt(variance);
    }
    RealMatrix K(n, n);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            // Scaling to unit variances lets one dimensionless ridge suit observables of very
            // different magnitudes. Variances 4 and 9 with covariance 3 give d = 2 and 3 and a
            // correlation of 3 / 6 = 0.5.
            K.unchecked_at(i, j) = C.unchecked_at(i, j) / (d[i] * d[j]);
        }
    }
    K = symmetrize_covariance_matrix2(std::move(K));
    // The ridge acts on the correlation matrix: each variance grows by (1 + lambda).
    const double lambda = ridge_abs > ridge_rel ? ridge_abs : ridge_rel;
    // The larger ridge is used, not the sum of the two. For two fully correlated observables the
    // eigenvalues 2 and 0 become 2 + lambda and lambda, so a singular matrix gains a small
    // positive eigenvalue.
    for (std::size_t i = 0; i < n; ++i) {
        K.unchecked_at(i, i) += lambda;
    }
    // The ridge touches only the diagonal, so this pass chiefly stops a non-finite ridge before
    // the factorisation.
    K = symmetrize_covariance_matrix2(std::move(K));
    require_positive_definite(K, label);
    const RealMatrix K_inv = K.inv();
    RealMatrix result(n, n);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            // As C = D K D, its inverse divides by the deviations once more rather than
            // multiplying. In the example with variances 4 and 9, and leaving the ridge aside,
            // K_inv holds 4/3 and -2/3, giving 1/3, -1/9 and 4/27.
            result.unchecked_at(i, j) = K_inv.unchecked_at(i, j) / (d[i] * d[j]);
        }
    }
    // The final pass removes rounding asymmetry and throws if the inversion produced a non-finite
    // entry.
    return symmetrize_covariance_matrix2(std::move(result));
}
