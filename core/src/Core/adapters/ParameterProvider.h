#pragma once

#include "Common/LhaID.h"
#include "Common/Mapper/DataType.h"
#include "Common/Mapper/ParameterType.h"
#include "Common/ParamId.h"
#include "Core/adapters/IDataProvider.h"
#include "Math/domain/linalg/scalar.h"

#include <memory>
#include <optional>
#include <string>

class Parameter;

// Read port of the parameter database: values, uncertainties, existence and
// block scales, either by a full ParamId or by block and entry within the
// provider's own type.
//
// Holds nothing but its type and takes no lock: every call looks the
// per-type instance up again, so a worker thread with a runtime context is
// answered from its own copy, and nothing here ever writes to a block.
class ParameterProvider : public IDataProvider<ParameterProvider> {
public:
    ParameterProvider() = default;
    // Creates the type's instance now, so that a type the database does not
    // serve fails here rather than at the first read.
    explicit ParameterProvider(ParameterType type);

    bool exists(const ParamId& id) const;
    // Throws std::bad_optional_access when the provider is untyped.
    bool exists(const std::string& block, const LhaID& id) const;
    std::shared_ptr<Parameter> get_parameter(const ParamId& id) const;
    ParameterType get_type() const;
    // The block's renormalisation scale.
    double get_scale(const std::string& block) const;
    // The value or uncertainty of the entry that what selects; STD_COMBINED
    // is real.
    scalar_t get_value(const ParamId& id, DataType what) const;

    // As get_value; a typed provider warns that the id's type is used.
    scalar_t operator()(const ParamId& id, DataType what) const;
    scalar_t operator()(const std::string& block, const LhaID& id, DataType what) const;

private:
    std::optional<ParameterType> type_;
};
