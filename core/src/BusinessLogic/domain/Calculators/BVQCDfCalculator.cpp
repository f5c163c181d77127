/*
 * Computes the B -> V hard-scattering amplitudes in two stages. perp_parts and par_parts first
 * form everything that reads no form factor: vertex corrections and spectator integrals from the
 * base class, and the two power corrections evaluated here. perp_from and par_from then add the
 * form factors, read from ff_calculator at the time of the call, so kept parts remain usable when
 * the form factors change. A NodeScope around the first stage lets both CP conjugations and both
 * signs of C7' share loop functions. The H and G functions and Delta_par stand apart and can be
 * called in any order.
 */
#include "BusinessLogic/domain/Calculators/BVQCDfCalculator.h"

#include "Math/domain/linalg/Quadrature.h"
#include "Math/domain/linalg/scalar.h"
#include "Math/domain/twoloop/QcdfKernels.h"

#include <cmath>

namespace bv_qcdf_calculator {

constexpr double pi2 = 9.869604401089358;

}  // namespace bv_qcdf_calculator

BVQCDfCalculator::BVQCDfCalculator(int B_pdg, int M_pdg, double mu_b, const WilsonMap& wilson,
                                   std::shared_ptr<BVFFCalculator> ff, B_FF_Type ff_type,
                                   std::shared_ptr<ObsParameterPort> params, std::shared_ptr<IObsQCDProxy> qcd)
    : BaseQCDfCalculator(B_pdg, M_pdg, mu_b, wilson, ff_type, std::move(params), std::move(qcd)),
      ff_calculator(std::move(ff)) {}

double BVQCDfCalculator::F_perp(double s) const {
    const double a1 = a1_perp_h, a2 = a2_perp_h;
    if (is_exact_zero(s)) {
        return 1.0 + a1 + a2;
    }
    const double g = s - 1.0;
    const double ln = std::log(s);
    return (s + 1.0) / (g * g) - 2.0 * s * ln / (g * g * g) +
           a1 * (-(s * s + 10.0 * s + 1.0) / (g * g * g) + 6.0 * s * (s + 1.0) * ln / (g * g * g * g)) +
           a2 * ((s * s + 28.0 * s + 1.0) * (s + 1.0) / (g * g * g * g) -
                 12.0 * s * (s * s + 3.0 * s + 1.0) * ln / (g * g * g * g * g));
}

// F_perp plus terms cut off at b = 1 - Lambda_h / m_B, which needs Lambda_h above zero to keep the
// logarithm finite. The zero branch is what the general expression reduces to at s = 0. For
// Lambda_h = 0.5, m_B = 5 and no Gegenbauer terms, b = 0.9 and l = -2.303, so the result is 1 -
// 1.8 + 4.605 = 3.805.
double BVQCDfCalculator::X_perp(double s) const {
    const double a1 = a1_perp_h, a2 = a2_perp_h;
    const double b = 1.0 - Lambda_h / m_B;
    if (is_exact_zero(s)) {
        const double l = std::log(1.0 - b);
        return F_perp(s) - 2.0 * b - 2.0 * l + a1 * (-6.0 * b * b - 6.0 * b - 6.0 * l) +
               a2 * (-20.0 * b * b * b - 12.0 * b - 12.0 * l);
    }
    // m runs from Lambda_h / m_B at s = 0 to 1 at s = 1, so the logarithm is finite over that
    // range, while d = -b (1 - s) reaches zero at s = 1 and enters the denominators up to the
    // fifth power.
    const double m = (s - 1.0) * b + 1.0;
    const double lm = std::log(m);
    const double d = m - 1.0;
    const double b2 = b * b, b3 = b2 * b;
    const double P0 = 2.0 * b2 * (m + 2.0 * b - 1.0) * lm / (d * d * d) - 2.0 * b2 * ((1.0 + b) * m + b - 1.0) / (m * d * d);
    const double Q1 = m * m + (6.0 * b - 2.0) * m + 6.0 * b2 - 6.0 * b + 1.0;
    const double Q2 = (b2 - 3.0 * b - 1.0) * m * m + (2.0 - 5.0 * b2) * m - 2.0 * b2 + 3.0 * b - 1.0;
    const double P1 = -6.0 * b2 * Q1 * lm / (d * d * d * d) - 6.0 * b2 * Q2 / (m * d * d * d);
    const double Q3 = m * m + (10.0 * b - 2.0) * m + 10.0 * b2 - 10.0 * b + 1.0;
    const double R = (5.0 * b3 - 15.0 * b2 + 18.0 * b + 3.0) * m * m * m +
                     (-25.0 * b3 + 90.0 * b2 - 18.0 * b - 9.0) * m * m + (65.0 * b3 - 45.0 * b2 - 18.0 * b + 9.0) * m +
                     15.0 * b3 - 30.0 * b2 + 18.0 * b - 3.0;
    const double P2 = 12.0 * b2 * (m + 2.0 * b - 1.0) * Q3 * lm / (d * d * d * d * d) - 4.0 * b2 * R / (m * d * d * d * d);
    return F_perp(s) + P0 + a1 * P1 + a2 * P2;
}

