// The charged pseudoscalar mesons of the leptonic decays: PDG code, then the
// PDG codes of the up-type and down-type valence quarks and the row and
// column of their CKM element (rows u = 0, c = 1; columns d = 0, s = 1,
// b = 2). Written from the quark content of each meson.
#include "BusinessLogic/domain/Calculators/PlnuCalculator.h"

const std::map<int, PlnuCalculator::MesonRow>& PlnuCalculator::meson_map() {
    static const std::map<int, MesonRow> table{
        // meson        up  down  row  column
        {521, /* B+  */ {2, 5, 0, 2}},  // V_ub
        {411, /* D+  */ {4, 1, 1, 0}},  // V_cd
        {431, /* Ds+ */ {4, 3, 1, 1}},  // V_cs
        {321, /* K+  */ {2, 3, 0, 1}},  // V_us
        {211, /* pi+ */ {2, 1, 0, 0}},  // V_ud
    };
    return table;
}
