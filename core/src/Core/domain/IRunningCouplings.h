#pragma once

#include "Common/Mapper/MassType.h"

// The running couplings and quark masses that the Standard-Model instance
// registers as dependent blocks when it is created.
class IRunningCouplings {
public:
    virtual ~IRunningCouplings() = default;

    // Registers the dependent block QCD in the SM instance (b pole mass at
    // {5, 2}, bottom and top inputs at {5, 1} and {6}).
    virtual void init_qcd() = 0;
    // Registers the dependent block EW in the SM instance.
    virtual void init_ew() = 0;
    // The MSbar mass of the quark with PDG code 1 to 6 at `scale`, with the
    // threshold masses taken in the two schemes.
    virtual double msbar_mass(int pdg, double scale, MassType first, MassType second) const = 0;
};
