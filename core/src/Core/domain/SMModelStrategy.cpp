#include "Core/domain/SMModelStrategy.h"

#include "Common/Logger.h"
#include "Core/domain/BlockSrc.h"
#include "Core/domain/DependentBlock.h"
#include "Core/domain/DependentBlockManager.h"
#include "Core/domain/MixingMatrices.h"
#include "Core/domain/ParameterServices.h"
#include "Core/domain/Parameters.h"

#include <stdexcept>

namespace {

using PT = ParameterType;

// Stores a value with zero errors under id, in the block's own type and name.
void store_value(const std::shared_ptr<DependentBlock>& block, PT type, const LhaID& id, scalar_t value) {
    const ParamId pid(type, block->get_name(), id);
    block->store_or_assign(id, std::make_shared<Parameter>(pid, value, 0.0, 0.0));
}

void store_matrix(const std::shared_ptr<DependentBlock>& block, const MixingMatrices::Matrix3& matrix) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            store_value(block, PT::SM, LhaID{i, j}, matrix[i][j]);
        }
    }
}

double real_input(const BlockSrc& src, std::string_view block, const LhaID& id) {
    return static_cast<double>(src.get_val(block, id));
}

void add_vckm() {
    DependentBlockManager::addDependentBlock(
        "VCKM", {{PT::SM, {"VCKMIN"}}}, PT::SM, [](const BlockSrc& src, std::shared_ptr<DependentBlock> block) {
            const double lambda = real_input(src, "VCKMIN", LhaID{1});
            const double A = real_input(src, "VCKMIN", LhaID{2});
            const double rhobar = real_input(src, "VCKMIN", LhaID{3});
            const double etabar = real_input(src, "VCKMIN", LhaID{4});
            store_matrix(block, MixingMatrices::ckm_from_wolfenstein(lambda, A, rhobar, etabar));
        });
}

void add_upmns() {
    DependentBlockManager::addDependentBlock(
        "UPMNS", {{PT::SM, {"UPMNSIN"}}}, PT::SM, [](const BlockSrc& src, std::shared_ptr<DependentBlock> block) {
            const double theta12 = real_input(src, "UPMNSIN", LhaID{1});
            const double theta23 = real_input(src, "UPMNSIN", LhaID{2});
            const double theta13 = real_input(src, "UPMNSIN", LhaID{3});
            const double delta = real_input(src, "UPMNSIN", LhaID{4});
            const double alpha1 = real_input(src, "UPMNSIN", LhaID{5});
            const double alpha2 = real_input(src, "UPMNSIN", LhaID{6});
            store_matrix(block, MixingMatrices::pmns_from_angles(theta12, theta23, theta13, delta, alpha1, alpha2));
        });
}

// A WILSON scale block {1} holding the reference mass base_block[base_id],
// raised by 2^p for a positive variation p = SCALE_NUIS[nuisance_index].
void add_scale_from_nuisance(const std::string& name, const char* base_block, LhaID base_id, int nuisance_index) {
    DependentBlockManager::addDependentBlock(
        name, {{PT::SM, {base_block}}, {PT::WILSON, {"SCALE_NUIS"}}}, PT::WILSON,
        [base_block, base_id, nuisance_index](const BlockSrc& src, std::shared_ptr<DependentBlock> block) {
            const double p = real_input(src, "SCALE_NUIS", LhaID{nuisance_index});
            const double reference = real_input(src, base_block, base_id);
            store_value(block, PT::WILSON, LhaID{1}, MixingMatrices::upward_scale_variation(reference, p));
        });
}

// The matching scale from the W mass.
void add_wilson_ew_scale_from_nuisance() { add_scale_from_nuisance("EW_SCALE", "MASS", LhaID{24}, 1); }

// The hadronic scale from the b pole mass of the QCD block.
void add_wilson_b_scale_from_nuisance() { add_scale_from_nuisance("B_SCALE", "QCD", LhaID{5, 2}, 2); }

