/*
 * Defines the constructor and constant LO formula of each charged-current vector coefficient
 * through one macro. The source set is empty because the value depends on no parameter.
 */
#include "PhysicalModel/domain/WCoef/ChargedCurrentVectorCoefficients.h"

// #Class turns the class name into the coefficient's name, so renaming a class also renames its
// coefficient.
#define TOLVARIN_CHARGED_CURRENT_VECTOR(Class, group)                                  \
    Class::Class() : StandardModelCoefficient<Class>(#Class, WGroup::group) {          \
        set_formula(QCDOrder::LO, {}, compute_LO);                                     \
    }                                                                                  \
    double Class::compute_LO(const ParamSrc&) { return 1.0; }

TOLVARIN_CHARGED_CURRENT_VECTOR(C_V1_bc, CC_bc)
TOLVARIN_CHARGED_CURRENT_VECTOR(C_V1_bu, CC_bu)
TOLVARIN_CHARGED_CURRENT_VECTOR(C_V1_cs, CC_cs)
TOLVARIN_CHARGED_CURRENT_VECTOR(C_V1_cd, CC_cd)
TOLVARIN_CHARGED_CURRENT_VECTOR(C_V1_su, CC_su)
TOLVARIN_CHARGED_CURRENT_VECTOR(C_V1_du, CC_du)

#undef TOLVARIN_CHARGED_CURRENT_VECTOR
