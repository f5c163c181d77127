/*
 * Checks small port objects that answer questions about the model, the MARTY settings and the
 * input flags, or write a scale. They consult the shared memory manager when they are called and
 * not when they are made, so the tests change the configuration and ask the same object again.
 * Ports used before the manager is initialised fail with one common message. ScaleSetter is the
 * one that writes: it puts its value into EW_SCALE or B_SCALE, depending on the selected type, and
 * leaves the matching scale alone while the coefficients are input.
 */
#include "Core/MartyStandIn.h"
#include "Core/domain/MartyRuntimeConfig.h"
#include "Core/domain/MemoryManager.h"
#include "PhysicalModel/ShippedDatabase.h"
#include "PhysicalModel/adapters/HasWilsonAPI.h"
#include "PhysicalModel/adapters/MartyModelNameAPI.h"
#include "PhysicalModel/adapters/MartyModelPathAPI.h"
#include "PhysicalModel/adapters/ModelAPI.h"
#include "PhysicalModel/adapters/SMFromTolProxy.h"
#include "PhysicalModel/adapters/ScaleSetter.h"
#include "PhysicalModel/adapters/UseMarty.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

namespace wilson_ports_test {

using physical_model_test::contains;
using physical_model_test::count;
using physical_model_test::kShippedSmCard;
using physical_model_test::ShippedDatabaseTest;
using physical_model_test::stdout_of;

namespace fs = std::filesystem;

const std::string kNotReady = "Please init the memory manager before using it.";

class WilsonPortsTest : public ShippedDatabaseTest {
protected:
    void init_with(const TolvarinConfig& config) {
        // The reset lets a test start over with another configuration even after init_sm() or an
        // earlier round of a loop has initialised the manager.
        MemoryManagerTestAccess::reset();
        stdout_of([&] { TolvarinMaster().init(kShippedSmCard.native(), config); });
    }
    // Returns the full complex value, so that a test can check the imaginary part as well.
    static scalar_t scale(const char* block) {
        return (*parameters(ParameterType::WILSON))(BlockName(block), LhaID{1});
    }
};

// A new setter writes the matching scale; once switched it keeps writing the
// hadronic one.
TEST_F(WilsonPortsTest, ScaleSetterWritesTheSelectedScale) {
    init_sm();
    ScaleSetter setter;
    EXPECT_EQ(setter.selected(), ScaleType::MATCHING);
    setter.set(91.1876);
    // Compared exactly, since the scale is stored as given, without arithmetic on the way.
    EXPECT_EQ(scale("EW_SCALE").real(), 91.1876);
    setter.switch_param(ScaleType::HADRONIC);
    setter.set(4.2);
    setter.set(5.0);
    EXPECT_EQ(scale("B_SCALE").real(), 5.0);
    EXPECT_EQ(scale("B_SCALE").imag(), 0.0);
    EXPECT_EQ(scale("EW_SCALE").real(), 91.1876) << "the matching scale is not touched";
    ScaleSetter copy = setter;
    copy.switch_param(ScaleType::MATCHING);
    EXPECT_EQ(setter.selected(), ScaleType::HADRONIC) << "copies are independent";
    // The value 2 selects no scale block, so the lookup throws instead of writing to a wrong one.
    // The expected text is that of the standard library's at().
    expect_error<std::out_of_range>([] { ScaleSetter(static_cast<ScaleType>(2)).set(1.0); }, "map::at");
}

// Coefficients given as input hold at their own matching scale: the setter
// refuses it with one warning and goes on; the hadronic scale still moves.
// The scale they hold already is no change: no warning (a build sets it at
// every request, a Monte Carlo worker at every draw).
TEST_F(WilsonPortsTest, MatchingScaleIsRefusedWhileCoefficientsAreInput) {
    std::ifstream shipped(kShippedSmCard);
    std::stringstream text;
    // The shipped card is extended in memory and its file stays as it is. If it could not be read,
    // inserting its empty buffer would set the fail bit of text and the FWCOEF block would be
    // dropped too.
    text << shipped.rdbuf() << "BLOCK FWCOEF Q= 160.0\n   0305   4422   00   0   -0.3\n";
    TolvarinConfig config;
    config.flags[ExternalFlag::IS_LHA_SPECTRUM] = true;
    config.flags[ExternalFlag::HAS_WILSON_INPUT] = true;
    MemoryManagerTestAccess::reset();
    stdout_of([&] { TolvarinMaster().init(card("fwcoef.flha", text.str()).native(), config); });
    // Serves twice: as the value that must survive the refused change to 123.0, and as the one
    // that can be set again without a warning.
    const double before = scale("EW_SCALE").real();
    const std::string out = stdout_of([] { ScaleSetter(ScaleType::MATCHING).set(123.0); });
    EXPECT_EQ(count(out, "[WARN] Cannot set matching scale when Wilson coefficients are user input."), 1) << out;
    EXPECT_EQ(scale("EW_SCALE").real(), before);
    const std::string unchanged = stdout_of([&] {
        // Three requests with the scale already in force. They pass without a word because an
        // unchanged value is not refused; otherwise the warning would be there three times.
        for (int build = 0; build < 3; ++build) ScaleSetter(ScaleType::MATCHING).set(before);
    });
    EXPECT_EQ(count(unchanged, "Cannot set matching scale"), 0) << unchanged;
    EXPECT_EQ(scale("EW_SCALE").real(), before);
    ScaleSetter(ScaleType::HADRONIC).set(4.5);
    EXPECT_EQ(scale("B_SCALE").real(), 4.5);
}

TEST_F(WilsonPortsTest, PortsFailBeforeInitialisation) {
    // GetInstance() alone gives a manager that exists but is not initialised, so the failures
    // below come from the missing initialisation.
    MemoryManager::GetInstance();
    expect_error<std::runtime_error>([] { UseMarty().get(); }, kNotReady);
    expect_error<std::runtime_error>([] { ModelAPI().get(); }, kNotReady);
    expect_error<std::runtime_error>([] { HasWilsonAPI().get(); }, kNotReady);
    expect_error<std::runtime_error>([] { SMFromTolProxy().get(); }, kNotReady);
    expect_error<std::runtime_error>([] { ScaleSetter().set(80.0); }, kNotReady);
}

// MARTY mode is the MARTY model alone; the flag that takes the Standard-Model
// part from the library's formulas does not switch it on.
TEST_F(WilsonPortsTest, UseMartyAnswersForTheMartyModelOnly) {
    for (bool flag : {false, true}) {
        TolvarinConfig config;
        config.flags[ExternalFlag::TOL_AS_SM_MARTY] = flag;
        MartyRuntimeConfig::external_install_path() = make_install(fs::current_path() / "marty-install");
        init_with(config);
        UseMarty use_marty;
        SMFromTolProxy sm_from_builtin;
        // The flag reaches SMFromTolProxy as it was set, while the answers of UseMarty below must
        // be the same in both rounds.
        EXPECT_EQ(sm_from_builtin.get(), flag);
        for (Model model : {Model::SM, Model::SUSY, Model::THDM, Model::MARTY}) {
            // The models are switched under one initialisation and with one UseMarty object, so an
            // answer kept from an earlier call would show up here.
            MemoryManager::GetInstance()->switch_model(model);
            EXPECT_EQ(use_marty.get(), model == Model::MARTY) << static_cast<int>(model) << " flag " << flag;
        }
        // The install path is shared state outside the memory manager, so resetting the manager
        // does not clear it; left set, it would still be there for later tests.
        MartyRuntimeConfig::external_install_path().reset();
    }
}

// A port keeps no answer: it follows the configuration of each call.
TEST_F(WilsonPortsTest, PortsAskAnewAtEveryCall) {
    init_sm();
    ModelAPI model;
    HasWilsonAPI has_input;
    EXPECT_EQ(model.get(), Model::SM);
    EXPECT_FALSE(has_input.get());
    MemoryManager::GetInstance()->switch_model(Model::THDM);
    EXPECT_EQ(model.get(), Model::THDM);
    TolvarinConfig config;
    config.flags[ExternalFlag::HAS_WILSON_INPUT] = true;
    stdout_of([&] { TolvarinMaster().switch_lha(kShippedSmCard.native(), config); });
    EXPECT_TRUE(has_input.get());
    // The flag is erased and not set to false. A missing flag is no silent "no": the lookup
    // throws, whereas after init_sm() the same port answered false.
    config.flags.erase(ExternalFlag::HAS_WILSON_INPUT);
    stdout_of([&] { TolvarinMaster().switch_lha(kShippedSmCard.native(), config); });
    expect_error<std::out_of_range>([&] { has_input.get(); }, "map::at");
}

// The MARTY ports can be made under any configuration; only asking them needs
// the MARTY settings.
TEST_F(WilsonPortsTest, MartyModelPortsNeedTheirSettings) {
    init_sm();
    MartyModelNameAPI name;
    MartyModelPathAPI path;
    expect_error<std::logic_error>([&] { name.get(); },
                                   "MARTY model name is not defined in TolvarinConfig::mty_model_name.");
    expect_error<std::logic_error>([&] { path.get(); },
                                   "MARTY model path is not defined in TolvarinConfig::mty_model_path.");
    TolvarinConfig config;
    config.mty_model_name = "2HDM";
    config.mty_model_path = "/models/2hdm.h";
    init_with(config);
    // Both ports were made before the manager was reset and initialised again, yet they give the
    // new settings, so they hold nothing of the former configuration.
    EXPECT_EQ(name.get(), "2HDM");
    EXPECT_EQ(path.get(), fs::path("/models/2hdm.h"));
}

}  // namespace wilson_ports_test
