/*
 * Runs the TolvarinMaster facade from end to end: paths, prototypes and external programs are
 * registered first, init reads the defaults and then a card, and switch_lha replaces the card
 * later. What was read is checked through the database and APIAdapter, what was logged through
 * captured standard output. The database is one shared instance, so several facade objects in a
 * test act on the same data, while path overrides are counted in each facade object. Registrations
 * that last for the process are made in a child process or cleared by the fixture.
 */
#include "Core/adapters/DefaultPathsProvider.h"
#include "Core/adapters/TolvarinMaster.h"
#include "Core/domain/MartyRuntimeConfig.h"
#include "Core/domain/MemoryManager.h"
#include "Core/infrastructure/QCDHelper.h"
#include "Core/domain/SoftsusyRuntimeConfig.h"
#include "ExternalIntegration/ThdmCards.h"
#include "FacadeTestSupport.h"
#include "MartyStandIn.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace tolvarin_master_test {

using namespace facade_test;

namespace {

const std::string kNotReady = "Please init the memory manager before using it.";
const std::string kRule(92, '=');

// The values stated in the cards and in the shipped defaults (comments in
// the files give their sources).
struct SmValues {
    double alpha_s;  // SMINPUTS 3
    double m_W;      // MASS 24
};
// The two sets differ in both numbers, so alpha_s and m_W together tell which card was read. The
// m_W of the 2024 set is also the shipped default, which matters when a test wants to see a
// default restored.
constexpr SmValues kPdg2022{0.1179, 80.377};
constexpr SmValues kPdg2024{0.1180, 80.3692};
constexpr double kShippedMuonMass = 0.1056583755;  // MASS 13, default/parameters.json
constexpr double kShippedLambda = 0.225;           // VCKMIN 1, default/parameters.json

// EXPECT_DOUBLE_EQ allows four units in the last place, far less than the gap between 0.1179 and
// 0.1180.
void expect_sm_values(const SmValues& expected) {
    EXPECT_DOUBLE_EQ(value(ParameterType::SM, "SMINPUTS", 3), expected.alpha_s);
    EXPECT_DOUBLE_EQ(value(ParameterType::SM, "MASS", 24), expected.m_W);
}

std::string assets_root() { return DefaultPathsProvider().assets_root().native(); }

}  // namespace

TEST_F(FacadeTest, InitReadsTheShippedDefaultsThenTheShippedSmExample) {
    TolvarinMaster master;
    const std::string out = stdout_of([&] { master.init("input_files/sm.slha"); });

    // One rule opens the banner and one closes it; the line between heading and body is made of
    // dashes and is not counted.
    EXPECT_EQ(count(out, kRule + "\n"), 2);
    EXPECT_TRUE(contains(out, "  Model                    : SM\n"));
    EXPECT_TRUE(contains(out, "  LHA input                : " +
                                  (fs::path(assets_root()) / "input_files/sm.slha").native() + "\n"))
        << "a relative LHA path is shown, and read, under the assets root";
    EXPECT_FALSE(contains(out, "[MARTY backend]"));

    expect_sm_values(kPdg2024);
    EXPECT_DOUBLE_EQ(value(ParameterType::SM, "MASS", 13), kShippedMuonMass);
    EXPECT_EQ(master.get_model(), Model::SM);
    for (ExternalFlag flag : {ExternalFlag::IS_LHA_SPECTRUM, ExternalFlag::HAS_WILSON_INPUT,
                              ExternalFlag::HAS_TH_OBSERVABLE_INPUT, ExternalFlag::TOL_AS_SM_MARTY}) {
        EXPECT_FALSE(master.check_flag(flag));
    }
    // The database keeps the path as it was given, relative, although the banner shows it under
    // the assets root.
    EXPECT_EQ(APIAdapter().get_path(APIPath::LHA_PATH), "input_files/sm.slha");
}

