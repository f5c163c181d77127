#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// Kinds of B -> V form factors: the seven expanded ones (A0 ... T23, the
// columns of the form-factor table in this order), the two derived ones, the
// soft form factors and the helicity combinations.
enum class BV_FF : std::int32_t {
    A0 = 0,
    A1 = 1,
    A12 = 2,
    V = 3,
    T1 = 4,
    T2 = 5,
    T23 = 6,
    A2 = 7,
    T3 = 8,
    XI_PERP = 9,
    XI_PAR = 10,
    F_PERP = 11,
    F_PAR = 12,
    F_0 = 13,
};

// Parameter set of the B -> V form factors; set s is stored under the first
// index s + 1 of the decay block.
enum class BV_FF_Src : std::int32_t {
    BSZ_SR_LAT = 0,
    BSZ_SR = 1,
    GRvDV = 2,
    GKvD_SR_LAT = 3,
    GKvD_SR = 4,
    HLMW = 5,
};

// Full form factors, or the soft form-factor approximation, in the amplitudes
// and QCD-factorisation corrections of exclusive B decays.
enum class B_FF_Type : std::int32_t {
    FULL = 0,
    SOFT = 1,
};

// A form-factor calculator asked for any kind at q² (GeV²).
template <class Kind>
class IFFCalculator {
public:
    virtual ~IFFCalculator() = default;
    virtual double get(Kind kind, double q2) const = 0;
};

// The conformal variable of the form-factor series: the q² plane cut from
// t_plus on, mapped onto the unit disc with t_0 at its centre.
inline double conformal_z(double q2, double t_plus, double t_0) {
    const double a = std::sqrt(t_plus - q2);
    const double b = std::sqrt(t_plus - t_0);
    return (a - b) / (a + b);
}

// The zero test of the exclusive decays: within ten subnormal units of zero,
// in effect an exact zero.
inline bool is_exact_zero(double x) { return std::abs(x) <= 10.0 * std::numeric_limits<double>::denorm_min(); }
