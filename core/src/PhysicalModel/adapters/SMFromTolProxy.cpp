/*
 * Answers with the TOL_AS_SM_MARTY flag, read through a temporary TolvarinMaster.
 */
#include "PhysicalModel/adapters/SMFromTolProxy.h"

#include "Core/adapters/TolvarinMaster.h"

bool SMFromTolProxy::get() { return TolvarinMaster().check_flag(ExternalFlag::TOL_AS_SM_MARTY); }