// The light-quark masses are stored at 1 GeV while the published averages
// are quoted at 2 GeV; shipping the 2 GeV numbers as they stand would put
// m_s(2 GeV) some 23 % low. The conversion was made with the MS-bar bottom
// threshold; the pole threshold changes alpha_s below m_b a little, which
// must stay inside the published uncertainty.
TEST_F(FacadeTest, ShippedLightQuarkMassesRunToThePublishedValuesAtTwoGeV) {
    stdout_of([] { TolvarinMaster().init("input_files/sm.slha"); });
    struct Case {
        int pdg;
        double at_2_gev, error;  // PDG 2024 quark summary tables
    };
    for (const Case c : {Case{1, 4.70e-3, 0.07e-3}, Case{2, 2.16e-3, 0.07e-3}, Case{3, 93.5e-3, 0.8e-3}}) {
        // With the threshold used for the conversion, the values must come back to one part in ten
        // thousand: for the strange quark within 9.35e-6 GeV of 93.5e-3.
        EXPECT_NEAR(QCDHelper::msbar_mass(c.pdg, 2.0, MassType::MSBAR, MassType::POLE), c.at_2_gev,
                    1e-4 * c.at_2_gev)
            << "quark " << c.pdg;
        // With the pole threshold the wider published error applies, 0.8e-3 GeV for the strange
        // quark.
        EXPECT_NEAR(QCDHelper::msbar_mass(c.pdg, 2.0, MassType::POLE, MassType::POLE), c.at_2_gev, c.error)
            << "quark " << c.pdg;
    }
}

TEST_F(FacadeTest, CardValuesWinOverTheDefaultsAndEntriesTheyLackKeepTheDefaults) {
    TolvarinMaster master;
    stdout_of([&] { master.init(kSm2022.native()); });
    expect_sm_values(kPdg2022);
    EXPECT_DOUBLE_EQ(value(ParameterType::SM, "MASS", 13), kShippedMuonMass);
    const std::vector<ParameterType> types = APIAdapter().get_type_of_block(BlockName("VCKMIN"));
    // The type that holds VCKMIN is asked for and not assumed. Exactly one must own it: with none,
    // front() would read an empty vector, and with several it would pick whichever came first.
    ASSERT_EQ(types.size(), 1u);
    EXPECT_DOUBLE_EQ(value(types.front(), "VCKMIN", 1), kShippedLambda);
}

TEST_F(FacadeTest, SecondInitPrintsTheBannerAgainAndChangesNothing) {
    TolvarinMaster master;
    stdout_of([&] { master.init(kSm2022.native()); });

    TolvarinConfig other;
    other.model = Model::THDM;
    // Another facade object, another card and another model: none of them may reach the shared
    // database, which keeps the first card until switch_lha is called.
    const std::string out = stdout_of([&] { TolvarinMaster().init(kSm2024.native(), other); });
    EXPECT_TRUE(contains(out, "  T O L V A R I N   v1.0.3\n"));
    EXPECT_TRUE(contains(out, "  Model                    : THDM\n")) << "the banner shows what was asked";
    EXPECT_TRUE(contains(out, "[WARN] MemoryManager has already been initialized. The database keeps the card " +
                                  kSm2022.native() + " and does not read " + kSm2024.native() +
                                  ": call TolvarinMaster().switch_lha(card, config) to read another card.\n"))
        << out;

    expect_sm_values(kPdg2022);
    EXPECT_EQ(master.get_model(), Model::SM);
    EXPECT_EQ(APIAdapter().get_path(APIPath::LHA_PATH), kSm2022);
}

TEST_F(FacadeTest, SwitchLhaReadsAnotherCardAndRestoresWhatTheFirstOneReplaced) {
    TolvarinMaster master;
    stdout_of([&] { master.init(kSm2022.native()); });

    const std::string out = stdout_of([&] { master.switch_lha(kSm2024.native(), TolvarinConfig{}); });
    EXPECT_FALSE(contains(out, "T O L V A R I N")) << "no banner on a switch";
    expect_sm_values(kPdg2024);

    // A card with alpha_s alone: m_W is no longer the 2022 card's but the
    // shipped default's again.
    const fs::path alpha_only = fs::current_path() / "alpha_only.slha";
    write_text(alpha_only, "BLOCK SMINPUTS\n     3     1.17900000E-01   # alpha_s(M_Z), PDG 2022\n");
    // Going back to the 2022 card first sets m_W to 80.377. Coming straight from the 2024 card it
    // would already be 80.3692, the same as the shipped default, and the check below could not
    // tell a restored default from a leftover.
    stdout_of([&] { master.switch_lha(kSm2022.native(), TolvarinConfig{}); });
    expect_sm_values(kPdg2022);
    stdout_of([&] { master.switch_lha(alpha_only.native(), TolvarinConfig{}); });
    EXPECT_DOUBLE_EQ(value(ParameterType::SM, "SMINPUTS", 3), kPdg2022.alpha_s);
    EXPECT_DOUBLE_EQ(value(ParameterType::SM, "MASS", 24), kPdg2024.m_W) << "shipped default (PDG 2024)";
    EXPECT_DOUBLE_EQ(value(ParameterType::SM, "MASS", 13), kShippedMuonMass);
    EXPECT_EQ(APIAdapter().get_path(APIPath::LHA_PATH), alpha_only);
}

