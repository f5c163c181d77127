/*
 * Exercises a composer that registers computed blocks and parameters in the WILSON set of a
 * database filled with the shipped inputs. The tests register formulas through it, read the
 * numbers back from the database and compare composed_blocks, the composer's own record of names,
 * with what the database still holds. As the formulas are only a constant or a sum, a number read
 * back tells which registration is in force. The later tests let two composers, or two threads,
 * use the same names and check whose removal takes a block out, and what is left when a removal
 * fails.
 */
#include "PhysicalModel/adapters/WilsonParamComposer.h"

#include "Core/domain/Block.h"
#include "Core/domain/BlockSrc.h"
#include "Core/domain/DependentBlock.h"
#include "Core/domain/DependentBlockManager.h"
#include "Core/domain/DependentParameter.h"
#include "Core/domain/Parameter.h"
#include "Core/domain/ParamSrc.h"
#include "Core/domain/ParameterRuntimeContext.h"
#include "Core/domain/ScopedParameterRuntimeContext.h"
#include "PhysicalModel/ShippedDatabase.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace wilson_param_composer_test {

using namespace physical_model_test;

using Names = std::unordered_set<std::string>;

// A block whose one entry {1} is the constant given.
IBlockComposer::BlockFormula constant_block(const std::string& name, double v) {
    // The lambda outlives this call, so it holds its own copies of name and v; a reference to name
    // would dangle once the caller's temporary string is gone.
    return [name, v](const BlockSrc&, std::shared_ptr<DependentBlock> block) {
        // The constant is the first of the three numbers and is what a read of the entry returns:
        // composing with v = 2.0 makes wilson(name, {1}) give 2.0.
        block->store_or_assign(LhaID{1}, std::make_shared<Parameter>(ParamId(ParameterType::WILSON, name, LhaID{1}),
                                                                     scalar_t(v), scalar_t(0.0), scalar_t(0.0)));
    };
}

// A parameter that is the sum of the values of its sources.
IBlockComposer::ParameterFormula sum_of(std::vector<ParamId> sources) {
    // The list is copied into the closure because the formula runs again whenever a source has
    // changed, long after sum_of has returned.
    return [sources](const ParamSrc& src, std::shared_ptr<DependentParameter> target) {
        scalar_t total(0.0);
        for (const ParamId& source : sources) {
            // A source listed twice counts twice: K_SCALE 1 at 2.0, named two times, gives 4.0. An
            // empty list would leave the total at 0.
            total = total + src.get_val(source);
        }
        target->set_expected(total);
    };
}

// Source list for blocks whose formula reads no source. K_SCALE still has to exist in WILSON,
// since composing on a missing source block throws.
const IBlockComposer::BlockSources kOnScale{{ParameterType::WILSON, {"K_SCALE"}}};

class WilsonParamComposerTest : public ShippedDatabaseTest {
protected:
    void SetUp() override {
        ShippedDatabaseTest::SetUp();
        // The base fixture is set up first, then the inputs are loaded: K_SCALE and MASS, which
        // the tests use as sources, have to be there before the first composition.
        init_sm();
    }
};

// Composing a name again replaces the block instead of failing. The read gives 2.0, from the
// second formula, while the record is a set and holds the name once.
TEST_F(WilsonParamComposerTest, ComposingTwiceRecordsOnceAndKeepsTheSecondBlock) {
    WilsonParamComposer composer;
    composer.compose_block("WPARAM_TEST", kOnScale, constant_block("WPARAM_TEST", 1.0));
    composer.compose_block("WPARAM_TEST", kOnScale, constant_block("WPARAM_TEST", 2.0));
    EXPECT_EQ(composer.composed_blocks, Names{"WPARAM_TEST"});
    EXPECT_DOUBLE_EQ(wilson("WPARAM_TEST", LhaID{1}), 2.0);
}

