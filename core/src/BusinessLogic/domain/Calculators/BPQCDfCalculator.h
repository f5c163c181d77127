#pragma once

#include "BusinessLogic/domain/Calculators/BPFFCalculator.h"
#include "BusinessLogic/domain/Calculators/BaseQCDfCalculator.h"

#include <memory>

// QCD factorisation of B -> P l l (P = K0, K+): the hard-scattering amplitude
// T_P of the pseudoscalar channel and the factors Delta_P that relate the
// scalar and tensor form factors to the soft one. The kaon's channel has no
// up-quark loop weighted by V_ub V_us* and one weak-annihilation term for the
// decay and its conjugate; both are fixed at construction.
class BPQCDfCalculator : public BaseQCDfCalculator {
public:
    BPQCDfCalculator() = default;
    // The base reads every input; `ff` is shared, not copied.
    BPQCDfCalculator(int meson_pdg, int daughter_pdg, double mu, const WilsonMap& wilson,
                     std::shared_ptr<BPFFCalculator> ff, B_FF_Type ff_type, std::shared_ptr<ObsParameterPort> params,
                     std::shared_ptr<IObsQCDProxy> qcd);

    complex T_P(double q2, bool conjugate);
    // T_P = ξ_P vertex - spectator: the two parts no form factor enters, for
    // a table of them kept while only the form factors move.
    struct Parts {
        complex vertex, spectator;
    };
    Parts T_P_parts(double q2, bool conjugate);
    // T_P from its parts with ξ_P as the form factors give it now: the value
    // T_P(q2, conjugate) gives, to the bit.
    complex T_P(double q2, const Parts& parts) const;
    double Delta_P_0(double q2) const;
    double Delta_P_T(double q2) const;

    std::shared_ptr<BPFFCalculator> ff_calculator;
};
