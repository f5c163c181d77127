#include "Common/Logger.h"
#include "Core/domain/Block.h"
#include "Core/domain/BlockSrc.h"
#include "Core/domain/DependentBlock.h"
#include "Core/domain/DependentParameter.h"
#include "Core/domain/ParamSrc.h"
#include "Core/ScaledBlocks.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A change of an input reaches every value computed from it, whichever way
// it travels: through a plain entry, through a block recomputed as a whole,
// through dependents of dependents, into blocks that read dependent entries
// while they are being recomputed themselves. After every change the values
// are read afresh and compared, bit for bit, with a database built anew on
// the changed inputs: a notice left out anywhere would leave a value stale.
namespace change_propagation_test {

using scaled_blocks::plain_block;

ParamId id_in(const std::string& block, std::int64_t index) { return ParamId(ParameterType::SM, block, index); }

std::shared_ptr<DependentParameter> dependent(const std::string& block, std::int64_t index,
                                              std::vector<std::shared_ptr<Parameter>> sources,
                                              std::function<scalar_t(const std::vector<scalar_t>&)> formula) {
    DependentParameter::Sources map;
    std::vector<ParamId> order;
    for (const std::shared_ptr<Parameter>& source : sources) {
        map.emplace(source->get_id(), source);
        order.push_back(source->get_id());
    }
    auto made = std::make_shared<DependentParameter>(
        id_in(block, index), map,
        [order, formula](const ParamSrc& src, std::shared_ptr<DependentParameter> self) {
            std::vector<scalar_t> values;
            for (const ParamId& id : order) {
                values.push_back(src.get_val(id));
            }
            self->set_expected(formula(values));
        });
    made->init();
    return made;
}

std::shared_ptr<DependentBlock> dependent_block(const std::string& name, DependentBlock::Sources sources,
                                                std::function<void(const BlockSrc&, DependentBlock&)> formula) {
    auto block = std::make_shared<DependentBlock>(
        std::move(sources), [formula](const BlockSrc& src, std::shared_ptr<DependentBlock> self) { formula(src, *self); });
    block->set_name(name);
    block->init();
    block->update();
    return block;
}

void put(DependentBlock& block, const std::string& name, std::int64_t index, scalar_t value) {
    block.store_or_assign(index, std::make_shared<Parameter>(id_in(name, index), value, 0.0, 0.0));
}

// IN holds the inputs x (1) and y (2). QB is recomputed as a whole from IN
// (x², x + y), as the QCD block is from the SM inputs. M is a plain block of
// dependent entries, as a matching block is: M1 = 3 QB1, M2 = y - M1,
// M3 = M2² + 1. D1 = M1 + M2 + M3 and D2 = M3 / M1 read M's entries, so
// that their recomputation recomputes M's entries and receives M's notices
// while it runs; E = D1 D2 follows both. P = D1 + 1/2 reads an entry of a
// dependent block.
struct Graph {
    std::shared_ptr<Block> in;
    std::shared_ptr<DependentBlock> qb;
    std::shared_ptr<Block> m;
    std::shared_ptr<DependentBlock> d1;
    std::shared_ptr<DependentBlock> d2;
    std::shared_ptr<DependentBlock> e;
    std::shared_ptr<Block> r;

    Graph(double x, double y) {
        in = plain_block("IN", x);
        in->store(2, std::make_shared<Parameter>(id_in("IN", 2), y, 0.0, 0.0));
        qb = dependent_block("QB", {{"IN", in}}, [](const BlockSrc& src, DependentBlock& self) {
            const scalar_t x = src.get_val("IN", 1);
            put(self, "QB", 1, x * x);
            put(self, "QB", 2, x + src.get_val("IN", 2));
        });
        m = std::make_shared<Block>();
        m->set_name("M");
        const auto m1 = dependent("M", 1, {qb->retrieve(1)}, [](const auto& v) { return 3.0 * v[0]; });
        m->store(1, m1);
        const auto m2 = dependent("M", 2, {in->retrieve(2), m1}, [](const auto& v) { return v[0] - v[1]; });
        m->store(2, m2);
        m->store(3, dependent("M", 3, {m2}, [](const auto& v) { return v[0] * v[0] + 1.0; }));
        d1 = dependent_block("D1", {{"M", m}}, [](const BlockSrc& src, DependentBlock& self) {
            put(self, "D1", 1, src.get_val("M", 1) + src.get_val("M", 2) + src.get_val("M", 3));
        });
        d2 = dependent_block("D2", {{"M", m}}, [](const BlockSrc& src, DependentBlock& self) {
            put(self, "D2", 1, src.get_val("M", 3) / src.get_val("M", 1));
        });
        e = dependent_block("E", {{"D1", d1}, {"D2", d2}}, [](const BlockSrc& src, DependentBlock& self) {
            put(self, "E", 1, src.get_val("D1", 1) * src.get_val("D2", 1));
        });
        r = std::make_shared<Block>();
        r->set_name("R");
        r->store(1, dependent("R", 1, {d1->retrieve(1)}, [](const auto& v) { return v[0] + 0.5; }));
    }

