#include "PhysicalModel/domain/WGroup/CustomCoefficientGroup.h"

#include "Common/Mapper/ScaleType.h"
#include "Common/Mapper/WCoefMapper.h"
#include "PhysicalModel/domain/WCoef/CustomWilson.h"

std::shared_ptr<CoefficientGroup> CustomCoefficientGroup::clone() const {
    return std::make_shared<CustomCoefficientGroup>(*this);
}

CoefficientGroupSources::Running custom_identity_running(QCDOrder order) {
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
            if (given != definition.matching.end()) {
                coefficient->set_order(order, given->second);
            }
        }
        group->emplace(definition.id.name, std::move(coefficient));
        group->add_member_id(definition.id);
    }

    if (!config.running.empty()) {
        for (const auto& [basis, orders] : config.running) {
            group->running_sources[basis] = orders;
        }
    } else if (config.install_identity_running_if_empty) {
        auto& standard = group->running_sources[WilsonBasis::STANDARD];
        for (QCDOrder order : {QCDOrder::LO, QCDOrder::NLO, QCDOrder::NNLO}) {
            CoefficientGroupSources identity;
            identity.blocks[ParameterType::WILSON] = {block};
            identity.running = custom_identity_running(order);
            standard[order] = std::move(identity);
        }
    }
    return group;
}
