/*
 * Exercises the MemoryManager singleton against small files under a temporary assets root,
 * checking which file wins for an entry and what state a call leaves behind. Most tests write or
 * edit files, bring the manager up with init() or create(), and read entries back with value() and
 * has(), or look into the memento. After init the memento holds three snapshots, newest first: the
 * live input cache, the user stage and the defaults. A card switch starts again from the user
 * stage, a reload from the defaults. The manager outlives a single init, and a second init merely
 * warns, so loops that need a fresh start call MemoryManagerTestAccess::reset() first.
 */
#include "Core/MemoryManagerFixture.h"
#include "ExternalIntegration/MassTestSupport.h"

#include "Common/Mapper/ObservableMapper.h"
#include "Common/ParamId.h"
#include "Core/domain/ParameterBlockRepartition.h"
#include "Core/domain/ParameterRuntimeContext.h"
#include "Core/domain/Parameters.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>

namespace memory_manager_test {

namespace {

namespace fs = std::filesystem;

// Wording shared by the calls in the table of EverythingThatNeedsInitFailsBeforeIt, so a change to
// the manager's message has to be made here too.
const char* const kNotReady = "Please init the memory manager before using it.";

// Key of an FMASS entry under the FLAVOR type: fmass(511) is the entry whose file value is
// 5.27966. It serves as half of a correlation pair and as a plain parameter in the
// source-parameter test.
ParamId fmass(int id) { return ParamId(ParameterType::FLAVOR, BlockName("FMASS"), LhaID{id}); }

// Block MGUSER, entry by entry: the value of the file that must win. The
// files are read in the order default parameters, user SM, flavour, decay,
// LHA; FOBS_DEFAULT is in the default parameter file, the default observable
// file and (entry 2) the user observable file.
TEST_F(MemoryManagerFixture, EachStageWinsOverTheOnesBefore) {
    init();
    struct Case {
        const char* block;
        int id;
        double expected;
        // Printed when the row fails, so that the broken precedence rule can be read straight from
        // the test output.
        const char* why;
    };
    // Entry 5 passes through the whole chain: 1.0 in the defaults, 4.0 once the user files are
    // merged, 5.0 from the card. Entry 1 is the opposite case, a default that falls through
    // untouched. The FOBS_DEFAULT rows do the same for a block fed by parameter and observable
    // files.
    const std::vector<Case> cases = {
        {"MGUSER", 1, 1.0, "only the default file sets it"},
        {"MGUSER", 2, 2.0, "the user SM file overrides the defaults"},
        {"MGUSER", 3, 3.0, "the flavour file wins over the SM file"},
        {"MGUSER", 4, 4.0, "the decay file wins over the flavour file"},
        {"MGUSER", 5, 5.0, "the LHA file wins over every user file"},
        {"MGUSER", 6, 6.0, "an entry only the LHA file has is added"},
        {"FOBS_DEFAULT", 1, 10.0, "the default parameter file wins over the default observable file"},
        {"FOBS_DEFAULT", 2, 30.0, "the user observable file wins over the defaults"},
        {"FOBS_DEFAULT", 3, 20.0, "only the default observable file sets it"},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(value(c.block, c.id), c.expected) << c.block << " " << c.id << ": " << c.why;
    }
}

// Snapshots are numbered from the newest, so 0 is the card stage, 1 the user stage and 2 the
// defaults. Entry 5 tells them apart by value (1.0 in the defaults, 4.0 after the user files), and
// entry 6 by presence, since it comes from the card and must be missing one stage below.
TEST_F(MemoryManagerFixture, InitKeepsOneSnapshotPerStageWithTheCacheOnTop) {
    MemoryManager* memory = init();
    const DBMemento& memento = memory->get_memento();
    ASSERT_EQ(memento.size(), 3u);
    EXPECT_EQ(memento.snapshot(0), memory->get_input_cache()) << "the top snapshot is the input cache itself";
    const auto& defaults = memento.snapshot(2);
    const auto& user = memento.snapshot(1);
    EXPECT_DOUBLE_EQ(value_in(defaults, "MGUSER", 5), 1.0);
    EXPECT_DOUBLE_EQ(value_in(user, "MGUSER", 5), 4.0);
    EXPECT_FALSE(user->has_param(BlockName("MGUSER"), 6));
    // The user observable file later turns this 20.0 into 30.0, so the check shows that merging
    // the user stage did not write into the defaults snapshot beneath it.
    EXPECT_DOUBLE_EQ(value_in(defaults, "FOBS_DEFAULT", 2), 20.0);
    EXPECT_TRUE(memory->is_ready());
    EXPECT_EQ(memory->get_path(APIPath::LHA_PATH), fs::path("cards/a.slha")) << "the path as given, not resolved";
    // The flag separates a first load from a later one: it is false after init and true after a
    // successful switch or reload.
    EXPECT_FALSE(memory->get_internal_flag(InternalFlag::MODEL_SWITCHED));
    EXPECT_EQ(memory->get_parameter_types().size(), 6u) << "a plain SM run serves six types";
}

// Laying card B over card A's result would also give entry 7 its value, so the test looks at what
// must disappear: entry 5 falls from 5.0 back to 4.0 and entry 6 is gone.
TEST_F(MemoryManagerFixture, SwitchLhaGoesBackExactlyToTheUserStage) {
    MemoryManager* memory = init();
    // Kept for a comparison by identity after the switch; a changed value alone would not show
    // that the instance was rebuilt.
    const auto before = Parameters::GetInstance(ParameterType::FLAVOR);
    memory->switch_lha("cards/b.slha", TolvarinConfig{});

    EXPECT_DOUBLE_EQ(value("MGUSER", 5), 4.0) << "the decay file's value, which card A had overridden";
    EXPECT_FALSE(has("MGUSER", 6)) << "card A's own entries are gone";
    EXPECT_DOUBLE_EQ(value("MGUSER", 7), 7.0);
    EXPECT_DOUBLE_EQ(value("MGUSER", 2), 2.0) << "user values are kept without reading the files again";
    EXPECT_EQ(memory->get_memento().size(), 3u);
    EXPECT_EQ(memory->get_memento().snapshot(0), memory->get_input_cache());
    EXPECT_EQ(memory->get_path(APIPath::LHA_PATH), fs::path("cards/b.slha"));
    EXPECT_TRUE(memory->get_internal_flag(InternalFlag::MODEL_SWITCHED));
    EXPECT_NE(Parameters::GetInstance(ParameterType::FLAVOR), before) << "the instances are rebuilt on next use";

    // The way back checks the same rule in the other direction: entry 7 belongs to card B and must
    // not leak into card A's stage.
    memory->switch_lha("cards/a.slha", TolvarinConfig{});
    EXPECT_DOUBLE_EQ(value("MGUSER", 5), 5.0);
    EXPECT_FALSE(has("MGUSER", 7));
}

// Edits made through the setter and the shifter belong to the run, not to the
// stages: a switch or a reload gives exactly the values of the files again,
// whichever stage the edited entry came from, and no SHIFTABLE mode or shift
// survives. Expected values: the fixture's files.
TEST_F(MemoryManagerFixture, SwitchAndReloadForgetEditsOfTheRun) {
    struct Case {
        ParameterType type;
        const char* block;
        int id;
        // What the files give, and therefore what must be read again after the run's edits are
        // forgotten.
        double file_value;
    };
    const std::vector<Case> cases = {
        {ParameterType::SM, "MASS", 4, 1.2730},       // default file
        {ParameterType::SM, "MASS", 24, 80.3692},     // default file
        {ParameterType::SM, "SMINPUTS", 3, 0.1180},   // default file
        {ParameterType::FLAVOR, "FMASS", 511, 5.27966},
    };
    // The three ways back to the file values. Switching to the card already loaded is among them
    // because it must rebuild the stage as well, not return early on an unchanged path.
    enum class Back { SWITCH_SAME_CARD, SWITCH_OTHER_CARD, RELOAD };
    for (const Back back : {Back::SWITCH_SAME_CARD, Back::SWITCH_OTHER_CARD, Back::RELOAD}) {
        SCOPED_TRACE(static_cast<int>(back));
        // Without the reset the second round's init would just warn and keep the state left by the
        // round before.
        MemoryManagerTestAccess::reset();
        MemoryManager* memory = init();
        for (const Case& c : cases) {
            const ParamId pid(c.type, BlockName(c.block), LhaID{c.id});
            const auto instance = Parameters::GetInstance(c.type);
            // The edits add up: the value is set to 1.5, the shift is set to 0.25 and
            // shiftParameter adds 0.125 to it, which reads as 1.5 + 0.25 + 0.125 = 1.875. These
            // numbers are exact in binary, so the sum carries no rounding.
            instance->setBlockValue(pid.block(), pid.id(), 1.5);
            instance->changeParameterMode(pid, ParameterMode::SHIFTABLE);
            instance->get_parameter(pid.block(), pid.id())->set_shift(0.25);
            instance->shiftParameter(pid, 0.125);
            // Guards the test itself: if the edits had not taken effect, finding the file values
            // later would prove nothing.
            ASSERT_DOUBLE_EQ(instance->operator()(pid.block(), pid.id()).real(), 1.875);
        }
        switch (back) {
            case Back::SWITCH_SAME_CARD: memory->switch_lha("cards/a.slha", TolvarinConfig{}); break;
            case Back::SWITCH_OTHER_CARD: memory->switch_lha("cards/b.slha", TolvarinConfig{}); break;
            case Back::RELOAD: memory->reload_user_input(TolvarinConfig{}); break;
        }
        for (const Case& c : cases) {
            // Fetched anew on purpose, because the instances edited above are dropped by the
            // switch or reload and would still show the edited values.
            const auto instance = Parameters::GetInstance(c.type);
            const auto entry = instance->get_parameter(BlockName(c.block), LhaID{c.id});
            EXPECT_DOUBLE_EQ(entry->get_val().real(), c.file_value) << c.block << " " << c.id;
            EXPECT_EQ(entry->get_mode(), ParameterMode::FIXED) << c.block << " " << c.id;
            // The user snapshot is where the next switch starts, so an edit that reached it
            // through a shared entry would come back with a later card even if the live value
            // looked right here.
            EXPECT_DOUBLE_EQ(value_in(memory->get_memento().snapshot(1), c.block, c.id), c.file_value)
                << "the user stage kept its values " << c.block << " " << c.id;
        }
    }
}

// A failed switch must neither report a half-built state as ready nor lose the
// user stage for the switch after it.
TEST_F(MemoryManagerFixture, FailedSwitchLeavesTheEarlierStagesInPlace) {
    MemoryManager* memory = init();
    const auto cache = memory->get_input_cache();
    const auto instance = Parameters::GetInstance(ParameterType::FLAVOR);
    // The word "five" stands where a number belongs, so this card is found and then fails while
    // being read. The missing card fails earlier, at the lookup, and the loop covers both points
    // of failure.
    assets.write("cards/broken.slha", "BLOCK MGUSER\n    5 five\n");

    // After either failure the manager must look as if the switch had not been tried: same cache
    // object, same path and flag, same snapshot count. The second round also starts from the state
    // the first failure left, so damage would add up.
    for (const char* card : {"cards/missing.slha", "cards/broken.slha"}) {
        SCOPED_TRACE(card);
        EXPECT_ANY_THROW(memory->switch_lha(card, TolvarinConfig{}));
        EXPECT_TRUE(memory->is_ready());
        EXPECT_EQ(memory->get_memento().size(), 3u);
        EXPECT_EQ(memory->get_input_cache(), cache);
        EXPECT_DOUBLE_EQ(value("MGUSER", 5), 5.0);
        EXPECT_DOUBLE_EQ(value("MGUSER", 6), 6.0);
        EXPECT_EQ(memory->get_path(APIPath::LHA_PATH), fs::path("cards/a.slha"));
        EXPECT_FALSE(memory->get_internal_flag(InternalFlag::MODEL_SWITCHED));
        // A failed switch keeps even the parameter instances, so pointers held by callers stay
        // current. A failed reload differs here and drops them.
        EXPECT_EQ(Parameters::GetInstance(ParameterType::FLAVOR), instance);
    }

    // A working switch is needed to see the user stage again, since card A's values hide it: entry
    // 4 can read 4.0 here only if the snapshot below the card survived.
    memory->switch_lha("cards/b.slha", TolvarinConfig{});
    EXPECT_DOUBLE_EQ(value("MGUSER", 4), 4.0) << "the user stage survived the failures";
    EXPECT_DOUBLE_EQ(value("MGUSER", 7), 7.0);
}

// A relative card is reported with both places tried, working directory first, and an absolute one
// with its single path. The NUL case gives the length 19 explicitly (12 characters, the NUL, 6
// more), because a std::string built from the bare literal would end at the NUL and name a card
// that exists.
TEST_F(MemoryManagerFixture, MissingCardNamesThePlacesLookedIn) {
    MemoryManager* memory = init();
    const fs::path here = fs::current_path() / "cards/missing.slha";
    const fs::path shipped = assets.root / "cards/missing.slha";
    expect_error<std::runtime_error>([&] { memory->switch_lha("cards/missing.slha", TolvarinConfig{}); },
                                     "Cannot find LHA File: \"" + here.string() + "\" nor \"" + shipped.string() +
                                         "\"");
    const fs::path absolute = assets.root / "elsewhere/missing.slha";
    expect_error<std::runtime_error>([&] { memory->switch_lha(absolute.string(), TolvarinConfig{}); },
                                     "Cannot find LHA File: \"" + absolute.string() + "\"");
    // The file system would stop at the NUL and read "cards/a.slha".
    expect_error<std::invalid_argument>(
        [&] { memory->switch_lha(std::string("cards/a.slha\0.other", 19), TolvarinConfig{}); },
        "LHA file path holds a NUL character: 'cards/a.slha\\0.other'");
    // None of the refused paths may replace the stored one, since a reload without a path reads
    // the stored card again.
    EXPECT_EQ(memory->get_path(APIPath::LHA_PATH), fs::path("cards/a.slha"));
}

// A relative card is taken from the working directory when a file is there
// (a user's edited copy), else from under the assets root; an absolute one as
// it is. Each row: where copies of "cards/a.slha" lie and which one is read
// (MGUSER 5: 5 in the shipped card, 50 in the working directory's).
TEST_F(MemoryManagerFixture, RelativeCardIsLookedForInTheWorkingDirectoryFirst) {
    // The working directory belongs to the whole process, so it is saved here and put back at the
    // end; otherwise later tests would resolve their relative paths against this test's temporary
    // directory.
    const fs::path previous = fs::current_path();
    // A second temporary root that plays the part of the working directory, while assets.root
    // keeps the shipped card.
    TemporaryAssetsRoot work;
    fs::current_path(work.root);
    struct Case {
        bool in_working_directory;
        std::string given;
        double mguser5;
    };
    // The third row shows that a leading "./" changes nothing, and the last that an absolute path
    // ignores the copy in the working directory: it reads 5.0 although a file with 50.0 lies
    // there.
    const std::vector<Case> cases = {
        {true, "cards/a.slha", 50.0},
        {false, "cards/a.slha", 5.0},
        {true, "./cards/a.slha", 50.0},
        {true, (assets.root / "cards/a.slha").string(), 5.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given + (c.in_working_directory ? " with a copy here" : ""));
        MemoryManagerTestAccess::reset();
        // Clears the copy left by the row before; the second row depends on there being none.
        fs::remove_all(work.root / "cards");
        if (c.in_working_directory) {
            work.write("cards/a.slha", "BLOCK MGUSER\n    5 50.0\n");
        }
        MemoryManager* memory = init(c.given);
        EXPECT_DOUBLE_EQ(value("MGUSER", 5), c.mguser5);
        EXPECT_EQ(memory->get_path(APIPath::LHA_PATH), fs::path(c.given)) << "the path as given";
        // The expected path follows from the expected value: 50.0 means that the working
        // directory's copy won, and fs::absolute resolves against that directory. Both sides are
        // normalised before the comparison, since "./cards/a.slha" keeps its dot when made
        // absolute.
        const fs::path expected = c.mguser5 == 50.0 ? fs::absolute(c.given) : assets.root / "cards/a.slha";
        EXPECT_EQ(MemoryManager::locate_lha_file(c.given, assets.root).lexically_normal(), expected.lexically_normal());
    }
    fs::current_path(previous);
}

// The card lies outside the cards directory and sets an entry of its own, 9, so reading any other
// file would be noticed. format_lha_path follows the same split: a relative path comes back under
// the assets root, an absolute one as given.
TEST_F(MemoryManagerFixture, AbsoluteCardPathIsUsedUnchanged) {
    const fs::path elsewhere = assets.write("elsewhere/c.slha", "BLOCK MGUSER\n    9 9.0\n");
    MemoryManager* memory = init(elsewhere.string());
    EXPECT_DOUBLE_EQ(value("MGUSER", 9), 9.0);
    EXPECT_EQ(memory->format_lha_path("cards/a.slha"), assets.root / "cards/a.slha");
    EXPECT_EQ(memory->format_lha_path(elsewhere.string()), elsewhere);
}

TEST_F(MemoryManagerFixture, ReloadReadsTheUserFilesAgainAndRebuildsInstances) {
    MemoryManager* memory = init();
    auto flavor = Parameters::GetInstance(ParameterType::FLAVOR);
    EXPECT_DOUBLE_EQ(flavor->operator()(BlockName("FMASS"), 511).real(), 5.27966);
    // The new text holds FMASS alone, so the flavour file's MGUSER block vanishes with the
    // rewrite. Entry 3 must then fall back to the SM file's 2.0, which shows that the reload
    // builds the user stage anew and does not merge over the old one.
    assets.write("input_files/parameters/flavor.yaml", "FMASS:\n  511:\n    central_value: 5.2797\n");

    memory->reload_user_input(TolvarinConfig{});

    EXPECT_DOUBLE_EQ(value("MGUSER", 3), 2.0) << "the flavour file no longer sets entry 3";
    EXPECT_DOUBLE_EQ(value("MGUSER", 5), 5.0) << "the stored card is read again";
    EXPECT_EQ(memory->get_memento().size(), 3u);
    EXPECT_TRUE(memory->get_internal_flag(InternalFlag::MODEL_SWITCHED));
    auto rebuilt = Parameters::GetInstance(ParameterType::FLAVOR);
    EXPECT_NE(rebuilt, flavor) << "instances over the torn-down input are dropped";
    EXPECT_DOUBLE_EQ(rebuilt->operator()(BlockName("FMASS"), 511).real(), 5.2797);

    // The overload with a path changes the card along with the user files. Entry 5 goes from 5.0
    // to 4.0 because card B does not set it, and the new path becomes the stored one.
    memory->reload_user_input("cards/b.slha", TolvarinConfig{});
    EXPECT_DOUBLE_EQ(value("MGUSER", 5), 4.0) << "card B leaves entry 5 to the decay file";
    EXPECT_DOUBLE_EQ(value("MGUSER", 7), 7.0);
    EXPECT_EQ(memory->get_path(APIPath::LHA_PATH), fs::path("cards/b.slha"));
}

TEST_F(MemoryManagerFixture, FailedReloadKeepsTheEarlierStagesAndDropsInstances) {
    MemoryManager* memory = init();
    const auto flavor = Parameters::GetInstance(ParameterType::FLAVOR);
    // The text "small" is no number, so reading fails in the decay file, after the SM and flavour
    // files have already been read. The rewrite also drops this file's MGUSER entry and offers 5.3
    // for the mass, so a partly applied reload would show up in entry 4 or in FMASS 511.
    assets.write("input_files/parameters/decay.yaml", "FMASS:\n  511:\n    stat_error: small\n    central_value: 5.3\n");

    EXPECT_ANY_THROW(memory->reload_user_input(TolvarinConfig{}));

    EXPECT_TRUE(memory->is_ready());
    EXPECT_EQ(memory->get_memento().size(), 3u);
    EXPECT_DOUBLE_EQ(value("MGUSER", 4), 4.0);
    EXPECT_DOUBLE_EQ(value("MGUSER", 6), 6.0);
    // The instance is a new one but still reads 5.27966: it was rebuilt over the stage that the
    // failed reload left in place. Code that keeps an instance must therefore fetch it again even
    // when a reload throws.
    const auto rebuilt = Parameters::GetInstance(ParameterType::FLAVOR);
    EXPECT_NE(rebuilt, flavor);
    EXPECT_DOUBLE_EQ(rebuilt->operator()(BlockName("FMASS"), 511).real(), 5.27966);
    EXPECT_DOUBLE_EQ(memory->get_correlation_repository().get_correlation(fmass(511), fmass(521)).first, 0.75)
        << "the correlations are those of the last good load";
}

// Correlations are keyed by ParamId pairs, both orientations; a user pair
// overrides a default one, and a reload starts again from the defaults so a
// pair the user removed from the file is gone.
TEST_F(MemoryManagerFixture, CorrelationsFollowTheFilesAcrossAReload) {
    MemoryManager* memory = init();
    const ParamId alpha_s(ParameterType::SM, BlockName("SMINPUTS"), LhaID{3});
    const ParamId m_c(ParameterType::SM, BlockName("MASS"), LhaID{4});
    struct Case {
        ParamId a, b;
        // Pairs of statistical and systematic correlation, in that order.
        std::pair<double, double> after_init, after_reload;
    };
    // The FMASS pair is in both files: the user's 0.75 and 0.125 hide the default 0.5 and 0.25
    // until the reload. The pair of SMINPUTS 3 and MASS 4 comes from the user file alone, so
    // afterwards it reads 0.0 and 0.0, the answer for a pair that no file gives.
    const std::vector<Case> cases = {
        {fmass(511), fmass(521), {0.75, 0.125}, {0.5, 0.25}},
        {fmass(521), fmass(511), {0.75, 0.125}, {0.5, 0.25}},
        {alpha_s, m_c, {-0.5, 0.0}, {0.0, 0.0}},
        {m_c, alpha_s, {-0.5, 0.0}, {0.0, 0.0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(memory->get_correlation_repository().get_correlation(c.a, c.b), c.after_init) << c.a << " " << c.b;
    }

    // The key stays and its list is empty, so the file is still valid input that gives no pair.
    assets.write("input_files/parameters/correlations.yaml", "correlations:\n");
    memory->reload_user_input(TolvarinConfig{});
    for (const Case& c : cases) {
        EXPECT_EQ(memory->get_correlation_repository().get_correlation(c.a, c.b), c.after_reload)
            << c.a << " " << c.b;
    }

    memory->switch_lha("cards/b.slha", TolvarinConfig{});
    EXPECT_EQ(memory->get_correlation_repository().get_correlation(fmass(511), fmass(521)),
              std::make_pair(0.5, 0.25))
        << "a switch leaves the correlations alone";
}

// The same for measurements: pairs per experiment, keyed by binned FLHA
// identifiers (here BR(Bs -> mu mu), BR(B -> Xs gamma), BR(B+ -> tau nu)).
TEST_F(MemoryManagerFixture, ObservableCorrelationsAreReinstalledOnReload) {
    const char* bs_mumu = "531_15_0_0_0_0_0_0_2_13_-13";
    const char* xs_gamma = "5_1_0_0_0_0_0_0_2_3_22";
    const char* tau_nu = "521_1_0_0_0_0_0_0_2_-15_16";
    // Writes one list entry of the YAML file. std::to_string prints six decimals, 0.2 as
    // "0.200000", which reads back as the same double, so the exact comparisons below hold.
    const auto pair = [](const char* a, const char* b, double stat) {
        return std::string("\n    - id_1: ") + a + "\n      id_2: " + b + "\n      stat_correlation: " +
               std::to_string(stat) + "\n      syst_correlation: 0.0";
    };
    assets.write("default/observables_corr.json",
                 std::string(R"({"correlations": {"LHCb": [{"id_1": ")") + bs_mumu + R"(", "id_2": ")" + xs_gamma +
                     R"(", "stat_correlation": 0.3, "syst_correlation": 0.1}]}})");
    // The second pair repeats the default one with 0.6 and a systematic part of 0.0. The lookup
    // must then give (0.6, 0.0) and not (0.6, 0.1): the user pair replaces both numbers together.
    assets.write("input_files/observables/correlations.yaml",
                 "correlations:\n  LHCb:" + pair(bs_mumu, tau_nu, 0.2) + pair(bs_mumu, xs_gamma, 0.6));
    MemoryManager* memory = init();
    const auto id = [](const char* text) { return ObservableMapper::binned_from_flha(LhaID(std::string(text))); };
    // The calls below pass the two observables in the opposite order to the files, so they also
    // check that a pair is found in either orientation.
    const auto lookup = [&](const char* a, const char* b) {
        return memory->get_correlation_repository().get_correlation("LHCb", id(a), id(b));
    };
    EXPECT_EQ(lookup(xs_gamma, bs_mumu), std::make_pair(0.6, 0.0)) << "the user pair replaces the default one";
    EXPECT_EQ(lookup(tau_nu, bs_mumu), std::make_pair(0.2, 0.0));

