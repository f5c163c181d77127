/*
 * Declares the primed dipole sources and, at LO, scales the c7_lo shared with C7, so a change to
 * that function also moves CP7.
 */
#include "PhysicalModel/domain/WCoef/CP7.h"

#include "PhysicalModel/domain/WCoef/C7.h"
#include "PhysicalModel/domain/WCoef/SMMatchingInputs.h"

CP7::CP7() : StandardModelCoefficient<CP7>("CP7", WGroup::BPrime) {
    set_formula(QCDOrder::LO, sm_matching::primed_dipole_sources(), compute_LO);
}

double CP7::compute_LO(const ParamSrc& src) {
    const double x = sm_matching::x_t(src);
    return sm_matching::strange_over_bottom(src) * c7_lo(x);
}