TEST_F(FacadeTest, QueriesAndSwitchBeforeInitFailAsNotReady) {
    TolvarinMaster master;
    expect_error<std::runtime_error>([&] { master.check_flag(ExternalFlag::IS_LHA_SPECTRUM); }, kNotReady);
    expect_error<std::runtime_error>([&] { master.get_model(); }, kNotReady);
    expect_error<std::runtime_error>([&] { master.switch_lha(kSm2024.native(), TolvarinConfig{}); }, kNotReady);
    // The refused calls must not leave the database marked as ready, since the same instance is
    // initialised next.
    EXPECT_FALSE(MemoryManager::GetInstance()->is_ready());
    // The database can still be initialised afterwards.
    stdout_of([&] { master.init(kSm2024.native()); });
    expect_sm_values(kPdg2024);
}

TEST_F(FacadeTest, FlagsMissingFromTheConfigurationFailOnQueryButNotTheMartyDecision) {
    TolvarinConfig config;
    config.flags.erase(ExternalFlag::HAS_WILSON_INPUT);
    config.flags.erase(ExternalFlag::TOL_AS_SM_MARTY);
    TolvarinMaster master;
    // A missing TOL_AS_SM_MARTY counts as false in this decision, while check_flag throws for it
    // after init.
    EXPECT_FALSE(master.should_validate_marty_runtime(config));
    stdout_of([&] { master.init(kSm2024.native(), config); });
    // This is the text libstdc++ gives when std::map::at finds no key, so the error comes straight
    // from the lookup in the flags.
    expect_error<std::out_of_range>([&] { master.check_flag(ExternalFlag::HAS_WILSON_INPUT); }, "map::at");
    expect_error<std::out_of_range>([&] { APIAdapter().check_flag(ExternalFlag::TOL_AS_SM_MARTY); }, "map::at");
    EXPECT_FALSE(master.check_flag(ExternalFlag::IS_LHA_SPECTRUM));
}

TEST_F(FacadeTest, MartyIsCheckedForTheMartyModelOrTheMartyFlag) {
    const TolvarinMaster master;
    struct Case {
        Model model;
        bool flag;
        bool checked;
    };
    // Either condition is enough: the MARTY model without the flag, or the flag with another
    // model. THDM without the flag asks for nothing.
    for (const Case& c : {Case{Model::SM, false, false}, Case{Model::THDM, false, false},
                          Case{Model::MARTY, false, true}, Case{Model::SM, true, true},
                          Case{Model::SUSY, true, true}}) {
        TolvarinConfig config;
        config.model = c.model;
        config.flags[ExternalFlag::TOL_AS_SM_MARTY] = c.flag;
        EXPECT_EQ(master.should_validate_marty_runtime(config), c.checked)
            << static_cast<int>(c.model) << " " << c.flag;
    }
}

TEST_F(FacadeTest, TwoHiggsDoubletCardGoesThroughTheBuiltInCalculator) {
    const fs::path card = fs::current_path() / "cards" / "thdm.slha";
    write_text(card, spectrum_test::kPhysicalCard);
    TolvarinConfig config;
    config.model = Model::THDM;
    TolvarinMaster master;
    stdout_of([&] { master.init(card.native(), config); });

    const std::vector<std::string> cached = spectrum_test::cached_spectra(cache_root / "Spectrum", "thdm", ".slha");
    // The run must leave exactly one spectrum for this card in the cache; the assertion also
    // guards cached[0] below.
    ASSERT_EQ(cached.size(), 1u);
    const fs::path spectrum = cache_root / "Spectrum" / cached[0];
    ASSERT_TRUE(fs::is_regular_file(spectrum));
    EXPECT_TRUE(contains(slurp(spectrum), "DECAY")) << "the calculator's spectrum, with its decay tables";
    EXPECT_EQ(master.get_model(), Model::THDM);
    // The physical-basis masses of the card come back from the spectrum.
    const std::vector<ParameterType> types = APIAdapter().get_type_of_block(MASS);
    ASSERT_FALSE(types.empty());
    for (const auto& [pdg, mass] : {std::pair{35, 400.0}, std::pair{36, 420.0}, std::pair{37, 440.0}}) {
        EXPECT_DOUBLE_EQ(value(types.front(), "MASS", pdg), mass) << pdg;
    }
}

