#pragma once

#include "Statistic/domain/Contour/ContourEvent.h"
#include "Statistic/domain/Contour/IContourExtractor.h"

#include <cstddef>

// Adaptive marching squares as a contour extractor: depth from the request's
// resolution (at most 8), every point and path reported to the callback.
// Success means at least one path, and every path closed or ending on the
// border: a path that still dangles lets a fallback take over.
class AMSContourExtractor : public IContourExtractor {
public:
    explicit AMSContourExtractor(ContourEventCallback callback) : callback(std::move(callback)) {}
    Contour extract(const std::function<double(double, double)>& f, const ContourRequest& request) override;

private:
    ContourEventCallback callback;
};

// min(ceil(log2(max(resolution, 2))), 8).
std::size_t ams_max_level(std::size_t resolution);
