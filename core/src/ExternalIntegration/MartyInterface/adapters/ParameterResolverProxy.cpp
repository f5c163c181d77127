/*
 * Turns parameter names found in generated code into block and LHA id, by looking them up in the
 * mappings of two ports. The SM mapping is asked first and wins when a name is in both; the last
 * flag of the result records whether the BSM mapping supplied the entry.
 */
#include "ExternalIntegration/MartyInterface/adapters/ParameterResolverProxy.h"

#include "Common/Logger.h"

#include <stdexcept>
#include <utility>

ParameterResolverProxy::ParameterResolverProxy(std::shared_ptr<IMappingDatabasePort> smPort,
                                               std::shared_ptr<IMappingDatabasePort> bsmPort)
    : smPort(std::move(smPort)), bsmPort(std::move(bsmPort)) {}

std::unordered_map<std::string, ResolvedParam> ParameterResolverProxy::resolve(
    const std::vector<Extractor::Parameter>& parameters, bool smOnly) const {
    std::unordered_map<std::string, ResolvedParam> resolved;
    // Returns before either port is asked for its mapping, so an empty list works even when no
    // mapping could be loaded.
    if (parameters.empty()) return resolved;
    const auto sm = smPort->getParams();
    const auto bsm = bsmPort->getParams();
    for (const Extractor::Parameter& parameter : parameters) {
        if (const auto it = sm.find(parameter.name); it != sm.end()) {
            // A name that occurs twice overwrites its own entry, so the isComplex of its last
            // occurrence stays.
            resolved[parameter.name] = {it->second.block, it->second.lhaId, parameter.isComplex, false};
            continue;
        }
        const auto it = bsm.find(parameter.name);
        // A name in neither mapping passes this test even with smOnly and gets the "Parameter not
        // found" failure below, which names it.
        if (smOnly && it != bsm.end()) {
            TOLVARIN_FAIL(std::logic_error, "LogicError",
                          "A BSM parameter was requested during an SM calculation. Check the MARTY mapping files.");
        }
        if (it == bsm.end()) {
            TOLVARIN_FAIL(std::runtime_error, "Mapping", "Parameter not found: " + parameter.name);
        }
        resolved[parameter.name] = {it->second.block, it->second.lhaId, parameter.isComplex, true};
    }
    return resolved;
}

std::unique_ptr<IParameterResolver> ParameterResolverProxy::clone() const {
    return std::make_unique<ParameterResolverProxy>(smPort, bsmPort);
}
