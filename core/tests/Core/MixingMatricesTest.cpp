#include "Core/domain/MixingMatrices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace mixing_matrices_test {

namespace {

using MixingMatrices::Matrix3;
using complex = std::complex<double>;

complex at(const Matrix3& v, int i, int j) { return complex(v[i][j]); }

// V V^dagger - 1, largest modulus of its entries.
double unitarity_defect(const Matrix3& v) {
    double worst = 0.0;
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) {
            complex sum = 0.0;
            for (int j = 0; j < 3; ++j) {
                sum += at(v, i, j) * std::conj(at(v, k, j));
            }
            worst = std::max(worst, std::abs(sum - (i == k ? 1.0 : 0.0)));
        }
    }
    return worst;
}

struct Wolfenstein {
    double lambda, A, rhobar, etabar;
};

// CKM at two input points, each reference matrix computed with mpmath at 50
// digits as the product R23 * U13(delta) * R12 of the three rotations (angles
// from the same exact Wolfenstein relations), a different route from the
// closed-form entries under test. The first point is the PDG 2024 global fit
// (R.L. Workman et al., Review of Particle Physics, CKM review 2024):
// lambda = 0.22501, A = 0.826, rho-bar = 0.1591, eta-bar = 0.3523.
struct CkmReference {
    Wolfenstein in;
    complex v[3][3];
    double abs_vub, abs_vcb, jarlskog;
};

const std::vector<CkmReference> kCkmReferences = {
    {{0.22501, 0.826, 0.1591, 0.3523},
     {{{0.97434967253469817515, 0.0}, {0.22500843389008947314, 0.0},
       {0.0015335054237232732695, -0.003401274903779304545}},
      {{-0.22487563941189378467, -0.00013859363567659054947},
       {0.9734896205225334126, -0.000032005693427903041988}, {0.04181967600813705625, 0.0}},
      {{0.0079170370515340859393, -0.0033111548962773932417},
       {-0.041092307031791743043, -0.0007646513347109950384}, {0.99911820841616072425, 0.0}}},
     0.0037309931460225993402, 0.04181967600813705625, 0.000031157238472171152683},
    {{0.225, 0.826, 0.159, 0.348},
     {{{0.97435212169727294455, 0.0}, {0.22499846626868697298, 0.0},
       {0.0015323834028602591404, -0.0033593037772405273977}},
      {{-0.22486563204363395333, -0.00013687157268311746599},
       {0.97349209183619576321, -0.000031606534479382696527}, {0.041815964956035472756, 0.0}},
      {{0.0079168710322583043706, -0.0032703040945479729487},
       {-0.041088514331340433618, -0.00075518222736945512269}, {0.99911850746247037439, 0.0}}},
     0.0036923056158915207247, 0.041815964956035472756, 0.000030768747578799147973},
};

TEST(CkmFromWolfenstein, MatchesTheRotationProductAtHighPrecision) {
    for (const CkmReference& ref : kCkmReferences) {
        const Matrix3 v = MixingMatrices::ckm_from_wolfenstein(ref.in.lambda, ref.in.A, ref.in.rhobar,
                                                               ref.in.etabar);
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                SCOPED_TRACE(testing::Message() << "V[" << i << "][" << j << "]");
                EXPECT_NEAR(at(v, i, j).real(), ref.v[i][j].real(), 1e-15);
                EXPECT_NEAR(at(v, i, j).imag(), ref.v[i][j].imag(), 1e-15);
            }
        }
        EXPECT_NEAR(std::abs(at(v, 0, 2)), ref.abs_vub, 1e-16);
        EXPECT_NEAR(std::abs(at(v, 1, 2)), ref.abs_vcb, 1e-16);
        // The Jarlskog invariant two ways: Im(V_us V_cb V_ub* V_cs*) against
        // the reference, and c12 c23 c13^2 s12 s23 s13 sin(delta) from the
        // angles read back off the matrix.
        const double j_quartet = std::imag(at(v, 0, 1) * at(v, 1, 2) * std::conj(at(v, 0, 2)) *
                                           std::conj(at(v, 1, 1)));
        EXPECT_NEAR(j_quartet, ref.jarlskog, 1e-18);
        const double s13 = std::abs(at(v, 0, 2));
        const double c13 = std::sqrt(1.0 - s13 * s13);
        const double s12 = std::abs(at(v, 0, 1)) / c13;
        const double s23 = std::abs(at(v, 1, 2)) / c13;
        const double sin_delta = std::sin(-std::arg(at(v, 0, 2)));  // V_ub = s13 e^{-i delta}
        const double j_angles = std::sqrt(1 - s12 * s12) * std::sqrt(1 - s23 * s23) * c13 * c13 *
                                s12 * s23 * s13 * sin_delta;
        EXPECT_NEAR(j_angles, ref.jarlskog, 1e-18);
    }
}

