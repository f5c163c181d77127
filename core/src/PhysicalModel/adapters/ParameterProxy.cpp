#include "PhysicalModel/adapters/ParameterProxy.h"

#include "Common/Logger.h"
#include "Common/Mapper/DataType.h"
#include "Core/domain/Parameters.h"

#include <stdexcept>

const std::unordered_set<ParameterType> ParameterProxy::ALLOWED = {ParameterType::SM, ParameterType::BSM,
                                                                   ParameterType::WILSON};

ParameterProxy::ParameterProxy(ParameterType type) {
    if (ALLOWED.count(type) == 0) {
        const std::string& name = parametertype_mapping().at(type);
        TOLVARIN_FAIL(std::invalid_argument, "ValueError", "PhysicalModel cannot access parameter type", name);
    }
    // The provider's constructor creates the type's instance.
    provider = ParameterProvider(type);
}

scalar_t ParameterProxy::operator()(const std::string& block, const LhaID& id) const {
    if (provider.get_type() != ParameterType::WILSON) {
        TOLVARIN_LOG(INFO, "", "Not WILSON");
        return provider(block, id, DataType::VALUE);
    }
    // One name and one instance for both questions: coefficient reads are
    // the innermost loop of every observable.
    const BlockName name(block);
    const std::shared_ptr<Parameters> wilson = Parameters::GetInstance(ParameterType::WILSON);
    if (!wilson->exist(name, id)) {
        return scalar_t(0.0, 0.0);
    }
    return (*wilson)(name, id);
}

bool ParameterProxy::exist(const std::string& block, const LhaID& id) const { return provider.exists(block, id); }

double ParameterProxy::get_scale(const std::string& block) const { return provider.get_scale(block); }
