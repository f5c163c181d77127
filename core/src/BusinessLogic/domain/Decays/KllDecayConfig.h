#pragma once

#include <cstdint>

// Configuration of K_L,S -> l+ l-: the sign of the K_L long-distance
// amplitude (negative: -1, otherwise +1) and the lepton generation counted
// from 1 (1 = e, 2 = mu, 3 = tau).
struct KllDecayConfig {
    std::int32_t N_L_sign = 1;
    std::int32_t gen = 2;
};
