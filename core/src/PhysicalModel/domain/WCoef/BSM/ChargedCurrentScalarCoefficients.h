#pragma once

#include "Common/Mapper/Model.h"
#include "Common/Mapper/WGroup.h"
#include "Core/domain/ParamSrc.h"
#include "PhysicalModel/domain/WCoef/StandardModelCoefficient.h"

#include <unordered_set>

// The charged-Higgs scalar coefficients C_S1 and C_S2 of the six
// charged-current groups, LO only, filed at the matching scale but made of
// the quark masses of the decays' scales, where they are read unrun. The charged
// Higgs couples as u-bar (A_u m_u P_L - A_d m_d P_R) d H+ (the convention of
// the dipoles, C7 = A_u^2/3 F7_1 - A_u A_d F7_2), and to the lepton with
// -A_l m_l, so that
//     C_S1 = -A_d A_l m_d m_l / M_H+^2,   C_S2 = +A_u A_l m_u m_l / M_H+^2:
// a type-II Higgs (A_u = cot(beta), A_d = A_l = -tan(beta)) gives C_S1 =
// -m_b m_tau tan^2(beta)/M_H+^2 and C_S2 = -m_c m_tau/M_H+^2 for b -> c tau nu,
// both negative (leptonic rates see C_S1 - C_S2).
//
// C_S1 carries the transition's down-type quark mass and A_d, C_S2 its
// up-type mass and A_u; both carry the mass and coupling factor of the
// lepton the group's observables use (tau for b -> c, b -> u, c -> s; mu for
// c -> d, s -> u, d -> u). The two-Higgs-doublet lepton factor is the
// spectrum's coupling ratio YE(l, l); the SUSY one is A_d = -tan(beta),
// since a SUSY spectrum's YE holds the Yukawa coupling itself.
enum class ChargedScalar { S1, S2 };

namespace charged_scalar {
// The sources the LO value reads, and the value.
std::unordered_set<ParamId> sources(WGroup group, ChargedScalar kind, Model model);
double compute_LO(const ParamSrc& src, WGroup group, ChargedScalar kind, Model model);
}  // namespace charged_scalar

template <class Derived, WGroup Group, ChargedScalar Kind, Model ModelOf>
class ChargedHiggsScalarCoefficient : public StandardModelCoefficient<Derived> {
public:
    static double compute_LO(const ParamSrc& src) { return charged_scalar::compute_LO(src, Group, Kind, ModelOf); }

protected:
    explicit ChargedHiggsScalarCoefficient(const char* name) : StandardModelCoefficient<Derived>(name, Group) {
        this->set_formula(QCDOrder::LO, charged_scalar::sources(Group, Kind, ModelOf), compute_LO);
    }
};

#define TOLVARIN_CHARGED_SCALAR(Class, group, kind, model)                                                  \
    class Class final : public ChargedHiggsScalarCoefficient<Class, WGroup::group, ChargedScalar::kind,      \
                                                             Model::model> {                                \
    public:                                                                                                 \
        Class() : ChargedHiggsScalarCoefficient(#Class) {}                                                  \
    };

TOLVARIN_CHARGED_SCALAR(C_S1_bc_SUSY, CC_bc, S1, SUSY)
TOLVARIN_CHARGED_SCALAR(C_S2_bc_SUSY, CC_bc, S2, SUSY)
TOLVARIN_CHARGED_SCALAR(C_S1_bc_THDM, CC_bc, S1, THDM)
TOLVARIN_CHARGED_SCALAR(C_S2_bc_THDM, CC_bc, S2, THDM)
TOLVARIN_CHARGED_SCALAR(C_S1_bu_SUSY, CC_bu, S1, SUSY)
TOLVARIN_CHARGED_SCALAR(C_S2_bu_SUSY, CC_bu, S2, SUSY)
TOLVARIN_CHARGED_SCALAR(C_S1_bu_THDM, CC_bu, S1, THDM)
TOLVARIN_CHARGED_SCALAR(C_S2_bu_THDM, CC_bu, S2, THDM)
TOLVARIN_CHARGED_SCALAR(C_S1_cs_SUSY, CC_cs, S1, SUSY)
TOLVARIN_CHARGED_SCALAR(C_S2_cs_SUSY, CC_cs, S2, SUSY)
TOLVARIN_CHARGED_SCALAR(C_S1_cs_THDM, CC_cs, S1, THDM)
TOLVARIN_CHARGED_SCALAR(C_S2_cs_THDM, CC_cs, S2, THDM)
TOLVARIN_CHARGED_SCALAR(C_S1_cd_SUSY, CC_cd, S1, SUSY)
TOLVARIN_CHARGED_SCALAR(C_S2_cd_SUSY, CC_cd, S2, SUSY)
TOLVARIN_CHARGED_SCALAR(C_S1_cd_THDM, CC_cd, S1, THDM)
TOLVARIN_CHARGED_SCALAR(C_S2_cd_THDM, CC_cd, S2, THDM)
TOLVARIN_CHARGED_SCALAR(C_S1_su_SUSY, CC_su, S1, SUSY)
TOLVARIN_CHARGED_SCALAR(C_S2_su_SUSY, CC_su, S2, SUSY)
TOLVARIN_CHARGED_SCALAR(C_S1_su_THDM, CC_su, S1, THDM)
TOLVARIN_CHARGED_SCALAR(C_S2_su_THDM, CC_su, S2, THDM)
TOLVARIN_CHARGED_SCALAR(C_S1_du_SUSY, CC_du, S1, SUSY)
TOLVARIN_CHARGED_SCALAR(C_S2_du_SUSY, CC_du, S2, SUSY)
TOLVARIN_CHARGED_SCALAR(C_S1_du_THDM, CC_du, S1, THDM)
TOLVARIN_CHARGED_SCALAR(C_S2_du_THDM, CC_du, S2, THDM)

#undef TOLVARIN_CHARGED_SCALAR
