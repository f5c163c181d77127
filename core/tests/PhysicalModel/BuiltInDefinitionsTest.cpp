#include "PhysicalModel/domain/WGroup/GroupDefinitions.h"

#include "Common/Mapper/GroupMapper.h"
#include "Common/Mapper/wcoef_ids.h"
#include "PhysicalModel/WilsonTestSupport.h"
#include "PhysicalModel/domain/CoefficientGroupBuilder.h"
#include "PhysicalModel/domain/CoefficientRegistry.h"
#include "PhysicalModel/domain/WGroup/BPrimeWilsonGroup.h"
#include "PhysicalModel/domain/WGroup/BScalarWilsonGroup.h"
#include "PhysicalModel/domain/WGroup/BWilsonGroup.h"
#include "PhysicalModel/domain/WGroup/BclnuWilsonGroup.h"
#include "PhysicalModel/domain/WGroup/BulnuWilsonGroup.h"
#include "PhysicalModel/domain/WGroup/DdlnuWilsonGroup.h"
#include "PhysicalModel/domain/WGroup/DslnuWilsonGroup.h"
#include "PhysicalModel/domain/WGroup/GenericCoefficientGroup.h"
#include "PhysicalModel/domain/WGroup/KWilsonGroup.h"
#include "PhysicalModel/domain/WGroup/KulnuWilsonGroup.h"
#include "PhysicalModel/domain/WGroup/MesonMixingWilsonGroup.h"
#include "PhysicalModel/domain/WGroup/PIulnuWilsonGroup.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace built_in_definitions_test {

using Names = std::vector<std::string>;
using Running = CoefficientGroupSources::Values (*)(const CoefficientGroupSources::MatchedValues&, const BlockSrc&);

// One expected running, found in a definition by basis and then by order. The function is compared
// by address, so it has to be a plain function pointer.
struct SourceRow {
    WilsonBasis basis;
    QCDOrder order;
    Running function;
    // With "$MATCHING_BLOCK$" as "M".
    Names wilson;
    // Empty means that the source has no SM entry at all, not an entry with an empty list; the
    // test then expects one parameter type in the source instead of two.
    Names sm;
};

// Members and block lists are compared as vectors, so their order counts as well as their content.
struct DefinitionRow {
    // Storing the accessor instead of its result means that filling the table does not itself ask
    // for a definition.
    const GroupDefinition& (*accessor)();
    WGroup group;
    // Compared letter for letter with the definition's name, and also the stem of the default
    // matching block, so even an odd spelling has to stay the same in both places.
    const char* name;
    Names members;
    std::vector<SourceRow> sources;
    // Hooks per model: SM, SUSY, THDM, MARTY.
    std::array<std::size_t, 4> hooks;
};

// Appends the suffix to five fixed stems in member order: "bc" gives C_V1_bc, C_V2_bc, C_S1_bc,
// C_S2_bc and C_T_bc.
Names charged_current(const std::string& suffix) {
    Names out;
    for (const char* stem : {"C_V1_", "C_V2_", "C_S1_", "C_S2_", "C_T_"}) out.push_back(stem + suffix);
    return out;
}

// Gives 4 pairs times (5 + 3) names, 32 in all, finishing one pair before the next: C_BD_1 to
// C_BD_5, CT_BD_1 to CT_BD_3, then C_BS_1 and so on.
Names meson_mixing() {
    Names out;
    for (const char* pair : {"BD", "BS", "SD", "CU"}) {
        // The std::string around the prefix is needed because two character pointers cannot be
        // added.
        for (const char* n : {"1", "2", "3", "4", "5"}) out.push_back(std::string("C_") + pair + "_" + n);
        for (const char* n : {"1", "2", "3"}) out.push_back(std::string("CT_") + pair + "_" + n);
    }
    return out;
}

// For groups with a single leading-order running in the standard basis; the empty last field says
// that it reads no SM block.
std::vector<SourceRow> lo_only(Running function, Names wilson) {
    return {{WilsonBasis::STANDARD, QCDOrder::LO, function, std::move(wilson), {}}};
}

