#pragma once

#include "BusinessLogic/domain/Calculators/BVFormFactors.h"

#include <cstddef>
#include <cstdint>

// Configuration of Bs -> phi l l: form-factor source and treatment, the
// lepton and the worker threads of the q² grid. Stored by set_config and
// applied at the next load.
struct BsPhiConfig {
    enum class Lepton : std::int32_t { E = 0, MU = 1, TAU = 2 };

    BV_FF_Src ff_src = BV_FF_Src::BSZ_SR_LAT;
    B_FF_Type ff_type = B_FF_Type::FULL;
    Lepton gen = Lepton::MU;
    std::size_t n_threads = 1;
};