    assets.write("input_files/observables/correlations.yaml", "correlations:\n");
    memory->reload_user_input(TolvarinConfig{});
    EXPECT_EQ(lookup(xs_gamma, bs_mumu), std::make_pair(0.3, 0.1)) << "the default pair is back";
    EXPECT_EQ(lookup(tau_nu, bs_mumu), std::make_pair(0.0, 0.0)) << "the removed pair is gone";
}

// The measurements set-up generates from published data files sit beside the
// shipped ones: their entries and correlations are read, and a value or pair
// typed into the shipped files wins over the generated one.
TEST_F(MemoryManagerFixture, GeneratedMeasurementsAreReadBesideTheShippedOnes) {
    const char* rk_central = "521_9121_1_1_1_6_0_0_3_321_13_-13";  // R_K - 1 in [1.1, 6]
    const char* rk_low = "521_9121_0_1_1_1_1_1_3_321_13_-13";      // R_K - 1 in [0.1, 1.1]
    const char* rkstar_central = "511_9121_1_1_1_6_0_0_3_313_13_-13";
    assets.write("default/observables_corr.json",
                 std::string(R"({"correlations": {"LHCb": [{"id_1": ")") + rk_central + R"(", "id_2": ")" +
                     rkstar_central + R"(", "stat_correlation": 0.5}]}})");
    // Entry 3 of FOBS_DEFAULT is given here as 99.0 although the shipped file has 20.0, to see
    // which one wins. The two LHCb entries occur in this file alone and must be taken from it.
    assets.write("default/observables_generated.json",
                 std::string(R"({"FOBS": {"DEFAULT": {"3": {"central_value": 99.0}}, "LHCb": {")") + rk_central +
                     R"(": {"central_value": -0.051, "stat_error": 0.042, "syst_error": 0.022}, ")" + rk_low +
                     R"(": {"central_value": -0.006, "stat_error": 0.09, "syst_error": 0.029}}}})");
    // The second pair is the shipped one with its observables swapped and the value -0.017. The
    // shipped 0.5 can win only if both orders count as the same pair. No systematic part is given,
    // and the lookups expect 0.0 for it.
    assets.write("default/observables_corr_generated.json",
                 std::string(R"({"correlations": {"LHCb": [{"id_1": ")") + rk_central + R"(", "id_2": ")" +
                     rk_low + R"(", "stat_correlation": 0.015}, {"id_1": ")" + rkstar_central + R"(", "id_2": ")" +
                     rk_central + R"(", "stat_correlation": -0.017}]}})");
    MemoryManager* memory = init();

    const LhaID central{std::string(rk_central)};
    EXPECT_DOUBLE_EQ(value("FOBS_LHCb", central), -0.051);
    EXPECT_DOUBLE_EQ(value("FOBS_LHCb", LhaID{std::string(rk_low)}), -0.006);
    // The entry itself is fetched because value() gives just the central value; get_std returns
    // the statistical error first and the systematic one second.
    const auto entry = memory->get_input_cache()->getParameter(BlockName("FOBS_LHCb"), central);
    ASSERT_TRUE(entry);
    EXPECT_DOUBLE_EQ(entry->get_std().first.real(), 0.042);
    EXPECT_DOUBLE_EQ(entry->get_std().second.real(), 0.022);
    EXPECT_DOUBLE_EQ(value("FOBS_DEFAULT", 3), 20.0) << "the shipped value wins";

    const auto id = [](const char* text) { return ObservableMapper::binned_from_flha(LhaID(std::string(text))); };
    const auto lookup = [&](const char* a, const char* b) {
        return memory->get_correlation_repository().get_correlation("LHCb", id(a), id(b));
    };
    EXPECT_EQ(lookup(rk_low, rk_central), std::make_pair(0.015, 0.0));
    EXPECT_EQ(lookup(rk_central, rkstar_central), std::make_pair(0.5, 0.0)) << "the shipped pair wins";
}