// A refused block leaves neither a name in the record nor a block in WILSON; a refused parameter
// leaves no name in the record either.
TEST_F(WilsonParamComposerTest, AMissingSourceComposesNothing) {
    WilsonParamComposer composer;
    try {
        composer.compose_block("WPARAM_TEST", {{ParameterType::WILSON, {"NO_SUCH_BLOCK"}}},
                               constant_block("WPARAM_TEST", 1.0));
        // Reached only when compose_block returns normally. Without it the absence of the
        // exception would not be reported as such, because the check of the message sits in the
        // catch branch.
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
        // rfind with position 0 can match at the start only, so a result of 0 means that the
        // message begins with this text; whatever follows it is left open.
        EXPECT_EQ(std::string(e.what()).rfind("addDependentBlock 'WPARAM_TEST': missing source blocks: "
                                              "WILSON::NO_SUCH_BLOCK",
                                              0),
                  0u)
            << e.what();
    }
    EXPECT_TRUE(composer.composed_blocks.empty());
    EXPECT_FALSE(holds(ParameterType::WILSON, "WPARAM_TEST"));

    expect_error<std::invalid_argument>(
        [&] {
            // K_SCALE exists but its entry 9 does not, so sources are checked here entry by entry
            // and not just by block. The source is listed without a type, and the message names it
            // with WILSON filled in.
            composer.compose_parameter(ParamId(BlockName("G_EW_SCALE"), LhaID{7, 0, 0, 0}),
                                       {ParamId(BlockName("K_SCALE"), LhaID{9})},
                                       sum_of({ParamId(ParameterType::WILSON, BlockName("K_SCALE"), LhaID{9})}));
        },
        "addDependentParameter 'WILSON::G_EW_SCALE::7_0_0_0': missing sources: Param WILSON::K_SCALE::9");
    EXPECT_TRUE(composer.composed_blocks.empty());
}

// The target goes to WILSON whatever type it carries; a source keeps its
// type, and one without a type is read from WILSON.
TEST_F(WilsonParamComposerTest, ParametersAreComposedInWilson) {
    WilsonParamComposer composer;
    const ParamId target(ParameterType::SM, BlockName("G_EW_SCALE"), LhaID{7, 0, 0, 0});
    // K_SCALE is listed without a type while the formula looks it up as WILSON; the lookup
    // succeeds only because composition has filled in the type. MASS 24 has to stay SM for the
    // second lookup.
    composer.compose_parameter(target,
                               {ParamId(BlockName("K_SCALE"), LhaID{1}), ParamId(ParameterType::SM, "MASS", LhaID{24})},
                               sum_of({ParamId(ParameterType::WILSON, BlockName("K_SCALE"), LhaID{1}),
                                       ParamId(ParameterType::SM, BlockName("MASS"), LhaID{24})}));
    EXPECT_EQ(composer.composed_blocks, Names{"G_EW_SCALE"});
    // With K_SCALE 1 at 2.0 the sum is 82.3692. After the change to 3.0 below it is 83.3692,
    // without composing again.
    EXPECT_DOUBLE_EQ(wilson("G_EW_SCALE", LhaID{7, 0, 0, 0}), 2.0 + 80.3692) << "K_SCALE 1 + M_W";
    EXPECT_FALSE(holds(ParameterType::SM, "G_EW_SCALE"));

    set(ParameterType::WILSON, "K_SCALE", LhaID{1}, 3.0);
    EXPECT_DOUBLE_EQ(wilson("G_EW_SCALE", LhaID{7, 0, 0, 0}), 3.0 + 80.3692) << "follows its source";
}