namespace {

// SOFTSUSY is not installed here: the stand-in takes the card on standard
// input, keeps a copy beside itself and answers with the published SPS1a
// spectrum.
const fs::path kPublishedSps1a = data("../../DataBase/data/sps1a.slha");

// Writes a shell script that plays the part of the program. It exits with 64 unless its single
// argument is "leshouches", so a changed command line yields no spectrum. It copies standard input
// to a file named like itself with .stdin added, then prints the published spectrum. The path
// given to cat is in single quotes, so blanks in it do not split it.
fs::path write_softsusy_stand_in(const fs::path& dir) {
    const fs::path stand_in = dir / "softpoint.x";
    write_text(stand_in, "#!/bin/sh\n"
                         "[ \"$#\" -eq 1 ] && [ \"$1\" = leshouches ] || exit 64\n"
                         "cat > \"$0.stdin\"\n"
                         "cat '" + kPublishedSps1a.native() + "'\n");
    // The script is started as a program, so it needs the right to execute.
    fs::permissions(stand_in, fs::perms::owner_all);
    return stand_in;
}

}  // namespace

TEST_F(FacadeTest, SusyCardGoesThroughSoftsusy) {
    // Found through the environment: a registration would outlive the test.
    const fs::path stand_in = write_softsusy_stand_in(fs::current_path() / "softsusy");
    environment.set("TOLVARIN_SOFTSUSY", stand_in.c_str());
    TolvarinConfig config;
    config.model = Model::SUSY;
    const fs::path card = data("sps1a_input.slha");
    TolvarinMaster master;
    stdout_of([&] { master.init(card.native(), config); });

    // The copy of standard input must equal the card byte for byte: the card reaches the program
    // unchanged.
    EXPECT_EQ(slurp(stand_in.native() + ".stdin"), slurp(card));
    const std::vector<std::string> cached =
        spectrum_test::cached_spectra(cache_root / "Spectrum", "sps1a_input", ".slha");
    ASSERT_EQ(cached.size(), 1u);
    // The cached file is what the program printed, unchanged.
    EXPECT_EQ(slurp(cache_root / "Spectrum" / cached[0]), slurp(kPublishedSps1a));
    const std::vector<ParameterType> types = APIAdapter().get_type_of_block(MASS);
    ASSERT_FALSE(types.empty());
    EXPECT_DOUBLE_EQ(value(types.front(), "MASS", 25), 1.10762378e2) << "h0 of the published spectrum";
    EXPECT_EQ(master.get_model(), Model::SUSY);
}

TEST_F(FacadeTest, SoftsusyPathIsRegisteredOnlyWhenUsable) {
    // No other way to softpoint.x than a registration.
    environment.set("TOLVARIN_SOFTSUSY", nullptr);
    // PATH names a directory this test does not create, so a softpoint.x installed on the machine
    // is not found through it.
    environment.set("PATH", (fs::current_path() / "no_programs").c_str());
    // Only the program's name is looked for in the message, so the rest of the wording is free to
    // change.
    try {
        TolvarinMaster().pre_init_set_softsusy_path((fs::current_path() / "nowhere").native());
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(contains(e.what(), "softpoint.x")) << e.what();
    }
    // The path is checked before it is stored, so a refused one leaves no registration behind.
    EXPECT_FALSE(SoftsusyRuntimeConfig::resolve_executable().found) << "nothing registered";

    // A registration lasts for the process: made in a child of its own.
    const fs::path stand_in = write_softsusy_stand_in(fs::current_path() / "registered");
    // The child makes the registration and sends back one string, with the log before the bar and
    // the resolved program after it. The checks then run in the parent, whose own registration
    // state stays untouched.
    const std::string child = spectrum_test::in_child([&] {
        const std::string out = stdout_of([&] { TolvarinMaster().pre_init_set_softsusy_path(stand_in.native()); });
        return out + "|" + SoftsusyRuntimeConfig::resolve_executable().executable.native();
    });
    EXPECT_TRUE(contains(child, "[INFO] SOFTSUSY runtime path registered: " + stand_in.native() + "\n")) << child;
    EXPECT_TRUE(contains(child, "|" + stand_in.native())) << child;
}

