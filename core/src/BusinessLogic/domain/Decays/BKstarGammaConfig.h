#pragma once

#include "BusinessLogic/domain/Calculators/BVFormFactors.h"
#include "BusinessLogic/domain/DecayConfig.h"

#include <cstdint>

// Configuration of B -> K* gamma: the form-factor source and the B charge.
// The charge is switched by the observable asked for, so it only matters
// until the first computation.
struct BKstarGammaConfig : DecayConfig {
    enum class B_Charge : std::int32_t { B_0 = 0, B_PLUS = 1 };

    BV_FF_Src ff_src = BV_FF_Src::BSZ_SR_LAT;
    B_Charge charge = B_Charge::B_PLUS;
};
