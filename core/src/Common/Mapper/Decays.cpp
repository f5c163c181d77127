/*
 * Supplies the name table that DecayMapper takes as a template argument and fills its registry
 * from. The table is a function-local static, so code running during the static initialisation of
 * another source file still finds it complete.
 */
#include "Common/Mapper/Decays.h"

const std::map<Decays, std::string>& decays_mapping() {
    // Names must differ by more than letter case: the registry files them under folded keys and
    // would keep only the first of two that match.
    static const std::map<Decays, std::string> names{
        {Decays::B__D_l_nu,            "B__D_l_nu"},
        {Decays::B__Dstar_l_nu,        "B__Dstar_l_nu"},
        {Decays::B__Kstar_gamma,       "B__Kstar_gamma"},
        {Decays::B__l_l,               "B__l_l"},
        {Decays::B__l_nu,              "B__l_nu"},
        {Decays::B__Xs_gamma,          "B__Xs"},
        {Decays::B__Xs_l_l,            "B__Xs_ll"},
        {Decays::B__K_l_l,             "B__K_l_l"},
        {Decays::B__Kstar_l_l,         "B__K*_l_l"},
        {Decays::Bs__phi_l_l,          "Bs__phi_l_l"},
        {Decays::Lambda_b__Lambda_l_l, "Lambda_b__Lambda_l_l"},
        {Decays::M0_Mix,               "M0_Mix"},
        {Decays::K__l_l,               "K__l_l"},
        {Decays::K__pi_nu_nu,          "K__pi_nu_nu"},
        {Decays::K__l_nu,              "K__l_nu"},
        {Decays::D__l_nu,              "D__l_nu"},
        {Decays::Ds__l_nu,             "Ds__l_nu"},
    };
    return names;
}

namespace {
// Built while the library loads, before any worker thread reads it.
[[maybe_unused]] const auto& decays_filled_at_load = decays_mapping();
}  // namespace
