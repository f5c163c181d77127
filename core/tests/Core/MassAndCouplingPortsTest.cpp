#include "Core/adapters/QCDProvider.h"
#include "Core/adapters/QEDProvider.h"
#include "ExternalIntegration/MassCalculator.h"

#include "Common/Logger.h"
#include "Core/RunningCouplingsFixture.h"
#include "Core/infrastructure/QCDConstants.h"
#include "ExternalIntegration/MassTestSupport.h"
#include "ExternalIntegration/ThdmCards.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace mass_and_coupling_ports_test {

namespace {

using MT = MassType;
using namespace spectrum_test;

// The two-Higgs-doublet model goes to the built-in calculator, every other
// model to SOFTSUSY (here its stand-in), each writing where it is told.
TEST(SpectrumCalculatorPort, ModelPicksTheCalculator) {
    const fs::path dir = scratch_dir();
    const ScopedEnv env("TOLVARIN_SOFTSUSY", write_stand_in(dir / "softpoint.x").string());
    write_text(dir / "susy.lha", "Block MODSEL\n    1    1\n");
    write_text(dir / "thdm.lha", kGenericCard);
    SpectrumCalculator port;
    for (Model model : {Model::SM, Model::SUSY, Model::MARTY}) {
        const fs::path out = dir / ("out_" + std::to_string(static_cast<int>(model)) + ".lha");
        port.calculate_spectrum(dir / "susy.lha", out, model);
        EXPECT_EQ(slurp(out), kStandInSpectrum) << static_cast<int>(model);
    }
    port.calculate_spectrum(dir / "thdm.lha", dir / "thdm_out.lha", Model::THDM);
    EXPECT_NE(slurp(dir / "thdm_out.lha").find("Block THDM\n"), std::string::npos);
}

// The port checks nothing itself: the calculator's own error arrives
// unchanged, and the completion line is not logged.
TEST(SpectrumCalculatorPort, CalculatorErrorsPassThroughAndNothingIsReportedDone) {
    const fs::path dir = scratch_dir();
    SpectrumCalculator port;
    Logger::getInstance()->setLevel(Logger::DEBUG);
    testing::internal::CaptureStdout();
    expect_error<std::runtime_error>(
        [&] { port.calculate_spectrum(dir / "missing.lha", dir / "out.lha", Model::THDM); },
        "2HDMC input LHA file does not exist: " + (dir / "missing.lha").string());
    const std::string log = testing::internal::GetCapturedStdout();
    Logger::getInstance()->setLevel(Logger::INFO);
    EXPECT_NE(log.find("Starting spectrum calculation..."), std::string::npos) << log;
    EXPECT_EQ(log.find("Spectrum calculation completed successfully"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(dir / "out.lha"));
}

class CouplingPortsTest : public RunningCouplingsFixture {};

// References as in the QCD helper's tests: alpha_s(M_Z) = 0.1180 is the
// input; the three-loop RGE solutions from mpmath at 30 digits
// (alpha_s(4.18) = 0.2243395, mb(M_Z) = 2.865397 with MSbar b threshold);
// mb(mb) = 4.18 is the input at its own scale.
TEST_F(CouplingPortsTest, QcdRequestsFollowTheirScaleAndSchemes) {
    const QCDProvider qcd;
    for (MT b : {MT::POLE, MT::MSBAR}) {
        for (MT t : {MT::POLE, MT::MSBAR}) {
            EXPECT_NEAR(qcd(AlphasConfig(91.1876, b, t)) / 0.1180, 1.0, 1e-4);
        }
    }
    EXPECT_NEAR(qcd(AlphasConfig(4.18, MT::MSBAR, MT::POLE)) / 0.224339516532505456874, 1.0, 3e-3);
    EXPECT_NEAR(qcd(MassConfig(5, 91.1876, MT::MSBAR, MT::POLE)) / 2.86539705519645997077, 1.0, 3e-3);
    EXPECT_EQ(qcd(MassConfig(5, 4.18, MT::POLE, MT::POLE)), 4.18);
    // A changed input is seen at the next request.
    Parameters::GetInstance(ParameterType::SM)->setBlockValue(SMINPUTS, 3, 0.1200);
    EXPECT_NEAR(qcd(AlphasConfig(91.1876, MT::POLE, MT::POLE)) / 0.1200, 1.0, 1e-4);
}

// A mass request handed to the coupling operator is read as its coupling
// part: the quark plays no role.
TEST_F(CouplingPortsTest, MassRequestAskedForTheCouplingIgnoresTheQuark) {
    const QCDProvider qcd;
    const double alpha = qcd(AlphasConfig(2.0, MT::MSBAR, MT::POLE));
    for (int pdg : {1, 5, 6}) {
        const MassConfig request(pdg, 2.0, MT::MSBAR, MT::POLE);
        EXPECT_EQ(qcd(static_cast<const AlphasConfig&>(request)), alpha);
    }
}

// C_F = (Nc^2 - 1) / (2 Nc); beta0 = 11 - 2 nf / 3.
TEST(QcdConstantsPort, OneRecordForEveryProvider) {
    const QCDProvider first;
    const QCDProvider second;
    const QCDConstants* constants = first.get_constants();
    ASSERT_NE(constants, nullptr);
    EXPECT_EQ(second.get_constants(), constants);
    EXPECT_EQ(first.get_constants(), first.get_constants());
    EXPECT_EQ(constants->Nc, 3);
    EXPECT_DOUBLE_EQ(constants->C_F, (3.0 * 3.0 - 1.0) / (2.0 * 3.0));
    for (int nf = 1; nf <= 6; ++nf) {
        EXPECT_NEAR(constants->beta[nf - 1][0], 11.0 - 2.0 * nf / 3.0, 1e-12) << nf;
    }
}

TEST(QedProviderPort, EveryRequestFails) {
    const QEDProvider qed;
    for (double scale : {0.0, 1.0, 4.18, 91.1876}) {
        for (MT scheme : {MT::POLE, MT::MSBAR}) {
            expect_error<std::logic_error>(
                [&] { qed(AlphasConfig(scale, scheme, scheme)); },
                "EWHelper::alpha_em running is not implemented; use the precomputed EW block values");
        }
    }
}

} // namespace

}  // namespace mass_and_coupling_ports_test
