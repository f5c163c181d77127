#pragma once

#include "Common/LhaID.h"

#include <string>

// The ports of the Wilson layer that its records only carry.
template <class Block, class Id>
class IParameterProxy;
using WilsonParameterProxy = IParameterProxy<std::string, LhaID>;

class IBlockComposer;
class IWilsonParameterHelper;

struct InterpretedParam;
template <class Param>
class IMartyWilsonProxy;
