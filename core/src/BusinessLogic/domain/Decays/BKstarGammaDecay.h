#pragma once

#include "BusinessLogic/domain/Calculators/BVFFCalculator.h"
#include "BusinessLogic/domain/Calculators/BVQCDfCalculator.h"
#include "BusinessLogic/domain/DecayParentConfigurable.h"
#include "BusinessLogic/domain/Decays/BKstarGammaConfig.h"
#include "BusinessLogic/domain/IObsParameterMutator.h"
#include "BusinessLogic/domain/IObsWilsonProxy.h"
#include "Common/KeptValues.h"
#include "Common/ParamId.h"
#include "Core/domain/ParameterMode.h"
#include "Math/domain/linalg/scalar.h"

#include <array>
#include <complex>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// B -> K* gamma for the neutral and the charged B: the CP-averaged branching
// ratio from the two photon-helicity amplitudes at q² = 0 (QCD factorisation)
// and the isospin asymmetry. The charge follows the observable asked for and
// stays afterwards. Masses and scales in GeV, the lifetime in GeV^-1.
//
// A load reads C2, C8 and CP8 at the hard-spectator scale by moving WILSON
// B_SCALE 1 there; the value and the Wilson reader's basis found before the
// load are put back afterwards, also when the load fails. Used by one thread
// at a time.
class BKstarGammaDecay : public DecayParentConfigurable<BKstarGammaConfig> {
public:
    using complex = std::complex<double>;
    using B_Charge = BKstarGammaConfig::B_Charge;
    using ScaleWriter = IObsParameterMutator<ParamId, scalar_t, ParameterMode>;

    BKstarGammaDecay(SymbolId<DecayTag> id, double matching_scale, double hadronic_scale, QCDOrder order,
                     ObservablePortsConfig& ports);

    void load_params() override;
    std::vector<ObservableValue> compute_observable(Observables observable) override;
    std::vector<ObservableValue> compute_observable(SymbolId<ObservableTag> observable) override;
    std::any get_config() const override;
    void set_config_spe(BKstarGammaConfig config) override;

    // Switches to `charge`, rebuilding the charge-dependent state only on a
    // change.
    void set_cfg_flags(B_Charge charge);
    void load_cfg_dependent_params();
    void fill_wilson_cache();

    // Helicity amplitude at q² = 0 for photon helicity lambda; CP7 enters
    // only for lambda exactly 1.0.
    complex H_V(double lambda, bool conjugate);
    double BR();
    // C1 ... C8 at index 0 ... 7.
    using Coefficients = std::array<complex, 8>;
    // The left-handed operators: group B in the traditional basis.
    Coefficients left_handed() const;
    // The right-handed ones: CP7 and CP8 of group BPrime, the others zero.
    Coefficients right_handed() const;
    complex K1();
    // q = 1: d-quark spectator; q = 2 adds the CKM-suppressed u-quark term.
    complex K2(int q);
    complex K1(const Coefficients& C);
    complex K2(int q, const Coefficients& C);
    // The isospin asymmetry of the two photon helicities together.
    double delta_0();

    // Writes WILSON B_SCALE 1; a new ObsParameterMutator unless a test gives
    // another.
    std::shared_ptr<ScaleWriter> scale_writer;