// A new group needs a row here, since the first test requires as many rows as group_mapping() has
// entries.
std::vector<DefinitionRow> rows() {
    using B = BCoefficientGroup;
    using K = KCoefficientGroup;
    // The two bases of the B group read different matrices: U_MATRIX together with B_SCALE in the
    // standard one, V_MATRIX in the traditional one.
    const Names b_standard{"M", "WPARAM_RUN_SM", "WPARAM_MATCH_SM", "B_SCALE", "U_MATRIX"};
    const Names b_traditional{"M", "WPARAM_RUN_SM", "WPARAM_MATCH_SM", "V_MATRIX"};
    const Names sm{"SMINPUTS", "MASS"};
    const Names scalar{"M", "WPARAM_RUN_SM", "WPARAM_SI_SM"};
    const Names kaon{"M", "WPARAM_RUN_SM"};
    // In the hook column the charged currents and meson mixing have one hook under each of the
    // four models, BScalar has one under SUSY alone, and B, BPrime and K have none.
    return {
        {&GroupDefinitions::B, WGroup::B, "BCoefficients",
         {"C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8", "C9", "C10"},
         {{WilsonBasis::STANDARD, QCDOrder::LO, &B::base_1_LO_calculation, b_standard, sm},
          {WilsonBasis::STANDARD, QCDOrder::NLO, &B::base_1_NLO_calculation, b_standard, sm},
          {WilsonBasis::STANDARD, QCDOrder::NNLO, &B::base_1_NNLO_calculation, b_standard, sm},
          {WilsonBasis::TRADITIONAL, QCDOrder::LO, &B::base_2_LO_calculation, b_traditional, {}},
          {WilsonBasis::TRADITIONAL, QCDOrder::NLO, &B::base_2_NLO_calculation, b_traditional, {}}},
         {0, 0, 0, 0}},
        {&GroupDefinitions::BPrime, WGroup::BPrime, "BPrimeCoefficients",
         {"CP1", "CP2", "CP3", "CP4", "CP5", "CP6", "CP7", "CP8", "CP9", "CP10", "CPQ1_E", "CPQ1_MU", "CPQ1_TA",
          "CPQ2_E", "CPQ2_MU", "CPQ2_TA"},
         lo_only(&BPrimeCoefficientGroup::base_1_LO_calculation, scalar),
         {0, 0, 0, 0}},
        {&GroupDefinitions::BScalar, WGroup::BScalar, "BScalarCoefficients",
         {"CQ1_E", "CQ1_MU", "CQ1_TA", "CQ2_E", "CQ2_MU", "CQ2_TA"},
         {{WilsonBasis::STANDARD, QCDOrder::LO, &BScalarCoefficientGroup::base_1_LO_calculation, scalar, {}},
          {WilsonBasis::STANDARD, QCDOrder::NLO, &BScalarCoefficientGroup::base_1_NLO_calculation, scalar, {}}},
         {0, 1, 0, 0}},
        {&GroupDefinitions::CC_bc, WGroup::CC_bc, "BcChargedCurrentCoefficients", charged_current("bc"),
         lo_only(&BclnuCoefficientGroup::base_1_LO_calculation, {"M"}), {1, 1, 1, 1}},
        {&GroupDefinitions::CC_bu, WGroup::CC_bu, "BuChargedCurrentCoefficients", charged_current("bu"),
         lo_only(&BulnuCoefficientGroup::base_1_LO_calculation, {"M"}), {1, 1, 1, 1}},
        {&GroupDefinitions::CC_cs, WGroup::CC_cs, "DsChargedCurrentCoefficients", charged_current("cs"),
         lo_only(&DslnuCoefficientGroup::base_1_LO_calculation, {"M"}), {1, 1, 1, 1}},
        {&GroupDefinitions::CC_cd, WGroup::CC_cd, "DdChargedCurrentCoefficiens", charged_current("cd"),
         lo_only(&DdlnuCoefficientGroup::base_1_LO_calculation, {"M"}), {1, 1, 1, 1}},
        {&GroupDefinitions::CC_su, WGroup::CC_su, "KuChargedCurrentCoefficients", charged_current("su"),
         lo_only(&KulnuCoefficientGroup::base_1_LO_calculation, {"M"}), {1, 1, 1, 1}},
        {&GroupDefinitions::CC_du, WGroup::CC_du, "PIuChargedCurrentCoefficients", charged_current("du"),
         lo_only(&PIulnuCoefficientGroup::base_1_LO_calculation, {"M"}), {1, 1, 1, 1}},
        {&GroupDefinitions::MesonMixing, WGroup::MESON_MIXING, "MesonMixing", meson_mixing(),
         lo_only(&MesonMixingCoefficientGroup::base_1_LO_calculation,
                 {"M", "WPARAM_RUN_SM", "UM_MATRIX_5", "UM_MATRIX_4", "B_SCALE", "ETA_POWS_MIXING"}),
         {1, 1, 1, 1}},
        {&GroupDefinitions::K, WGroup::K, "K",
         {"CK9", "CK10", "CKQ1", "CKQ2", "CK_L", "CPK9", "CPK10", "CPKQ1", "CPKQ2"},
         {{WilsonBasis::STANDARD, QCDOrder::LO, &K::base_1_LO_calculation, kaon, {}},
          {WilsonBasis::STANDARD, QCDOrder::NLO, &K::base_1_NLO_calculation, kaon, {}},
          {WilsonBasis::STANDARD, QCDOrder::NNLO, &K::base_1_NNLO_calculation, kaon, {}}},
         {0, 0, 0, 0}},
    };
}

