#pragma once

#include "Common/Mapper/wcoef_ids.h"
#include "Core/domain/ParamSrc.h"
#include "PhysicalModel/domain/WCoef/StandardModelCoefficient.h"

// Pseudoscalar semileptonic coefficient CQ2 of group BScalar for one lepton:
// CQ2_E, CQ2_MU, CQ2_TA, or the flavour-less CQ2, which is the muon's.
// Matched at LO only; proportional to m_b(mu_W) m_l / M_W^2.
class CQ2 final : public StandardModelCoefficient<CQ2> {
public:
    // std::out_of_range "Coefficient is not a CQ2 lepton-specific
    // coefficient" for any other coefficient.
    explicit CQ2(WCoef coef);
    // The LO value for the lepton whose mass is WPARAM_SI_SM `lepton_key`
    // (31 electron, 32 muon, 33 tau); the one-argument form is the muon's.
    static double compute_LO(const ParamSrc& src, int lepton_key);
    static double compute_LO(const ParamSrc& src);
};
