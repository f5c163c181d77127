#include "PhysicalModel/adapters/ParameterProxy.h"

#include "Core/domain/ParameterRuntimeContext.h"
#include "Core/domain/ParametersFactory.h"
#include "Core/domain/ScopedParameterRuntimeContext.h"
#include "PhysicalModel/ShippedDatabase.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>

namespace parameter_proxy_test {

using namespace physical_model_test;

class ParameterProxyTest : public ShippedDatabaseTest {};

TEST_F(ParameterProxyTest, OnlyTheModelTypesMayBeRead) {
    init_sm();
    EXPECT_EQ(ParameterProxy::ALLOWED,
              (std::unordered_set<ParameterType>{ParameterType::SM, ParameterType::BSM, ParameterType::WILSON}));

    struct Case {
        ParameterType type;
        const char* name;
    };
    for (const Case& c : {Case{ParameterType::FLAVOR, "FLAVOR"}, Case{ParameterType::DECAY, "DECAY"},
                          Case{ParameterType::PASSTHROUGH, "PASSTHROUGH"},
                          Case{ParameterType::OBSERVABLE, "OBSERVABLE"}}) {
        const std::string message = std::string("PhysicalModel cannot access parameter type ") + c.name;
        const std::string out = stdout_of([&] {
            expect_error<std::invalid_argument>([&] { ParameterProxy proxy(c.type); }, message);
        });
        EXPECT_TRUE(contains(out, "[ERROR] [ValueError] " + message + "\n")) << out;
    }
    for (ParameterType type : {ParameterType::SM, ParameterType::WILSON}) {
        EXPECT_NO_THROW(ParameterProxy proxy(type)) << static_cast<int>(type);
    }
    expect_error<std::out_of_range>([] { ParameterProxy proxy(static_cast<ParameterType>(42)); }, "map::at");
}

TEST_F(ParameterProxyTest, ConstructionCreatesTheTypesInstance) {
    init_sm();
    if (ParametersFactory::FindParameters(ParameterType::WILSON)) {
        ParametersFactory::removeParameters(ParameterType::WILSON);
    }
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
        EXPECT_EQ(proxy->exist(c.block, c.id), c.exists) << c.block;
        const std::string out = stdout_of([&] { EXPECT_EQ((*proxy)(c.block, c.id), scalar_t(c.expected)) << c.block; });
        EXPECT_EQ(out, "") << "a WILSON read logs nothing";
    }
}

TEST_F(ParameterProxyTest, ModelReadsLogAndFailAsTheDatabase) {
    init_sm();
    const ParameterProxy proxy(ParameterType::SM);
    std::string out = stdout_of([&] { EXPECT_DOUBLE_EQ(proxy("MASS", LhaID{24}).real(), 80.3692); });
    EXPECT_EQ(count(out, "[INFO] Not WILSON\n"), 1) << out;

    out = stdout_of([&] {
        EXPECT_TRUE(proxy.exist("MASS", LhaID{25}));
        EXPECT_FALSE(proxy.exist("MASS", LhaID{1000021}));
        EXPECT_FALSE(proxy.exist("NO_SUCH_BLOCK", LhaID{1}));
    });
    EXPECT_EQ(out, "") << "exist logs nothing";

    out = stdout_of([&] { EXPECT_THROW(proxy("MASS", LhaID{1000021}), std::exception); });
    EXPECT_TRUE(contains(out, "[INFO] Not WILSON\n")) << out;
    EXPECT_TRUE(contains(out, "[ERROR] [KeyError] Block MASS doesn't contain parameter 1000021")) << out;
    EXPECT_THROW(stdout_of([&] { proxy("NO_SUCH_BLOCK", LhaID{1}); }), std::exception);

    // The proxy is still usable after the failed reads.
    stdout_of([&] { EXPECT_DOUBLE_EQ(proxy("MASS", LhaID{25}).real(), 125.2); });
}

TEST_F(ParameterProxyTest, ScaleOfABlockComesFromTheDatabase) {
    init_card(card("scaled.slha", "BLOCK MASS\n    24  8.03692000E+01\n    25  1.25200000E+02\n"
                                  "BLOCK GAUGE Q= 4.67034192E+02\n     2  6.46479280E-01\n"));
    const ParameterProxy proxy(ParameterType::SM);
    std::string out = stdout_of([&] { EXPECT_DOUBLE_EQ(proxy.get_scale("GAUGE"), 467.034192); });
    EXPECT_EQ(out, "");
    out = stdout_of([&] { EXPECT_THROW(proxy.get_scale("MASS"), std::logic_error); });
    EXPECT_TRUE(contains(out, "[ERROR] [LogicError] Scale for the block")) << out;
    EXPECT_TRUE(contains(out, "MASS")) << out;
}

// One proxy shared by threads answers each from its own parameters.
TEST_F(ParameterProxyTest, EachReadResolvesTheCallingThreadsParameters) {
    init_sm();
    const auto proxy = std::make_shared<ParameterProxy>(ParameterType::WILSON);
    double seen_by_worker = 0.0;
    std::thread worker([&] {
        ParameterRuntimeContext context;
        ScopedParameterRuntimeContext guard(context);
        Parameters::GetInstance(ParameterType::WILSON)->setBlockValue(BlockName("K_SCALE"), LhaID{1}, 3.0);
        seen_by_worker = (*proxy)("K_SCALE", LhaID{1}).real();
    });
    worker.join();
    EXPECT_DOUBLE_EQ(seen_by_worker, 3.0);
    EXPECT_DOUBLE_EQ((*proxy)("K_SCALE", LhaID{1}).real(), 2.0) << "the process-wide value is unchanged";
}

}  // namespace parameter_proxy_test