// Works on its own copy, so a table row can be expanded again with another name: {"M",
// "WPARAM_RUN_SM"} with "Elsewhere" becomes {"Elsewhere", "WPARAM_RUN_SM"}.
Names with_block(Names names, const std::string& block) {
    for (std::string& name : names) {
        // The whole name must match, which leaves names that merely contain the letter, such as
        // UM_MATRIX_5, as they are.
        if (name == "M") name = block;
    }
    return names;
}

// A member without an entry in wcoef_mapping() makes at() throw, which fails the test instead of
// yielding a blank name.
Names member_names(const std::vector<WCoef>& members) {
    Names out;
    for (WCoef c : members) out.push_back(wcoef_mapping().at(c));
    return out;
}

// A composer that only records: the meson-mixing hook composes through it.
class NamesOnlyComposer : public IBlockComposer {
public:
    // Sources and formula are ignored, so no block is created and no value computed; the name goes
    // both into the history and into the inherited set of current blocks.
    void compose_block(const std::string& name, const BlockSources&, const BlockFormula&) override {
        composed.push_back(name);
        composed_blocks.insert(name);
    }
    void compose_parameter(const ParamId&, const std::unordered_set<ParamId>&, const ParameterFormula&) override {}
    // Takes the name out of the current set but not out of the history, so a block composed,
    // removed and composed again would be listed twice.
    void remove_block(const std::string& name) override { composed_blocks.erase(name); }
    void update(const std::string&) override {}
    void remove_all_composed_blocks() override { composed_blocks.clear(); }
    // Composition calls in order, repeats included; a set would hide a second composition of the
    // same block.
    Names composed;
};

