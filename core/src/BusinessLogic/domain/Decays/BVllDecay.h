#pragma once

#include "BusinessLogic/domain/Decays/BVCorrectionGrid.h"
#include "BusinessLogic/domain/Decays/RareDecay.h"
#include "BusinessLogic/domain/Decays/WindowBlend.h"

#include <array>
#include <complex>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>

// What B -> K* l l and Bs -> phi l l share: the transversity amplitudes as
// blends of their low- and high-q² forms over the decay's window, the eight
// of them at one q², and the grid of hard-scattering corrections the low-q²
// forms read. `Decay` gives its forms (A_perp_low, A_perp_high, ...), its
// blending window (`window()`), the couplings its amplitudes of the decay
// use (`decay_couplings_conjugated`: whether the decay, rather than its CP
// conjugate, takes the complex-conjugated couplings) and the tables a fill
// of the grid writes (`store_node`).
template <class Decay, class Config>
class BVllDecay : public RareDecay<Decay, Config> {
public:
    using complex = std::complex<double>;
    static constexpr std::size_t grid_points = BVCorrectionGrid::points;

    BVllDecay(SymbolId<DecayTag> id, double matching_scale, double hadronic_scale, QCDOrder order,
              ObservablePortsConfig& ports, BVCorrectionGrid::Keeping keeping)
        : RareDecay<Decay, Config>(std::move(id), matching_scale, hadronic_scale, order, ports), grid(keeping) {}

    // Transversity amplitudes of the decay (c false) or of its CP conjugate;
    // h = -1 left-handed, +1 right-handed leptons.
    complex A_perp(double q2, double h, bool c) { return blended(&Decay::A_perp_high, &Decay::A_perp_low, q2, h, c); }
    complex A_par(double q2, double h, bool c) { return blended(&Decay::A_par_high, &Decay::A_par_low, q2, h, c); }
    complex A_0(double q2, double h, bool c) { return blended(&Decay::A_0_high, &Decay::A_0_low, q2, h, c); }
    complex A_t(double q2, bool c) { return blended(&Decay::A_t_high, &Decay::A_t_low, q2, c); }
    complex A_S(double q2, bool c) { return blended(&Decay::A_S_high, &Decay::A_S_low, q2, c); }
    // The high-q² forms of A⊥, A∥ and A0, with the couplings conjugated for
    // c: the decay's form of all three (`high_q2_amplitude`) for the first,
    // second or third helicity amplitude with its form factor.
    complex A_perp_high(double q2, double h, bool c) { return high(q2, h, c, 0, BV_FF::F_PERP); }
    complex A_par_high(double q2, double h, bool c) { return high(q2, h, c, 1, BV_FF::F_PAR); }
    complex A_0_high(double q2, double h, bool c) { return high(q2, h, c, 2, BV_FF::F_0); }
    // A⊥L, A⊥R, A∥L, A∥R, A0L, A0R, At, AS at (q², c), in this order.
    std::array<complex, 8> helicity_amplitudes(double q2, bool c) {
        return {A_perp(q2, -1.0, c), A_perp(q2, 1.0, c), A_par(q2, -1.0, c), A_par(q2, 1.0, c),
                A_0(q2, -1.0, c),    A_0(q2, 1.0, c),    A_t(q2, c),         A_S(q2, c)};
    }
    // The blend of a low- and a high-q² value over the decay's window.
    complex interpolate(double q2, complex low, complex high) const {
        return static_cast<const Decay&>(*this).window().mix(q2, low, high);
    }

    // Full grid fills done (for tests of the kept grids).
    std::size_t grid_fills = 0;

protected:
    // The grid for `request`, kept or filled on the threads `start_worker`
    // starts, handed to the decay's tables.
    void fill_grid_from(BVCorrectionGrid::Request request) {
        request.start = this->start_worker;
        const BVCorrectionGrid::Filled filled = grid.fill(request);
        Decay& decay = static_cast<Decay&>(*this);
        for (std::size_t k = 0; k < filled.nodes.size(); ++k) {
            decay.store_node(k, filled.nodes[k]);
        }
        if (filled.outcome == BVCorrectionGrid::Outcome::FILLED) {
            ++grid_fills;
        }
    }

    // Calculators for the workers of a fill, each built as the decay builds
    // its own, with a copy of the form factors `ff` of its own.
    std::function<BVQCDfCalculator()> calculators_like(int B_pdg, int V_pdg, double mu_b,
                                                       const std::map<WCoef, complex>& wilson,
                                                       const BVFFCalculator& ff, B_FF_Type ff_type) const {
        return [this, B_pdg, V_pdg, mu_b, &wilson, &ff, ff_type] {
            return BVQCDfCalculator(B_pdg, V_pdg, mu_b, wilson, std::make_shared<BVFFCalculator>(ff), ff_type,
                                    this->sm_parameters, this->qcd);
        };
    }

    BVCorrectionGrid grid;

private:
    using WithChirality = complex (Decay::*)(double, double, bool);
    using WithoutChirality = complex (Decay::*)(double, bool);

    complex high(double q2, double h, bool c, std::size_t k, BV_FF form) {
        return static_cast<Decay&>(*this).high_q2_amplitude(q2, h, c, k, form);
    }
    bool couplings(bool c) const { return Decay::decay_couplings_conjugated ? !c : c; }
    complex blended(WithChirality high, WithChirality low, double q2, double h, bool c) {
        Decay& decay = static_cast<Decay&>(*this);
        const bool k = couplings(c);
        return decay.window().of(q2, [&] { return (decay.*high)(q2, h, k); }, [&] { return (decay.*low)(q2, h, k); });
    }
    complex blended(WithoutChirality high, WithoutChirality low, double q2, bool c) {
        Decay& decay = static_cast<Decay&>(*this);
        const bool k = couplings(c);
        return decay.window().of(q2, [&] { return (decay.*high)(q2, k); }, [&] { return (decay.*low)(q2, k); });
    }
};