TEST_F(FacadeTest, PathOverridesAreCheckedInKeyOrderAndCountedPerObject) {
    const fs::path base = fs::current_path() / "overrides";
    fs::create_directories(base / "assets");
    write_text(base / "sm.yaml", "SMINPUTS:\n  3:\n    central_value: 0.1179\n");
    TolvarinMaster master;

    // LHA_PATH (key 0) is refused before the valid entry after it is looked at.
    expect_error<std::runtime_error>(
        [&] {
            master.pre_init_set_paths({{APIPath::LHA_PATH, kSm2024.native()},
                                       {APIPath::SPECTRUM_DIR, (base / "spectra").native()}});
        },
        "LHA_PATH is provided through init()/switch_lha() and cannot be overridden through pre_init_set_paths.");
    // The refusal comes before the spectrum entry is acted on: its directory is not created, and
    // the path in force is still the default one under cache_root.
    EXPECT_FALSE(fs::exists(base / "spectra"));
    EXPECT_EQ(APIAdapter().get_path(APIPath::SPECTRUM_DIR), cache_root / "Spectrum");

    // An empty map is no error: it warns and adds nothing, as the count of 2 below shows.
    std::string out = stdout_of([&] { master.pre_init_set_paths({}); });
    EXPECT_TRUE(contains(out, "[WARN] TolvarinMaster pre_init_set_paths called with an empty override map; "
                              "keeping existing paths.\n"))
        << out;

    out = stdout_of([&] {
        // The second path is relative; it is resolved against the working directory, where
        // overrides/assets was made at the start.
        master.pre_init_set_paths({{APIPath::USER_SM_PARAMS, (base / "sm.yaml").native()},
                                   {APIPath::TEMPLATE_DIR, "overrides/assets"}});
    });
    EXPECT_TRUE(contains(out, "[INFO] Tolvarin path overrides registered: 2\n")) << out;
    // The same object adds to the overrides it already has, so two and one give three. The
    // spectrum directory does not exist yet and is created together with its missing parent.
    out = stdout_of([&] { master.pre_init_set_spectrum_cache_dir((base / "new" / "spectra").native()); });
    EXPECT_TRUE(contains(out, "[INFO] Tolvarin path overrides registered: 3\n")) << out;
    EXPECT_TRUE(fs::is_directory(base / "new" / "spectra"));

    APIAdapter api;
    EXPECT_EQ(api.get_path(APIPath::SPECTRUM_DIR), base / "new" / "spectra");
    EXPECT_EQ(api.get_path(APIPath::TEMPLATE_DIR), base / "assets") << "stored absolute";
    // A path without an override keeps its default under the cache root.
    EXPECT_EQ(api.get_path(APIPath::MARTY_TEMP_DIR), cache_root / "MartyTemp");

    // Another object's init keeps the provider in place: the user file of the
    // override is read.
    stdout_of([&] { TolvarinMaster().init(kSm2024.native()); });
    EXPECT_EQ(api.get_path(APIPath::USER_SM_PARAMS), base / "sm.yaml");

    // After init both the facade and the database warn, and the provider is
    // still replaced, now with this second object's overrides only.
    out = stdout_of([&] { TolvarinMaster().pre_init_set_marty_cache_dir((base / "marty").native()); });
    EXPECT_TRUE(contains(out, "[WARN] TolvarinMaster pre_init_set_paths must be called before init; these path "
                              "overrides will only affect future reloads.\n"))
        << out;
    EXPECT_TRUE(contains(out, "[WARN] MemoryManager set_paths_provider called after init; it will only affect "
                              "future reload or switch operations.\n"))
        << out;
    EXPECT_TRUE(contains(out, "[INFO] Tolvarin path overrides registered: 1\n")) << out;
    EXPECT_EQ(api.get_path(APIPath::MARTY_TEMP_DIR), base / "marty");
    // The new provider replaces the earlier one as a whole. This object knows only the MARTY
    // directory, so the spectrum path falls back to its default and is no longer base/new/spectra.
    EXPECT_EQ(api.get_path(APIPath::SPECTRUM_DIR), cache_root / "Spectrum");
}

