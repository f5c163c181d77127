#pragma once

#include <memory>

class BlockSrc;
class DependentBlock;
class IBlockComposer;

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
    // {0, 1}: the coupling ratio of the five-flavour step, alpha_s(mu_W) over
    // alpha_s at the hadronic scale or at m_b(m_b) when the hadronic scale
    // lies below; {0, 2}: that of the four-flavour step, alpha_s(m_b(m_b))
    // over alpha_s(mu_h), 1 without it; {0, 3}: alpha_s(mu_h); {0, 4}: the
    // flavours active at mu_h; {1, k}, {2, k}: the powers of the two ratios.
    // The scales are EW_SCALE and B_SCALE, the b threshold m_b(m_b).
    static void eta_pows_mixing(const BlockSrc& src, std::shared_ptr<DependentBlock> block);
    static void um_matrix_5(const BlockSrc& src, std::shared_ptr<DependentBlock> block);
    static void um_matrix_4(const BlockSrc& src, std::shared_ptr<DependentBlock> block);
    // Composes ETA_POWS_MIXING, UM_MATRIX_5 and UM_MATRIX_4 with their sources.
    static void compose_meson_mixing(IBlockComposer& composer);
};
