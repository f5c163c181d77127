// Angular coefficients, their bin integrals and the binned observables of
// B -> K* l l.
#include "BusinessLogic/domain/Decays/BKstarllDecay.h"

#include "BusinessLogic/domain/Decays/BVAmplitudeTerms.h"
#include "BusinessLogic/domain/Decays/DileptonBin.h"

#include "Common/Logger.h"
#include "Common/Mapper/ObservableMapper.h"
#include "Math/domain/linalg/Quadrature.h"
#include "Common/KeptValues.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace bkstarll_observables {

using complex = std::complex<double>;
constexpr double max_finite = 1.7976931348623157e308;

// NaN fails the comparison and infinity exceeds the bound, so both count as not finite.
inline bool finite(double x) { return std::abs(x) <= max_finite; }

// Divides only when both operands are finite and |den| is at least 1e-30; otherwise it logs the
// two numbers under `context` and returns NaN. A zero denominator therefore shows up as NaN plus a
// warning, not as an infinity.
double safe_div(const char* context, double num, double den) {
    if (finite(num) && finite(den) && std::abs(den) >= 1e-30) {
        return num / den;
    }
    TOLVARIN_LOG(WARN, "", context, "non-finite/singular ratio: num =", num, "den =", den);
    return std::numeric_limits<double>::quiet_NaN();
}

}  // namespace bkstarll_observables

// The integrand of one node for one set of amplitudes: the fifteen numbers whose bin integrals the
// binned observables read by index. The order here is a contract with `J_binned`, with the `Slots`
// readers and with the index tables of `S_i_binned`, `Pp_i_binned` and `P_i_CPV_binned`; moving an
// entry means changing them all.
std::array<double, 15> BKstarllDecay::slots_at(double q2, const std::array<complex, 8>& A) const {
    const double beta = beta_l(q2);
    const std::array<double, 12> J = bv_amplitudes::angular(q2, part().m_l, beta, A);
    enum { J1s, J1c, J2s, J2c, J3, J4, J5, J6s, J6c, J7, J8, J9 };
    // Slots 6, 8 and 11 carry an extra factor beta. J5, J6s and J7 have different powers of beta
    // from J2s or J4, and beta varies over a bin, so the weighted product has to be integrated
    // itself: it can't be rebuilt from the integral of the bare coefficient. Slot 0 holds 2 J1s +
    // J1c, and J1c stands alone again in slot 14.
    return {2.0 * J[J1s] + J[J1c], J[J2s], J[J2c], J[J3], J[J4], J[J5], beta * J[J5], J[J6s], beta * J[J6s], J[J6c],
            J[J7], beta * J[J7], J[J8], J[J9], J[J1c]};
}

void BKstarllDecay::compute_binned_J_i() { angular_values(integral_inputs(), AngularTable::NONE, true); }

// First step of the bin integrals. On a hit the kept integrals are copied into the current lepton
// part and nothing is returned, so no node is left to compute. On a miss the part's slots are
// emptied and the nodes are handed back: each item must then go through `integrate_bin_node`, and
// `store_bin_integrals` must follow to fill the slots again.
std::optional<BKstarllDecay::BinNodes> BKstarllDecay::bin_nodes(const std::vector<std::uint64_t>& inputs) {
    // Without a bin list there is nothing to integrate; the binned readers
    // still refuse to answer, while the unbinned zero of A_FB needs none.
    const Bins empty;
    const Bins& list = bins ? *bins : empty;
    CountedKeptValues<BinIntegrals>& kept = kept_angular().bins;
    // The bin list is part of the key, so a changed list misses even when the physics inputs are
    // the same.
    std::vector<std::uint64_t> key = KeptKey(inputs).add(list).bits();
    if (const BinIntegrals* found = kept.find(key)) {
        part().J_binned = found->J_binned;
        part().J_binned_bar = found->J_binned_bar;
        shadow_bin_integrals("B -> K* l l bin integrals J_binned, J_binned_bar (kept for the amplitudes' inputs)", key,
                             found->witness);
        return std::nullopt;
    }
    kept.clear();
    for (auto* caches : {&part().J_binned, &part().J_binned_bar}) {
        // `store_bin_integrals` appends, so values left from an earlier list would shift every bin
        // index and spoil the length that `per_bin` compares with the list.
        for (std::vector<double>& slot : *caches) {
            slot.clear();
            slot.reserve(list.size());
        }
    }
    for (const auto& listed : list) {
        const DileptonBin bin = in_kinematic_range(listed);
        // A bin without width gets no message here; `dBR_dq2_binned`, which has to divide by the
        // width, warns about it.
        if (!bin.has_width()) {
            continue;
        }
        if (!bin.integrable()) {
            warn_once(SaidOnce::joined("Skipping BKstarll bin [", listed.first, ",", listed.second,
                                       "]: it lies outside the kinematic range [", part().q2_min, ",", part().q2_max,
                                       "]; its rate is 0 and its ratios NaN"));
        } else if (bin.clipped()) {
            warn_once(SaidOnce::joined("BKstarll bin [", listed.first, ",", listed.second,
                                       "] reaches beyond the kinematic range [", part().q2_min, ",", part().q2_max,
                                       "]: integrated over [", bin.from, ",", bin.to,
                                       "] and averaged over the listed width"));
        }
    }
    // The key travels with the nodes, so the results are filed under the inputs they were started
    // from.
    return BinNodes{std::move(key), BinQuadrature<30>(bin_ranges(list))};
}

