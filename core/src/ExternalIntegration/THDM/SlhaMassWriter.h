#pragma once

#include <string>

namespace tolvarin::thdm {

class THDM;
struct HBHSResult;

// Writes the SLHA spectrum of a two-Higgs-doublet model, headed "2HDMC":
// MODSEL, FMODSEL, THDM (validity, unitarity, perturbativity and stability
// flags), SMINPUTS, GAUGE, MINPAR, MGCKM, MASS, ALPHA, UCOUPL, DCOUPL,
// LCOUPL, the DECAY blocks of the top quark and the four Higgs bosons and,
// on request, the 228 couplings of block MGUSER.
class SlhaSpectrumWriter {
public:
    // False, with the reason in `why` (when given), when the file cannot be
    // opened or written; a partly written file is removed.
    static bool write(const THDM& model, const char* path, bool with_branching_ratios, bool with_mguser,
                      bool with_qcd, const HBHSResult* hbhs_result, std::string* why);
};

}  // namespace tolvarin::thdm
