/*
 * Tests the pieces that join the coefficient code to MARTY: the path adapter, the proxy adapter
 * with its bridge, the interface's default for isolated runs, and the coefficient registry. The
 * first two use the real adapters inside a prepared test environment, while the others use
 * recording doubles, so the arguments that reach a proxy can be compared. In the registry test a
 * build context carries the proxy and the paths to each coefficient, whose construction already
 * calls the proxy. The installation path set for the bridge is global state and has to be cleared
 * between tests.
 */
#include "Core/MartyStandIn.h"
#include "Core/domain/MartyRuntimeConfig.h"
#include "PhysicalModel/MartyDoubles.h"
#include "PhysicalModel/ShippedDatabase.h"
#include "PhysicalModel/WilsonTestSupport.h"
#include "PhysicalModel/adapters/MartyWilsonPathProxy.h"
#include "ExternalIntegration/MartyInterface/adapters/MartyWilsonProxy.h"
#include "PhysicalModel/domain/CoefficientRegistrations.h"
#include "PhysicalModel/domain/MartyWilson.h"
#include "PhysicalModel/domain/WCoef/NameOnlyCoefficients.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace marty_ports_test {

using namespace marty_doubles;
using physical_model_test::ShippedDatabaseTest;
using physical_model_test::stdout_of;

class MartyPortsTest : public ShippedDatabaseTest {
protected:
    void TearDown() override {
        // The installation path belongs to the process, not to the fixture, so a value left by one
        // test would let the next one find an installation it never made.
        MartyRuntimeConfig::external_install_path().reset();
        ShippedDatabaseTest::TearDown();
    }
};

