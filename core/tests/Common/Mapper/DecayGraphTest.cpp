/*
 * Exercises the process-wide graph that ties observables to decays: link() writes a pair, and the
 * queries answer from either side of it. The central rule is that an observable has at most one
 * decay, whatever the letter case of the names. A generation counter lets readers notice that
 * answers they kept are out of date. Links made by one test stay visible to the next, and the
 * threaded tests check that readers and competing writers see consistent links.
 */
#include "Common/Mapper/DecayGraph.h"

#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace decay_graph_test {

namespace {

// The graph is process-wide and only grows, so each test uses names of its own.
using DecayId = SymbolId<DecayTag>;
using ObsId = SymbolId<ObservableTag>;

// Ids match without regard to letter case, so the tests compare the plain strings to see which
// spelling was stored.
std::vector<std::string> names_of(const std::vector<ObsId>& ids) {
    std::vector<std::string> names;
    for (const auto& id : ids) {
        names.push_back(id.name);
    }
    return names;
}

TEST(DecayGraph, UnlinkedNamesGiveEmptyAnswers) {
    const auto& graph = DecayGraph::instance();
    EXPECT_EQ(graph.parent_of(ObsId("graph_never_linked_obs")), std::nullopt);
    EXPECT_TRUE(graph.observables_of(DecayId("graph_never_linked_decay")).empty());
    EXPECT_FALSE(graph.has_observables(DecayId("graph_never_linked_decay")));
}

TEST(DecayGraph, RelinkingInOtherCaseKeepsOneObservableAndLatestParentSpelling) {
    auto& graph = DecayGraph::instance();
    graph.link(DecayId("Relink_Decay"), ObsId("Relink_Obs"));
    graph.link(DecayId("RELINK_DECAY"), ObsId("relink_obs"));

    // The two sides treat a relink differently: the observable keeps its first spelling,
    // Relink_Obs, while the parent takes the last one, RELINK_DECAY.
    EXPECT_EQ(names_of(graph.observables_of(DecayId("relink_decay"))), std::vector<std::string>{"Relink_Obs"});
    for (const char* spelling : {"Relink_Obs", "RELINK_OBS"}) {
        const auto parent = graph.parent_of(ObsId(spelling));
        ASSERT_TRUE(parent) << spelling;
        EXPECT_EQ(parent->name, "RELINK_DECAY");
    }
    EXPECT_TRUE(graph.has_observables(DecayId("ReLiNk_DeCaY")));
}

TEST(DecayGraph, SecondDecayForAnObservableIsRefusedAndChangesNothing) {
    auto& graph = DecayGraph::instance();
    graph.link(DecayId("First_Decay"), ObsId("Taken_Obs"));
    // The message quotes the observable as the caller wrote it but the decay as it was stored. The
    // checks after it show that neither side of the graph took up the refused pair.
    expect_error<std::runtime_error>([&] { graph.link(DecayId("Second_Decay"), ObsId("TAKEN_obs")); },
                                             "Observable 'TAKEN_obs' is already linked to decay 'First_Decay'");
    EXPECT_EQ(graph.parent_of(ObsId("taken_obs"))->name, "First_Decay");
    EXPECT_FALSE(graph.has_observables(DecayId("Second_Decay")));
    EXPECT_EQ(names_of(graph.observables_of(DecayId("first_decay"))), std::vector<std::string>{"Taken_Obs"});
}

// Readers keep answers while the generation stands still, so every change
// must move it and a refused link must not.
TEST(DecayGraph, GenerationMovesWithEveryLinkAndNotWithARefusedOne) {
    auto& graph = DecayGraph::instance();
    graph.link(DecayId("Generation_Decay"), ObsId("generation_first"));
    const std::uint64_t first = graph.generation();
    EXPECT_GT(first, 0u);

    graph.link(DecayId("Generation_Decay"), ObsId("generation_second"));
    const std::uint64_t second = graph.generation();
    // A new observable under a known decay counts as a change too, because it lengthens that
    // decay's list.
    EXPECT_GT(second, first);

    EXPECT_THROW(graph.link(DecayId("Generation_Other"), ObsId("generation_first")), std::runtime_error);
    EXPECT_EQ(graph.generation(), second);

    // Same pair in other letter case: the stored spelling changes.
    graph.link(DecayId("GENERATION_DECAY"), ObsId("generation_first"));
    EXPECT_GT(graph.generation(), second);
}

// Workers ask while a script links: an answer is either no parent yet or the
// whole link, and the generation a reader sees never goes back.
TEST(DecayGraph, ReadersAnswerWhileAnotherThreadLinks) {
    auto& graph = DecayGraph::instance();
    constexpr int kNames = 200;
    auto name = [](int i) { return ObsId("reading_obs_" + std::to_string(i)); };
    std::atomic<int> torn{0};
    std::atomic<int> backwards{0};
    auto read = [&] {
        std::uint64_t seen = 0;
        // The writer links in ascending order, so the last name gaining a parent means that all
        // 200 are linked and the reader can stop. If the writer never reached that name, the
        // readers would loop forever and the joins below would hang.
        while (!graph.parent_of(name(kNames - 1))) {
            for (int i = 0; i < kNames; i += 7) {
                const auto parent = graph.parent_of(name(i));
                // No parent is a valid answer here, as the writer may not have reached this name;
                // only a parent with another name counts as torn.
                if (parent && parent->name != "Reading_Decay") ++torn;
            }
            const std::uint64_t now = graph.generation();
            if (now < seen) ++backwards;
            seen = now;
        }
    };
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) readers.emplace_back(read);
    std::thread writer([&] {
        for (int i = 0; i < kNames; ++i) graph.link(DecayId("Reading_Decay"), name(i));
    });
    writer.join();
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(backwards, 0);
    // Readers sample every seventh name, so this count is what shows that no link was lost.
    EXPECT_EQ(graph.observables_of(DecayId("reading_decay")).size(), static_cast<std::size_t>(kNames));
}

