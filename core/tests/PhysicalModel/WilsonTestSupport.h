#pragma once

// Doubles of the Wilson layer's ports, a coefficient with formulas given by
// the test, and the wiring of a build on the real parameter database.

#include "Common/Logger.h"
#include "Common/Mapper/GroupMapper.h"
#include "Common/Mapper/ScaleType.h"
#include "Core/domain/Block.h"
#include "Core/domain/BlockAccessor.h"
#include "Core/domain/Parameter.h"
#include "Core/domain/Parameters.h"
#include "PhysicalModel/adapters/ParameterProxy.h"
#include "PhysicalModel/adapters/WilsonParamComposer.h"
#include "PhysicalModel/domain/BuildContext.h"
#include "PhysicalModel/domain/CoefficientGroupBuilder.h"
#include "PhysicalModel/domain/CoefficientManager.h"
#include "PhysicalModel/domain/CoefficientRegistry.h"
#include "PhysicalModel/domain/WGroup/CoefficientGroup.h"
#include "PhysicalModel/domain/WGroup/GroupDefinitions.h"
#include "PhysicalModel/domain/WilsonCoefficient.h"
#include "PhysicalModel/domain/WilsonPortsConfig.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace wilson_test {

// A port that answers what the test set last.
template <class T>
class FixedAnswer : public ICoreAPI<T> {
public:
    explicit FixedAnswer(T value) : value(std::move(value)) {}
    T get() override { return value; }
    T value;
};

// Writes the selected scale as entry 1 of WILSON "EW_SCALE" or "B_SCALE"
// of the calling thread, creating the block when the input has none.
// Like the library's setter it refuses the matching scale, with a warning,
// when the coefficients are given in the input.
class DatabaseScaleSetter : public IParamSetter<ScaleType> {
public:
    void switch_param(ScaleType kind) override { selected = kind; }
    void set(double value) override {
        if (selected == ScaleType::MATCHING && has_input && has_input->get()) {
            TOLVARIN_LOG(WARN, "", "Cannot set matching scale when Wilson coefficients are user input.");
            return;
        }
        const std::string name = scaletype_mapping().at(selected);
        const auto& blocks = Parameters::GetInstance(ParameterType::WILSON)->get_accessor();
        if (!blocks->contains(BlockName(name))) {
            auto block = std::make_shared<Block>();
            block->set_name(BlockName(name));
            blocks->emplace(BlockName(name), block);
        }
        const std::shared_ptr<Block>& block = blocks->at(BlockName(name));
        if (block->contains(LhaID{1})) {
            block->retrieve(LhaID{1})->set_expected(scalar_t(value));
        } else {
            block->store(LhaID{1}, std::make_shared<Parameter>(ParamId(ParameterType::WILSON, BlockName(name), LhaID{1}),
                                                               scalar_t(value), scalar_t(0.0), scalar_t(0.0)));
        }
        writes.emplace_back(selected, value);
    }
    ScaleType selected = ScaleType::MATCHING;
    std::shared_ptr<ICoreAPI<bool>> has_input;
    std::vector<std::pair<ScaleType, double>> writes;
};

// One order of a test coefficient: what its formula reads and computes.
struct OrderFormula {
    std::unordered_set<ParamId> sources;
    MatchingInfo::Compute compute;
};

inline OrderFormula constant(double value) {
    return {{}, [value](const ParamSrc&) { return scalar_t(value); }};
}

// The codes of a built-in coefficient as an identifier.
inline LhaID codes_of(WCoef coef) {
    const auto pair = wcoef_flha_mapping().at(coef);
    return LhaID{pair.first, pair.second};
}

// A coefficient whose formulas the test gives. Made by name (the model
// suffix decides its contribution) or, to fix the contribution of its keys,
// from the codes of a built-in coefficient with an explicit contribution,
// taking that coefficient's name afterwards as run-time coefficients do.
class FormulaCoefficient final : public WilsonCoefficient {
public:
    FormulaCoefficient(const std::string& name, const std::string& block, std::map<QCDOrder, OrderFormula> formulas,
                       bool by_marty = false)
        : WilsonCoefficient(name, block), by_marty(by_marty) {
        fill(std::move(formulas));
    }
    FormulaCoefficient(WCoef coef, const std::string& block, ContributionType type,
                       std::map<QCDOrder, OrderFormula> formulas, bool by_marty = false)
        : WilsonCoefficient(codes_of(coef), block, type), by_marty(by_marty) {
        name = wcoef_mapping().at(coef);
        fill(std::move(formulas));
    }
    std::shared_ptr<WilsonCoefficient> clone() const override { return std::make_shared<FormulaCoefficient>(*this); }
    bool computed_by_marty() const override { return by_marty; }

private:
    void fill(std::map<QCDOrder, OrderFormula> formulas) {
        for (auto& [order, formula] : formulas) {
            matching[order].sources = std::move(formula.sources);
            matching[order].compute = std::move(formula.compute);
        }
    }
    bool by_marty;
};

