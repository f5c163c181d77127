/*
 * Computes the singlet-extended Higgs sector's CQ1 and CQ2 from two sources, the view passed in
 * and the parameter database. compute() returns an inactive result unless is_active() finds a
 * singlet mass; otherwise it reads and checks its inputs, builds the couplings as small lambdas
 * over mixing matrices, sums them over bosons, squarks and charginos, and joins the sums with
 * common prefactors. provider_reads() lists the database side of those reads and picks the block
 * of a singlet input through the same find_input() as compute(), so the two must change together.
 */
#include "PhysicalModel/domain/SusyMatching/NMSSMScalarMatching.h"

#include "Common/Logger.h"
#include "Core/adapters/ParameterProvider.h"
#include "Math/domain/functions/Polylog.h"
#include "PhysicalModel/domain/LoopFunctions/SusyLoopFunctions.h"
#include "PhysicalModel/domain/SusyMatching/SusyViewReads.h"

#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace nmssm_scalar_matching {

namespace {

// An absolute threshold, not one relative to a scale. It decides both whether a singlet mass
// counts as there and whether a divisor is refused.
constexpr double kNearZero = 1e-14;
const std::string kPrefix = "NMSSM scalar matching: ";

// Reads by identifiers made once per thread (susy_reads::entry_id): a block
// name built per read would cost more than the read.
bool present(ParameterType type, const std::string& block, const LhaID& id) {
    return ParameterProvider(type).exists(susy_reads::entry_id(type, block, id));
}

// An absent entry reads as 0, so is_active() treats a missing mass and a zero mass alike.
double mass_if_present(long id) {
    const ParamId& key = susy_reads::entry_id(ParameterType::BSM, "MASS", LhaID{id});
    const ParameterProvider bsm(ParameterType::BSM);
    return bsm.exists(key) ? bsm.get_value(key, DataType::VALUE).real() : 0.0;
}

struct InputSource {
    ParameterType type;
    const char* block;
    long index;
};

// Where a singlet input is served from, or false when nowhere.
bool find_input(int run_index, int extpar_index, bool hmix_fallback, InputSource& found) {
    // The order is the precedence. For mu_eff, called with (5, 65, true), NMSSMRUN 5 wins over
    // EXTPAR 65, and HMIX 1 is tried last.
    const InputSource tries[3] = {{ParameterType::BSM, "NMSSMRUN", run_index},
                                  {ParameterType::PASSTHROUGH, "EXTPAR", extpar_index},
                                  {ParameterType::BSM, "HMIX", 1}};
    // Without the fallback the loop stops before the HMIX entry, which holds a value for mu_eff
    // and must not stand in for lambda, kappa or A_lambda.
    for (int t = 0; t < (hmix_fallback ? 3 : 2); ++t) {
        if (present(tries[t].type, tries[t].block, LhaID{tries[t].index})) {
            found = tries[t];
            return true;
        }
    }
    return false;
}

}  // namespace

// One singlet mass is enough, and its sign does not matter. compute() then demands both 45 and 46,
// so a spectrum with just one of them throws instead of counting as inactive.
bool is_active() {
    if (std::fabs(mass_if_present(45)) > kNearZero) return true;
    return std::fabs(mass_if_present(46)) > kNearZero;
}

// Makes no existence check of its own; required_value() and nmssm_input() call it after they have
// established that the entry is present.
double provider_value(ParameterType type, const std::string& block, const LhaID& id) {
    return ParameterProvider(type).get_value(susy_reads::entry_id(type, block, id), DataType::VALUE).real();
}

// Checks presence first so that the error names the quantity as well as its block and index. A
// zero passes here: values used as divisors go through require_nonzero() separately.
double required_value(ParameterType type, const std::string& block, const LhaID& id, const std::string& name) {
    if (!present(type, block, id))
        throw std::runtime_error(kPrefix + "missing " + name + " (" + block + ", " + id.to_string() + ")");
    return provider_value(type, block, id);
}

