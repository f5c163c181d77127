/*
 * Registers the Standard-Model WILSON blocks with the composer, each as a formula with its source
 * blocks. init composes the scale-independent and matching blocks once, then what the running of
 * each new group needs: WPARAM_RUN_SM once for all groups, and ETA_POWS, U_MATRIX and V_MATRIX
 * once for the three B groups together. Flags and a set of groups record what is done until
 * cleanup resets them. The meson-mixing matrices have their own entry point, which looks at the
 * composer's composed blocks instead of these flags.
 */
#include "PhysicalModel/domain/Helper/WilsonParametersHelper.h"

#include "Common/Logger.h"
#include "Common/Mapper/GroupMapper.h"
#include "Common/Mapper/MassType.h"
#include "Core/domain/BlockSrc.h"
#include "Core/domain/DependentBlock.h"
#include "Core/infrastructure/QCDHelper.h"
#include "PhysicalModel/domain/Helper/WilsonBlockEntry.h"
#include "PhysicalModel/domain/Helper/WilsonRunningBlocks.h"

#include <cmath>

namespace wilson_parameters_helper {

double real_entry(const BlockSrc& src, const char* block, const LhaID& id) {
    return static_cast<double>(src.get_val(block, id));
}

// Scale-independent inputs; `lepton` selects the charged lepton of entries
// 2 and 3.
void scale_independent_block(int lepton, const BlockSrc& src, std::shared_ptr<DependentBlock> block) {
    const scalar_t m_w = src.get_val("MASS", LhaID{24});
    const scalar_t m_h = src.get_val("MASS", LhaID{25});
    const double higgs_ratio = static_cast<double>(pow(m_h / m_w, 2.0));
    // The charged leptons have the PDG codes 11, 13 and 15, so generation 2 reads 2 * 2 + 9 = 13,
    // the muon.
    const double lepton_mass = real_entry(src, "MASS", LhaID{2 * lepton + 9});
    const double m_e = real_entry(src, "MASS", LhaID{11});
    const double m_mu = real_entry(src, "MASS", LhaID{13});
    const double m_tau = real_entry(src, "MASS", LhaID{15});
    const double sin2_theta_w = real_entry(src, "SMINPUTS", LhaID{7, 1});

    const WilsonBlockEntry out(std::move(block));
    out.store(LhaID{1}, higgs_ratio);
    out.store(LhaID{2}, static_cast<double>(lepton));
    out.store(LhaID{3}, lepton_mass);
    // Ids 31 to 33 hold all three lepton masses whatever `lepton` is; entry 3 repeats the selected
    // one.
    out.store(LhaID{31}, m_e);
    out.store(LhaID{32}, m_mu);
    out.store(LhaID{33}, m_tau);
    out.store(LhaID{4}, sin2_theta_w);
    out.store(LhaID{5}, 23.0 / 3.0);
}

}  // namespace wilson_parameters_helper

WilsonParameterHelper::WilsonParameterHelper(std::shared_ptr<IBlockComposer> composer_)
    : IWilsonParameterHelper(std::move(composer_)) {}

void WilsonParameterHelper::init(int lepton, SymbolId<WGroupTag> group) {
    // The core blocks take the lepton of the first call. A later call with another lepton leaves
    // them as they are until cleanup has reset the flag.
    if (!initialized) {
        TOLVARIN_LOG(DEBUG, "", "Initializing WilsonParameterHelper core blocks");
        init_scale_independent_block(lepton);
        init_matching_block();
        initialized = true;
    }
    if (initialized_groups.count(group) != 0) {
        TOLVARIN_LOG(TRACE, "", "WilsonParameterHelper already initialized for requested group");
        return;
    }
    init_running_block(group);
    // Recorded only after the blocks are composed, so a group whose composition throws is tried
    // again by the next init.
    initialized_groups.insert(group);
}

