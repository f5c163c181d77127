#pragma once

#include "Statistic/domain/Contour/IContourExtractor.h"

#include <memory>

// The primary's contour when it reports success, else the fallback's (with
// WARN lines); only the success flag decides.
class WithFallback : public IContourExtractor {
public:
    WithFallback(std::shared_ptr<IContourExtractor> primary, std::shared_ptr<IContourExtractor> fallback)
        : primary(std::move(primary)), fallback(std::move(fallback)) {}
    Contour extract(const std::function<double(double, double)>& f, const ContourRequest& request) override;

private:
    std::shared_ptr<IContourExtractor> primary;
    std::shared_ptr<IContourExtractor> fallback;
};