// Each bin is integrated over its part inside the kinematic range, from the
// dilepton threshold to the end point; a bin without such a part has
// integrals 0 (its nodes are not computed).
DecayParent::Bins BKstarllDecay::bin_ranges(const Bins& list) const {
    Bins ranges;
    ranges.reserve(list.size());
    for (const auto& listed : list) {
        const DileptonBin bin = in_kinematic_range(listed);
        ranges.push_back(bin.integrable() ? std::pair<double, double>{bin.from, bin.to}
                                          : std::pair<double, double>{0.0, 0.0});
    }
    return ranges;
}

// Takes a named snapshot of each group of inputs the integrals depend on. Two of them, one from
// the time of storing and one from now, let a shadow comparison refer to groups by name and not
// just to one long key.
kept_shadow::Witness BKstarllDecay::shadow_witness() const {
    const BKstarllCache& c = cache;
    const BKstarllLeptonPart& p = part();
    kept_shadow::Witness witness;
    // This local `part` hides the member function of the same name, so the lepton part has to be
    // bound to `p` before this line.
    const auto part = [&witness](const char* name, const auto& x) {
        KeptKey key;
        key.add(x);
        witness.emplace_back(name, std::move(key));
    };
    part("the configuration", std::array{static_cast<std::uint64_t>(config.gen), static_cast<std::uint64_t>(config.charge),
                                         static_cast<std::uint64_t>(config.ff_type),
                                         static_cast<std::uint64_t>(config.ff_src),
                                         static_cast<std::uint64_t>(config.power_corr_impl)});
    // The casts cut the cache and the lepton part down to their input bases, so values derived
    // from those inputs stay out of the snapshot.
    part("BKstarllSharedInputs", static_cast<const BKstarllSharedInputs&>(c));
    part("BKstarllLeptonInputs", static_cast<const BKstarllLeptonInputs&>(p));
    part("BKstarllGrids", static_cast<const BKstarllGrids&>(p));
    part("the Wilson coefficients", c.wilson_cache);
    part("the form factors", p.ff_calculator.fingerprint());
    part("the QCD-factorisation calculator", p.qcdf_calculator.fingerprint());
    part("the bins", bins);
    return witness;
}

// With shadowing on, recomputes the bin integrals from the current inputs and compares them bit by
// bit with those just taken from the kept set. The fresh values stay local: the part keeps the
// kept ones. With shadowing off it returns at once and costs nothing more.
void BKstarllDecay::shadow_bin_integrals(const char* what, const KeptKey::Bits& key,
                                         const kept_shadow::Witness& then) {
    if (!kept_shadow::on()) {
        return;
    }
    BinNodes fresh{key, BinQuadrature<30>(bin_ranges(bins ? *bins : Bins{}))};
    // The null pointer makes each node compute without kept form-factor-free values, so the check
    // doesn't lean on another kept set.
    on_workers(fresh.quadrature.items(), [&](std::size_t i) { integrate_bin_node(fresh, i, nullptr); });
    KeptKey kept_bits, fresh_bits;
    kept_bits.add_each(part().J_binned, part().J_binned_bar);
    // Built in the same shape as `J_binned` and `J_binned_bar`, fifteen vectors over the bins, so
    // that both keys list their numbers in the same order and can be compared directly.
    std::array<std::vector<double>, 15> J, J_bar;
    for (std::size_t i = 0; i < fresh.quadrature.ranges().size(); ++i) {
        const BinQuadrature<30>::Values integrals = fresh.quadrature.integrals(i);
        for (std::size_t k = 0; k < 15; ++k) {
            J[k].push_back(integrals[k]);
            J_bar[k].push_back(integrals[15 + k]);
        }
    }
    fresh_bits.add_each(J, J_bar);
    kept_shadow::compare(what, kept_bits, fresh_bits,
                         kept_shadow::key_note(key.size(), then, shadow_witness()));
}

DileptonBin BKstarllDecay::in_kinematic_range(const std::pair<double, double>& listed) const {
    return DileptonBin::of(listed, part().q2_min, part().q2_max);
}

// Evaluates one quadrature item: at its q² the fifteen slots of the decay, then the fifteen of the
// conjugate. `kept` may be null; then the amplitudes are computed without a kept node.
void BKstarllDecay::integrate_bin_node(BinNodes& nodes, std::size_t item, FormFactorFreeNode* kept) {
    nodes.quadrature.compute(item, [&](double q2) {
        // Declared outside the `if` so that the kept node stays in use through both amplitude
        // calls below and is released when the node is done.
        std::optional<KeptNodeInUse> in_use;
        if (kept != nullptr) {
            in_use.emplace(node_values(), *kept, q2);
        }
        // The decay and its conjugate at the node together, so that the
        // values a node shares (form factors, Y, the grid reads) serve both.
        BinQuadrature<30>::Values slots{};
        // c = 0 fills entries 0 to 14 and c = 1 entries 15 to 29: J6s is entry 7 for the decay and
        // 22 for the conjugate. `store_bin_integrals` and `shadow_bin_integrals` split the
        // integrals by the same offset.
        for (const std::size_t c : {0, 1}) {
            const std::array<double, 15> own = slots_at(q2, helicity_amplitudes(q2, c == 1));
            std::copy(own.begin(), own.end(), slots.begin() + static_cast<std::ptrdiff_t>(15 * c));
        }
        return slots;
    });
}

