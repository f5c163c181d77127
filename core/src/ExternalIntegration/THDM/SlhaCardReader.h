#pragma once

#include <string>

namespace tolvarin::thdm {

class THDM;

// Reads an SLHA input card (blocks MODSEL, SMINPUTS, MINPAR and MASS) into a
// two-Higgs-doublet model and chooses the parameter basis from the MINPAR
// and MASS entries present:
//   tan(beta) > 0 with lambda_1        generic basis (lambda_1..5 required)
//   tan(beta) > 0 without lambda_1..5  physical basis (sin(beta-alpha) and
//                                      MASS 25, 35, 36, 37 > 0 required)
//   tan(beta) absent or 0              Higgs basis (lambda_1..5, MASS 37 > 0)
class SlhaCardReader {
public:
    // True when the card selects the model (MODSEL 10) and the chosen basis
    // accepted its parameters. On false `why` (when given) receives the
    // reason; SMINPUTS entries read before the failure stay applied. An
    // entry whose index or value is not a number, a non-positive SMINPUTS
    // value and a Yukawa type outside 0..4 are refused, naming the entry.
    static bool read(THDM& model, const char* path, std::string* why);
};

}  // namespace tolvarin::thdm
