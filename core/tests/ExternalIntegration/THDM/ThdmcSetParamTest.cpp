/*
 * Checks the plain-array function that builds a two-Higgs-doublet point from a basis number, six
 * Standard-Model inputs and ten model parameters. The tests read the fifteen results on success,
 * the 2HDMC.out file written on request, and the return code -1 with zeroed results on refusal.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "ExternalIntegration/MassTestSupport.h"
#include "ExternalIntegration/THDM/thdmc_set_param.h"

namespace thdmc_set_param_test {

namespace {

using namespace spectrum_test;

std::array<double, 6> kSmInputs = {127.934, 1.16637e-5, 0.118, 91.1876, 4.18, 173.0};

TEST(ThdmcSetParam, PhysicalBasisReturnsItsSpectrum) {
    // Nine physical-basis values in the order m_h, m_H, m_A, m_H+, sin(beta-alpha), lambda6,
    // lambda7, m12^2, tan(beta), then the Yukawa type stored as a double.
    std::array<double, 10> params = {125.0, 400.0, 420.0, 440.0, 0.98, 0.0, 0.0, 15000.0, 3.0, 2.0};
    std::array<double, 15> results;
    // The filler -7 exposes any checked slot the call leaves unwritten, including those expected
    // to be 0.
    results.fill(-7.0);
    ASSERT_EQ(thdmc_set_param(2, kSmInputs.data(), params.data(), results.data(), 0), 0);
    EXPECT_NEAR(results[0], 125.0, 1e-6);
    EXPECT_NEAR(results[1], 400.0, 1e-6);
    EXPECT_NEAR(results[2], 420.0, 1e-6);
    // This is alpha = beta - asin(sin(beta-alpha)) = 1.2490 - 1.3705, about -0.1214.
    EXPECT_NEAR(results[3], std::atan(3.0) - std::asin(0.98), 1e-10);
    EXPECT_DOUBLE_EQ(results[4], 3.0);
    EXPECT_EQ(results[5], 2.0);
    for (int i : {6, 7, 8}) EXPECT_TRUE(results[i] == 0.0 || results[i] == 1.0) << i;
    for (int i : {9, 13, 14}) EXPECT_EQ(results[i], 0.0) << i;
    for (int i : {10, 11, 12}) EXPECT_GT(results[i], 0.0) << "total width " << i;
    EXPECT_FALSE(fs::exists("2HDMC.out"));
}

// The Yukawa type is truncated toward zero.
TEST(ThdmcSetParam, WritesTheSpectrumWithoutCouplingBlockOnRequest) {
    const fs::path dir = scratch_dir();
    const fs::path cwd = fs::current_path();
    // The output file goes to the working directory, so the call runs inside a scratch one. The
    // old directory is restored before the first assertion, which could otherwise leave the test
    // early.
    fs::current_path(dir);
    std::array<double, 10> params = {0.5, 0.25, 2.0, -0.5, 0.25, 0.0, 0.0, 40000.0, 2.0, 1.9};
    std::array<double, 15> results{};
    const int rc = thdmc_set_param(1, kSmInputs.data(), params.data(), results.data(), 1);
    fs::current_path(cwd);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(results[5], 1.0);
    const std::string text = slurp(dir / "2HDMC.out");
    EXPECT_EQ(text.find("MGUSER"), std::string::npos);
    EXPECT_NE(text.find("\n   24     1                   # Yukawas Type\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 3), "\n#\n");
}

TEST(ThdmcSetParam, RefusedInputsGiveMinusOneAndZeroResults) {
    std::array<double, 10> good = {0.5, 0.25, 2.0, -0.5, 0.25, 0.0, 0.0, 40000.0, 2.0, 1.0};
    std::array<double, 10> bad_tan_beta = good;
    bad_tan_beta[8] = -1.0;
    struct Case {
        const char* name;
        int basis;
        double* sm;
        double* params;
    };
    const Case cases[] = {
        {"UnknownBasis", 5, kSmInputs.data(), good.data()},
        {"BasisZero", 0, kSmInputs.data(), good.data()},
        {"RefusedByTheSetter", 1, kSmInputs.data(), bad_tan_beta.data()},
        {"NoInputs", 1, nullptr, good.data()},
        {"NoParameters", 1, kSmInputs.data(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<double, 15> results;
        // Non-zero filler proves that a refusal clears the results.
        results.fill(3.0);
        EXPECT_EQ(thdmc_set_param(c.basis, c.sm, c.params, results.data(), 0), -1);
        for (double r : results) EXPECT_EQ(r, 0.0);
    }
    EXPECT_EQ(thdmc_set_param(1, kSmInputs.data(), good.data(), nullptr, 0), -1);
}

}  // namespace

}  // namespace thdmc_set_param_test
