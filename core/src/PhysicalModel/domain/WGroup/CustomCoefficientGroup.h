#pragma once

#include "PhysicalModel/domain/CoefficientGroupSources.h"
#include "PhysicalModel/domain/CustomWilsonGroupConfig.h"
#include "PhysicalModel/domain/WGroup/CoefficientGroup.h"
#include "PhysicalModel/domain/WilsonGroupAdapterConfig.h"

#include <memory>
#include <string>

// A group defined at run time. It has no Standard-Model twin: get_sm_group
// fails as the base's does.
class CustomCoefficientGroup : public CoefficientGroup {
public:
    CustomCoefficientGroup(WilsonGroupAdapterConfig config, std::string display_name)
        : CoefficientGroup(std::move(config)), display_name(std::move(display_name)) {}
    CustomCoefficientGroup(const CustomCoefficientGroup& other) = default;

    std::shared_ptr<CoefficientGroup> clone() const override;

    const std::string& get_display_name() const { return display_name; }

private:
    std::string display_name;
};

// The group a definition describes, with a copy of `adapters` as its
// services: named by the identifier text, stored in "<name>_EW_SCALE", one
// CustomWilson per distinct member identifier (the first definition of an
// identifier wins), and the definition's running or, when it gives none and
// asks for it, the identity running in the standard basis. Validates nothing
// else; the FLHA lookup of a member fails as CustomWilson does.
std::shared_ptr<CoefficientGroup> make_custom_wilson_group(const CustomWilsonGroupConfig& config,
                                                           WilsonGroupAdapterConfig adapters);

// The running function that hands the matched values of `order` on
// unchanged (an empty map when the order has none), so that run values equal
// matched values order by order and summed values weight each order once.
CoefficientGroupSources::Running custom_identity_running(QCDOrder order);
