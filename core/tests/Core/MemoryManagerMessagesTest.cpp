#include "Core/MemoryManagerFixture.h"

#include "Common/Logger.h"
#include "Core/domain/ParameterBlockRepartition.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace memory_manager_messages_test {

namespace {

namespace fs = std::filesystem;

// Captures what the logger writes to the terminal at `level` and above while
// `call` runs; the logger goes back to its default level (INFO) afterwards.
template <class Call>
std::string terminal_output(Logger::LogLevel level, Call call) {
    Logger::getInstance()->setLevel(level);
    testing::internal::CaptureStdout();
    try {
        call();
    } catch (...) {
        testing::internal::GetCapturedStdout();
        Logger::getInstance()->setLevel(Logger::INFO);
        throw;
    }
    Logger::getInstance()->setLevel(Logger::INFO);
    return testing::internal::GetCapturedStdout();
}

// Each line that holds `text` after the level tag "[LEVEL] ".
bool logged(const std::string& output, const std::string& level, const std::string& text) {
    return output.find("[" + level + "] " + text + "\n") != std::string::npos;
}

// The stages report themselves in the order they run, each with its own
// line; the card's resolved path is shown quoted.
TEST_F(MemoryManagerFixture, StartUpReportsEachStageInOrder) {
    const std::string output = terminal_output(Logger::VERBOSE, [&] { init(); });
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"VERBOSE", "Default cache stored"},
        {"VERBOSE", "Default param correlations loaded"},
        {"VERBOSE", "Default observable correlations loaded"},
        {"VERBOSE", "Default files loaded"},
        {"VERBOSE", "User input files loaded"},
        {"DEBUG", "LHA File path: \"" + (assets.root / "cards/a.slha").string() + "\""},
        {"VERBOSE", "LHA file loaded"},
        {"DEBUG", "Tolvarin successfully initialized !"},
    };
    std::size_t from = 0;
    for (const auto& [level, text] : expected) {
        const std::size_t at = output.find("[" + level + "] " + text + "\n", from);
        ASSERT_NE(at, std::string::npos) << level << " " << text << " after position " << from << "\n" << output;
        from = at + 1;
    }
}

// A user block that no stage before holds and no parameter type reads (a
// misspelt name) is merged all the same, but the user is told: a warning
// naming the block and the file. Blocks the defaults hold, or that a
// parameter type reads, pass without a word.
TEST_F(MemoryManagerFixture, UnknownUserBlockIsNamedWithItsFile) {
    const auto sm = assets.write("input_files/parameters/sm.yaml",
                                 std::string(kUserSm) + "SMINPUT:\n  3:\n    central_value: 0.1179\n"
                                                        "FPARAM:\n  1_2:\n    central_value: 0.5\n");
    const std::string output = terminal_output(Logger::WARN, [&] { init(); });
    EXPECT_TRUE(logged(output, "WARN",
                       "Unknown block SMINPUT in \"" + sm.string() +
                           "\" - no parameter reads it, so its entries change nothing."))
        << output;
    EXPECT_EQ(output.find("Unknown block MGUSER"), std::string::npos) << output;
    EXPECT_EQ(output.find("Unknown block FPARAM"), std::string::npos) << output;
    EXPECT_DOUBLE_EQ(value("SMINPUTS", 3), 0.1180) << "the default stays in force";
}

// A typo in a user value stops start-up, naming the file, block, entry and
// text, instead of leaving the default in force.
TEST_F(MemoryManagerFixture, TextValueInAUserFileStopsTheStartUp) {
    const auto sm = assets.write("input_files/parameters/sm.yaml",
                                 std::string(kUserSm) + "SMINPUTS:\n  3:\n    central_value: 0.1185x\n");
    MemoryManager* memory = create();
    expect_error<std::invalid_argument>(
        [&] { memory->init("cards/a.slha", {}); },
        "Expected a number for central_value of entry 3 in block SMINPUTS of file \"" + sm.string() +
            "\", line 12, but found the text '0.1185x'.");
    EXPECT_FALSE(memory->is_ready());
}

