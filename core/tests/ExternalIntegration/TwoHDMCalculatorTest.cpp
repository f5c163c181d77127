#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "ExternalIntegration/SpectrumTestSupport.h"
#include "ExternalIntegration/ThdmCards.h"
#include "ExternalIntegration/TwoHDMCalculator.h"
#include "support/ExpectError.h"

namespace two_hdm_calculator_test {

namespace {

using namespace spectrum_test;

bool is_spectrum(const fs::path& path) {
    const std::string text = slurp(path);
    return text.find("Block THDM\n") != std::string::npos && text.find("\nDECAY  37 ") != std::string::npos &&
           text.find("\nBLOCK MGUSER\n") != std::string::npos;
}

TEST(TwoHDMCalculator, MissingInputCreatesNothing) {
    const fs::path dir = scratch_dir();
    expect_error<std::runtime_error>(
        [&] { TwoHDMCalculator().calculateSpectrum((dir / "absent.lha").string(), (dir / "new/out.lha").string()); },
        "2HDMC input LHA file does not exist: " + (dir / "absent.lha").string());
    EXPECT_FALSE(fs::exists(dir / "new"));
}

TEST(TwoHDMCalculator, CreatesMissingOutputDirectories) {
    const fs::path dir = scratch_dir();
    write_text(dir / "in.lha", kGenericCard);
    TwoHDMCalculator().calculateSpectrum((dir / "in.lha").string(), (dir / "a/b/c/out.lha").string());
    EXPECT_TRUE(is_spectrum(dir / "a/b/c/out.lha"));
}

TEST(TwoHDMCalculator, BareOutputNameLandsInTheWorkingDirectory) {
    const fs::path dir = scratch_dir();
    write_text(dir / "in.lha", kGenericCard);
    const fs::path cwd = fs::current_path();
    fs::current_path(dir);
    TwoHDMCalculator().calculateSpectrum("in.lha", "bare.lha");
    fs::current_path(cwd);
    EXPECT_TRUE(is_spectrum(dir / "bare.lha"));
}

TEST(TwoHDMCalculator, OutputDirectoryThatCannotBeMadeFails) {
    const fs::path dir = scratch_dir();
    write_text(dir / "in.lha", kGenericCard);
    write_text(dir / "plain-file", "x\n");
    std::error_code expected;
    fs::create_directories(dir / "plain-file/sub", expected);
    ASSERT_TRUE(expected);
    expect_error<std::runtime_error>(
        [&] { TwoHDMCalculator().calculateSpectrum((dir / "in.lha").string(), (dir / "plain-file/sub/o.lha").string()); },
        "Cannot create 2HDMC output directory '" + (dir / "plain-file/sub").string() + "': " + expected.message());
}

// A card that cannot be read stops the run, and no spectrum of an earlier
// run stays at the output to be loaded in its place.
TEST(TwoHDMCalculator, UnreadableCardThrowsAndLeavesNoSpectrum) {
    const fs::path dir = scratch_dir();
    struct Case {
        const char* name;
        fs::path input;
        std::string card;  // written to input unless empty
        std::string reason;
    };
    const Case cases[] = {
        {"NotTwoHiggsDoublet", dir / "susy.lha", "Block MODSEL\n    1    1\n",
         "the card does not select the two-Higgs-doublet model (MODSEL entry 0 must be 10)"},
        {"NoBasis", dir / "nobasis.lha", "Block MODSEL\n    0   10\nBlock MINPAR\n    3    2.0\n",
         "the physical basis needs MINPAR 20 (sin(beta-alpha)) and MASS 25, 35, 36 and 37 greater than 0"},
        {"BadNumber", dir / "bad.lha", "Block MODSEL\n    0   10\nBlock SMINPUTS\n    3    O.118\n",
         "SMINPUTS entry 3 holds 'O.118', which is not a number"},
        {"Directory", dir / "cards", "", "Is a directory"},
    };
    fs::create_directory(dir / "cards");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.card.empty()) write_text(c.input, c.card);
        const fs::path out = dir / "Spectrum/out.lha";
        write_text(out, "stale spectrum\n");
        expect_error<std::runtime_error>(
            [&] { TwoHDMCalculator().calculateSpectrum(c.input.string(), out.string()); },
            "Cannot read 2HDMC input LHA file '" + c.input.string() + "': " + c.reason);
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST(TwoHDMCalculator, ReplacesAnEarlierSpectrum) {
    const fs::path dir = scratch_dir();
    write_text(dir / "in.lha", kPhysicalCard);
    write_text(dir / "out.lha", "stale spectrum\n");
    TwoHDMCalculator().calculateSpectrum((dir / "in.lha").string(), (dir / "out.lha").string());
    EXPECT_TRUE(is_spectrum(dir / "out.lha"));
    EXPECT_EQ(slurp(dir / "out.lha").find("stale"), std::string::npos);
}

TEST(TwoHDMCalculator, SpectrumThatCannotBeWrittenThrows) {
    const fs::path dir = scratch_dir();
    write_text(dir / "in.lha", kGenericCard);
    fs::create_directories(dir / "taken/inside");
    expect_error<std::runtime_error>(
        [&] { TwoHDMCalculator().calculateSpectrum((dir / "in.lha").string(), (dir / "taken").string()); },
        "Cannot write 2HDMC spectrum file '" + (dir / "taken").string() + "': Is a directory");
    EXPECT_TRUE(fs::is_directory(dir / "taken/inside"));
}

}  // namespace

}  // namespace two_hdm_calculator_test
