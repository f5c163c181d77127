// Families 1 to 3 of the charged-Higgs loop functions: coupling factors times
// the y-dependent parts, which hold their precision through y = 1.
#include "PhysicalModel/domain/LoopFunctions/ChargedHiggsLoopFunctions.h"

#include <array>

#include "PhysicalModel/domain/LoopFunctions/ChargedHiggsParts.h"

namespace charged_higgs_functions {

// a_u^2 * uu(y) + a_u a_d * ud(y)
double coupled(charged_higgs_parts::Part uu, charged_higgs_parts::Part ud, double y, double a_u, double a_d) {
    // The results come back in the order of the array, so the bindings must name uu first and ud
    // second.
    const auto [g_uu, g_ud] = charged_higgs_parts::values(std::array{uu, ud}, y);
    // There is no term in a_d alone, so a_u = 0 gives zero whatever a_d is. The relative sign
    // matters: a_u = 0.5 and a_d = -2 give 0.25 * g_uu - g_ud.
    return a_u * a_u * g_uu + a_u * a_d * g_ud;
}

// zero(y) + L * slope(y)
double with_log(charged_higgs_parts::Part zero, charged_higgs_parts::Part slope, double y, double L) {
    const auto [g_0, g_L] = charged_higgs_parts::values(std::array{zero, slope}, y);
    // Linear in L, so L = 0 leaves only the first part.
    return g_0 + L * g_L;
}

}  // namespace charged_higgs_functions

// These four take no couplings and return the bare part, so a caller has to apply any coupling
// factor itself.
double F7_1(double y) { return charged_higgs_parts::value(charged_higgs_parts::kF7_1, y); }
double F7_2(double y) { return charged_higgs_parts::value(charged_higgs_parts::kF7_2, y); }
double F8_1(double y) { return charged_higgs_parts::value(charged_higgs_parts::kF8_1, y); }
double F8_2(double y) { return charged_higgs_parts::value(charged_higgs_parts::kF8_2, y); }

double G7H(double y, double a_u, double a_d) {
    return charged_higgs_functions::coupled(charged_higgs_parts::kG7H_uu, charged_higgs_parts::kG7H_ud, y, a_u, a_d);
}

double Delta7H(double y, double a_u, double a_d) {
    return charged_higgs_functions::coupled(charged_higgs_parts::kDelta7H_uu, charged_higgs_parts::kDelta7H_ud, y,
                                            a_u, a_d);
}

double G8H(double y, double a_u, double a_d) {
    return charged_higgs_functions::coupled(charged_higgs_parts::kG8H_uu, charged_higgs_parts::kG8H_ud, y, a_u, a_d);
}

double Delta8H(double y, double a_u, double a_d) {
    return charged_higgs_functions::coupled(charged_higgs_parts::kDelta8H_uu, charged_higgs_parts::kDelta8H_ud, y,
                                            a_u, a_d);
}

// The functions from here on depend on a_u only through its square, so its sign has no effect.
double EH(double y, double a_u) { return a_u * a_u * charged_higgs_parts::value(charged_higgs_parts::kEH, y); }
double G4H(double y, double a_u) { return a_u * a_u * charged_higgs_parts::value(charged_higgs_parts::kG4H, y); }
double Delta4H(double y, double a_u) {
    return a_u * a_u * charged_higgs_parts::value(charged_higgs_parts::kDelta4H, y);
}
double G3H(double y, double a_u) { return a_u * a_u * charged_higgs_parts::value(charged_higgs_parts::kG3H, y); }
double Delta3H(double y, double a_u) {
    return a_u * a_u * charged_higgs_parts::value(charged_higgs_parts::kDelta3H, y);
}

// The factor x stands outside the tabulated part, which depends on y alone; the result is
// therefore proportional to x.
double C9llH0(double x, double y, double a_u) {
    return x * a_u * a_u * charged_higgs_parts::value(charged_higgs_parts::kC9llH0, y);
}

double D9H0(double y, double a_u) { return a_u * a_u * charged_higgs_parts::value(charged_higgs_parts::kD9H0, y); }

double C9llH1(double x, double y, double a_u, double L) {
    // The prefactor multiplies the logarithmic part as well as the constant one, so L must be
    // passed without x or a_u in it.
    return x * a_u * a_u *
           charged_higgs_functions::with_log(charged_higgs_parts::kC9llH1_0, charged_higgs_parts::kC9llH1_L, y, L);
}

// Built like C9llH1 but without the factor x.
double D9H1(double y, double a_u, double L) {
    return a_u * a_u *
           charged_higgs_functions::with_log(charged_higgs_parts::kD9H1_0, charged_higgs_parts::kD9H1_L, y, L);
}