// Properties that hold for any input: unitarity, real entries where the
// standard parametrisation has them, and the defining Wolfenstein relations
// lambda = |V_us| / sqrt(|V_ud|^2 + |V_us|^2), A lambda^2 = lambda |V_cb / V_us|,
// rho-bar + i eta-bar = -V_ud V_ub* / (V_cd V_cb*), recovered from the matrix.
TEST(CkmFromWolfenstein, IsUnitaryAndReturnsItsWolfensteinParameters) {
    const std::vector<Wolfenstein> inputs = {
        {0.22501, 0.826, 0.1591, 0.3523}, {0.225, 0.826, 0.159, 0.348}, {0.3, 1.2, -0.4, 0.9},
        {0.1, 0.5, 0.2, -0.3},            {0.22501, 0.826, 0.0, 0.3523}, {0.22501, 0.826, 0.1591, 0.0},
    };
    for (const Wolfenstein& w : inputs) {
        SCOPED_TRACE(testing::Message() << w.lambda << " " << w.A << " " << w.rhobar << " " << w.etabar);
        const Matrix3 v = MixingMatrices::ckm_from_wolfenstein(w.lambda, w.A, w.rhobar, w.etabar);
        EXPECT_LT(unitarity_defect(v), 1e-12);
        for (auto [i, j] : {std::pair{0, 0}, {0, 1}, {1, 2}, {2, 2}}) {
            EXPECT_EQ(at(v, i, j).imag(), 0.0);
        }
        const double vud = std::abs(at(v, 0, 0));
        const double vus = std::abs(at(v, 0, 1));
        const double lambda = vus / std::hypot(vud, vus);
        EXPECT_NEAR(lambda, w.lambda, 1e-14);
        EXPECT_NEAR(lambda * std::abs(at(v, 1, 2)) / vus, w.A * w.lambda * w.lambda, 1e-14);
        const complex rho_eta =
            -at(v, 0, 0) * std::conj(at(v, 0, 2)) / (at(v, 1, 0) * std::conj(at(v, 1, 2)));
        EXPECT_NEAR(rho_eta.real(), w.rhobar, 1e-12);
        EXPECT_NEAR(rho_eta.imag(), w.etabar, 1e-12);
    }
}

// Without a 1-3 mixing the CP phase has no meaning; the matrix must still be
// a number everywhere and unitary (the phase is taken as 0).
TEST(CkmFromWolfenstein, VanishingS13GivesAFiniteRealMatrix) {
    const std::vector<Wolfenstein> inputs = {
        {0.22501, 0.826, 0.0, 0.0}, {0.0, 0.826, 0.1591, 0.3523}, {0.22501, 0.0, 0.1591, 0.3523}};
    for (const Wolfenstein& w : inputs) {
        SCOPED_TRACE(testing::Message() << w.lambda << " " << w.A << " " << w.rhobar << " " << w.etabar);
        const Matrix3 v = MixingMatrices::ckm_from_wolfenstein(w.lambda, w.A, w.rhobar, w.etabar);
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                EXPECT_TRUE(std::isfinite(at(v, i, j).real()) && std::isfinite(at(v, i, j).imag()));
                EXPECT_EQ(at(v, i, j).imag(), 0.0);
            }
        }
        EXPECT_EQ(at(v, 0, 2), complex(0.0, 0.0));
        EXPECT_LT(unitarity_defect(v), 1e-12);
    }
    // lambda = 0 decouples the first generation entirely.
    const Matrix3 v = MixingMatrices::ckm_from_wolfenstein(0.0, 0.826, 0.1591, 0.3523);
    EXPECT_EQ(at(v, 0, 0), complex(1.0, 0.0));
    EXPECT_EQ(at(v, 1, 0), complex(0.0, 0.0));
}

