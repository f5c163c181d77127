#pragma once

#include "Common/LhaID.h"
#include "Common/Mapper/ContributionType.h"
#include "Common/Mapper/QCDOrder.h"
#include "Common/Mapper/SymbolId.h"

// What the key of a stored coefficient value says: coefficient, order and
// contribution.
struct WilsonEntryKey {
    SymbolId<WCoefTag> coefficient;
    QCDOrder order = QCDOrder::LO;
    ContributionType contribution = ContributionType::SM;
};

// Reads a key {FLHA code 1, FLHA code 2, order - 1, contribution} (four
// parts) back: the coefficient registered with the code pair, built-in or
// custom; third part 0 LO, 1 NLO, anything else NNLO; fourth part 0 SM, 1
// BSM, anything else TOTAL. A pair no coefficient has fails (ValueError).
WilsonEntryKey lha_wilson_deserialize(const LhaID& id);
