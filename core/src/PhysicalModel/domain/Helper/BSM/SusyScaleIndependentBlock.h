#pragma once

#include <memory>

class BlockSrc;
class DependentBlock;

// WPARAM_SI_BSM of a SUSY spectrum: the charged-Higgs mass ratio, beta and
// its functions, two stop-mixing elements, QCD factors at the gluino mass,
// the lepton, chargino, squark and sneutrino masses in fixed order, whether
// the up squarks mix in flavour, and the normalisation 1/(g^2 V_ts V_tb).
// Reads every input before it writes; no value is guarded (tan(beta) = 0
// gives infinite entries).
struct SusyScaleIndependentBlock {
    static void compute(const BlockSrc& src, std::shared_ptr<DependentBlock> block);
};
