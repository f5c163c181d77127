#pragma once

#include "BusinessLogic/domain/ObservablePortsConfig.h"
#include "Common/KeptValues.h"
#include "Common/ParamId.h"
#include "Common/Mapper/ContributionType.h"
#include "Common/Mapper/MassType.h"
#include "Common/Mapper/wcoef_ids.h"

#include <array>
#include <complex>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <unordered_map>
#include <span>
#include <string_view>
#include <tuple>
#include <vector>

class IObsWilsonProxy;

// What B -> D l nu and B -> D* l nu share: the recoil w = (m_B^2 + m_D^2 -
// q^2) / (2 m_B m_D), kinematics in units of m_B (r = m_D / m_B, m a lepton
// mass over m_B), the CLN conformal variable, the reads of the b -> c
// coefficients, the inputs that depend on the charge of the B meson, and the
// quadrature over the recoil. The decays' shared members are in
// SemileptonicRecoilDecay.h.
namespace semileptonic_recoil {

// q^2 / m_B^2 = 1 + r^2 - 2 r w.
inline double t(double r, double w) { return (r - 2.0 * w) * r + 1.0; }
// Kallen function lambda(m_B^2, m_D^2, q^2) / m_B^4.
inline double lambda_D(double r, double w) { return 4.0 * r * r * (w * w - 1.0); }
// m_l^2 / q^2.
inline double x_l(double r, double m, double w) { return m * m / t(r, w); }
// The recoil at q^2 = m_l^2.
inline double w_max(double r, double m) { return (r * r + 1.0 - m * m) / (2.0 * r); }
// z(w) = (sqrt(w + 1) - sqrt 2) / (sqrt(w + 1) + sqrt 2), sqrt 2 as written
// in the parametrisation.
double z(double w);

// False for a coefficient combination within ten subnormal units of zero:
// the integrals it multiplies are then not computed.
bool is_nonzero(std::complex<double> c);
// Bit i set for each combination i of the list that is non-zero.
unsigned nonzero_flags(std::initializer_list<std::complex<double>> combinations);

// A coefficient of the group CC_bc at the decays' scale, summed over the
// orders up to LO, its Standard-Model part or the total.
std::complex<double> read_cc_bc(IObsWilsonProxy& proxy, WCoef coefficient, ContributionType part);

// The integral of f over the recoil from 1 to w_up, relative precision 1e-3;
// 0 for a closed channel (w_up <= 1).
double integrate_recoil(const std::function<double(double)>& f, double w_up);

// Quadratures already done, under the integral's name and its lepton mass
// and upper limit, kept while the numbers the integrands read (mass ratios
// and form-factor inputs) are bit for bit those they were computed with. A
// load reads every input again; when it finds the same numbers nothing is
// integrated again. Two sets of inputs are kept, one per charge of the B
// meson; a third set replaces the one used least recently.
class RecoilIntegrals {
public:
    // The integral of `integrand` from 1 to w_up when `needed` (else 0); `name`
    // must outlive the object (a function's __func__).
    template <class Integrand>
    double get(std::string_view name, std::span<const double> inputs, bool needed, double m, double w_up,
               const Integrand& integrand) {
        if (!needed) {
            return 0.0;
        }
        Values& values = values_for(inputs);
        const Key key{name, bits_of(m), bits_of(w_up)};
        if (const auto it = values.find(key); it != values.end()) {
            if (kept_shadow::on()) {
                kept_shadow::check(name, {std::get<1>(key), std::get<2>(key)}, it->second,
                                   [&] { return integrate_recoil(integrand, w_up); });
            }
            return it->second;
        }
        const double value = integrate_recoil(integrand, w_up);
        values.emplace(key, value);
        return value;
    }
    // The number of integrals kept for all sets of inputs.
    std::size_t size() const { return slots[0].values.size() + slots[1].values.size(); }

private:
    using Key = std::tuple<std::string_view, std::uint64_t, std::uint64_t>;
    // Found by hashing: an observable asks for tens of integrals, and an
    // ordered map compared the names letter by letter at every level. Equal
    // keys are still equal names (by their letters) and equal bits.
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept;
    };
    using Values = std::unordered_map<Key, double, KeyHash>;
    struct Slot {
        std::vector<std::uint64_t> input_bits;
        Values values;
        std::uint64_t last_use = 0;
    };
    // The integrals kept for these inputs, in a slot emptied for them when
    // none holds them.
    Values& values_for(std::span<const double> inputs);

    std::array<Slot, 2> slots;
    std::uint64_t uses = 0;
};

// The tau rates of lepton helicity +1/2 and -1/2, computed at first use and
// kept until cleared; 0.0 marks a rate not yet computed.
struct TauRates {
    double plus = 0.0;
    double minus = 0.0;

    template <class Plus, class Minus>
    void fill(const Plus& rate_plus, const Minus& rate_minus) {
        if (plus == 0.0) {
            plus = rate_plus();
            minus = rate_minus();
        }
    }
    void clear() { plus = minus = 0.0; }
    double total() const { return plus + minus; }
    // Longitudinal polarisation of the tau.
    double polarisation() const { return (plus - minus) / (plus + minus); }
};

// The inputs that follow the charge of the B meson, with the values derived
// from them. Read as a whole, so a failed read leaves the previous set.
struct ChargeInputs {
    double m_B = 0.0;
    double m_D = 0.0;
    double tau_B = 0.0;  // s
    double V_cb2 = 0.0;
    double r = 0.0;
    double sqrt_r = 0.0;
    double one_minus_r2 = 0.0;  // 1 - r^2
    double mu_e = 0.0;
    double mu_tau = 0.0;
    double delta_plus = 0.0;   // (m_b + m_c) / m_B at the scale m_B
    double delta_minus = 0.0;  // (m_b - m_c) / m_B
    double w_e = 0.0;
    double w_tau = 0.0;
    double N = 0.0;  // normalisation of the branching ratio
};

// Where the inputs of one charge are read: m_B (FMASS b_pdg), m_D (FMASS
// d_pdg) and tau_B (FLIFE b_pdg). Built once per charge, so that a load
// does not spell the block names again.
struct ChargeIds {
    ParamId m_B;
    ParamId m_D;
    ParamId tau_B;
};
ChargeIds charge_ids(int b_pdg, int d_pdg);

// Where the inputs of B -> D and B -> D* differ: the DECAY block of the
// form-factor inputs, the D meson beside the charged and the neutral B, the
// top-mass scheme of the running quark masses, and whether |V_cb| is read
// before the masses.
struct InputLayout {
    const char* form_factor_block;
    int d_with_charged_b;
    int d_with_neutral_b;
    MassType m_t_type;
    bool vcb_first;
};

// Reads m_B, m_D, tau_B and |V_cb|^2 in `vcb_first` order, the running m_b
// and m_c at m_B (top-mass scheme as given, pole b), and derives the rest
// with the normalisation N = (G_F m_B^2 A)^2 m_D tau_B |V_cb|^2 / (96 pi^3
// hbar).
ChargeInputs read_charge_inputs(ObsParameterPort& port, IObsQCDProxy& qcd, const ChargeIds& ids, MassType m_t_type,
                                bool vcb_first, double G_F, double A, double m_e, double m_tau);

}  // namespace semileptonic_recoil
