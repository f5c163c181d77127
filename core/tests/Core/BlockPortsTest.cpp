/*
 * Exercises the two block ports against a fake database: BlockProvider for existence, listing,
 * content and logging, and DependantBlockInfoProvider for the links between blocks. The fixture
 * fills the database before each test, and tests that need computed blocks add a two-step chain on
 * top. Queries go through the parameters of the calling thread's context, which the last test uses
 * to show that a worker's changes stay in its own copy. A missing block and a type that is not
 * served fail with different exceptions, so the two cases are tested apart.
 */
#include "Core/adapters/BlockProvider.h"
#include "Core/adapters/DependantBlockInfoProvider.h"

#include "Common/Logger.h"
#include "Core/ParametersTestDoubles.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace block_ports_test {

namespace {

using PT = ParameterType;
using Names = std::vector<std::string>;

// FLAVOR input: FMASS with the B_s and B+ masses (PDG 2024: 5.36693 and
// 5.27934 GeV), an empty FLIFE, and FCONST known under a second alias, with
// entries 2, 1_2 and 1 stored out of order. DECAY holds B_K alone.
class BlockPortsTest : public ParametersFixture {
protected:
    void SetUp() override {
        // The base fixture has to run first, because the database filled below belongs to it.
        ParametersFixture::SetUp();
        database->add(input_block(FMASS, {{531, 5.36693}, {521, 5.27934}}));
        database->add(input_block(FLIFE, {}));
        database->add(input_block(BlockName{"FCONST", "FDECAYCONST"}, {{2, 0.2}, {LhaID{1, 2}, 0.12}, {1, 0.1}}));
        database->add(input_block(BlockName("B_K"), {{1, 1.0}}));
    }

    // MASSSUM reads FMASS; DOUBLED reads MASSSUM: a chain of dependent blocks.
    static void add_chain() {
        // Sources are grouped by parameter type, and the calculation reads them by block name.
        // With the fixture's masses entry 1 becomes 5.36693 + 5.27934 = 10.64627.
        DependentBlockManager::addDependentBlock(
            "MASSSUM", {{PT::FLAVOR, {"FMASS"}}}, PT::FLAVOR,
            [](const BlockSrc& src, std::shared_ptr<DependentBlock> self) {
                const scalar_t sum = src.get_val("FMASS", 531) + src.get_val("FMASS", 521);
                // A recalculation runs this again on the same block, so the entry is assigned if
                // it already exists.
                self->store_or_assign(1, std::make_shared<Parameter>(ParamId(PT::FLAVOR, "MASSSUM", 1), sum, 0.0, 0.0));
            });
        // Added second because its source is the block registered just above.
        DependentBlockManager::addDependentBlock(
            "DOUBLED", {{PT::FLAVOR, {"MASSSUM"}}}, PT::FLAVOR,
            [](const BlockSrc& src, std::shared_ptr<DependentBlock> self) {
                const scalar_t twice = 2.0 * src.get_val("MASSSUM", 1);
                self->store_or_assign(1, std::make_shared<Parameter>(ParamId(PT::FLAVOR, "DOUBLED", 1), twice, 0.0, 0.0));
            });
    }

    // The call must return normally, since reading the output is also what ends the capture. Calls
    // cannot be nested: GoogleTest allows one stdout capture at a time.
    static std::string captured(const std::function<void()>& call) {
        testing::internal::CaptureStdout();
        call();
        return testing::internal::GetCapturedStdout();
    }

