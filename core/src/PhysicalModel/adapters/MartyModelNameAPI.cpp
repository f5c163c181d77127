/*
 * Fetches the model name through an adapter built for each call.
 */
#include "PhysicalModel/adapters/MartyModelNameAPI.h"

#include "Core/adapters/MartyAdapter.h"

std::string MartyModelNameAPI::get() { return MartyAdapter().get_marty_model_name(); }