// A two-Higgs-doublet card (MODSEL 10) initialised as a Standard-Model one
// is read, and the user is told that its model's inputs go unused; a card
// that selects the Standard Model passes without that warning, and so does
// the two-Higgs-doublet card initialised as such.
TEST_F(MemoryManagerFixture, ACardOfAnotherModelIsNamedWhenInitialisedAsTheStandardModel) {
    assets.write("cards/thdm.slha", std::string("BLOCK MODSEL\n    0   10\n") + kCardA);
    assets.write("cards/sm.slha", std::string("BLOCK MODSEL\n    1   0\n") + kCardA);
    const std::string warning = "thdm.slha\" selects the two-Higgs-doublet model (MODSEL 0 = 10), but the library was "
                                "initialised with the model SM: the card's two-Higgs-doublet inputs are not used. "
                                "Initialise with the model THDM to use them.\n";
    const std::string as_sm = terminal_output(Logger::WARN, [&] { init("cards/thdm.slha"); });
    EXPECT_NE(as_sm.find("[WARN] The card \""), std::string::npos) << as_sm;
    EXPECT_NE(as_sm.find(warning), std::string::npos) << as_sm;
    const std::string sm_card = terminal_output(Logger::WARN, [&] { init("cards/sm.slha"); });
    EXPECT_EQ(sm_card.find("selects the two-Higgs-doublet model"), std::string::npos) << sm_card;
}

// A SUSY card that is not yet a spectrum, without a calculator: a warning,
// and the card itself is read.
TEST_F(MemoryManagerFixture, MissingCalculatorWarnsAndReadsTheCard) {
    MemoryManager* memory = create(false);
    TolvarinConfig susy;
    susy.model = Model::SUSY;
    susy.flags[ExternalFlag::IS_LHA_SPECTRUM] = false;
    const std::string output = terminal_output(Logger::WARN, [&] { memory->init("cards/a.slha", susy); });
    EXPECT_TRUE(logged(output, "WARN", "MemoryManager No ISpectrumCalculator provided, skipping spectrum calculation."))
        << output;
    EXPECT_TRUE(memory->is_ready());
    EXPECT_DOUBLE_EQ(value("MGUSER", 6), 6.0);
}

// A spectrum cache directory that cannot be made (a plain file stands in its
// path) fails naming the directory and the system's reason; the calculator
// is never run and the database stays not ready.
TEST_F(MemoryManagerFixture, UnusableSpectrumDirectoryFailsBeforeTheCalculation) {
    assets.write("blocked", "a plain file where a directory should be\n");
    const fs::path directory = assets.root / "blocked" / "spectra";
    auto loader = std::make_shared<ParamBlockLoader>();
    MemoryManager* memory = MemoryManager::Create(
        loader, std::make_shared<CorrelationLoader<ParamId>>(), std::make_shared<CorrelationLoader<ExperimentObs>>(),
        spectrum,
        std::make_shared<OverridePathsProvider>(
            std::map<APIPath, fs::path>{{APIPath::ASSETS_ROOT, assets.root}, {APIPath::SPECTRUM_DIR, directory}}),
        loader);
    TolvarinConfig thdm;
    thdm.model = Model::THDM;
    thdm.flags[ExternalFlag::IS_LHA_SPECTRUM] = false;
    const std::string reason = std::make_error_code(std::errc::not_a_directory).message();
    expect_error<std::runtime_error>([&] { memory->init("cards/a.slha", thdm); },
                                     "Cannot create spectrum cache directory: \"" + directory.string() + "\" " +
                                         reason);
    EXPECT_TRUE(spectrum->calls.empty());
    EXPECT_FALSE(memory->is_ready());
}

// A prototype registered after init only warns; the database keeps what it
// read until the next switch, which reads the block with the new shape and
// serves BSM, the type the block now belongs to.
TEST_F(MemoryManagerFixture, LatePrototypeAppliesFromTheNextSwitch) {
    assets.write("cards/extra.slha", "BLOCK MGUSER\n    7 7.0\nBLOCK EXTRA\n    1 2 0.25\n");
    MemoryManager* memory = init();
    const auto cache = memory->get_input_cache();
    const std::string output = terminal_output(Logger::WARN, [&] {
        memory->add_lha_prototype(BlockName("EXTRA"), 3, 2, -1, -1, -1, false);
    });
    EXPECT_TRUE(logged(output, "WARN",
                       "MemoryManager add_lha_prototype called after init; it will only affect future LHA reloads."))
        << output;
    EXPECT_TRUE(ParameterBlockRepartition::is_custom_bsm_block(BlockName("EXTRA")));
    EXPECT_EQ(memory->get_input_cache(), cache);
    EXPECT_FALSE(cache->contains(BlockName("EXTRA")));
    EXPECT_EQ(memory->get_parameter_types().size(), 6u) << "the served types change at the next switch";

    memory->switch_lha("cards/extra.slha", TolvarinConfig{});
    EXPECT_DOUBLE_EQ(value("EXTRA", LhaID({1, 2})), 0.25);
    ASSERT_EQ(memory->get_parameter_types().size(), 7u);
    EXPECT_EQ(memory->get_parameter_types().back(), ParameterType::BSM);
}