    BKstarGammaConfig cfg;
    std::map<WCoef, complex> wilson_cache;
    // Group B in the traditional basis.
    std::map<WCoef, complex> wilson_cache_trad;
    // Group BPrime in the standard basis, the only one it runs in.
    std::map<WCoef, complex> wilson_cache_prime;
    // C2 and C8 of group B (traditional basis) and CP8 of group BPrime at mu_h.
    complex C2_mu_h;
    complex C8_mu_h;
    complex CP8_mu_h;
    BVFFCalculator ff_calc;
    BVQCDfCalculator qcdf_calc;
    double alpha_em = 0.0;
    double m_b = 0.0;
    double m_b_mub = 0.0;
    double z = 0.0;
    double f_V = 0.0;
    double f_V_perp = 0.0;
    double f_B = 0.0;
    double lambda_B = 0.0;
    double m_B = 0.0;
    double m_V = 0.0;
    double tau_B = 0.0;
    complex norm;
    double mu_b = 0.0;
    double mu_0 = 0.0;
    double mu_h = 0.0;
    double log_mub_mb = 0.0;
    complex eps_ckm;
    double C_F = 0.0;
    double N_c = 0.0;
    double n_f = 0.0;
    double alpha_s_mub = 0.0;
    double alpha_s_muh = 0.0;

private:
    // The q²-independent values of the calculators that the helicity
    // amplitudes read, and those that the isospin asymmetry reads, combined
    // at the first call after a load from the kept KernelValues and the form
    // factors.
    struct AmplitudeValues {
        complex T_perp_p, T_perp_m, T_perp_p_bar, T_perp_m_bar;
        double T1 = 0.0;
    };
    struct AsymmetryValues {
        double F_perp = 0.0;
        double X_perp = 0.0;
        complex G_perp, H_perp, H_2;
        double H_8 = 0.0;
    };
    // What the QCD-factorisation calculator gives that no form factor
    // enters, computed once per set of its inputs: the parts of T⊥± at
    // q² = 0, [conjugate][σ = +1, -1], and, at the first asymmetry asked
    // for, the light-cone functions and the integral of H_2. A draw of a
    // form-factor coefficient finds them.
    struct LightConeValues {
        double F_perp = 0.0;
        double X_perp = 0.0;
        complex G_perp, H_perp, H_2_integral;
        void add_bits(KeptKey& key) const { key.add_each(F_perp, X_perp, G_perp, H_perp, H_2_integral); }
    };
    struct KernelValues {
        std::array<std::array<BVQCDfCalculator::PerpParts, 2>, 2> perp{};
        void add_bits(KeptKey& key) const { key.add_words(perp); }
    };

    // C2 and C8 read at mu_h, kept under what their read found: the
    // coefficient stamp taken once the hadronic scale was put back (it
    // stands while no write can reach a coefficient, so a moved form factor,
    // lifetime or decay constant leaves it; it stands for every input of the
    // run to mu_h, which no key could list at the cost of a comparison), and
    // mu_h, the scale found and the coefficients read there. A load that
    // finds the same takes them without writing the scale: each write would
    // make every kept load and run of the facade's decays read again. For
    // the same reason the shadow mode does not read them afresh.
    struct ScaleReads {
        complex C2;
        complex C8;
        complex CP8;
    };
    // The effective dipole a7 of one photon helicity and the spectator
    // numerator W of its asymmetry, Re(W / a7) alone.
    struct Helicity {
        complex a7;
        complex W;
    };
    Helicity helicity_terms(const Coefficients& C, complex C2_h, complex C8_h);
    KeptKey scale_reads_key(const scalar_t& found_scale,
                            std::initializer_list<const std::map<WCoef, WilsonValue>*> at_found_scale) const;

    void load_inputs();
    void write_hadronic_scale(const scalar_t& scale);
    const AmplitudeValues& amplitude_values();
    const AsymmetryValues& asymmetry_values();
    // The calculator's kernel fingerprint holds every number the kernels
    // read, the coefficients included, and none of the form factors.
    KeptKey kernel_key() const;
    KernelValues compute_kernel_values();
    // The kept set for the calculator's inputs; the reference holds until
    // the next set is kept.
    const KernelValues& kernel_values();

    // One set per charge is what alternating observables need.
    KeptValues<KernelValues> kept_kernels{2, KeptEviction::OLDEST};
    KeptValues<LightConeValues> kept_light_cone{2, KeptEviction::OLDEST};
    KeptValues<ScaleReads> kept_scale_reads{1, KeptEviction::OLDEST};
    std::optional<AmplitudeValues> amplitudes;
    std::optional<AsymmetryValues> asymmetry;

public:
    // What is kept, for the tests of the kept values: a set computed is a
    // key the store did not hold before.
    const KeptValues<KernelValues>& kept_kernel_store() const { return kept_kernels; }
    const KeptValues<LightConeValues>& kept_light_cone_store() const { return kept_light_cone; }
};
