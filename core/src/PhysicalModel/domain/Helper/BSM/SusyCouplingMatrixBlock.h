#pragma once

#include <memory>

class BlockSrc;
class DependentBlock;

// MATRIX_BSM: the up-squark mixing, the chargino-quark-squark and
// chargino-lepton-sneutrino couplings, a CKM-normalised coupling combination
// and the four chargino loop sums that the SUSY C9 and C10 read. 911 entries
// on every run, those outside the filled ranges zero.
//
// Without flavour mixing (WPARAM_SI_BSM 17 = 0) the squark mixing is built
// from the stop mixing alone; otherwise it is read from USQMIX and the line
// "SHOULD NOT BE HERE" goes to standard output. No value is guarded: a
// chargino mass or V_ts, V_tb of zero gives non-finite entries.
struct SusyCouplingMatrixBlock {
    static void compute(const BlockSrc& src, std::shared_ptr<DependentBlock> block);
};
