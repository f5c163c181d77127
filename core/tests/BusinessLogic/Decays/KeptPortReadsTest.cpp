// A record of the values read through the database's port stands exactly
// while reading them again would give the same bits: a write into a recorded
// entry, a new entry anywhere, another runtime context or another port each
// end it; writes elsewhere, or of the bits an entry holds, do not.
#include "BusinessLogic/domain/Decays/KeptPortReads.h"

#include "BusinessLogic/ShippedSmDatabase.h"
#include "BusinessLogic/adapters/ObsParameterProxy.h"
#include "Core/domain/ParameterRuntimeContext.h"
#include "Core/domain/ScopedParameterRuntimeContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace kept_port_reads_test {

namespace {

using PT = ParameterType;

class KeptPortReadsTest : public observable_test::ShippedSmDatabase {
protected:
    void SetUp() override {
        observable_test::ShippedSmDatabase::SetUp();
        port = std::make_shared<ObsParameterProxy>(PT::FLAVOR);
    }
    // f_Bs and the B_s mass read through a recorder into `record`. The
    // first reads of a database read afresh may store entries (dependent
    // values brought up to date): their record never stands.
    void record_reads() {
        record_once();
        record_once();
    }
    void record_once() {
        auto recorder = std::make_shared<KeptPortReads::Recorder>(port, record);
        record.begin(*port);
        (*recorder)(ParamId(PT::FLAVOR, BlockName("FCONST"), LhaID{531, 1}), DataType::VALUE);
        (*recorder)(ParamId(PT::FLAVOR, BlockName("FMASS"), LhaID{531}), DataType::VALUE);
        recorder->stop();
    }
    std::shared_ptr<ObsParameterPort> port;
    KeptPortReads record;
};

TEST_F(KeptPortReadsTest, StandsWhileTheRecordedEntriesHoldTheirBits) {
    const double f_Bs = value(PT::FLAVOR, "FCONST", {531, 1}).real();
    const double m_Bs = value(PT::FLAVOR, "FMASS", {531}).real();
    const double f_Bd = value(PT::FLAVOR, "FCONST", {511, 1}).real();
    struct Case {
        std::string what;
        std::function<void()> change;
        bool stands;
    };
    const Case cases[] = {
        {"nothing written", [] {}, true},
        {"an entry beside them in their block", [&] { set(PT::FLAVOR, "FCONST", {511, 1}, f_Bd * 1.01); }, true},
        {"a recorded entry written its own bits", [&] { set(PT::FLAVOR, "FCONST", {531, 1}, f_Bs); }, true},
        {"f_Bs moved", [&] { set(PT::FLAVOR, "FCONST", {531, 1}, f_Bs * 1.01); }, false},
        {"the B_s mass moved by one ulp", [&] { set(PT::FLAVOR, "FMASS", {531}, std::nextafter(m_Bs, 10.0)); },
         false},
        {"the sign of a zero imaginary part",
         [&] { Parameters::GetInstance(PT::FLAVOR)->setBlockValue(BlockName("FMASS"), LhaID{531},
                                                                  scalar_t(m_Bs, -0.0)); },
         false},
        {"an entry added elsewhere", [&] { set(PT::FLAVOR, "FCONST", {999, 9}, 1.0); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        init(Model::SM);
        record_reads();
        ASSERT_TRUE(record.still_holds(*port)) << "just recorded";
        c.change();
        EXPECT_EQ(record.still_holds(*port), c.stands);
    }
}

TEST_F(KeptPortReadsTest, HoldsForItsOwnPortAndRuntimeContextOnly) {
    record_reads();
    ASSERT_TRUE(record.still_holds(*port));
    const ObsParameterProxy other(PT::FLAVOR);
    EXPECT_FALSE(record.still_holds(other));
    {
        ParameterRuntimeContext context;
        ScopedParameterRuntimeContext installed(context);
        EXPECT_FALSE(record.still_holds(*port)) << "another context may hold other values";
    }
    EXPECT_FALSE(KeptPortReads().still_holds(*port)) << "nothing recorded";
}

TEST_F(KeptPortReadsTest, AReadOfAnotherKindLeavesNothingToKeep) {
    const std::function<void(KeptPortReads::Recorder&)> reads[] = {
        [](KeptPortReads::Recorder& r) { r(ParamId(PT::FLAVOR, BlockName("FCONST"), LhaID{531, 1}),
                                           DataType::STD_COMBINED); },
        [](KeptPortReads::Recorder& r) { r("FCONST", LhaID{531, 1}, DataType::VALUE); },
        [](KeptPortReads::Recorder& r) { r.get_parameter(ParamId(PT::FLAVOR, BlockName("FCONST"), LhaID{531, 1})); },
    };
    for (const auto& read : reads) {
        record_reads();
        auto recorder = std::make_shared<KeptPortReads::Recorder>(port, record);
        read(*recorder);
        EXPECT_FALSE(record.still_holds(*port));
    }
    // A stopped recorder only passes reads on.
    record_reads();
    auto recorder = std::make_shared<KeptPortReads::Recorder>(port, record);
    recorder->stop();
    EXPECT_EQ((*recorder)("FCONST", LhaID{531, 1}, DataType::VALUE), value(PT::FLAVOR, "FCONST", {531, 1}));
    EXPECT_TRUE(record.still_holds(*port));
}

}  // namespace

}  // namespace kept_port_reads_test
