#pragma once

#include <functional>
#include <vector>

#include "Math/domain/linalg/RealMatrix.h"
#include "Math/domain/linalg/ScaledForm.h"

// Central-difference gradient in scaled coordinates (absolute step ~6.06e-6).
std::vector<double> gradient(const ScaledForm& form, const std::vector<double>& y);
// The gradient at x in the caller's coordinates, step h·s_i in coordinate i.
std::vector<double> gradient(const std::function<double(std::vector<double>)>& f, const std::vector<double>& x,
                             const std::vector<double>& s);

// Finite-difference Hessian in scaled coordinates (step 2^-13); throws
// std::runtime_error "Invalid value found in hessian" on a non-finite element.
RealMatrix hessian(const ScaledForm& form, const std::vector<double>& y);
RealMatrix hessian(const std::function<double(std::vector<double>)>& f, const std::vector<double>& x,
                   const std::vector<double>& s);
// The inverse of that Hessian; a singular Hessian is not regularised.
RealMatrix inverse_hessian(const std::function<double(std::vector<double>)>& f, const std::vector<double>& x,
                           const std::vector<double>& s);
