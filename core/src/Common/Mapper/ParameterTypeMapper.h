#pragma once

#include "Common/Mapper/GenericMapperNoExt.h"
#include "Common/Mapper/ParameterType.h"

// Names of the parameter types.
class ParameterTypeMapper : public GenericMapperNoExt<ParamTypeTag, ParameterType, parametertype_mapping> {};
