/*
 * Computes the pseudoscalar partner of CQ1 with the same lepton selection and binding. The
 * constructor fixes the lepton mass entry, and the formula combines two x_t functions, A and B,
 * with the mass factor P.
 */
#include "PhysicalModel/domain/WCoef/CQ2.h"

#include "PhysicalModel/domain/WCoef/SMMatchingInputs.h"

#include <cmath>
#include <stdexcept>

CQ2::CQ2(WCoef coef) : StandardModelCoefficient<CQ2>(wcoef_mapping().at(coef), WGroup::BScalar) {
    using namespace sm_matching;
    const int lepton_key = lepton_mass_key(coef, WCoef::CQ2_E, WCoef::CQ2_MU, WCoef::CQ2_TA, WCoef::CQ2);
    // lepton_mass_key answers 0 for no match, so a wrong coefficient stops here before a formula
    // is set.
    if (lepton_key == 0) {
        throw std::out_of_range("Coefficient is not a CQ2 lepton-specific coefficient");
    }
    set_formula(QCDOrder::LO,
                {x_t_source(), match_source(2, 2), match_source(2, 3), match_source(2, 4), match_source(5, 1),
                 si_source(lepton_key), sin2_w_source(), m_w_source()},
                [lepton_key](const ParamSrc& src) { return scalar_t(compute_LO(src, lepton_key)); });
}

double CQ2::compute_LO(const ParamSrc& src) { return compute_LO(src, 32); }

// The powers of x_t are read as stored, not recomputed.
double CQ2::compute_LO(const ParamSrc& src, int lepton_key) {
    const double x = sm_matching::x_t(src);
    // These stored powers must belong to the same x_t as x, since the polynomials below mix them.
    const double x2 = sm_matching::source_ids().match.read(src, 2, 2);
    const double x3 = sm_matching::source_ids().match.read(src, 2, 3);
    const double x4 = sm_matching::source_ids().match.read(src, 2, 4);
    const double m_b = sm_matching::source_ids().match.read(src, 5, 1);
    const double m_l = sm_matching::source_ids().si.read(src, lepton_key);
    const double s = sm_matching::sin2_w(src);
    const double m_w = sm_matching::w_mass(src);
    const double L = std::log(x);
    const double u3 = std::pow(x - 1.0, 3), u4 = std::pow(x - 1.0, 4);
    // Both brackets are singular at x = 1. For x = 2, A is 56 ln 2 - 58/6, about 29.15, and B is
    // 32 ln 2 + 7, about 29.18.
    const double A = (17.0 * x4 - 34.0 * x3 + 4.0 * x2 + 23.0 * x - 6.0) / u4 * L +
                     x * (36.0 * x3 - 203.0 * x2 + 352.0 * x - 209.0) / 6.0 / u3;
    const double B = (24.0 * x4 - 33.0 * x3 - 45.0 * x2 + 50.0 * x - 8.0) / u4 * L +
                     x * (274.0 * x + 18.0 * x3 - 139.0 * x2 - 129.0) * 0.5 / u3;
    const double P = m_b * m_l / (m_w * m_w);
    // The s in the B term cancels the final division, so only the A term varies as 1/s.
    return (A * (1.0 / 24.0) - B * (s / 36.0)) * P / s;
}