TEST_F(FacadeTest, UserOverrideIsReadByInit) {
    const fs::path user = fs::current_path() / "user" / "sm.yaml";
    write_text(user, "# alpha_s(M_Z), PDG 2022\nSMINPUTS:\n  3:\n    central_value: 0.1179\n");
    TolvarinMaster master;
    stdout_of([&] { master.pre_init_set_paths({{APIPath::USER_SM_PARAMS, user.native()}}); });
    // A card without alpha_s leaves the user's value in place.
    const fs::path card = fs::current_path() / "mw.slha";
    write_text(card, "BLOCK MASS\n        24     8.03692000E+01   # M_W, PDG 2024\n");
    stdout_of([&] { master.init(card.native()); });
    // The user file outranks the shipped default, and with alpha_s absent from the card nothing
    // overrides it in turn.
    EXPECT_DOUBLE_EQ(value(ParameterType::SM, "SMINPUTS", 3), kPdg2022.alpha_s);
    EXPECT_DOUBLE_EQ(value(ParameterType::SM, "MASS", 24), kPdg2024.m_W);
}

// The MARTY installation path is held in one place for the whole process, so it is cleared before
// and after each test; a registration left behind would decide how the next one resolves MARTY.
class FacadeMartyTest : public FacadeTest {
protected:
    void SetUp() override {
        FacadeTest::SetUp();
        MartyRuntimeConfig::external_install_path().reset();
    }
    void TearDown() override { MartyRuntimeConfig::external_install_path().reset(); }
};

TEST_F(FacadeMartyTest, InvalidMartyPathDoesNotReplaceAValidOne) {
    const fs::path good = make_install(fs::current_path() / "marty" / "good");
    TolvarinMaster master;
    // This installation has the library and the header but no bin/marty, which earns a warning and
    // not a refusal.
    const std::string out = stdout_of([&] { master.pre_init_set_marty_path(good.native()); });
    EXPECT_TRUE(contains(out, "[WARN] MartyRuntimeConfig No bin/marty executable found under " + good.native() +
                                  " continuing because libmarty and marty.h are present.\n"))
        << out;
    EXPECT_TRUE(contains(out, "[INFO] MARTY runtime path registered: " + good.native() + "\n")) << out;

    const fs::path bad = fs::current_path() / "marty" / "bad";
    std::string logged;
    // The failure is both logged and thrown, so the exception is caught inside the capture and the
    // log can still be returned.
    logged = stdout_of([&] {
        expect_error<std::runtime_error>(
            [&] { master.pre_init_set_marty_path(bad.native()); },
            "Checked user-provided MARTY path at " + bad.native() + ". prefix does not exist: " + bad.native() +
                ". missing header: " + bad.native() + "/include/marty.h. missing libmarty in: " + bad.native() +
                "/lib.");
    });
    EXPECT_TRUE(contains(logged, "[ERROR] [MartyConfigError] Checked user-provided MARTY path at")) << logged;
    EXPECT_EQ(MartyRuntimeConfig::external_install_path(), good);

    // The earlier registration still serves a MARTY run.
    TolvarinConfig config;
    config.model = Model::MARTY;
    config.mty_model_name = "SM";
    const std::string banner = stdout_of([&] { master.init(kSm2024.native(), config); });
    EXPECT_TRUE(contains(banner, "\n[MARTY backend]\n  model name               : SM\n")) << banner;
    EXPECT_TRUE(contains(banner, "  Wilson CSV               : " + (cache_root / "MartyTemp" / "SM_wilson.csv").native()))
        << banner;
    EXPECT_EQ(master.get_model(), Model::MARTY);
}

