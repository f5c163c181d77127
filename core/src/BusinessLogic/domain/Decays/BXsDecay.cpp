// B -> Xs gamma: inputs, the NLO and NNLO matrices, the perturbative part and
// the branching ratio.
#include "BusinessLogic/domain/Decays/BXsDecay.h"

#include "BusinessLogic/domain/Decays/DecayInputs.h"
#include "BusinessLogic/domain/IObsQCDProxy.h"
#include "BusinessLogic/domain/IObsWilsonProxy.h"
#include "Common/Logger.h"
#include "Math/domain/functions/Polylog.h"
#include "Common/KeptValues.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <tuple>

namespace bxs_decay {

using complex = std::complex<double>;
constexpr double pi = 3.141592653589793;
constexpr double pi2 = 9.869604401089358;
constexpr double four_pi = 12.566370614359172;

// Matrix index 0 stands for C1, so row 6 belongs to C7 and row 7 to C8. The cast relies on the
// eight enumerators having consecutive values; primed makes the same assumption from CP1.
WCoef unprimed(std::size_t i) { return static_cast<WCoef>(static_cast<int>(WCoef::C1) + static_cast<int>(i)); }
WCoef primed(std::size_t i) { return static_cast<WCoef>(static_cast<int>(WCoef::CP1) + static_cast<int>(i)); }

// z equals 1 within ten units in the last place of the smaller of |z| and 1.
bool is_one(double z) {
    const double smaller = std::min(std::abs(z), 1.0);
    // ilogb of zero returns a sentinel instead of an exponent, so zero and subnormal values use
    // the lowest normal exponent, -1022. For z = 1 the exponent is 0 and the tolerance about
    // 2.2e-15; just below 1 it is half that.
    const int e = smaller < std::numeric_limits<double>::min() ? -1022 : std::ilogb(smaller);
    return std::abs(z - 1.0) <= 10.0 * std::ldexp(std::numeric_limits<double>::epsilon(), e);
}

// The tolerance is about 5e-323, so in practice only zero itself passes. a and b need this test
// before they take ln z, because 0 times an infinite logarithm would give NaN instead of the limit
// 0.
bool is_zero(double z) { return std::abs(z) <= 10.0 * std::numeric_limits<double>::denorm_min(); }

// Copies the upper triangle into the lower one.
void symmetrise(BXsDecay::Matrix& K) {
    // Whatever stands below the diagonal is overwritten, so the matrix builders write their terms
    // with i <= j and call this last.
    for (std::size_t i = 0; i < 8; ++i) {
        for (std::size_t j = i + 1; j < 8; ++j) {
            K[j][i] = K[i][j];
        }
    }
}

// K[i][j] = 2 (1 + delta_ij) phi[i][j] on and above the diagonal.
BXsDecay::Matrix from_upper_triangle(const BXsDecay::Matrix& phi) {
    // Zero-initialised, so the lower triangle stays empty until symmetrise runs. A diagonal entry
    // becomes 4 phi and an off-diagonal one 2 phi; the latter is counted twice when gen_P00 sums
    // over both triangles.
    BXsDecay::Matrix K{};
    for (std::size_t i = 0; i < 8; ++i) {
        for (std::size_t j = i; j < 8; ++j) {
            K[i][j] = 2.0 * (1.0 + kron(static_cast<int>(i), static_cast<int>(j))) * phi[i][j];
        }
    }
    return K;
}

// Symmetric in a and b, so swapping the two coefficients leaves the value unchanged and the sums
// over i and j may treat both triangles alike.
double re_conj_product(complex a, complex b) { return std::real(a * std::conj(b)); }

// The eight coefficients behind the matrix indices, each looked up once
// (absent ones inserted as zero, as every read of the maps does).
template <class Index>
std::array<complex, 8> coefficients(BXsDecay::WilsonMap& map, Index index) {
    std::array<complex, 8> c;
    for (std::size_t i = 0; i < 8; ++i) c[i] = map[index(i)];
    return c;
}

// The cuts for which the rate holds. Near m_b/2 the window m_b - 2 E0 shrinks
// toward Lambda_QCD: the non-perturbative term is the local expansion, which
// the shape function replaces there, and the fixed-order cut functions grow
// with ln(1 - 2 E0/m_b) (the rate turns up again close to m_b/2). Far below
// the cut of the measurements (1.6 GeV) the photons radiated off the light
// quarks, which the rate cuts off at m_s (O8) or leaves out (four-body final
// states), grow.
constexpr double kLowestCut = 1.0;
constexpr double kHighestCut = 2.0;

void check_photon_energy_cut(double e_0, double m_b) {
    // Written as a negated range test so that a NaN cut is rejected too; both ends of the range
    // are allowed.
    if (!(e_0 >= kLowestCut && e_0 <= kHighestCut)) {
        TOLVARIN_FAIL(std::invalid_argument, "ValueError", "Input DECAY B_Xs 1 (the photon-energy cut E0) =", e_0,
                      "GeV is outside the range", kLowestCut, "GeV <= E0 <=", kHighestCut,
                      "GeV in which B -> Xs gamma is computed: closer to m_b/2 the non-perturbative term (a local "
                      "expansion in Lambda_QCD / (m_b - 2 E0)) and the fixed-order cut functions fail, and further "
                      "below the 1.6 GeV at which the measurements are given the photons radiated off the light "
                      "quarks, which the rate cuts off at m_s or leaves out, are no longer negligible.");
    }
    // Since E0 is at most 2 GeV here, this can only fail for m_b of 4 GeV or less. It guarantees a
    // positive m_b and delta = 1 - 2 E0/m_b above zero.
    if (!(2.0 * e_0 < m_b)) {
        TOLVARIN_FAIL(std::invalid_argument, "ValueError", "Input DECAY B_Xs 1 (the photon-energy cut E0) =", e_0,
                      "GeV must lie below m_b/2 =", m_b / 2.0, "GeV, m_b being SM QCD 5 4 (the kinetic b mass).");
    }
}

// The O(alpha_s^2) remainder is interpolated linearly in ln z between the two
// reference points, so any two positive ones well apart give the same rate;
// close together they only amplify rounding.
void check_reference_points(double z_a, double z_b) {
    // Both points must be positive before the ratio test below takes the logarithm of their
    // quotient. The negated comparison also refuses NaN.
    for (const auto& [entry, name, value] : {std::tuple{8, "z_a", z_a}, std::tuple{9, "z_b", z_b}}) {
        if (!(value > 0.0)) {
            TOLVARIN_FAIL(std::invalid_argument, "ValueError", "Input DECAY B_Xs", entry, "(the reference point",
                          name, "of the charm-mass interpolation) =", value,
                          "must be positive: the O(alpha_s^2) remainder is interpolated in ln z, z = (m_c/m_b)^2.");
        }
    }
    constexpr double kLeastRatio = 1.001;
    // The absolute value lets the two points come in either order. The pair 1 and 4 gives ln 4 =
    // 1.386, far above the limit of about 0.001. Equal points would make Delta in P22_rem zero,
    // and it is a divisor there.
    if (!(std::abs(std::log(z_b / z_a)) >= std::log(kLeastRatio))) {
        TOLVARIN_FAIL(std::invalid_argument, "ValueError", "Inputs DECAY B_Xs 8 (z_a) =", z_a, "and B_Xs 9 (z_b) =",
                      z_b, "must differ by at least a factor", kLeastRatio,
                      "(the O(alpha_s^2) remainder is interpolated linearly in ln z between them; any such pair "
                      "gives the same rate, the shipped one being 1 and 4).");
    }
}

}  // namespace bxs_decay