TEST_F(WilsonParamComposerTest, UpdateAndRemovalOfSingleNames) {
    WilsonParamComposer composer;
    composer.compose_block("WPARAM_TEST", kOnScale, constant_block("WPARAM_TEST", 1.0));
    // An update recomputes what is there and leaves the record as it is; a name the database does
    // not know makes it throw.
    composer.update("WPARAM_TEST");
    EXPECT_EQ(composer.composed_blocks, Names{"WPARAM_TEST"});
    expect_error<std::invalid_argument>([&] { composer.update("NO_SUCH_BLOCK"); }, "Block not found NO_SUCH_BLOCK");

    // A block registered by someone else is still removed on request; the
    // record is untouched.
    DependentBlockManager::addDependentBlock("OTHER_BLOCK", kOnScale, ParameterType::WILSON,
                                             constant_block("OTHER_BLOCK", 1.0));
    composer.remove_block("OTHER_BLOCK");
    EXPECT_FALSE(holds(ParameterType::WILSON, "OTHER_BLOCK"));
    EXPECT_EQ(composer.composed_blocks, Names{"WPARAM_TEST"});

    // Removing an unknown name passes silently, unlike update() above, which throws for the same
    // name. Callers need not check first whether the block exists.
    composer.remove_block("NO_SUCH_BLOCK");
    composer.remove_block("WPARAM_TEST");
    EXPECT_TRUE(composer.composed_blocks.empty());
    EXPECT_FALSE(holds(ParameterType::WILSON, "WPARAM_TEST"));
}

TEST_F(WilsonParamComposerTest, RemovalOrderGoesByScaleClassThenBytes) {
    struct Case {
        const char* name;
        int position;
    };
    // Class 0: "_B_SCALE_" without "__"; 1: "__"; 2: "_EW_SCALE" without
    // "__"; 3: the rest. Bytes order within a class, upper case before lower.
    const std::vector<Case> cases{
        {"B_B_SCALE_STANDARD", 0},        {"B_B_SCALE_TRADITIONAL", 1},  {"X_B_SCALE__EW_SCALE", 2},
        {"B_EW_SCALE__SM", 3},            {"__ALONE", 4},                {"B_B_SCALE_EW_SCALE", 0},
        {"BCoefficients_EW_SCALE", 5},    {"Bcoefficients_EW_SCALE", 6}, {"ETA_POWS", 7},
        {"U_MATRIX", 8},                  {"WPARAM_RUN_SM", 9},          {"_B_SCALE_", 0},
    };
    // The names pass through an unordered set, so they arrive in no particular order and the
    // expected sequence can come from the sorting alone.
    Names names;
    for (const Case& c : cases) names.insert(c.name);
    // X_B_SCALE__EW_SCALE contains "_B_SCALE_", but its double underscore moves it to class 1.
    // B_B_SCALE_EW_SCALE carries both scale marks and stays in class 0, so that mark takes
    // precedence. The underscore sorts after the upper-case letters in ASCII, hence _B_SCALE_
    // closes class 0 and __ALONE closes class 1.
    const std::vector<std::string> expected{"B_B_SCALE_EW_SCALE",     "B_B_SCALE_STANDARD",    "B_B_SCALE_TRADITIONAL",
                                            "_B_SCALE_",              "B_EW_SCALE__SM",        "X_B_SCALE__EW_SCALE",
                                            "__ALONE",                "BCoefficients_EW_SCALE", "Bcoefficients_EW_SCALE",
                                            "ETA_POWS",               "U_MATRIX",              "WPARAM_RUN_SM"};
    EXPECT_EQ(WilsonParamComposer::removal_order(names), expected);
    EXPECT_TRUE(WilsonParamComposer::removal_order({}).empty());
}

