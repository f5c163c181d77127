#pragma once

#include <string>

// Rethrows the exception being handled with " (" + location + ")" after its
// message, as the same standard kind, so that an error about an input says
// where the input was ("nuisances.yaml, line 4") while its own text stays
// first and its kind still decides how callers (and Python) treat it. An
// exception of any other type (the library's own kinds, a stop request) is
// rethrown unchanged. Call only inside a catch block.
[[noreturn]] void rethrow_with_location(const std::string& location);
