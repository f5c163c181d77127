#pragma once

#include "Statistic/domain/Fit/FitResult.h"
#include "Statistic/domain/Likelihood/Profiler/ProfileRequest.h"

#include <cstddef>
#include <map>

using WarmStartMap = std::map<std::size_t, double>;

// Decides, for a point (x, y) of the two scanned parameters, which positions
// of θ are held, which minimised and where the minimisation starts.
// Positions 0 … p-1 are the fit's p_hat, p … p+e-1 its eta_hat.
class IProfilingStrategy {
public:
    IProfilingStrategy(std::size_t ix, std::size_t iy, const FitResult& fit) : ix(ix), iy(iy), fit(fit) {}
    virtual ~IProfilingStrategy() = default;
    virtual ProfileRequest build_request(double x, double y, const WarmStartMap& warm) const = 0;
    virtual WarmStartMap init_warm_start() const = 0;

    std::size_t x_index() const { return ix; }
    std::size_t y_index() const { return iy; }

protected:
    std::size_t ix;
    std::size_t iy;
    FitResult fit;
};
