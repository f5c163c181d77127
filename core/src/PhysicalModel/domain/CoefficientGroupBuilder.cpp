#include "PhysicalModel/domain/CoefficientGroupBuilder.h"

#include "Common/Mapper/ScaleType.h"
#include "Common/Mapper/wcoef_ids.h"
#include "PhysicalModel/domain/CoefficientRegistry.h"
#include "PhysicalModel/domain/WCoef/NameOnlyCoefficients.h"
#include "PhysicalModel/domain/WGroup/GenericCoefficientGroup.h"
#include "PhysicalModel/domain/WGroup/GroupDefinitions.h"

namespace coefficient_group_builder_detail {

// A member of a SUSY or THDM build that the model's built-in formulas do not
// cover: its SM formula would store under the SM key, beside the SM twin the
// manager copies in, and leave the BSM key that TOTAL adds unset. It gets a
// BSM part of zero instead, so TOTAL equals the SM value.
std::shared_ptr<WilsonCoefficient> absent_model_part(const BuildContext& ctx, WCoef member, const std::string& block) {
    const char* suffix = ctx.model == Model::THDM ? "_THDM" : "_SUSY";
    return std::make_shared<AbsentModelContribution>(wcoef_mapping().at(member) + suffix, block);
}

bool model_lacks_class(const CoefficientRegistry& registry, const BuildContext& ctx, WCoef member) {
    const bool own_formulas_model = ctx.model == Model::THDM || ctx.model == Model::SUSY;
    return ctx.backend == 0 && own_formulas_model && !registry.has_own_entry(member, ctx.model, 0);
}

}  // namespace coefficient_group_builder_detail

std::shared_ptr<CoefficientGroup> CoefficientGroupBuilder::build(const BuildContext& ctx) const {
    // A private copy: a registration during the build cannot change it.
    const GroupDefinition definition = GroupDefinitions::get(ctx.group);

    auto group = std::make_shared<GenericCoefficientGroup>(ctx.config);
    group->name = definition.name.name;
    group->contribution_type = ctx.contribution;
    const std::string block = ctx.matching_block.empty()
                                  ? definition.name.name + "_" + scaletype_mapping().at(ScaleType::MATCHING)
                                  : ctx.matching_block;
    group->set_matching_storage_block(block);

    for (const auto& [basis, orders] : definition.sources) {
        std::map<QCDOrder, CoefficientGroupSources> resolved;
        for (const auto& [order, sources] : orders) {
            CoefficientGroupSources copy = sources;
            for (auto& [type, names] : copy.blocks) {
                for (std::string& name : names) {
                    if (name == kMatchingBlockPlaceholder) {
                        name = block;
                    }
                }
            }
            resolved.emplace(order, std::move(copy));
        }
        group->running_sources[basis] = std::move(resolved);
    }

    using namespace coefficient_group_builder_detail;
    // Each MARTY-backed member's construction evaluates it once, and would
    // build its programs there, one member after another: they are built
    // for all members at once first.
    if (ctx.config.marty_wilson) {
        std::vector<MartyBuildRequest> requests;
        for (WCoef member : definition.members) {
            if (model_lacks_class(registry, ctx, member)) continue;
            if (auto request = registry.marty_request(ctx, member)) requests.push_back(std::move(*request));
        }
        if (!requests.empty()) ctx.config.marty_wilson->prepare(requests);
    }

    std::vector<SymbolId<WCoefTag>> ids;
    ids.reserve(definition.members.size());
    for (WCoef member : definition.members) {
        std::shared_ptr<WilsonCoefficient> coefficient = model_lacks_class(registry, ctx, member)
                                                             ? absent_model_part(ctx, member, block)
                                                             : registry.create(ctx, member);
        const std::string& name = wcoef_mapping().at(member);
        group->emplace(name, std::move(coefficient));
        ids.emplace_back(name);
    }
    group->member_ids = std::move(ids);

    // Every hook that applies to the model: those common to all models too
    // (the meson-mixing hook is one), not only those filed under it.
    for (const GroupDefinition::Hook& hook : definition.hooks_for(ctx.model)) {
        hook(ctx, *group);
    }
    return group;
}
