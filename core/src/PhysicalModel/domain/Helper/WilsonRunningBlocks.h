#pragma once

#include <memory>

class BlockSrc;
class DependentBlock;

// Formulas of the running inputs: the strong coupling at the hadronic scale
// and the coupling ratios between the scales (WPARAM_RUN_SM), the powers of
// eta and the evolution matrices of the B group (ETA_POWS, U_MATRIX in the
// standard basis, V_MATRIX in the traditional basis) and of neutral-meson
// mixing (ETA_POWS_MIXING, UM_MATRIX_5, UM_MATRIX_4). Pure functions of their
// source blocks; safe on any thread.
struct WilsonRunningBlocks {
    // 1: alpha_s(mu_b); 2: eta = alpha_s(mu_W)/alpha_s(mu_b); 3: eta4 =
    // alpha_s(mu_b)/alpha_s(mu_D); 4: alpha_s(mu_D)/alpha_s(mu_K).
    static void wparam_run_sm(const BlockSrc& src, std::shared_ptr<DependentBlock> block);
    static void eta_pows(const BlockSrc& src, std::shared_ptr<DependentBlock> block);
    static void u_matrix(const BlockSrc& src, std::shared_ptr<DependentBlock> block);
    static void v_matrix(const BlockSrc& src, std::shared_ptr<DependentBlock> block);
    static void eta_pows_mixing(const BlockSrc& src, std::shared_ptr<DependentBlock> block);
    static void um_matrix_5(const BlockSrc& src, std::shared_ptr<DependentBlock> block);
    static void um_matrix_4(const BlockSrc& src, std::shared_ptr<DependentBlock> block);
};
