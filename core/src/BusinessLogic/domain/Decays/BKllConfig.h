#pragma once

#include "BusinessLogic/domain/Calculators/BPFormFactors.h"
#include "BusinessLogic/domain/Calculators/BVFormFactors.h"
#include "BusinessLogic/domain/DecayConfig.h"

#include <cstdint>

// Configuration of B -> K l l: form-factor source and treatment, the B charge,
// the lepton and the worker threads of the q² grid. Applied at the next load.
// The default source is the one fit of the default inputs that combines
// light-cone sum rules with lattice points.
struct BKllConfig : DecayConfig {
    enum class B_Charge : std::int32_t { B_0 = 0, B_PLUS = 1 };
    enum class Lepton : std::int32_t { E = 0, MU = 1, TAU = 2 };

    BP_FF_Src ff_src = BP_FF_Src::GKvD_SR_LAT;
    B_FF_Type ff_type = B_FF_Type::FULL;
    B_Charge charge = B_Charge::B_PLUS;
    Lepton gen = Lepton::MU;
    std::uint64_t n_threads = 1;
};
