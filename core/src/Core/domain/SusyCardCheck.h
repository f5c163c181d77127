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
// the sign belongs. That holds for the gluino, the neutralinos and the
// charginos only: a scalar's mass (a Higgs boson, a squark, a sneutrino) is
// the root of its mass squared, and SLHA writes it positive. An absent mass
// is not checked: its reader fails on it. Stateless.
class SusyCardCheck {
public:
    SusyCardCheck() = delete;

    // The first present mass the matching cannot take fails with
    // std::invalid_argument, logged under "ValueError", naming the entry,
    // the particle, its value and the file it came from.
    static void check_masses(const BlockAccessor& spectrum, const std::string& file);

    // The other inputs of the SUSY matching, each where present: tan(beta)
    // (MINPAR 3, HMIX 2) finite and positive; mu (HMIX 1) finite and not 0;
    // the Higgs mixing angle (ALPHA) finite; the charged Higgs mass (MASS
    // 37) above m_b(m_b) (SMINPUTS 5), as the matching integrates it out
    // above the b-decay scale; every mixing matrix (STOPMIX,
    // SBOTMIX, STAUMIX, UMIX, VMIX, NMIX) finite and unitary to 1e-2, the
    // precision of a card printed with a few digits. A chargino matrix of
    // zeros is the known way to switch the chargino loops off: a warning
    // says so and the card is used. The stop and sbottom left-right mass
    // terms the masses and mixing give, M^2_LR/v, below 4 pi times the
    // heavier mass. Fails like check_masses.
    static void check_parameters(const BlockAccessor& spectrum, const std::string& file);

    // What the SUSY matching reads that the spectrum lacks, in the card's
    // terms: its blocks (MASS, HMIX, the mixing matrices, GAUGE, MSOFT, AD,
    // AU, ALPHA, USQMIX) and the masses of MASS it needs, each mass with its
    // particle ("the SUSY card "point.slha" gives no MASS 1000006 (~t_1
    // mass)", or no sparticle mass at all for a card without its MASS
    // block, whose Standard-Model masses stand there still); empty when
    // nothing is missing. Said after the failure a missing input gives when
    // the coefficients are composed, which names the database's intermediate
    // entries only.
    static std::string missing_inputs(const BlockAccessor& spectrum, const std::string& file);
};