// The factor 1 - u inside phi_X cancels the 1 - u in the denominator, so the amplitude's part of
// the integrand stays bounded towards u = 1.
BVQCDfCalculator::complex BVQCDfCalculator::G_perp() {
    const BVQCDfCalculator* self = this;
    return complex(c_integrate(
        [self](double u) -> scalar_t {
            return BV::G(1.0 - u, self->z_c_msbar) * (phi_X(u, self->a1_perp_h, self->a2_perp_h) / (3.0 * (1.0 - u)));
        },
        0.0, 1.0, 0.001));
}

// Same kernel as G_perp, weighted with gv_dga_4. That weight grows like log(1 - u) towards u = 1,
// which is still integrable.
BVQCDfCalculator::complex BVQCDfCalculator::H_perp() {
    const BVQCDfCalculator* self = this;
    return complex(c_integrate(
        [self](double u) -> scalar_t { return BV::G(1.0 - u, self->z_c_msbar) * self->gv_dga_4(u); }, 0.0, 1.0, 0.001));
}

BVQCDfCalculator::complex BVQCDfCalculator::H_2() { return H_2(H_2_integral()); }

// Reads the two transverse Gegenbauer coefficients and z_c_msbar but no form factor, so a caller
// may keep the result while T1 changes and pass it to the other H_2 overload.
BVQCDfCalculator::complex BVQCDfCalculator::H_2_integral() {
    const BVQCDfCalculator* self = this;
    return complex(c_integrate(
        [self](double u) -> scalar_t {
            return phi_X(u, self->a1_perp_h, self->a2_perp_h) * BV::hard_kernel(1.0 - u, self->z_c_msbar);
        },
        0.0, 1.0, 0.0001));
}

BVQCDfCalculator::complex BVQCDfCalculator::H_2(const complex& integral) const {
    return (-19.739208802178716 * f_B * f_M_perp_b / (9.0 * m_B * lambda_B_p * ff_calculator->get(BV_FF::T1, 0.0))) *
           integral;
}

// Needs no quadrature: 1 - a1 + a2 is the exact integral of phi_X(u) / (3 u). F_perp(0) = 1 + a1 +
// a2 is the mirrored case with 1 - u in the denominator.
double BVQCDfCalculator::H_8() const {
    return (1.0 - a1_perp_h + a2_perp_h) * 39.47841760435743 * f_B * f_M_perp_b /
           (3.0 * m_B * lambda_B_p * ff_calculator->get(BV_FF::T1, 0.0));
}