// Last step after `bin_nodes`: appends each bin's integrals to the current part and keeps a copy
// under the key. It relies on the slots having been emptied by `bin_nodes` and on all items having
// been computed. The nodes are consumed, since their key is moved into the kept set.
void BKstarllDecay::store_bin_integrals(BinNodes&& nodes) {
    for (std::size_t i = 0; i < nodes.quadrature.ranges().size(); ++i) {
        const BinQuadrature<30>::Values integrals = nodes.quadrature.integrals(i);
        for (const std::size_t c : {0, 1}) {
            auto& target = c == 1 ? part().J_binned_bar : part().J_binned;
            for (std::size_t k = 0; k < 15; ++k) {
                target[k].push_back(integrals[15 * c + k]);
            }
        }
    }
    // Keeping comes after the loop because the copies are taken from the filled slots. The
    // snapshot of inputs is only made when shadowing is on; otherwise an empty one is stored.
    kept_angular().bins.keep(std::move(nodes.key),
                             BinIntegrals{part().J_binned, part().J_binned_bar,
                                          kept_shadow::on() ? shadow_witness() : kept_shadow::Witness{}});
}

// Summed over every lepton part, not just the one configured now; `bin_integrals_kept` counts the
// same way.
std::size_t BKstarllDecay::angular_texts_kept() const {
    return std::accumulate(lepton_parts.begin(), lepton_parts.end(), std::size_t{0},
                           [](std::size_t n, const LeptonSlot& slot) { return n + slot.angular.table.kept(); });
}

std::size_t BKstarllDecay::bin_integrals_kept() const {
    return std::accumulate(lepton_parts.begin(), lepton_parts.end(), std::size_t{0},
                           [](std::size_t n, const LeptonSlot& slot) { return n + slot.angular.bins.kept(); });
}

double BKstarllDecay::dG_dq2_avg_bin(std::size_t i) const {
    return dG_dq2_avg_bin(part().J_binned, part().J_binned_bar, i);
}

// The rate of bin i summed over decay and conjugate, 3/4 (2 J1s + J1c - (2 J2s + J2c) / 3), from
// the arrays given, which lets `Rm1_BKstar` read the muons' arrays while electrons are configured.
// It is not divided by the bin width: this drops out of ratios, and `dBR_dq2_binned` divides by it
// itself. With sums 4, 1 and -0.5 in slots 0, 1 and 2 the result is 0.75 (4 - 0.5) = 2.625.
double BKstarllDecay::dG_dq2_avg_bin(const std::array<std::vector<double>, 15>& b,
                                     const std::array<std::vector<double>, 15>& c, std::size_t i) {
    return 0.75 * ((b[0][i] + c[0][i]) - (2.0 * (b[1][i] + c[1][i]) + b[2][i] + c[2][i]) / 3.0);
}

// Amplitudes at a node of the adaptive integrals, computed once and then shared by the integrands
// of A_T_1 and A_T_5. The key is the exact bit pattern of q² and the conjugation flag, without the
// physics inputs, so `follow_integral_inputs` has to run before a series of integrals to drop
// amplitudes of older inputs.
std::array<BKstarllDecay::complex, 8> BKstarllDecay::integrand_amplitudes(double q2, bool c) {
    const std::pair<std::uint64_t, bool> key{bits_of(q2), c};
    const auto found = integral_nodes.amplitudes.find(key);
    if (found != integral_nodes.amplitudes.end()) {
        return found->second;
    }
    const std::array<complex, 8> A = helicity_amplitudes(q2, c);
    integral_nodes.amplitudes.emplace(key, A);
    return A;
}

// Key of the amplitude inputs that stay the same when only form factors or the hard-scattering
// grid change. `integral_inputs` builds on it, so an input added to the amplitudes has to enter
// one of the two, or kept values would be served after it changed.
std::vector<std::uint64_t> BKstarllDecay::form_factor_free_inputs() const {
    const BKstarllCache& c = cache;
    const BKstarllLeptonPart& p = part();
    KeptKey key;
    key.reserve(2600);
    key.add_each(config.gen, config.charge, config.ff_type, config.ff_src, config.power_corr_impl);
    // The numbers of the load the amplitudes read, but their form factors
    // and the grid of the hard-scattering corrections.
    key.add_each(static_cast<const BKstarllSharedInputs&>(c), static_cast<const BKstarllLeptonInputs&>(p),
                 c.wilson_cache);
    // The calculator's own numbers; its form factors are those below.
    key.add(p.qcdf_calculator.fingerprint());
    return std::move(key).take();
}

