#pragma once

#include "BusinessLogic/domain/Decays/BVCorrectionGrid.h"
#include "BusinessLogic/domain/Decays/RareDecay.h"
#include "BusinessLogic/domain/Decays/WindowBlend.h"
#include "BusinessLogic/domain/KeptWatchNames.h"

#include <array>
#include <complex>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>

// What B -> K* l l and Bs -> phi l l share: the transversity amplitudes in
// their low- and high-q² forms (BVllAmplitudes.h), their blends over the
// decay's window, the eight of them at one q², the angular coefficients made
// of them, and the grid of hard-scattering corrections the low-q² forms read.
// `Decay` gives its inputs (`amplitude_inputs()`), the values of the node
// its amplitudes share (node_N, node_T, node_ff, node_E, node_Delta_par,
// node_Y, node_loops, node_effective_coefficients), its power-correction
// factors (`low_correction`, `high_correction`; `other_power_correction`
// where its configuration chooses another prescription than QCD
// factorisation), its blending window (`window()`), the couplings its
// amplitudes of the decay use (`decay_couplings_conjugated`: whether the
// decay, rather than its CP conjugate, takes the complex-conjugated
// couplings) and the tables a fill of the grid writes (`store_node`).
template <class Decay, class Config>
class BVllDecay : public RareDecay<Decay, Config> {
public:
    using complex = std::complex<double>;
    static constexpr std::size_t grid_points = BVCorrectionGrid::points;

    BVllDecay(SymbolId<DecayTag> id, double matching_scale, double hadronic_scale, QCDOrder order,
              ObservablePortsConfig& ports, BVCorrectionGrid::Keeping keeping)
        : RareDecay<Decay, Config>(std::move(id), matching_scale, hadronic_scale, order, ports), grid(keeping) {}

    // Kinematics and normalisation; c conjugates the couplings.
    double beta_l(double q2) const;
    double lambda(double q2) const;
    complex N(double q2, bool c) const;
    // The effective coefficients of the high-q² forms.
    complex C7_eff(double q2, bool c);
    complex C9_eff(double q2, bool c);
    // The power corrections of the low-q² forms with full form factors: those
    // of QCD factorisation, unless the decay's configuration chooses others.
    complex delta_A_perp(double q2, double h, bool c) { return power_correction(0, q2, h, c); }
    complex delta_A_par(double q2, double h, bool c) { return power_correction(1, q2, h, c); }
    complex delta_A_0(double q2, double h, bool c) { return power_correction(2, q2, h, c); }
    complex delta_A_perp_QCDf(double q2, double h, bool c);
    complex delta_A_par_QCDf(double q2, double h, bool c);
    complex delta_A_0_QCDf(double q2, double h, bool c);
    // The two q² forms of the transversity amplitudes that are blended (and
    // those of A⊥, A∥, A0 at high q² assembled from high_q2_amplitude), with
    // the couplings conjugated for c; h = -1 left-handed, +1 right-handed
    // leptons.
    complex A_perp_low(double q2, double h, bool c);
    complex A_par_low(double q2, double h, bool c);
    complex A_0_low(double q2, double h, bool c);
    complex A_t_low(double q2, bool c);
    complex A_S_low(double q2, bool c);
    complex A_t_high(double q2, bool c);
    complex A_S_high(double q2, bool c);
    // Transversity amplitudes of the decay (c false) or of its CP conjugate;
    // h = -1 left-handed, +1 right-handed leptons.
    complex A_perp(double q2, double h, bool c) { return blended(&BVllDecay::A_perp_high, &BVllDecay::A_perp_low, q2, h, c); }
    complex A_par(double q2, double h, bool c) { return blended(&BVllDecay::A_par_high, &BVllDecay::A_par_low, q2, h, c); }
    complex A_0(double q2, double h, bool c) { return blended(&BVllDecay::A_0_high, &BVllDecay::A_0_low, q2, h, c); }
    complex A_t(double q2, bool c) { return blended(&BVllDecay::A_t_high, &BVllDecay::A_t_low, q2, c); }
    complex A_S(double q2, bool c) { return blended(&BVllDecay::A_S_high, &BVllDecay::A_S_low, q2, c); }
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
    // J1s ... J9 at q² from one set of amplitudes of the decay (c false) or of
    // its CP conjugate, and each alone.
    std::array<double, 12> angular_coefficients(double q2, bool c);
    double J1s(double q2, bool c) { return angular_coefficients(q2, c)[0]; }
    double J1c(double q2, bool c) { return angular_coefficients(q2, c)[1]; }
    double J2s(double q2, bool c) { return angular_coefficients(q2, c)[2]; }
    double J2c(double q2, bool c) { return angular_coefficients(q2, c)[3]; }
    double J3(double q2, bool c) { return angular_coefficients(q2, c)[4]; }
    double J4(double q2, bool c) { return angular_coefficients(q2, c)[5]; }
    double J5(double q2, bool c) { return angular_coefficients(q2, c)[6]; }
    double J6s(double q2, bool c) { return angular_coefficients(q2, c)[7]; }
    double J6c(double q2, bool c) { return angular_coefficients(q2, c)[8]; }
    double J7(double q2, bool c) { return angular_coefficients(q2, c)[9]; }
    double J8(double q2, bool c) { return angular_coefficients(q2, c)[10]; }
    double J9(double q2, bool c) { return angular_coefficients(q2, c)[11]; }
    // The blend of a low- and a high-q² value over the decay's window.
    complex interpolate(double q2, complex low, complex high) const {
        return static_cast<const Decay&>(*this).window().mix(q2, low, high);
    }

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
            kept_watch::note(&decay, kept_names::bvll_grid);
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

