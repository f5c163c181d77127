#pragma once

#include "Common/Mapper/BinnedObservableId.h"

#include <map>
#include <string>
#include <vector>

// Writes the samples of a Monte Carlo run as CSV: a header of the quoted
// observable labels of the first sample, then one line of values (17
// significant digits) per sample. The file replaces `path` only once it is
// written completely. Throws std::runtime_error when it cannot be created or
// written.
void write_mc_samples_csv(const std::vector<std::map<BinnedObservableId, double>>& samples, const std::string& path);
