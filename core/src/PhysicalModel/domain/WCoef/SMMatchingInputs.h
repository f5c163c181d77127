#pragma once

#include "Common/BlockName.h"
#include "Common/LhaID.h"
#include "Common/Mapper/ParameterType.h"
#include "Common/Mapper/wcoef_ids.h"
#include "Common/ParamId.h"
#include "Core/domain/ParamSrc.h"
#include "Math/domain/functions/Polylog.h"
#include "Math/domain/linalg/scalar.h"
#include "PhysicalModel/domain/WCoef/SourceIds.h"

#include <cmath>
#include <unordered_set>

// What the Standard-Model matching formulas read, and how they declare it.
//
// The entries of the blocks the Wilson side composes (WPARAM_MATCH_SM,
// WPARAM_SI_SM) and the matching scale (EW_SCALE) are declared without a
// parameter type: the composer files every untyped source under WILSON,
// where the formulas read them. The model inputs (MASS, SMINPUTS, VCKM, QCD)
// are declared and read as SM.
namespace sm_matching {

inline ParamId match_source(long entry) { return ParamId(BlockName("WPARAM_MATCH_SM"), LhaID{entry}); }
inline ParamId match_source(long entry, long sub) {
    return ParamId(BlockName("WPARAM_MATCH_SM"), LhaID{entry, sub});
}
inline ParamId si_source(long entry) { return ParamId(BlockName("WPARAM_SI_SM"), LhaID{entry}); }
inline ParamId mu_w_source() { return ParamId(BlockName("EW_SCALE"), LhaID{1}); }
inline ParamId sm_source(const char* block, long entry) {
    return ParamId(ParameterType::SM, BlockName(block), LhaID{entry});
}
inline ParamId sm_source(const char* block, long entry, long sub) {
    return ParamId(ParameterType::SM, BlockName(block), LhaID{entry, sub});
}

// x_t = (m_t(mu_W)/M_W)^2, WPARAM_MATCH_SM (2, 1).
inline ParamId x_t_source() { return match_source(2, 1); }
// ln(mu_W^2/M_W^2), WPARAM_MATCH_SM 3.
inline ParamId log_mu_w_source() { return match_source(3); }
// m_t(mu_W) in GeV, WPARAM_MATCH_SM 6.
inline ParamId m_t_source() { return match_source(6); }
// sin^2(theta_W), WPARAM_SI_SM 4.
inline ParamId sin2_w_source() { return si_source(4); }
// M_W in GeV, MASS 24.
inline ParamId m_w_source() { return sm_source("MASS", 24); }

// The blocks the formulas read, each with its identifiers made once.
struct SourceBlocks {
    SourceIds match{ParameterType::WILSON, "WPARAM_MATCH_SM"};
    SourceIds si{ParameterType::WILSON, "WPARAM_SI_SM"};
    SourceIds scale{ParameterType::WILSON, "EW_SCALE"};
    SourceIds mass{ParameterType::SM, "MASS"};
    SourceIds mass_at_mu_w{ParameterType::SM, "MASS_EW_SCALE"};
    SourceIds sminputs{ParameterType::SM, "SMINPUTS"};
    SourceIds vckm{ParameterType::SM, "VCKM"};
};
inline const SourceBlocks& source_ids() {
    static const SourceBlocks made;
    return made;
}

inline double match_value(const ParamSrc& src, long entry) { return source_ids().match.read(src, entry); }
inline double x_t(const ParamSrc& src) { return source_ids().match.read(src, 2, 1); }
inline scalar_t log_mu_w_complex(const ParamSrc& src) { return source_ids().match.read(src, 3); }
inline double log_mu_w(const ParamSrc& src) { return log_mu_w_complex(src); }
inline double top_mass(const ParamSrc& src) { return match_value(src, 6); }
inline double sin2_w(const ParamSrc& src) { return source_ids().si.read(src, 4); }
inline double matching_scale(const ParamSrc& src) { return source_ids().scale.read(src, 1); }
inline double w_mass(const ParamSrc& src) { return source_ids().mass.read(src, 24); }

// The primed dipoles scale the unprimed ones by m_s(mu_W)/m_b(mu_W), both
// masses at the matching scale: x_t, WPARAM_MATCH_SM (5, 1) and
// MASS_EW_SCALE 3.
inline std::unordered_set<ParamId> primed_dipole_sources() {
    return {x_t_source(), match_source(5, 1), sm_source("MASS_EW_SCALE", 3)};
}
// m_s(mu_W)/m_b(mu_W), read in that order: m_b first.
inline double strange_over_bottom(const ParamSrc& src) {
    const double m_b = source_ids().match.read(src, 5, 1);
    const double m_s = source_ids().mass_at_mu_w.read(src, 3);
    return m_s / m_b;
}

// The entry of WPARAM_SI_SM that holds the mass of the lepton of a scalar
// coefficient (31 electron, 32 muon, 33 tau); 0 when `coef` is not one of
// `e`, `mu`, `tau` or `generic` (the muon's).
inline int lepton_mass_key(WCoef coef, WCoef e, WCoef mu, WCoef tau, WCoef generic) {
    if (coef == e) return 31;
    if (coef == mu || coef == generic) return 32;
    if (coef == tau) return 33;
    return 0;
}

// ln(mu^2/m^2), formed as the logarithm of a quotient of products.
inline double log_ratio_squared(double mu, double m) { return std::log(mu * mu / (m * m)); }

// x_t, L = ln(mu_W^2/M_W^2), m_t(mu_W), mu_W and L_t = ln(mu_W^2/m_t(mu_W)^2):
// what the NLO dipole and the NNLO four-quark formulas read, each once.
struct ScaleInputs {
    double L;
    double m_t;
    double x;
    double mu_w;
    double L_t;

