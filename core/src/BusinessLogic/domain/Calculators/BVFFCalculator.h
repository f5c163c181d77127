#pragma once

#include "BusinessLogic/domain/Calculators/BVFormFactors.h"
#include "BusinessLogic/domain/ObservablePortsConfig.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The form factors of B -> V (B0 -> K*0, B+ -> K*+, Bs -> phi) as functions of
// q² (GeV²): a z expansion times a single pole for A0 ... T23, the derived A2
// and T3, the soft form factors and the helicity combinations. Masses and
// coefficients are read once, at construction; a change of an input reaches
// the form factors only through a new calculator. After construction every
// operation only reads, so one instance may be evaluated from several threads.
class BVFFCalculator : public IFFCalculator<BV_FF> {
public:
    // (B code, V code) -> decay block of the form-factor parameters.
    static const std::map<std::pair<int, int>, std::string>& meson_blocks();

    // Unusable until a decay replaces it by a constructed one.
    BVFFCalculator() = default;
    // Reads the meson masses and the parameters of `source`; fails
    // ("ValueError") for a pair outside meson_blocks. The GKvD sets of Bs ->
    // phi fall back to the BSZ sets with a warning.
    BVFFCalculator(int B_pdg, int V_pdg, std::shared_ptr<ObsParameterPort> params, BV_FF_Src source);

    // Kinds A2 ... F_0 go to their functions, every other to F_a.
    double get(BV_FF kind, double q2) const override;
    // Expanded form factor; std::out_of_range for a kind without coefficients.
    double F_a(BV_FF kind, double q2) const;
    double A_2(double q2) const;
    double T_3(double q2) const;
    double xi_perp(double q2) const;
    double xi_par(double q2) const;
    double f_perp(double q2) const;
    double f_par(double q2) const;
    double f_0(double q2) const;

    static double z(double q2, double t_plus, double t_0);
    static double pole(double q2, double m_R);
    double E(double q2) const;

    double get_m_B() const { return m_B; }
    double get_m_V() const { return m_V; }
    double get_t_0() const { return t_0; }
    double get_norm_shift() const { return norm_shift; }
    const std::string& get_block_name() const { return block_name; }
    // Every number the form factors are computed from, in a fixed order, for
    // tables kept while these stay the same.
    std::vector<double> fingerprint() const;

private:
    void load_FF_params(BV_FF_Src source);
    double lambda(double q2) const;

    std::shared_ptr<ObsParameterPort> params;
    double m_B = 0.0;
    double m_B2 = 0.0;
    double m_B4 = 0.0;
    double m_V = 0.0;
    double m_V2 = 0.0;
    double m_V4 = 0.0;
    double t_plus = 0.0;
    double t_minus = 0.0;
    double t_0 = 0.0;
    double z_0 = 0.0;
    double norm_shift = 0.0;
    std::map<BV_FF, std::array<double, 3>> coeffs;
    std::map<BV_FF, double> pole_masses;
    std::string block_name;
};
