#pragma once

#include "Core/domain/ParamSrc.h"
#include "PhysicalModel/domain/WCoef/StandardModelCoefficient.h"

#include <complex>

// The Standard-Model coefficients of neutral-meson mixing (Delta F = 2) for
// B_d (bd), B_s (bs), K (sd) and D (cu): operators 1 to 5 and the opposite
// chirality partners of 1 to 3 (_tilde, named "CT_..."). Only operator 1 of
// B_d, B_s and K has a value, the top box at LO; the others, the D system
// included, are 0 at every order.

// (G_F M_W conj(V_td) V_tb / 2 pi)^2 S0(x_t): a complex square.
class C_mix_bd_1 final : public StandardModelCoefficient<C_mix_bd_1> {
public:
    C_mix_bd_1();
    static std::complex<double> compute_LO(const ParamSrc& src);
};

// (G_F M_W conj(V_ts) V_tb / 2 pi)^2 S0(x_t): a complex square.
class C_mix_bs_1 final : public StandardModelCoefficient<C_mix_bs_1> {
public:
    C_mix_bs_1();
    static std::complex<double> compute_LO(const ParamSrc& src);
};

// (G_F M_W |conj(V_td) V_ts| / 2 pi)^2 S0(x_t): a squared modulus, real for
// any CKM phase, unlike its two siblings.
class C_mix_sd_1 final : public StandardModelCoefficient<C_mix_sd_1> {
public:
    C_mix_sd_1();
    static std::complex<double> compute_LO(const ParamSrc& src);
};

#define TOLVARIN_MESON_MIXING_ZERO(Class, literal)                                                   \
    class Class final : public StandardModelCoefficient<Class> {                                     \
    public:                                                                                          \
        Class() : StandardModelCoefficient<Class>(literal, WGroup::MESON_MIXING) {}                  \
    };

TOLVARIN_MESON_MIXING_ZERO(C_mix_bd_1_tilde, "CT_BD_1")
TOLVARIN_MESON_MIXING_ZERO(C_mix_bd_2, "C_BD_2")
TOLVARIN_MESON_MIXING_ZERO(C_mix_bd_2_tilde, "CT_BD_2")
TOLVARIN_MESON_MIXING_ZERO(C_mix_bd_3, "C_BD_3")
TOLVARIN_MESON_MIXING_ZERO(C_mix_bd_3_tilde, "CT_BD_3")
TOLVARIN_MESON_MIXING_ZERO(C_mix_bd_4, "C_BD_4")
TOLVARIN_MESON_MIXING_ZERO(C_mix_bd_5, "C_BD_5")

TOLVARIN_MESON_MIXING_ZERO(C_mix_bs_1_tilde, "CT_BS_1")
TOLVARIN_MESON_MIXING_ZERO(C_mix_bs_2, "C_BS_2")
TOLVARIN_MESON_MIXING_ZERO(C_mix_bs_2_tilde, "CT_BS_2")
TOLVARIN_MESON_MIXING_ZERO(C_mix_bs_3, "C_BS_3")
TOLVARIN_MESON_MIXING_ZERO(C_mix_bs_3_tilde, "CT_BS_3")
TOLVARIN_MESON_MIXING_ZERO(C_mix_bs_4, "C_BS_4")
TOLVARIN_MESON_MIXING_ZERO(C_mix_bs_5, "C_BS_5")

TOLVARIN_MESON_MIXING_ZERO(C_mix_sd_1_tilde, "CT_SD_1")
TOLVARIN_MESON_MIXING_ZERO(C_mix_sd_2, "C_SD_2")
TOLVARIN_MESON_MIXING_ZERO(C_mix_sd_2_tilde, "CT_SD_2")
TOLVARIN_MESON_MIXING_ZERO(C_mix_sd_3, "C_SD_3")
TOLVARIN_MESON_MIXING_ZERO(C_mix_sd_3_tilde, "CT_SD_3")
TOLVARIN_MESON_MIXING_ZERO(C_mix_sd_4, "C_SD_4")
TOLVARIN_MESON_MIXING_ZERO(C_mix_sd_5, "C_SD_5")

TOLVARIN_MESON_MIXING_ZERO(C_mix_cu_1, "C_CU_1")
TOLVARIN_MESON_MIXING_ZERO(C_mix_cu_1_tilde, "CT_CU_1")
TOLVARIN_MESON_MIXING_ZERO(C_mix_cu_2, "C_CU_2")
TOLVARIN_MESON_MIXING_ZERO(C_mix_cu_2_tilde, "CT_CU_2")
TOLVARIN_MESON_MIXING_ZERO(C_mix_cu_3, "C_CU_3")
TOLVARIN_MESON_MIXING_ZERO(C_mix_cu_3_tilde, "CT_CU_3")
TOLVARIN_MESON_MIXING_ZERO(C_mix_cu_4, "C_CU_4")
TOLVARIN_MESON_MIXING_ZERO(C_mix_cu_5, "C_CU_5")

#undef TOLVARIN_MESON_MIXING_ZERO
