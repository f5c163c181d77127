#pragma once

#include "Common/Mapper/GenericMapperNoExt.h"
#include "Common/Mapper/Model.h"

// Names of the physics models.
class ModelMapper : public GenericMapperNoExt<ModelTag, Model, model_mapping> {};
