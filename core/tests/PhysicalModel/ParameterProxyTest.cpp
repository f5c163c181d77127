/*
 * Checks reads of the parameter database through ParameterProxy: which parameter types it accepts,
 * what an absent entry gives, what is logged, and whose parameters answer when a thread or a
 * runtime context has its own. Each test first loads a parameter set with init_sm or init_card and
 * then builds a proxy. The simpler tests compare reads with known values and captured output. The
 * last two write blocks through the database accessor, read them back through a coefficient or a
 * prepared block name, and compare each result with a plain lookup by block text. Their tables of
 * moves run in order, each row starting from the state the row before it left.
 */
#include "PhysicalModel/adapters/ParameterProxy.h"

#include "Core/domain/ParameterRuntimeContext.h"
#include "Core/domain/ParametersFactory.h"
#include "Core/domain/ScopedParameterRuntimeContext.h"
#include "PhysicalModel/ShippedDatabase.h"
#include "PhysicalModel/domain/WilsonCoefficient.h"
#include "Common/Mapper/wcoef_ids.h"
#include "Core/domain/Block.h"
#include "Core/domain/BlockAccessor.h"
#include "Core/domain/Parameters.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace parameter_proxy_test {

using namespace physical_model_test;

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class ParameterProxyTest : public ShippedDatabaseTest {};

TEST_F(ParameterProxyTest, OnlyTheModelTypesMayBeRead) {
    init_sm();
    // The comparison is between unordered sets, so the order of the types does not matter, but one
    // type more or less fails.
    EXPECT_EQ(ParameterProxy::ALLOWED,
              (std::unordered_set<ParameterType>{ParameterType::SM, ParameterType::BSM, ParameterType::WILSON}));

    struct Case {
        ParameterType type;
        const char* name;
    };
    for (const Case& c : {Case{ParameterType::FLAVOR, "FLAVOR"}, Case{ParameterType::DECAY, "DECAY"},
                          Case{ParameterType::PASSTHROUGH, "PASSTHROUGH"},
                          Case{ParameterType::OBSERVABLE, "OBSERVABLE"}}) {
        // The same text is expected twice: as the exception's message and, behind the log prefix,
        // as the logged line.
        const std::string message = std::string("PhysicalModel cannot access parameter type ") + c.name;
        // The exception is dealt with inside the lambda, so the capture ends normally and its text
        // can be checked afterwards.
        const std::string out = stdout_of([&] {
            expect_error<std::invalid_argument>([&] { ParameterProxy proxy(c.type); }, message);
        });
        EXPECT_TRUE(contains(out, "[ERROR] [ValueError] " + message + "\n")) << out;
    }
    for (ParameterType type : {ParameterType::SM, ParameterType::WILSON}) {
        EXPECT_NO_THROW(ParameterProxy proxy(type)) << static_cast<int>(type);
    }
    // A number that is no enumerator fails differently from a known but forbidden type: with
    // out_of_range instead of invalid_argument. The text is the C++ library's own for a missed map
    // lookup, so it depends on the standard library in use.
    expect_error<std::out_of_range>([] { ParameterProxy proxy(static_cast<ParameterType>(42)); }, "map::at");
}

TEST_F(ParameterProxyTest, ConstructionCreatesTheTypesInstance) {
    init_sm();
    // Any WILSON instance left by the setup is removed first; otherwise the final check would pass
    // even if the constructor created nothing.
    if (ParametersFactory::FindParameters(ParameterType::WILSON)) {
        ParametersFactory::removeParameters(ParameterType::WILSON);
    }
    // This also relies on FindParameters being a pure lookup: if it created the instance itself,
    // the test would stop here.
    ASSERT_EQ(ParametersFactory::FindParameters(ParameterType::WILSON), nullptr);
    ParameterProxy proxy(ParameterType::WILSON);
    EXPECT_NE(ParametersFactory::FindParameters(ParameterType::WILSON), nullptr);
}