// Resets the bookkeeping only: the composer and the blocks composed through it are not touched.
// The next init composes the core and running blocks anew, with the lepton it is given.
void WilsonParameterHelper::cleanup() {
    initialized = false;
    running_block_initialized = false;
    b_running_blocks_initialized = false;
    initialized_groups.clear();
}

void WilsonParameterHelper::init_scale_independent_block(int lepton) {
    TOLVARIN_LOG(DEBUG, "", "Init scale-independent wparam block");
    // `lepton` is captured by value, so the formula still has it when it runs after this call has
    // returned.
    composer->compose_block("WPARAM_SI_SM", {{ParameterType::SM, {"SMINPUTS", "MASS"}}},
                            [lepton](const BlockSrc& src, std::shared_ptr<DependentBlock> block) {
                                wilson_parameters_helper::scale_independent_block(lepton, src, std::move(block));
                            });
}

void WilsonParameterHelper::init_matching_block() {
    TOLVARIN_LOG(DEBUG, "", "Init matching scale dependent wparam block");
    composer->compose_block(
        "WPARAM_MATCH_SM", {{ParameterType::SM, {"MASS", "QCD"}}, {ParameterType::WILSON, {"EW_SCALE"}}},
        [](const BlockSrc& src, std::shared_ptr<DependentBlock> block) {
            using wilson_parameters_helper::real_entry;
            TOLVARIN_LOG(DEBUG, "", "Update wilson matching block");
            const double mu_w = real_entry(src, "EW_SCALE", LhaID{1});
            const double alpha_s = QCDHelper::alpha_s(mu_w, MassType::POLE, MassType::POLE);
            const double m_t = QCDHelper::msbar_mass(6, mu_w, MassType::MSBAR, MassType::POLE);
            // Two b masses at the same scale mu_w, differing in the first mass-type argument: this
            // one becomes entry {5, 1}, the next one {5, 2}. Readers choose between them by the
            // second index, so the two ids must not be swapped.
            const double m_b = QCDHelper::msbar_mass(5, mu_w, MassType::MSBAR, MassType::POLE);
            const double m_b_pole_scheme = QCDHelper::msbar_mass(5, mu_w, MassType::POLE, MassType::POLE);
            const double m_c = QCDHelper::msbar_mass(4, mu_w, MassType::POLE, MassType::POLE);
            const scalar_t m_w_value = src.get_val("MASS", LhaID{24});
            const double m_w = static_cast<double>(m_w_value);
            // Squared mass ratio: m_t = 160 and m_w = 80 give x_t = 4, and entries {2, 1} to {2,
            // 4} hold its powers 4, 16, 64 and 256.
            const double x_t = (m_t / m_w) * (m_t / m_w);
            // Logarithm of the squared ratio: zero at mu_w = m_w, negative below it, and ln 4,
            // about 1.386, at mu_w = 2 m_w.
            const double log_mu_w = std::log((mu_w / m_w) * (mu_w / m_w));
            // The top mass is run to m_w here, not to mu_w, so entry 7 does not follow a change of
            // the matching scale.
            const double m_t_at_m_w = QCDHelper::msbar_mass(6, m_w, MassType::POLE, MassType::POLE);
            const double x_t_at_m_w = (m_t_at_m_w / m_w) * (m_t_at_m_w / m_w);
            // Takes the top mass straight from the QCD block, without running it to mu_w. The
            // ratio is formed and squared as scalar_t, and its real part becomes entry 8.
            const scalar_t top_ratio = src.get_val("QCD", LhaID{6}) / m_w_value;
            const double x_t_of_m_t = real(top_ratio * top_ratio);

            const WilsonBlockEntry out(std::move(block));
            out.store(LhaID{1}, alpha_s);
            out.store(LhaID{2, 1}, x_t);
            out.store(LhaID{2, 2}, x_t * x_t);
            out.store(LhaID{2, 3}, std::pow(x_t, 3.0));
            out.store(LhaID{2, 4}, std::pow(x_t, 4.0));
            out.store(LhaID{3}, log_mu_w);
            out.store(LhaID{4}, m_c);
            out.store(LhaID{5, 1}, m_b);
            out.store(LhaID{5, 2}, m_b_pole_scheme);
            out.store(LhaID{6}, m_t);
            out.store(LhaID{7}, x_t_at_m_w);
            out.store(LhaID{8}, x_t_of_m_t);
            TOLVARIN_LOG(DEBUG, "", "Update matching block");
        });
}

