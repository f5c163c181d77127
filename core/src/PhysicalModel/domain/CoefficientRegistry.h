#pragma once

#include "Common/Mapper/Model.h"
#include "Common/Mapper/wcoef_ids.h"
#include "PhysicalModel/domain/BuildContext.h"
#include "PhysicalModel/domain/IMartyWilsonProxy.h"
#include "PhysicalModel/domain/WilsonCoefficient.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

// The factories that create every coefficient object of a built-in group,
// keyed by (coefficient, model, backend). Filled once before the first build,
// read only afterwards; creation falls back to the Standard-Model or the
// built-in entry when a model or backend has none.
class CoefficientRegistry {
public:
    struct Key {
        WCoef coefficient;
        Model model;
        std::int32_t backend;
        friend bool operator==(const Key& a, const Key& b) {
            return a.coefficient == b.coefficient && a.model == b.model && a.backend == b.backend;
        }
    };

    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };

    // Called with the coefficient asked for, also when a fallback key answers.
    using Factory = std::function<std::shared_ptr<WilsonCoefficient>(const BuildContext&, WCoef)>;

    // The MARTY programs that a factory's coefficient evaluates in a build,
    // when the factory makes it a MARTY-backed one there.
    using BuildRequest = std::function<std::optional<MartyBuildRequest>(const BuildContext&, WCoef)>;

    // Inserts, or replaces the factory of a key registered before (and the
    // build request registered with it).
    void register_factory(WCoef coefficient, Model model, int backend, Factory factory);
    // As above, for a factory whose coefficients may be MARTY-backed.
    void register_factory(WCoef coefficient, Model model, int backend, Factory factory, BuildRequest request);

    // A new object from the factory of the first key found among
    // (coef, model, backend) and its fallbacks; std::runtime_error "No
    // factory registered for coefficient" when none is.
    std::shared_ptr<WilsonCoefficient> create(const BuildContext& ctx, WCoef coef) const;

    // The MARTY programs of the coefficient `create` makes for (ctx, coef)
    // when it is a MARTY-backed one; nothing for every other coefficient and
    // for a coefficient without a factory. Creates nothing.
    std::optional<MartyBuildRequest> marty_request(const BuildContext& ctx, WCoef coef) const;

    // True when the key itself holds a factory, fallbacks aside.
    bool has_own_entry(WCoef coefficient, Model model, int backend) const {
        return find(coefficient, model, backend) != nullptr;
    }

    std::unordered_map<Key, Factory, KeyHash> factories;
    // Beside the factories of the same keys.
    std::unordered_map<Key, BuildRequest, KeyHash> build_requests;

private:
    const Factory* find(WCoef coefficient, Model model, int backend) const;
    // The key whose factory `create` calls: (coef, model, backend) or its
    // first fallback that holds a factory.
    std::optional<Key> resolve(const BuildContext& ctx, WCoef coef) const;
};
