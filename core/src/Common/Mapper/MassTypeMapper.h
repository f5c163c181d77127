#pragma once

#include "Common/Mapper/GenericMapperNoExt.h"
#include "Common/Mapper/MassType.h"

// Names of the quark-mass schemes.
class MassTypeMapper : public GenericMapperNoExt<MassTypeTag, MassType, masstype_mapping> {};
