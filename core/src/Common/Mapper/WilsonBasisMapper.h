#pragma once

#include "Common/Mapper/GenericMapperNoExt.h"
#include "Common/Mapper/WilsonBasis.h"

// Names of the operator bases.
class WilsonBasisMapper : public GenericMapperNoExt<WilsonBasisTag, WilsonBasis, wilsonbasis_mapping> {};
