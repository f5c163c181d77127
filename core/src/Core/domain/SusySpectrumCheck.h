#pragma once

#include <string>

class BlockAccessor;

// The masses of a SUSY spectrum that the SUSY matching divides by or takes
// the logarithm of: the squarks, sneutrinos, gluino, charginos, neutralinos
// and the Higgs bosons of MASS. Each present one must be a finite number
// other than 0; a NaN or zero mass would turn every matched coefficient into
// NaN without a word. The singlet states (MASS 45, 46 and 1000045) may be 0,
// which means absent, but not NaN or infinite. A negative mass is allowed: an
// SLHA mass eigenvalue carries its sign as a phase (a gluino, chargino or
// neutralino of mass -m is one of mass m with the phase i on its field), and
// the matching reads the masses squared except in the chirality flips, where
// the sign belongs. An absent mass is not checked: its reader fails on it.
// Stateless.
class SusySpectrumCheck {
public:
    SusySpectrumCheck() = delete;

    // The first present mass the matching cannot take fails with
    // std::invalid_argument, logged under "ValueError", naming the entry,
    // the particle, its value and the file it came from.
    static void check_masses(const BlockAccessor& spectrum, const std::string& file);
};
