// The B -> K l l bin integrals and the binned observables built from them.
#include "BusinessLogic/domain/Decays/BKllDecay.h"

#include "BusinessLogic/domain/Decays/DileptonBin.h"

#include "Common/Logger.h"
#include "Common/Mapper/ObservableMapper.h"
#include "Math/domain/linalg/Quadrature.h"
#include "Common/KeptValues.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <unordered_map>

namespace bkll_observables {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

double rate(const BKllCache& c, std::size_t i) { return 2.0 * (c.binned_a[i] + c.binned_c[i] / 3.0); }

double dBR_value(const BKllCache& c, std::size_t i, double factor) {
    const double w = c.bin_widths[i];
    if (!(std::isfinite(w) && w > 0.0)) {
        return nan;
    }
    return rate(c, i) * factor / w;
}

double A_FB_value(const BKllCache& c, std::size_t i, double) {
    return c.binned_b[i] / (2.0 * (c.binned_a[i] + c.binned_c[i] / 3.0));
}

double F_H_value(const BKllCache& c, std::size_t i, double) {
    return (c.binned_a[i] + c.binned_c[i]) / (c.binned_a[i] + c.binned_c[i] / 3.0);
}

}  // namespace bkll_observables

KeptKey BKllDecay::bins_key() const {
    // Every number the amplitudes read: those of the load, of the lepton and
    // charge, the grid, the coefficients, the calculators' and the bins.
    const BKllCache& c = cache;
    KeptKey key;
    key.reserve(256 + 2 * grid_points + 3 * c.wilson_cache.size() + 2 * bins->size());
    key.add_each(cfg.gen, cfg.ff_type, static_cast<const BKllSharedInputs&>(c), c.m_l, c.m_B, c.m_K, c.Gamma_0,
                 c.q2_min, c.q2_max, c.q2_grid_min, c.T_P_grid, c.wilson_cache, c.ff_calculator.fingerprint(),
                 c.qcdf_calculator.fingerprint(), *bins);
    return key;
}

void BKllDecay::compute_binned_abc() {
    BKllCache& c = cache;
    c.binned_a.clear();
    c.binned_b.clear();
    c.binned_c.clear();
    c.bin_widths.clear();
    if (!bins) {
        TOLVARIN_LOG(WARN, "", "BKllDecay::compute_binned_abc called without bins.");
        return;
    }
    KeptKey key = bins_key();
    const BinTables* kept = kept_bins.find(key.bits(), "B -> K l l bin integrals", [this] { return integrate_bins(); });
    // Kept with its skipped and failed bins too: the same inputs give them
    // again, and their warnings were given.
    const BinTables& tables = kept != nullptr ? *kept : kept_bins.keep(std::move(key).take(), integrate_bins());
    c.binned_a = tables[0];
    c.binned_b = tables[1];
    c.binned_c = tables[2];
    c.bin_widths = tables[3];
}

