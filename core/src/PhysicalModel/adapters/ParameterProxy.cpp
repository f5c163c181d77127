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
    return find(block, id).value_or(scalar_t(0.0, 0.0));
}

std::optional<scalar_t> ParameterProxy::find(const std::string& block, const LhaID& id) const {
    if (provider.get_type() != ParameterType::WILSON) {
        return IParameterProxy::find(block, id);
    }
    // One name, one instance and one block lookup for both questions:
    // coefficient reads are the innermost loop of every observable.
    return Parameters::GetInstance(ParameterType::WILSON)->find_value(BlockName(block), id);
}

bool ParameterProxy::exist(const std::string& block, const LhaID& id) const { return provider.exists(block, id); }

double ParameterProxy::get_scale(const std::string& block) const { return provider.get_scale(block); }
