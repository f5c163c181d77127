/*
 * Sets an LO formula alone, which passes its one declared source, x_t, to the c8_lo shared with
 * C8.
 */
#include "PhysicalModel/domain/WCoef/CK9.h"

#include "PhysicalModel/domain/WCoef/C8.h"
#include "PhysicalModel/domain/WCoef/SMMatchingInputs.h"

CK9::CK9() : StandardModelCoefficient<CK9>("CK9", WGroup::K) {
    set_formula(QCDOrder::LO, {sm_matching::x_t_source()}, compute_LO);
}

double CK9::compute_LO(const ParamSrc& src) { return c8_lo(sm_matching::x_t(src)); }
