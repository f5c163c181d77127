#pragma once

#include "BusinessLogic/domain/Calculators/BVFFCalculator.h"
#include "BusinessLogic/domain/Calculators/BaseQCDfCalculator.h"

#include <array>
#include <memory>

// QCD factorisation of B -> V l l and B -> V gamma (V = K*0, K*+, phi): the
// hard-scattering amplitudes T_perp± and T_par± with their weak-annihilation
// and hard-spectator power corrections, the factor Delta_par of the scalar
// and time-like amplitudes, and the light-cone functions and constants of the
// radiative decay. Every call integrates afresh; within one call of the
// amplitudes (or one grid_node) the loop functions at each integration point
// are computed once (see NodeScope).
class BVQCDfCalculator : public BaseQCDfCalculator {
public:
    BVQCDfCalculator() = default;
    // The base reads every input; `ff` is shared, not copied.
    BVQCDfCalculator(int B_pdg, int M_pdg, double mu_b, const WilsonMap& wilson, std::shared_ptr<BVFFCalculator> ff,
                     B_FF_Type ff_type, std::shared_ptr<ObsParameterPort> params, std::shared_ptr<IObsQCDProxy> qcd);

    // Light-cone functions of s = q²/m_B²; equal for both readings at s = 0.
    double F_perp(double s) const;
    double X_perp(double s) const;
    complex G_perp();
    complex H_perp();
    complex H_2();
    double H_8() const;

    complex T_par_p(double q2, bool conjugate);
    complex T_par_m(double q2, bool conjugate);
    complex Delta_par(double q2);
    complex I_HSA_1(double q2, bool conjugate);
    complex I_HSA_2(double q2, bool conjugate);
    complex delta_T_perp_WA(double q2, bool conjugate);
    complex delta_T_perp_HSA(double q2, bool conjugate);
    complex T_perp_p(double q2, bool conjugate);
    complex T_perp_m(double q2, bool conjugate);

    // The parts of an amplitude the form factors do not enter:
    // T⊥± = ξ⊥ vertex + HSA + WA + spectator, T∥± = ξ∥ vertex + spectator.
    struct PerpParts {
        complex vertex, HSA, WA, spectator;
    };
    struct ParParts {
        complex vertex, spectator;
    };
    // Those of the tabulated amplitudes at one q² point: perp[conjugate][σ =
    // +1, -1] and par[conjugate] (σ = -1).
    struct NodeParts {
        std::array<std::array<PerpParts, 2>, 2> perp;
        std::array<ParParts, 2> par;
    };
    NodeParts grid_node_parts(double q2);
    // The tabulated amplitudes at one q² point, [conjugate][T⊥+, T⊥-, T∥-],
    // each equal to its own function's value, from their parts and the form
    // factors as they are now; the loop functions are shared by all six.
    std::array<std::array<complex, 3>, 2> grid_node(double q2, const NodeParts& parts) const;
    std::array<std::array<complex, 3>, 2> grid_node(double q2);

    // The parts of T⊥± at one q² (σ = +1, -1) and T⊥ from them with the form
    // factors as they are now, for a caller that keeps the parts; likewise
    // the integral of H_2 and H_2 from it with T1 as it is now. Each value
    // is the one T_perp_p, T_perp_m and H_2 give, to the bit.
    PerpParts T_perp_parts(double q2, double sigma, bool conjugate) { return perp_parts(q2, sigma, conjugate); }
    complex T_perp_from(double q2, const PerpParts& parts) const { return perp_from(q2, parts); }
    complex H_2_integral();
    complex H_2(const complex& integral) const;

    std::shared_ptr<BVFFCalculator> ff_calculator;

private:
    PerpParts perp_parts(double q2, double sigma, bool conjugate);
    ParParts par_parts(double q2, double sigma, bool conjugate);
    complex perp_from(double q2, const PerpParts& parts) const;
    complex par_from(double q2, const ParParts& parts) const;
    complex T_par(double q2, double sigma, bool conjugate);
    complex T_perp(double q2, double sigma, bool conjugate);
};