// sigma has to be +1 or -1: its sign picks the spectator integral, while its value multiplies C7'
// in the vertex, so another number would make the two disagree.
BVQCDfCalculator::ParParts BVQCDfCalculator::par_parts(double q2, double sigma, bool conjugate) {
    const NodeScope scope(*this);
    const complex vertex = C_par_0(q2, sigma, conjugate) + CF_as_b * (C_par_nf(q2, conjugate) + C_par_f(q2, sigma, conjugate));
    const complex I = sigma > 0.0 ? I_par_p(q2, conjugate) : I_par_m(q2, conjugate);
    return {vertex, (m_M * N_par / E(q2)) * I};
}

BVQCDfCalculator::complex BVQCDfCalculator::par_from(double q2, const ParParts& parts) const {
    const double xi_par = ff_calculator->get(BV_FF::XI_PAR, q2);
    return xi_par * parts.vertex + parts.spectator;
}

BVQCDfCalculator::complex BVQCDfCalculator::T_par(double q2, double sigma, bool conjugate) {
    return par_from(q2, par_parts(q2, sigma, conjugate));
}

BVQCDfCalculator::complex BVQCDfCalculator::T_par_p(double q2, bool conjugate) { return T_par(q2, 1.0, conjugate); }
BVQCDfCalculator::complex BVQCDfCalculator::T_par_m(double q2, bool conjugate) { return T_par(q2, -1.0, conjugate); }

// Real by construction, returned as complex to match the other amplitudes. At q2 = 0 both
// corrections drop out, as L is 1 there and the second term carries a factor q2, so the value is
// 1. F_perp(0.0) stands for 1 + a1_perp_h + a2_perp_h and does not follow q2.
BVQCDfCalculator::complex BVQCDfCalculator::Delta_par(double q2) {
    const double energy = E(q2);
    const double value =
        1.0 + 2.0 * CF_as_b *
                  ((L(q2) - 1.0) - (29.608813203268074 * q2 * f_B * f_M_par * m_M) /
                                       (3.0 * m_B * lambda_B_p * ff_calculator->get(BV_FF::XI_PAR, q2) * energy *
                                        energy * energy) *
                                       F_perp(0.0));
    return {value, 0.0};
}

// Integrates F_V at s_u, which falls from m_B² at u = 0 to q2 at u = 1. At q2 = 0 the factor mB2 /
// s_u becomes 1 / (1 - u), which the zero of phi_X at u = 1 compensates. Tags 5 and 6 continue the
// 1 to 4 of the base integrals; a shared tag would mix up their kept points.
BVQCDfCalculator::complex BVQCDfCalculator::I_HSA_1(double q2, bool conjugate) {
    const std::array<NfCoefficients, 2> c{nf_coefficients(false), nf_coefficients(true)};
    const double mB2 = m_B * m_B;
    const auto value = [&](double u, bool conj, const std::array<complex, 3>& h) -> scalar_t {
        const double s_u = u * q2 + (1.0 - u) * mB2;
        return phi_X(u, a1_perp_h, a2_perp_h) * (mB2 / s_u) * F_V(h, c[conj ? 1 : 0]);
    };
    const auto h_of = [&](double u) { return h_at(u * q2 + (1.0 - u) * mB2); };
    return kept_integral(
        5, conjugate, [&] { return integrand_key(q2, {a1_perp_h, a2_perp_h}); },
        [&] {
            PointSequence* sequence = spectator_sequence(5, q2);
            const auto loops = [&](double u) {
                return spectator_point(sequence, u, [&] { return SpectatorPoint{{}, h_of(u)}; }).h;
            };
            // The two callables must give identical numbers: the first answers for one
            // conjugation, the second for both from a single evaluation of the loops.
            return integrate_conjugates(
                5, q2, conjugate, 0.001, [&](double u, bool conj) { return value(u, conj, loops(u)); },
                [&](double u) {
                    const std::array<complex, 3> h = h_of(u);
                    return std::array<scalar_t, 2>{value(u, false, h), value(u, true, h)};
                });
        });
}

