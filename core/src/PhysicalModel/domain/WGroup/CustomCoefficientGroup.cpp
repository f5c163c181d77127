/*
 * Turns a run-time definition into a working coefficient group. The builder names the group, fixes
 * its matching block, fills it with coefficients that point at that block, and then attaches the
 * running: the definition's own or, on request, an identity for the standard basis. The block name
 * ties the parts together, since the coefficients and the running sources must refer to the same
 * one.
 */
#include "PhysicalModel/domain/WGroup/CustomCoefficientGroup.h"

#include "Common/Mapper/ScaleType.h"
#include "Common/Mapper/WCoefMapper.h"
#include "PhysicalModel/domain/WCoef/CustomWilson.h"

#include <algorithm>

std::shared_ptr<CoefficientGroup> CustomCoefficientGroup::clone() const {
    return std::make_shared<CustomCoefficientGroup>(*this);
}

CoefficientGroupSources::Running custom_identity_running(QCDOrder order) {
    // The order is captured by value because the returned function outlives this call. With
    // matched values 0.5 at LO and 0.1 at NLO, the NLO function returns 0.1 alone, so no order is
    // counted twice in a sum.
    return [order](const CoefficientGroupSources::MatchedValues& values, const BlockSrc&) {
        auto it = values.find(order);
        return it == values.end() ? CoefficientGroupSources::Values{} : it->second;
    };
}

std::shared_ptr<CoefficientGroup> make_custom_wilson_group(const CustomWilsonGroupConfig& config,
                                                           WilsonGroupAdapterConfig adapters) {
    const std::string& label = config.display_name.empty() ? config.group.name : config.display_name;
    auto group = std::make_shared<CustomCoefficientGroup>(std::move(adapters), label);
    group->name = config.group.name;
    const std::string block = config.group.name + "_" + scaletype_mapping().at(ScaleType::MATCHING);
    group->set_matching_storage_block(block);
    group->contribution_type = config.contribution;

    for (const CustomWilsonCoefficientConfig& definition : config.coefficients) {
        auto coefficient = std::make_shared<CustomWilson>(definition.id, block, config.contribution);
        for (QCDOrder order : {QCDOrder::LO, QCDOrder::NLO, QCDOrder::NNLO}) {
            auto given = definition.matching.find(order);
            // An order the definition leaves out keeps whatever the coefficient's constructor gave
            // it.
            if (given != definition.matching.end()) {
                coefficient->set_order(order, given->second);
            }
        }
        group->emplace(definition.id.name, std::move(coefficient));
        group->add_member_id(definition.id);
    }

    if (!config.running.empty()) {
        for (const auto& [basis, orders] : config.running) {
            auto& copied = group->running_sources[basis];
            // The sources are copied before the block is added, so the caller's definition stays
            // unchanged.
            copied = orders;
            // The matched values reach a running through the group's matching
            // block: without it in the view the running would never be
            // called and the run values would silently stay zero.
            for (auto& [order, sources] : copied) {
                std::vector<std::string>& wilson_blocks = sources.blocks[ParameterType::WILSON];
                // A definition may already list the block; it is then not added a second time.
                if (std::find(wilson_blocks.begin(), wilson_blocks.end(), block) == wilson_blocks.end()) {
                    wilson_blocks.push_back(block);
                }
            }
        }
    } else if (config.install_identity_running_if_empty) {
        auto& standard = group->running_sources[WilsonBasis::STANDARD];
        for (QCDOrder order : {QCDOrder::LO, QCDOrder::NLO, QCDOrder::NNLO}) {
            CoefficientGroupSources identity;
            identity.blocks[ParameterType::WILSON] = {block};
            identity.running = custom_identity_running(order);
            // Each order gets its own source, reading nothing but the matching block.
            standard[order] = std::move(identity);
        }
    }
    return group;
}