BKllDecay::BinTables BKllDecay::integrate_bins() {
    using bkll_observables::nan;
    const BKllCache& c = cache;
    BinTables tables;
    auto& [binned_a, binned_b, binned_c, bin_widths] = tables;
    // The rate is integrated from just above the dilepton threshold to just
    // below the end point, and no further than the effective coefficients can
    // be evaluated: their loop functions hold up to q² = m_b,PS² (0.999 of
    // it, clear of the expansion about that point). A measured average is
    // the integral over the listed bin divided by its width.
    const double cap = 0.999 * c.m_b_PS * c.m_b_PS;
    const double highest = std::min(cap, c.q2_max - 0.01);
    for (const auto& listed : *bins) {
        const auto& [q2_lo, q2_hi] = listed;
        const DileptonBin bin = DileptonBin::of(listed, c.q2_min + 1e-8, highest);
        if (!bin.has_width()) {
            warn_once(SaidOnce::joined("Skipping invalid BKll bin [", q2_lo, ",", q2_hi, "] after clipping to [",
                                       bin.from, ",", bin.to, "]"));
            for (auto* table : {&binned_a, &binned_b, &binned_c, &bin_widths}) table->push_back(nan);
            continue;
        }
        // What the range leaves out of the listed bin, said once per bin.
        const bool beyond_kinematics = bin.lo < c.q2_min || bin.hi > c.q2_max;
        const double left_from = std::max(cap, bin.lo);
        const double left_to = std::min(bin.hi, c.q2_max);
        const bool above_cap = left_to > left_from;
        std::string left_out;
        if (beyond_kinematics) {
            left_out = SaidOnce::joined("it reaches beyond the kinematic range [", c.q2_min, ",", c.q2_max, "];");
        }
        if (above_cap) {
            left_out += (left_out.empty() ? "" : " ") +
                        SaidOnce::joined("q² from", left_from, "to", left_to,
                                         "is left out, above 0.999 m_b,PS² where the effective coefficients "
                                         "cannot be evaluated;");
        }
        if (!bin.integrable()) {
            warn_once(SaidOnce::joined("Skipping invalid BKll bin [", q2_lo, ",", q2_hi, "] after clipping to [",
                                       bin.from, ",", bin.to, "]:", left_out, "its rate is 0 and its ratios NaN"));
            for (auto* table : {&binned_a, &binned_b, &binned_c}) table->push_back(0.0);
            bin_widths.push_back(bin.width());
            continue;
        }
        if (!left_out.empty()) {
            warn_once(SaidOnce::joined("BKll bin [", q2_lo, ",", q2_hi, "]:", left_out, "integrated over [", bin.from,
                                       ",", bin.to, "] and averaged over the listed width"));
        }
        const double lo = bin.from;
        const double hi = bin.to;
        // The three integrands of a bin share the amplitudes of every q² they
        // have in common; the values are those each would compute itself.
        std::unordered_map<std::uint64_t, Node> nodes;
        const auto node = [this, &nodes](double q2) -> const Node& {
            const std::uint64_t bits = bits_of(q2);
            if (const auto it = nodes.find(bits); it != nodes.end()) return it->second;
            return nodes.emplace(bits, node_at(q2)).first->second;
        };
        try {
            const double m_l = c.m_l, m_B = c.m_B, m_K = c.m_K;
            const double A = integrate([&](double q2) { return a_of(node(q2), m_l, m_B, m_K); }, lo, hi, 0.001);
            const double B = integrate([&](double q2) { return b_of(node(q2), m_l); }, lo, hi, 0.001);
            const double C = integrate([&](double q2) { return c_of(node(q2)); }, lo, hi, 0.001);
            binned_a.push_back(A);
            binned_b.push_back(B);
            binned_c.push_back(C);
            bin_widths.push_back(bin.width());
        } catch (const std::exception& error) {
            warn_once(SaidOnce::joined("BKll integration failed for bin [", q2_lo, ",", q2_hi, "] clipped to [", lo,
                                       ",", hi, "]: ", error.what()));
            for (auto* table : {&binned_a, &binned_b, &binned_c, &bin_widths}) table->push_back(nan);
        }
    }
    return tables;
}

std::vector<ObservableValue> BKllDecay::per_bin(Observables obs,
                                                double (*value)(const BKllCache&, std::size_t, double),
                                                double factor) {
    const Bins& list = bins.value();
    const SymbolId<ObservableTag> id = ObservableMapper::to_id(obs);
    std::vector<ObservableValue> values;
    values.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        // A bin added after the last load has no integrals yet.
        const double v = i < cache.bin_widths.size() ? value(cache, i, factor) : bkll_observables::nan;
        values.push_back(ObservableValue{id, v, list[i]});
    }
    return values;
}

std::vector<ObservableValue> BKllDecay::dBR_dq2(Observables obs, bool with_lifetime) {
    return per_bin(obs, bkll_observables::dBR_value, with_lifetime ? cache.tau_B : 1.0);
}

std::vector<ObservableValue> BKllDecay::A_FB(Observables obs) {
    return per_bin(obs, bkll_observables::A_FB_value, 1.0);
}

std::vector<ObservableValue> BKllDecay::F_H(Observables obs) {
    return per_bin(obs, bkll_observables::F_H_value, 1.0);
}

std::vector<ObservableValue> BKllDecay::Rm1_BK(Observables obs, B_Charge charge) {
    set_lepton_gen_and_charge(Lepton::MU, charge);
    const Bins& list = bins.value();
    const auto rates = [this, &list] {
        std::vector<double> r(list.size(), bkll_observables::nan);
        for (std::size_t i = 0; i < list.size() && i < cache.bin_widths.size(); ++i) {
            r[i] = bkll_observables::rate(cache, i);
        }
        return r;
    };
    const std::vector<double> mu = rates();
    set_lepton_gen_and_charge(Lepton::E, charge);
    const std::vector<double> e = rates();
    const SymbolId<ObservableTag> id = ObservableMapper::to_id(obs);
    std::vector<ObservableValue> values;
    values.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        values.push_back(ObservableValue{id, mu[i] / e[i] - 1.0, list[i]});
    }
    return values;
}