// Weights F_V with gv_dga_4 instead of phi_X / s_u. Since the amplitude is stored with each point,
// the seven numbers it is built from go into the sequence key as well; without them a changed tw_9
// would still read the old amplitude. I_HSA_1 forms phi_X outside the stored point and so needs no
// extra numbers.
BVQCDfCalculator::complex BVQCDfCalculator::I_HSA_2(double q2, bool conjugate) {
    const std::array<NfCoefficients, 2> c{nf_coefficients(false), nf_coefficients(true)};
    // The distribution amplitude at u, read by both conjugations.
    const auto value = [&](double amplitude, bool conj, const std::array<complex, 3>& h) -> scalar_t {
        return amplitude * F_V(h, c[conj ? 1 : 0]);
    };
    const auto h_of = [&](double u) { return h_at(u * q2 + (1.0 - u) * m_B * m_B); };
    return kept_integral(
        6, conjugate,
        [&] { return integrand_key(q2, {tw_9, tw_10, tw_11, tw_12_1, tw_12_2, a1_par_h, a2_par_h}); },
        [&] {
            // The amplitude is kept with the loops: its logarithm costs as
            // much as the rest of the point.
            PointSequence* sequence =
                spectator_sequence(6, q2, {tw_9, tw_10, tw_11, tw_12_1, tw_12_2, a1_par_h, a2_par_h});
            return integrate_conjugates(
                6, q2, conjugate, 0.01,
                [&](double u, bool conj) {
                    const SpectatorPoint point =
                        spectator_point(sequence, u, [&] { return SpectatorPoint{{}, h_of(u), gv_dga_4(u)}; });
                    return value(point.amplitude, conj, point.h);
                },
                [&](double u) {
                    const std::array<complex, 3> h = h_of(u);
                    const double amplitude = gv_dga_4(u);
                    return std::array<scalar_t, 2>{value(amplitude, false, h), value(amplitude, true, h)};
                });
        });
}

// Adds the C8 term through X_perp and the two F_V integrals. It opens no NodeScope, so loop
// functions are shared between the integrals when a caller such as perp_parts has opened one. The
// last term divides by 1 - s, which excludes q2 = m_B².
BVQCDfCalculator::complex BVQCDfCalculator::delta_T_perp_HSA(double q2, bool conjugate) {
    using bv_qcdf_calculator::pi2;
    const double s = q2 / (m_B * m_B);
    const double P_H = 4.0 * pi2 * e_q * f_B * CF_as_h / (3.0 * m_b_PS * m_B);
    return P_H * (3.0 * wilson[WCoef::C8] * (m_b_PS / m_B) * f_M_perp_h * X_perp(s) +
                  2.0 * f_M_perp_h * I_HSA_1(q2, conjugate) -
                  (m_M * f_M_par / ((1.0 - s) * lambda_B_p)) * I_HSA_2(q2, conjugate));
}

BVQCDfCalculator::complex BVQCDfCalculator::delta_T_perp_WA(double q2, bool conjugate) {
    using bv_qcdf_calculator::pi2;
    const double s = q2 / (m_B * m_B);
    const double P_W = 2.0 * pi2 * e_q * f_B / (m_b_PS * m_B);
    // With lambda set to zero at q2 = 0 the C1 and C2 terms drop out and both conjugations give
    // the same value.
    const complex lambda = is_exact_zero(q2) ? complex(0.0) : lambda_hat(conjugate);
    const complex C1 = wilson[WCoef::C1], C2 = wilson[WCoef::C2], C3 = wilson[WCoef::C3], C4 = wilson[WCoef::C4],
                  C5 = wilson[WCoef::C5], C6 = wilson[WCoef::C6];
    const complex K_A = C3 + 1.3333333333333333 * (C4 + 3.0 * C5 + 4.0 * C6);
    complex K_B = C3 + 1.3333333333333333 * C4 + 16.0 * C5 + 21.333333333333332 * C6 - 3.0 * delta_charged * lambda * C2;
    // Bs -> phi adds the combination of C1, C2, C3 and C5 that the base constructor also uses for
    // T0_par_m; a change in one place has to be matched in the other.
    if (decay_block == "B_phi") {
        K_B = K_B - lambda * (C2 + 1.3333333333333333 * C1) + 12.0 * (C3 + 10.0 * C5);
    }
    return P_W * (-2.0 * f_M_perp_h * F_perp(s) * K_A + m_M * f_M_par * K_B / (3.0 * (1.0 - s) * lambda_B_p));
}