// A coefficient that nothing composed reads as zero; the proxy agrees with
// the database wherever an entry exists.
TEST_F(ParameterProxyTest, WilsonReadsAbsentEntriesAsZero) {
    init_sm();
    const auto proxy = std::make_shared<ParameterProxy>(ParameterType::WILSON);
    struct Case {
        const char* block;
        LhaID id;
        bool exists;
        double expected;
    };
    // D_SCALE and K_SCALE: the shipped charm and kaon scales.
    for (const Case& c : {Case{"D_SCALE", LhaID{1}, true, 1.273}, Case{"K_SCALE", LhaID{1}, true, 2.0},
                          Case{"D_SCALE", LhaID{2}, false, 0.0}, Case{"NO_SUCH_BLOCK", LhaID{1}, false, 0.0},
                          Case{"BCoefficients_EW_SCALE", LhaID{7, 0, 0, 0}, false, 0.0}}) {
        // Existence is asked before the value is read, so the answer describes the database as it
        // was loaded. A missing entry in a known block and a missing block both give false here
        // and 0.0 below.
        EXPECT_EQ(proxy->exist(c.block, c.id), c.exists) << c.block;
        const std::string out = stdout_of([&] { EXPECT_EQ((*proxy)(c.block, c.id), scalar_t(c.expected)) << c.block; });
        EXPECT_EQ(out, "") << "a WILSON read logs nothing";
    }
}

// Unlike a WILSON read, an SM read logs a line, and an absent entry is an error rather than zero.
TEST_F(ParameterProxyTest, ModelReadsLogAndFailAsTheDatabase) {
    init_sm();
    const ParameterProxy proxy(ParameterType::SM);
    std::string out = stdout_of([&] { EXPECT_DOUBLE_EQ(proxy("MASS", LhaID{24}).real(), 80.3692); });
    EXPECT_EQ(count(out, "[INFO] Not WILSON\n"), 1) << out;

    // exist is the quiet way to ask: a missing entry and a missing block both return false, with
    // no exception and no log line.
    out = stdout_of([&] {
        EXPECT_TRUE(proxy.exist("MASS", LhaID{25}));
        EXPECT_FALSE(proxy.exist("MASS", LhaID{1000021}));
        EXPECT_FALSE(proxy.exist("NO_SUCH_BLOCK", LhaID{1}));
    });
    EXPECT_EQ(out, "") << "exist logs nothing";

    // EXPECT_THROW sits inside the captured lambda so that the text logged before the throw is
    // still returned.
    out = stdout_of([&] { EXPECT_THROW(proxy("MASS", LhaID{1000021}), std::exception); });
    EXPECT_TRUE(contains(out, "[INFO] Not WILSON\n")) << out;
    EXPECT_TRUE(contains(out, "[ERROR] [KeyError] Block MASS doesn't contain parameter 1000021")) << out;
    // Here the exception passes out through stdout_of, so no text comes back and only the failure
    // itself is checked.
    EXPECT_THROW(stdout_of([&] { proxy("NO_SUCH_BLOCK", LhaID{1}); }), std::exception);

    // The proxy is still usable after the failed reads.
    stdout_of([&] { EXPECT_DOUBLE_EQ(proxy("MASS", LhaID{25}).real(), 125.2); });
}

TEST_F(ParameterProxyTest, ScaleOfABlockComesFromTheDatabase) {
    // Only the GAUGE header carries a Q= value. Its 4.67034192E+02 must come back as 467.034192,
    // while asking for the scale of MASS must throw.
    init_card(card("scaled.slha", "BLOCK MASS\n    24  8.03692000E+01\n    25  1.25200000E+02\n"
                                  "BLOCK GAUGE Q= 4.67034192E+02\n     2  6.46479280E-01\n"));
    const ParameterProxy proxy(ParameterType::SM);
    std::string out = stdout_of([&] { EXPECT_DOUBLE_EQ(proxy.get_scale("GAUGE"), 467.034192); });
    EXPECT_EQ(out, "");
    out = stdout_of([&] { EXPECT_THROW(proxy.get_scale("MASS"), std::logic_error); });
    // The start of the message and the block name are matched separately, which leaves the wording
    // between them free.
    EXPECT_TRUE(contains(out, "[ERROR] [LogicError] Scale for the block")) << out;
    EXPECT_TRUE(contains(out, "MASS")) << out;
}

