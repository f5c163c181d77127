#pragma once

#include "Math/domain/linalg/GslErrorHandler.h"

#include <gsl/gsl_rng.h>

#include <memory>
#include <string>

struct GslRngDeleter {
    void operator()(gsl_rng* rng) const { gsl_rng_free(rng); }
};
using GslRngPtr = std::unique_ptr<gsl_rng, GslRngDeleter>;

// A Mersenne Twister generator seeded once with `seed`. Throws
// std::runtime_error `failure` when GSL cannot allocate it.
GslRngPtr make_seeded_mt19937(unsigned int seed, const std::string& failure);