BVQCDfCalculator::PerpParts BVQCDfCalculator::perp_parts(double q2, double sigma, bool conjugate) {
    const NodeScope scope(*this);
    const complex C = C_perp_0(q2, sigma, conjugate) +
                      CF_as_b * (C_perp_nf(q2, conjugate) + C_perp_f(q2, sigma, conjugate));
    const complex I = sigma > 0.0 ? I_perp_p(q2, conjugate) : I_perp_m(q2, conjugate);
    return {C, delta_T_perp_HSA(q2, conjugate), delta_T_perp_WA(q2, conjugate), N_perp * I};
}

// At exactly q2 = 0 the vertex is multiplied by T1 instead of the soft xi_perp; the other three
// parts carry no form factor and are added as they are.
BVQCDfCalculator::complex BVQCDfCalculator::perp_from(double q2, const PerpParts& parts) const {
    const double xi = is_exact_zero(q2) ? ff_calculator->get(BV_FF::T1, q2) : ff_calculator->get(BV_FF::XI_PERP, q2);
    return xi * parts.vertex + parts.HSA + parts.WA + parts.spectator;
}

BVQCDfCalculator::complex BVQCDfCalculator::T_perp(double q2, double sigma, bool conjugate) {
    return perp_from(q2, perp_parts(q2, sigma, conjugate));
}

BVQCDfCalculator::complex BVQCDfCalculator::T_perp_p(double q2, bool conjugate) { return T_perp(q2, 1.0, conjugate); }
BVQCDfCalculator::complex BVQCDfCalculator::T_perp_m(double q2, bool conjugate) { return T_perp(q2, -1.0, conjugate); }

// This outermost scope, opened with q2, can attach tables kept in the loop store. The scopes
// inside perp_parts and par_parts then just raise the depth, so the tables last for the whole
// node.
BVQCDfCalculator::NodeParts BVQCDfCalculator::grid_node_parts(double q2) {
    const NodeScope scope(*this, q2);
    NodeParts node;
    for (const bool conjugate : {false, true}) {
        const std::size_t c = conjugate ? 1 : 0;
        node.perp[c][0] = perp_parts(q2, 1.0, conjugate);
        // Outside the soft form-factor treatment nothing in T⊥ depends on the
        // sign of C7': T⊥- is T⊥+, bit for bit.
        node.perp[c][1] = ff_type == B_FF_Type::SOFT ? perp_parts(q2, -1.0, conjugate) : node.perp[c][0];
        node.par[c] = par_parts(q2, -1.0, conjugate);
    }
    return node;
}

// Pure arithmetic, without integration. parts must come from grid_node_parts at the same q2, as
// nothing here checks it.
std::array<std::array<BVQCDfCalculator::complex, 3>, 2> BVQCDfCalculator::grid_node(double q2,
                                                                                    const NodeParts& parts) const {
    std::array<std::array<complex, 3>, 2> node;
    for (std::size_t c = 0; c < 2; ++c) {
        node[c] = {perp_from(q2, parts.perp[c][0]), perp_from(q2, parts.perp[c][1]), par_from(q2, parts.par[c])};
    }
    return node;
}

std::array<std::array<BVQCDfCalculator::complex, 3>, 2> BVQCDfCalculator::grid_node(double q2) {
    return grid_node(q2, grid_node_parts(q2));
}