    // Every computed value, read in the given order of the readers.
    std::vector<scalar_t> read(bool from_the_bottom) const {
        std::vector<std::shared_ptr<Parameter>> entries = {
            qb->retrieve(1), qb->retrieve(2), m->retrieve(1), m->retrieve(2), m->retrieve(3),
            d1->retrieve(1), d2->retrieve(1), e->retrieve(1),  r->retrieve(1)};
        std::vector<scalar_t> values(entries.size());
        for (std::size_t k = 0; k < entries.size(); ++k) {
            const std::size_t i = from_the_bottom ? entries.size() - 1 - k : k;
            values[i] = entries[i]->get_val();
        }
        return values;
    }
};

void expect_same_bits(const std::vector<scalar_t>& kept, const std::vector<scalar_t>& fresh, const std::string& step) {
    ASSERT_EQ(kept.size(), fresh.size()) << step;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(kept[i].real()), std::bit_cast<std::uint64_t>(fresh[i].real()))
            << step << ", value " << i << ": " << kept[i] << " against " << fresh[i];
        EXPECT_EQ(std::bit_cast<std::uint64_t>(kept[i].imag()), std::bit_cast<std::uint64_t>(fresh[i].imag()))
            << step << ", value " << i;
    }
}

// Each step moves one kind of source of the kept graph (and the inputs a
// fresh graph is built on), then every value is read, from the top and from
// the bottom in turn. Reading only some values between two steps leaves
// some blocks computed and others stale when the next notice arrives.
TEST(ChangePropagation, EveryChangeReachesEveryValueReadAfterIt) {
    double x = 1.5;
    double y = 0.25;
    Graph kept(x, y);
    expect_same_bits(kept.read(false), Graph(x, y).read(false), "first read");

    const struct Step {
        const char* name;
        std::function<void(Graph&, double&, double&)> change;
        bool read_only_e;
    } steps[] = {
        {"a plain entry read by a dependent of a dependent (y)",
         [](Graph& g, double&, double& y) { g.in->assign(2, scalar_t(y = -0.75)); }, false},
        {"a block recomputed as a whole (x through QB)",
         [](Graph& g, double& x, double&) { g.in->assign(1, scalar_t(x = 2.5)); }, false},
        {"x again, with only E read since the last change",
         [](Graph& g, double& x, double&) { g.in->assign(1, scalar_t(x = -1.25)); }, true},
        {"y after a partial read", [](Graph& g, double&, double& y) { g.in->assign(2, scalar_t(y = 4.0)); }, false},
        {"a payload written over an input",
         [](Graph& g, double& x, double&) {
             g.in->assign(1, std::make_shared<Parameter>(id_in("IN", 1), scalar_t(x = 0.5), 0.0, 0.0));
         },
         false},
        {"a recomputation asked of a block whose inputs stand",
         [](Graph& g, double&, double&) { g.qb->update(); }, false},
        {"both inputs while the blocks reading M are frozen, then thawed",
         [](Graph& g, double& x, double& y) {
             g.d1->freeze();
             g.d2->freeze();
             g.in->assign(1, scalar_t(x = 3.0));
             g.in->assign(2, scalar_t(y = -2.0));
             g.d1->unfreeze();
             g.d2->unfreeze();
         },
         false},
        {"x while D1 is frozen after a read, thawed before the next read",
         [](Graph& g, double& x, double&) {
             g.d1->freeze();
             (void)g.e->retrieve(1)->get_val();
             g.in->assign(1, scalar_t(x = 0.75));
             (void)g.d2->retrieve(1)->get_val();
             g.d1->unfreeze();
         },
         false},
        {"a dependent entry detached and reattached",
         [](Graph& g, double&, double& y) {
             const auto m2 = std::dynamic_pointer_cast<DependentParameter>(g.m->retrieve(2));
             m2->detach();
             g.in->assign(2, scalar_t(y = 1.0));
             m2->reattach();
         },
         false},
    };
    bool from_the_bottom = true;
    for (const Step& step : steps) {
        step.change(kept, x, y);
        if (step.read_only_e) {
            (void)kept.e->retrieve(1)->get_val();
            continue;
        }
        expect_same_bits(kept.read(from_the_bottom), Graph(x, y).read(false), step.name);
        from_the_bottom = !from_the_bottom;
    }
}

