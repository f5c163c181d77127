/*
 * Checks a parameter-block writer against hand-built blocks, first by looking at the tree it
 * produces and then by a full round trip. The second test prints that tree to JSON and YAML files
 * and loads each into a fresh accessor, so it exercises the writer, the printers and the loader
 * together. A last test covers null arguments. Both data tests start from the same sample blocks,
 * so a changed sample value must also be changed in the literal expectations of the first test.
 */
#include "Core/adapters/ParamBlockLoader.h"
#include "Core/adapters/ParamBlockWriter.h"
#include "Core/domain/BlockAccessor.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

namespace param_block_writer_test {

namespace {

std::shared_ptr<Parameter> entry(const BlockName& block, LhaID id, scalar_t value, double stat, double syst) {
    return std::make_shared<Parameter>(ParamId(ParameterType::SM, block, id), value, stat, syst);
}

// MASS (scale 91.1876): 5 = 4.18 ± 0.03 ± 0.01 at its own scale 4.18,
// 6 = 172.57 with its scale set to the unset marker.
// FOBS: 1_2 = 1.5 - 0.2i in [1.1, 6], 3 = 0.5 in the bin (0, -1).
// EMPTY: no entries.
std::shared_ptr<BlockAccessor> sample() {
    auto db = std::make_shared<BlockAccessor>();
    auto mass = std::make_shared<Block>();
    mass->set_name(MASS);
    mass->set_scale(91.1876);
    mass->store(5, entry(MASS, 5, 4.18, 0.03, 0.01));
    // The entry's own scale differs from the block's 91.1876, so mixing up the two would show in
    // the checks.
    mass->retrieve(5)->set_scale(4.18);
    mass->store(6, entry(MASS, 6, 172.57, 0.0, 0.0));
    // An entry with this marker must come out with no scale key at all, rather than with -1 as a
    // number.
    mass->retrieve(6)->set_scale(-1.0);
    db->emplace(MASS, mass);
    auto fobs = std::make_shared<Block>();
    fobs->set_name("FOBS");
    fobs->store(LhaID{1, 2}, entry("FOBS", LhaID{1, 2}, scalar_t(1.5, -0.2), 0.1, 0.2));
    fobs->retrieve(LhaID{1, 2})->set_bin({1.1, 6.0});
    fobs->store(3, entry("FOBS", 3, 0.5, 0.0, 0.0));
    // The upper edge is below the lower one, yet both must be written: a filter on ordered bins or
    // non-negative edges would lose this pair.
    fobs->retrieve(3)->set_bin({0.0, -1.0});
    db->emplace("FOBS", fobs);
    auto empty = std::make_shared<Block>();
    // No scale is set here, so the written group has no keys and the block must still survive the
    // round trip.
    empty->set_name("EMPTY");
    db->emplace("EMPTY", empty);
    return db;
}

double number(const DBNode& root, const char* block, const char* id, const char* key) {
    const auto entries = root.getGroup({BlockName(block), BlockName(id)});
    for (const auto& [name, value] : entries) {
        if (name.hasAlias(key)) {
            return std::get<double>(value);
        }
    }
    // The failure is recorded without stopping the test. It matters for entry 3 of FOBS, where the
    // expected bin_low is 0.0, equal to the fallback below, so the comparison alone would pass on
    // a missing key.
    ADD_FAILURE() << block << " " << id << " has no " << key;
    return 0.0;
}

// Absence is an ordinary answer here and records no failure, which lets the callers assert that a
// key was left out.
bool has_key(const DBNode& root, const char* block, const char* id, const char* key) {
    const auto entries = root.getGroup({BlockName(block), BlockName(id)});
    for (const auto& [name, value] : entries) {
        if (name.hasAlias(key)) {
            return true;
        }
    }
    return false;
}

}  // namespace

TEST(ParamBlockWriter, WritesTheLoadersEntryFormat) {
    auto tree = std::make_shared<DBNode>();
    tree->set(1.0, "KEEP", "1", "central_value");
    // Entry 9 is not in the sample, so it would survive if the writer merged into an existing MASS
    // node.
    tree->set(7.0, "MASS", "9", "central_value");
    ParamBlockWriter().write(tree, sample());

    EXPECT_TRUE(tree->contains("KEEP")) << "top-level keys the accessor does not name stay";
    EXPECT_FALSE(tree->getGroup({BlockName("MASS")}).count(BlockName("9"))) << "a written block replaces the node";
    EXPECT_EQ(std::get<double>(tree->getGroup({BlockName("MASS")}).at(BlockName("scale"))), 91.1876);
    EXPECT_EQ(number(*tree, "MASS", "5", "central_value"), 4.18);
    EXPECT_EQ(number(*tree, "MASS", "5", "stat_error"), 0.03);
    EXPECT_EQ(number(*tree, "MASS", "5", "syst_error"), 0.01);
    EXPECT_EQ(number(*tree, "MASS", "5", "scale"), 4.18);
    EXPECT_FALSE(has_key(*tree, "MASS", "5", "imaginary_value"));
    EXPECT_FALSE(has_key(*tree, "MASS", "6", "scale")) << "-1 marks an unset scale";
    EXPECT_FALSE(has_key(*tree, "MASS", "6", "bin_low"));
    EXPECT_EQ(number(*tree, "FOBS", "1_2", "imaginary_value"), -0.2);
    EXPECT_EQ(number(*tree, "FOBS", "1_2", "bin_low"), 1.1);
    EXPECT_EQ(number(*tree, "FOBS", "3", "bin_low"), 0.0);
    EXPECT_EQ(number(*tree, "FOBS", "3", "bin_high"), -1.0);
    EXPECT_TRUE(tree->getGroup({BlockName("EMPTY")}).empty());
}

TEST(ParamBlockWriter, FilesReadBackToTheSameParameters) {
    const auto original = sample();
    auto tree = std::make_shared<DBNode>();
    ParamBlockWriter().write(tree, original);
    for (const char* path : {"export.json", "export.yaml"}) {
        SCOPED_TRACE(path);
        {
            // The stream lives in its own scope so that its destructor flushes and closes the file
            // before the loader opens it.
            std::ofstream out(path);
            if (std::string(path).ends_with(".json")) {
                tree->printJSONToStream(out, 0);
            } else {
                tree->printYAMLToStream(out, 0);
            }
        }
        auto back = std::make_shared<BlockAccessor>();
        ParamBlockLoader().load(back, path, false);
        // Fatal on mismatch, because the lookups by name below rely on these blocks being present.
        ASSERT_EQ(back->get_block_names(), original->get_block_names());
        EXPECT_EQ(back->at("MASS")->get_scale(), 91.1876);
        EXPECT_FALSE(back->at("EMPTY")->has_scale());
        for (const char* name : {"MASS", "FOBS", "EMPTY"}) {
            const auto& want = original->at(name)->getItems();
            const auto& got = back->at(name)->getItems();
            // Equal sizes, together with finding each wanted id below, rule out extra entries as
            // well as lost ones.
            ASSERT_EQ(got.size(), want.size()) << name;
            for (const auto& [id, p] : want) {
                SCOPED_TRACE(std::string(name) + " " + id.to_string());
                const auto q = got.at(id);
                // Exact comparison: the printed text must keep enough digits to restore the same
                // doubles.
                EXPECT_EQ(q->get_val(), p->get_val());
                EXPECT_EQ(q->get_std(), p->get_std());
                // For entry 6 of MASS no scale was written, so loading must leave it at -1.
                EXPECT_EQ(q->get_scale(), p->get_scale());
                EXPECT_EQ(q->get_bin(), p->get_bin());
                EXPECT_EQ(q->get_id(), ParamId(BlockName(name), id)) << "read back without a parameter type";
            }
        }
    }
}

TEST(ParamBlockWriter, RefusesMissingDestinationOrSource) {
    // Both arguments are null, so the message also fixes that the destination is checked first.
    expect_error<std::invalid_argument>([] { ParamBlockWriter().write(nullptr, nullptr); }, "dest is null");
    auto tree = std::make_shared<DBNode>();
    expect_error<std::invalid_argument>([&] { ParamBlockWriter().write(tree, nullptr); }, "src is null");
    // The source must be rejected before anything is added to the tree.
    EXPECT_EQ(tree->countChildren(), 0);
}

}  // namespace param_block_writer_test
