#pragma once

#include "BusinessLogic/domain/Calculators/LbLFFCalculator.h"

#include <cstddef>
#include <cstdint>

// Configuration of Lambda_b -> Lambda l l: form-factor source, the lepton and
// the worker threads of the bin integrals. A record of its own, with no
// common base; applied at the next load.
struct LbLllConfig {
    enum class Lepton : std::int32_t { E = 0, MU = 1, TAU = 2 };

    LbL_FF_Src ff_src = LbL_FF_Src::DM;
    Lepton gen = Lepton::MU;
    std::size_t n_threads = 1;
};