BXsDecay::BXsDecay(SymbolId<DecayTag> id, double matching_scale, double hadronic_scale, QCDOrder order,
                   ObservablePortsConfig& ports)
    : DecayParentConfigurable<DecayConfig>(std::move(id), matching_scale, hadronic_scale, order, ports),
      x_b(-0.168440839756) {}

// Reads the inputs and derives the quantities the matrices and the rate use. The order matters:
// m_b and the scales come first, then alpha_s, the checked decay entries and the running masses,
// and last z, delta and the logarithms built from them.
void BXsDecay::load_params() {
    using namespace decay_inputs;
    ObsParameterPort& port = *sm_parameters;
    IObsQCDProxy& qcd_port = *qcd;
    alpha_em = real_value(port, sm_id("EW", {1, 1}));
    alpha_em_0 = real_value(port, sm_id("EW", {1, 4}));
    m_s = real_value(port, sm_id("MASS", {3}));
    m_c = real_value(port, sm_id("MASS", {4}));
    m_W = real_value(port, sm_id("MASS", {24}));
    m_b = real_value(port, sm_id("QCD", {5, 4}));

    const complex V_cb = complex_value(port, sm_id("VCKM", {1, 2}));
    const complex V_tb = complex_value(port, sm_id("VCKM", {2, 2}));
    const complex V_ts = complex_value(port, sm_id("VCKM", {2, 1}));
    // std::norm is the squared modulus, so this is |V_ts* V_tb / V_cb|^2. With moduli 0.04, 1 and
    // 0.041 it is about 0.952.
    ckm_ratio = std::norm(std::conj(V_ts) * V_tb / V_cb);

    mu_b = real_value(port, ParamId(ParameterType::WILSON, BlockName("B_SCALE"), LhaID{1}));
    mu_0 = real_value(port, ParamId(ParameterType::WILSON, BlockName("EW_SCALE"), LhaID{1}));
    // The one-loop coefficient 11 - 2 n_f/3 for five flavours.
    beta0 = 23.0 / 3.0;

    const auto alpha_s = [&](double scale) { return qcd_port(AlphasConfig(scale, MassType::POLE, MassType::POLE)); };
    alpha_s_mub = alpha_s(mu_b);
    alpha_s_mb = alpha_s(m_b);
    eta = alpha_s(mu_0) / alpha_s_mub;

    // The position in this list is the entry number minus one, so reordering it would silently
    // swap inputs. Entry 10, the relative correction br_corr, is read separately below.
    double* const entries[] = {&e_0, &br_sl, &sl_par_1, &sl_par_2, &sl_par_3, &np_par, &mu_c, &z_a, &z_b};
    for (int i = 1; i <= 9; ++i) {
        *entries[i - 1] = real_value(port, decay_id("B_Xs", {i}));
    }
    // Runs as soon as the cut and m_b are both known, before delta and the matrices can be formed
    // from an unusable pair.
    bxs_decay::check_photon_energy_cut(e_0, m_b);
    bxs_decay::check_reference_points(z_a, z_b);

    const auto running = [&](int pdg, double scale) {
        return qcd_port(MassConfig(pdg, scale, MassType::MSBAR, MassType::POLE));
    };
    // The numerator is the MSbar mass at mu_0, while m_b is the kinetic mass, so the ratio
    // converts the scheme as well as the scale.
    mb_mu0_ratio = running(5, mu_0) / m_b;
    mc_muc = running(4, mu_c);
    mc_3gev = running(4, 3.0);

    // For example, a charm mass of 1.1 GeV with m_b = 4.6 GeV gives z = 0.057, and a cut of 1.6
    // GeV gives delta = 0.304.
    z = (mc_muc / m_b) * (mc_muc / m_b);
    delta = 1.0 - 2.0 * e_0 / m_b;
    // Both logarithms are of squared ratios, hence the factor 2. They vanish at mu_b = m_b and at
    // mu_c equal to the charm mass taken at mu_c; mu_b = 2.5 GeV with m_b = 4.6 GeV gives -1.22.
    log_mub = 2.0 * std::log(mu_b / m_b);
    log_muc = 2.0 * std::log(mu_c / mc_muc);
    br_corr = real_value(port, decay_id("B_Xs", {10}));

    constexpr ContributionType total = ContributionType::TOTAL;
    wilson_lo = wilson_proxy->getAR(WGroup::B, QCDOrder::LO, total);
    // The primed coefficients join the same map so that gen_P00 can read both sets from it.
    // emplace keeps an entry that is already there. The NLO and NNLO maps take the unprimed group
    // alone.
    for (const auto& [coefficient, value] : wilson_proxy->getAR(WGroup::BPrime, QCDOrder::LO, total)) {
        wilson_lo.emplace(coefficient, value);
    }
    wilson_nlo = wilson_proxy->getAR(WGroup::B, QCDOrder::NLO, total);
    wilson_nnlo = wilson_proxy->getAR(WGroup::B, QCDOrder::NNLO, total);
    wilson_lo_mu0 = wilson_proxy->getAM(WGroup::B, QCDOrder::LO, total);
}

