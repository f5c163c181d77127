#include "Core/domain/Parameter.h"
#include "Core/domain/ParamSrc.h"
#include "PhysicalModel/domain/SusyMatching/ViewEntries.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// The entries are arbitrary numbers: only which entry a read reaches matters.
namespace susy_view_entries_test {

using susy_matching::ViewEntries;

const ParamId kCoupling(ParameterType::WILSON, BlockName("MATRIX_BSM"), LhaID{12, 0, 1, 2, 0});
const ParamId kMixing(ParameterType::BSM, BlockName("UMIX"), LhaID{1, 2});
const ParamId kMass(ParameterType::SM, BlockName("MASS"), LhaID{24});

std::shared_ptr<Parameter> entry(const ParamId& id, scalar_t v) {
    return std::make_shared<Parameter>(id, v, scalar_t(0.0), scalar_t(0.0));
}

ParamSrc::Map three_entries(double coupling, double mixing, double mass) {
    return {{kCoupling, entry(kCoupling, coupling)}, {kMixing, entry(kMixing, mixing)}, {kMass, entry(kMass, mass)}};
}

ViewEntries three_reads() {
    ViewEntries reads;
    reads.add(kCoupling);
    reads.add(kMixing);
    reads.add(kMass);
    return reads;
}

std::vector<scalar_t> values(ViewEntries& reads, const ParamSrc& src) {
    const auto read = reads.read(src);
    return {read.begin(), read.end()};
}

// A view that stays while its map changes after a first read: a value set in
// place, an entry replaced (the old one destroyed), and an entry taken out.
TEST(SusyViewEntries, AKeptViewReadsWhatItsMapHoldsNow) {
    const struct Case {
        const char* name;
        std::function<void(ParamSrc::Map&)> change;
        std::vector<scalar_t> expected;  // empty: the read fails
        std::string error;
    } cases[] = {
        {"nothing changed", [](ParamSrc::Map&) {}, {0.25, -0.4, 80.4}, ""},
        {"value set in place", [](ParamSrc::Map& m) { m.at(kMixing)->set_expected(0.7); }, {0.25, 0.7, 80.4}, ""},
        {"entry replaced", [](ParamSrc::Map& m) { m[kCoupling] = entry(kCoupling, scalar_t(0.5, 0.1)); },
         {scalar_t(0.5, 0.1), -0.4, 80.4}, ""},
        {"entry taken out", [](ParamSrc::Map& m) { m.erase(kMass); }, {},
         "Missing source Parameter 'SM::MASS::24' in kept view"},
        {"entry taken out and put back", [](ParamSrc::Map& m) {
             m.erase(kMixing);
             m[kMixing] = entry(kMixing, 0.3);
         }, {0.25, 0.3, 80.4}, ""},
    };
    for (const Case& c : cases) {
        ParamSrc::Map map = three_entries(0.25, -0.4, 80.4);
        const ParamSrc kept(map, "kept view");
        ViewEntries reads = three_reads();
        ASSERT_EQ(values(reads, kept), (std::vector<scalar_t>{0.25, -0.4, 80.4})) << c.name;
        c.change(map);
        if (c.expected.empty()) {
            try {
                reads.read(kept);
                ADD_FAILURE() << c.name << ": no error";
            } catch (const std::invalid_argument& e) {
                EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << c.name << ": " << e.what();
            }
            // Still failing on the next call: nothing half found is kept.
            EXPECT_THROW(reads.read(kept), std::invalid_argument) << c.name;
        } else {
            EXPECT_EQ(values(reads, kept), c.expected) << c.name;
        }
    }
}

// More views than one object keeps, read in turn, and views made and
// destroyed one after another at the same address over entries that outlive
// them: each read reaches its own view's entries, never those of a view seen
// before.
TEST(SusyViewEntries, EveryViewReadsItsOwnEntries) {
    constexpr int kViews = 40;
    std::vector<ParamSrc::Map> maps;
    for (int n = 0; n < kViews; ++n) maps.push_back(three_entries(0.25, -0.4, 80.0 + n));
    std::vector<ParamSrc> views;
    for (const ParamSrc::Map& m : maps) views.emplace_back(m, "view");
    ViewEntries reads = three_reads();
    for (int round = 0; round < 3; ++round)
        for (int n = 0; n < kViews; ++n) EXPECT_EQ(values(reads, views[n])[2], scalar_t(80.0 + n)) << round << " " << n;

    for (int n = 0; n < kViews; ++n) {
        // The entries stay alive in maps[n]; the map and the view of the loop
        // body are made anew where the last ones stood.
        const ParamSrc::Map copy = maps[n];
        const ParamSrc view(copy, "view made anew");
        EXPECT_EQ(values(reads, view)[2], scalar_t(80.0 + n)) << n;
    }
}

}  // namespace susy_view_entries_test
