#pragma once

#include <array>
#include <map>
#include <optional>

// Standard-Model inputs as the parameter database reads them, handed to and
// from a spectrum calculator so that the spectrum and the database describe
// one Standard Model. Entries are keyed by their index in the block:
// - sminputs: 1 1/alpha_em(M_Z), 2 G_F, 3 alpha_s(M_Z), 4 M_Z, 5 m_b(m_b)
//   (MS-bar), 6 m_t (pole), 7 m_tau (pole);
// - masses (block MASS): 1, 2, 3 the d, u and s masses and 4 m_c(m_c), all
//   MS-bar; 5 and 6 the b and t pole masses; 11, 13, 15 the charged leptons;
//   23 M_Z; 24 M_W;
// - ckm: the moduli |V_ij|, rows u, c, t and columns d, s, b.
// An entry that is absent is not given.
struct StandardModelInputs {
    std::map<int, double> sminputs;
    std::map<int, double> masses;
    std::optional<std::array<std::array<double, 3>, 3>> ckm;

    bool empty() const { return sminputs.empty() && masses.empty() && !ckm; }
};