// The model's table lies in the MARTY directory of the run, which is made
// when it is asked for.
TEST_F(MartyPortsTest, PathProxyGivesTheTableInTheMartyDirectory) {
    init_sm();
    const fs::path directory = cache_root / "MartyTemp";
    // The directory must still be absent after init_sm, otherwise its presence below would not
    // show that asking for the table path makes it.
    ASSERT_FALSE(fs::exists(directory));
    MartyWilsonPathProxy paths;
    EXPECT_EQ(paths.wilson_csv_path("SM"), directory / "SM_wilson.csv");
    EXPECT_TRUE(fs::is_directory(directory));
    // The mask drops special bits such as set-group-ID, and what remains must be exactly 0700: one
    // permission bit for group or others fails the comparison.
    EXPECT_EQ(fs::status(directory).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(paths.marty_temp_dir(), directory);
}

TEST_F(MartyPortsTest, PathProxyFailsWhenTheDirectoryCannotBeMade) {
    cache_root = fs::current_path() / "blocked-cache";
    environment.set("TOLVARIN_CACHE_ROOT", cache_root.c_str());
    init_sm();
    const fs::path directory = cache_root / "MartyTemp";
    // write_file makes the parent directories first, so the cache root itself is a proper
    // directory and only its last component, MartyTemp, is a regular file. The error must
    // therefore name MartyTemp, not the root.
    write_file(directory, "a file in the way\n");
    expect_error<std::runtime_error>([] { MartyWilsonPathProxy().wilson_csv_path("SM"); },
                                     "Refusing the cache directory " + directory.string() + ": it is not a directory.");
}

// The proxy hands every call to its own bridge. The bridge of this build
// has no code generation: evaluations check the installation, then fail;
// no coefficient has recorded dependencies.
TEST_F(MartyPortsTest, ProxyReachesItsBridge) {
    init_sm();
    auto proxy = std::make_shared<MartyWilsonProxy>();
    // The calls go through the interface pointer, as the coefficients make them, so both calculate
    // overloads and calculate_isolated are reached by virtual dispatch.
    std::shared_ptr<IMartyWilsonProxy<InterpretedParam>> port = proxy;
    EXPECT_EQ(port->get_special_blocks(), (std::set<std::string>{"BETA", "Finite", "KIN", "REGPROP", "WEIN"}));
    // The failure is visible twice, as an exception checked inside the lambda and as a log line.
    // Capturing the output around the throwing call keeps that line for the check that follows.
    std::string out = stdout_of([&] {
        expect_error<std::out_of_range>(
            [&] { port->get_dependencies("C9"); },
            "Trying to access dependencies for unknown wilson coefficient C9 in WilsonInterface.");
    });
    EXPECT_TRUE(facade_test::contains(out, "[ERROR] [KeyError] Trying to access dependencies")) << out;

    // This check needs a machine without MARTY at the default path, since a real installation
    // there would get past the error expected here. It has to run before the external path is set
    // below, which would have the same effect.
    if (!fs::exists(MartyRuntimeConfig::default_install_path())) {
        stdout_of([&] {
            expect_error_prefix<std::runtime_error>(
                [&] { port->calculate_isolated("C9", "SM", "SM", 80.0, "/models/sm.h", false, false, false); },
                "MARTY mode requested in");
        });
    }
    // From here on the installation check succeeds, so the calls below get as far as reading the
    // model file. TearDown clears the path again.
    MartyRuntimeConfig::external_install_path() = make_install(fs::current_path() / "marty-install");
    for (auto call : std::vector<std::function<void()>>{
             [&] { port->calculate_isolated("C9", "SM", "SM", 80.0, "/models/sm.h", false, false, false); },
             [&] { port->calculate("C9", "SM", "SM", 80.0, "/models/sm.h", false, false, false); },
             [&] { port->calculate("C9", "SM", 80.0, "/models/sm.h"); }}) {
        // The bridge is reached: it refuses a model file it cannot read.
        stdout_of([&] {
            expect_error<std::runtime_error>(call, "Cannot fingerprint MARTY model file: /models/sm.h");
        });
    }
}

// A proxy that does not evaluate in isolation runs the full calculate with
// the same arguments and produces no table of its own.
TEST(MartyProxyInterface, IsolatedRunDefaultsToTheFullCalculate) {
    PlainProxy plain;
    IMartyWilsonProxy<InterpretedParam>& port = plain;
    // The arguments are chosen to expose mix-ups: the three names differ, and bsm_only is false
    // between two true flags, so exchanging it with either neighbour changes the recorded call.
    EXPECT_EQ(port.calculate_isolated("CP10", "THDM", "THDMtemplate", 91.1876, "/m/thdm.h", true, false, true), "");
    // An assertion rather than an expectation, because the next line indexes the first call and
    // must not run on an empty list.
    ASSERT_EQ(plain.calls.size(), 1u);
    const MartyCall& call = plain.calls[0];
    EXPECT_EQ(call.op, "calculate");
    EXPECT_EQ(call.wilson_name, "CP10");
    EXPECT_EQ(call.model_name, "THDM");
    EXPECT_EQ(call.template_model_name, "THDMtemplate");
    // Exact equality is right for this double: the value is handed on without arithmetic.
    EXPECT_EQ(call.q_match, 91.1876);
    EXPECT_EQ(call.model_path, "/m/thdm.h");
    EXPECT_TRUE(call.sm_like);
    EXPECT_FALSE(call.bsm_only);
    EXPECT_TRUE(call.target_model);
}

// Under the MARTY backend the registry makes MARTY-backed coefficients for
// every model, keeps the library's own CP9 and CP10 for the Standard-Model
// contribution, and has nothing for the generic scalar coefficients.
TEST_F(MartyPortsTest, RegistryMakesMartyCoefficientsUnderTheMartyBackend) {
    auto proxy = std::make_shared<RecordingProxy>();
    auto paths = std::make_shared<DirectoryPaths>(fs::current_path() / "marty");
    // Constructing a MARTY-backed coefficient evaluates it at scale 1. The recording proxy has no
    // produce function and answers with an empty string, so the value is read from these tables.
    // Each needs a row at Q_match 1 and the columns of both C7 and CP9, or construction throws.
    write_file(paths->wilson_csv_path("MSSM"), "Q_match,C7_real,C7_img,CP9_real,CP9_img\n1,0,0,0,0\n");
    write_file(paths->wilson_csv_path("SM"), "Q_match,C7_real,C7_img,CP9_real,CP9_img\n1,0,0,0,0\n");
    CoefficientRegistry registry;
    register_all_coefficients(registry);
    // Every context gets the same proxy and paths, so the calls of all coefficients collect in one
    // list. The model name and path come through ports, but the Standard-Model file is a plain
    // field.
    auto context = [&](Model model, ContributionType contribution) {
        BuildContext ctx;
        ctx.config.marty_model_name = std::make_shared<wilson_test::FixedAnswer<std::string>>("MSSM");
        ctx.config.marty_model_path = std::make_shared<wilson_test::FixedAnswer<fs::path>>("/models/mssm.h");
        ctx.config.marty_wilson = proxy;
        ctx.config.marty_sm_model_file = "/assets/sm.h";
        ctx.model = model;
        ctx.backend = 1;
        ctx.contribution = contribution;
        ctx.group = SymbolId<WGroupTag>("BCoefficients");
        ctx.path_proxy = paths;
        return ctx;
    };
    struct Case {
        WCoef coef;
        Model model;
        ContributionType contribution;
        bool marty;
        const char* model_name;  // of a MARTY-backed coefficient
    };
    // The contribution matters as well as the model: CP9 with Model::SM is the library's own class
    // for the SM part but MARTY-backed for the BSM part, where it takes the configured name MSSM
    // instead of SM.
    const Case cases[] = {
        {WCoef::C7, Model::MARTY, ContributionType::BSM, true, "MSSM"},
        {WCoef::C7, Model::SM, ContributionType::SM, true, "SM"},
        {WCoef::CP9, Model::SM, ContributionType::SM, false, ""},
        {WCoef::CP9, Model::SM, ContributionType::BSM, true, "MSSM"},
        {WCoef::CP9, Model::MARTY, ContributionType::BSM, true, "MSSM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(wcoef_mapping().at(c.coef) + " contribution " + std::to_string(static_cast<int>(c.contribution)));
        const std::shared_ptr<WilsonCoefficient> made = registry.create(context(c.model, c.contribution), c.coef);
        auto* marty = dynamic_cast<MartyWilson*>(made.get());
        // Stops the test on a mismatch, since the branches below rely on the cast result agreeing
        // with the case.
        ASSERT_EQ(marty != nullptr, c.marty);
        if (marty) {
            EXPECT_EQ(marty->get_model_name(), c.model_name);
            // The first recorded call is the evaluation made during construction, and its model
            // path tells which model file the coefficient was given.
            EXPECT_EQ(proxy->calls.front().model_path,
                      std::string(c.contribution == ContributionType::SM ? "/assets/sm.h" : "/models/mssm.h"));
        } else {
            EXPECT_NE(dynamic_cast<CP9*>(made.get()), nullptr);
        }
        // Without this, front() would stay the call of the first case with /models/mssm.h, and the
        // second case, which expects /assets/sm.h, would fail.
        proxy->calls.clear();
    }
    for (WCoef generic : {WCoef::CQ1, WCoef::CQ2, WCoef::CPQ1, WCoef::CPQ2}) {
        // The context is the one that gives C7 a MARTY coefficient above, so the failure is due to
        // the coefficient and not to the configuration.
        expect_error<std::runtime_error>(
            [&] { registry.create(context(Model::MARTY, ContributionType::BSM), generic); },
            "No factory registered for coefficient");
    }
}

}  // namespace marty_ports_test
