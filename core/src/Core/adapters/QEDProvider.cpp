/*
 * Passes the scale to EWHelper::alpha_em, which must throw: nothing is returned here.
 */
#include "Core/adapters/QEDProvider.h"

#include "Core/infrastructure/EWHelper.h"

double QEDProvider::operator()(AlphasConfig config) const { EWHelper::alpha_em(config.scale); }
