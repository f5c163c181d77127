#pragma once

#include "Statistic/domain/Contour/IContourExtractor.h"

// Minimises f with Minuit and traces MnContours around that minimum at
// f_min + level, with 4 × resolution points.
class MnContourExtractor : public IContourExtractor {
public:
    Contour extract(const std::function<double(double, double)>& f, const ContourRequest& request) override;
};