TEST(BuiltInDefinitions, EachGroupsMembersSourcesAndHooks) {
    const std::vector<DefinitionRow> table = rows();
    ASSERT_EQ(table.size(), group_mapping().size()) << "one definition per group";
    for (const DefinitionRow& row : table) {
        const GroupDefinition& d = row.accessor();
        SCOPED_TRACE(row.name);
        // Addresses are compared, not contents: a repeated call and the lookup by id must both
        // lead to the very same object.
        EXPECT_EQ(&d, &row.accessor()) << "one object";
        EXPECT_EQ(&GroupDefinitions::get(GroupMapper::to_id(row.group)), &d);
        EXPECT_EQ(d.name.name, row.name);
        EXPECT_EQ(member_names(d.members), row.members);

        // Counting over all bases catches a source that the table does not list, which the loop
        // over the rows would miss. For B the sum is 3 + 2 = 5.
        std::size_t sources = 0;
        for (const auto& [basis, orders] : d.sources) sources += orders.size();
        EXPECT_EQ(sources, row.sources.size());
        for (const SourceRow& s : row.sources) {
            const CoefficientGroupSources& source = d.sources.at(s.basis).at(s.order);
            // target() gives null unless the std::function holds exactly this pointer type, so a
            // lambda with the same signature would be rejected. The assertion has to come before
            // the pointer is read.
            const Running* target = source.running.target<Running>();
            ASSERT_NE(target, nullptr) << "a plain function";
            EXPECT_EQ(*target, s.function);
            EXPECT_FALSE(source.bsm_running);
            // A definition still carries the literal placeholder; the real block name is filled in
            // when a group is built.
            EXPECT_EQ(source.blocks.at(ParameterType::WILSON), with_block(s.wilson, "$MATCHING_BLOCK$"));
            EXPECT_EQ(source.blocks.size(), s.sm.empty() ? 1u : 2u);
            if (!s.sm.empty()) {
                EXPECT_EQ(source.blocks.at(ParameterType::SM), s.sm);
            }
        }

        // Same order as the hook column of the table, which is indexed by position.
        const Model models[] = {Model::SM, Model::SUSY, Model::THDM, Model::MARTY};
        for (int m = 0; m < 4; ++m) {
            const auto hooks = d.hooks_for(models[m]);
            EXPECT_EQ(hooks.size(), row.hooks[m]) << "model " << m;
            for (const auto& hook : hooks) EXPECT_NE(hook.target<GroupDefinition::HookFunction>(), nullptr);
        }
    }
    // hooks_for() gives one merged list, so these lines check where a hook is stored: under the
    // common hooks for meson mixing, under SUSY and no other model for BScalar.
    EXPECT_EQ(GroupDefinitions::MesonMixing().common_hooks.size(), 1u);
    EXPECT_EQ(GroupDefinitions::BScalar().model_hooks.size(), 1u);
    EXPECT_EQ(GroupDefinitions::BScalar().model_hooks.at(Model::SUSY).size(), 1u);
}

// A charged-current group built for a card's values runs them from the
// matching scale and reads the couplings for it; built for the built-in
// values, it keeps the definition's running that leaves them as they are.
TEST(BuiltInDefinitions, ChargedCurrentGroupsRunOnlyCardValues) {
    // The same setup runs with and without card values, so a difference in the result comes from
    // wilson_input alone.
    for (bool card : {false, true}) {
        const auto hooks = GroupDefinitions::CC_cs().hooks_for(Model::THDM);
        ASSERT_EQ(hooks.size(), 1u);
        BuildContext ctx;
        ctx.model = Model::THDM;
        ctx.group = SymbolId<WGroupTag>("DsChargedCurrentCoefficients");
        ctx.wilson_input = card;
        GenericCoefficientGroup group{WilsonGroupAdapterConfig{}};
        // Fills in by hand the state a hook starts from: the definition's running and a block list
        // with the matching block's name already in place.
        CoefficientGroupSources& lo = group.running_sources[WilsonBasis::STANDARD][QCDOrder::LO];
        lo.blocks = {{ParameterType::WILSON, {"DsChargedCurrentCoefficients_EW_SCALE"}}};
        lo.running = &DslnuCoefficientGroup::base_1_LO_calculation;
        // The hook edits the group in place, so the source is looked up again afterwards to see
        // what it left.
        for (const auto& hook : hooks) hook(ctx, group);

        const CoefficientGroupSources& after = group.running_sources.at(WilsonBasis::STANDARD).at(QCDOrder::LO);
        const Running* target = after.running.target<Running>();
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(*target, card ? &DslnuCoefficientGroup::card_LO_calculation
                                : &DslnuCoefficientGroup::base_1_LO_calculation);
        // With card values the coupling block is appended after the matching block; without them
        // the list stays at one entry.
        const std::vector<std::string> blocks = card ? std::vector<std::string>{"DsChargedCurrentCoefficients_EW_SCALE",
                                                                                "WPARAM_RUN_SM"}
                                                     : std::vector<std::string>{"DsChargedCurrentCoefficients_EW_SCALE"};
        EXPECT_EQ(after.blocks.at(ParameterType::WILSON), blocks) << card;
        // The hook may change the existing source but must not add another basis.
        EXPECT_EQ(group.running_sources.size(), 1u);
    }
}

