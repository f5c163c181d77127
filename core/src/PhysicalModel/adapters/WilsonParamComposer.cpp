#include "PhysicalModel/adapters/WilsonParamComposer.h"

#include "Common/BlockName.h"
#include "Core/adapters/CompositeParamAdapter.h"
#include "Core/domain/Parameters.h"
#include "Core/domain/WilsonBlocksLock.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace wilson_param_composer {

// Which composers hold each name, per set of WILSON parameters. Keyed by the
// instance the composing thread saw, so builds on threads with their own
// runtime context never keep each other's blocks; entries of instances that
// are gone are dropped as they are met.
class Claims {
public:
    // Never destroyed: managers held by objects that die at process exit
    // still remove their blocks through it.
    static Claims& table() {
        static Claims* const instance = new Claims();
        return *instance;
    }

    void claim(const std::string& name, std::uint64_t composer) {
        const std::shared_ptr<Parameters> parameters = wilson_parameters();
        std::lock_guard<std::mutex> lock(mutex);
        holders_in(pruned(name), parameters).insert(composer);
    }

    // Drops this composer's claim on the name in the calling thread's WILSON
    // parameters; true when no other composer holds it there, so that the
    // block may go.
    bool release(const std::string& name, std::uint64_t composer) {
        const std::shared_ptr<Parameters> parameters = wilson_parameters();
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Claim>& claims = pruned(name);
        bool unclaimed = true;
        for (auto claim = claims.begin(); claim != claims.end(); ++claim) {
            if (claim->parameters.lock() == parameters) {
                claim->composers.erase(composer);
                unclaimed = claim->composers.empty();
                if (unclaimed) {
                    claims.erase(claim);
                }
                break;
            }
        }
        if (claims.empty()) {
            by_name.erase(name);
        }
        return unclaimed;
    }

    // Whether a composer other than this one holds the name in the calling
    // thread's WILSON parameters.
    bool held_elsewhere(const std::string& name, std::uint64_t composer) {
        const std::shared_ptr<Parameters> parameters = wilson_parameters();
        std::lock_guard<std::mutex> lock(mutex);
        for (const Claim& claim : pruned(name)) {
            if (claim.parameters.lock() == parameters) {
                return claim.composers.size() > (claim.composers.count(composer) != 0 ? 1u : 0u);
            }
        }
        return false;
    }

private:
    struct Claim {
        std::weak_ptr<Parameters> parameters;
        std::unordered_set<std::uint64_t> composers;
    };

    static std::shared_ptr<Parameters> wilson_parameters() { return Parameters::GetInstance(ParameterType::WILSON); }

    static std::unordered_set<std::uint64_t>& holders_in(std::vector<Claim>& claims,
                                                         const std::shared_ptr<Parameters>& parameters) {
        for (Claim& claim : claims) {
            if (claim.parameters.lock() == parameters) {
                return claim.composers;
            }
        }
        claims.push_back({parameters, {}});
        return claims.back().composers;
    }

    std::vector<Claim>& pruned(const std::string& name) {
        std::vector<Claim>& claims = by_name[name];
        claims.erase(std::remove_if(claims.begin(), claims.end(),
                                    [](const Claim& claim) { return claim.parameters.expired(); }),
                     claims.end());
        return claims;
    }

    std::mutex mutex;
    std::unordered_map<std::string, std::vector<Claim>> by_name;
};

std::uint64_t next_serial() {
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

// Run blocks at the hadronic scale go first, the intermediate "__" blocks
// next, then the matching blocks, and the helpers' input blocks last.
int removal_class(const std::string& name) {
    const bool double_underscore = name.find("__") != std::string::npos;
    if (name.find("_B_SCALE_") != std::string::npos && !double_underscore) {
        return 0;
    }
    if (double_underscore) {
        return 1;
    }
    if (name.find("_EW_SCALE") != std::string::npos) {
        return 2;
    }
    return 3;
}

}  // namespace wilson_param_composer

WilsonParamComposer::WilsonParamComposer() : serial(wilson_param_composer::next_serial()) {}

void WilsonParamComposer::compose_block(const std::string& name, const BlockSources& sources,
                                        const BlockFormula& formula) {
    WilsonBlocksLock lock(WilsonBlocksLock::Mode::EXCLUSIVE);
    const BlockFormula copy = formula;
    CompositeParamAdapter().add_block_dependency(BlockName(name), sources, ParameterType::WILSON, copy);
    wilson_param_composer::Claims::table().claim(name, serial);
    composed_blocks.insert(name);
}

void WilsonParamComposer::compose_parameter(const ParamId& id, const std::unordered_set<ParamId>& sources,
                                            const ParameterFormula& formula) {
    WilsonBlocksLock lock(WilsonBlocksLock::Mode::EXCLUSIVE);
    const ParamId target(ParameterType::WILSON, id.block(), id.id());
    std::unordered_set<ParamId> typed_sources;
    for (const ParamId& source : sources) {
        typed_sources.insert(
            ParamId(source.parameter_type().value_or(ParameterType::WILSON), source.block(), source.id()));
    }
    // Both handed over: a group composes hundreds of coefficients.
    CompositeParamAdapter().add_param_dependency(target, std::move(typed_sources), ParameterFormula(formula));
    const std::string name = id.block().to_string();
    wilson_param_composer::Claims::table().claim(name, serial);
    composed_blocks.insert(name);
}

void WilsonParamComposer::remove_block(const std::string& name) {
    WilsonBlocksLock lock(WilsonBlocksLock::Mode::EXCLUSIVE);
    release_and_remove(name);
}

void WilsonParamComposer::release_and_remove(const std::string& name) {
    auto& claims = wilson_param_composer::Claims::table();
    const bool recorded = composed_blocks.count(name) != 0;
    if (recorded ? claims.release(name, serial) : !claims.held_elsewhere(name, serial)) {
        try {
            CompositeParamAdapter().remove_dependency(BlockName(name), ParameterType::WILSON);
        } catch (...) {
            // The name stays in the record, so it stays claimed too.
            if (recorded) {
                claims.claim(name, serial);
            }
            throw;
        }
    }
    composed_blocks.erase(name);
}

void WilsonParamComposer::update(const std::string& name) {
    WilsonBlocksLock lock(WilsonBlocksLock::Mode::EXCLUSIVE);
    CompositeParamAdapter().update_dependency(BlockName(name), ParameterType::WILSON);
}

std::vector<std::string> WilsonParamComposer::removal_order(const std::unordered_set<std::string>& names) {
    std::vector<std::string> ordered(names.begin(), names.end());
    std::sort(ordered.begin(), ordered.end(), [](const std::string& a, const std::string& b) {
        const int class_a = wilson_param_composer::removal_class(a);
        const int class_b = wilson_param_composer::removal_class(b);
        return class_a != class_b ? class_a < class_b : a < b;
    });
    return ordered;
}

void WilsonParamComposer::remove_all_composed_blocks() {
    WilsonBlocksLock lock(WilsonBlocksLock::Mode::EXCLUSIVE);
    std::exception_ptr first_failure;
    for (const std::string& name : removal_order(composed_blocks)) {
        try {
            release_and_remove(name);
        } catch (...) {
            if (!first_failure) {
                first_failure = std::current_exception();
            }
        }
    }
    if (first_failure) {
        std::rethrow_exception(first_failure);
    }
}