double BXsDecay::a(double z) {
    // The expansion below is for small z, so the value at z = 1, which r_1 needs for its constant
    // terms, is given directly.
    if (bxs_decay::is_one(z)) {
        return 4.0859;
    }
    if (bxs_decay::is_zero(z)) {
        return 0.0;
    }
    // Beyond 0.4 this only warns; the truncated series is still evaluated and returned.
    if (std::abs(z) > 0.4) {
        TOLVARIN_LOG(WARN, "", "The value of z in BXsDecay::a(double z) shouldn't exceed 0.4.");
    }
    const double L = std::log(z);
    const double L2 = L * L;
    const double L3 = L2 * L;
    const double A1 = -4.396038843175235 - 4.9022033008170185 * L + L2 / 4.0 + L3 / 12.0;
    const double A2 = 8.329736267392905 - 4.934802200544679 * L - L2 / 4.0 + L3 / 12.0;
    const double A3 = -3.6340677669390065 + 2.0 * L - 0.75 * L2;
    const double A4 = -0.6258160373396362 - L / 72.0 - (5.0 / 6.0) * L2;
    const double A5 = -0.7351086208999194 - (185.0 / 144.0) * L - (35.0 / 24.0) * L2;
    const double A6 = -1.8879596211438265 - 4.12875 * L - 3.15 * L2;
    return (16.0 / 9.0) * (A1 * z + A2 * z * z + A3 * std::pow(z, 3) + A4 * std::pow(z, 4) + A5 * std::pow(z, 5) +
                           A6 * std::pow(z, 6));
}

