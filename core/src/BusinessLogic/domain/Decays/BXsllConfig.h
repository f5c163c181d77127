#pragma once

#include "BusinessLogic/domain/DecayConfig.h"

#include <cstdint>

// Configuration of B -> Xs l l: the charged lepton pair of the final state.
// Each observable selects its own lepton, which stays configured afterwards.
struct BXsllConfig : DecayConfig {
    enum class Lepton : std::int32_t { E = 0, MU = 1, TAU = 2 };
    Lepton gen = Lepton::MU;
};
