/*
 * Answers with get_model() of a TolvarinMaster made for the call.
 */
#include "PhysicalModel/adapters/ModelAPI.h"

#include "Core/adapters/TolvarinMaster.h"

Model ModelAPI::get() { return TolvarinMaster().get_model(); }
