#pragma once

#include "Math/domain/linalg/RealMatrix.h"
#include "Statistic/domain/FitBackend/ParameterDefinition.h"

#include <vector>

// The finite-difference step for derivatives with respect to a parameter at
// x: 1e-5 relative, at most 1 % of its error, never past 45 % of the distance
// to the nearer limit. Throws std::runtime_error when no positive step is left.
double nuisance_fd_step(const fit_app::ParameterDefinition& def, double x);

// y = M v; throws std::runtime_error "matvec: dimension mismatch".
std::vector<double> matvec(const RealMatrix& M, const std::vector<double>& v);

// V diag(max(λ_k, floor)) Vᵀ from an eigen-decomposition (eigenvalues on the
// diagonal of D, eigenvectors the columns of P).
RealMatrix rebuild_with_eigenvalue_floor(const EigenSystem& es, double floor);
