/*
 * Puts a mapping adapter behind the port interface. The constructor refuses a null adapter, so the
 * forwarding methods can dereference it without a check.
 */
#include "ExternalIntegration/MartyInterface/adapters/MappingDatabaseProxy.h"

#include <stdexcept>
#include <utility>

MappingDatabaseProxy::MappingDatabaseProxy(std::shared_ptr<IMappingDatabaseAdapter> adapter)
    : adapter(std::move(adapter)) {
    // this-> is needed: the parameter of the same name has been moved from and is null here, so
    // testing it would always throw.
    if (!this->adapter) throw std::runtime_error("MappingDatabaseProxy: adapter is null");
}

std::shared_ptr<MappingDatabaseProxy> MappingDatabaseProxy::fromFactory(const IMappingAdapterFactory& factory,
                                                                        const std::string& name,
                                                                        const std::string& path,
                                                                        std::shared_ptr<IParamMappingSource> source) {
    // A factory that returns null makes the constructor throw, so the caller never receives a
    // proxy without an adapter.
    return std::make_shared<MappingDatabaseProxy>(factory.create(name, path, std::move(source)));
}

std::unordered_map<std::string, InterpretedParam> MappingDatabaseProxy::getParams() const {
    return adapter->getParams();
}
std::optional<InterpretedParam> MappingDatabaseProxy::getParam(const std::string& name) const {
    return adapter->getParam(name);
}
std::string MappingDatabaseProxy::instanceName() const { return adapter->instanceName(); }