double nmssm_input(int run_index, int extpar_index, const std::string& name, bool hmix_fallback) {
    InputSource at{};
    if (!find_input(run_index, extpar_index, hmix_fallback, at))
        throw std::runtime_error(kPrefix + "missing " + name + " (NMSSMRUN " + std::to_string(run_index) +
                                 " or EXTPAR " + std::to_string(extpar_index) + ")");
    return provider_value(at.type, at.block, LhaID{at.index});
}

// The sign is free: a chargino mass of -200 passes, while 1e-15 is refused.
void require_nonzero(double value, const std::string& name) {
    // A NaN or infinite input would turn every coefficient into NaN.
    if (!std::isfinite(value) || std::fabs(value) < kNearZero)
        throw std::runtime_error(kPrefix + "zero/near-zero " + name);
}

// Covers the database reads alone, not those compute() makes through its view. A singlet input
// found in no block is left out of the list, and compute() throws for it.
std::vector<ParamId> provider_reads() {
    std::vector<ParamId> reads;
    if (!is_active()) return reads;
    auto add = [&](ParameterType type, const char* block, const LhaID& id) {
        reads.emplace_back(type, BlockName(block), id);
    };
    add(ParameterType::BSM, "MASS", 45);
    add(ParameterType::BSM, "MASS", 46);
    // Pairs of NMSSMRUN and EXTPAR indices for lambda, kappa, A_lambda and mu_eff. Only the last,
    // n == 3, may fall back to HMIX, as in the calls in compute().
    const int runs[4][2] = {{1, 61}, {2, 62}, {3, 63}, {5, 65}};
    for (int n = 0; n < 4; ++n) {
        InputSource at{};
        if (find_input(runs[n][0], runs[n][1], n == 3, at)) add(at.type, at.block, LhaID{at.index});
    }
    add(ParameterType::SM, "SMINPUTS", 2);
    add(ParameterType::SM, "SMINPUTS", 4);
    add(ParameterType::SM, "MASS", 25);
    for (long id : {35L, 36L, 2000002L, 1000006L, 2000006L, 1000016L}) add(ParameterType::BSM, "MASS", id);
    add(ParameterType::BSM, "AU", LhaID{1, 1});
    for (const char* block : {"UMIX", "VMIX", "STOPMIX"})
        for (long i = 1; i <= 2; ++i)
            for (long j = 1; j <= 2; ++j) add(ParameterType::BSM, block, LhaID{i, j});
    for (long h = 1; h <= 3; ++h)
        for (long c = 1; c <= 3; ++c) add(ParameterType::BSM, "NMHMIX", LhaID{h, c});
    for (long k = 1; k <= 2; ++k)
        for (long c = 1; c <= 3; ++c) add(ParameterType::BSM, "NMAMIX", LhaID{k, c});
    return reads;
}

