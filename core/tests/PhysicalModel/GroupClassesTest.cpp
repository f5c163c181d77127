/*
 * Runs the same checks over a table of coefficient group classes, so that they keep to one
 * contract. Each row supplies a factory, which the tests call with the configuration from
 * services(). A new group must be empty, and after fill() its Standard Model twin must be empty
 * again while its clone carries everything over. Further tests cover what construction logs and
 * which blocks the meson-mixing group registers. They change the level of the one shared logger
 * and put it back to INFO before checking the output.
 */
#include "PhysicalModel/domain/WGroup/BPrimeWilsonGroup.h"
#include "PhysicalModel/domain/WGroup/BScalarWilsonGroup.h"
#include "PhysicalModel/domain/WGroup/BWilsonGroup.h"
#include "PhysicalModel/domain/WGroup/BclnuWilsonGroup.h"
#include "PhysicalModel/domain/WGroup/BulnuWilsonGroup.h"
#include "PhysicalModel/domain/WGroup/DdlnuWilsonGroup.h"
#include "PhysicalModel/domain/WGroup/DslnuWilsonGroup.h"
#include "PhysicalModel/domain/WGroup/KulnuWilsonGroup.h"
#include "PhysicalModel/domain/WGroup/MesonMixingWilsonGroup.h"
#include "PhysicalModel/domain/WGroup/PIulnuWilsonGroup.h"

#include "Common/Logger.h"
#include "Core/FacadeTestSupport.h"
#include "PhysicalModel/WilsonTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace group_classes_test {

using facade_test::count;
using facade_test::stdout_of;

// The name is compared letter for letter with the name the group gives itself, so the two must
// change together.
struct ClassRow {
    const char* name;
    std::function<std::shared_ptr<CoefficientGroup>(WilsonGroupAdapterConfig)> make;
    // Logged at TRACE by each construction, or empty.
    const char* trace;
};

// Hides the concrete class behind a factory that returns the base pointer. The configuration is
// taken by value and moved into the group, so the caller's own copy stays intact for later
// comparison.
template <class G>
std::function<std::shared_ptr<CoefficientGroup>(WilsonGroupAdapterConfig)> maker() {
    return [](WilsonGroupAdapterConfig config) { return std::make_shared<G>(std::move(config)); };
}

// The rows are built on the first call and kept. A class added here is covered by both table
// tests; an empty trace claims that its construction prints nothing even at TRACE.
const std::vector<ClassRow>& classes() {
    static const std::vector<ClassRow> rows{
        {"BCoefficients", maker<BCoefficientGroup>(), "In BCoefficientGroup constructor"},
        {"BPrimeCoefficients", maker<BPrimeCoefficientGroup>(), "In BPrimeCoefficientGroup constructor"},
        {"BScalarCoefficients", maker<BScalarCoefficientGroup>(), "In BScalarCoefficientGroup constructor"},
        {"BcChargedCurrentCoefficients", maker<BclnuCoefficientGroup>(), ""},
        {"BuChargedCurrentCoefficients", maker<BulnuCoefficientGroup>(), ""},
        {"DsChargedCurrentCoefficients", maker<DslnuCoefficientGroup>(), ""},
        {"DdChargedCurrentCoefficiens", maker<DdlnuCoefficientGroup>(), ""},
        {"KuChargedCurrentCoefficients", maker<KulnuCoefficientGroup>(), ""},
        {"PIuChargedCurrentCoefficients", maker<PIulnuCoefficientGroup>(), ""},
        {"MesonMixing", maker<MesonMixingCoefficientGroup>(), ""},
    };
    return rows;
}

WilsonGroupAdapterConfig services() {
    WilsonGroupAdapterConfig config;
    // Each call makes a new answer object, so finding the same pointer in a twin proves that the
    // service is shared and not just equal.
    config.use_marty = std::make_shared<wilson_test::FixedAnswer<bool>>(false);
    config.marty_sm_model_file = "sm.marty";
    return config;
}

// A group with two members, a storage block, an order and a source.
void fill(CoefficientGroup& group) {
    // Between them these lines change every field that expect_empty looks at, apart from the name.
    // A twin that wrongly took over a member, the block name, the order or the source would
    // therefore be noticed.
    for (const char* member : {"C7", "C9"}) {
        // The formula map is empty because the tests only count the members and compare their
        // pointers; they never evaluate one.
        group.emplace(member, std::make_shared<wilson_test::FormulaCoefficient>(
                                  member, "Store", std::map<QCDOrder, wilson_test::OrderFormula>{}));
        group.add_member_id(SymbolId<WCoefTag>(member));
    }
    group.set_matching_storage_block("Store");
    group.order = QCDOrder::NLO;
    group.contribution_type = ContributionType::BSM;
    group.running_sources[WilsonBasis::STANDARD][QCDOrder::LO] = wilson_test::identity_running(QCDOrder::LO);
}

// LO and SM are what a new group starts with, which is why fill() picks NLO and BSM.
void expect_empty(const CoefficientGroup& group, const std::string& name) {
    EXPECT_EQ(group.name, name);
    EXPECT_TRUE(group.empty());
    EXPECT_TRUE(group.member_ids.empty());
    EXPECT_TRUE(group.running_sources.empty());
    EXPECT_TRUE(group.matching_storage_block.empty());
    EXPECT_EQ(group.order, QCDOrder::LO);
    EXPECT_EQ(group.contribution_type, ContributionType::SM);
}

