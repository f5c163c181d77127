#include "BusinessLogic/adapters/ObsParameterMutator.h"
#include "BusinessLogic/adapters/ObsParameterProxy.h"
#include "BusinessLogic/adapters/ObsQCDProxy.h"
#include "BusinessLogic/adapters/ObsUseMarty.h"
#include "BusinessLogic/adapters/WilsonFreezer.h"

#include "BusinessLogic/ObservableTestSupport.h"
#include "BusinessLogic/ShippedSmDatabase.h"
#include "Core/MartyStandIn.h"
#include "Core/adapters/QCDProvider.h"
#include "Core/domain/BlockAccessor.h"
#include "Core/domain/DependentBlock.h"
#include "Core/domain/DependentBlockManager.h"
#include "Core/domain/MartyRuntimeConfig.h"
#include "Core/infrastructure/QCDHelper.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace observable_ports_test {

namespace {

using namespace observable_test;
using PT = ParameterType;

class ObservablePorts : public ShippedSmDatabase {};

// ---------------------------------------------------------------- parameter port

TEST_F(ObservablePorts, EveryTypeButPassthroughMayBeRead) {
    auto [log, message] = logged_failure<std::invalid_argument>([] { ObsParameterProxy proxy(PT::PASSTHROUGH); });
    EXPECT_EQ(message, "BusinessLogic cannot access parameter type PASSTHROUGH");
    EXPECT_EQ(log.lines, std::vector<std::string>{"[ERROR] [ValueError] BusinessLogic cannot access parameter type "
                                                  "PASSTHROUGH"});
    for (PT type : {PT::SM, PT::FLAVOR, PT::WILSON, PT::DECAY, PT::OBSERVABLE}) {
        EXPECT_NO_THROW(ObsParameterProxy proxy(type)) << parametertype_mapping().at(type);
    }
    EXPECT_EQ(ObsParameterProxy::business_logic_parameter_types().size(), 6u);
    EXPECT_FALSE(ObsParameterProxy::business_logic_parameter_types().contains(PT::PASSTHROUGH));

    ObsParameterProxy sm(PT::SM);
    const ParamId modsel(PT::PASSTHROUGH, BlockName("MODSEL"), LhaID{1});
    expect_error<std::invalid_argument>([&] { sm(modsel, DataType::VALUE); },
                                        "BusinessLogic cannot access parameter type PASSTHROUGH");
    EXPECT_NO_THROW(sm.get_parameter(modsel));  // the entry itself is not guarded
}

TEST_F(ObservablePorts, AnUntypedIdWarnsThenFails) {
    ObsParameterProxy sm(PT::SM);
    LogCapture log;
    EXPECT_THROW(log.run([&] { sm(ParamId(BlockName("MASS"), LhaID{24}), DataType::VALUE); }),
                 std::bad_optional_access);
    EXPECT_EQ(log.lines, std::vector<std::string>{"[WARN] LogicError Use of untyped ParamId in ParameterProvider."});
    EXPECT_THROW(sm.get_parameter(ParamId(BlockName("MASS"), LhaID{24})), std::bad_optional_access);
}

TEST_F(ObservablePorts, OnePortReadsEveryTypeByIdAndItsOwnTypeByBlock) {
    ObsParameterProxy sm(PT::SM);
    const double m_w = value(PT::SM, "MASS", 24).real();
    EXPECT_EQ(sm(ParamId(PT::SM, BlockName("MASS"), LhaID{24}), DataType::VALUE).real(), m_w);
    EXPECT_EQ(sm("MASS", LhaID{24}, DataType::VALUE).real(), m_w);
    const double mu_w = value(PT::WILSON, "EW_SCALE", 1).real();
    EXPECT_EQ(sm(ParamId(PT::WILSON, BlockName("EW_SCALE"), LhaID{1}), DataType::VALUE).real(), mu_w);
    // By block, the SM port looks in SM only, where a missing entry fails.
    EXPECT_ANY_THROW(sm("EW_SCALE", LhaID{1}, DataType::VALUE));
    const Parameter& entry = *sm.get_parameter(ParamId(PT::SM, BlockName("MASS"), LhaID{24}));
    EXPECT_EQ(sm(ParamId(PT::SM, BlockName("MASS"), LhaID{24}), DataType::STD_STAT), entry.get_std().first);
    EXPECT_EQ(sm(ParamId(PT::SM, BlockName("MASS"), LhaID{24}), DataType::STD_SYST), entry.get_std().second);
    EXPECT_EQ(sm(ParamId(PT::SM, BlockName("MASS"), LhaID{24}), DataType::STD_COMBINED), entry.get_combined_std());
}

TEST_F(ObservablePorts, AMissingWilsonEntryReadsZeroWhateverIsAsked) {
    ObsParameterProxy sm(PT::SM);
    ObsParameterProxy wilson(PT::WILSON);
    const std::vector<ParamId> missing{ParamId(PT::WILSON, BlockName("NOSUCHBLOCK"), LhaID{1}),
                                       ParamId(PT::WILSON, BlockName("EW_SCALE"), LhaID{99})};
    for (const ParamId& id : missing) {
        for (DataType what : {DataType::VALUE, DataType::STD_STAT, DataType::STD_SYST, DataType::STD_COMBINED,
                              static_cast<DataType>(9)}) {
            EXPECT_EQ(sm(id, what), scalar_t(0.0, 0.0));
        }
        EXPECT_EQ(wilson(id.block().canonical(), id.id(), DataType::VALUE), scalar_t(0.0, 0.0));
    }
    EXPECT_EQ(wilson("EW_SCALE", LhaID{1}, DataType::VALUE), value(PT::WILSON, "EW_SCALE", 1));
    EXPECT_ANY_THROW(sm(ParamId(PT::SM, BlockName("NOSUCHBLOCK"), LhaID{1}), DataType::VALUE));
    EXPECT_ANY_THROW(sm.get_parameter(missing[0]));
}

// The port reads again, directly, the entry an identifier named at the last
// read: whatever changes which entry it names reaches the next read. Each
// case holds the entry first found, so that only the port's own check can
// tell it is no longer the one stored.
struct EntryChange {
    const char* what;
    std::function<void(BlockAccessor&, const ParamId&)> act;
    double expected;
};

std::shared_ptr<Parameter> flavour_entry(const ParamId& id, double v) {
    return std::make_shared<Parameter>(id, scalar_t(v), 0.0, 0.0);
}

const EntryChange kEntryChanges[] = {
    {"a value written in place",
     [](BlockAccessor& a, const ParamId& id) { a.setValue(id.block(), id.id(), scalar_t(0.3)); }, 0.3},
    {"the entry replaced under its index",
     [](BlockAccessor& a, const ParamId& id) {
         a.at(id.block())->erase_local(id.id());
         a.at(id.block())->store(id.id(), flavour_entry(id, 0.4));
     },
     0.4},
    {"the block replaced under its name",
     [](BlockAccessor& a, const ParamId& id) {
         auto block = std::make_shared<Block>();
         block->set_name(id.block());
         block->store(id.id(), flavour_entry(id, 0.5));
         a.emplace(id.block(), block);
     },
     0.5},
};

TEST_F(ObservablePorts, AReadFollowsWhicheverEntryItsIdentifierNamesNow) {
    ObsParameterProxy port(PT::SM);
    const ParamId id(PT::FLAVOR, BlockName("FCONST"), LhaID{531, 1});
    for (const EntryChange& change : kEntryChanges) {
        BlockAccessor& accessor = *Parameters::GetInstance(PT::FLAVOR)->get_accessor();
        const double card = port(id, DataType::VALUE).real();
        ASSERT_NE(card, change.expected) << change.what;
        const std::shared_ptr<Parameter> first_found = accessor.at(id.block())->retrieve(id.id());
        change.act(accessor, id);
        EXPECT_EQ(port(id, DataType::VALUE).real(), change.expected) << change.what;
        EXPECT_EQ(port(id, DataType::VALUE).real(), change.expected) << change.what << ", read again";
        init(Model::SM);
    }
    // Taken out: the read fails as a lookup does.
    (void)port(id, DataType::VALUE);
    Parameters::GetInstance(PT::FLAVOR)->get_accessor()->at(id.block())->erase_local(id.id());
    EXPECT_THROW(port(id, DataType::VALUE), std::out_of_range);
}

// The port finds an identifier it read before by the identifier's address
// first; an identifier made later at the same address (a decay's inputs
// made anew, a loop's temporary) reads its own entry, each of them read
// twice. The entries read hold different numbers on the shipped card.
TEST_F(ObservablePorts, AnIdentifierMadeWhereAnotherWasReadsItsOwnEntry) {
    ObsParameterProxy port(PT::SM);
    const struct Case {
        const char* block;
        LhaID index;
    } cases[] = {{"FCONST", LhaID{531, 1}}, {"FCONST", LhaID{511, 1}}, {"FMASS", LhaID{531}},
                 {"FLIFE", LhaID{531}},     {"FCONST", LhaID{531, 1}}};
    std::optional<ParamId> made;
    for (const Case& c : cases) {
        made.emplace(PT::FLAVOR, BlockName(c.block), c.index);
        const scalar_t expected =
            Parameters::GetInstance(PT::FLAVOR)->get_accessor()->getValue(BlockName(c.block), c.index);
        EXPECT_EQ(port(*made, DataType::VALUE), expected) << c.block;
        EXPECT_EQ(port(*made, DataType::VALUE), expected) << c.block << ", read again";
    }
}

// More identifiers than the port remembers by address, each naming an entry
// of its own number: read in one order, then in the other, then after the
// numbers moved, every read gives its own entry's number (entries added to
// the decay-constant block under indices no meson has). A port that
// mistook one remembered address for another, or that filled up and never
// started again, reads a neighbour's number or never returns.
TEST_F(ObservablePorts, ManyIdentifiersEachReadTheirOwnEntry) {
    constexpr int kCount = 1500;
    const auto written = [](int i, int round) { return 0.25 * (i + 1) + 1000.0 * round; };
    for (int i = 0; i < kCount; ++i) set(PT::FLAVOR, "FCONST", LhaID{900000 + i, 9}, written(i, 0));
    std::vector<ParamId> ids;
    ids.reserve(kCount);
    for (int i = 0; i < kCount; ++i) ids.emplace_back(PT::FLAVOR, BlockName("FCONST"), LhaID{900000 + i, 9});
    ObsParameterProxy port(PT::SM);
    const struct Pass {
        const char* what;
        bool backwards;
        int round;
    } passes[] = {{"first reads", false, 0}, {"read again", false, 0}, {"backwards", true, 0},
                  {"numbers moved", false, 1}, {"numbers moved, backwards", true, 1}};
    for (const Pass& pass : passes) {
        if (pass.round != 0) {
            for (int i = 0; i < kCount; ++i) set(PT::FLAVOR, "FCONST", LhaID{900000 + i, 9}, written(i, pass.round));
        }
        for (int k = 0; k < kCount; ++k) {
            const int i = pass.backwards ? kCount - 1 - k : k;
            ASSERT_EQ(port(ids[i], DataType::VALUE).real(), written(i, pass.round)) << pass.what << ", entry " << i + 1;
        }
    }
}

// A dependent block that stores new entries whenever it recomputes: the read
// brings it up to date first, then reads the entry it stores now.
TEST_F(ObservablePorts, AReadOfADependentBlockSeesTheEntriesItStoresOnRecomputing) {
    DependentBlockManager::addDependentBlock(
        "TWICE_FBS", {{PT::FLAVOR, {"FCONST"}}}, PT::FLAVOR,
        [](const BlockSrc& src, std::shared_ptr<DependentBlock> self) {
            const ParamId id(PT::FLAVOR, BlockName("TWICE_FBS"), LhaID{1});
            const scalar_t v = 2.0 * static_cast<double>(src.get_val("FCONST", LhaID{531, 1}));
            if (self->raw_items().count(LhaID{1}) != 0) self->erase_local(LhaID{1});
            self->store(LhaID{1}, std::make_shared<Parameter>(id, v, 0.0, 0.0));
        });
    ObsParameterProxy port(PT::SM);
    const ParamId twice(PT::FLAVOR, BlockName("TWICE_FBS"), LhaID{1});
    const ParamId f_Bs(PT::FLAVOR, BlockName("FCONST"), LhaID{531, 1});
    const double card = port(f_Bs, DataType::VALUE).real();
    EXPECT_EQ(port(twice, DataType::VALUE).real(), 2.0 * card);
    const std::shared_ptr<Parameter> first_found =
        Parameters::GetInstance(PT::FLAVOR)->get_accessor()->at(twice.block())->retrieve(twice.id());
    Parameters::GetInstance(PT::FLAVOR)->setBlockValue(f_Bs.block(), f_Bs.id(), scalar_t(0.25));
    EXPECT_EQ(port(twice, DataType::VALUE).real(), 0.5);
    EXPECT_EQ(port(twice, DataType::VALUE).real(), 0.5) << "read again";
}

// ---------------------------------------------------------------- QCD port

TEST_F(ObservablePorts, QCDPortAnswersAsTheCoreProviderWithTheBottomSchemeFirst) {
    ObsQCDProxy port;
    const QCDProvider core;
    // Above the top threshold both schemes matter and differ.
    for (double scale : {4.8, 91.1876, 250.0}) {
        for (auto [b, t] : std::vector<std::pair<MassType, MassType>>{{MassType::POLE, MassType::MSBAR},
                                                                       {MassType::MSBAR, MassType::POLE}}) {
            EXPECT_EQ(port(AlphasConfig(scale, b, t)), core(AlphasConfig(scale, b, t)));
            EXPECT_EQ(port(AlphasConfig(scale, b, t)), QCDHelper::alpha_s(scale, b, t));
            EXPECT_EQ(port(MassConfig(5, scale, b, t)), core(MassConfig(5, scale, b, t)));
            EXPECT_EQ(port(MassConfig(4, scale, b, t)), QCDHelper::msbar_mass(4, scale, b, t));
        }
    }
    EXPECT_NE(port(AlphasConfig(250.0, MassType::POLE, MassType::MSBAR)),
              port(AlphasConfig(250.0, MassType::MSBAR, MassType::POLE)));
    EXPECT_EQ(port.get_constants(), core.get_constants());
    EXPECT_EQ(port.get_constants(), ObsQCDProxy().get_constants());
    for (int pdg : {0, 7}) {
        expect_error<std::invalid_argument>(
            [&] { port(MassConfig(pdg, 4.8, MassType::POLE, MassType::POLE)); },
            "PDG code " + std::to_string(pdg) + " is not a quark");
    }
}

// The port keeps the running masses it computed under every number their
// run reads: each input of the QCD running, moved alone, must reach the next
// answer, which is the mass computed afresh to the bit; a question that
// differs in the quark, the scale (by a part in 10^9) or a scheme is its own,
// and an input no running reads (f_Bs), or a hadronic scale written and put
// back, leaves the answers as they were.
TEST_F(ObservablePorts, TheQCDPortKeepsAMassOnlyWhileEveryInputHoldsItsBits) {
    ObsQCDProxy port;
    const double m_B = 5.27966;
    // At the B mass and above the top threshold, where m_t and Lambda_6 enter.
    const auto masses = [&] {
        std::vector<double> all;
        for (double scale : {m_B, 250.0}) {
            for (int pdg : {3, 4, 5, 6}) {
                for (MassType t : {MassType::POLE, MassType::MSBAR}) {
                    all.push_back(port(MassConfig(pdg, scale, MassType::POLE, t)));
                    EXPECT_EQ(all.back(), QCDHelper::msbar_mass(pdg, scale, MassType::POLE, t)) << pdg << " " << scale;
                }
            }
        }
        return all;
    };
    const std::vector<double> card = masses();
    EXPECT_EQ(masses(), card) << "asked again";
    const double m_b_at_m_B = card[4];
    const double next_scale = m_B * (1.0 + 1e-9);
    EXPECT_EQ(port(MassConfig(5, next_scale, MassType::POLE, MassType::POLE)),
              QCDHelper::msbar_mass(5, next_scale, MassType::POLE, MassType::POLE));
    EXPECT_NE(port(MassConfig(5, next_scale, MassType::POLE, MassType::POLE)), m_b_at_m_B);
    EXPECT_NE(port(MassConfig(5, m_B, MassType::MSBAR, MassType::POLE)), m_b_at_m_B);

    const double f_Bs = value(PT::FLAVOR, "FCONST", {531, 1}).real();
    set(PT::FLAVOR, "FCONST", {531, 1}, f_Bs * 1.01);
    EXPECT_EQ(masses(), card) << "f_Bs moved";
    set(PT::FLAVOR, "FCONST", {531, 1}, f_Bs);
    const double mu_b = value(PT::WILSON, "B_SCALE", 1).real();
    set(PT::WILSON, "B_SCALE", 1, 2.0 * mu_b);
    set(PT::WILSON, "B_SCALE", 1, mu_b);
    EXPECT_EQ(masses(), card) << "hadronic scale written and put back";

    const struct {
        const char* what;
        const char* block;
        LhaID id;
    } inputs[] = {
        {"alpha_s(M_Z)", "SMINPUTS", {3}}, {"M_Z", "SMINPUTS", {4}}, {"m_b(m_b)", "SMINPUTS", {5}},
        {"m_t pole", "SMINPUTS", {6}},     {"m_s", "MASS", {3}},     {"m_c(m_c)", "MASS", {4}},
    };
    for (const auto& input : inputs) {
        const double was = value(PT::SM, input.block, input.id).real();
        set(PT::SM, input.block, input.id, was * 1.01);
        const std::vector<double> moved = masses();
        EXPECT_NE(moved, card) << input.what;
        set(PT::SM, input.block, input.id, was);
        EXPECT_EQ(masses(), card) << input.what << " put back";
    }
}

// ---------------------------------------------------------------- mutator

TEST_F(ObservablePorts, TheMutatorSetsShiftsAndHandsOnTheMode) {
    ObsParameterMutator mutator;
    const ParamId b_scale(PT::WILSON, BlockName("B_SCALE"), LhaID{1});
    mutator.set(b_scale, scalar_t(4.5));
    EXPECT_EQ(value(PT::WILSON, "B_SCALE", 1), scalar_t(4.5, 0.0));

    const ParamId m_w(PT::SM, BlockName("MASS"), LhaID{24});
    const double before = value(PT::SM, "MASS", 24).real();
    mutator.set(ParamId(PT::SM, BlockName("MASS"), LhaID{24}), before);
    mutator.shift(m_w, scalar_t(0.25));
    mutator.shift(m_w, scalar_t(0.25));
    EXPECT_DOUBLE_EQ(value(PT::SM, "MASS", 24).real(), before + 0.5);

    // The mode goes to the parameter store, whose own rule applies.
    for (ParameterMode mode : {ParameterMode::SHIFTABLE, ParameterMode::FIXED}) {
        mutator.change_mode(m_w, mode);
        EXPECT_EQ(Parameters::GetInstance(PT::SM)->get_parameter(BlockName("MASS"), LhaID{24})->get_mode(), mode);
    }
    EXPECT_DOUBLE_EQ(value(PT::SM, "MASS", 24).real(), before + 0.5);
    const std::string incomplete = "Use of incomplete ParamId to mutate parameter. Please specify a ParameterType.";
    expect_error<std::logic_error>([&] { mutator.set(ParamId(BlockName("B_SCALE"), LhaID{1}), 1.0); }, incomplete);
    expect_error<std::logic_error>([&] { mutator.change_mode(ParamId(BlockName("MASS"), LhaID{24}),
                                                             ParameterMode::FIXED); },
                                   incomplete);
    expect_error<std::invalid_argument>([&] { mutator.set(ParamId(PT::WILSON, BlockName("NOSUCH"), LhaID{1}), 1.0); },
                                        "Block not found NOSUCH under the parameter type WILSON, nor under any "
                                        "other type");
}

// ---------------------------------------------------------------- freezer

// A group's value blocks as the coefficient manager stores them, each
// following the W mass: {1} = k M_W.
void add_value_block(const std::string& name, double k) {
    DependentBlockManager::addDependentBlock(
        name, {{PT::SM, {"MASS"}}}, PT::WILSON, [name, k](const BlockSrc& src, std::shared_ptr<DependentBlock> self) {
            const scalar_t v = k * static_cast<double>(src.get_val("MASS", LhaID{24}));
            self->store_or_assign(LhaID{1}, std::make_shared<Parameter>(ParamId(PT::WILSON, BlockName(name), 1), v,
                                                                        0.0, 0.0));
        });
}

// Which of the group's three blocks stop following M_W, by the bases in
// which the group is run.
struct FreezeCase {
    const char* name;
    std::unordered_set<WilsonBasis> bases;
    bool standard_frozen;
    bool traditional_frozen;
};

class FreezerBlocks : public ShippedSmDatabase, public ::testing::WithParamInterface<FreezeCase> {};

TEST_P(FreezerBlocks, FreezeTheMatchingBlockAndOnePerBasis) {
    const FreezeCase& c = GetParam();
    add_value_block("Grp_EW_SCALE", 1.0);
    add_value_block("Grp_B_SCALE_STANDARD", 2.0);
    add_value_block("Grp_B_SCALE_TRADITIONAL", 3.0);
    auto proxy = std::make_shared<StubWilsonProxy>();
    proxy->bases = c.bases;
    WilsonFreezer freezer(proxy);
    const double m_w = value(PT::SM, "MASS", 24).real();
    auto read = [](const char* block) { return value(PT::WILSON, block, 1).real(); };
    ASSERT_DOUBLE_EQ(read("Grp_B_SCALE_TRADITIONAL"), 3.0 * m_w);

    freezer.freeze(SymbolId<WGroupTag>("Grp"));
    set(PT::SM, "MASS", 24, 80.0);
    EXPECT_DOUBLE_EQ(read("Grp_EW_SCALE"), m_w);
    EXPECT_DOUBLE_EQ(read("Grp_B_SCALE_STANDARD"), c.standard_frozen ? 2.0 * m_w : 160.0);
    EXPECT_DOUBLE_EQ(read("Grp_B_SCALE_TRADITIONAL"), c.traditional_frozen ? 3.0 * m_w : 240.0);

    freezer.unfreeze(SymbolId<WGroupTag>("Grp"));
    EXPECT_DOUBLE_EQ(read("Grp_EW_SCALE"), 80.0);
    EXPECT_DOUBLE_EQ(read("Grp_B_SCALE_STANDARD"), 160.0);
    EXPECT_DOUBLE_EQ(read("Grp_B_SCALE_TRADITIONAL"), 240.0);
}

INSTANTIATE_TEST_SUITE_P(
    WilsonFreezer, FreezerBlocks,
    ::testing::Values(FreezeCase{"BothBases", {WilsonBasis::STANDARD, WilsonBasis::TRADITIONAL}, true, true},
                      FreezeCase{"StandardOnly", {WilsonBasis::STANDARD}, true, false},
                      FreezeCase{"NoBasis", {}, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ObservablePorts, TheFreezerTakesTheMatchingBlockFirst) {
    add_value_block("Half_EW_SCALE", 1.0);  // no block at the hadronic scale
    auto proxy = std::make_shared<StubWilsonProxy>();
    WilsonFreezer freezer(proxy);
    EXPECT_ANY_THROW(freezer.freeze(SymbolId<WGroupTag>("Half")));
    const double m_w = value(PT::SM, "MASS", 24).real();
    set(PT::SM, "MASS", 24, 80.0);
    EXPECT_DOUBLE_EQ(value(PT::WILSON, "Half_EW_SCALE", 1).real(), m_w);  // frozen before the failure

    // A group never built has no matching block: nothing is frozen.
    LogCapture log;
    EXPECT_THROW(log.run([&] { freezer.freeze(SymbolId<WGroupTag>("Never")); }), KeyLookupError);
    EXPECT_TRUE(log.has("[ERROR] [KeyError] Cannot freeze non-existing block Never_EW_SCALE"));
}

// ---------------------------------------------------------------- MARTY switch

class MartySwitch : public facade_test::FacadeTest {
protected:
    void SetUp() override {
        facade_test::FacadeTest::SetUp();
        MartyRuntimeConfig::external_install_path().reset();
    }
    void TearDown() override {
        MartyRuntimeConfig::external_install_path().reset();
        facade_test::FacadeTest::TearDown();
    }
    void init(Model model, bool sm_from_marty) {
        MemoryManagerTestAccess::reset();
        TolvarinConfig config;
        config.model = model;
        config.mty_model_name = "SM";
        config.flags[ExternalFlag::TOL_AS_SM_MARTY] = sm_from_marty;
        facade_test::stdout_of([&] { TolvarinMaster().init(kShippedSmCard.native(), config); });
    }
};

TEST_F(MartySwitch, IsOnForTheMartyModelOnlyAndAskedAtEveryCall) {
    const auto install = make_install(std::filesystem::current_path() / "marty");
    facade_test::stdout_of([&] { TolvarinMaster().pre_init_set_marty_path(install.native()); });
    ObsUseMarty marty;
    EXPECT_ANY_THROW(marty.get());  // before initialisation
    init(Model::SM, false);
    EXPECT_FALSE(marty.get());
    init(Model::SM, true);  // the Standard-Model part from MARTY does not count
    EXPECT_FALSE(marty.get());
    init(Model::MARTY, false);
    EXPECT_TRUE(marty.get());
}

}  // namespace

}  // namespace observable_ports_test
