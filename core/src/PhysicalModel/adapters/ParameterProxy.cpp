#include "PhysicalModel/adapters/ParameterProxy.h"

#include "Common/Logger.h"
#include "Common/Mapper/DataType.h"
#include "Core/domain/Block.h"
#include "Core/domain/BlockAccessor.h"
#include "Core/domain/Parameters.h"

#include <algorithm>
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

void ParameterProxy::values_or_zero(const PreparedBlockName& block, std::span<const LhaID> ids,
                                    std::span<scalar_t> out) const {
    if (provider.get_type() != ParameterType::WILSON) {
        IParameterProxy::values_or_zero(block, ids, out);
        return;
    }
    const std::shared_ptr<Parameters> wilson = Parameters::GetInstance(ParameterType::WILSON);
    const BlockAccessor& accessor = *wilson->get_accessor();
    const std::string* key = accessor.key_of_normalized(block.normalized);
    if (key == nullptr) {
        std::fill(out.begin(), out.end(), scalar_t(0.0, 0.0));
        return;
    }
    const auto stored = static_cast<const BlockAccessor::Base&>(accessor).find(*key);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (stored != accessor.end() && stored->second) {
            const std::shared_ptr<Parameter>* entry = stored->second->find_entry(ids[i]);
            if (entry == nullptr) {
                out[i] = scalar_t(0.0, 0.0);
                continue;
            }
            if (*entry) {
                out[i] = (*entry)->get_val();
                continue;
            }
        }
        // A name without its block, or an empty entry: as the read by text
        // answers.
        out[i] = find(block.name, ids[i]).value_or(scalar_t(0.0, 0.0));
    }
}

bool ParameterProxy::exist(const std::string& block, const LhaID& id) const { return provider.exists(block, id); }

double ParameterProxy::get_scale(const std::string& block) const { return provider.get_scale(block); }

bool ParameterProxy::has_block(const std::string& block) const {
    return Parameters::GetInstance(provider.get_type())->get_accessor()->contains(block);
}

bool ParameterProxy::has_prepared_block(const PreparedBlockName& block) const {
    return Parameters::GetInstance(provider.get_type())->get_accessor()->contains_normalized(block.normalized,
                                                                                            block.name);
}
