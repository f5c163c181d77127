#pragma once

#include "BusinessLogic/domain/Calculators/BVFormFactors.h"
#include "BusinessLogic/domain/ObservablePortsConfig.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

// The eight Lambda_b -> Lambda form factors: transverse and longitudinal
// vector, tensor, axial and axial-tensor. The vector and tensor ones share
// the 1- pole M_V, the axial and axial-tensor ones the 1+ pole M_A.
enum class LbL_FF : std::int32_t {
    V_PERP = 0,
    T_PERP = 1,
    A_PERP = 2,
    V_0 = 3,
    T_0 = 4,
    A_0 = 5,
    T5_PERP = 6,
    T5_0 = 7,
};

// Parameter set of the Lambda_b -> Lambda form factors; set s is stored under
// the first index s + 1 of the block "Lb_L".
enum class LbL_FF_Src : std::int32_t {
    DM = 0,
};

// F(q²) = (a0 + a1 z + a2 z²) / (1 - q²/m_R²), z taken with t+ = (m_B+ + m_K+)²
// and t0 = (m_Lb - m_L)². Masses, poles and coefficients are read once, at
// construction; new inputs mean a new calculator. After construction every
// operation only reads, so one instance may be evaluated from several threads.
class LbLFFCalculator : public IFFCalculator<LbL_FF> {
public:
    // Highest power of z read per source.
    static const std::map<LbL_FF_Src, unsigned long>& ff_order_map();

    // Holds no form factor until a decay replaces it by a constructed one:
    // get() then fails with "map::at" instead of reading zeros.
    LbLFFCalculator() = default;
    // Reads FMASS 521, 321, 5122, 3122 and the poles and coefficients of
    // `source`; a source without an order fails with "map::at", a missing
    // parameter with the port's error.
    LbLFFCalculator(std::shared_ptr<ObsParameterPort> params, LbL_FF_Src source);
    ~LbLFFCalculator() override;
    LbLFFCalculator(const LbLFFCalculator&) = default;
    LbLFFCalculator(LbLFFCalculator&&) = default;
    LbLFFCalculator& operator=(const LbLFFCalculator&) = default;
    LbLFFCalculator& operator=(LbLFFCalculator&&) = default;

    double get(LbL_FF kind, double q2) const override;
    double F_a(LbL_FF kind, double q2) const;
    static double z(double q2, double t_plus, double t_0);
    static double pole(double q2, double m_R);

    double get_m_Lb() const { return m_Lb; }
    double get_m_L() const { return m_L; }
    double get_t_plus() const { return t_plus; }
    double get_t_0() const { return t_0; }
    // Every number the form factors are computed from, in a fixed order, for
    // tables kept while these stay the same.
    std::vector<double> fingerprint() const;

private:
    void load_FF_params(LbL_FF_Src source);

    std::shared_ptr<ObsParameterPort> param_proxy;
    double m_Lb = 0.0;
    double m_L = 0.0;
    double t_plus = 0.0;
    double t_0 = 0.0;
    std::map<LbL_FF, std::array<double, 3>> ff_coeffs;
    std::map<LbL_FF, double> pole_masses;
};
