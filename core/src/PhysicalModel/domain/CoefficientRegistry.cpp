#include "PhysicalModel/domain/CoefficientRegistry.h"

#include <stdexcept>

std::size_t CoefficientRegistry::KeyHash::operator()(const Key& key) const {
    constexpr std::uint64_t kGolden = 0x9e3779b97f4a7c15ULL;
    auto widened = [](std::int32_t v) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(v)); };
    std::uint64_t h = widened(static_cast<std::int32_t>(key.coefficient));
    h ^= widened(static_cast<std::int32_t>(key.model)) + kGolden + (h << 6) + (h >> 2);
    h ^= widened(key.backend) + kGolden + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h);
}

void CoefficientRegistry::register_factory(WCoef coefficient, Model model, int backend, Factory factory) {
    factories.insert_or_assign(Key{coefficient, model, backend}, std::move(factory));
}

const CoefficientRegistry::Factory* CoefficientRegistry::find(WCoef coefficient, Model model, int backend) const {
    auto it = factories.find(Key{coefficient, model, backend});
    return it == factories.end() ? nullptr : &it->second;
}

std::shared_ptr<WilsonCoefficient> CoefficientRegistry::create(const BuildContext& ctx, WCoef coef) const {
    const Factory* factory = find(coef, ctx.model, ctx.backend);
    if (!factory && ctx.backend == 1) {
        if (ctx.model == Model::SM) {
            factory = find(coef, Model::SM, 0);
        } else if (static_cast<unsigned>(ctx.contribution) <= 2u) {
            // MARTY answers for every model; the model's own formulas only
            // when MARTY has no entry.
            factory = find(coef, Model::SM, 1);
            if (!factory) {
                factory = find(coef, ctx.model, 0);
            }
        } else {
            factory = find(coef, ctx.model, 0);
            if (!factory) {
                factory = find(coef, Model::SM, 1);
            }
        }
    } else if (!factory && ctx.model != Model::SM) {
        factory = find(coef, Model::SM, ctx.backend);
    }
    if (!factory) {
        throw std::runtime_error("No factory registered for coefficient");
    }
    return (*factory)(ctx, coef);
}
