/*
 * Turns meson and lepton masses, Wilson coefficients and the recoil w into what a rate needs:
 * kinematic limits, a normalisation and integrals over w. The upper limits w_e and w_tau derived
 * in read_charge_inputs are of the kind integrate_recoil takes. RecoilIntegrals keeps finished
 * integrals in two slots, which values_for chooses by the bits of the inputs.
 */
#include "BusinessLogic/domain/Decays/SemileptonicRecoil.h"

#include "BusinessLogic/domain/Decays/DecayInputs.h"
#include "BusinessLogic/domain/IObsWilsonProxy.h"
#include "Math/domain/linalg/Quadrature.h"
#include "Math/domain/twoloop/EqualWithinUlps.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace semileptonic_recoil {

double z(double w) {
    constexpr double sqrt2 = 1.414213562373095;
    const double s = std::sqrt(w + 1.0);
    return (s - sqrt2) / (s + sqrt2);
}

// The tolerance is about 5e-323, so even a modulus of 1e-300 counts as non-zero.
bool is_nonzero(std::complex<double> c) { return !equal_within_ulps(std::abs(c), 0.0, 10); }

unsigned nonzero_flags(std::initializer_list<std::complex<double>> combinations) {
    unsigned flags = 0;
    unsigned bit = 1;
    for (const std::complex<double>& c : combinations) {
        // The position in the list fixes the bit: {0, 2, 0, 1} gives 2 + 8 = 10. Reordering a list
        // changes what its flags mean.
        if (is_nonzero(c)) flags |= bit;
        bit <<= 1;
    }
    return flags;
}

std::complex<double> read_cc_bc(IObsWilsonProxy& proxy, WCoef coefficient, ContributionType part) {
    return proxy.getFR(WGroup::CC_bc, coefficient, QCDOrder::LO, part);
}

double integrate_recoil(const std::function<double(double)>& f, double w_up) {
    // w_up <= 1 is m_B - m_D <= m_l: the channel is closed and has no rate.
    if (w_up <= 1.0) {
        return 0.0;
    }
    return integrate(f, 1.0, w_up, 0.001);
}

std::size_t RecoilIntegrals::KeyHash::operator()(const Key& key) const noexcept {
    // The names of one decay's integrals differ in their last letters
    // (F_V0_1, F_V0_2, F_Vp_1 ...): up to eight of them and the length make
    // the name's part, and equal keys still compare every letter.
    const std::string_view name = std::get<0>(key);
    const std::size_t taken = std::min<std::size_t>(name.size(), sizeof(std::uint64_t));
    std::uint64_t tail = 0;
    if (taken != 0) {
        // A name shorter than eight letters leaves the other bytes of tail zero, so the result is
        // always defined.
        std::memcpy(&tail, name.data() + (name.size() - taken), taken);
    }
    const auto mix = [](std::uint64_t h, std::uint64_t part) {
        h ^= part + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        return h;
    };
    std::uint64_t h = mix(tail * 0x9E3779B97F4A7C15ull, name.size());
    h = mix(h, std::get<1>(key));
    h = mix(h, std::get<2>(key));
    // Folds high bits into the low ones, which may alone choose the bucket.
    return static_cast<std::size_t>(h ^ (h >> 29));
}

RecoilIntegrals::Values& RecoilIntegrals::values_for(std::span<const double> inputs) {
    const auto holds = [&inputs](const Slot& slot) {
        // Comparing bits rather than values lets a NaN match itself and keeps 0.0 apart from -0.0.
        return inputs.size() == slot.input_bits.size() &&
               std::equal(inputs.begin(), inputs.end(), slot.input_bits.begin(),
                          [](double x, std::uint64_t kept) { return bits_of(x) == kept; });
    };
    Slot* slot = holds(slots[0]) ? &slots[0] : holds(slots[1]) ? &slots[1] : nullptr;
    if (slot == nullptr) {
        // Unused slots have last_use 0, so the first set of inputs takes slot 0 and the second
        // slot 1.
        slot = slots[0].last_use <= slots[1].last_use ? &slots[0] : &slots[1];
        // Emptied before the new bits go in, so old integrals never stand under new inputs, even
        // if a push_back throws.
        slot->values.clear();
        slot->input_bits.clear();
        for (double x : inputs) {
            slot->input_bits.push_back(bits_of(x));
        }
    }
    slot->last_use = ++uses;
    return slot->values;
}

ChargeIds charge_ids(int b_pdg, int d_pdg) {
    using decay_inputs::flavour_id;
    return {flavour_id("FMASS", {b_pdg}), flavour_id("FMASS", {d_pdg}), flavour_id("FLIFE", {b_pdg})};
}

ChargeInputs read_charge_inputs(ObsParameterPort& port, IObsQCDProxy& qcd, const ChargeIds& ids, MassType m_t_type,
                                bool vcb_first, double G_F, double A, double m_e, double m_tau) {
    using namespace decay_inputs;
    // 96 pi^3 hbar, hbar in GeV s.
    constexpr double K = 1.959235194681292e-21;
    static const ParamId V_cb_id = sm_id("VCKM", {1, 2});
    ChargeInputs in;
    // std::norm is the squared modulus. Just one of the two V_cb reads runs, either here or after
    // the masses.
    if (vcb_first) in.V_cb2 = std::norm(complex_value(port, V_cb_id));
    in.m_B = real_value(port, ids.m_B);
    in.m_D = real_value(port, ids.m_D);
    in.tau_B = real_value(port, ids.tau_B);
    in.r = in.m_D / in.m_B;
    in.sqrt_r = std::sqrt(in.r);
    in.one_minus_r2 = 1.0 - in.r * in.r;
    in.mu_e = m_e / in.m_B;
    in.mu_tau = m_tau / in.m_B;
    const double m_b = qcd(MassConfig(5, in.m_B, MassType::POLE, m_t_type));
    const double m_c = qcd(MassConfig(4, in.m_B, MassType::POLE, m_t_type));
    in.delta_plus = (m_b + m_c) / in.m_B;
    in.delta_minus = (m_b - m_c) / in.m_B;
    // The heavier lepton shortens the range: with m_B = 5.28, m_D = 1.87 and m_tau = 1.777, w_tau
    // is about 1.43, against 1.59 for the electron.
    in.w_e = w_max(in.r, in.mu_e);
    in.w_tau = w_max(in.r, in.mu_tau);
    if (!vcb_first) in.V_cb2 = std::norm(complex_value(port, V_cb_id));
    const double n = G_F * in.m_B * in.m_B * A;
    // Dimensionless only with masses in GeV, G_F in GeV^-2 and tau_B in seconds, to match the hbar
    // inside K.
    in.N = n * n * in.m_D * in.tau_B * in.V_cb2 / K;
    return in;
}

}  // namespace semileptonic_recoil