double BXsDecay::b(double z) {
    if (bxs_decay::is_one(z)) {
        return 0.0316;
    }
    if (bxs_decay::is_zero(z)) {
        return 0.0;
    }
    if (std::abs(z) > 0.4) {
        TOLVARIN_LOG(WARN, "", "The value of z in BXsDecay::b(double z) shouldn't exceed 0.4.");
    }
    const double L = std::log(z);
    const double L2 = L * L;
    const double B1 = -1.3550659331517736 - L;
    const double B2 = 10.369604401089358 - 2.0 * L - L2 / 2.0;
    const double B3 = -3.1799560445654844 - (19.0 / 18.0) * L + 2.0 * L2;
    const double B4 = (137.0 / 30.0) * L - 1376.0 / 225.0 + 2.0 * L2 + 6.579736267392905;
    const double B5 = (887.0 / 84.0) * L - 11.16641156462585 + 5.0 * L2 + 16.449340668482265;
    const double B6 = (16597.0 / 540.0) * L - 28.884948559670782 + 14.0 * L2 + 46.05815387175034;
    // Unlike a, this series has a half-integer power, z^1.5, next to the integer ones; the
    // logarithms sit in the coefficients B1 to B6.
    return -(8.0 / 9.0) * (B1 * z - 6.579736267392905 * std::pow(z, 1.5) + B2 * z * z + B3 * std::pow(z, 3) +
                           B4 * std::pow(z, 4) + B5 * std::pow(z, 5) + B6 * std::pow(z, 6));
}