void WilsonParameterHelper::init_running_block(SymbolId<WGroupTag> group) {
    // One block serves the running of every group, so the first group to arrive composes it,
    // whichever it is.
    if (!running_block_initialized) {
        TOLVARIN_LOG(DEBUG, "", "Init running scale dependent wparam block");
        composer->compose_block("WPARAM_RUN_SM",
                                {{ParameterType::WILSON, {"EW_SCALE", "B_SCALE", "D_SCALE", "K_SCALE"}},
                                 {ParameterType::SM, {"QCD", "MASS"}}},
                                WilsonRunningBlocks::wparam_run_sm);
        running_block_initialized = true;
    }
    if (group == GroupMapper::to_id(WGroup::B) || group == GroupMapper::to_id(WGroup::BPrime) ||
        group == GroupMapper::to_id(WGroup::BScalar)) {
        // The three groups run with the same matrices.
        if (!b_running_blocks_initialized) {
            init_running_parameter_blocks_B();
            // A separate flag from the set of groups: after B, a first init for BPrime gets this
            // far but finds the matrices composed.
            b_running_blocks_initialized = true;
        }
    } else if (group == GroupMapper::to_id(WGroup::MESON_MIXING)) {
        // The meson-mixing group's own hook composes its matrices.
    } else {
        TOLVARIN_LOG(TRACE, "", "No additional Wilson running-matrix blocks needed for requested group");
    }
}

void WilsonParameterHelper::init_running_parameter_blocks_B() {
    TOLVARIN_LOG(DEBUG, "", "Init running matrices blocks of B Coefficient group");
    // ETA_POWS comes first because both matrices below list it as a source, next to WPARAM_RUN_SM.
    composer->compose_block("ETA_POWS", {{ParameterType::WILSON, {"WPARAM_RUN_SM"}}}, WilsonRunningBlocks::eta_pows);
    composer->compose_block("U_MATRIX", {{ParameterType::WILSON, {"WPARAM_RUN_SM", "ETA_POWS"}}},
                            WilsonRunningBlocks::u_matrix);
    composer->compose_block("V_MATRIX", {{ParameterType::WILSON, {"WPARAM_RUN_SM", "ETA_POWS"}}},
                            WilsonRunningBlocks::v_matrix);
    TOLVARIN_LOG(VERBOSE, "", "Running matrices updated");
}

void WilsonParameterHelper::init_running_parameter_blocks_MM() { compose_meson_mixing_running_blocks(composer); }

// Works on the composer passed in, which hides the member of the same name, and leaves the
// helper's flags alone. Repeated calls are recognised by the block names in composed_blocks, so it
// does not matter which caller composed them.
void WilsonParameterHelper::compose_meson_mixing_running_blocks(const std::shared_ptr<IBlockComposer>& composer) {
    TOLVARIN_LOG(DEBUG, "", "Init running matrices blocks of Meson Mixing Coefficient group");
    const auto& composed = composer->composed_blocks;
    // All three blocks must be present to skip the work; if just one is missing, the whole set is
    // requested again.
    if (composed.count("ETA_POWS_MIXING") != 0 && composed.count("UM_MATRIX_5") != 0 &&
        composed.count("UM_MATRIX_4") != 0) {
        TOLVARIN_LOG(TRACE, "", "Meson-mixing running matrices already composed");
        return;
    }
    WilsonRunningBlocks::compose_meson_mixing(*composer);
}
