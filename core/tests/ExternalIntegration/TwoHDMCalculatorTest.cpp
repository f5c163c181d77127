/*
 * Runs the calculator on real files in scratch directories and checks both the spectrum it leaves
 * and what stays untouched when it fails. A test usually writes a card, calls calculateSpectrum
 * with string paths, then inspects the directory: successful runs go through is_spectrum, failing
 * ones through expect_error with the exception type and message. The messages separate the stages
 * at which a run can stop: the input, the output directory and the spectrum file. Rewording one in
 * the calculator therefore means updating its test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <string>

#include "ExternalIntegration/MassTestSupport.h"
#include "ExternalIntegration/ThdmCards.h"
#include "ExternalIntegration/TwoHDMCalculator.h"
#include "support/ExpectError.h"

namespace two_hdm_calculator_test {

namespace {

using namespace spectrum_test;

// Recognises a finished spectrum by three markers that must all be present; the numbers in it are
// not compared. The leading newlines tie the DECAY and MGUSER markers to the start of a line, and
// the spacing must match exactly, with two spaces before 37.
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
    // The parent directory must not appear either, which pins the order: the input is checked
    // before any output directory is created.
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
    // The working directory belongs to the whole process, so it is saved here and put back after
    // the run.
    const fs::path cwd = fs::current_path();
    fs::current_path(dir);
    // A bare name has an empty parent path, so there is no directory to create and the file must
    // land next to the card.
    TwoHDMCalculator().calculateSpectrum("in.lha", "bare.lha");
    fs::current_path(cwd);
    EXPECT_TRUE(is_spectrum(dir / "bare.lha"));
}

TEST(TwoHDMCalculator, OutputDirectoryThatCannotBeMadeFails) {
    const fs::path dir = scratch_dir();
    write_text(dir / "in.lha", kGenericCard);
    write_text(dir / "plain-file", "x\n");
    // Provoking the same failure first captures the platform's own error text, so the expected
    // message is not tied to one system's wording. The assertion ends the test if this call
    // unexpectedly succeeds.
    std::error_code expected;
    fs::create_directories(dir / "plain-file/sub", expected);
    ASSERT_TRUE(expected);
    expect_error<std::runtime_error>(
        [&] { TwoHDMCalculator().calculateSpectrum((dir / "in.lha").string(), (dir / "plain-file/sub/o.lha").string()); },
        "Cannot create 2HDMC output directory '" + (dir / "plain-file/sub").string() + "': " + expected.message());
}

// A card that cannot be read stops the run before anything is written: a
// file at the output (another run's spectrum, which another process may be
// reading) stays as it was.
TEST(TwoHDMCalculator, UnreadableCardThrowsAndLeavesTheOutputAlone) {
    const fs::path dir = scratch_dir();
    struct Case {
        const char* name;
        fs::path input;
        std::string card;  // written to input unless empty
        std::string reason;
    };
    // BadNumber spells its value with the letter O in place of a zero. Directory has an empty card
    // because its input is a folder, created before the loop, and must not be written as a file.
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
        // Written afresh for each case, so a case that damaged the output cannot affect the next
        // one.
        write_text(out, "earlier spectrum\n");
        expect_error<std::runtime_error>(
            [&] { TwoHDMCalculator().calculateSpectrum(c.input.string(), out.string()); },
            "Cannot read 2HDMC input LHA file '" + c.input.string() + "': " + c.reason);
        EXPECT_EQ(slurp(out), "earlier spectrum\n");
        // A single entry means only out.lha is there, so the failed run left no temporary file
        // beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(out.parent_path()), fs::directory_iterator()), 1);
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

// The spectrum replaces the output whole: a link someone put at the output
// is replaced, and the file it points at keeps its contents.
TEST(TwoHDMCalculator, LinkAtTheOutputIsReplacedNotWrittenThrough) {
    const fs::path dir = scratch_dir();
    write_text(dir / "in.lha", kPhysicalCard);
    write_text(dir / "victim.txt", "someone else's data\n");
    fs::create_directories(dir / "Spectrum");
    fs::create_symlink(dir / "victim.txt", dir / "Spectrum/out.lha");
    TwoHDMCalculator().calculateSpectrum((dir / "in.lha").string(), (dir / "Spectrum/out.lha").string());
    EXPECT_EQ(slurp(dir / "victim.txt"), "someone else's data\n");
    EXPECT_FALSE(fs::is_symlink(dir / "Spectrum/out.lha"));
    EXPECT_TRUE(is_spectrum(dir / "Spectrum/out.lha"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "Spectrum"), fs::directory_iterator()), 1)
        << "no temporary file is left";
}

TEST(TwoHDMCalculator, SpectrumThatCannotBeWrittenThrows) {
    const fs::path dir = scratch_dir();
    write_text(dir / "in.lha", kGenericCard);
    // The inner directory makes the target non-empty, and its survival below shows that the failed
    // write deleted nothing.
    fs::create_directories(dir / "taken/inside");
    expect_error<std::runtime_error>(
        [&] { TwoHDMCalculator().calculateSpectrum((dir / "in.lha").string(), (dir / "taken").string()); },
        "Cannot write 2HDMC spectrum file '" + (dir / "taken").string() + "': Is a directory");
    EXPECT_TRUE(fs::is_directory(dir / "taken/inside"));
}

}  // namespace

}  // namespace two_hdm_calculator_test
