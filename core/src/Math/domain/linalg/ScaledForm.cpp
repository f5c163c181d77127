/*
 * Maps a scaled point back to the caller's coordinates and evaluates the objective there, using
 * its own copies of offsets and scales.
 */
#include "Math/domain/linalg/ScaledForm.h"

#include <stdexcept>

ScaledForm::ScaledForm(const Objective& f, const std::vector<double>& x0, const std::vector<double>& s)
    : f_(f), x0_(x0), s_(s) {}

std::vector<double> ScaledForm::unscale(const std::vector<double>& y) const {
    // A shorter point is accepted and uses the leading offsets and scales.
    if (y.size() > x0_.size() || y.size() > s_.size())
        throw std::invalid_argument("ScaledForm: point longer than its offsets or scales");
    std::vector<double> x(y.size());
    for (std::size_t i = 0; i < y.size(); ++i) x[i] = y[i] * s_[i] + x0_[i];
    return x;
}

double ScaledForm::operator()(const std::vector<double>& y) const { return f_(unscale(y)); }
