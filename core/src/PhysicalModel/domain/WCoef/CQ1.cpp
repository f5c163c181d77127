/*
 * Builds one scalar coefficient per lepton and computes its LO value. The constructor turns the
 * coefficient into a lepton mass entry, declares what the formula reads and binds that entry to
 * it; the static functions then work from the source values alone.
 */
#include "PhysicalModel/domain/WCoef/CQ1.h"

#include "PhysicalModel/domain/LoopFunctions/ChargedHiggsLoopFunctions.h"
#include "PhysicalModel/domain/WCoef/SMMatchingInputs.h"

#include <cmath>
#include <stdexcept>

CQ1::CQ1(WCoef coef) : StandardModelCoefficient<CQ1>(wcoef_mapping().at(coef), WGroup::BScalar) {
    using namespace sm_matching;
    const int lepton_key = lepton_mass_key(coef, WCoef::CQ1_E, WCoef::CQ1_MU, WCoef::CQ1_TA, WCoef::CQ1);
    if (lepton_key == 0) {
        throw std::out_of_range("Coefficient is not a CQ1 lepton-specific coefficient");
    }
    // The sources must list each entry compute_LO reads. The lambda holds lepton_key by value, so
    // it stays valid after the constructor returns.
    set_formula(QCDOrder::LO,
                {x_t_source(), match_source(5, 1), si_source(1), si_source(lepton_key), sin2_w_source(), m_w_source()},
                [lepton_key](const ParamSrc& src) { return scalar_t(compute_LO(src, lepton_key)); });
}

double CQ1::compute_LO(const ParamSrc& src) { return compute_LO(src, 32); }

double CQ1::compute_LO(const ParamSrc& src, int lepton_key) {
    const double x = sm_matching::x_t(src);
    const double m_b = sm_matching::source_ids().match.read(src, 5, 1);
    const double x_h = sm_matching::source_ids().si.read(src, 1);
    const double m_l = sm_matching::source_ids().si.read(src, lepton_key);
    const double s = sm_matching::sin2_w(src);
    const double m_w = sm_matching::w_mass(src);
    const double L = std::log(x);
    const double T1 = x * F0SP(x);
    const double T2 = (3.0 * x * -0.125) / x_h;
    const double T3 = -x * (x - 2.0) / 12.0 / ((x - 1.0) * (x - 1.0));
    // T3 and T4 divide by powers of x - 1, so x must not be 1. For x = 4 they give about -0.074
    // and 0.047.
    const double T4 = (3.0 * x - 1.0) * (x - 2.0) / 24.0 / std::pow(x - 1.0, 3) * L;
    const double P = m_b * m_l / (m_w * m_w);
    return ((T1 + T2) + (T3 + T4)) * P / s;
}
