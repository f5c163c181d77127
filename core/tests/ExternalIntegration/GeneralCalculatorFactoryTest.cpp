#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "ExternalIntegration/GeneralCalculatorFactory.h"
#include "ExternalIntegration/SoftSusy/SoftsusyCalculator.h"
#include "ExternalIntegration/TwoHDMCalculator.h"
#include "ExternalIntegration/SpectrumTestSupport.h"
#include "ExternalIntegration/ThdmCards.h"
#include "support/ExpectError.h"

namespace general_calculator_factory_test {

namespace {

using namespace spectrum_test;

constexpr auto kInvalidType = static_cast<CalculatorType>(2);

TEST(CalculatorFactory, CreatesTheCalculatorOfEachType) {
    EXPECT_NE(std::dynamic_pointer_cast<SoftsusyCalculator>(
                  GeneralCalculatorFactory::createCalculator(CalculatorType::SOFTSUSY)),
              nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<TwoHDMCalculator>(
                  GeneralCalculatorFactory::createCalculator(CalculatorType::TWOHDM)),
              nullptr);
    expect_error<std::invalid_argument>([] { GeneralCalculatorFactory::createCalculator(kInvalidType); },
                                        "Invalid Calculator Type");
}

// The command name is matched byte for byte, and before the type is looked at.
TEST(CalculatorFactory, UnknownCommandIsRefusedWhateverTheType) {
    const fs::path dir = scratch_dir();
    write_text(dir / "in.lha", kGenericCard);
    for (const std::string name : {"", "calculatespectrum", "CalculateSpectrum", "calculateSpectrum ", "run"}) {
        for (const CalculatorType type : {CalculatorType::TWOHDM, kInvalidType}) {
            expect_error<std::invalid_argument>(
                [&] {
                    GeneralCalculatorFactory::executeCommand(type, name, (dir / "in.lha").string(),
                                                             (dir / "out.lha").string());
                },
                "Calculator command '" + name + "' is not recognized.");
        }
    }
    EXPECT_FALSE(fs::exists(dir / "out.lha"));
}

TEST(CalculatorFactory, InvalidTypeWritesNothing) {
    const fs::path dir = scratch_dir();
    write_text(dir / "in.lha", kGenericCard);
    expect_error<std::invalid_argument>(
        [&] {
            GeneralCalculatorFactory::executeCommand(kInvalidType, "calculateSpectrum", (dir / "in.lha").string(),
                                                     (dir / "out/out.lha").string());
        },
        "Invalid Calculator Type");
    EXPECT_FALSE(fs::exists(dir / "out"));
}

// A SUSY initialisation followed by a switch to a two-Higgs-doublet card.
TEST(CalculatorFactory, EachCallRunsTheCalculatorOfItsType) {
    const fs::path dir = scratch_dir();
    const ScopedEnv env("TOLVARIN_SOFTSUSY", write_stand_in(dir / "softpoint.x").string());
    write_text(dir / "susy.lha", "Block MODSEL\n    1    1\n");
    write_text(dir / "thdm.lha", kGenericCard);

    GeneralCalculatorFactory::executeCommand(CalculatorType::SOFTSUSY, "calculateSpectrum",
                                             (dir / "susy.lha").string(), (dir / "Spectrum/susy.lha").string());
    GeneralCalculatorFactory::executeCommand(CalculatorType::TWOHDM, "calculateSpectrum",
                                             (dir / "thdm.lha").string(), (dir / "Spectrum/thdm.lha").string());

    EXPECT_EQ(slurp(dir / "Spectrum/susy.lha"), kStandInSpectrum);
    EXPECT_NE(slurp(dir / "Spectrum/thdm.lha").find("Block THDM\n"), std::string::npos);
}

// Exceptions of a calculator come through unchanged.
TEST(CalculatorFactory, CalculatorErrorsPassThrough) {
    const fs::path dir = scratch_dir();
    expect_error<std::runtime_error>(
        [&] {
            GeneralCalculatorFactory::executeCommand(CalculatorType::TWOHDM, "calculateSpectrum",
                                                     (dir / "missing.lha").string(), (dir / "out.lha").string());
        },
        "2HDMC input LHA file does not exist: " + (dir / "missing.lha").string());
}

}  // namespace

}  // namespace general_calculator_factory_test
