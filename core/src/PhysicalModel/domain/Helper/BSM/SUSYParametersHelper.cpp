/*
 * Registers the SUSY parameter blocks with the composer, giving for each one its source blocks and
 * the function that computes it. The order of the calls follows the dependencies: the matching
 * blocks and the coupling matrix name earlier SUSY blocks among their sources. The epsilon block
 * is the one whose source list depends on what the loaded spectrum contains.
 */
#include "PhysicalModel/domain/Helper/BSM/SUSYParametersHelper.h"

#include "Common/Logger.h"
#include "Core/domain/BlockAccessor.h"
#include "Core/domain/BlockSrc.h"
#include "Core/domain/DependentBlock.h"
#include "Core/domain/Parameters.h"
#include "PhysicalModel/domain/Helper/BSM/SusyCouplingMatrixBlock.h"
#include "PhysicalModel/domain/Helper/BSM/SusyEpsilonBlock.h"
#include "PhysicalModel/domain/Helper/BSM/SusyMatchingBlock.h"
#include "PhysicalModel/domain/Helper/BSM/SusyScaleIndependentBlock.h"

#include <string>
#include <vector>

SUSYParameterHelper::SUSYParameterHelper(std::shared_ptr<IBlockComposer> composer_)
    : IWilsonParameterHelper(std::move(composer_)) {}

void SUSYParameterHelper::init(int level, SymbolId<WGroupTag> /*group*/) {
    // One flag covers the whole sequence and is set at its end. If a composition throws, it stays
    // false and the next call starts again from the first block.
    if (initialized) {
        return;
    }
    TOLVARIN_LOG(INFO, "", "Initializing scale independent SUSY parameters");
    init_scale_independent_block(level);
    TOLVARIN_LOG(INFO, "", "Initializing matching SUSY parameters");
    init_matching_block();
    TOLVARIN_LOG(INFO, "", "Initializing epsilon block");
    init_epsilon_block();
    TOLVARIN_LOG(INFO, "", "Done");
    initialized = true;
}

void SUSYParameterHelper::init_scale_independent_block(int /*level*/) {
    // The source lists here must cover what the compute function reads, so a new read there needs
    // its block added here.
    composer->compose_block("WPARAM_SI_BSM",
                            {{ParameterType::SM, {"MASS", "GAUGE", "VCKM"}},
                             {ParameterType::BSM, {"MASS", "HMIX", "STOPMIX", "USQMIX"}}},
                            SusyScaleIndependentBlock::compute);
}

void SUSYParameterHelper::init_matching_block() {
    composer->compose_block("WPARAM_MATCH_BSM",
                            {{ParameterType::SM, {"MASS", "MASS_EW_SCALE"}},
                             {ParameterType::BSM, {"MASS"}},
                             {ParameterType::WILSON, {"WPARAM_MATCH_SM"}}},
                            SusyMatchingBlock::compute);
    // Composed last of the two, since it reads the running quark masses that WPARAM_MATCH_BSM has
    // just been set up to provide.
    composer->compose_block("MATRIX_BSM",
                            {{ParameterType::SM, {"MASS", "VCKM", "GAUGE"}},
                             {ParameterType::BSM, {"UMIX", "VMIX", "USQMIX"}},
                             {ParameterType::WILSON, {"WPARAM_SI_BSM", "WPARAM_MATCH_SM", "WPARAM_MATCH_BSM"}}},
                            SusyCouplingMatrixBlock::compute);
}

void SUSYParameterHelper::init_epsilon_block() {
    const std::shared_ptr<BlockAccessor>& spectrum = Parameters::GetInstance(ParameterType::BSM)->get_accessor();
    const std::string neutralino_mixing = spectrum->contains(BlockName("NMNMIX")) ? "NMNMIX" : "NMIX";
    std::vector<std::string> bsm_sources{"MASS",    "GAUGE",   "HMIX", "MSOFT",           "AD",   "AU",
                                         "SBOTMIX", "STOPMIX", "UMIX", "VMIX", neutralino_mixing, "ALPHA"};
    // A block that is present may still lack its (3,3) element. The compute function tests for
    // that itself and rebuilds the Yukawa coupling from a quark mass.
    for (const char* yukawa : {"YU", "YD"}) {
        if (spectrum->contains(BlockName(yukawa))) {
            bsm_sources.emplace_back(yukawa);
        }
    }
    // The lambda captures the chosen mixing name by value, so it owns the string after this
    // function has returned, and the formula reads the same block that was listed as a source.
    composer->compose_block("EPSILON_SUSY",
                            {{ParameterType::SM, {"MASS", "SMINPUTS"}},
                             {ParameterType::BSM, bsm_sources},
                             {ParameterType::WILSON, {"WPARAM_SI_SM", "WPARAM_MATCH_SM"}}},
                            [neutralino_mixing](const BlockSrc& src, std::shared_ptr<DependentBlock> block) {
                                SusyEpsilonBlock::compute(neutralino_mixing, src, std::move(block));
                            });
}