TEST(GroupClasses, TwinsAreEmptyGroupsOfTheSameClassOnTheSameServices) {
    for (const ClassRow& row : classes()) {
        SCOPED_TRACE(row.name);
        const WilsonGroupAdapterConfig config = services();
        const auto group = row.make(config);
        // Checked before filling as well, so that the state expected of the twin is shown to be
        // that of a new group.
        expect_empty(*group, row.name);
        fill(*group);

        const auto twin = group->get_sm_group();
        // typeid on a dereferenced pointer to a polymorphic class gives the type of the object
        // itself, so a twin built as some other group class fails here.
        EXPECT_EQ(typeid(*twin), typeid(*group));
        expect_empty(*twin, row.name);
        EXPECT_EQ(twin->config.use_marty, config.use_marty) << "the same services";
        EXPECT_EQ(twin->config.marty_sm_model_file, config.marty_sm_model_file);
        EXPECT_EQ(group->size(), 2u) << "the group asked is unchanged";

        const auto copy = group->clone();
        EXPECT_EQ(typeid(*copy), typeid(*group));
        EXPECT_EQ(copy->name, row.name);
        EXPECT_EQ(copy->matching_storage_block, "Store");
        EXPECT_EQ(copy->order, QCDOrder::NLO);
        EXPECT_EQ(copy->contribution_type, ContributionType::BSM);
        EXPECT_EQ(copy->member_ids.size(), 2u);
        EXPECT_EQ(copy->running_sources.size(), 1u);
        // ASSERT ends the test here, because with an empty copy the loop below would pass without
        // comparing anything.
        ASSERT_EQ(copy->size(), 2u);
        for (const auto& [member, coefficient] : *copy) {
            // Different pointers under the same key mean that the coefficient objects are not
            // shared between the copy and the original.
            EXPECT_NE(coefficient, group->at(member)) << "each member cloned";
        }
        // A filled clone must hand out an empty twin too.
        expect_empty(*copy->get_sm_group(), row.name);
    }
}

TEST(GroupClasses, ConstructionsLogAtTraceOnly) {
    for (const ClassRow& row : classes()) {
        // Run once before the level is changed, to show that neither the construction nor the twin
        // prints anything at the level in force.
        EXPECT_EQ(stdout_of([&] { row.make(services())->get_sm_group(); }), "") << row.name;
        Logger::getInstance()->setLevel(Logger::TRACE);
        const std::string out = stdout_of([&] { row.make(services())->get_sm_group(); });
        // Put back before the checks, since the logger is shared and later tests would otherwise
        // print their traces.
        Logger::getInstance()->setLevel(Logger::INFO);
        // Tests the first character, which is the terminating zero when the row has no trace text.
        if (*row.trace) {
            EXPECT_EQ(count(out, row.trace), 2) << row.name << ": the twin is constructed too\n" << out;
        } else {
            EXPECT_EQ(out, "") << row.name;
        }
    }
}

// The meson-mixing group registers its three running blocks through its
// own composer, without asking whether they exist.
TEST(GroupClasses, MesonMixingRegistersItsRunningBlocksUnguarded) {
    // A composer that builds nothing and only writes down what it is asked to compose, in order of
    // the calls.
    struct Names : IBlockComposer {
        // An entry pairs the block with the last of its WILSON sources, for example "UM_MATRIX_5
        // <- ETA_POWS_MIXING".
        void compose_block(const std::string& name, const BlockSources& sources, const BlockFormula&) override {
            composed.push_back(name + " <- " + sources.at(ParameterType::WILSON).back());
        }
        void compose_parameter(const ParamId&, const std::unordered_set<ParamId>&, const ParameterFormula&) override {}
        void remove_block(const std::string&) override {}
        void update(const std::string&) override {}
        void remove_all_composed_blocks() override {}
        std::vector<std::string> composed;
    };
    // Held by its own type, so that the recorded list can still be read after the configuration
    // has taken it as a composer.
    auto composer = std::make_shared<Names>();
    WilsonGroupAdapterConfig config = services();
    config.composer = composer;
    MesonMixingCoefficientGroup group(config);
    Logger::getInstance()->setLevel(Logger::DEBUG);
    const std::string out = stdout_of([&] {
        // Called twice on purpose: a group that skipped blocks already registered would leave
        // three entries instead of six.
        group.init_running_parameter_blocks();
        group.init_running_parameter_blocks();
    });
    Logger::getInstance()->setLevel(Logger::INFO);
    EXPECT_EQ(count(out, "Init running matrices blocks of Meson Mixing Coefficient group"), 2);
    // The order counts, as whole lists are compared. ETA_POWS_MIXING comes first because both
    // matrix blocks name it as their source.
    const std::vector<std::string> once{"ETA_POWS_MIXING <- B_SCALE", "UM_MATRIX_5 <- ETA_POWS_MIXING",
                                        "UM_MATRIX_4 <- ETA_POWS_MIXING"};
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(composer->composed, twice);
}

}  // namespace group_classes_test
