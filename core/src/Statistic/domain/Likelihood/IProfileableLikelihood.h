#pragma once

#include "Math/domain/linalg/RealMatrix.h"
#include "Statistic/domain/Likelihood/ILikelihood.h"

// A likelihood whose θ splits into fit parameters p and nuisances η, with the
// pieces the Laplace profiling of the nuisances needs.
class IProfileableLikelihood : public ILikelihood {
public:
    virtual std::size_t p_dimension() const = 0;
    virtual std::size_t eta_dimension() const = 0;
    virtual std::vector<double> central_p() const = 0;
    virtual std::vector<double> central_eta() const = 0;
    virtual std::vector<double> predict(const std::vector<double>& p, const std::vector<double>& eta) const = 0;
    virtual std::vector<double> residuals(const std::vector<double>& p, const std::vector<double>& eta) const = 0;
    virtual double nll_from_split(const std::vector<double>& p, const std::vector<double>& eta) const = 0;
    // The Hessian of the NLL with respect to the residuals at r.
    virtual RealMatrix observable_curvature(const std::vector<double>& r) const = 0;
    // The Hessian of the nuisance prior's -log density at η.
    virtual RealMatrix nuisance_curvature(const std::vector<double>& eta) const = 0;
};