TEST_F(MemoryManagerFixture, EverythingThatNeedsInitFailsBeforeIt) {
    MemoryManager* memory = create();
    // Wrapped in lambdas so that nothing runs while the table is built; the loop calls them one by
    // one, with the name as trace.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"switch_lha", [&] { memory->switch_lha("cards/b.slha", TolvarinConfig{}); }},
        {"reload_user_input(path)", [&] { memory->reload_user_input("cards/b.slha", TolvarinConfig{}); }},
        {"reload_user_input", [&] { memory->reload_user_input(TolvarinConfig{}); }},
        {"get_path(LHA_PATH)", [&] { memory->get_path(APIPath::LHA_PATH); }},
        {"get_correlation_repository", [&] { memory->get_correlation_repository(); }},
        {"ParameterRuntimeContext", [&] { ParameterRuntimeContext context; }},
        {"ParameterRuntimeContext::take_snapshot", [&] { ParameterRuntimeContext::take_snapshot(); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        expect_error<std::runtime_error>(call, kNotReady);
        EXPECT_FALSE(memory->is_ready());
        // A call that is refused must also leave nothing behind: a snapshot pushed before the
        // check would be counted here.
        EXPECT_EQ(memory->get_memento().size(), 0u);
    }
    // Asset paths come from the provider, which create() has already wired. The card path is known
    // from init onwards, which is why it is in the table above.
    EXPECT_EQ(memory->get_path(APIPath::ASSETS_ROOT), assets.root) << "paths other than the card need no init";
}

TEST_F(MemoryManagerFixture, SecondInitOnlyWarns) {
    MemoryManager* memory = init();
    const auto cache = memory->get_input_cache();
    // The second call differs from the first in both card and model, so taking over either one
    // would be seen: in the path and entry 7, or in the configured model.
    TolvarinConfig susy;
    susy.model = Model::SUSY;
    testing::internal::CaptureStdout();
    memory->init("cards/b.slha", susy);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("MemoryManager has already been initialized."), std::string::npos) << output;
    EXPECT_EQ(memory->get_input_cache(), cache);
    EXPECT_EQ(memory->get_path(APIPath::LHA_PATH), fs::path("cards/a.slha"));
    EXPECT_EQ(memory->get_config().model, Model::SM);
    EXPECT_FALSE(has("MGUSER", 7));
}