// A switch goes back to the user stage as it was read at init: a user file
// edited since is not read again (entry 2 keeps the SM file's old 2.0) until
// the user input is reloaded.
TEST_F(MemoryManagerFixture, SwitchKeepsTheUserStageAsReadAtInit) {
    MemoryManager* memory = init();
    assets.write("input_files/parameters/sm.yaml", "MGUSER:\n  2:\n    central_value: 20.0\n");
    memory->switch_lha("cards/b.slha", TolvarinConfig{});
    EXPECT_DOUBLE_EQ(value("MGUSER", 2), 2.0);
    EXPECT_DOUBLE_EQ(value("MGUSER", 7), 7.0);
    memory->reload_user_input(TolvarinConfig{});
    EXPECT_DOUBLE_EQ(value("MGUSER", 2), 20.0);
    EXPECT_DOUBLE_EQ(value("MGUSER", 7), 7.0) << "the reload reads the card of the last switch";
    EXPECT_EQ(memory->get_memento().size(), 3u);
}

// Wilson coefficients given as input hold at the scale of their BLOCK line,
// which becomes the matching scale: a header without a positive "Q=" value
// stops the start-up naming the block, the file and the line. Without the
// flag the block is not used and its scale not checked.
TEST_F(MemoryManagerFixture, WilsonInputWithoutAPositiveScaleNamesItsBlockLine) {
    TolvarinConfig with_input;
    with_input.flags[ExternalFlag::HAS_WILSON_INPUT] = true;
    struct Case {
        const char* header;
        const char* scale;  // as the message shows it
    };
    for (const Case& c : std::vector<Case>{{"BLOCK FWCOEF", "-1"},
                                           {"BLOCK FWCOEF Q=160", "-1"},  // one word: no scale marker
                                           {"BLOCK FWCOEF Q= abc", "-1"},
                                           {"Block fwcoef Q= 0", "0"},
                                           {"BLOCK FWCOEF Q= -91.2", "-91.2"}}) {
        MemoryManagerTestAccess::reset();
        const auto card = assets.write("cards/wilson.flha", std::string(kCardA) + c.header +
                                                                "\n 0305 4422 00 0 -0.19\n");
        expect_error<std::invalid_argument>(
            [&] { init("cards/wilson.flha", with_input); },
            "Block FWCOEF at line 4 of " + card.string() + " gives the Wilson coefficients at the scale " + c.scale +
                ": write \"Q=\" and their positive scale in GeV on its BLOCK line.");
        MemoryManagerTestAccess::reset();
        EXPECT_NO_THROW(init("cards/wilson.flha")) << c.header;
    }
    MemoryManagerTestAccess::reset();
    assets.write("cards/wilson.flha", std::string(kCardA) + "BLOCK FWCOEF Q= 160\n 0305 4422 00 0 -0.19\n");
    EXPECT_NO_THROW(init("cards/wilson.flha", with_input));
}

// The scale of the coefficients becomes the scale at which the Standard
// Model is matched, which holds only from the electroweak scale up:
// coefficients quoted at the b scale, or at a scale no field theory reaches,
// are refused naming the block, its line, the scale and that it is the
// matching scale. The ends of the range are accepted; above 2 m_t the card
// is read with a warning.
TEST_F(MemoryManagerFixture, WilsonInputFarFromTheElectroweakScaleIsRefusedAsMatchingScale) {
    TolvarinConfig with_input;
    with_input.flags[ExternalFlag::HAS_WILSON_INPUT] = true;
    for (const char* scale : {"4.8", "10", "39.9", "1.3e+19", "1e+300", "1e-300"}) {
        MemoryManagerTestAccess::reset();
        const auto card = assets.write("cards/wilson.flha", std::string(kCardA) + "BLOCK FWCOEF Q= " + scale +
                                                                "\n 03051313 4137 00 1 0.5\n");
        expect_error<std::invalid_argument>(
            [&] { init("cards/wilson.flha", with_input); },
            "Block FWCOEF at line 4 of " + card.string() + " gives the Wilson coefficients at the scale " + scale +
                " GeV, which becomes the matching scale, where the Standard-Model part of every coefficient is "
                "computed: it must lie between 40 GeV (M_W/2) and the Planck mass, 1.22e+19 GeV, or the Standard "
                "Model itself comes out wrong. Give the coefficients at the electroweak scale, for instance "
                "Q= 80.3692 (M_W) or Q= 160.");
    }
    for (const char* scale : {"40", "80.3692", "350", "1000", "1.2e+19"}) {
        MemoryManagerTestAccess::reset();
        assets.write("cards/wilson.flha",
                     std::string(kCardA) + "BLOCK FWCOEF Q= " + scale + "\n 03051313 4137 00 1 0.5\n");
        EXPECT_NO_THROW(init("cards/wilson.flha", with_input)) << scale;
    }
}

