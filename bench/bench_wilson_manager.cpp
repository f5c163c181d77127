// What a fit or a scan waits for on the Wilson side: after a change of the
// hadronic scale, the evolution matrix of the B group and one NNLO run value
// of a ten-member group, recomputed at their next read; one build of a
// coefficient manager with three groups, matched and run at NNLO; and the
// Standard Model proper: every built-in group built, matched by its own
// classes and run, and every value read again after a change of the
// matching scale.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <unistd.h>

#include "Common/Logger.h"
#include "QuietDatabase.h"
#include "Common/Mapper/GroupMapper.h"
#include "Common/Mapper/WCoefMapper.h"
#include "Common/Mapper/wcoef_ids.h"
#include "Core/adapters/TolvarinMaster.h"
#include "Core/domain/Block.h"
#include "Core/domain/BlockAccessor.h"
#include "Core/domain/Parameter.h"
#include "Core/domain/Parameters.h"
#include "PhysicalModel/adapters/ParameterProxy.h"
#include "PhysicalModel/adapters/WilsonParamComposer.h"
#include "PhysicalModel/domain/CoefficientGroupBuilder.h"
#include "PhysicalModel/domain/CoefficientManager.h"
#include "PhysicalModel/domain/CoefficientRegistrations.h"
#include "PhysicalModel/domain/CoefficientRegistry.h"
#include "PhysicalModel/domain/Helper/WilsonParametersHelper.h"
#include "PhysicalModel/domain/WGroup/CoefficientGroup.h"
#include "PhysicalModel/domain/WGroup/BWilsonGroup.h"
#include "PhysicalModel/domain/WGroup/GroupDefinitions.h"

namespace fs = std::filesystem;

namespace {


// Stands in for a core port with a constant: get() returns the value given at construction, so
// these settings never depend on the database.
template <class T>
struct Fixed : ICoreAPI<T> {
    explicit Fixed(T v) : value(v) {}
    T get() override { return value; }
    T value;
};

// Writes EW_SCALE or B_SCALE entry 1 of WILSON, creating the block once.
struct Scales : IParamSetter<ScaleType> {
    // set() writes to whichever scale was selected last, and the selection stays until the next
    // switch_param(), so callers switch before they set.
    ScaleType selected = ScaleType::MATCHING;
    void switch_param(ScaleType kind) override { selected = kind; }
    void set(double value) override {
        const std::string name = scaletype_mapping().at(selected);
        const auto& blocks = Parameters::GetInstance(ParameterType::WILSON)->get_accessor();
        // The accessor belongs to the WILSON parameters and not to this object, so the block may
        // already exist. In that case only the expected value of its entry changes, and the
        // Parameter object itself stays in place.
        if (!blocks->contains(BlockName(name))) {
            auto block = std::make_shared<Block>();
            block->set_name(BlockName(name));
            blocks->emplace(BlockName(name), block);
            block->store(LhaID{1}, std::make_shared<Parameter>(ParamId(ParameterType::WILSON, BlockName(name), LhaID{1}),
                                                               scalar_t(value), scalar_t(0.0), scalar_t(0.0)));
            return;
        }
        blocks->at(BlockName(name))->retrieve(LhaID{1})->set_expected(scalar_t(value));
    }
};

// Ten members C1..C10 matched to fixed numbers at every order; their run
// value at order k is U_k applied to the LO values.
class Fixed10 final : public WilsonCoefficient {
public:
    Fixed10(WCoef coef, const std::string& block) : WilsonCoefficient(wcoef_mapping().at(coef), block) {
        const double base = 1.0 + static_cast<int>(coef);
        for (QCDOrder order : {QCDOrder::LO, QCDOrder::NLO, QCDOrder::NNLO}) {
            // The value is captured by copy, so the function does not depend on this object or on
            // the loop. Orders count from 1, so a base of 6 gives 6 at LO, 3 at NLO and 2 at NNLO.
            matching[order].compute = [v = base / static_cast<int>(order)](const ParamSrc&) { return scalar_t(v); };
        }
    }
    // Copies the whole object, including the matching functions set up in the constructor, so a
    // clone gives the same values as its source.
    std::shared_ptr<WilsonCoefficient> clone() const override { return std::make_shared<Fixed10>(*this); }
};

// Registers a custom group under this name and returns its id. The benchmarks keep the result in a
// static, so each name is registered once however often the benchmark body runs.
SymbolId<WGroupTag> ten_member_group(const std::string& name) {
    GroupMapper::register_custom(name, {}, std::nullopt);
    GroupDefinition definition;
    definition.name = SymbolId<WGroupTag>(name);
    definition.members = WCoefMapper::B_group();
    for (QCDOrder order : {QCDOrder::LO, QCDOrder::NLO, QCDOrder::NNLO}) {
        CoefficientGroupSources sources;
        // U_MATRIX has to be listed here because the running function below reads it through src.
        sources.blocks[ParameterType::WILSON] = {"$MATCHING_BLOCK$", "U_MATRIX"};
        // The order is captured by copy because the function is stored in the definition and
        // called long after this loop has ended.
        sources.running = [order](const CoefficientGroupSources::MatchedValues& matched, const BlockSrc& src) {
            const auto& members = WCoefMapper::B_group();
            CoefficientGroupSources::Values out;
            // Row i and column j of the matrix follow the positions in B_group(), so the order of
            // that list decides which coefficient meets which matrix entry.
            for (int i = 0; i < 10; ++i) {
                scalar_t sum(0.0);
                for (int j = 0; j < 10; ++j) {
                    // The first index is the order counted from zero, so NNLO reads the entries
                    // {2, i, j}. The matched values come from LO at every order, which makes each
                    // run value a sum of ten products.
                    sum = sum + src.get_val("U_MATRIX", LhaID{static_cast<int>(order) - 1, i, j}) *
                                    matched.at(QCDOrder::LO).at(WCoefMapper::to_id(members[j]));
                }
                out[WCoefMapper::to_id(members[i])] = sum;
            }
            return out;
        };
        // Only the STANDARD basis is filled, so the run values of these groups are read in that
        // basis.
        definition.sources[WilsonBasis::STANDARD][order] = sources;
    }
    // The definition must be registered before the id is used, since manage() passes on the id
    // alone.
    GroupDefinitions::register_custom(definition);
    return definition.name;
}

// Holds the composer, parameter proxy, scale setter and registry that manage() hands to its
// managers; managers made from one Wiring share them.
struct Wiring {
    std::shared_ptr<IBlockComposer> composer = std::make_shared<WilsonParamComposer>();
    std::shared_ptr<WilsonParameterProxy> wilson = std::make_shared<ParameterProxy>(ParameterType::WILSON);
    std::shared_ptr<Scales> scales = std::make_shared<Scales>();
    CoefficientRegistry registry;