// One proxy shared by threads answers each from its own parameters.
TEST_F(ParameterProxyTest, EachReadResolvesTheCallingThreadsParameters) {
    init_sm();
    const auto proxy = std::make_shared<ParameterProxy>(ParameterType::WILSON);
    double seen_by_worker = 0.0;
    std::thread worker([&] {
        // The context is declared before its guard, so the guard is destroyed first and never
        // outlives the context it refers to.
        ParameterRuntimeContext context;
        ScopedParameterRuntimeContext guard(context);
        // With the guard in place, GetInstance resolves to the worker's own parameters, so 3.0 is
        // stored there and not in the process-wide set.
        Parameters::GetInstance(ParameterType::WILSON)->setBlockValue(BlockName("K_SCALE"), LhaID{1}, 3.0);
        seen_by_worker = (*proxy)("K_SCALE", LhaID{1}).real();
    });
    // The join must come before the checks: it makes the worker's write to seen_by_worker visible
    // here without a data race.
    worker.join();
    EXPECT_DOUBLE_EQ(seen_by_worker, 3.0);
    EXPECT_DOUBLE_EQ((*proxy)("K_SCALE", LhaID{1}).real(), 2.0) << "the process-wide value is unchanged";
}

// A coefficient that may be given another storage block after it was made,
// as a copy placed in another group is, or by a class of its own.
class MovableCoefficient final : public WilsonCoefficient {
public:
    using WilsonCoefficient::WilsonCoefficient;
    // Copies keep the derived type, so a clone can still be moved through move_storage_directly.
    std::shared_ptr<WilsonCoefficient> clone() const override { return std::make_shared<MovableCoefficient>(*this); }
    // Assigns the member without going through set_storage_block, so a read has to notice the new
    // name without any help from the setter.
    void move_storage_directly(const std::string& block) { storage_block = block; }
};

// A matched value is read from the block the coefficient names now, under
// any of the names the database files the block by, as the read by the
// block's text reads it: a value, zero for an absent entry or block.
TEST_F(ParameterProxyTest, AMatchedValueIsReadFromTheStorageBlockNamedNow) {
    init_sm();
    const auto proxy = std::make_shared<ParameterProxy>(ParameterType::WILSON);
    const auto accessor = Parameters::GetInstance(ParameterType::WILSON)->get_accessor();
    const auto codes = wcoef_flha_mapping().at(WCoef::CP9);
    // The key is the coefficient's two codes, then 1 for NLO and 2 for TOTAL, matching the
    // arguments that read passes below.
    const LhaID nlo_total{codes.first, codes.second, 1, 2};
    auto block_with = [&](const char* name, scalar_t value) {
        auto block = std::make_shared<Block>();
        block->set_name(BlockName(name));
        accessor->emplace(BlockName(name), block);
        accessor->setValue(BlockName(name), nlo_total, value);
    };
    // The two blocks hold different complex values under the same key, so a read from the wrong
    // block, or one that loses the imaginary part, shows up.
    block_with("GROUP_A_EW_SCALE", scalar_t(1.5, -0.5));
    block_with("GROUP_B_EW_SCALE", scalar_t(-2.25, 0.125));

    MovableCoefficient coefficient("CP9", "GROUP_A_EW_SCALE");
    auto read = [&] { return coefficient.get_matching_value("NLO", ContributionType::TOTAL, proxy); };
    // find returns an empty optional for an absent entry or block; turning that into zero gives
    // the value the coefficient's read is expected to return.
    auto by_text = [&](const std::string& block) { return proxy->find(block, nlo_total).value_or(scalar_t(0.0)); };
    const struct Case {
        const char* name;
        std::function<void()> move;
        std::string block;
        scalar_t expected;
    } cases[] = {
        {"as made", [] {}, "GROUP_A_EW_SCALE", scalar_t(1.5, -0.5)},
        {"another block set", [&] { coefficient.set_storage_block("GROUP_B_EW_SCALE"); }, "GROUP_B_EW_SCALE",
         scalar_t(-2.25, 0.125)},
        {"the same block in lower case", [&] { coefficient.set_storage_block("group_b_ew_scale"); },
         "group_b_ew_scale", scalar_t(-2.25, 0.125)},
        {"a block the class names itself", [&] { coefficient.move_storage_directly("GROUP_A_EW_SCALE"); },
         "GROUP_A_EW_SCALE", scalar_t(1.5, -0.5)},
        {"a block that is not there", [&] { coefficient.set_storage_block("GROUP_C_EW_SCALE"); },
         "GROUP_C_EW_SCALE", scalar_t(0.0)},
        {"the value moved", [&] {
             // The row before left the coefficient on the absent GROUP_C, so it is pointed back at
             // GROUP_A before that block's value changes from 1.5-0.5i to 0.75.
             coefficient.set_storage_block("GROUP_A_EW_SCALE");
             accessor->setValue(BlockName("GROUP_A_EW_SCALE"), nlo_total, scalar_t(0.75));
         }, "GROUP_A_EW_SCALE", scalar_t(0.75)},
        {"the entry taken out", [&] { accessor->remove_item(BlockName("GROUP_A_EW_SCALE"), nlo_total); },
         "GROUP_A_EW_SCALE", scalar_t(0.0)},
    };
    for (const Case& c : cases) {
        c.move();
        // The name is kept exactly as given, lower case included; only the database lookup treats
        // both spellings as one block.
        EXPECT_EQ(coefficient.get_storage_block(), c.block) << c.name;
        EXPECT_EQ(read(), c.expected) << c.name;
        EXPECT_EQ(read(), by_text(c.block)) << c.name;
    }
    accessor->erase_block("GROUP_A_EW_SCALE");
    accessor->erase_block("GROUP_B_EW_SCALE");
}

