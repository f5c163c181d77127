#pragma once

#include "Math/domain/linalg/RealMatrix.h"
#include "Core/domain/AbstractConfig.h"

#include <variant>

struct GaussianCopulaConfig : AbstractConfig {
    RealMatrix R{0, 0};  // correlation matrix
    GaussianCopulaConfig() = default;
    explicit GaussianCopulaConfig(RealMatrix correlation) : R(std::move(correlation)) {}
};

struct StudentTCopulaConfig : AbstractConfig {
    RealMatrix R{0, 0};  // correlation matrix
    int nu = 4;          // degrees of freedom
    StudentTCopulaConfig() = default;
    StudentTCopulaConfig(RealMatrix correlation, int dof) : R(std::move(correlation)), nu(dof) {}
};

// The alternative held decides the class a factory builds.
using CopulaConfig = std::variant<GaussianCopulaConfig, StudentTCopulaConfig>;
