#pragma once

#include "Common/Mapper/wcoef_ids.h"
#include "Core/domain/ParamSrc.h"
#include "PhysicalModel/domain/WCoef/StandardModelCoefficient.h"

// The charged-Higgs (and, for the scalar coefficients, neutral-Higgs)
// contribution of a two-Higgs-doublet model to the b -> s coefficients at
// the matching scale: the BSM half of each member of the groups B, BPrime
// and BScalar. Every value is the bare coefficient of its QCD order; the
// framework weights and runs them. The inputs are the model's coupling
// factors A_u = WPARAM_SI_BSM 7, A_d = 8, the lepton's A_l (101-103) and
// y = (m_t(mu_W)/M_H+)^2 = WPARAM_MATCH_BSM 1.

// Four-quark QCD penguins: C3 at NNLO, C4 at NLO and NNLO, C5 and C6 at NNLO.
class C3_THDM final : public StandardModelCoefficient<C3_THDM> {
public:
    C3_THDM();
    static double compute_NNLO(const ParamSrc& src);
};

class C4_THDM final : public StandardModelCoefficient<C4_THDM> {
public:
    C4_THDM();
    static double compute_NLO(const ParamSrc& src);
    static double compute_NNLO(const ParamSrc& src);
};

// -(1/10) C3 + (2/15) C4(NLO), evaluated from the same inputs.
class C5_THDM final : public StandardModelCoefficient<C5_THDM> {
public:
    C5_THDM();
    static double compute_NNLO(const ParamSrc& src);
};

// -(3/16) C3 + (1/4) C4(NLO), evaluated from the same inputs.
class C6_THDM final : public StandardModelCoefficient<C6_THDM> {
public:
    C6_THDM();
    static double compute_NNLO(const ParamSrc& src);
};

// Photon and gluon dipoles at LO, NLO and NNLO.
class C7_THDM final : public StandardModelCoefficient<C7_THDM> {
public:
    C7_THDM();
    static double compute_LO(const ParamSrc& src);
    static double compute_NLO(const ParamSrc& src);
    static double compute_NNLO(const ParamSrc& src);
};

class C8_THDM final : public StandardModelCoefficient<C8_THDM> {
public:
    C8_THDM();
    static double compute_LO(const ParamSrc& src);
    static double compute_NLO(const ParamSrc& src);
    static double compute_NNLO(const ParamSrc& src);
};

// The primed dipoles: (m_s / m_b(mu_W)) times the unprimed LO value.
class CP7_THDM final : public StandardModelCoefficient<CP7_THDM> {
public:
    CP7_THDM();
    static double compute_LO(const ParamSrc& src);
};

class CP8_THDM final : public StandardModelCoefficient<CP8_THDM> {
public:
    CP8_THDM();
    static double compute_LO(const ParamSrc& src);
};

// Semileptonic coefficients: Z and photon penguins at LO and NLO.
class C9_THDM final : public StandardModelCoefficient<C9_THDM> {
public:
    C9_THDM();
    static double compute_LO(const ParamSrc& src);
    static double compute_NLO(const ParamSrc& src);
};

class C10_THDM final : public StandardModelCoefficient<C10_THDM> {
public:
    C10_THDM();
    static double compute_LO(const ParamSrc& src);
    static double compute_NLO(const ParamSrc& src);
};

// The primed semileptonic coefficients at LO: CP10 from tan(beta) directly
// (MINPAR 3), CP9 from CP10 and the photon penguin in A_d.
class CP9_THDM final : public StandardModelCoefficient<CP9_THDM> {
public:
    CP9_THDM();
    static double compute_LO(const ParamSrc& src);
};

class CP10_THDM final : public StandardModelCoefficient<CP10_THDM> {
public:
    CP10_THDM();
    static double compute_LO(const ParamSrc& src);
};

// Scalar coefficients at LO for one lepton: CQ1_E, CQ1_MU, CQ1_TA, or the
// flavour-less CQ1 (the muon's). Only what the second Higgs doublet adds:
// the Higgs part of the Standard-Model CQ1, which the SM twin holds, is left
// out, so the value vanishes as the extra Higgs bosons decouple.
class CQ1_THDM final : public StandardModelCoefficient<CQ1_THDM> {
public:
    // std::out_of_range "Coefficient is not a CQ1 lepton-specific
    // coefficient" for any other coefficient.
    explicit CQ1_THDM(WCoef coef);
    // The lepton's mass is WPARAM_SI_SM `mass_key` (31, 32, 33), its
    // coupling factor WPARAM_SI_BSM `coupling_key` (101, 102, 103). The
    // one-argument form is the muon's. Logs its parts at DEBUG.
    static double compute_LO(const ParamSrc& src, int mass_key, int coupling_key);
    static double compute_LO(const ParamSrc& src);
};

class CQ2_THDM final : public StandardModelCoefficient<CQ2_THDM> {
public:
    // std::out_of_range "Coefficient is not a CQ2 lepton-specific
    // coefficient" for any other coefficient.
    explicit CQ2_THDM(WCoef coef);
    // As CQ1_THDM; logs its parts at INFO on every evaluation.
    static double compute_LO(const ParamSrc& src, int mass_key, int coupling_key);
    static double compute_LO(const ParamSrc& src);
};

// The primed scalar coefficients: zero at every order. Named after any
// coefficient they are made for.
class CPQ1_THDM final : public StandardModelCoefficient<CPQ1_THDM> {
public:
    explicit CPQ1_THDM(WCoef coef);
    static double compute_LO(const ParamSrc& src);
};

class CPQ2_THDM final : public StandardModelCoefficient<CPQ2_THDM> {
public:
    explicit CPQ2_THDM(WCoef coef);
    static double compute_LO(const ParamSrc& src);
};