// A running function that hands the matched values of its order on unchanged.
inline CoefficientGroupSources identity_running(QCDOrder order) {
    CoefficientGroupSources sources;
    sources.blocks[ParameterType::WILSON] = {"$MATCHING_BLOCK$"};
    sources.running = [order](const CoefficientGroupSources::MatchedValues& matched, const BlockSrc&) {
        return matched.at(order);
    };
    return sources;
}

// Registers a custom group's name and definition.
inline SymbolId<WGroupTag> define_group(const std::string& name, std::vector<WCoef> members,
                                        std::vector<QCDOrder> identity_orders = {}) {
    GroupMapper::register_custom(name, {}, std::nullopt);
    GroupDefinition definition;
    definition.name = SymbolId<WGroupTag>(name);
    definition.members = std::move(members);
    for (QCDOrder order : identity_orders) {
        definition.sources[WilsonBasis::STANDARD][order] = identity_running(order);
    }
    GroupDefinitions::register_custom(definition);
    return definition.name;
}

// The ports of one build over the calling thread's database, with its own
// composer and registry, and a manager made from them.
struct Build {
    std::shared_ptr<IBlockComposer> composer = std::make_shared<WilsonParamComposer>();
    // Made by connect(), once the database is initialised.
    std::shared_ptr<WilsonParameterProxy> wilson;
    std::shared_ptr<FixedAnswer<bool>> use_marty = std::make_shared<FixedAnswer<bool>>(false);
    std::shared_ptr<FixedAnswer<bool>> has_input = std::make_shared<FixedAnswer<bool>>(false);
    std::shared_ptr<FixedAnswer<Model>> model = std::make_shared<FixedAnswer<Model>>(Model::SM);
    std::shared_ptr<FixedAnswer<bool>> sm_from_builtin = std::make_shared<FixedAnswer<bool>>(false);
    std::shared_ptr<DatabaseScaleSetter> scales = std::make_shared<DatabaseScaleSetter>();
    std::shared_ptr<CoefficientRegistry> registry = std::make_shared<CoefficientRegistry>();
    bool with_build_group = true;

    void connect() {
        wilson = std::make_shared<ParameterProxy>(ParameterType::WILSON);
        scales->has_input = has_input;
    }

    WilsonGroupAdapterConfig adapters() const {
        WilsonGroupAdapterConfig config;
        config.wilson_params = wilson;
        config.composer = composer;
        config.use_marty = use_marty;
        return config;
    }

    BuildContext context(const SymbolId<WGroupTag>& group, Model at_model, bool marty,
                         ContributionType contribution, std::string matching_block = "") const {
        BuildContext ctx;
        ctx.config = adapters();
        ctx.model = at_model;
        ctx.backend = marty ? 1 : 0;
        ctx.contribution = contribution;
        ctx.group = group;
        ctx.matching_block = std::move(matching_block);
        return ctx;
    }

    // The group as the Wilson builder builds it for the current ports.
    std::shared_ptr<CoefficientGroup> group(const SymbolId<WGroupTag>& id) const {
        const Model m = model->value;
        return CoefficientGroupBuilder(*registry)
            .build(context(id, m, use_marty->value, m == Model::SM ? ContributionType::SM : ContributionType::BSM));
    }

    WilsonPortsConfig ports() const {
        WilsonPortsConfig config;
        config.composer = composer;
        config.wilson_params = wilson;
        config.use_marty = use_marty;
        config.has_wilson_input = has_input;
        config.model = model;
        config.scale_setter = scales;
        config.sm_from_builtin = sm_from_builtin;
        if (with_build_group) {
            auto registry_held = registry;
            auto build = *this;
            config.build_group = [registry_held, build](SymbolId<WGroupTag> id, Model at_model, bool marty,
                                                        ContributionType contribution, std::string block) {
                return CoefficientGroupBuilder(*registry_held)
                    .build(build.context(id, at_model, marty, contribution, std::move(block)));
            };
        }
        return config;
    }

    // Builds, registers, matches and runs the groups at the given scales.
    std::shared_ptr<CoefficientManager> manage(const std::vector<SymbolId<WGroupTag>>& ids, const std::string& order,
                                               double matching_scale = 80.0, double hadronic_scale = 4.8) const {
        CoefficientManager::Groups groups;
        for (const auto& id : ids) {
            groups[id.name] = group(id);
        }
        return CoefficientManager::Builder(groups, matching_scale, hadronic_scale, order, ports(), {});
    }
};

}  // namespace wilson_test