// The full key of the amplitudes: the form-factor-free inputs, the fingerprints of both sets of
// form factors, and the grids.
std::vector<std::uint64_t> BKstarllDecay::integral_inputs() const {
    const BKstarllLeptonPart& p = part();
    KeptKey key(form_factor_free_inputs());
    key.add(p.ff_calculator.fingerprint());
    // Before the first load the calculator has no form factors of its own.
    key.add(p.qcdf_calculator.ff_calculator ? std::optional(p.qcdf_calculator.ff_calculator->fingerprint())
                                            : std::nullopt);
    key.add(static_cast<const BKstarllGrids&>(p));
    return std::move(key).take();
}

// Finds the node set of these inputs or starts an empty one, and makes sure it has at least
// `count` nodes. It only grows, so nodes already filled remain when a caller asks for fewer.
// `inputs` is moved from only on a miss, after the lookup has read it.
BKstarllDecay::FormFactorFreeNodes& BKstarllDecay::form_factor_free_nodes(std::vector<std::uint64_t>&& inputs,
                                                                           std::size_t count) {
    FormFactorFreeNodes* set = form_factor_free.find(inputs);
    if (set == nullptr) {
        set = &form_factor_free.keep(
            std::move(inputs),
            FormFactorFreeNodes{{}, kept_shadow::on() ? shadow_witness() : kept_shadow::Witness{}});
    }
    if (set->nodes.size() < count) {
        set->nodes.resize(count);
    }
    return *set;
}

// Drops the kept amplitudes and adaptive integrals as soon as any input differs from those they
// were computed with. Neither carries the inputs in its own key, so this comparison is what keeps
// them current.
void BKstarllDecay::follow_integral_inputs() {
    std::vector<std::uint64_t> now = integral_inputs();
    if (now != integral_nodes.inputs) {
        integral_nodes.clear();
        integral_nodes.inputs = std::move(now);
    }
}

// One adaptive integral over the kinematic part of a bin, kept by `kind` and the clipped limits.
// The integrand itself isn't in the key, so each one needs its own `kind`: 0 for A_T_1, 1 and 2
// for the numerator and denominator of A_T_5. Listed bins that clip to the same range share one
// value.
double BKstarllDecay::kept_integral(std::uint64_t kind, const std::function<double(double)>& integrand,
                                    const std::pair<double, double>& listed) {
    const DileptonBin bin = in_kinematic_range(listed);
    const double lo = bin.from;
    const double hi = bin.to;
    KeptKey key;
    key.add_each(kind, lo, hi);
    // A quadrature that fails gives its bin NaN, said once; the other bins
    // are computed.
    const auto evaluate = [&] {
        double value = std::numeric_limits<double>::quiet_NaN();
        try {
            value = integrate(integrand, lo, hi, 0.01);
        } catch (const std::exception& error) {
            warn_once(SaidOnce::joined("BKstarll integration failed for bin [", listed.first, ",", listed.second,
                                       "] over [", lo, ",", hi, "]:", error.what()));
        }
        return value;
    };
    if (const double* found = integral_nodes.integrals.find(key.bits(), "B -> K* l l adaptive bin integral", evaluate)) {
        return *found;
    }
    // A NaN from a failed quadrature is kept like any other value, so a failing bin isn't
    // integrated again while the inputs stay the same.
    return integral_nodes.integrals.keep(std::move(key).take(), evaluate());
}

// beta² Re(A⊥L* A∥L + A⊥R* A∥R), summed over decay and conjugate. The beta² matches the one inside
// J2s, by whose integral `A_T_1_binned` divides. The returned function captures `this` and must
// not outlive the decay.
std::function<double(double)> BKstarllDecay::t1_integrand() {
    return [this](double q2) {
        double sum = 0.0;
        for (const bool c : {false, true}) {
            const std::array<complex, 8> A = integrand_amplitudes(q2, c);
            sum += bv_amplitudes::re_conj(A[0], A[2]) + bv_amplitudes::re_conj(A[1], A[3]);
        }
        const double beta = beta_l(q2);
        return beta * beta * sum;
    };
}

// The modulus is taken at each q², after the complex terms of decay and conjugate have been added.
// It is not linear in the angular coefficients, so this integral can't be formed from the stored
// slots.
std::function<double(double)> BKstarllDecay::t5_numerator_integrand() {
    return [this](double q2) {
        complex sum = 0.0;
        for (const bool c : {false, true}) {
            const std::array<complex, 8> A = integrand_amplitudes(q2, c);
            sum += std::conj(A[2]) * A[1] + std::conj(A[0]) * A[3];
        }
        return std::abs(sum);
    };
}

// The sum of the four transverse |A|², without beta² just as in the numerator. At each q² the
// numerator is at most half of this, since |xy| <= (|x|² + |y|²) / 2.
std::function<double(double)> BKstarllDecay::t5_denominator_integrand() {
    return [this](double q2) {
        double sum = 0.0;
        for (const bool c : {true, false}) {
            const std::array<complex, 8> A = integrand_amplitudes(q2, c);
            sum += std::norm(A[0]) + std::norm(A[1]) + std::norm(A[2]) + std::norm(A[3]);
        }
        return sum;
    };
}

