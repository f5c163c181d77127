/*
 * Answers reads by looking up the Parameters instance of a type and asking it for the entry. Calls
 * that take a ParamId use the id's own type, while calls that take a block name use the provider's
 * type_. Both call operators end in get_value, the second after building a ParamId from type_, so
 * the choice between value and uncertainty is made in one place.
 */
#include "Core/adapters/ParameterProvider.h"

#include "Common/BlockName.h"
#include "Common/Logger.h"
#include "Core/domain/Parameter.h"
#include "Core/domain/Parameters.h"

#include <stdexcept>

ParameterProvider::ParameterProvider(ParameterType type) : type_(type) {
    Parameters::GetInstance(type);
}

bool ParameterProvider::exists(const ParamId& id) const {
    // value() throws std::bad_optional_access when the id carries no type.
    return Parameters::GetInstance(id.parameter_type().value())->exist(id.block(), id.id());
}

bool ParameterProvider::exists(const std::string& block, const LhaID& id) const {
    return Parameters::GetInstance(type_.value())->exist(BlockName(block), id);
}

std::shared_ptr<Parameter> ParameterProvider::get_parameter(const ParamId& id) const {
    return Parameters::GetInstance(id.parameter_type().value())->get_parameter(id.block(), id.id());
}

ParameterType ParameterProvider::get_type() const {
    // get_scale gets its type through this check, so an untyped provider fails there with this
    // error.
    if (!type_) {
        TOLVARIN_FAIL(std::logic_error, "LogicError", "ParameterProvider has no type.");
    }
    return *type_;
}

double ParameterProvider::get_scale(const std::string& block) const {
    return Parameters::GetInstance(get_type())->get_block_scale(BlockName(block));
}

scalar_t ParameterProvider::get_value(const ParamId& id, DataType what) const {
    // The data type is checked before the id's type is read, so a bad request
    // is reported as such even for an untyped id.
    switch (what) {
    case DataType::VALUE:
        return (*Parameters::GetInstance(id.parameter_type().value()))(id.block(), id.id());
    case DataType::STD_STAT:
        return get_parameter(id)->get_std().first;
    case DataType::STD_SYST:
        return get_parameter(id)->get_std().second;
    case DataType::STD_COMBINED:
        return get_parameter(id)->get_combined_std();
    }
    // Reached by a data type that has no case above, since the switch has no default.
    TOLVARIN_FAIL(std::logic_error, "LogicError", "ParameterProvider does not support this data type.");
}

scalar_t ParameterProvider::operator()(const ParamId& id, DataType what) const {
    if (type_) {
        TOLVARIN_LOG(WARN, "", "LogicError", "This ParameterProvider already has a type.");
    }
    return get_value(id, what);
}

scalar_t ParameterProvider::operator()(const std::string& block, const LhaID& id, DataType what) const {
    // Must precede the dereference of type_ below, which is undefined behaviour on an empty
    // optional.
    if (!type_) {
        TOLVARIN_FAIL(std::logic_error, "LogicError", "Please specify a parameter type for the ParameterProvider.");
    }
    return get_value(ParamId(*type_, BlockName(block), id), what);
}
