/*
 * Asks a TolvarinMaster whether the current model is MARTY.
 */
#include "BusinessLogic/adapters/ObsUseMarty.h"

#include "Core/adapters/TolvarinMaster.h"

bool ObsUseMarty::get() { return TolvarinMaster().get_model() == Model::MARTY; }