    // The providers are given no database or context, so one object can serve several threads,
    // each seeing its own parameters.
    BlockProvider blocks;
    DependantBlockInfoProvider dependencies;
};

TEST_F(BlockPortsTest, ExistsMatchesAnyAliasExactlyWithinTheType) {
    struct Case {
        std::string name;
        PT type;
        bool expected;
    };
    // The rows cover both aliases of one block, names that differ only in case, a block asked for
    // under the other type in both directions, and a name that exists nowhere.
    const Case cases[] = {
        {"FMASS", PT::FLAVOR, true},       {"FCONST", PT::FLAVOR, true}, {"FDECAYCONST", PT::FLAVOR, true},
        {"fmass", PT::FLAVOR, false},      {"FDecayConst", PT::FLAVOR, false},
        {"B_K", PT::FLAVOR, false},        {"B_K", PT::DECAY, true},      {"FMASS", PT::DECAY, false},
        {"FBAG", PT::FLAVOR, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(blocks.exists(c.name, c.type), c.expected) << c.name;
    }
}

TEST_F(BlockPortsTest, AllBlocksAreListedOnceByCanonicalName) {
    // FCONST has two aliases but appears once, under the first. PASSTHROUGH is served without
    // having blocks, so it gives an empty set and not an error.
    EXPECT_EQ(blocks.get_all_blocks(PT::FLAVOR), (std::unordered_set<std::string>{"FMASS", "FLIFE", "FCONST"}));
    EXPECT_EQ(blocks.get_all_blocks(PT::DECAY), (std::unordered_set<std::string>{"B_K"}));
    EXPECT_TRUE(blocks.get_all_blocks(PT::PASSTHROUGH).empty());
}

TEST_F(BlockPortsTest, BlockContentComesInEntryOrder) {
    // Asks by the second alias to show that content lookup accepts it too. The entries went in as
    // 2, 1_2, 1 and must come out as 1, 1_2, 2, with the compound id between the simple ones.
    const auto fconst = blocks.get_block(PT::FLAVOR, "FDECAYCONST");
    std::vector<std::string> order;
    for (const auto& [id, value] : fconst) {
        order.push_back(id.to_string());
    }
    EXPECT_EQ(order, (Names{"1", "1_2", "2"}));
    EXPECT_EQ(fconst.at(LhaID({1, 2})), scalar_t(0.12));
    // A block without entries is a valid answer; only a missing block throws.
    EXPECT_TRUE(blocks.get_block(PT::FLAVOR, "FLIFE").empty());
}

TEST_F(BlockPortsTest, DependentBlockContentFollowsItsSources) {
    add_chain();
    // 5.36693 + 5.27934 = 10.64627, doubled 21.29254.
    EXPECT_NEAR(blocks.get_block(PT::FLAVOR, "DOUBLED").at(1).real(), 21.29254, 1e-12);
    // One write at the bottom must pass through both levels: 5.36693 + 5.0 = 10.36693, and doubled
    // 20.73386. The small tolerance absorbs floating-point rounding in the sum.
    Parameters::GetInstance(PT::FLAVOR)->setBlockValue(FMASS, 521, 5.0);
    EXPECT_NEAR(blocks.get_block(PT::FLAVOR, "MASSSUM").at(1).real(), 10.36693, 1e-12);
    EXPECT_NEAR(blocks.get_block(PT::FLAVOR, "DOUBLED").at(1).real(), 20.73386, 1e-12);
}

TEST_F(BlockPortsTest, DependencyQueriesFollowTheChain) {
    add_chain();
    struct Case {
        std::string block;
        bool dependent;
        Names sources, dependents, all_sources, all_dependents;
    };
    // Direct and transitive answers differ only at the ends of the chain, where a second step
    // exists. Lists are sorted by name, so DOUBLED comes before MASSSUM although it is further
    // from FMASS.
    const Case cases[] = {
        {"FMASS", false, {}, {"MASSSUM"}, {}, {"DOUBLED", "MASSSUM"}},
        {"MASSSUM", true, {"FMASS"}, {"DOUBLED"}, {"FMASS"}, {"DOUBLED"}},
        {"DOUBLED", true, {"MASSSUM"}, {}, {"FMASS", "MASSSUM"}, {}},
        {"FLIFE", false, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dependencies.is_dependent_block(PT::FLAVOR, c.block), c.dependent) << c.block;
        EXPECT_EQ(dependencies.get_source_blocks(PT::FLAVOR, c.block), c.sources) << c.block;
        EXPECT_EQ(dependencies.get_dependent_blocks(PT::FLAVOR, c.block), c.dependents) << c.block;
        EXPECT_EQ(dependencies.get_all_source_blocks(PT::FLAVOR, c.block), c.all_sources) << c.block;
        EXPECT_EQ(dependencies.get_all_dependent_blocks(PT::FLAVOR, c.block), c.all_dependents) << c.block;
    }
}

TEST_F(BlockPortsTest, MissingBlockFailsEveryQueryButExists) {
    // The wording differs between operations: get_block puts a space and a colon before the name,
    // while log_block and the dependency queries do not.
    expect_error<std::invalid_argument>([&] { blocks.get_block(PT::FLAVOR, "FBAG"); }, "Block not found : FBAG");
    expect_error<std::invalid_argument>([&] { blocks.log_block(PT::FLAVOR, "FBAG"); }, "Block not found FBAG");
    // Wrapping the queries as void functions discards their differing return types, so one loop
    // can check them all.
    const std::vector<std::function<void()>> queries{
        [&] { dependencies.is_dependent_block(PT::FLAVOR, "FBAG"); },
        [&] { dependencies.get_source_blocks(PT::FLAVOR, "FBAG"); },
        [&] { dependencies.get_dependent_blocks(PT::FLAVOR, "FBAG"); },
        [&] { dependencies.get_all_source_blocks(PT::FLAVOR, "FBAG"); },
        [&] { dependencies.get_all_dependent_blocks(PT::FLAVOR, "FBAG"); },
    };
    for (const auto& query : queries) {
        expect_error<std::invalid_argument>(query, "Block not found FBAG");
    }
}

TEST_F(BlockPortsTest, TypeTheDatabaseDoesNotServeFailsEveryOperation) {
    // Narrows the served types after the fixture has already stored B_K, so the failure is about
    // the type and not about an absent block. That is why out_of_range is expected here, even from
    // exists, which answers false for a missing name.
    database->types = {PT::FLAVOR};
    const std::string message = "Parameter type undefined: DECAY";
    expect_error<std::out_of_range>([&] { blocks.exists("B_K", PT::DECAY); }, message);
    expect_error<std::out_of_range>([&] { blocks.get_all_blocks(PT::DECAY); }, message);
    expect_error<std::out_of_range>([&] { blocks.get_block(PT::DECAY, "B_K"); }, message);
    expect_error<std::out_of_range>([&] { blocks.log_block(PT::DECAY, "B_K"); }, message);
    expect_error<std::out_of_range>([&] { blocks.log_all_blocks(PT::DECAY); }, message);
    expect_error<std::out_of_range>([&] { dependencies.is_dependent_block(PT::DECAY, "B_K"); }, message);
}

TEST_F(BlockPortsTest, LoggingAllBlocksObeysTheLevelButPrintingOneBlockDoesNot) {
    Logger* logger = Logger::getInstance();
    const std::string all = captured([&] { blocks.log_all_blocks(PT::FLAVOR); });
    EXPECT_NE(all.find("INFO"), std::string::npos) << all;
    // The listing includes the empty block and the second alias, and prints a value as a complex
    // pair, hence (0.12,0).
    for (const char* name : {"Block FMASS:", "Block FLIFE:", "FDECAYCONST", "1_2: (0.12,0)"}) {
        EXPECT_NE(all.find(name), std::string::npos) << all;
    }
    // At WARN the listing of all blocks, which is logged as INFO, disappears, while log_block
    // still prints.
    logger->setLevel(Logger::WARN);
    const std::string silenced = captured([&] { blocks.log_all_blocks(PT::FLAVOR); });
    const std::string printed = captured([&] { blocks.log_block(PT::FLAVOR, "FMASS"); });
    // The logger is one shared instance, so the level goes back to INFO before the checks, and
    // later tests do not inherit WARN.
    logger->setLevel(Logger::INFO);
    EXPECT_EQ(silenced, "");
    EXPECT_NE(printed.find("531"), std::string::npos) << printed;
    EXPECT_NE(printed.find("5.36693"), std::string::npos) << printed;
    EXPECT_EQ(printed.back(), '\n');
}

// A worker reading a dependent block through its own context computes it in
// its private copy: the shared dependent block stays untouched (still out of
// date, so never recomputed by the worker) and the input keeps its value.
TEST_F(BlockPortsTest, WorkerReadsDependentBlocksInItsOwnCopy) {
    add_chain();
    // Kept to compare identity at the end: the accessor must still hold this very object, not a
    // replacement with the same value.
    const auto shared_doubled = Parameters::GetInstance(PT::FLAVOR)->get_accessor()->at(BlockName("DOUBLED"));
    double worker_sum = 0.0;
    std::vector<std::string> worker_blocks;
    std::thread worker([&] {
        // Built inside the thread from the shared input, so the lookups that follow on this thread
        // resolve to this context instead of the main one.
        FakeContext context(*database->input, {PT::FLAVOR});
        context.get_parameters(PT::FLAVOR);
        // Uses the same name as the shared block but a different formula, reading entry 531 alone.
        // After the write below it gives 5.0, whereas the shared formula would give 5.0 + 5.27934
        // = 10.27934, so the result tells which block was read.
        DependentBlockManager::addDependentBlock(
            "MASSSUM", {{PT::FLAVOR, {"FMASS"}}}, PT::FLAVOR,
            [](const BlockSrc& src, std::shared_ptr<DependentBlock> self) {
                self->store_or_assign(1, std::make_shared<Parameter>(ParamId(PT::FLAVOR, "MASSSUM", 1),
                                                                     src.get_val("FMASS", 531), 0.0, 0.0));
            });
        Parameters::GetInstance(PT::FLAVOR)->setBlockValue(FMASS, 531, 5.0);
        worker_sum = blocks.get_block(PT::FLAVOR, "MASSSUM").at(1).real();
        // This context never registered DOUBLED, so finding it here would mean that the worker
        // sees the main thread's blocks.
        EXPECT_FALSE(blocks.exists("DOUBLED", PT::FLAVOR));
    });
    // The lambda captures locals by reference, so the thread must finish before worker_sum is read
    // or those locals go out of scope.
    worker.join();
    EXPECT_EQ(worker_sum, 5.0);
    EXPECT_EQ(database->input->getValue(FMASS, 531), scalar_t(5.36693));
    // Had the worker's 5.0 reached the shared input, this would be 2 * (5.0 + 5.27934) = 20.55868.
    EXPECT_NEAR(blocks.get_block(PT::FLAVOR, "DOUBLED").at(1).real(), 21.29254, 1e-12);
    EXPECT_EQ(Parameters::GetInstance(PT::FLAVOR)->get_accessor()->at(BlockName("DOUBLED")), shared_doubled);
}

} // namespace

}  // namespace block_ports_test
