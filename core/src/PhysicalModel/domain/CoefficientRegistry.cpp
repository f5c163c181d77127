/*
 * Keeps factories and optional build requests in two hash maps under the same keys, and answers
 * lookups through one shared fallback search. Creating a coefficient and asking for its MARTY
 * request both go through that search, so for the same context they settle on the same key.
 * Registration updates both maps together, so a request does not outlive the factory it came with.
 */
#include "PhysicalModel/domain/CoefficientRegistry.h"

#include <stdexcept>

std::size_t CoefficientRegistry::KeyHash::operator()(const Key& key) const {
    constexpr std::uint64_t kGolden = 0x9e3779b97f4a7c15ULL;
    // Sign-extends, so a negative value sets the high bits as well.
    auto widened = [](std::int32_t v) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(v)); };
    std::uint64_t h = widened(static_cast<std::int32_t>(key.coefficient));
    h ^= widened(static_cast<std::int32_t>(key.model)) + kGolden + (h << 6) + (h >> 2);
    h ^= widened(key.backend) + kGolden + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h);
}

void CoefficientRegistry::register_factory(WCoef coefficient, Model model, int backend, Factory factory) {
    factories.insert_or_assign(Key{coefficient, model, backend}, std::move(factory));
    // Without this, marty_request would still answer from the replaced factory's request.
    build_requests.erase(Key{coefficient, model, backend});
}

void CoefficientRegistry::register_factory(WCoef coefficient, Model model, int backend, Factory factory,
                                           BuildRequest request) {
    // Must run first, since it erases the request stored under this key.
    register_factory(coefficient, model, backend, std::move(factory));
    build_requests.insert_or_assign(Key{coefficient, model, backend}, std::move(request));
}

const CoefficientRegistry::Factory* CoefficientRegistry::find(WCoef coefficient, Model model, int backend) const {
    auto it = factories.find(Key{coefficient, model, backend});
    return it == factories.end() ? nullptr : &it->second;
}

std::optional<CoefficientRegistry::Key> CoefficientRegistry::resolve(const BuildContext& ctx, WCoef coef) const {
    const auto held = [&](Model model, int backend) -> std::optional<Key> {
        if (!find(coef, model, backend)) return std::nullopt;
        return Key{coef, model, backend};
    };
    std::optional<Key> key = held(ctx.model, ctx.backend);
    // For a non-SM model M with contribution 3, the search tries (M, 1), (M, 0), then (SM, 1);
    // (SM, 0) is not tried.
    if (!key && ctx.backend == 1) {
        if (ctx.model == Model::SM) {
            key = held(Model::SM, 0);
        } else if (static_cast<unsigned>(ctx.contribution) <= 2u) {
            // MARTY answers for every model; the model's own formulas only
            // when MARTY has no entry.
            key = held(Model::SM, 1);
            if (!key) {
                key = held(ctx.model, 0);
            }
        } else {
            key = held(ctx.model, 0);
            if (!key) {
                key = held(Model::SM, 1);
            }
        }
    } else if (!key && ctx.model != Model::SM) {
        key = held(Model::SM, ctx.backend);
    }
    return key;
}

std::shared_ptr<WilsonCoefficient> CoefficientRegistry::create(const BuildContext& ctx, WCoef coef) const {
    const std::optional<Key> key = resolve(ctx, coef);
    if (!key) {
        throw std::runtime_error("No factory registered for coefficient");
    }
    // The factory receives the original context, so ctx.model may differ from key->model after a
    // fallback.
    return factories.at(*key)(ctx, coef);
}

std::optional<MartyBuildRequest> CoefficientRegistry::marty_request(const BuildContext& ctx, WCoef coef) const {
    const std::optional<Key> key = resolve(ctx, coef);
    if (!key) return std::nullopt;
    const auto it = build_requests.find(*key);
    // A factory registered without a request ends here.
    if (it == build_requests.end()) return std::nullopt;
    return it->second(ctx, coef);
}