// Which file the LHA stage reads, by model, IS_LHA_SPECTRUM and whether a
// calculator was given: the card itself (entry 6 from card A) or the
// calculator's output (entry 8), computed into a file of its own in the
// spectrum directory and kept there under the card's name with a key. A
// two-Higgs-doublet stage also holds the card as the database reads it
// (under the spectrum), so entry 6 is there too.
TEST_F(MemoryManagerFixture, SpectrumIsComputedOnlyForSusyAndThdmCards) {
    struct Case {
        Model model;
        bool is_spectrum;
        bool with_calculator;
        bool computed;
    };
    // A calculation needs three things at once: model SUSY or THDM, a card that is not yet a
    // spectrum, and a calculator. The rows take these away in turn, and the last one reads the
    // SUSY card itself because there is nothing to compute with.
    const std::vector<Case> cases = {
        {Model::SM, false, true, false},    {Model::MARTY, false, true, false},
        {Model::SUSY, true, true, false},   {Model::THDM, true, true, false},
        {Model::SUSY, false, true, true},   {Model::THDM, false, true, true},
        {Model::SUSY, false, false, false},
    };
    for (const Case& c : cases) {
        // The trace packs the row into one number: the last digit is the calculator, the tens
        // digit the spectrum flag, and the hundreds the model's enum value.
        SCOPED_TRACE(static_cast<int>(c.model) * 100 + c.is_spectrum * 10 + c.with_calculator);
        MemoryManagerTestAccess::reset();
        // The fixture's calculator serves the whole loop, so its records are emptied before the
        // counts below.
        spectrum->calls.clear();
        spectrum->database_inputs.clear();
        TolvarinConfig config;
        config.model = c.model;
        config.flags[ExternalFlag::IS_LHA_SPECTRUM] = c.is_spectrum;
        MemoryManager* memory = create(c.with_calculator);
        memory->init("cards/a.slha", config);
        EXPECT_EQ(has("MGUSER", 8), c.computed);
        // Entry 6 is missing in one combination, a computed SUSY spectrum, where the output takes
        // the card's place. For THDM the card lies under the spectrum, so entries 6 and 8 are both
        // present.
        EXPECT_EQ(has("MGUSER", 6), !c.computed || c.model == Model::THDM);
        ASSERT_EQ(spectrum->calls.size(), c.computed ? 1u : 0u);
        EXPECT_EQ(spectrum->database_inputs.size(), c.computed && c.model == Model::THDM ? 1u : 0u);
        if (c.computed) {
            EXPECT_EQ(spectrum->calls[0].input, assets.root / "cards/a.slha");
            // The calculator is handed a name with ".tmp-" in it, yet afterwards the directory
            // holds one file under the card's name. The temporary name must therefore be gone once
            // init returns, and nobody should keep the output path recorded here.
            const fs::path output = spectrum->calls[0].output;
            EXPECT_EQ(output.parent_path(), assets.root / "spectra");
            EXPECT_EQ(output.extension(), ".slha") << "the loader picks its reader by the extension";
            EXPECT_NE(output.filename().string().find(".tmp-"), std::string::npos) << output;
            EXPECT_EQ(spectrum->calls[0].model, c.model);
            const std::vector<std::string> cached = spectrum_test::files_in(assets.root / "spectra");
            ASSERT_EQ(cached.size(), 1u);
            EXPECT_TRUE(spectrum_test::is_cached_spectrum_name(cached[0], "a", ".slha")) << cached[0];
            EXPECT_EQ(memory->calculate_spectrum(assets.root / "cards/a.slha", config),
                      assets.root / "spectra" / cached[0])
                << "the same card and inputs give the same file";
            // Removes the cached result, since the next computed row uses the same card and
            // expects to find one file and one calculation of its own.
            fs::remove_all(assets.root / "spectra");
        }
        // BSM is served last for any model other than SM, whether or not a spectrum was computed;
        // the MARTY row shows this without a calculation.
        EXPECT_EQ(memory->get_parameter_types().back() == ParameterType::BSM, c.model != Model::SM);
    }
}

