#pragma once

#include "BusinessLogic/domain/Calculators/BVFormFactors.h"
#include "BusinessLogic/domain/DecayConfig.h"

#include <cstdint>

// Configuration of B -> K* l l: form-factor source and treatment, the
// prescription of the non-factorisable power corrections, the B charge, the
// lepton and the worker threads of the q² grid. Applied at the next load.
struct BKstarllConfig : DecayConfig {
    enum class Power_Corrections_Impl : std::int32_t { BFS = 0, BCvDV = 1, KMPW = 2 };
    enum class B_Charge : std::int32_t { B_0 = 0, B_PLUS = 1 };
    enum class Lepton : std::int32_t { E = 0, MU = 1, TAU = 2 };

    BV_FF_Src ff_src = BV_FF_Src::BSZ_SR_LAT;
    B_FF_Type ff_type = B_FF_Type::FULL;
    Power_Corrections_Impl power_corr_impl = Power_Corrections_Impl::BFS;
    B_Charge charge = B_Charge::B_PLUS;
    Lepton gen = Lepton::MU;
    std::uint64_t n_threads = 1;
};
