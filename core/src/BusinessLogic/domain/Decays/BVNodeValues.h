#pragma once

#include "BusinessLogic/domain/Calculators/BVFFCalculator.h"
#include "BusinessLogic/domain/Calculators/BVQCDfCalculator.h"
#include "Common/KeptValues.h"

#include <array>
#include <bit>
#include <complex>
#include <cstddef>
#include <cstdint>

// What the amplitudes of one q² node of a B -> V l l decay share: the form
// factors, Y, the grid reads of T⊥+, T⊥- and T∥- and the normalisation N,
// each computed once per node (and conjugation) by the decay's own formula
// and read back by every other amplitude of the node. A value is kept for
// the bits of the q² it was computed at, and N also for those of the masses
// and the prefactor it is made of; whatever else a value reads is fixed
// between two loads, which empty the record.
struct BVNodeValues {
    using complex = std::complex<double>;

    // The form factor of `kind` at q², expanded in place: the amplitudes of
    // a node ask a dozen times.
    [[gnu::always_inline]] double form_factor(BV_FF kind, double q2, const BVFFCalculator& calculator) {
        const std::uint64_t bits = bits_of(q2);
        if (ff_bits != bits) {
            ff_known.fill(false);
            ff_bits = bits;
        }
        const auto k = static_cast<std::size_t>(kind);
        if (!ff_known[k]) {
            ff[k] = calculator.get(kind, q2);
            ff_known[k] = true;
        }
        return ff[k];
    }

    // Y(q²) of the calculator.
    complex loops_Y(double q2, BVQCDfCalculator& calculator) {
        const std::uint64_t bits = bits_of(q2);
        if (!has_Y || y_bits != bits) {
            Y = calculator.Y(q2);
            y_bits = bits;
            has_Y = true;
        }
        return Y;
    }

    // T⊥+ (kind 0), T⊥- (1) or T∥- (2) of the decay (c false) or its
    // conjugate at q², read() from the grid the first time.
    template <class Read>
    complex grid_T(bool c, std::size_t kind, double q2, Read read) {
        const std::uint64_t bits = bits_of(q2);
        if (!has_T || T_bits != bits) {
            T_known.fill(false);
            T_bits = bits;
            has_T = true;
        }
        const std::size_t k = 3 * (c ? 1 : 0) + kind;
        if (!T_known[k]) {
            T[k] = read();
            T_known[k] = true;
        }
        return T[k];
    }

    // N(q², c): the prefactor P, conjugated for c, times root(q²), the root
    // computed once for q², the lepton and meson masses and P.
    template <class Root>
    complex normalisation(double q2, bool c, double m_l, double m_B, double m_V, complex P, Root root) {
        const std::array<std::uint64_t, 6> key{bits_of(q2), bits_of(m_l),      bits_of(m_B),
                                               bits_of(m_V), bits_of(P.real()), bits_of(P.imag())};
        // Compared in place, q² first (what changes from node to node): the
        // amplitudes of a node ask some thirty times.
        bool same = has_N;
        for (std::size_t k = 0; same && k < key.size(); ++k) {
            same = N_key[k] == key[k];
        }
        if (!same) {
            N_root = root();
            N_key = key;
            has_N = true;
            N_known = {false, false};
        }
        const std::size_t k = c ? 1 : 0;
        if (!N_known[k]) {
            N[k] = (c ? std::conj(P) : P) * N_root;
            N_known[k] = true;
        }
        return N[k];
    }

    std::uint64_t y_bits = 0;
    bool has_Y = false;
    complex Y;
    std::uint64_t ff_bits = 0;
    std::array<bool, 14> ff_known{};
    std::array<double, 14> ff{};
    bool has_N = false;
    std::array<std::uint64_t, 6> N_key{};
    double N_root = 0.0;
    std::array<bool, 2> N_known{};
    std::array<complex, 2> N{};
    // Decay then conjugate.
    bool has_T = false;
    std::uint64_t T_bits = 0;
    std::array<bool, 6> T_known{};
    std::array<complex, 6> T{};
};
