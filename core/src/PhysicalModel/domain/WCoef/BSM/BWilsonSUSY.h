#pragma once

#include "Common/Mapper/wcoef_ids.h"
#include "Core/domain/ParamSrc.h"
#include "PhysicalModel/domain/WCoef/StandardModelCoefficient.h"

// The supersymmetric contribution to the b -> s coefficients at the matching
// scale: chargino-squark loops, the charged Higgs, the tan(beta)-enhanced
// epsilon corrections and the neutral Higgs states (with the singlet states
// when the spectrum holds them). Each class binds, per matched QCD order, a
// body of the SUSY matching and the exact parameters that body may read; the
// groups B, BPrime and BScalar evaluate them.
//
// The singlet Higgs entries (BSM MASS 45 and 46, NMHMIX, NMAMIX) are
// declared only where the BSM parameters hold them: an MSSM spectrum has
// none, and a source the database lacks would stop the group's build. The
// set of a coefficient therefore follows the spectrum loaded on the thread
// that makes it.

// ---------------------------------------------------------------- group B

// Four-quark coefficients: C1, C3, C5, C6 at NNLO; C4 at NLO and NNLO.
class C1_susy final : public StandardModelCoefficient<C1_susy> {
public:
    C1_susy();
    static scalar_t compute_NNLO(const ParamSrc& src);
};

class C3_susy final : public StandardModelCoefficient<C3_susy> {
public:
    C3_susy();
    static scalar_t compute_NNLO(const ParamSrc& src);
};

class C4_susy final : public StandardModelCoefficient<C4_susy> {
public:
    C4_susy();
    static scalar_t compute_NLO(const ParamSrc& src);
    static scalar_t compute_NNLO(const ParamSrc& src);
};

class C5_susy final : public StandardModelCoefficient<C5_susy> {
public:
    C5_susy();
    static scalar_t compute_NNLO(const ParamSrc& src);
};

class C6_susy final : public StandardModelCoefficient<C6_susy> {
public:
    C6_susy();
    static scalar_t compute_NNLO(const ParamSrc& src);
};

// Dipoles at LO, NLO and NNLO.
class C7_susy final : public StandardModelCoefficient<C7_susy> {
public:
    C7_susy();
    static scalar_t compute_LO(const ParamSrc& src);
    static scalar_t compute_NLO(const ParamSrc& src);
    static scalar_t compute_NNLO(const ParamSrc& src);
};

class C8_susy final : public StandardModelCoefficient<C8_susy> {
public:
    C8_susy();
    static scalar_t compute_LO(const ParamSrc& src);
    static scalar_t compute_NLO(const ParamSrc& src);
    static scalar_t compute_NNLO(const ParamSrc& src);
};

// Semileptonic coefficients at LO and NLO.
class C9_susy final : public StandardModelCoefficient<C9_susy> {
public:
    C9_susy();
    static scalar_t compute_LO(const ParamSrc& src);
    static scalar_t compute_NLO(const ParamSrc& src);
};

class C10_susy final : public StandardModelCoefficient<C10_susy> {
public:
    C10_susy();
    static scalar_t compute_LO(const ParamSrc& src);
    static scalar_t compute_NLO(const ParamSrc& src);
};

// ---------------------------------------------------------------- group BPrime

// The primed dipoles and semileptonic coefficients, LO only.
class CP7_susy final : public StandardModelCoefficient<CP7_susy> {
public:
    CP7_susy();
    static scalar_t compute_LO(const ParamSrc& src);
};

class CP8_susy final : public StandardModelCoefficient<CP8_susy> {
public:
    CP8_susy();
    static scalar_t compute_LO(const ParamSrc& src);
};

class CP9_susy final : public StandardModelCoefficient<CP9_susy> {
public:
    CP9_susy();
    static scalar_t compute_LO(const ParamSrc& src);
};

class CP10_susy final : public StandardModelCoefficient<CP10_susy> {
public:
    CP10_susy();
    static scalar_t compute_LO(const ParamSrc& src);
};

// Lepton-specific coefficients. The id picks the name (id name and
// "_SUSY"), the keys and the lepton: the mass index in WPARAM_SI_SM (31 e,
// 32 mu, 33 tau) that the bodies receive; the generic id is the muon's.
// Another id is refused with std::out_of_range "Coefficient is not a CPQ1
// lepton-specific coefficient" (CPQ2, CQ1, CQ2 likewise) once the base is
// built; an id without a name fails with "map::at" before.
class CPQ1_susy final : public StandardModelCoefficient<CPQ1_susy> {
public:
    explicit CPQ1_susy(WCoef coef);
    static scalar_t compute_LO(const ParamSrc& src, int lepton);
    static scalar_t compute_LO(const ParamSrc& src);
};

class CPQ2_susy final : public StandardModelCoefficient<CPQ2_susy> {
public:
    explicit CPQ2_susy(WCoef coef);
    static scalar_t compute_LO(const ParamSrc& src, int lepton);
    static scalar_t compute_LO(const ParamSrc& src);
};

// ---------------------------------------------------------------- group BScalar

// CQ1 and CQ2 at LO and NLO. Their LO sets also hold every database entry
// that the singlet-sector matching reads outside the view for the spectrum
// present when the coefficient is made, so that a change of any of them
// reaches the value.
class CQ1_susy final : public StandardModelCoefficient<CQ1_susy> {
public:
    explicit CQ1_susy(WCoef coef);
    static scalar_t compute_LO(const ParamSrc& src, int lepton);
    static scalar_t compute_NLO(const ParamSrc& src, int lepton);
    static scalar_t compute_LO(const ParamSrc& src);
    static scalar_t compute_NLO(const ParamSrc& src);
};

class CQ2_susy final : public StandardModelCoefficient<CQ2_susy> {
public:
    explicit CQ2_susy(WCoef coef);
    static scalar_t compute_LO(const ParamSrc& src, int lepton);
    static scalar_t compute_NLO(const ParamSrc& src, int lepton);
    static scalar_t compute_LO(const ParamSrc& src);
    static scalar_t compute_NLO(const ParamSrc& src);
};
