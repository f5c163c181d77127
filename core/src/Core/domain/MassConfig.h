#pragma once

#include "Core/domain/AlphasConfig.h"

// A request for the running mass of one quark (PDG code) at one scale.
struct MassConfig : AlphasConfig {
    int pdg_id = 0;

    MassConfig(int pdg_id, double scale, MassType m_b_type, MassType m_t_type)
        : AlphasConfig(scale, m_b_type, m_t_type), pdg_id(pdg_id) {}
};