    // m_b (1 + alpha_s delta_PS / (3 pi)): the scheme term is a relative
    // shift of the mass, not a mass of its own.
    double m_b_tilde() const;
    // 1 + a_j + (q²/6) b_j, the parameters taken as they are: the factor of
    // the soft forms.
    complex soft_correction(std::size_t j, double q2) const;
    // A⊥ (k 0), A∥ (1) or A0 (2) at high q², with its form factor `form`.
    complex high_q2_amplitude(double q2, double h, bool c, std::size_t k, BV_FF form);
    // The form factor of the time-like and scalar amplitudes at low q².
    complex timelike_form_factor(double q2);
    // The loop functions of the effective coefficients at q² into `loops`
    // (A, F87, B, C, F89, h_light, h_heavy).
    template <class Loops>
    void compute_loops(Loops& loops, double q2) const;

    BVCorrectionGrid grid;

private:
    using WithChirality = complex (BVllDecay::*)(double, double, bool);
    using WithoutChirality = complex (BVllDecay::*)(double, bool);

    Decay& self() { return static_cast<Decay&>(*this); }
    const Decay& self() const { return static_cast<const Decay&>(*this); }
    const Config& config_of() const { return self().*Decay::configuration; }
    complex high(double q2, double h, bool c, std::size_t k, BV_FF form) { return high_q2_amplitude(q2, h, c, k, form); }
    // ΔA⊥ (k 0), ΔA∥ (1) or ΔA0 (2).
    complex power_correction(std::size_t k, double q2, double h, bool c);
    // X9 with Y added where the power corrections are those of QCD
    // factorisation.
    complex with_loops(complex X9, double q2);
    // Whether the helicity shifts (bv_amplitudes::HelicityShifts) enter: with
    // the power corrections of QCD factorisation, since the other
    // prescriptions model the same long-distance terms themselves.
    bool helicity_shifts_enter() const;
    // What the helicity shifts add to A⊥ (k 0), A∥ (1) or A0 (2) below the
    // window (the dipole terms with full form factors) and above it.
    complex low_q2_helicity_shift(double q2, bool c, std::size_t k);
    complex with_low_q2_shift(complex A, const bv_amplitudes::HelicityShifts& shifts, double q2, bool c,
                              std::size_t k);
    complex high_q2_helicity_shift(double q2, bool c, std::size_t k);
    bool couplings(bool c) const { return Decay::decay_couplings_conjugated ? !c : c; }
    complex blended(WithChirality high, WithChirality low, double q2, double h, bool c) {
        const bool k = couplings(c);
        return self().window().of(q2, [&] { return (this->*high)(q2, h, k); }, [&] { return (this->*low)(q2, h, k); });
    }
    complex blended(WithoutChirality high, WithoutChirality low, double q2, bool c) {
        const bool k = couplings(c);
        return self().window().of(q2, [&] { return (this->*high)(q2, k); }, [&] { return (this->*low)(q2, k); });
    }
};
