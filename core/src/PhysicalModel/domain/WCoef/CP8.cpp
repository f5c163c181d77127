/*
 * The primed counterpart of c8_lo, linear in m_s: a mass ratio of 0.02 leaves a fiftieth of
 * c8_lo(x) as the LO value.
 */
#include "PhysicalModel/domain/WCoef/CP8.h"

#include "PhysicalModel/domain/WCoef/C8.h"
#include "PhysicalModel/domain/WCoef/SMMatchingInputs.h"

CP8::CP8() : StandardModelCoefficient<CP8>("CP8", WGroup::BPrime) {
    set_formula(QCDOrder::LO, sm_matching::primed_dipole_sources(), compute_LO);
}

double CP8::compute_LO(const ParamSrc& src) {
    const double x = sm_matching::x_t(src);
    return sm_matching::strange_over_bottom(src) * c8_lo(x);
}