void add_mass_ew_scale() {
    DependentBlockManager::addDependentBlock(
        "MASS_EW_SCALE", {{PT::SM, {"QCD", "MASS"}}, {PT::WILSON, {"EW_SCALE"}}}, PT::SM,
        [](const BlockSrc& src, std::shared_ptr<DependentBlock> block) {
            const double mu = real_input(src, "EW_SCALE", LhaID{1});
            const IRunningCouplings& couplings = ParameterServices::running_couplings();
            // The strange mass in the bottom's scheme pair: run alike from the
            // bottom threshold up, the two keep the ratio m_s(m_b)/m_b(m_b).
            const double m_s = couplings.msbar_mass(3, mu, MassType::MSBAR, MassType::POLE);
            const double m_c = couplings.msbar_mass(4, mu, MassType::POLE, MassType::POLE);
            const double m_b_msbar = couplings.msbar_mass(5, mu, MassType::MSBAR, MassType::POLE);
            const double m_b_pole = couplings.msbar_mass(5, mu, MassType::POLE, MassType::POLE);
            const double m_t = couplings.msbar_mass(6, mu, MassType::MSBAR, MassType::POLE);
            store_value(block, PT::SM, LhaID{3}, m_s);
            store_value(block, PT::SM, LhaID{4}, m_c);
            store_value(block, PT::SM, LhaID{5, 1}, m_b_msbar);
            store_value(block, PT::SM, LhaID{5, 2}, m_b_pole);
            store_value(block, PT::SM, LhaID{6}, m_t);
        });
}

// The light quark masses at the charm scale, where the c -> s and c -> d
// decays read their coefficients: the charged-Higgs scalars take m_d, m_s
// and m_c at that one scale, as the ratios m_q/m_c they are made of require.
void add_mass_d_scale() {
    DependentBlockManager::addDependentBlock(
        "MASS_D_SCALE", {{PT::SM, {"QCD", "MASS"}}, {PT::WILSON, {"D_SCALE"}}}, PT::SM,
        [](const BlockSrc& src, std::shared_ptr<DependentBlock> block) {
            const double mu = real_input(src, "D_SCALE", LhaID{1});
            const IRunningCouplings& couplings = ParameterServices::running_couplings();
            for (int quark : {1, 3, 4}) {
                store_value(block, PT::SM, LhaID{quark}, couplings.msbar_mass(quark, mu, MassType::POLE, MassType::POLE));
            }
        });
}

}  // namespace

std::unordered_set<BlockName> SMModelStrategy::initializeParameters(Parameters& p) {
    return p.init_blocks(PT::SM);
}

void SMModelStrategy::postInitialization(Parameters& /*p*/) {
    if (missing_blocks.count(BlockName("VCKM")) != 0) {
        add_vckm();
    }
    if (missing_blocks.count(BlockName("UPMNS")) != 0) {
        add_upmns();
    }
    const std::shared_ptr<Parameters> wilson = Parameters::GetInstance(PT::WILSON);
    const bool has_ew_scale = wilson->exist(BlockName("EW_SCALE"), LhaID{1});
    const bool has_b_scale = wilson->exist(BlockName("B_SCALE"), LhaID{1});
    const bool has_ew_variation = wilson->exist(BlockName("SCALE_NUIS"), LhaID{1});
    const bool has_b_variation = wilson->exist(BlockName("SCALE_NUIS"), LhaID{2});

    if (!has_ew_scale) {
        if (!has_ew_variation) {
            TOLVARIN_FAIL(std::runtime_error, "MissingScale",
                          "WILSON::EW_SCALE[1] is absent and WILSON::SCALE_NUIS[1] is absent. Provide either "
                          "EW_SCALE directly or SCALE_NUIS[1] to derive it.");
        }
        add_wilson_ew_scale_from_nuisance();
    }
    ParameterServices::running_couplings().init_qcd();
    if (!has_b_scale) {
        if (!has_b_variation) {
            TOLVARIN_FAIL(std::runtime_error, "MissingScale",
                          "WILSON::B_SCALE[1] is absent and WILSON::SCALE_NUIS[2] is absent. Provide either "
                          "B_SCALE directly or SCALE_NUIS[2] to derive it.");
        }
        add_wilson_b_scale_from_nuisance();
    }
    ParameterServices::running_couplings().init_ew();
    add_mass_ew_scale();
    // A database without the charm scale has no c -> s or c -> d decays to
    // read these masses; a coefficient that needs them fails on the block.
    if (wilson->exist(BlockName("D_SCALE"), LhaID{1})) {
        add_mass_d_scale();
    }
}