// The combination 2 J6s + J6c of the forward-backward asymmetry, summed over decay and conjugate.
// The factor -3/8 and the division by the rate are left out because they don't move its zero,
// which is all `q0` looks for.
std::function<double(double)> BKstarllDecay::afb_numerator() {
    return [this](double q2) {
        return 2.0 * (J6s(q2, true) + J6s(q2, false)) + J6c(q2, true) + J6c(q2, false);
    };
}

// `value()` throws when no bin list has been set, which is how the binned observables refuse to
// answer; `bin_nodes` takes the same state as an empty list.
const DecayParent::Bins& BKstarllDecay::current_bins() const { return bins.value(); }

// Calls `value` once for each listed bin, in list order, and tags the result with the observable
// and the bin as listed. With `ratio` set, a bin without a kinematic part gets NaN and `value` is
// not called for it. The callbacks build their `Slots` inside the call, so they read the integrals
// after the refresh below.
std::vector<ObservableValue> BKstarllDecay::per_bin(Observables obs, const std::function<double(std::size_t)>& value,
                                                    bool ratio) {
    const Bins& list = current_bins();
    // Bins added since the last load: the integrals are brought up to the
    // current list rather than read past their end.
    if (part().J_binned[0].size() != list.size()) {
        compute_binned_J_i();
    }
    std::vector<ObservableValue> values;
    values.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        // A ratio of a bin without rate (warned about at the load) is NaN,
        // without a warning of its own at every evaluation.
        const double v = ratio && !in_kinematic_range(list[i]).integrable() ? std::numeric_limits<double>::quiet_NaN()
                                                                             : value(i);
        values.push_back(ObservableValue{ObservableMapper::to_id(obs), v, list[i]});
    }
    return values;
}

namespace bkstarll_observables {

// Σ_k = decay + conjugate, b_k, c_k of bin i.
struct Slots {
    // References into the part's integrals, so a `Slots` is cheap to build but should live no
    // longer than one evaluation. The index k follows the order set in `slots_at`, and neither k
    // nor i is range-checked.
    const std::array<std::vector<double>, 15>& b;
    const std::array<std::vector<double>, 15>& c;
    std::size_t i;
    double S(std::size_t k) const { return b[k][i] + c[k][i]; }
    double B(std::size_t k) const { return b[k][i]; }
    double C(std::size_t k) const { return c[k][i]; }
};

}  // namespace bkstarll_observables

std::vector<ObservableValue> BKstarllDecay::A_FB_binned(Observables obs, bool cpv) {
    const double sign = cpv ? -1.0 : 1.0;
    return per_bin(obs, [&](std::size_t i) {
        const bkstarll_observables::Slots s{part().J_binned, part().J_binned_bar, i};
        return -0.375 * (2.0 * s.S(7) + sign * s.S(9)) / dG_dq2_avg_bin(i);
    });
}

std::vector<ObservableValue> BKstarllDecay::A_CP_binned(Observables obs) {
    return per_bin(obs, [&](std::size_t i) {
        const bkstarll_observables::Slots s{part().J_binned, part().J_binned_bar, i};
        const double g = s.B(0) - (2.0 * s.B(1) + s.B(2)) / 3.0;
        const double gbar = s.C(0) - (2.0 * s.C(1) + s.C(2)) / 3.0;
        return (g - gbar) / (g + gbar);
    });
}

// 3/4 J1c - 1/4 J2c is exactly the part of the rate in `dG_dq2_avg_bin` that comes from J1c and
// J2c, so the fraction uses the same integrals above and below the line.
std::vector<ObservableValue> BKstarllDecay::F_L_binned(Observables obs) {
    return per_bin(obs, [&](std::size_t i) {
        const bkstarll_observables::Slots s{part().J_binned, part().J_binned_bar, i};
        return bkstarll_observables::safe_div("BKstarll F_L", 0.75 * s.S(14) - 0.25 * s.S(2), dG_dq2_avg_bin(i));
    });
}

// 4 J2s equals the transverse rate when the lepton mass is negligible, where J1s = 3 J2s and J1c =
// -J2c. With J2s = 0.1 and J1c = 0.6 the rate is 1.0, F_T is 0.4 and F_L is 0.6.
std::vector<ObservableValue> BKstarllDecay::F_T_binned(Observables obs) {
    return per_bin(obs, [&](std::size_t i) {
        const bkstarll_observables::Slots s{part().J_binned, part().J_binned_bar, i};
        return 4.0 * s.S(1) / dG_dq2_avg_bin(i);
    });
}

std::vector<ObservableValue> BKstarllDecay::A_T_1_binned(Observables obs) {
    const Bins list = current_bins();
    // Must come before the first `kept_integral`, whose keys would otherwise match values of older
    // inputs.
    follow_integral_inputs();
    return per_bin(obs, [&](std::size_t i) {
        const bkstarll_observables::Slots s{part().J_binned, part().J_binned_bar, i};
        const double I1 = kept_integral(0, t1_integrand(), list[i]);
        return -0.5 * I1 / s.S(1);
    });
}

