#pragma once

#include "Statistic/domain/CopulaConfig.h"
#include "Statistic/domain/CopulaType.h"
#include "Statistic/domain/ICopula.h"

#include <memory>

// The copula of the configuration's alternative.
std::unique_ptr<ICopula> make(unsigned int seed, const CopulaConfig& config);

class CopulaFactory {
public:
    // The type only admits the request; the configuration's alternative
    // decides the class. A value outside the enumeration fails.
    static std::unique_ptr<ICopula> create(CopulaType type, const CopulaConfig& config, unsigned int seed);
};