// Entries 0 to 6 go into the C7 column in K_1 and entry 7 into the C7-C8 element. The first is
// -1/6 of the second: 1666/243 divided by 6 is 833/729. A1 and B1 are taken at z = 1 and do not
// change with the charm mass; only A and B do.
std::array<double, 8> BXsDecay::r_1(double z) {
    const double A = a(z);
    const double B = b(z);
    const double A1 = a(1.0);
    const double B1 = b(1.0);
    const double X = x_b;
    return {
        833.0 / 729.0 - (A + B) / 3.0,
        2.0 * (A + B) - 1666.0 / 243.0,
        32.0 * X / 9.0 + 14.680419703801537 - A1 + 2.0 * B1,
        -1.8500287983702148 - 16.0 * X / 27.0 + A1 / 6.0 + 5.0 * B1 / 3.0 + 2.0 * B,
        128.0 * X / 9.0 + 252.5982220250827 - 16.0 * A1 + 32.0 * B1,
        4.6081152591940375 - 64.0 * X / 27.0 - 10.0 * A1 / 3.0 + 44.0 * B1 / 3.0 + 12.0 * A + 20.0 * B,
        -11.449240532365014,
        1.964561658936487,
    };
}

BXsDecay::Matrix BXsDecay::K_1() {
    const std::array<double, 8> r = r_1(z);
    Matrix K = bxs_decay::from_upper_triangle(phi_1(delta, z));
    // Anomalous dimensions of the C7 column and of C7-C8, as stored.
    constexpr std::array<double, 7> gamma{-0.42798, 2.5679, -1.0864, -0.31275, -38.716, 9.5145, 10.667};
    constexpr double gamma_8 = -1.7778;
    // Index 6 is C7, so i runs down its column to the diagonal and stays in the upper triangle.
    // The shift by gamma log_mub disappears at mu_b = m_b. These terms must be in place before
    // symmetrise, or row 6 would lack them.
    for (std::size_t i = 0; i < 7; ++i) {
        K[i][6] += r[i] - gamma[i] * log_mub;
    }
    K[6][7] += r[7] - gamma_8 * log_mub;
    bxs_decay::symmetrise(K);
    return K;
}

std::array<double, 8> BXsDecay::r_hat_2(double z) {
    const double L = log_mub;
    // Without the factor beta0, which K_2_b0 multiplies in. At mu_b = m_b the logarithm is zero
    // and t reduces to -1.5 r22(z). The entry for C1 is again -1/6 of that for C2.
    const double t = 2.0 * L * (a(z) + b(z) - 290.0 / 81.0) - 1.5 * r22(z) - (100.0 / 81.0) * L * L;
    return {
        -t / 6.0,
        t,
        0.0,
        0.0,
        0.0,
        0.0,
        -55.185956747229724 - 23.893684976809457 * L - (16.0 / 3.0) * L * L,
        3.433986792843432 + 4.03863573301056 * L + (8.0 / 9.0) * L * L,
    };
}

BXsDecay::Matrix BXsDecay::K_2_b0() {
    const std::array<double, 8> r = r_hat_2(z);
    Matrix K = bxs_decay::from_upper_triangle(phi_2_b0(delta, z));
    // Only the four non-zero entries of r_hat_2 are added; the C3 to C6 rows keep just their
    // phi_2_b0 part. All four targets lie on or above the diagonal.
    K[0][6] += beta0 * r[0];
    K[1][6] += beta0 * r[1];
    K[6][6] += beta0 * r[6];
    K[6][7] += beta0 * r[7];
    bxs_decay::symmetrise(K);
    return K;
}

