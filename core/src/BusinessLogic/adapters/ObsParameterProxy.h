#pragma once

#include "BusinessLogic/domain/ObservablePortsConfig.h"
#include "Common/Mapper/ParameterType.h"
#include "Core/adapters/ParameterProvider.h"

#include <unordered_set>

// The decays' reader of the parameter database. A read by ParamId uses the
// id's type, so one port serves every type the observable side may read
// (all but PASSTHROUGH); a Wilson entry that does not exist reads as zero.
// Reads by block and entry look in the port's own type.
//
// No state but its type; each read resolves the calling thread's instance.
// A read of a value goes straight to the entry the same identifier named at
// this thread's last read while no entry or block was stored, replaced or
// taken out since (see FoundEntries in the source).
class ObsParameterProxy final : public ObsParameterPort {
public:
    // The types the observable side may read.
    static const std::unordered_set<ParameterType>& business_logic_parameter_types();

    // Refuses PASSTHROUGH; makes sure the type's instance exists.
    explicit ObsParameterProxy(ParameterType type);

    scalar_t operator()(const ParamId& id, DataType what) override;
    scalar_t operator()(const std::string& block, const LhaID& index, DataType what) const override;
    std::shared_ptr<Parameter> get_parameter(const ParamId& id) const override;
    bool holds(const ParamId& id) const override;

private:
    ParameterProvider untyped_provider;
    ParameterProvider typed_provider;
};