// At fixed q² this is (|A⊥|² - |A∥|²) / (|A⊥|² + |A∥|²), as beta² cancels between J3 and J2s:
// |A⊥|² = 1 and |A∥|² = 3 give -0.5.
std::vector<ObservableValue> BKstarllDecay::A_T_2_binned(Observables obs) {
    return per_bin(obs, [&](std::size_t i) {
        const bkstarll_observables::Slots s{part().J_binned, part().J_binned_bar, i};
        return bkstarll_observables::safe_div("BKstarll A_T_2", 0.5 * s.S(3), s.S(1));
    });
}

std::vector<ObservableValue> BKstarllDecay::A_T_3_binned(Observables obs) {
    return per_bin(obs, [&](std::size_t i) {
        const bkstarll_observables::Slots s{part().J_binned, part().J_binned_bar, i};
        // Slot 11 is beta J7, which has the same beta² as J4, J2s, J2c and J3. In the denominator
        // 2 J2s + J3 leaves just beta² |A⊥|², and -2 J2c is twice the longitudinal part.
        return std::sqrt((4.0 * s.S(4) * s.S(4) + s.S(11) * s.S(11)) /
                         std::abs((2.0 * s.S(1) + s.S(3)) * (-2.0 * s.S(2))));
    });
}

std::vector<ObservableValue> BKstarllDecay::A_T_4_binned(Observables obs) {
    return per_bin(obs, [&](std::size_t i) {
        const bkstarll_observables::Slots s{part().J_binned, part().J_binned_bar, i};
        // The denominator is the numerator of A_T_3. Both sides are sums of squares, so the root
        // needs no absolute value.
        return std::sqrt((4.0 * s.S(12) * s.S(12) + s.S(6) * s.S(6)) / (s.S(11) * s.S(11) + 4.0 * s.S(4) * s.S(4)));
    });
}

std::vector<ObservableValue> BKstarllDecay::A_T_5_binned(Observables obs) {
    const Bins list = current_bins();
    // The numerator's and the denominator's rules visit the same nodes, and
    // those of A_T_1 in the same bin.
    follow_integral_inputs();
    return per_bin(obs, [&](std::size_t i) {
        const double num = kept_integral(1, t5_numerator_integrand(), list[i]);
        const double den = kept_integral(2, t5_denominator_integrand(), list[i]);
        return num / den;
    });
}

std::vector<ObservableValue> BKstarllDecay::A_T_Re_binned(Observables obs) {
    return per_bin(obs, [&](std::size_t i) {
        const bkstarll_observables::Slots s{part().J_binned, part().J_binned_bar, i};
        // The beta-weighted J6s of slot 8 is used here so that numerator and J2s both go as beta².
        return bkstarll_observables::safe_div("BKstarll A_T_Re", 0.25 * s.S(8), s.S(1));
    });
}

std::vector<ObservableValue> BKstarllDecay::A_T_Re_CPV_binned(Observables obs) {
    return per_bin(obs, [&](std::size_t i) {
        const bkstarll_observables::Slots s{part().J_binned, part().J_binned_bar, i};
        // Only the numerator is the difference of decay and conjugate; the normalisation remains
        // their sum, as in the CP-averaged ratio.
        return 0.25 * (s.B(8) - s.C(8)) / s.S(1);
    });
}

std::vector<ObservableValue> BKstarllDecay::A_Im_binned(Observables obs) {
    return per_bin(obs, [&](std::size_t i) {
        const bkstarll_observables::Slots s{part().J_binned, part().J_binned_bar, i};
        return s.S(13) / dG_dq2_avg_bin(i);
    });
}

std::vector<ObservableValue> BKstarllDecay::alpha_K_binned(Observables obs) {
    return per_bin(obs, [&](std::size_t i) {
        const bkstarll_observables::Slots s{part().J_binned, part().J_binned_bar, i};
        // Equal to -J2c / (2 J2s) - 1. With J2s = 0.1 and J2c = -0.6 it is 3 - 1 = 2.
        return -0.5 * (s.S(2) + 2.0 * s.S(1)) / s.S(1);
    });
}

std::vector<ObservableValue> BKstarllDecay::H_T_1_binned(Observables obs) {
    return per_bin(obs, [&](std::size_t i) {
        const bkstarll_observables::Slots s{part().J_binned, part().J_binned_bar, i};
        return 1.414213562373095 * s.S(4) / std::sqrt(std::abs((s.S(1) - s.S(3)) * s.S(2)));
    });
}

std::vector<ObservableValue> BKstarllDecay::H_T_2_binned(Observables obs) {
    return per_bin(obs, [&](std::size_t i) {
        const bkstarll_observables::Slots s{part().J_binned, part().J_binned_bar, i};
        // beta J5 joins the perpendicular and longitudinal amplitudes, hence 2 J2s + J3, which
        // isolates |A⊥|². J2c is never positive, so the absolute value is needed for a real root.
        return s.S(6) / std::sqrt(std::abs((2.0 * s.S(1) + s.S(3)) * (2.0 * s.S(2))));
    });
}