// The remainder at a reference point z_prime instead of the physical z. Only the explicit
// logarithms below use z_prime; K_1 is still evaluated at the member z. Rows and columns 2 to 5
// stay zero.
BXsDecay::Matrix BXsDecay::K_2_rem(double z_prime) {
    const Matrix K1 = K_1();
    const double L_b = log_mub;
    const double L_c = log_muc;
    // At mu_b = m_b, z_prime = 1 gives l = 0 and u = 0.897, while z_prime = 4 gives l = -1.386 and
    // u = 4.457. u therefore grows by 208/81 per unit of ln z_prime, the slope P22_rem divides by.
    const double l = L_b - std::log(z_prime);
    const double u = 218.0 / 243.0 - (208.0 / 81.0) * l;
    const double p77 = phi_77(delta);
    Matrix K{};
    // The weights 1/36, -1/6 and 1 make these three entries sum to u^2 |C2 - C1/6|^2 in gen_P00.
    K[0][0] = u * u / 36.0;
    K[0][1] = -u * u / 6.0;
    K[1][1] = u * u;
    K[1][6] = (K1[3][6] - beta0 * (26.0 / 81.0 - 4.0 * L_b / 27.0)) * 2.0 * (1.0 - l) / 3.0 + u * K1[6][6] +
              (127.0 / 324.0 - 35.0 * l / 27.0) * K1[6][7] + (1150.0 - 4736.0 * l) * l / 729.0 - 82.2019001168521 +
              99.23152871350395 + 1664.0 * L_c / 81.0;
    K[1][7] = u * K1[6][7] + (127.0 / 324.0 - 35.0 * l / 27.0) * K1[7][7] + 2.0 * (1.0 - l) * K1[3][7] / 3.0;
    // Built from K[1][6], so that entry has to be complete first; K[0][7] depends on K[1][7] in
    // the same way.
    K[0][6] = -K[1][6] / 6.0 + (5.0 / 16.0 - 3.0 * l / 4.0) * K1[6][7] - 1237.0 / 729.0 + 10.32878524196392 +
              (70.0 * l - 20.0) * l / 27.0;
    K[0][7] = -K[1][7] / 6.0 + (5.0 / 16.0 - 3.0 * l / 4.0) * K1[7][7];
    K[6][6] = 4.0 * phi_77_rem(delta) + (K1[6][6] - 4.0 * p77 + (2.0 / 3.0) * std::log(z_prime)) * K1[6][6] +
              (224.0 / 27.0 - 32.0 * l / 9.0) * l - 79.2838955662 + (-208.64375086374537 - 160.0 * L_b / 3.0) * L_b +
              1608.495438637974 * alpha_s_mb / 27.0;
    K[6][7] = (9.652278402904955 - 2.0 * l / 3.0) * K1[6][7] + l * (16.0 * l / 27.0 - 112.0 / 81.0) + 364.0 / 243.0;
    K[7][7] = (9.652278402904955 - 2.0 * l / 3.0) * K1[7][7];
    bxs_decay::symmetrise(K);
    return K;
}

// The order must follow the members of Matrices: P22_rem pairs K2_rem_a with z_a and K2_rem_b with
// z_b.
BXsDecay::Matrices BXsDecay::build_matrices() { return {K_1(), K_2_b0(), K_2_rem(z_a), K_2_rem(z_b)}; }

const BXsDecay::Matrices& BXsDecay::matrices() {
    KeptKey made;
    // The key must hold every input the matrices depend on; one left out would let a lookup return
    // matrices built for another value. The scales and the photon cut are represented by log_mub,
    // log_muc and delta.
    made.add_each(delta, z, log_mub, log_muc, beta0, alpha_s_mb, m_b, m_s, x_b, z_a, z_b);
    if (const Matrices* found = kept_matrices.find(made.bits(), "B -> Xs gamma K matrices", [this] {
            return build_matrices();
        })) {
        return *found;
    }
    // take() consumes the key, so this has to come after the lookup that reads its bits.
    return kept_matrices.keep(std::move(made).take(), build_matrices());
}

double BXsDecay::gen_P00(const Matrix& K) {
    using namespace bxs_decay;
    const std::array<complex, 8> U = coefficients(wilson_lo, unprimed);
    const std::array<complex, 8> V = coefficients(wilson_lo, primed);
    double sum = 0.0;
    for (std::size_t i = 0; i < 8; ++i) {
        for (std::size_t j = 0; j < 8; ++j) {
            // Both triangles are summed, so an off-diagonal element counts twice: K[6][7] with C7
            // = -0.3 and C8 = -0.15 contributes 2 * 0.045 K[6][7]. Unprimed and primed
            // coefficients do not interfere with each other.
            sum += K[i][j] * re_conj_product(U[i], U[j]);
            sum += K[i][j] * re_conj_product(V[i], V[j]);
        }
    }
    return sum;
}