// A two-Higgs-doublet run: the calculator is handed the database's
// Standard-Model inputs as read so far (the defaults, a user file's m_c(m_c),
// the card's own Wolfenstein lambda), and the database keeps none of the
// Standard-Model values of the spectrum: they are the card's as the
// calculator reports them (alpha_s, and m_c(m_c) for the card's pole mass),
// else those of the user files and defaults. The stand-in's spectrum holds
// what the calculator's built-in inputs would give (alpha_s 0.119, m_b(m_b)
// 4.42, pole masses in MASS 1 to 6).
TEST_F(MemoryManagerFixture, TwoHiggsDoubletRunKeepsTheDatabaseStandardModelInputs) {
    assets.write("input_files/parameters/sm.yaml", "MASS:\n  4:\n    central_value: 1.28\n");
    // These values differ from the database's on purpose, for example 80.36951 against 80.3692 for
    // MASS 24, so a Standard-Model entry leaking from the spectrum is seen in the table below.
    // MASS 35 and MINPAR 3 are given nowhere else and must come through.
    spectrum->result_card = assets.write(
        "computed-thdm.slha",
        "BLOCK SMINPUTS\n    3 0.119\n    5 4.42\n    6 172.5\n"
        "BLOCK MASS\n    1 0.0\n    2 0.0\n    3 0.1\n    4 1.42\n    5 4.75\n    6 172.5\n"
        "   24 80.36951\n   25 125.0\n   35 400.0\n"
        "BLOCK MINPAR\n    3 3.0\n");
    struct Case {
        const char* card;
        StandardModelInputs card_given;
        double m_c;
        double alpha_s;
    };
    // In the first row the card gives alpha_s 0.117 and a charm pole mass of 1.42, which the
    // calculator reports back as 1.30; the database must hold 0.117 and 1.30, not 1.42. In the
    // second row the card gives neither, so the user file's 1.28 and the default 0.1180 stand.
    const std::vector<Case> cases = {
        {"BLOCK MODSEL\n    0 10\nBLOCK SMINPUTS\n    3 0.117\nBLOCK MASS\n    4 1.42\n   25 125.0\n"
         "BLOCK VCKMIN\n    1 0.2250\n",
         StandardModelInputs{{{3, 0.117}}, {{4, 1.30}}, std::nullopt}, 1.30, 0.117},
        {"BLOCK MODSEL\n    0 10\nBLOCK MASS\n   25 125.0\nBLOCK VCKMIN\n    1 0.2250\n", StandardModelInputs{},
         1.28, 0.1180},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.card);
        MemoryManagerTestAccess::reset();
        spectrum->database_inputs.clear();
        spectrum->card_given = c.card_given;
        const fs::path card = assets.write("cards/thdm.slha", c.card);
        TolvarinConfig config;
        config.model = Model::THDM;
        create()->init(card.string(), config);

        const struct {
            const char* block;
            int id;
            double expected;
        } entries[] = {
            {"SMINPUTS", 3, c.alpha_s}, {"SMINPUTS", 5, 4.18},  {"SMINPUTS", 6, 172.57}, {"MASS", 1, 0.00470},
            {"MASS", 2, 0.00216},       {"MASS", 3, 0.0935},    {"MASS", 4, c.m_c},      {"MASS", 6, 172.57},
            {"MASS", 24, 80.3692},      {"MASS", 25, 125.0},    {"MASS", 35, 400.0},     {"MINPAR", 3, 3.0},
            {"VCKMIN", 1, 0.2250},      {"VCKMIN", 2, 0.826},
        };
        for (const auto& e : entries) {
            EXPECT_DOUBLE_EQ(value(e.block, e.id), e.expected) << e.block << " " << e.id;
        }
        // The spectrum offers 4.75 for this entry. It is dropped like the other quark masses, but
        // with no input value to fall back on the entry is absent, while the b mass 4.18 stays in
        // SMINPUTS 5.
        EXPECT_FALSE(has("MASS", 5)) << "a pole mass no input file gave";

        ASSERT_EQ(spectrum->database_inputs.size(), 1u);
        const StandardModelInputs& handed = spectrum->database_inputs[0];
        // The same numbers are expected for both rows: although the first card sets alpha_s to
        // 0.117 and MASS 4 to 1.42, the calculator is handed 0.1180 and 1.28, the values of the
        // defaults and the user file.
        EXPECT_EQ(handed.sminputs, (std::map<int, double>{{1, 127.951}, {3, 0.1180}, {4, 91.1876}, {5, 4.18},
                                                           {6, 172.57}}));
        EXPECT_EQ(handed.masses, (std::map<int, double>{{1, 0.00470}, {2, 0.00216}, {3, 0.0935}, {4, 1.28},
                                                         {6, 172.57}, {24, 80.3692}}));
        // The moduli in the standard parametrisation, written out here:
        // s12 = lambda, s23 = A lambda^2, s13 = |A lambda^3 (rho + i eta)|
        // sqrt(1 - A^2 lambda^4) / (sqrt(1 - lambda^2) |1 - A^2 lambda^4 (rho + i eta)|).
        ASSERT_TRUE(handed.ckm.has_value());
        // The first value is the card's VCKMIN 1, and A is the default already checked as VCKMIN 2
        // above; the matrix handed over thus mixes card and default input.
        const double lambda = 0.2250, A = 0.826, rho = 0.1591, eta = 0.3523;
        const double a2l4 = A * A * std::pow(lambda, 4);
        const double s12 = lambda, s23 = A * lambda * lambda;
        // The two hypot calls are the moduli of the complex numbers: hypot(rho, eta) is |rho + i
        // eta|, and the other is |1 - A^2 lambda^4 (rho + i eta)| split into real and imaginary
        // parts. With these inputs s23 is about 0.0418 and s13 about 0.0037.
        const double s13 = A * std::pow(lambda, 3) * std::hypot(rho, eta) * std::sqrt(1 - a2l4) /
                           (std::sqrt(1 - lambda * lambda) * std::hypot(1 - a2l4 * rho, a2l4 * eta));
        const double c12 = std::sqrt(1 - s12 * s12), c13 = std::sqrt(1 - s13 * s13), c23 = std::sqrt(1 - s23 * s23);
        const auto& V = *handed.ckm;
        // The five elements checked are those whose modulus is a plain product of sines and
        // cosines; the other four also depend on the phase. The tolerance leaves room for rounding
        // and nothing more.
        EXPECT_NEAR(V[0][0], c12 * c13, 1e-15);
        EXPECT_NEAR(V[0][1], s12 * c13, 1e-15);
        EXPECT_NEAR(V[0][2], s13, 1e-15);
        EXPECT_NEAR(V[1][2], s23 * c13, 1e-15);
        EXPECT_NEAR(V[2][2], c23 * c13, 1e-15);
    }
}

