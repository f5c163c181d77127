#pragma once

#include "Common/LhaID.h"
#include "Common/Mapper/ParameterType.h"
#include "Common/ParamId.h"
#include "Core/domain/ParamSrc.h"

#include <string>
#include <vector>

// The singlet-extended Higgs sector's contributions to CQ1 and CQ2 at the
// matching scale. The singlet inputs are read from the parameter database
// (the calling thread's own when it runs with a runtime context), not from
// the view; provider_reads() names them so a caller can declare them.
namespace nmssm_scalar_matching {

struct result {
    bool active = false;
    scalar_t cq1{0.0, 0.0};
    scalar_t cq2{0.0, 0.0};
};

// MASS 45 or MASS 46 of the BSM parameters held with |m| > 1e-14.
bool is_active();

// Both values for the lepton whose mass is WPARAM_SI_SM n, or { false, 0, 0 }
// when the singlet states are absent. Throws std::runtime_error with a
// message beginning "NMSSM scalar matching: " on a missing or near-zero input.
result compute(const ParamSrc& src, int n);

// The database entries compute() reads for the present database (the one
// of NMSSMRUN, EXTPAR or HMIX that serves each singlet input, the first
// such block only); empty when the matching is inactive.
std::vector<ParamId> provider_reads();

double provider_value(ParameterType type, const std::string& block, const LhaID& id);
double required_value(ParameterType type, const std::string& block, const LhaID& id, const std::string& name);
double nmssm_input(int run_index, int extpar_index, const std::string& name, bool hmix_fallback);
// Refuses |value| < 1e-14 and a value that is not finite.
void require_nonzero(double value, const std::string& name);

}  // namespace nmssm_scalar_matching