double BXsDecay::gen_P01(const Matrix& K) {
    using namespace bxs_decay;
    const std::array<complex, 8> U = coefficients(wilson_lo, unprimed);
    const std::array<complex, 8> U1 = coefficients(wilson_nlo, unprimed);
    double sum = 0.0;
    for (std::size_t i = 0; i < 8; ++i) {
        for (std::size_t j = 0; j < 8; ++j) {
            sum += K[i][j] * re_conj_product(U[i], U1[j]);
        }
    }
    // The factor 2 covers the product with LO and NLO exchanged, which is equal because K is
    // symmetric.
    return 2.0 * sum;
}

// Interpolates the remainder in the charm mass: the parts with known z dependence are subtracted
// at z_a and z_b, what is left is fitted with two functions, and the known parts are added back at
// the physical z.
double BXsDecay::P22_rem() {
    using bxs_decay::pi;
    using bxs_decay::re_conj_product;
    const complex C1 = wilson_lo[WCoef::C1];
    const complex C2 = wilson_lo[WCoef::C2];
    const complex C7 = wilson_lo[WCoef::C7];
    const complex C8 = wilson_lo[WCoef::C8];
    const complex P1 = wilson_lo[WCoef::CP1];
    const complex P2 = wilson_lo[WCoef::CP2];
    const complex P7 = wilson_lo[WCoef::CP7];
    const complex P8 = wilson_lo[WCoef::CP8];
    const double L_b = log_mub;

    // This is |C2 - C1/6|^2 plus the same for the primed pair. C1 = -0.8 and C2 = 1 give 0.0178 +
    // 1 + 0.2667 = 1.284.
    const double S22 = std::norm(C1) / 36.0 + std::norm(C2) - re_conj_product(C1, C2) / 3.0 + std::norm(P1) / 36.0 +
                       std::norm(P2) - re_conj_product(P1, P2) / 3.0;
    const auto Y = [](complex c1, complex c2, complex c7, complex c8) {
        return (4019.0 / 486.0) * c1 - (1184.0 / 81.0) * c2 - 4.0 * c7 + (4.0 / 3.0) * c8;
    };
    const double S27 = re_conj_product(C7, Y(C1, C2, C7, C8)) + re_conj_product(P7, Y(P1, P2, P7, P8));

    const double p77 = phi_77(delta);
    // Repeats numbers from K_1: -182/9 + 8.77298 is the -11.44924 of r_1, and 10.667 is the C7
    // entry of gamma. A change there has to be made here as well.
    const double k = 4.0 * p77 - 182.0 / 9.0 + 8.772981689857207 - 10.667 * L_b;
    const double T = (k - 4.0 * p77 + (2.0 / 3.0) * L_b) * k - 806.1838134430727 - 151.04422017124327 +
                     442.04726104248095 + 108.44392083447575 + 373.2312483267135 - (448.0 / 9.0) * L_b * L_b -
                     192.7146275458724 * L_b + 59.573905134739775 * alpha_s_mb + 4.0 * phi_77_rem(delta) -
                     (8.0 / 3.0) * (p77 * L_b + h77(delta));
    const double S77 = (std::norm(C7) + std::norm(P7)) * T;

    const Matrices& kept_K = matrices();
    const auto Q_at = [&](double z_x, const Matrix& K_rem) {
        // S22, S27 and S77 carry the subtracted parts. The constants 56.63 and 8.602 must match
        // those in the final sum, where the same parts return at the physical z.
        const double r2 = r2_large_z(z_x);
        return gen_P00(K_rem) - (r2 * r2 - 56.631699326030024) * S22 -
               (r22_large_z(z_x) - 8.602274270444182) * S27 - S77;
    };
    const double Q_a = Q_at(z_a, kept_K.K2_rem_a);
    const double Q_b = Q_at(z_b, kept_K.K2_rem_b);
    // Adding 1666/243 measures r2 from its real part at z = 0, as in the last term of the result.
    const double R_a = r2_large_z(z_a) + 1666.0 / 243.0;
    const double R_b = r2_large_z(z_b) + 1666.0 / 243.0;
    const double Delta = R_b - R_a;

    const double L = std::log(z);
    // The same expression as entry 1 of r_1, at the physical z.
    const double re_r2 = 2.0 * (a(z) + b(z)) - 1666.0 / 243.0;
    const double z3 = std::pow(z, 3);
    const double z4 = std::pow(z, 4);
    // At z = 0 the bracket vanishes and -3.1028 remains. With the real part -1666/243 the squared
    // modulus there is 47.004 + 9.627 = 56.63, the constant subtracted from r2_squared below.
    const double im_r2 =
        2.0 * pi *
            ((16.0 / 9.0) * ((-1.1449340668482264 - L - L * L / 2.0) * z * z +
                             (0.7101318663035472 + L + L * L) * z / 2.0 + z3 + (5.0 / 9.0) * z4) -
             (8.0 / 9.0) * (((4.0 / 3.0) * L - 10.0 / 9.0) * z3 + (1.0 - 2.0 * L) * z * z - z + z4)) -
        3.1028075591010302;
    const double r2_squared = re_r2 * re_r2 + im_r2 * im_r2;

    // Solves X1 + X2 R = Q at both points: X2 = (Q_b - Q_a)/Delta and X1 = (R_b Q_a - R_a
    // Q_b)/Delta. With R = 1, 3 and Q = 5, 9 this gives X2 = 2 and X1 = 3. At the physical z, X1
    // is scaled by the slope of r2 relative to 208/81 and X2 by the shifted real part.
    return dr2_dlogz(z) * (R_b * Q_a - R_a * Q_b) / ((208.0 / 81.0) * Delta) +
           (r22(z) - 8.602274270444182) * S27 + S22 * (r2_squared - 56.631699326030024) +
           (re_r2 + 1666.0 / 243.0) * (Q_b - Q_a) / Delta + S77;
}

