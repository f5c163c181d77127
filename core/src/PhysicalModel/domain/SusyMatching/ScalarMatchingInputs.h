#pragma once

#include "Core/domain/ParamSrc.h"

#include <array>

namespace susy_matching {

// The loop functions of the scalar bodies at the ratios of
// ScalarMatchingInputs, every ratio taken against chargino b:
// f50/f60(x(a, b), y(k, b), z(l, b)), f30/f40(x(a, b), y(k, b)),
// f30(y(k, b), y(k', b)) and f80(y(k, b)).
struct ScalarLoopValues {
    std::array<std::array<std::array<std::array<double, 3>, 6>, 2>, 2> f50, f60;  // [a][b][k][l]
    std::array<std::array<std::array<double, 6>, 2>, 2> f30, f40;                 // [a][b][k]
    std::array<std::array<std::array<double, 6>, 6>, 2> f30_squarks;              // [b][k][k']
    std::array<std::array<double, 6>, 2> f80;                                     // [b][k]
};

// The chargino, up-squark and sneutrino spectrum with the couplings that the
// scalar bodies share, each entry read once. The sneutrino couplings are
// those of the coefficient's own lepton: its box diagrams have that lepton on
// both chargino-sneutrino vertices, and the right coupling carries its mass.
// The entry-12 array is summed over its last index, which no other factor of
// those bodies carries.
struct ScalarMatchingInputs {
    std::array<scalar_t, 2> chi, U, V;  // U: UMIX column 2, V: VMIX column 1
    std::array<scalar_t, 6> up;
    std::array<scalar_t, 3> snu, q;
    std::array<std::array<scalar_t, 3>, 6> Lambda, Gamma;
    std::array<std::array<scalar_t, 6>, 2> left, right;  // MATRIX_BSM {3, i, k, .}, {4, i, k, .}
    std::array<std::array<scalar_t, 3>, 2> nuL, nuR;
    std::array<std::array<std::array<scalar_t, 3>, 2>, 6> Y12;

    // left_quark, right_quark: the down-quark index (1 s, 2 b) of the left
    // and right chargino couplings; lepton: the lepton selector of the
    // scalar bodies (31 e, 32 mu, 33 tau), any other throws invalid_argument.
    static ScalarMatchingInputs read(const ParamSrc& src, int left_quark, int right_quark, int lepton);

    // The squared mass ratios, Re((m/M)^2) with the complex square, and the
    // chargino moduli |M_i/M_j|, formed once by read().
    double x(int i, int j) const { return x_[i][j]; }
    double y(int k, int i) const { return y_[k][i]; }
    double z(int l, int i) const { return z_[l][i]; }
    double ratio(int i, int j) const { return ratio_[i][j]; }

    // Kept per thread while the ratios are bit for bit the same.
    ScalarLoopValues loop_values() const;

private:
    std::array<std::array<double, 2>, 2> x_, ratio_;
    std::array<std::array<double, 2>, 6> y_;
    std::array<std::array<double, 2>, 3> z_;
};

}  // namespace susy_matching
