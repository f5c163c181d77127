/*
 * Drives the calculator factory through its two entry points: createCalculator, which turns a type
 * into a calculator object, and executeCommand, which checks a command name, picks the calculator
 * and has it turn an input card into a spectrum file. The cases write cards into a scratch
 * directory, run a command, then look at the output file, the returned inputs or the exception.
 * Cases that run SOFTSUSY first point TOLVARIN_SOFTSUSY at a small substitute program, whose known
 * text is what they compare with.
 */
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "ExternalIntegration/GeneralCalculatorFactory.h"
#include "ExternalIntegration/SoftSusy/SoftsusyCalculator.h"
#include "ExternalIntegration/TwoHDMCalculator.h"
#include "ExternalIntegration/MassTestSupport.h"
#include "ExternalIntegration/ThdmCards.h"
#include "support/ExpectError.h"

namespace general_calculator_factory_test {

namespace {

using namespace spectrum_test;

// The tests rely on 2 being a value the factory refuses; a calculator type added with that value
// would need another number here.
constexpr auto kInvalidType = static_cast<CalculatorType>(2);

TEST(CalculatorFactory, CreatesTheCalculatorOfEachType) {
    // The cast gives null for an object of another class, so this one check catches both a null
    // result and a wrong calculator.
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
    // Several names differ from the accepted "calculateSpectrum" only by letter case or a trailing
    // blank, so trimming or case folding in the factory would fail here.
    for (const std::string name : {"", "calculatespectrum", "CalculateSpectrum", "calculateSpectrum ", "run"}) {
        // With kInvalidType both arguments are wrong, yet the message about the command is
        // expected, which fixes the order of the two checks.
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
    // The command name is valid, so only the type can fail. Checking the parent directory, not
    // just the file, shows that the refusal comes before any output directory is made.
    EXPECT_FALSE(fs::exists(dir / "out"));
}

// A SUSY initialisation followed by a switch to a two-Higgs-doublet card.
TEST(CalculatorFactory, EachCallRunsTheCalculatorOfItsType) {
    const fs::path dir = scratch_dir();
    const ScopedEnv env("TOLVARIN_SOFTSUSY", write_stand_in(dir / "softpoint.x").string());
    write_text(dir / "susy.lha", "Block MODSEL\n    1    1\n");
    write_text(dir / "thdm.lha", kGenericCard);

    // The test does not create the Spectrum directory itself; the commands have to.
    GeneralCalculatorFactory::executeCommand(CalculatorType::SOFTSUSY, "calculateSpectrum",
                                             (dir / "susy.lha").string(), (dir / "Spectrum/susy.lha").string());
    GeneralCalculatorFactory::executeCommand(CalculatorType::TWOHDM, "calculateSpectrum",
                                             (dir / "thdm.lha").string(), (dir / "Spectrum/thdm.lha").string());

    EXPECT_EQ(slurp(dir / "Spectrum/susy.lha"), kStandInSpectrum);
    EXPECT_NE(slurp(dir / "Spectrum/thdm.lha").find("Block THDM\n"), std::string::npos);
}

// On behalf of the database the two-Higgs-doublet calculator writes its
// spectrum from the database's inputs where the card lacks them (here M_W,
// the light and b masses and the CKM moduli) and tells what the card gave;
// SOFTSUSY reads no such inputs and tells nothing.
TEST(CalculatorFactory, DatabaseInputsReachTheTwoHiggsDoubletSpectrum) {
    const fs::path dir = scratch_dir();
    const ScopedEnv env("TOLVARIN_SOFTSUSY", write_stand_in(dir / "softpoint.x").string());
    write_text(dir / "susy.lha", "Block MODSEL\n    1    1\n");
    // Entry 3 is given by both sources, 0.1175 here and 0.118 in the database, so the checks below
    // can tell that the card wins. Entry 5 comes from the database alone.
    write_text(dir / "thdm.lha", kGenericCard + "Block SMINPUTS\n    3    0.1175\n");
    StandardModelInputs database;
    database.sminputs = {{3, 0.118}, {5, 4.183}};
    database.masses = {{1, 0.006128}, {24, 80.3692}};
    database.ckm = std::array<std::array<double, 3>, 3>{
        {{0.9743, 0.2250, 0.0037}, {0.2249, 0.9735, 0.0418}, {0.0086, 0.0411, 0.9991}}};

    const StandardModelInputs from_susy = GeneralCalculatorFactory::executeCommand(
        CalculatorType::SOFTSUSY, "calculateSpectrum", (dir / "susy.lha").string(),
        (dir / "Spectrum/susy.lha").string(), database);
    EXPECT_TRUE(from_susy.empty());
    EXPECT_EQ(slurp(dir / "Spectrum/susy.lha"), kStandInSpectrum);

    const StandardModelInputs from_card = GeneralCalculatorFactory::executeCommand(
        CalculatorType::TWOHDM, "calculateSpectrum", (dir / "thdm.lha").string(),
        (dir / "Spectrum/thdm.lha").string(), database);
    // The result holds what the card gave, not the merged set: the database's entry 5 is absent.
    EXPECT_EQ(from_card.sminputs, (std::map<int, double>{{3, 0.1175}}));
    EXPECT_TRUE(from_card.masses.empty());
    const std::string spectrum = slurp(dir / "Spectrum/thdm.lha");
    // Matrix indices are printed from one: ckm[0][1] = 0.2250 appears as "1 2".
    for (const char* line : {"    3        1.17500000e-01   # alpha_s(MZ) SM MSbar\n",
                             "     1        6.12800000e-03   # Md\n", "    24        8.03692000e+01   # MW\n",
                             "    1     2        2.25000000e-01   # Vus\n", "    3     3        9.99100000e-01   # Vtb\n"}) {
        EXPECT_NE(spectrum.find(line), std::string::npos) << line;
    }
    // The value is parsed and compared within a relative 1e-5 instead of as text. The assertion
    // must precede substr, since npos + 5 would wrap round to 4 and read from the wrong place.
    const std::size_t at = spectrum.find("    5      ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NEAR(std::stod(spectrum.substr(at + 5, 22)), 4.183, 4.183e-5) << "m_b(m_b) of the database";
}

// Exceptions of a calculator come through unchanged.
TEST(CalculatorFactory, CalculatorErrorsPassThrough) {
    const fs::path dir = scratch_dir();
    expect_error<std::runtime_error>(
        [&] {
            // Type and command are both valid and missing.lha is never written, so the error can
            // only arise once the calculator runs.
            GeneralCalculatorFactory::executeCommand(CalculatorType::TWOHDM, "calculateSpectrum",
                                                     (dir / "missing.lha").string(), (dir / "out.lha").string());
        },
        "2HDMC input LHA file does not exist: " + (dir / "missing.lha").string());
}

}  // namespace

}  // namespace general_calculator_factory_test
