#pragma once

#include <cmath>

// The kinematic functions of B -> M l+ l- at the dilepton mass squared q²
// (GeV²), masses in GeV.
namespace dilepton_kinematics {

// The Källén function λ(m_B², m_M², q²), 0 where it would be negative
// (beyond the end point (m_B - m_M)²) or NaN.
inline double lambda(double m_B, double m_M, double q2) {
    const double mB2 = m_B * m_B;
    const double mM2 = m_M * m_M;
    const double l = mB2 * mB2 + mM2 * mM2 + q2 * q2 - 2.0 * (mB2 * mM2 + (mB2 + mM2) * q2);
    return l > 0.0 ? l : 0.0;
}

// The lepton velocity sqrt(1 - 4 m_l²/q²), 0 below the threshold 4 m_l².
inline double beta(double m_l, double q2) {
    const double x = 1.0 - 4.0 * m_l * m_l / q2;
    return std::sqrt(x > 0.0 ? x : 0.0);
}

}  // namespace dilepton_kinematics