TEST_F(MemoryManagerFixture, SusyConfigurationWithoutTheSpectrumFlagFails) {
    MemoryManager* memory = create();
    TolvarinConfig config;
    config.model = Model::SUSY;
    // Erasing the key is different from setting it to false: the lookup itself throws, and the
    // expected text is that of std::map::at.
    config.flags.erase(ExternalFlag::IS_LHA_SPECTRUM);
    expect_error<std::out_of_range>([&] { memory->init("cards/a.slha", config); }, "map::at");
    EXPECT_FALSE(memory->is_ready());

    TolvarinConfig sm;
    sm.flags.clear();
    // The same instance is initialised again, so the failure before must have left it usable. All
    // flags are cleared here, which goes further than the erased key of the SUSY run.
    memory->init("cards/a.slha", sm);
    EXPECT_TRUE(memory->is_ready()) << "an SM run never looks at the flag";
}

TEST_F(MemoryManagerFixture, GetPathAnswersFromTheProvider) {
    MemoryManager* bare = MemoryManager::GetInstance();
    expect_error<std::invalid_argument>([&] { bare->get_path(APIPath::ASSETS_ROOT); },
                                        "No IPathsProvider was provided.");
    // The key 18 names no path, yet the complaint is about the provider: its presence is checked
    // before the key. Once a provider is wired, the same key gives the other error at the end of
    // this test.
    expect_error<std::invalid_argument>([&] { bare->get_path(static_cast<APIPath>(18)); },
                                        "No IPathsProvider was provided.");
    MemoryManager* memory = create();
    EXPECT_EQ(memory, bare) << "Create wires the bare instance";
    const auto provider = paths();
    const std::vector<std::pair<APIPath, fs::path>> cases = {
        {APIPath::ASSETS_ROOT, assets.root},
        {APIPath::DEFAULT_PARAM_VALUES, provider->default_param_values()},
        {APIPath::DEFAULT_NUISANCES, provider->default_nuisances()},
        {APIPath::USER_DECAY_PARAMS, provider->user_decay_params()},
        {APIPath::USER_OBS_CORR, provider->user_obs_corr()},
        {APIPath::USER_NUISANCES, provider->user_nuisances()},
        {APIPath::PARAM_MAPPING_DIR, provider->param_mapping_dir_path()},
        {APIPath::TEMPLATE_DIR, provider->template_dir_path()},
        {APIPath::SPECTRUM_DIR, assets.root / "spectra"},
        {APIPath::MARTY_TEMP_DIR, provider->marty_temp_dir()},
    };
    for (const auto& [key, expected] : cases) {
        EXPECT_EQ(memory->get_path(key), expected) << api_path_name(key);
    }
    // Values on both sides of the valid keys, to show that a cast integer is refused and not
    // turned into some path.
    for (int key : {18, -1}) {
        expect_error<std::out_of_range>([&] { memory->get_path(static_cast<APIPath>(key)); },
                                        "Unknown path for APIAdapter.");
    }
}

