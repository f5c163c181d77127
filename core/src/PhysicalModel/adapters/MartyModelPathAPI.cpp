/*
 * Answers with the MODEL_FILE path, read through a temporary MartyAdapter.
 */
#include "PhysicalModel/adapters/MartyModelPathAPI.h"

#include "Core/adapters/MartyAdapter.h"

std::filesystem::path MartyModelPathAPI::get() { return MartyAdapter().get_path(MartyPath::MODEL_FILE); }