std::vector<ObservableValue> BKstarllDecay::H_T_3_binned(Observables obs) {
    return per_bin(obs, [&](std::size_t i) {
        const bkstarll_observables::Slots s{part().J_binned, part().J_binned_bar, i};
        // The radicand is (2 J2s + J3)(2 J2s - J3), the product of the perpendicular and parallel
        // parts.
        return 0.5 * (2.0 * s.S(7) + s.S(9)) / std::sqrt(std::abs(4.0 * s.S(1) * s.S(1) - s.S(3) * s.S(3)));
    });
}

std::vector<ObservableValue> BKstarllDecay::P_2_binned(Observables obs) {
    return per_bin(obs, [&](std::size_t i) {
        const bkstarll_observables::Slots s{part().J_binned, part().J_binned_bar, i};
        return 0.125 * s.S(7) / s.S(1);
    });
}

std::vector<ObservableValue> BKstarllDecay::P_3_binned(Observables obs) {
    return per_bin(obs, [&](std::size_t i) {
        const bkstarll_observables::Slots s{part().J_binned, part().J_binned_bar, i};
        return -0.25 * s.S(13) / s.S(1);
    });
}

std::vector<ObservableValue> BKstarllDecay::P_6_binned(Observables obs) {
    return per_bin(obs, [&](std::size_t i) {
        const bkstarll_observables::Slots s{part().J_binned, part().J_binned_bar, i};
        // 2 J2s - J3 isolates beta² |A∥|², the parallel amplitude that J7 combines with the
        // longitudinal one.
        return -s.S(11) / std::sqrt(std::abs((2.0 * s.S(1) - s.S(3)) * (2.0 * s.S(2))));
    });
}

std::vector<ObservableValue> BKstarllDecay::P_8_binned(Observables obs) {
    return per_bin(obs, [&](std::size_t i) {
        const bkstarll_observables::Slots s{part().J_binned, part().J_binned_bar, i};
        return -1.414213562373095 * s.S(12) / std::sqrt(std::abs((2.0 * s.S(1) - s.S(3)) * s.S(2)));
    });
}

// Differential rate averaged over the listed bin, turned into a branching ratio by `tau_B` when
// `with_lifetime` is set. The 0.5 makes the sum of decay and conjugate their mean: a summed rate
// of 3 over a bin from 1 to 6 gives 3 x 0.5 / 5 = 0.3 before the lifetime. It is not treated as a
// ratio in `per_bin`, so a bin outside the kinematic range yields 0 and not NaN.
std::vector<ObservableValue> BKstarllDecay::dBR_dq2_binned(bool, Observables obs, bool with_lifetime) {
    const double factor = with_lifetime ? part().tau_B : 1.0;
    const Bins list = current_bins();
    return per_bin(
        obs,
        [&](std::size_t i) {
            const bkstarll_observables::Slots s{part().J_binned, part().J_binned_bar, i};
            // The integral over the listed bin (0 outside the kinematic
            // range) divided by its width; a reversed bin is the ordered one.
            const DileptonBin bin = in_kinematic_range(list[i]);
            if (!bin.has_width()) {
                warn_once(SaidOnce::joined("BKstarll dBR/dq2: invalid bin width", list[i].first, list[i].second));
                return std::numeric_limits<double>::quiet_NaN();
            }
            return 0.75 * (s.S(0) - (2.0 * s.S(1) + s.S(2)) / 3.0) * 0.5 * factor / bin.width();
        },
        false);
}

std::vector<ObservableValue> BKstarllDecay::S_i_binned(std::size_t i, bool cpv, Observables obs) {
    // Maps i to the slot of the bare coefficient, passing over the beta-weighted ones: 0 is J1c, 1
    // to 5 are J2s to J5, 6 is J6s, 7 to 9 are J7 to J9 and 10 is J6c. For example i = 7 reads
    // slot 10.
    static constexpr std::size_t slot[] = {14, 1, 2, 3, 4, 5, 7, 10, 12, 13, 9};
    // Checked before the table is read; it has eleven entries.
    if (i > 10) {
        TOLVARIN_FAIL(std::out_of_range, "Value Error", "S_i(B > K*ll) is not defined for i =", i);
    }
    const std::size_t k = slot[i];
    const double s1 = cpv ? -1.0 : 1.0;
    const double s2 = (i == 10 || (cpv && i == 2)) ? -1.0 : 1.0;
    return per_bin(obs, [&](std::size_t bin) {
        const bkstarll_observables::Slots s{part().J_binned, part().J_binned_bar, bin};
        double value = s2 * (s.B(k) + s1 * s.C(k)) / dG_dq2_avg_bin(bin);
        if (i == 6) {
            value = -value;
        }
        return value;
    });
}

// w times the CP sum or difference of one coefficient, over the root of |J2s J2c|. The denominator
// takes the CP sum in both cases. For i = 5, a J5 sum of 0.2 with J2s = 0.1 and J2c = -0.4 gives
// 0.5 x 0.2 / 0.2 = 0.5. An i without a case throws before any bin is evaluated.
std::vector<ObservableValue> BKstarllDecay::Pp_i_binned(std::size_t i, bool cpv, Observables obs) {
    std::size_t k = 0;
    double w = 0.0;
    switch (i) {
        case 4: k = 4; w = 1.0; break;
        case 5: k = 5; w = 0.5; break;
        case 6: k = 10; w = -0.5; break;
        case 8: k = 12; w = -1.0; break;
        default: TOLVARIN_FAIL(std::out_of_range, "Value Error", "P'_i(B > K*ll) is not defined for i =", i);
    }
    const double sign = cpv ? -1.0 : 1.0;
    return per_bin(obs, [&](std::size_t bin) {
        const bkstarll_observables::Slots s{part().J_binned, part().J_binned_bar, bin};
        return w * (s.B(k) + sign * s.C(k)) / std::sqrt(std::abs(s.S(1) * s.S(2)));
    });
}