TEST_F(FacadeMartyTest, MartyRunWithoutAnInstallationFailsBeforeTheBanner) {
    // An installation at the default place could let the run succeed, so the missing-installation
    // case cannot be produced there.
    if (fs::exists(MartyRuntimeConfig::default_install_path())) {
        GTEST_SKIP() << "a MARTY installation is present at " << MartyRuntimeConfig::default_install_path();
    }
    TolvarinConfig config;
    config.flags[ExternalFlag::TOL_AS_SM_MARTY] = true;
    TolvarinMaster master;
    std::string out = stdout_of([&] {
        try {
            master.init(kSm2024.native(), config);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            // With start position 0, rfind can match only at the very beginning, so this is a
            // prefix test; whatever details follow in the message are left open.
            EXPECT_EQ(std::string(e.what()).rfind("MARTY mode requested in TolvarinMaster::init but no valid MARTY "
                                                  "installation could be resolved.",
                                                  0),
                      0u)
                << e.what();
        }
    });
    EXPECT_FALSE(contains(out, "T O L V A R I N")) << "nothing printed";
    EXPECT_TRUE(contains(out, "[ERROR] [MartyConfigError] MARTY mode requested in TolvarinMaster::init")) << out;
    EXPECT_FALSE(MemoryManager::GetInstance()->is_ready()) << "nothing read";

    // The same database initialises once MARTY is not asked for.
    stdout_of([&] { master.init(kSm2024.native()); });
    expect_sm_values(kPdg2024);
    config.flags[ExternalFlag::TOL_AS_SM_MARTY] = true;
    try {
        // Nothing of the 2022 card may be taken over: MARTY is checked before the card is read, so
        // the values below are still those of 2024.
        master.switch_lha(kSm2022.native(), config);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(contains(e.what(), "MARTY mode requested in TolvarinMaster::switch_lha")) << e.what();
    }
    expect_sm_values(kPdg2024);
}

TEST_F(FacadeTest, PrototypesRegisteredBeforeInitReachTheLhaRead) {
    TolvarinMaster master;
    // This form takes only a name; the rows of such a block are read as one index and one value,
    // as the card below has them.
    master.pre_init_add_block(BlockName("MYBSM"));
    LhaPrototypeSpec matrix;
    matrix.block_name = BlockName("MYMIX");
    // A row has three items, counted from zero, and item 2 is the value, so the two before it form
    // the index: the row 1 2 0.75 is stored as entry {1, 2}.
    matrix.item_count = 3;
    matrix.value_idx = 2;
    master.pre_init_add_blocks({matrix});
    // The database made by the first prototype still takes later overrides.
    const fs::path spectra = fs::current_path() / "spectra";
    stdout_of([&] { master.pre_init_set_spectrum_cache_dir(spectra.native()); });
    EXPECT_EQ(APIAdapter().get_path(APIPath::SPECTRUM_DIR), spectra);

    const fs::path card = fs::current_path() / "custom.slha";
    write_text(card, "BLOCK MYBSM\n     1     2.50000000E+00   # a model's own input\n"
                     "BLOCK MYMIX\n  1  2     7.50000000E-01   # a mixing-matrix entry\n");
    stdout_of([&] { master.init(card.native()); });
    // Blocks declared by the caller land in the BSM type, although this run uses the default
    // model, SM.
    EXPECT_DOUBLE_EQ(value(ParameterType::BSM, "MYBSM", 1), 2.5);
    EXPECT_DOUBLE_EQ(value(ParameterType::BSM, "MYMIX", LhaID{1, 2}), 0.75);
    EXPECT_EQ(APIAdapter().get_type_of_block(BlockName("MYBSM")), std::vector<ParameterType>{ParameterType::BSM});

    // After init the call is still accepted, with a warning and no exception, because the
    // prototype can serve a later reload.
    std::string out = stdout_of([&] { master.pre_init_add_block(BlockName("LATE")); });
    EXPECT_TRUE(contains(out, "[WARN] TolvarinMaster pre_init_add_block must be called before init; this prototype "
                              "will only affect future LHA reloads.\n"))
        << out;
    out = stdout_of([&] { master.pre_init_add_blocks({matrix}); });
    EXPECT_TRUE(contains(out, "[WARN] TolvarinMaster pre_init_add_blocks must be called before init; these "
                              "prototypes will only affect future LHA reloads.\n"))
        << out;
}

}  // namespace tolvarin_master_test