TEST_F(MemoryManagerFixture, PathsProviderCanBeReplacedButNotRemoved) {
    MemoryManager* memory = create();
    // The null must be refused before the old provider is let go, otherwise the path query after
    // it would fail.
    expect_error<std::invalid_argument>([&] { memory->set_paths_provider(nullptr); },
                                        "Cannot install a null IPathsProvider.");
    EXPECT_EQ(memory->get_path(APIPath::ASSETS_ROOT), assets.root) << "the old provider stays";

    memory->init("cards/a.slha", TolvarinConfig{});
    TemporaryAssetsRoot other;
    testing::internal::CaptureStdout();
    memory->set_paths_provider(std::make_shared<OverridePathsProvider>(
        std::map<APIPath, fs::path>{{APIPath::ASSETS_ROOT, other.root}}));
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("MemoryManager set_paths_provider called after init; it will only affect future reload or "
                          "switch operations."),
              std::string::npos)
        << output;
    EXPECT_EQ(memory->get_path(APIPath::ASSETS_ROOT), other.root);
    // Paths answer from the new provider at once, but the data already read stays until the next
    // load. That load then looks under the new root, where this card cannot be read.
    EXPECT_ANY_THROW(memory->switch_lha("cards/b.slha", TolvarinConfig{}))
        << "the next switch resolves the card under the new root";
}

TEST_F(MemoryManagerFixture, CreateNeverRewiresAnInitialisedInstance) {
    MemoryManager* memory = init();
    const fs::path root = memory->get_path(APIPath::ASSETS_ROOT);
    // Six null ports would break the manager if they were wired in. After init they are ignored
    // and the existing instance is returned, so the paths still answer.
    EXPECT_EQ(MemoryManager::Create(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), memory);
    EXPECT_EQ(memory->get_path(APIPath::ASSETS_ROOT), root);
}

