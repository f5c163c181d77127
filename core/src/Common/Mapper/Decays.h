#pragma once

#include <cstdint>
#include <map>
#include <string>

// The built-in decay families. Three names differ from their enumerators
// (B__Xs, B__Xs_ll, B__K*_l_l): scripts and data files use the names.
enum class Decays : std::int32_t {
    B__D_l_nu            = 0,
    B__Dstar_l_nu        = 1,
    B__Kstar_gamma       = 2,
    B__l_l               = 3,
    B__l_nu              = 4,
    B__Xs_gamma          = 5,
    B__Xs_l_l            = 6,
    B__K_l_l             = 7,
    B__Kstar_l_l         = 8,
    Bs__phi_l_l          = 9,
    Lambda_b__Lambda_l_l = 10,
    M0_Mix               = 11,
    K__l_l               = 12,
    K__pi_nu_nu          = 13,
    K__l_nu              = 14,
    D__l_nu              = 15,
    Ds__l_nu             = 16,
};

// Name of every Decays, ordered by value; built once on first call (and
// at load), only read afterwards.
const std::map<Decays, std::string>& decays_mapping();
