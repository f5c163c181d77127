/*
 * Compares the facade's active model with Model::MARTY; other models give false.
 */
#include "PhysicalModel/adapters/UseMarty.h"

#include "Core/adapters/TolvarinMaster.h"

bool UseMarty::get() { return TolvarinMaster().get_model() == Model::MARTY; }
