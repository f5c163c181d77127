/*
 * Lets ContourEngine request a contour through one virtual call, whichever algorithm answers it.
 */
#pragma once

#include "Statistic/domain/Contour/Contour.h"
#include "Statistic/domain/Contour/ContourRequest.h"

#include <functional>

class IContourExtractor {
public:
    virtual ~IContourExtractor() = default;
    virtual Contour extract(const std::function<double(double, double)>& f, const ContourRequest& request) = 0;
};
