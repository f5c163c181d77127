#pragma once

#include <string>

#include "Common/StandardModelInputs.h"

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

    // The same for a run on behalf of the parameter database. The
    // Standard-Model inputs come from the card where it gives them (SMINPUTS
    // 1 to 7, the masses of MASS 1 to 6, 11, 13, 15, 23 and 24, the card's
    // MS-bar m_b(m_b) winning over its b pole mass), else from `database`
    // (its MS-bar masses converted to the pole masses the calculator works
    // with), else they keep the calculator's own values. Every value used
    // must be a positive number: a card's MASS entry of these particles, or
    // a database value, that is not fails naming the entry and where it came
    // from. `card_given` receives what the card gave, as the database reads
    // it: the card's entries, with the MS-bar m_c(m_c) (MASS 4) and, for a
    // card without SMINPUTS 5, m_b(m_b) in place of its pole masses of c and
    // b, and MASS 6 and 23 also as SMINPUTS 6 and 4.
    static bool read(THDM& model, const char* path, const StandardModelInputs& database,
                     StandardModelInputs& card_given, std::string* why);
};

}  // namespace tolvarin::thdm
