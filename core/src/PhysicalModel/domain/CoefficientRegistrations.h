#pragma once

class CoefficientRegistry;

// One function per built-in group; each stores the factories of its group's
// coefficients under their keys (coefficient, model, backend), replacing
// earlier registrations of the same keys. A build calls all eleven, in this
// order, on a new registry.
void register_B(CoefficientRegistry& registry);
void register_BPrime(CoefficientRegistry& registry);
void register_BScalar(CoefficientRegistry& registry);
void register_CC_bc(CoefficientRegistry& registry);
void register_CC_bu(CoefficientRegistry& registry);
void register_CC_cs(CoefficientRegistry& registry);
void register_CC_cd(CoefficientRegistry& registry);
void register_CC_su(CoefficientRegistry& registry);
void register_CC_du(CoefficientRegistry& registry);
void register_K(CoefficientRegistry& registry);
void register_MesonMixing(CoefficientRegistry& registry);

// All eleven, in the order above.
void register_all_coefficients(CoefficientRegistry& registry);