// The plain blocks that hold composed parameters go with the dependent
// blocks.
TEST_F(WilsonParamComposerTest, RemovingAllTakesEveryComposedBlockOut) {
    WilsonParamComposer composer;
    // Nothing has been composed yet: the sweep has to accept an empty record without throwing.
    composer.remove_all_composed_blocks();

    composer.compose_block("WPARAM_TEST", kOnScale, constant_block("WPARAM_TEST", 1.0));
    // This block depends on WPARAM_TEST, so the two form a chain. In removal_order the "_B_SCALE_"
    // name is class 0 and WPARAM_TEST class 3, which puts the dependent block before its source.
    composer.compose_block("G_B_SCALE_STANDARD", {{ParameterType::WILSON, {"WPARAM_TEST"}}},
                           constant_block("G_B_SCALE_STANDARD", 1.0));
    composer.compose_parameter(ParamId(BlockName("G_EW_SCALE"), LhaID{7, 0, 0, 0}),
                               {ParamId(BlockName("K_SCALE"), LhaID{1})},
                               sum_of({ParamId(ParameterType::WILSON, BlockName("K_SCALE"), LhaID{1})}));
    EXPECT_DOUBLE_EQ(wilson("G_B_SCALE_STANDARD", LhaID{1}), 1.0);
    composer.remove_all_composed_blocks();
    EXPECT_TRUE(composer.composed_blocks.empty());
    for (const char* name : {"WPARAM_TEST", "G_B_SCALE_STANDARD", "G_EW_SCALE"}) {
        EXPECT_FALSE(holds(ParameterType::WILSON, name)) << name;
    }
    // The composed parameter observed K_SCALE 1. An observer left in the list would still be tied
    // to the source although its block is gone.
    EXPECT_TRUE(parameters(ParameterType::WILSON)->get_parameter(BlockName("K_SCALE"), LhaID{1})->getObservers().empty())
        << "the source no longer feeds a removed parameter";
}

// A newer build composes the fixed names again before the older build's
// manager goes: the older composer passes over them, so the newer blocks
// stay readable, and they leave with the newer composer.
TEST_F(WilsonParamComposerTest, OnlyTheLastComposerOfANameRemovesIt) {
    // Held by pointer so that this composer can be destroyed in the middle of the test while the
    // newer one goes on.
    auto older = std::make_shared<WilsonParamComposer>();
    older->compose_block("WPARAM_TEST", kOnScale, constant_block("WPARAM_TEST", 1.0));
    older->compose_block("OLD_ONLY", kOnScale, constant_block("OLD_ONLY", 1.0));
    older->compose_parameter(ParamId(BlockName("G_EW_SCALE"), LhaID{7, 0, 0, 0}),
                             {ParamId(BlockName("K_SCALE"), LhaID{1})},
                             sum_of({ParamId(ParameterType::WILSON, BlockName("K_SCALE"), LhaID{1})}));

    auto newer = std::make_shared<WilsonParamComposer>();
    // From here on both composers have WPARAM_TEST in their records, but the block in the database
    // is the newer one's, with 2.0 in place of 1.0.
    newer->compose_block("WPARAM_TEST", kOnScale, constant_block("WPARAM_TEST", 2.0));
    // The same source twice makes 2.0 + 2.0 = 4.0, where the older formula gives 2.0, so the value
    // read later tells whose parameter is in force.
    newer->compose_parameter(ParamId(BlockName("G_EW_SCALE"), LhaID{7, 0, 0, 0}),
                             {ParamId(BlockName("K_SCALE"), LhaID{1})},
                             sum_of({ParamId(ParameterType::WILSON, BlockName("K_SCALE"), LhaID{1}),
                                     ParamId(ParameterType::WILSON, BlockName("K_SCALE"), LhaID{1})}));

    older->remove_block("WPARAM_TEST");
    // The name leaves the older record even though the block stays, so the record shrinks whether
    // or not the database is changed.
    EXPECT_EQ(older->composed_blocks.count("WPARAM_TEST"), 0u);
    EXPECT_DOUBLE_EQ(wilson("WPARAM_TEST", LhaID{1}), 2.0) << "a single removal passes over it too";
    // The sweep meets both cases: OLD_ONLY is still the older composer's and goes, while
    // G_EW_SCALE has been taken over and stays.
    older->remove_all_composed_blocks();
    EXPECT_TRUE(older->composed_blocks.empty());
    EXPECT_FALSE(holds(ParameterType::WILSON, "OLD_ONLY"));
    EXPECT_DOUBLE_EQ(wilson("WPARAM_TEST", LhaID{1}), 2.0);
    EXPECT_DOUBLE_EQ(wilson("G_EW_SCALE", LhaID{7, 0, 0, 0}), 4.0);
    // The removals below have to work with the older composer destroyed.
    older.reset();

    newer->remove_block("WPARAM_TEST");
    EXPECT_FALSE(holds(ParameterType::WILSON, "WPARAM_TEST"));
    newer->remove_all_composed_blocks();
    EXPECT_FALSE(holds(ParameterType::WILSON, "G_EW_SCALE"));

    // Once removed, the name is free: a third composer's blocks go with it.
    WilsonParamComposer third;
    third.compose_block("WPARAM_TEST", kOnScale, constant_block("WPARAM_TEST", 3.0));
    third.remove_all_composed_blocks();
    EXPECT_FALSE(holds(ParameterType::WILSON, "WPARAM_TEST"));
}