TEST(DecayGraph, ObservablesComeBackInLinkOrder) {
    auto& graph = DecayGraph::instance();
    // These names are in neither alphabetical nor reverse order, so a sorted container behind the
    // list would be noticed.
    for (const char* name : {"order_c", "Order_A", "order_b"}) {
        graph.link(DecayId("Order_Decay"), ObsId(name));
    }
    EXPECT_EQ(names_of(graph.observables_of(DecayId("order_decay"))),
              (std::vector<std::string>{"order_c", "Order_A", "order_b"}));
}

TEST(DecayGraph, EmptyNameIsAnOrdinaryKey) {
    auto& graph = DecayGraph::instance();
    // This claims the empty name for the rest of the process; another test that linked it to a
    // different decay would be refused.
    graph.link(DecayId("Empty_Name_Decay"), ObsId(""));
    EXPECT_EQ(graph.parent_of(ObsId(""))->name, "Empty_Name_Decay");
    EXPECT_THROW(graph.link(DecayId("Other_Decay_For_Empty"), ObsId("")), std::runtime_error);
}

TEST(DecayGraph, ConcurrentLinksOfOneObservableToTwoDecaysLetExactlyOneWin) {
    auto& graph = DecayGraph::instance();
    for (int round = 0; round < 50; ++round) {
        // Each round needs a fresh observable, since one linked in an earlier round would make
        // both threads fail.
        const ObsId obs("race_obs_" + std::to_string(round));
        std::atomic<int> failures{0};
        auto link_to = [&](const char* decay) {
            // The exception has to be caught inside the thread, because one that leaves a thread
            // function ends the process.
            try {
                graph.link(DecayId(decay), obs);
            } catch (const std::runtime_error&) {
                ++failures;
            }
        };
        std::thread a(link_to, "race_decay_a");
        std::thread b(link_to, "race_decay_b");
        a.join();
        b.join();
        EXPECT_EQ(failures, 1);
        const auto parent = graph.parent_of(obs);
        ASSERT_TRUE(parent);
        const auto in_a = graph.observables_of(DecayId("race_decay_a"));
        const auto in_b = graph.observables_of(DecayId("race_decay_b"));
        const bool listed_a = std::find(in_a.begin(), in_a.end(), obs) != in_a.end();
        const bool listed_b = std::find(in_b.begin(), in_b.end(), obs) != in_b.end();
        // The loser must leave no trace: the observable stands in exactly one of the two lists,
        // and the next check requires that list to belong to the decay parent_of() reports.
        EXPECT_NE(listed_a, listed_b);
        EXPECT_EQ(listed_a, parent->name == "race_decay_a");
    }
}

}  // namespace

}  // namespace decay_graph_test
