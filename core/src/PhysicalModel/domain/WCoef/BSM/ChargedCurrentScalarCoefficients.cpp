#include "PhysicalModel/domain/WCoef/BSM/ChargedCurrentScalarCoefficients.h"

#include <stdexcept>

namespace charged_scalar {

// Where a transition's masses and lepton factor are read. m_b is the MSbar
// mass at its own scale (QCD (5, 1)); the light quarks are MASS 1 to 4. The
// c -> s and c -> d values take both quark masses at the charm scale, where
// their decays read them (MASS_D_SCALE): the rates see the ratio m_q/m_c,
// which with m_q at 1 GeV and m_c(m_c) comes out 13 % too large.
struct Transition {
    ParamId down_mass;
    ParamId up_mass;
    ParamId lepton_mass;
    ParamId lepton_coupling;
};

ParamId sm_mass(long pdg) { return ParamId(ParameterType::SM, BlockName("MASS"), LhaID{pdg}); }
ParamId charm_scale_mass(long pdg) { return ParamId(ParameterType::SM, BlockName("MASS_D_SCALE"), LhaID{pdg}); }
ParamId coupling(long generation) {
    return ParamId(ParameterType::BSM, BlockName("YE"), LhaID{generation, generation});
}

const Transition& transition(WGroup group) {
    static const ParamId m_b(ParameterType::SM, BlockName("QCD"), LhaID{5, 1});
    static const Transition bc{m_b, sm_mass(4), sm_mass(15), coupling(3)};
    static const Transition bu{m_b, sm_mass(2), sm_mass(15), coupling(3)};
    static const Transition cs{charm_scale_mass(3), charm_scale_mass(4), sm_mass(15), coupling(3)};
    static const Transition cd{charm_scale_mass(1), charm_scale_mass(4), sm_mass(13), coupling(2)};
    static const Transition su{sm_mass(3), sm_mass(2), sm_mass(13), coupling(2)};
    static const Transition du{sm_mass(1), sm_mass(2), sm_mass(13), coupling(2)};
    switch (group) {
        case WGroup::CC_bc: return bc;
        case WGroup::CC_bu: return bu;
        case WGroup::CC_cs: return cs;
        case WGroup::CC_cd: return cd;
        case WGroup::CC_su: return su;
        case WGroup::CC_du: return du;
        default: throw std::invalid_argument("No charged-current transition for this group");
    }
}

const ParamId& a_u() {
    static const ParamId id(BlockName("WPARAM_SI_BSM"), LhaID{7});
    return id;
}
const ParamId& a_d() {
    static const ParamId id(BlockName("WPARAM_SI_BSM"), LhaID{8});
    return id;
}
const ParamId& charged_higgs_mass() {
    static const ParamId id(ParameterType::BSM, BlockName("MASS"), LhaID{37});
    return id;
}

// The coupling factors as the composer files them: WILSON.
const ParamId& a_u_read() {
    static const ParamId id(ParameterType::WILSON, BlockName("WPARAM_SI_BSM"), LhaID{7});
    return id;
}
const ParamId& a_d_read() {
    static const ParamId id(ParameterType::WILSON, BlockName("WPARAM_SI_BSM"), LhaID{8});
    return id;
}

double read(const ParamSrc& src, const ParamId& id) { return static_cast<double>(src.get_val(id)); }

std::unordered_set<ParamId> sources(WGroup group, ChargedScalar kind, Model model) {
    const Transition& t = transition(group);
    std::unordered_set<ParamId> out{t.lepton_mass, charged_higgs_mass()};
    if (kind == ChargedScalar::S1) {
        out.insert(a_d());
        out.insert(t.down_mass);
    } else {
        out.insert(a_u());
        out.insert(t.up_mass);
    }
    // The SUSY lepton factor is A_d itself.
    if (model == Model::SUSY) {
        out.insert(a_d());
    } else {
        out.insert(t.lepton_coupling);
    }
    return out;
}

double compute_LO(const ParamSrc& src, WGroup group, ChargedScalar kind, Model model) {
    const Transition& t = transition(group);
    const double m_h = read(src, charged_higgs_mass());
    const double m_l = read(src, t.lepton_mass);
    const double y_l = model == Model::SUSY ? read(src, a_d_read()) : read(src, t.lepton_coupling);
    if (kind == ChargedScalar::S1) {
        const double ad = read(src, a_d_read());
        const double m_d = read(src, t.down_mass);
        return (((-m_d) * m_l) * ad) * y_l / (m_h * m_h);
    }
    const double au = read(src, a_u_read());
    const double m_u = read(src, t.up_mass);
    return ((m_l * m_u) * au) * y_l / (m_h * m_h);
}

}  // namespace charged_scalar
