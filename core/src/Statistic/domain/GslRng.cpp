/*
 * Allocates the generator straight into its owning pointer, so it is freed on every exit, then
 * seeds it.
 */
#include "Statistic/domain/GslRng.h"

#include <stdexcept>

GslRngPtr make_seeded_mt19937(unsigned int seed, const std::string& failure) {
    GslRngPtr rng(gsl_rng_alloc(gsl_rng_mt19937));
    if (!rng) {
        throw std::runtime_error(failure);
    }
    gsl_rng_set(rng.get(), seed);
    return rng;
}
