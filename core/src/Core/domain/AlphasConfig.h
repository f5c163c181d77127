#pragma once

#include "Common/Mapper/MassType.h"
#include "Core/domain/AbstractConfig.h"

// A request for the strong coupling at one scale, with the mass schemes of
// the bottom and top quarks that fix the flavour thresholds.
struct AlphasConfig : AbstractConfig {
    double scale = 0.0;  // GeV
    MassType m_b_type = MassType::POLE;
    MassType m_t_type = MassType::POLE;

    AlphasConfig(double scale, MassType m_b_type, MassType m_t_type)
        : scale(scale), m_b_type(m_b_type), m_t_type(m_t_type) {}
};