// The builder names the matching block after the group (or as the build
// asks) in every source, and the meson-mixing hook composes the running
// matrices of the group once per composer, under every model.
TEST(BuiltInDefinitions, BuiltGroupsReadTheirOwnMatchingBlock) {
    // Names and blocks are what is checked here, so each member gets a factory whose formula is a
    // constant zero.
    CoefficientRegistry registry;
    for (const auto& [group, members] : wcoef_group_mapping()) {
        for (WCoef member : members) {
            // These are the two models the builds below ask for.
            for (Model model : {Model::SM, Model::THDM}) {
                registry.register_factory(member, model, 0, [](const BuildContext& ctx, WCoef asked) {
                    return std::make_shared<wilson_test::FormulaCoefficient>(
                        wcoef_mapping().at(asked), ctx.group.name,
                        std::map<QCDOrder, wilson_test::OrderFormula>{{QCDOrder::LO, wilson_test::constant(0.0)}});
                });
            }
        }
    }
    for (const DefinitionRow& row : rows()) {
        SCOPED_TRACE(row.name);
        // An empty request stands for the default name, such as K_EW_SCALE, and is built under SM;
        // "Elsewhere" must be taken as it is and is built under THDM.
        for (const std::string& requested : {std::string(), std::string("Elsewhere")}) {
            // A fresh composer for each case starts with an empty history, so compositions from an
            // earlier build cannot be counted here.
            auto composer = std::make_shared<NamesOnlyComposer>();
            BuildContext ctx;
            ctx.config.composer = composer;
            ctx.model = requested.empty() ? Model::SM : Model::THDM;
            ctx.group = SymbolId<WGroupTag>(row.name);
            ctx.matching_block = requested;
            const auto group = CoefficientGroupBuilder(registry).build(ctx);
            const std::string block = requested.empty() ? row.name + std::string("_EW_SCALE") : requested;
            EXPECT_EQ(group->matching_storage_block, block);
            for (const SourceRow& s : row.sources) {
                EXPECT_EQ(group->running_sources.at(s.basis).at(s.order).blocks.at(ParameterType::WILSON),
                          with_block(s.wilson, block));
            }
            // The order is part of the expectation: the powers of eta are composed before the two
            // matrices. The other groups must compose nothing.
            const Names expected_composed = row.group == WGroup::MESON_MIXING
                                                ? Names{"ETA_POWS_MIXING", "UM_MATRIX_5", "UM_MATRIX_4"}
                                                : Names{};
            EXPECT_EQ(composer->composed, expected_composed);
            // Reuses the context and with it the composer, so the history must still hold three
            // names for meson mixing, not six.
            CoefficientGroupBuilder(registry).build(ctx);
            EXPECT_EQ(composer->composed, expected_composed) << "composed once per composer";
        }
    }
    // The group is asked for in lower case, yet the block takes the spelling of the definition,
    // which shows that the name comes from the definition and not from the request.
    EXPECT_EQ(CoefficientGroupBuilder(registry)
                  .build([] {
                      BuildContext ctx;
                      ctx.group = SymbolId<WGroupTag>("ddchargedcurrentcoefficiens");
                      return ctx;
                  }())
                  ->matching_storage_block,
              "DdChargedCurrentCoefficiens_EW_SCALE");
}

// First calls from several threads build each definition once.
TEST(BuiltInDefinitions, ConcurrentFirstCallsSeeOneObject) {
    // Built before the threads start and only read by them, so sharing it needs no lock.
    const std::vector<DefinitionRow> table = rows();
    // Sized up front with one list per thread: each thread appends to its own list and the outer
    // vector never moves.
    std::vector<std::vector<const GroupDefinition*>> seen(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The index is captured by value because the loop changes it while threads run; the other
        // captures are references to locals that outlive the join.
        threads.emplace_back([&, t] {
            for (const DefinitionRow& row : table) seen[t].push_back(&GroupDefinitions::get(GroupMapper::to_id(row.group)));
        });
    }
    // Joining makes the lists complete and visible to this thread before they are compared, and a
    // thread destroyed without it would end the program.
    for (auto& thread : threads) thread.join();
    // Each list holds addresses in table order, so equality with the first means that all threads
    // got the same object for each group.
    for (int t = 1; t < 4; ++t) EXPECT_EQ(seen[t], seen[0]);
}

}  // namespace built_in_definitions_test
