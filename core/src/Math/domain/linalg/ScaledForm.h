#pragma once

#include <functional>
#include <vector>

// An objective seen in scaled coordinates around a reference point: the scaled
// point y stands for x_i = y_i·s_i + x0_i, so y = 0 is x0 and a unit step in
// y_i is a step of s_i in x_i. Offsets and scales must be at least as long as
// the points evaluated.
class ScaledForm {
public:
    using Objective = std::function<double(std::vector<double>)>;

    ScaledForm(const Objective& f, const std::vector<double>& x0, const std::vector<double>& s);

    double operator()(const std::vector<double>& y) const;

    // The caller's point of a scaled point.
    std::vector<double> unscale(const std::vector<double>& y) const;

private:
    Objective f_;
    std::vector<double> x0_;
    std::vector<double> s_;
};