// The inputs are read and checked first, then the couplings are defined, and the three sums
// S_even, S_odd and S_3 are formed last. The lambdas capture the local arrays by reference, so
// these must be filled before a lambda is called.
result compute(const ParamSrc& src, int n) {
    using std::numbers::sqrt2;
    using namespace susy_reads;
    // Returns before any other read, so a model without singlet states needs none of the entries
    // below.
    if (!is_active()) return {};

    const double lambda = nmssm_input(1, 61, "lambda", false);
    const double kappa = nmssm_input(2, 62, "kappa", false);
    const double A_lambda = nmssm_input(3, 63, "A_lambda", false);
    const double mu_eff = nmssm_input(5, 65, "lambda*<S> = mu_eff", true);
    require_nonzero(lambda, "lambda");
    // With mu_eff = 200 and lambda = 0.5, s is 400. A zero mu_eff gets through this division but
    // fails the next check, because rho divides by s.
    const double s = mu_eff / lambda;
    require_nonzero(s, "<S>");
    const double G_F = required_value(ParameterType::SM, "SMINPUTS", {2}, "G_F");
    // With G_F = 1.166e-5 this is about 246.
    const double v = std::sqrt((1.0 / sqrt2) / G_F);
    // The two terms can cancel when kappa * s and A_lambda have opposite signs, hence the check on
    // the sum and not on its parts.
    const double D = kappa * s + sqrt2 * A_lambda;
    require_nonzero(D, "sqrt(2) A_lambda + kappa <S>");
    // With kappa = 0.3, s = 400, A_lambda = 200 and v = 246, the bracket is 282.8 - 240 = 42.8, D
    // is 402.8 and rho is about 0.065. It vanishes where sqrt(2) A_lambda equals 2 kappa s.
    const double rho = (sqrt2 * A_lambda - 2.0 * kappa * s) * v / s / D;

    const double M_W = real(src.get_val(ParameterType::SM, "MASS", {24}));
    const double M_Z = required_value(ParameterType::SM, "SMINPUTS", {4}, "M_Z");
    const double M_H = real(src.get_val(ParameterType::BSM, "MASS", {37}));
    const double s4 = real(src.get_val(ParameterType::WILSON, "WPARAM_SI_SM", {4}));
    const double m_b = real(match_sm(src, {5, 1}));
    const double m_t = real(match_sm(src, {6}));
    const double g2 = real(src.get_val(ParameterType::SM, "GAUGE", {2}));
    const double tb = real(src.get_val(ParameterType::BSM, "MINPAR", {3}));
    const double eps = real(epsilon(src, {5}));
    const double m_l = real(src.get_val(ParameterType::WILSON, "WPARAM_SI_SM", {n}));
    const double mu_W = real(src.get_val(ParameterType::WILSON, "EW_SCALE", {1}));
    require_nonzero(M_W, "M_W");
    require_nonzero(M_H, "M_H+");
    require_nonzero(g2, "g2");
    require_nonzero(eps, "epsilon factor");

    const auto bsm_mass = [](long id, const char* name) {
        return required_value(ParameterType::BSM, "MASS", {id}, name);
    };
    // Indices start at 1 to match the block indices; slot 0 stays 0 and is not used. The same
    // holds for the chargino masses and the mixing matrices below.
    std::array<double, 4> m_h{}, m_q{};
    std::array<double, 3> m_a{};
    // The lightest CP-even mass comes from the SM block, the other Higgs masses from the BSM one.
    m_h[1] = required_value(ParameterType::SM, "MASS", {25}, "MASS 25 (h1)");
    m_h[2] = bsm_mass(35, "MASS 35 (h2)");
    m_h[3] = bsm_mass(45, "MASS 45 (h3)");
    m_a[1] = bsm_mass(36, "MASS 36 (a1)");
    m_a[2] = bsm_mass(46, "MASS 46 (a2)");
    m_q[1] = bsm_mass(2000002, "MASS 2000002 (u_R-like squark)");
    m_q[2] = bsm_mass(1000006, "MASS 1000006 (stop 1)");
    m_q[3] = bsm_mass(2000006, "MASS 2000006 (stop 2)");
    const double m_nu = bsm_mass(1000016, "MASS 1000016 (tau sneutrino)");
    const double A_u = required_value(ParameterType::BSM, "AU", {1, 1}, "AU(1,1)");

    std::array<double, 3> m_chi{};
    for (int i = 1; i <= 2; ++i) {
        // The view's index starts at 0, so entry {13, 0} becomes m_chi[1]. The sign is kept, since
        // the ratios in box() depend on it.
        m_chi[i] = real(susy_reads::si_bsm(src, {13, i - 1}));
        require_nonzero(m_chi[i], "chargino mass");
    }
    double U[3][3]{}, V[3][3]{}, R[3][3]{}, Z[4][4]{}, P[3][4]{};
    for (long i = 1; i <= 2; ++i)
        for (long j = 1; j <= 2; ++j) {
            U[i][j] = required_value(ParameterType::BSM, "UMIX", {i, j}, "UMIX");
            V[i][j] = required_value(ParameterType::BSM, "VMIX", {i, j}, "VMIX");
            R[i][j] = required_value(ParameterType::BSM, "STOPMIX", {i, j}, "STOPMIX");
        }
    for (long h = 1; h <= 3; ++h)
        for (long c = 1; c <= 3; ++c) Z[h][c] = required_value(ParameterType::BSM, "NMHMIX", {h, c}, "NMHMIX");
    for (long k = 1; k <= 2; ++k)
        for (long c = 1; c <= 3; ++c) P[k][c] = required_value(ParameterType::BSM, "NMAMIX", {k, c}, "NMAMIX");

    const double beta = std::atan(tb);
    const double sb = std::sin(beta), cb = std::cos(beta);
    // y divides by sb and box() by cb; tan(beta) = 0 is refused here.
    require_nonzero(sb, "sin(beta)");
    require_nonzero(cb, "cos(beta)");
    // For positive tan(beta) this equals v * cos(beta): with v = 246 and tb = 10 it is about 24.5.
    const double v_d = std::sqrt(sb * sb / sqrt2 / G_F) / tb;
    const double y = m_t / sqrt2 / sb / M_W;
    const double z_Z = 0.5 * M_Z / std::sqrt(1.0 - s4) * (1.0 - (4.0 / 3.0) * s4);
    const double z_W = (2.0 / 3.0) * M_W * s4 / (1.0 - s4);
    const double g_H = (M_H / M_W) * (M_H / M_W);
    const double F1 = f30((M_H / m_t) * (M_H / m_t), (M_W / m_t) * (M_W / m_t));
    // The arguments are the reciprocals of those of F1.
    const double F2 = f30((m_t / M_H) * (m_t / M_H), (m_t / M_W) * (m_t / M_W));
    // Prefactor common to the even and odd sums. It grows with the square of tan(beta): at tb = 50
    // it is -625 m_l.
    const double Pi = m_l * (-0.25) * tb * tb;
    // Squared mass ratios with the chargino in the denominator: a squark of 500 and a chargino of
    // 250 give 4. xi(i, i) is 1.
    const auto x = [&](int q, int i) { return (m_q[q] / m_chi[i]) * (m_q[q] / m_chi[i]); };
    const auto xi = [&](int i, int j) { return (m_chi[i] / m_chi[j]) * (m_chi[i] / m_chi[j]); };
    // Not symmetric in the charginos, as i indexes U and j indexes V. That is why box() is handed
    // both orders.
    const auto G = [&](int h, int i, int j) {
        return (g2 / sqrt2) * (Z[h][2] * U[1][i] + Z[h][1] * U[2][i]) * V[2][j] -
               (lambda / sqrt2) * Z[h][3] * U[2][i] * V[2][j];
    };
    // Against G the g2 term changes sign while the lambda term keeps its own.
    const auto Gp = [&](int k, int i, int j) {
        return -(g2 / sqrt2) * (P[k][2] * U[1][i] + P[k][1] * U[2][i]) * V[2][j] -
               (lambda / sqrt2) * P[k][3] * U[2][i] * V[2][j];
    };
    const auto W = [&](int h) { return (lambda / sqrt2) * (Z[h][1] * s + Z[h][3] * v_d) + A_u * Z[h][2]; };
    const auto Wp = [&](int k) { return (lambda / sqrt2) * (P[k][1] * s + P[k][3] * v_d) - P[k][2] * A_u; };
    // Squark 1 is the u_R-like squark, 2 and 3 the stops; pairs of squark 1
    // with a stop have no coupling.
    const auto H = [&](int h, int q, int r) {
        if (q == 1 && r == 1) return Z[h][2] * z_Z;
        if (q == 1 || r == 1) return 0.0;
        // Squarks 2 and 3 map to rows 1 and 2 of STOPMIX.
        const int p = q - 1, pp = r - 1;
        return Z[h][2] * z_Z * R[p][1] * R[pp][1] + Z[h][2] * z_W * R[p][2] * R[pp][2] -
               (m_t / (2.0 * M_W)) * (W(h) * (R[p][1] * R[pp][2] + R[p][2] * R[pp][1]) +
                                      2.0 * m_t * Z[h][2] * (R[p][1] * R[pp][1] + R[p][2] * R[pp][2]));
    };
    const auto A = [&](int k, int q, int r) {
        if (q == 1 || r == 1) return 0.0;
        const int p = q - 1, pp = r - 1;
        // Antisymmetric in the two stops, so it is 0 for q == r: the CP-odd squark loop gets
        // contributions from pairs of different stops alone.
        return Wp(k) * (R[p][2] * R[pp][1] - R[pp][2] * R[p][1]);
    };
    const auto K = [&](int q, int r, int i, int j) {
        // The minus sign sets squark 1 against the stops. For an orthogonal R the sum of K(q, q,
        // i, j) over q is 0, so terms that depend on q through the mass alone cancel when the
        // three squark masses are equal.
        if (q == 1 && r == 1) return -V[1][j] * U[2][i];
        if (q == 1 || r == 1) return 0.0;
        const int p = q - 1, pp = r - 1;
        return U[2][i] * R[pp][1] * (R[p][1] * V[1][j] - y * R[p][2] * V[2][j]);
    };

    double C_even = 0.0;
    for (int h = 1; h <= 3; ++h) {
        require_nonzero(m_h[h], "CP-even Higgs mass");
        // The boson mass cancels in the F2 part, which therefore adds the same amount for each h.
        // The F1 part falls as 1/m_h^2.
        C_even += (Z[h][1] * Z[h][1] * g_H * F1 + F2 * m_t * m_t * m_h[h] * m_h[h] / (M_W * M_W) / (M_H * M_H)) /
                  (m_h[h] * m_h[h]);
    }
    double C_odd = 0.0;
    // Slot 0 is padding: the term linear in P enters for k = 2 but not for k = 1.
    const double c_odd[3] = {0.0, 0.0, 1.0};
    for (int k = 1; k <= 2; ++k) {
        require_nonzero(m_a[k], "CP-odd Higgs mass");
        C_odd += ((c_odd[k] * P[k][1] + P[k][1] * P[k][1] * g_H) * F1 +
                  F2 * m_t * m_t * m_a[k] * m_a[k] / (M_W * M_W) / (M_H * M_H)) /
                 (m_a[k] * m_a[k]);
    }

    // The terms common to both parities; sign_f40 and squark_term differ.
    const auto box = [&](double mass, double Z1, int i, int j, int q, double coupling_ij, double coupling_ji,
                         double sign_f40) {
        // The Kronecker factor limits the f80 term to equal charginos; the other terms also hold
        // for i != j. The last term carries mass^2, which the 1/m_boson^2 in parity_sum cancels.
        const double d = kron(i, j);
        const double mn = (m_nu / m_chi[j]) * (m_nu / m_chi[j]);
        return d * sqrt2 * Z1 * Z1 * m_chi[i] / (M_W * cb) * f80(x(q, i)) -
               (2.0 * sqrt2 * Z1 / g2) * ((m_chi[i] / m_chi[j]) * coupling_ij * f30(x(q, j), xi(i, j)) +
                                          sign_f40 * coupling_ji * f40(x(q, j), xi(i, j))) +
               (mass / m_chi[i]) * (mass / m_chi[i]) *
                   (U[2][i] * V[1][j] * f50(x(q, i), xi(j, i), mn) -
                    (m_chi[j] / m_chi[i]) * U[2][j] * V[1][i] * f60(x(q, i), xi(j, i), mn));
    };
    // One parity's sum over its Higgs bosons, the squarks q, r and the
    // charginos i, j: the box of equal squarks with the bosons' couplings to
    // the charginos, and the squark loop of equal charginos, whose coupling
    // factor (without the squark masses) squark_coupling gives. A term whose
    // Kronecker factors are 0 adds an exact 0 to its sum: its loop functions
    // are not evaluated.
    const auto parity_sum = [&](int bosons, const auto& m_boson, const auto& Z1, const auto& chargino_coupling,
                                double sign_f40, const auto& squark_coupling) {
        double sum = 0.0;
        for (int h = 1; h <= bosons; ++h)
            for (int q = 1; q <= 3; ++q)
                for (int r = 1; r <= 3; ++r)
                    for (int i = 1; i <= 2; ++i)
                        for (int j = 1; j <= 2; ++j) {
                            const double dqr = kron(q, r), dij = kron(i, j);
                            // Of the 36 combinations per boson, 12 have both q != r and i != j and
                            // are skipped, leaving 24.
                            if (dqr == 0.0 && dij == 0.0) continue;
                            const double squark = dij == 0.0 ? 0.0 : squark_coupling(h, q, r, i, dij) /
                                                                     (m_q[r] * m_q[r]) *
                                                                     f30((m_q[q] / m_q[r]) * (m_q[q] / m_q[r]),
                                                                         (m_chi[i] / m_q[r]) * (m_chi[i] / m_q[r]));
                            const double same =
                                dqr == 0.0 ? 0.0
                                           : box(m_boson[h], Z1(h), i, j, q, chargino_coupling(h, i, j),
                                                 chargino_coupling(h, j, i), sign_f40);
                            // box() belongs to equal squarks and the squark loop to equal
                            // charginos, so a term with q == r and i == j takes both.
                            sum += (K(q, r, i, j) / (m_boson[h] * m_boson[h])) * (dqr * same + squark);
                        }
        return sum;
    };
    const double S_even = parity_sum(
        3, m_h, [&](int h) { return Z[h][1]; }, G, 1.0,
        [&](int h, int q, int r, int i, double dij) { return dij * 2.0 * sqrt2 * Z[h][1] * H(h, q, r) * m_chi[i]; });
    // A() leaves out the top mass, so m_t is multiplied in here.
    const double S_odd = parity_sum(
        2, m_a, [&](int k) { return P[k][1]; }, Gp, -1.0,
        [&](int k, int q, int r, int i, double dij) { return -dij * sqrt2 * P[k][1] * A(k, q, r) * m_t * m_chi[i]; });
    // Uses the first CP-odd boson alone, through Gp(1, ...) and rho, and equal squarks alone.
    double S_3 = 0.0;
    for (int q = 1; q <= 3; ++q)
        for (int i = 1; i <= 2; ++i)
            for (int j = 1; j <= 2; ++j)
                S_3 += (tb / sqrt2) * K(q, q, i, j) *
                       (kron(i, j) * rho * std::fabs(m_chi[i] / M_W) * f80(x(q, i)) -
                        std::fabs(m_chi[i] / m_chi[j]) * Gp(1, i, j) * f30(x(q, j), xi(i, j)) +
                        Gp(1, j, i) * f40(x(q, j), xi(i, j)));

    const double cq1 = (-Pi * S_even + C_even * Pi) * m_b / s4 / eps;
    // The relative signs are opposite to CQ1: here S_odd enters with +Pi and C_odd with -Pi, there
    // C_even with +Pi and S_even with -Pi.
    const double cq2_re = (-C_odd * Pi + Pi * S_odd) * m_b / s4 / eps;
    // Present only when the first CP-odd boson is heavier than the matching scale: at mu_W = 160 a
    // mass of 300 gives a term, a mass of 20 gives 0.
    const double cq2_im = m_a[1] > mu_W ? -m_l * rho * 0.5 * m_b / s4 *
                                              (S_3 - tb * lambda * A_lambda / g2 / M_W * F1) / (m_a[1] * m_a[1])
                                        : 0.0;
    TOLVARIN_LOG(INFO, "", "NMSSM scalar matching enabled:", "lambda=", lambda, "kappa=", kappa, "A_lambda=",
                 A_lambda, "mu_eff=", mu_eff, "M_h3=", m_h[3], "M_a2=", m_a[2]);
    return {true, scalar_t(cq1, 0.0), scalar_t(cq2_re, cq2_im)};
}

}  // namespace nmssm_scalar_matching
