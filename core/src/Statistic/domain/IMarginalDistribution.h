#pragma once

#include <array>
#include <cstddef>
#include <vector>

// A one-dimensional distribution of one nuisance parameter or one
// experimental value. Not safe for concurrent use: draws advance the
// object's own generator, so no operation is const.
class IMarginalDistribution {
public:
    virtual ~IMarginalDistribution() = default;
    // n independent draws, in draw order.
    virtual std::vector<double> rvs(std::size_t n) = 0;
    virtual double logpdf(double x) = 0;
    // The density, its first and its second derivative at x.
    virtual std::array<double, 3> f_df_ddf(double x) = 0;
    virtual double cdf(double x) = 0;
    virtual double ppf(double p) = 0;
    virtual double mean() = 0;
    virtual double std() = 0;
};