    static std::unordered_set<ParamId> sources() {
        return {log_mu_w_source(), m_t_source(), x_t_source(), mu_w_source()};
    }
    static ScaleInputs read(const ParamSrc& src) {
        ScaleInputs in{};
        in.L = log_mu_w(src);
        in.m_t = top_mass(src);
        in.x = x_t(src);
        in.mu_w = matching_scale(src);
        in.L_t = log_ratio_squared(in.mu_w, in.m_t);
        return in;
    }
};

// What the NNLO dipole and semileptonic formulas read, each once: x_t,
// m_t(mu_W), x_7 = (m_t(M_W)/M_W)^2 and x_8 = (m_t(m_t)/M_W)^2 for the
// three-loop fits, mu_W and M_W; L_t = ln(mu_W^2/m_t^2) and
// L_W = ln(mu_W^2/M_W^2) formed from them, and ln x_t and Li2(1 - 1/x_t) of
// the logarithm brackets.
struct ThreeLoopInputs {
    double m_t;
    double x;
    double x_7;
    double x_8;
    double mu_w;
    double m_w;
    double L_t;
    double L_W;
    double ln_x;
    double li2;

    static std::unordered_set<ParamId> sources() {
        return {m_t_source(), x_t_source(), match_source(7), match_source(8), mu_w_source(), m_w_source()};
    }
    static ThreeLoopInputs read(const ParamSrc& src) {
        ThreeLoopInputs in{};
        in.m_t = top_mass(src);
        in.x = x_t(src);
        in.x_7 = match_value(src, 7);
        in.x_8 = match_value(src, 8);
        in.mu_w = matching_scale(src);
        in.m_w = w_mass(src);
        in.L_t = log_ratio_squared(in.mu_w, in.m_t);
        in.L_W = log_ratio_squared(in.mu_w, in.m_w);
        in.ln_x = std::log(in.x);
        in.li2 = Li2(1.0 - 1.0 / in.x);
        return in;
    }
};

// x_t, sin^2(theta_W), M_W and mu_W: what the NLO Inami-Lim X and Y of the
// kaon coefficients read, each once.
struct InamiLimInputs {
    double x;
    double s;
    double m_w;
    double mu_w;

    static std::unordered_set<ParamId> sources() { return {x_t_source(), sin2_w_source(), m_w_source(), mu_w_source()}; }
    static InamiLimInputs read(const ParamSrc& src) {
        InamiLimInputs in{};
        in.x = x_t(src);
        in.s = sin2_w(src);
        in.m_w = w_mass(src);
        in.mu_w = matching_scale(src);
        return in;
    }
};

}  // namespace sm_matching
