#pragma once

#include "Core/domain/APIPath.h"

#include <filesystem>
#include <string>

// Checks of the path overrides a script registers before initialisation,
// kept apart from the facade so each rule can be exercised on its own.

// Refuses an override that could not stand in for the path it replaces: the
// LHA path, a file that is missing or of the wrong kind or extension, an
// unknown key. A cache directory is created with its parents first. An
// accepted default input file draws a warning. Failures are logged under
// "TolvarinMaster" and thrown as std::runtime_error.
void validate_pre_init_path_override(APIPath key, const std::string& text);

// The absolute, normalised form in which an accepted override is stored.
std::filesystem::path normalize_path_override(const std::string& text);