// A prepared read goes to the entries its keys named at the last read while
// no entry or block was stored, replaced or taken out: each move below is
// read twice (the second read goes to what the first one found) and agrees
// with the read by text.
TEST_F(ParameterProxyTest, APreparedReadFollowsEachEntryAndBlockItsKeysName) {
    init_sm();
    const auto proxy = std::make_shared<ParameterProxy>(ParameterType::WILSON);
    const auto accessor = Parameters::GetInstance(ParameterType::WILSON)->get_accessor();
    const auto codes = wcoef_flha_mapping().at(WCoef::C10);
    // The two keys differ only in their third number. Only the first is stored at the start, so
    // one prepared read covers a present and an absent entry together.
    const LhaID keys[] = {LhaID{codes.first, codes.second, 0, 1}, LhaID{codes.first, codes.second, 1, 1}};
    // One prepared name serves every read below, so whatever it remembers from one row is put to
    // the test by the next.
    const PreparedBlockName prepared("GROUP_P_HADRONIC_SCALE");
    auto new_block = [&](const char* name, scalar_t first) {
        auto block = std::make_shared<Block>();
        block->set_name(BlockName(name));
        // Storing under a name already in use has to replace the old block: the row that does so
        // expects the second key, 2+1i until then, to read as zero.
        accessor->emplace(BlockName(name), block);
        accessor->setValue(BlockName(name), keys[0], first);
    };
    new_block("GROUP_P_HADRONIC_SCALE", scalar_t(1.5, -0.5));
    auto read = [&] {
        // 7.0 appears in no expected result, so a slot the read leaves unwritten cannot pass for a
        // zero.
        std::array<scalar_t, 2> values{scalar_t(7.0), scalar_t(7.0)};
        proxy->values_or_zero(prepared, keys, values);
        return values;
    };
    auto by_text = [&] {
        return std::array<scalar_t, 2>{proxy->find(prepared.name, keys[0]).value_or(scalar_t(0.0)),
                                       proxy->find(prepared.name, keys[1]).value_or(scalar_t(0.0))};
    };
    // The first value goes 1.5-0.5i, 0.75, 0.75, 0, -1, 0, 3 down the rows; the second is 0 except
    // in the third and fourth, where it is 2+1i.
    const struct Case {
        const char* name;
        std::function<void()> move;
        std::array<scalar_t, 2> expected;
    } cases[] = {
        {"as made", [] {}, {scalar_t(1.5, -0.5), scalar_t(0.0)}},
        {"a value moved in place",
         [&] { accessor->setValue(BlockName("GROUP_P_HADRONIC_SCALE"), keys[0], scalar_t(0.75)); },
         {scalar_t(0.75), scalar_t(0.0)}},
        {"the absent key stored",
         [&] { accessor->setValue(BlockName("GROUP_P_HADRONIC_SCALE"), keys[1], scalar_t(2.0, 1.0)); },
         {scalar_t(0.75), scalar_t(2.0, 1.0)}},
        {"the first entry taken out",
         [&] { accessor->remove_item(BlockName("GROUP_P_HADRONIC_SCALE"), keys[0]); },
         {scalar_t(0.0), scalar_t(2.0, 1.0)}},
        {"the block replaced", [&] { new_block("GROUP_P_HADRONIC_SCALE", scalar_t(-1.0)); },
         {scalar_t(-1.0), scalar_t(0.0)}},
        {"the block erased", [&] { accessor->erase_block("GROUP_P_HADRONIC_SCALE"); },
         {scalar_t(0.0), scalar_t(0.0)}},
        {"a block stored under the name in lower case",
         [&] { new_block("group_p_hadronic_scale", scalar_t(3.0)); }, {scalar_t(3.0), scalar_t(0.0)}},
    };
    // The read that also tells whether the block stands says so exactly
    // when the database holds the block under the name.
    auto read_standing = [&] {
        std::array<scalar_t, 2> values{scalar_t(7.0), scalar_t(7.0)};
        const bool stands = proxy->values_or_zero_in_standing_block(prepared, keys, values);
        return std::pair{values, stands};
    };
    for (const Case& c : cases) {
        c.move();
        EXPECT_EQ(read(), c.expected) << c.name;
        EXPECT_EQ(read(), c.expected) << c.name << ", read again";
        EXPECT_EQ(read(), by_text()) << c.name;
        // The flag is checked twice as well, so the answer must also hold when the read repeats
        // with nothing changed in between.
        for (int pass = 0; pass < 2; ++pass) {
            const auto [values, stands] = read_standing();
            EXPECT_EQ(values, c.expected) << c.name;
            EXPECT_EQ(stands, accessor->contains("GROUP_P_HADRONIC_SCALE")) << c.name << ", pass " << pass;
        }
    }

    // A runtime context installed on the same thread is read in its own
    // parameters, and the process-wide ones again once it is gone.
    {
        ParameterRuntimeContext context;
        ScopedParameterRuntimeContext guard(context);
        const auto own = Parameters::GetInstance(ParameterType::WILSON)->get_accessor();
        // If both accessors were the same, the checks below would say nothing about the context,
        // so the test stops here.
        ASSERT_NE(own, accessor);
        // The block is built by hand because new_block captured the process-wide accessor and
        // would store it there.
        auto block = std::make_shared<Block>();
        block->set_name(BlockName("GROUP_P_HADRONIC_SCALE"));
        own->emplace(BlockName("GROUP_P_HADRONIC_SCALE"), block);
        own->setValue(BlockName("GROUP_P_HADRONIC_SCALE"), keys[0], scalar_t(4.0));
        // The process-wide block still holds 3.0 under this name, so 4.0 shows that the prepared
        // name does not reuse entries it found in other parameters.
        EXPECT_EQ(read(), (std::array<scalar_t, 2>{scalar_t(4.0), scalar_t(0.0)}));
        EXPECT_EQ(read(), (std::array<scalar_t, 2>{scalar_t(4.0), scalar_t(0.0)}));
        own->erase_block("GROUP_P_HADRONIC_SCALE");
        EXPECT_EQ(read_standing(), (std::pair{std::array<scalar_t, 2>{scalar_t(0.0), scalar_t(0.0)}, false}))
            << "the block gone from the context's own parameters, not from the process-wide ones";
    }
    // The guard has gone out of scope, so the same prepared name must return to the process-wide
    // 3.0 stored by the table's last row.
    EXPECT_EQ(read(), (std::array<scalar_t, 2>{scalar_t(3.0), scalar_t(0.0)}));
    accessor->erase_block("group_p_hadronic_scale");
}

}  // namespace parameter_proxy_test
