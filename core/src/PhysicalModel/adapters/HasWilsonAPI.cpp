/*
 * Answers with one flag, read through a temporary facade object.
 */
#include "PhysicalModel/adapters/HasWilsonAPI.h"

#include "Core/adapters/TolvarinMaster.h"

bool HasWilsonAPI::get() { return TolvarinMaster().check_flag(ExternalFlag::HAS_WILSON_INPUT); }