TEST(PmnsFromAngles, MatchesTheRotationProductWithMajoranaPhases) {
    // mpmath, 50 digits: R23 * U13(delta) * R12 * diag(e^{i a1}, e^{i a2}, 1)
    // at theta12 = 0.5836, theta23 = 0.8587, theta13 = 0.1496, delta = 3.40,
    // alpha1 = 0.3, alpha2 = 1.1 (angles near the NuFIT 5.2 (2022) normal-ordering fit).
    const complex ref[3][3] = {
        {{0.78830909101819423211, 0.24385257774873932162},
         {0.24715411549558569811, 0.48559843524870080093},
         {-0.14409412799359199555, 0.038086513344460329878}},
        {{-0.26412615221677897021, -0.056519756741214221008},
         {0.2604377224432429095, 0.54672193161674191683}, {0.74853871979404500198, 0.0}},
        {{0.46742098821736894756, 0.16632862029829538848},
         {-0.2752243275294517117, -0.51051728142287607914}, {0.64612389272346271439, 0.0}}};
    const Matrix3 u = MixingMatrices::pmns_from_angles(0.5836, 0.8587, 0.1496, 3.40, 0.3, 1.1);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            SCOPED_TRACE(testing::Message() << "U[" << i << "][" << j << "]");
            EXPECT_NEAR(at(u, i, j).real(), ref[i][j].real(), 1e-15);
            EXPECT_NEAR(at(u, i, j).imag(), ref[i][j].imag(), 1e-15);
        }
    }
    EXPECT_LT(unitarity_defect(u), 1e-12);
}

TEST(PmnsFromAngles, ZeroAnglesGiveTheIdentityAndAlphaOneFlipsTheFirstColumn) {
    const Matrix3 identity = MixingMatrices::pmns_from_angles(0, 0, 0, 0, 0, 0);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(at(identity, i, j), complex(i == j ? 1.0 : 0.0, 0.0));
        }
    }
    const Matrix3 plain = MixingMatrices::pmns_from_angles(0.5836, 0.8587, 0.1496, 3.40, 0.0, 0.0);
    const Matrix3 flipped =
        MixingMatrices::pmns_from_angles(0.5836, 0.8587, 0.1496, 3.40, std::numbers::pi, 0.0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(std::abs(at(flipped, i, 0) + at(plain, i, 0)), 0.0, 1e-15);
        EXPECT_EQ(at(flipped, i, 1), at(plain, i, 1));
        EXPECT_EQ(at(flipped, i, 2), at(plain, i, 2));
    }
    // Cosines are never negative: an angle beyond pi/2 only changes the sines.
    const Matrix3 wide = MixingMatrices::pmns_from_angles(2.0, 0.0, 0.0, 0.0, 0.0, 0.0);
    EXPECT_NEAR(at(wide, 0, 0).real(), std::abs(std::cos(2.0)), 1e-15);
    EXPECT_NEAR(at(wide, 0, 1).real(), std::sin(2.0), 1e-15);
}

TEST(UpwardScaleVariation, OnlyRaisesTheScale) {
    struct Case {
        double scale, p, expected;
    };
    // m_W = 80.4 GeV: one step up doubles it, zero or negative steps keep it.
    const std::vector<Case> cases = {
        {80.4, 1.0, 160.8}, {80.4, -1.0, 80.4}, {80.4, 0.0, 80.4}, {4.8, 0.5, 4.8 * std::sqrt(2.0)},
        {4.8, 2.0, 19.2},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(MixingMatrices::upward_scale_variation(c.scale, c.p), c.expected);
    }
}

}  // namespace

}  // namespace mixing_matrices_test