// A build on a thread with its own parameters composes the same names in
// its own WILSON set: that does not make the process-wide build pass over
// its blocks.
TEST_F(WilsonParamComposerTest, AWorkersBuildTakesNothingOverElsewhere) {
    WilsonParamComposer process_wide;
    process_wide.compose_block("WPARAM_TEST", kOnScale, constant_block("WPARAM_TEST", 1.0));
    std::thread worker([] {
        // The context is declared before the guard and the composer, and destruction runs in
        // reverse, so the thread's own parameters outlive both of their users.
        ParameterRuntimeContext context;
        ScopedParameterRuntimeContext guard(context);
        WilsonParamComposer own;
        own.compose_block("WPARAM_TEST", kOnScale, constant_block("WPARAM_TEST", 2.0));
        EXPECT_DOUBLE_EQ(wilson("WPARAM_TEST", LhaID{1}), 2.0);
    });
    // Joined before the reads, so the worker's build is complete when the process-wide value is
    // checked: still 1.0, not the worker's 2.0.
    worker.join();
    EXPECT_DOUBLE_EQ(wilson("WPARAM_TEST", LhaID{1}), 1.0);
    // Had the worker's composition counted as taking the name over, this sweep would pass over the
    // block and the check after it would fail.
    process_wide.remove_all_composed_blocks();
    EXPECT_FALSE(holds(ParameterType::WILSON, "WPARAM_TEST"));
}

// A removal the database refuses (here: a composed entry inside an input
// block) does not stop the others; it is rethrown at the end and its name
// stays in the record.
TEST_F(WilsonParamComposerTest, ARefusedRemovalLeavesOnlyItsNameBehind) {
    WilsonParamComposer composer;
    composer.compose_block("WPARAM_TEST", kOnScale, constant_block("WPARAM_TEST", 1.0));
    composer.compose_block("G_B_SCALE_STANDARD", kOnScale, constant_block("G_B_SCALE_STANDARD", 1.0));
    // D_SCALE comes from the input with an entry 1 of its own. Composing entry 7 into it succeeds
    // and records the name, but the block as a whole cannot be removed afterwards, which is what
    // makes the sweep fail for this name.
    composer.compose_parameter(ParamId(BlockName("D_SCALE"), LhaID{7}), {ParamId(BlockName("K_SCALE"), LhaID{1})},
                               sum_of({ParamId(ParameterType::WILSON, BlockName("K_SCALE"), LhaID{1})}));
    const std::string out = stdout_of([&] {
        expect_error<std::logic_error>([&] { composer.remove_all_composed_blocks(); },
                                       "removeDependentBlock 'D_SCALE': WILSON block D_SCALE belongs to the input "
                                       "and cannot be removed");
    });
    EXPECT_EQ(composer.composed_blocks, Names{"D_SCALE"});
    EXPECT_FALSE(holds(ParameterType::WILSON, "WPARAM_TEST"));
    EXPECT_FALSE(holds(ParameterType::WILSON, "G_B_SCALE_STANDARD"));
    // The input's own entry keeps its value through the refused removal.
    EXPECT_DOUBLE_EQ(wilson("D_SCALE", LhaID{1}), 1.273);
}

}  // namespace wilson_param_composer_test