// Difference of decay and conjugate over the summed J2s. The weights equal those of the
// CP-averaged forms: i = 1 goes with `A_T_2_binned`, 2 with `P_2_binned` and 3 with `P_3_binned`.
std::vector<ObservableValue> BKstarllDecay::P_i_CPV_binned(std::size_t i, Observables obs) {
    std::size_t k = 0;
    double w = 0.0;
    switch (i) {
        case 1: k = 3; w = 0.5; break;
        case 2: k = 7; w = 0.125; break;
        case 3: k = 13; w = -0.25; break;
        default: TOLVARIN_FAIL(std::out_of_range, "Value Error", "P_i_CPV(B > K*ll) is not defined for i =", i);
    }
    return per_bin(obs, [&](std::size_t bin) {
        const bkstarll_observables::Slots s{part().J_binned, part().J_binned_bar, bin};
        return w * (s.B(k) - s.C(k)) / s.S(1);
    });
}

// Finds the q² where the asymmetry changes sign, from the amplitudes alone, so it needs no bin
// list and its result carries no bin. Without a sign change in the searched range it warns and
// returns NaN.
ObservableValue BKstarllDecay::q0(Observables obs) {
    const std::function<double(double)> f = afb_numerator();
    double lo = 0.0;
    double hi = 0.0;
    // The search stays 1 % inside both limits. J6s and J6c are proportional to beta and so vanish
    // at the dilepton threshold as well, which isn't the crossing wanted here.
    if (find_bracket(f, 1.01 * part().q2_min, 0.99 * part().q2_max, lo, hi, 100)) {
        // The numerator is of order 1e-20: any fixed tolerance on its value
        // would stop at the first step. The root is found to the q²
        // tolerance alone.
        return ObservableValue{ObservableMapper::to_id(obs), brent_root(f, lo, hi, 1e-6, 0.0, 100), std::nullopt};
    }
    TOLVARIN_LOG(WARN, "", "Forwards-Backwards asymmetry in B > K*ll doesn't cross 0.");
    return ObservableValue{ObservableMapper::to_id(obs), std::numeric_limits<double>::quiet_NaN(), std::nullopt};
}

// Muon rate over electron rate, minus 1, for each bin: rates of 0.9 and 1.0 give -0.1. When the
// muon part is still kept, both parts are read side by side; otherwise the decay is switched to
// muons, their rates are copied out and it is switched to electrons. A normal return leaves
// electrons configured, whatever was configured before the call.
std::vector<ObservableValue> BKstarllDecay::Rm1_BKstar(Observables obs, B_Charge charge) {
    // Nothing moved since the last ratio of this charge: the switch to muons
    // and back would write their table and the electrons' again. The muons'
    // rates are read in their part; the table is written as the switch back
    // writes it.
    if (const LeptonSlot* muons =
            bins && config.gen == Lepton::E && config.charge == charge ? kept_lepton(Lepton::MU, charge) : nullptr) {
        const BKstarllLeptonPart& muon_part = muons->part;
        write_angular_table_of_part();
        // `ratio` is off here, so a bin where both rates are 0 becomes NaN through the division
        // itself.
        return per_bin(obs, [&](std::size_t bin) {
            return dG_dq2_avg_bin(muon_part.J_binned, muon_part.J_binned_bar, bin) / dG_dq2_avg_bin(bin) - 1.0;
        }, false);
    }
    // The muons' angular table would be replaced by the electrons' before
    // the call returns: it is computed and written only when the call stops
    // with muons configured.
    if (table_superseded == 0) {
        table_left_out = false;
    }
    ++table_superseded;
    // Tells the handler whether the counter is still raised, so that it is lowered exactly once
    // whether the switch or a later step throws.
    bool superseding = true;
    std::vector<double> muon;
    try {
        set_lepton_gen_and_charge(Lepton::MU, charge);
        --table_superseded;
        superseding = false;
        current_bins();
        // The muon rates are copied because after the next switch `part()` and its integrals are
        // the electrons'.
        for (const ObservableValue& v : per_bin(obs, [&](std::size_t i) { return dG_dq2_avg_bin(i); }, false)) {
            muon.push_back(v.value);
        }
    } catch (...) {
        if (superseding) {
            --table_superseded;
        }
        // After a failure no switch to electrons follows, so a table that was held back is written
        // now, for the part configured at that moment.
        if (table_left_out) {
            write_angular_table_of_part();
        }
        throw;
    }
    set_lepton_gen_and_charge(Lepton::E, charge);
    return per_bin(obs, [&](std::size_t bin) { return muon[bin] / dG_dq2_avg_bin(bin) - 1.0; }, false);
}
