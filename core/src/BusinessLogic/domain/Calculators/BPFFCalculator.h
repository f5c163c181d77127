#pragma once

#include "BusinessLogic/domain/Calculators/BPFormFactors.h"
#include "BusinessLogic/domain/Calculators/BVFormFactors.h"
#include "BusinessLogic/domain/ObservablePortsConfig.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The form factors f+, f0 and fT of B -> K (B0 -> K0, B+ -> K+) as functions
// of q² (GeV²): a series in z - z_0 up to a_3, times a single pole and a
// common normalisation. The masses and coefficients are read once, at
// construction, and the constraints of the chosen fit applied; a change of
// an input reaches the form factors only through a new calculator. After
// construction every operation only reads, so one instance may be evaluated
// from several threads.
class BPFFCalculator : public IFFCalculator<BP_FF> {
public:
    // (B code, P code) -> decay block of the form-factor parameters.
    static const std::map<std::vector<std::int64_t>, std::string>& ff_block_map();
    // Highest coefficient index read per source.
    static const std::map<BP_FF_Src, unsigned>& ff_order_map();
    // The sources whose entries the default parameter files hold.
    static const char* shipped_sources();

    // Unusable until a decay replaces it by a constructed one.
    BPFFCalculator() = default;
    // Fails ("ValueError") for a pair outside ff_block_map before anything
    // is read, and for a source whose entries the database lacks, naming
    // the entry and the shipped sources.
    BPFFCalculator(int meson_pdg, int daughter_pdg, std::shared_ptr<ObsParameterPort> param_proxy, BP_FF_Src src);

    double get(BP_FF kind, double q2) const override;
    // The series of one of the three stored kinds; std::out_of_range for any
    // other kind.
    double F_a(BP_FF kind, double q2) const;
    static double z(double q2, double t_plus, double t_0);
    // 1 for a pole mass of zero: such an entry switches the pole off.
    static double pole(double q2, double m_R);
    double E(double q2) const;

    double get_m_B() const { return m_B; }
    double get_m_P() const { return m_P; }
    double get_t_plus() const { return t_plus; }
    double get_t_0() const { return t_0; }
    double get_z_0() const { return z_0; }
    double get_norm() const { return norm; }
    const std::string& get_block_name() const { return ff_block; }
    // Every number the form factors are computed from, in a fixed order, for
    // tables kept while these stay the same.
    std::vector<double> fingerprint() const;

private:
    void load_FF_params(BP_FF_Src src);

    std::shared_ptr<ObsParameterPort> param_proxy;
    double m_B = 0.0;
    double m_P = 0.0;
    double t_plus = 0.0;
    double t_minus = 0.0;
    double t_0 = 0.0;
    double z_0 = 0.0;
    double norm = 1.0;
    std::map<BP_FF, std::array<double, 4>> ff_coeffs;
    std::map<BP_FF, double> pole_masses;
    std::string ff_block;
};
