#pragma once

#include "Common/Mapper/BinnedObservableId.h"
#include "Math/domain/linalg/RealMatrix.h"
#include "Statistic/domain/MCEngine/MCRealization.h"

#include <map>
#include <string>
#include <vector>

// The Gaussian summary of one observable and bin over the draws of a run.
struct GaussianSummary {
    BinnedObservableId id;
    double mu = 0.0;       // sample mean
    double sigma = 0.0;    // sample standard deviation (divisor N - 1)
    double sigma_p = 0.0;  // width above the mode
    double sigma_m = 0.0;  // width below the mode
    double mode = 0.0;     // location of the split-normal fit
    double skew = 0.0;     // sample skewness
    bool symmetric = false;
};

struct ColumnStats {
    double mean = 0.0;
    double std = 0.0;
    double skew = 0.0;
    double sigma_p = 0.0;
    double sigma_m = 0.0;
    double mode = 0.0;
};

// The sample covariance of the listed observables, rows and columns in the
// order of `ids`, with its ridge-regularised inverse.
struct MCObservableCovariance {
    std::vector<BinnedObservableId> ids;
    std::vector<double> mean;
    RealMatrix covariance{0, 0};
    RealMatrix covariance_inv{0, 0};
};

struct MCResult {
    MCRealization mc_real;
    std::vector<GaussianSummary> summary;  // in the order of BinnedObservableId
    MCObservableCovariance covariance;
};

using ObservableSamples = std::vector<std::map<BinnedObservableId, double>>;

// Statistics of each column (the keys of the first sample). They read only
// the sorted values of a column, so the order of the samples does not
// change a bit of them.
std::map<BinnedObservableId, ColumnStats> summarize_columns_obs(const ObservableSamples& samples);

std::vector<BinnedObservableId> covariance_ids_from_first_sample(const ObservableSamples& samples);

MCObservableCovariance covariance_from_obs_samples(const ObservableSamples& samples,
                                                   const std::vector<BinnedObservableId>& ids, double ridge_rel,
                                                   double ridge_abs);

// Checks the shape and entries and averages each pair of mirrored entries.
RealMatrix symmetrize_covariance_matrix2(RealMatrix M);

// The inverse of D (K + lambda I) D, K the correlation matrix of C and D its
// standard deviations, lambda the larger ridge.
// Throws std::runtime_error naming `label` and the smallest eigenvalue when
// the regularised correlation matrix has no Cholesky factor.
RealMatrix inverse_covariance_with_ridge2(RealMatrix C, double ridge_rel, double ridge_abs,
                                          const std::string& label = "covariance");

// The sample means and the sample covariance (divisor N - 1) of the listed
// observables, without an inverse; fewer than two samples fail.
std::vector<double> sample_means(const ObservableSamples& samples, const std::vector<BinnedObservableId>& ids);
RealMatrix sample_covariance(const ObservableSamples& samples, const std::vector<BinnedObservableId>& ids);
