#pragma once

#include "BusinessLogic/domain/DecayConfig.h"

#include <cstdint>

// Configuration of B -> D* l nu: the B meson whose masses, lifetime and CKM
// element a parameter load reads first (B_0: neutral B with a charged D*;
// B_PLUS: charged B with a neutral D*). Every observable computes with its
// own charge whatever is configured.
struct BDstarlnuConfig : DecayConfig {
    enum class B_Charge : std::int32_t { B_0 = 0, B_PLUS = 1 };
    B_Charge charge = B_Charge::B_PLUS;
};
