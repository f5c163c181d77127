#pragma once

#include "Common/Mapper/wcoef_ids.h"
#include "Core/domain/ParamSrc.h"
#include "PhysicalModel/domain/WCoef/StandardModelCoefficient.h"

// Scalar semileptonic coefficient CQ1 of group BScalar for one lepton:
// CQ1_E, CQ1_MU, CQ1_TA, or the flavour-less CQ1, which is the muon's.
// Matched at LO only; proportional to m_b(mu_W) m_l / M_W^2.
class CQ1 final : public StandardModelCoefficient<CQ1> {
public:
    // std::out_of_range "Coefficient is not a CQ1 lepton-specific
    // coefficient" for any other coefficient.
    explicit CQ1(WCoef coef);
    // The LO value for the lepton whose mass is WPARAM_SI_SM `lepton_key`
    // (31 electron, 32 muon, 33 tau); the one-argument form is the muon's.
    static double compute_LO(const ParamSrc& src, int lepton_key);
    static double compute_LO(const ParamSrc& src);
};
