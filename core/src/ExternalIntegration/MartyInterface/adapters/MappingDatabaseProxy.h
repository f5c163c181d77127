/*
 * Declares the port that stands between resolver code and a loaded mapping, along with a shortcut
 * that loads the file and wraps the result in one step.
 */
#pragma once

#include "ExternalIntegration/MartyInterface/adapters/IMappingAdapterFactory.h"
#include "ExternalIntegration/MartyInterface/adapters/IMappingDatabaseAdapter.h"
#include "ExternalIntegration/MartyInterface/adapters/IMappingDatabasePort.h"

#include <memory>

// Forwards to its adapter.
class MappingDatabaseProxy : public IMappingDatabasePort {
public:
    // "MappingDatabaseProxy: adapter is null" for null.
    explicit MappingDatabaseProxy(std::shared_ptr<IMappingDatabaseAdapter> adapter);
    // The factory is used only during the call and is not kept; the source is passed on to it.
    static std::shared_ptr<MappingDatabaseProxy> fromFactory(const IMappingAdapterFactory& factory,
                                                             const std::string& name, const std::string& path,
                                                             std::shared_ptr<IParamMappingSource> source);
    std::unordered_map<std::string, InterpretedParam> getParams() const override;
    std::optional<InterpretedParam> getParam(const std::string& name) const override;
    std::string instanceName() const override;

private:
    // Set once by the constructor and never null in a constructed proxy, a rule that the
    // forwarding methods rely on.
    std::shared_ptr<IMappingDatabaseAdapter> adapter;
};