    Wiring() {
        for (WCoef coef : WCoefMapper::B_group()) {
            // The block name starts with the group's name, so the same coefficient in two groups
            // gets two blocks, such as BenchFirst_EW_SCALE and BenchSecond_EW_SCALE.
            registry.register_factory(coef, Model::SM, 0, [](const BuildContext& ctx, WCoef asked) {
                return std::make_shared<Fixed10>(asked, ctx.group.name + "_EW_SCALE");
            });
        }
        // Both scale entries exist before any helper or manager is made. They hold the same 80.0
        // and 4.8 that manage() passes to the builder.
        scales->switch_param(ScaleType::MATCHING);
        scales->set(80.0);
        scales->switch_param(ScaleType::HADRONIC);
        scales->set(4.8);
    }

    // Builds the groups from the registry, fills the ports, has the helper prepare the parameter
    // blocks for each id, and only then builds the manager. Without a helper it makes its own and
    // adds the B running blocks; a caller that passes one can share it between managers.
    std::shared_ptr<CoefficientManager> manage(const std::vector<SymbolId<WGroupTag>>& ids,
                                               const std::string& order = "NNLO",
                                               std::shared_ptr<WilsonParameterHelper> helper = nullptr) {
        WilsonGroupAdapterConfig adapters;
        adapters.wilson_params = wilson;
        adapters.composer = composer;
        CoefficientManager::Groups groups;
        for (const auto& id : ids) {
            BuildContext ctx;
            ctx.config = adapters;
            ctx.group = id;
            groups[id.name] = CoefficientGroupBuilder(registry).build(ctx);
        }
        WilsonPortsConfig ports;
        ports.composer = composer;
        ports.wilson_params = wilson;
        // Both switches answer false and the model is the Standard Model, matching the key under
        // which the helper is passed to the builder below.
        ports.use_marty = std::make_shared<Fixed<bool>>(false);
        ports.has_wilson_input = std::make_shared<Fixed<bool>>(false);
        ports.model = std::make_shared<Fixed<Model>>(Model::SM);
        ports.scale_setter = scales;
        // Noted before the helper is replaced: afterwards the pointer is never null, and the B
        // running blocks would be skipped.
        const bool own_helper = !helper;
        if (own_helper) {
            helper = std::make_shared<WilsonParameterHelper>(composer);
        }
        for (const auto& id : ids) {
            helper->init(2, id);
        }
        if (own_helper) {
            // The custom groups run with the B matrices.
            helper->init_running_parameter_blocks_B();
        }
        return CoefficientManager::Builder(groups, 80.0, 4.8, order, ports, {{Model::SM, helper}});
    }
};

void BM_RunValueAfterHadronicScaleChange(benchmark::State& state) {
    // The benchmark library may call this function several times while it settles the iteration
    // count. The static runs quiet_init once for this function, and the comma expression then
    // yields true.
    static const bool initialised = (quiet_init("wilson"), true);
    (void)initialised;
    static const SymbolId<WGroupTag> id = ten_member_group("BenchTenMembers");
    Wiring wiring;
    auto manager = wiring.manage({id});
    double scale = 4.2;
    for (auto _ : state) {
        // Alternates between two literals, so the exact comparison is reliable and the scale
        // differs from one pass to the next: 4.8, 4.2, 4.8 and so on.
        scale = scale == 4.2 ? 4.8 : 4.2;
        manager->set_hadronic_scale(scale);
        // Reads one matrix entry first, then the C7 run value, which needs the whole row 6 of the
        // same NNLO matrix.
        benchmark::DoNotOptimize((*wiring.wilson)("U_MATRIX", LhaID{2, 6, 7}));
        benchmark::DoNotOptimize(
            manager->getRunCoefficient(id.name, "C7", "NNLO", ContributionType::TOTAL, WilsonBasis::STANDARD));
    }
}
BENCHMARK(BM_RunValueAfterHadronicScaleChange)->Unit(benchmark::kMicrosecond);

void BM_BuilderWithThreeGroups(benchmark::State& state) {
    static const bool initialised = (quiet_init("wilson"), true);
    (void)initialised;
    static const std::vector<SymbolId<WGroupTag>> ids{ten_member_group("BenchFirst"), ten_member_group("BenchSecond"),
                                                      ten_member_group("BenchThird")};
    for (auto _ : state) {
        // Made inside the timed loop, so registering the ten factories and writing the two scales
        // count towards the result.
        Wiring wiring;
        auto manager = wiring.manage(ids);
        benchmark::DoNotOptimize(
            manager->getRunCoefficient("BenchThird", "C9", "NNLO", ContributionType::TOTAL, WilsonBasis::STANDARD));
        // Destroying the manager is kept out of the time. The Wiring goes at the end of the pass,
        // after timing has resumed.
        state.PauseTiming();
        manager.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuilderWithThreeGroups)->Unit(benchmark::kMillisecond);

// One call of the NNLO running of the B group on up-to-date inputs: the
// basis change of three orders and 3 x 73 reads of the evolution matrix.
void BM_BGroupNnloRunning(benchmark::State& state) {
    static const bool initialised = (quiet_init("wilson"), true);
    (void)initialised;
    Wiring wiring;
    WilsonParameterHelper helper(wiring.composer);
    // Must come before the lookups below, which expect the blocks to be in the accessor already.
    helper.init(2, GroupMapper::to_id(WGroup::B));
    const auto& accessor = Parameters::GetInstance(ParameterType::WILSON)->get_accessor();
    BlockSrc::Map blocks;
    for (const char* name : {"WPARAM_RUN_SM", "WPARAM_MATCH_SM", "U_MATRIX"}) {
        blocks[name] = accessor->at(BlockName(name));
    }
    const BlockSrc view(blocks, "bench");
    CoefficientGroupSources::MatchedValues matched;
    for (QCDOrder order : {QCDOrder::LO, QCDOrder::NLO, QCDOrder::NNLO}) {
        for (WCoef coef : WCoefMapper::B_group()) {
            matched[order][WCoefMapper::to_id(coef)] = scalar_t(1.0 + static_cast<int>(coef));
        }
    }
    for (auto _ : state) {
        // Calls the running function directly, without a manager. Nothing changes between passes,
        // so the time is that of the arithmetic and the reads alone.
        benchmark::DoNotOptimize(BCoefficientGroup::base_1_NNLO_calculation(matched, view));
    }
    // No manager is built in this benchmark, so it asks the composer itself to drop the blocks
    // that the helper composed.
    wiring.composer->remove_all_composed_blocks();
}
BENCHMARK(BM_BGroupNnloRunning)->Unit(benchmark::kMicrosecond);

// Every built-in group with the registry's Standard-Model classes, each at
// its highest order: B and K at NNLO, BScalar at NLO, the others at LO (they
// have no running above it). One manager per order.
struct StandardModel {
    // Declared before the managers, so it is constructed before them and destroyed after them.
    Wiring wiring;
    std::vector<std::pair<std::shared_ptr<CoefficientManager>, std::string>> managers;

    StandardModel() {
        // The Wiring constructor has already run, so the registry holds the Fixed10 factories of
        // the B members when this call is made.
        register_all_coefficients(wiring.registry);
        std::map<std::string, std::vector<SymbolId<WGroupTag>>> by_order;
        for (const auto& [group, members] : wcoef_group_mapping()) {
            const bool nnlo = group == WGroup::B || group == WGroup::K;
            by_order[nnlo ? "NNLO" : group == WGroup::BScalar ? "NLO" : "LO"].push_back(GroupMapper::to_id(group));
        }
        // The running inputs first: the meson-mixing group composes its
        // matrices from them while it is built.
        auto helper = std::make_shared<WilsonParameterHelper>(wiring.composer);
        // Covers the groups of all orders before the first manager is built; manage() then repeats
        // init for its own ids.
        for (const auto& [order, ids] : by_order) {
            for (const auto& id : ids) helper->init(2, id);
        }
        for (const auto& [order, ids] : by_order) {
            // Passing the helper makes manage() use it as it is, without the extra B running
            // blocks. The order is stored beside the manager because read_all() needs it for each
            // read.
            managers.emplace_back(wiring.manage(ids, order, helper), order);
        }
    }

    // The matched value and the summed run value of every member, at its
    // group's order.
    double read_all() const {
        // The sum has no physical meaning; it gives the caller one number that depends on every
        // value read.
        double sum = 0.0;
        for (const auto& [manager, order] : managers) {
            for (const auto& [name, group] : manager->getGroups()) {
                for (const auto& [member, coefficient] : *group) {
                    sum += manager->getMatchingCoefficient(name, member, order, ContributionType::TOTAL).real();
                    sum += manager->getFullRunCoefficient(name, member, order, ContributionType::TOTAL,
                                                          WilsonBasis::STANDARD).real();
                }
            }
        }
        return sum;
    }
};

void BM_BuildEveryStandardModelGroup(benchmark::State& state) {
    static const bool initialised = (quiet_init("wilson"), true);
    (void)initialised;
    for (auto _ : state) {
        // Held by pointer so that the managers and the Wiring can both be destroyed while timing
        // is paused.
        auto sm = std::make_unique<StandardModel>();
        benchmark::DoNotOptimize(sm->read_all());
        state.PauseTiming();
        sm.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildEveryStandardModelGroup)->Unit(benchmark::kMillisecond);

void BM_RereadStandardModelAfterMatchingScaleChange(benchmark::State& state) {
    static const bool initialised = (quiet_init("wilson"), true);
    (void)initialised;
    StandardModel sm;
    double scale = 80.0;
    for (auto _ : state) {
        // The managers were built at 80.0, so the first pass sets 160.0 and every pass is a real
        // change.
        scale = scale == 80.0 ? 160.0 : 80.0;
        // There is one manager per order, and each is told of the new scale before anything is
        // read.
        for (const auto& [manager, order] : sm.managers) manager->set_matching_scale(scale);
        benchmark::DoNotOptimize(sm.read_all());
    }
}
BENCHMARK(BM_RereadStandardModelAfterMatchingScaleChange)->Unit(benchmark::kMillisecond);

}  // namespace