double BXsDecay::P() {
    const double a_s = alpha_s_mub / bxs_decay::four_pi;
    const complex C7 = wilson_lo[WCoef::C7];
    const complex P7 = wilson_lo[WCoef::CP7];
    const complex C7_1 = wilson_nlo[WCoef::C7];
    const complex C7_2 = wilson_nnlo[WCoef::C7];
    const Matrices& K = matrices();
    // The first-order coefficient: the interference of LO and NLO C7, plus K1 between LO
    // coefficients.
    const double first = 2.0 * std::real(std::conj(C7_1) * C7) + gen_P00(K.K1);
    // The second-order coefficient. The K2 contribution comes in two pieces, the beta0 part
    // evaluated at z and the interpolated remainder.
    const double second = P22_rem() + gen_P00(K.K2_b0) + std::norm(C7_1) + 2.0 * std::real(std::conj(C7_2) * C7) +
                          gen_P01(K.K1);
    // Nested form of P0 + first a_s + second a_s^2 with a_s = alpha_s/(4 pi). Products of higher
    // order are dropped instead of arising from squared sums.
    return (second * a_s + first) * a_s + (std::norm(C7) + std::norm(P7));
}

double BXsDecay::BR_B_Xs_gamma() {
    const double perturbative = P();
    const double non_perturbative = N();
    const double electromagnetic = epsilon_em();
    const double phase_space = C();
    // The three contributions share one prefactor, so N and epsilon_em must be on the
    // normalisation of P, whose leading term is |C7|^2. br_corr is relative: 0 leaves the rate
    // alone and 0.03 raises it by 3 percent.
    return (alpha_em_0 * (br_sl * ckm_ratio * 6.0)) / (bxs_decay::pi * phase_space) *
           (perturbative + non_perturbative + electromagnetic) * (1.0 + br_corr);
}

std::vector<ObservableValue> BXsDecay::compute_observable(Observables observable) {
    // The branching ratio is the one observable handled here; any other goes to
    // fail_foreign_observable before the rate is computed.
    if (observable != Observables::BR_B_XS_GAMMA) {
        decay_inputs::fail_foreign_observable(observable, get_name());
    }
    return decay_inputs::single_value(observable, BR_B_Xs_gamma());
}

std::vector<ObservableValue> BXsDecay::compute_observable(SymbolId<ObservableTag> observable) {
    // Translates the identifier and forwards, so the check on the observable stays in the overload
    // above.
    return compute_observable(decay_inputs::builtin_observable(observable));
}