// A block with its scale but no row says it is empty, not that "Q=" is
// missing; imaginary parts given at another scale than their real parts
// would be matched at the wrong one.
TEST_F(MemoryManagerFixture, AnEmptyOrSplitWilsonInputIsRefusedForWhatItIs) {
    TolvarinConfig with_input;
    with_input.flags[ExternalFlag::HAS_WILSON_INPUT] = true;
    auto card = assets.write("cards/wilson.flha", std::string(kCardA) + "BLOCK FWCOEF Q= 80.3692\n");
    expect_error<std::invalid_argument>(
        [&] { init("cards/wilson.flha", with_input); },
        "Block FWCOEF at line 4 of " + card.string() +
            " is empty: it gives no Wilson coefficient. Write its rows (operator code, coefficient code, order, "
            "contribution, value) below the BLOCK line, or leave HAS_WILSON_INPUT unset to compute every "
            "coefficient.");
    MemoryManagerTestAccess::reset();
    card = assets.write("cards/wilson.flha", std::string(kCardA) +
                                                 "BLOCK FWCOEF Q= 80.3692\n 03051313 4137 00 1 0.5\n"
                                                 "BLOCK IMFWCOEF Q= 4.8\n 03051313 4137 00 1 0.5\n");
    expect_error<std::invalid_argument>(
        [&] { init("cards/wilson.flha", with_input); },
        "Block IMFWCOEF at line 6 of " + card.string() +
            " gives the imaginary parts at the scale 4.8 GeV, the block FWCOEF their real parts at 80.3692 GeV: "
            "give both at the matching scale, on each BLOCK line after \"Q=\".");
    for (const char* imaginary : {"BLOCK IMFWCOEF Q= 80.3692\n", "BLOCK IMFWCOEF\n"}) {
        MemoryManagerTestAccess::reset();
        assets.write("cards/wilson.flha", std::string(kCardA) + "BLOCK FWCOEF Q= 80.3692\n 03051313 4137 00 1 0.5\n" +
                                              imaginary + " 03051313 4137 00 1 0.5\n");
        EXPECT_NO_THROW(init("cards/wilson.flha", with_input)) << imaginary;
    }
}

// A card with coefficients read without the flag gives the Standard Model:
// one warning names the blocks and the flag. With the flag, or without the
// blocks, nothing is said.
TEST_F(MemoryManagerFixture, WilsonInputReadWithoutTheFlagIsNamedOnce) {
    const auto card = assets.write("cards/wilson.flha", std::string(kCardA) +
                                                            "BLOCK FWCOEF Q= 80.3692\n 03051313 4137 00 1 0.5\n"
                                                            "BLOCK IMFWCOEF Q= 80.3692\n 03051313 4137 00 1 0.5\n");
    const std::string warning = "The card \"" + card.string() +
                                "\" holds the blocks FWCOEF and IMFWCOEF, but the flag HAS_WILSON_INPUT is not set: "
                                "its Wilson coefficients are not read, and every coefficient keeps its computed "
                                "value. Set HAS_WILSON_INPUT in the configuration given to init to read them.";
    const std::string without = terminal_output(Logger::WARN, [&] { init("cards/wilson.flha"); });
    EXPECT_TRUE(logged(without, "WARN", warning)) << without;
    EXPECT_EQ(without.find(warning), without.rfind(warning)) << "said once";
    MemoryManagerTestAccess::reset();
    TolvarinConfig with_input;
    with_input.flags[ExternalFlag::HAS_WILSON_INPUT] = true;
    const std::string with = terminal_output(Logger::WARN, [&] { init("cards/wilson.flha", with_input); });
    EXPECT_EQ(with.find("HAS_WILSON_INPUT is not set"), std::string::npos) << with;
    MemoryManagerTestAccess::reset();
    const std::string plain = terminal_output(Logger::WARN, [&] { init(); });
    EXPECT_EQ(plain.find("HAS_WILSON_INPUT is not set"), std::string::npos) << plain;
}

}  // namespace

}  // namespace memory_manager_messages_test
