/*
 * Turns a build context and a coefficient into a MARTY-backed coefficient or into the build
 * request that goes with it. Both go through the same configuration step, so the request and the
 * evaluation agree as long as the ports answer alike. Registration only hands over callbacks; a
 * configuration is made when one of them is called with a context.
 */
#include "PhysicalModel/domain/MartyWilsonFactory.h"

#include "Common/Mapper/ScaleType.h"
#include "PhysicalModel/domain/MartyWilson.h"

#include <utility>

namespace marty_wilson_factory_detail {

// The generic scalar coefficients are computed as their muon variants.
WCoef computed_as(WCoef coef) {
    switch (coef) {
        case WCoef::CQ1: return WCoef::CQ1_MU;
        case WCoef::CQ2: return WCoef::CQ2_MU;
        case WCoef::CPQ1: return WCoef::CPQ1_MU;
        case WCoef::CPQ2: return WCoef::CPQ2_MU;
        default: return coef;
    }
}

// C9, CP9 and CP10 split into regular and propagator parts.
bool is_split(WCoef coef) { return coef == WCoef::C9 || coef == WCoef::CP9 || coef == WCoef::CP10; }

}  // namespace marty_wilson_factory_detail

MartyWilsonConfig make_marty_wilson_config(const BuildContext& ctx, WCoef coef) {
    MartyWilsonConfig config;
    // Called for every contribution except SM, so the two ports must be non-null in those cases
    // and are not touched for SM.
    auto from_ports = [&] {
        config.model_name = ctx.config.marty_model_name->get();
        config.evaluation_model = config.model_name;
        config.model_path = ctx.config.marty_model_path->get();
    };
    switch (ctx.contribution) {
        case ContributionType::SM:
            config.model_name = "SM";
            config.evaluation_model = "SM";
            config.model_path = ctx.config.marty_sm_model_file;
            break;
        case ContributionType::BSM:
            from_ports();
            config.bsm_only = ctx.model != Model::SM;
            break;
        case ContributionType::TOTAL:
            from_ports();
            // In a non-SM model the split coefficients, such as C9, are evaluated BSM-only even
            // for the total, while CQ1 gets target alone. With Model::SM both flags stay false.
            if (ctx.model != Model::SM) {
                config.bsm_only = marty_wilson_factory_detail::is_split(coef);
                config.target = true;
            }
            break;
        default:
            from_ports();
            break;
    }

    // The key uses the substituted coefficient, so CQ1 and CQ1_MU share one lhaid; the
    // contribution as last number keeps their SM, BSM and total values apart.
    const auto codes = wcoef_flha_mapping().at(marty_wilson_factory_detail::computed_as(coef));
    config.lhaid = LhaID{codes.first, codes.second, 0, static_cast<std::int64_t>(ctx.contribution)};
    config.storage_block = ctx.group.name + "_" + scaletype_mapping().at(ScaleType::MATCHING);
    config.marty_proxy = ctx.config.marty_wilson;
    config.path_proxy = ctx.path_proxy;
    config.csv_path.clear();
    // Has to follow the assignments of model_name and path_proxy, since the path is built from
    // them.
    config.refresh_csv_path();
    return config;
}

std::shared_ptr<WilsonCoefficient> make_marty_wilson(const BuildContext& ctx, WCoef coef) {
    return std::make_shared<MartyWilson>(make_marty_wilson_config(ctx, coef));
}

std::optional<MartyBuildRequest> marty_build_request(const BuildContext& ctx, WCoef coef) {
    return MartyWilson::build_request(make_marty_wilson_config(ctx, coef));
}

void register_marty_factories(CoefficientRegistry& registry, const std::vector<WCoef>& coefficients) {
    for (WCoef coef : coefficients) {
        registry.register_factory(coef, Model::SM, 1, &make_marty_wilson, &marty_build_request);
    }
}

void register_contribution_switch(CoefficientRegistry& registry, WCoef coef, CoefficientRegistry::Factory builtin) {
    auto factory = [builtin = std::move(builtin)](const BuildContext& ctx, WCoef asked) {
        return ctx.contribution == ContributionType::SM ? builtin(ctx, asked) : make_marty_wilson(ctx, asked);
    };
    auto request = [](const BuildContext& ctx, WCoef asked) -> std::optional<MartyBuildRequest> {
        // Must test the same condition as the factory above, or programs would be requested for a
        // coefficient that builtin supplies.
        if (ctx.contribution == ContributionType::SM) return std::nullopt;
        return marty_build_request(ctx, asked);
    };
    registry.register_factory(coef, Model::SM, 1, std::move(factory), std::move(request));
}