// A notice reaches the readers of a dependent block's entries as they stand
// at the notice: a reader added after the block has passed notices on, and
// the readers left once an entry is taken out with its dependents.
TEST(ChangePropagation, ReadersAddedOrTakenOutBetweenNoticesAreFollowed) {
    Graph kept(1.5, 0.25);
    (void)kept.read(false);
    kept.in->assign(1, scalar_t(2.0));
    (void)kept.read(false);

    const auto late = dependent("R", 2, {kept.qb->retrieve(2)}, [](const auto& v) { return 2.0 * v[0]; });
    kept.r->store(2, late);
    EXPECT_EQ(late->get_val(), scalar_t(2.0 * (2.0 + 0.25)));
    kept.in->assign(1, scalar_t(-3.0));
    EXPECT_TRUE(late->is_dirty()) << "the reader added after the last notice is reached by the next one";
    EXPECT_EQ(late->get_val(), scalar_t(2.0 * (-3.0 + 0.25)));

    kept.qb->remove(2);
    EXPECT_FALSE(kept.r->contains(2)) << "the reader left with the entry it read";
    kept.in->assign(1, scalar_t(0.5));
    expect_same_bits(kept.read(false), Graph(0.5, 0.25).read(false), "after an entry and its reader were taken out");
}

// A block's notice asks one DEBUG line per observer still living, and calls
// every observer that it may change, however often the same change has been
// announced: a block recomputed, thawed or gone since the last notice is
// told again, and a gone one is no longer named. The lines are counted
// whether they are shown or not.
TEST(ChangePropagation, EveryNoticeNamesEachLivingObserverAndReachesThoseItMayChange) {
    const std::shared_ptr<Block> s = plain_block("S", 2.0);
    std::shared_ptr<DependentBlock> d[3];
    for (int k = 0; k < 3; ++k) {
        d[k] = scaled_blocks::scaled_block("D" + std::to_string(k), s, "S", k + 1.0);
        (void)d[k]->retrieve(1)->get_val();
    }
    const auto lines_of_a_notice = [&s] {
        const std::uint64_t before = Logger::messages_on_thread();
        s->notifyObservers();
        return Logger::messages_on_thread() - before;
    };
    const auto stale = [&d](int k) { return d[k]->is_dirty(); };

    EXPECT_EQ(lines_of_a_notice(), 3U);
    EXPECT_TRUE(stale(0) && stale(1) && stale(2));
    EXPECT_EQ(lines_of_a_notice(), 3U) << "a notice to blocks already stale still names each";

    (void)d[1]->retrieve(1)->get_val();
    EXPECT_FALSE(stale(1));
    EXPECT_EQ(lines_of_a_notice(), 3U);
    EXPECT_TRUE(stale(1)) << "a block recomputed since the last notice is marked again";

    (void)d[0]->retrieve(1)->get_val();
    d[0]->freeze();
    EXPECT_EQ(lines_of_a_notice(), 3U);
    EXPECT_FALSE(stale(0)) << "a frozen block holds the notice back";
    EXPECT_EQ(lines_of_a_notice(), 3U);
    d[0]->unfreeze();
    EXPECT_TRUE(stale(0)) << "the held-back notice marks it once thawed";
    (void)d[0]->retrieve(1)->get_val();
    EXPECT_EQ(lines_of_a_notice(), 3U);
    EXPECT_TRUE(stale(0)) << "a thawed block recomputed since is marked again";

    d[2].reset();
    EXPECT_EQ(lines_of_a_notice(), 2U) << "a gone observer asks no line";
    EXPECT_EQ(s->getObservers().size(), 2U) << "and is dropped from the list";
    s->assign(1, scalar_t(5.0));
    EXPECT_EQ(d[0]->retrieve(1)->get_val(), scalar_t(5.0));
    EXPECT_EQ(d[1]->retrieve(1)->get_val(), scalar_t(10.0));
}

}  // namespace change_propagation_test
