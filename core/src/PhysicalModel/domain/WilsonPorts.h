#pragma once

// The ports of the parameter-block layer that the Wilson layer calls.

#include "PhysicalModel/domain/Helper/IWilsonParameterHelper.h"
#include "PhysicalModel/domain/IBlockComposer.h"
#include "PhysicalModel/domain/IParameterProxy.h"
