#pragma once

#include <memory>
#include <string>

class BlockSrc;
class DependentBlock;

// EPSILON_SUSY: the loop factors of the SUSY dipole and scalar matching
// (gluino-sbottom, gluino-stop, wino, chargino-stop and neutralino terms,
// their sums, and (1 + tan(beta) epsilon)^2). The neutralino mixing is read
// from the block named at registration (NMNMIX or NMIX); a fifth neutralino
// counts when its mass and both mixing entries are there. Missing Yukawa
// couplings YU(3,3), YD(3,3) are rebuilt from the running quark masses at
// the matching scale, with a warning. No value is guarded.
struct SusyEpsilonBlock {
    static void compute(const std::string& neutralino_mixing, const BlockSrc& src,
                        std::shared_ptr<DependentBlock> block);
};