TEST_F(MemoryManagerFixture, PrototypesRouteTheirBlocksToBsm) {
    // Returns to an instance without ports, as registering a prototype needs a registry and must
    // say so when there is none.
    MemoryManagerTestAccess::reset();
    MemoryManager* bare = MemoryManager::GetInstance();
    expect_error<std::invalid_argument>([&] { bare->add_lha_prototype(BlockName("EXTRA"), 2, 1, -1, -1, -1, false); },
                                        "No ILhaPrototypeRegistry port was provided.");
    MemoryManager* memory = create();
    // An empty list is accepted and marks no block as BSM.
    memory->add_lha_prototypes({});
    EXPECT_TRUE(ParameterBlockRepartition::custom_bsm_blocks().empty());

    memory->add_lha_prototypes({LhaPrototypeSpec{BlockName("EXTRA"), 3, 2, -1, -1, -1, false}});
    assets.write("cards/extra.slha", "BLOCK EXTRA\n    1 2 0.25\n");
    memory->init("cards/extra.slha", TolvarinConfig{});
    EXPECT_TRUE(ParameterBlockRepartition::is_custom_bsm_block(BlockName("EXTRA")));
    EXPECT_DOUBLE_EQ(value("EXTRA", LhaID({1, 2})), 0.25) << "the registered shape read the card";
    // The model is SM, which otherwise serves six types; the registered block alone adds BSM as
    // the seventh, at the end of the list.
    ASSERT_EQ(memory->get_parameter_types().size(), 7u);
    EXPECT_EQ(memory->get_parameter_types().back(), ParameterType::BSM);
}

TEST_F(MemoryManagerFixture, SwitchModelChangesTheServedTypes) {
    MemoryManager* memory = init();
    memory->switch_model(Model::SUSY);
    EXPECT_EQ(memory->get_parameter_types().size(), 7u);
    EXPECT_EQ(memory->get_config().model, Model::SUSY);
    EXPECT_TRUE(memory->get_internal_flag(InternalFlag::MODEL_SWITCHED));
    memory->switch_model(Model::SM);
    EXPECT_EQ(memory->get_parameter_types().size(), 6u);

    testing::internal::CaptureStdout();
    // Registering late leaves the served types as they are. The switch to SM below names the model
    // already in force and still works out the list again, which is when the seventh type appears.
    memory->add_lha_prototype(BlockName("EXTRA"), 3, 2, -1, -1, -1, false);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("add_lha_prototype called after init; it will only affect future LHA reloads."),
              std::string::npos)
        << output;
    memory->switch_model(Model::SM);
    EXPECT_EQ(memory->get_parameter_types().size(), 7u) << "a custom BSM block keeps BSM served";
}

TEST_F(MemoryManagerFixture, WholeDatabaseHoldsInstanceBlocksAndUnownedInput) {
    MemoryManager* memory = init();
    const auto flavor = Parameters::GetInstance(ParameterType::FLAVOR);
    // The edit is made through the instance and not in the files, so finding 5.3 in the whole
    // database shows that it takes the instance's block, with changes made during the run.
    flavor->setBlockValue(BlockName("FMASS"), 511, scalar_t(5.3, 0.0));
    const auto whole = memory->extract_block_accessor();
    EXPECT_EQ(whole->at(BlockName("FMASS")), flavor->get_accessor()->at(BlockName("FMASS")))
        << "the instance's own block object";
    EXPECT_DOUBLE_EQ(value_in(whole, "FMASS", 511), 5.3);
    EXPECT_DOUBLE_EQ(value_in(whole, "MGUSER", 6), 6.0) << "a block no type owns is still included";
    EXPECT_TRUE(whole->contains(BlockName("QCD"))) << "dependent blocks of the instances too";
}

// The QCD block is computed from SMINPUTS and MASS alone, so those are the
// only leaves of its Lambda_5 entry; a plain parameter is its own leaf.
TEST_F(MemoryManagerFixture, SourceParametersAreThePlainInputsBehindDerivedOnes) {
    MemoryManager* memory = init();
    const ParamId lambda5(ParameterType::SM, BlockName("QCD"), LhaID{1, 5});
    // The walk goes from the derived entry down to parameters that depend on nothing else.
    // SMINPUTS 3 must be among them, and the loop rejects a leaf from any other block, including
    // QCD itself.
    const auto leaves = memory->get_all_source_parameters({lambda5});
    EXPECT_TRUE(leaves.count(ParamId(ParameterType::SM, BlockName("SMINPUTS"), LhaID{3})));
    for (const ParamId& leaf : leaves) {
        EXPECT_TRUE(leaf.block() == BlockName("SMINPUTS") || leaf.block() == BlockName("MASS")) << leaf;
    }
    // A parameter without sources yields itself, not an empty set, so callers can pass a mix of
    // plain and derived parameters.
    EXPECT_EQ(memory->get_all_source_parameters({fmass(511)}), std::unordered_set<ParamId>{fmass(511)});
}

TEST_F(MemoryManagerFixture, ExtractBlocksSharesTheInputBlocks) {
    MemoryManager* memory = init();
    const auto some = memory->extract_blocks({BlockName("MGUSER")});
    EXPECT_EQ(some->get_block_names().size(), 1u);
    // Compares the block objects, not their contents: the extracted accessor shares them with the
    // input cache, so a change made through one is seen through the other.
    EXPECT_EQ(some->at(BlockName("MGUSER")), memory->get_input_cache()->at(BlockName("MGUSER")));
    // An unknown name fails the whole request instead of being left out of the result.
    EXPECT_THROW(memory->extract_blocks({BlockName("NOSUCHBLOCK")}), std::out_of_range);
}

}  // namespace

namespace {

// A user file whose overrides are all commented out overrides nothing; an
// empty data file elsewhere still fails in the readers.
TEST_F(MemoryManagerFixture, CommentedOutUserFilesOverrideNothing) {
    // Comments, a blank line and an indented comment, but no data. The rewrite also removes the
    // decay file's old MGUSER entry, so entry 4 falls from 4.0 to the flavour file's 3.0.
    assets.write("input_files/parameters/decay.yaml", "# B_K:\n#   1:\n#     central_value: 1.0\n\n   # none\n");
    assets.write("input_files/observables/observables.yaml", "# nothing measured here\n");
    MemoryManager* memory = init();
    EXPECT_DOUBLE_EQ(value("MGUSER", 4), 3.0) << "the flavour file's value stands";
    EXPECT_DOUBLE_EQ(value("FOBS_DEFAULT", 2), 20.0);
    // Compares the snapshot objects. A switch goes back to position 1, so that stage must exist
    // separately from the defaults even when user files add nothing.
    EXPECT_NE(memory->get_memento().snapshot(1), memory->get_memento().snapshot(2))
        << "the user stage is still a stage of its own";

    // A card is held to a stricter rule than a user file: without a single block the switch
    // throws.
    assets.write("cards/empty.slha", "# no block\n");
    EXPECT_ANY_THROW(memory->switch_lha("cards/empty.slha", TolvarinConfig{}));
}

}  // namespace

}  // namespace memory_manager_test
