#pragma once

#include "Core/domain/IRunningCouplings.h"

// The parameter instances' port to the QCD and electroweak helpers.
class RunningCouplings : public IRunningCouplings {
public:
    // Installs a fresh instance in ParameterServices.
    static void install();

    void init_qcd() override;
    void init_ew() override;
    double msbar_mass(int pdg, double scale, MassType first, MassType second) const override;
};
