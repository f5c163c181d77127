/*
 * Computes the inputs of the two-Higgs-doublet matching and registers the formulas with the
 * composer. init composes WPARAM_SI_BSM and then WPARAM_MATCH_BSM, each with its list of source
 * blocks. The formulas are free functions that hold no state: they read through BlockSrc and write
 * through WilsonBlockEntry. Both also read a block of the Standard-Model helper, WPARAM_SI_SM for
 * the lepton generation and WPARAM_MATCH_SM for the top mass.
 */
#include "PhysicalModel/domain/Helper/BSM/THDMParametersHelper.h"

#include "Core/domain/BlockSrc.h"
#include "Core/domain/DependentBlock.h"
#include "PhysicalModel/domain/Helper/WilsonBlockEntry.h"

#include <complex>

namespace thdm_parameters_helper {

// Entries read in the order of the formula, all inputs before the first
// write; MASS holds the Standard-Model and the Higgs masses alike.
void scale_independent_block(const BlockSrc& src, std::shared_ptr<DependentBlock> block) {
    const scalar_t m_w_value = src.get_val("MASS", LhaID{24});
    const scalar_t m_h = src.get_val("MASS", LhaID{25});
    const double light_higgs_ratio = static_cast<double>(pow(m_h / m_w_value, 2.0));
    const double alpha = static_cast<double>(src.get_val("ALPHA", LhaID()));
    const double m_charged = static_cast<double>(src.get_val("MASS", LhaID{37}));
    // MINPAR entry 3 is tan(beta), so the arctangent gives the angle in radians: an entry of 1
    // gives pi/4, about 0.785. The arctangent is taken in complex arithmetic and its real part
    // kept.
    const double beta = std::atan(static_cast<std::complex<double>>(src.get_val("MINPAR", LhaID{3}))).real();
    const double y_c = static_cast<double>(src.get_val("YU", LhaID{2, 2}));
    const double y_s = static_cast<double>(src.get_val("YD", LhaID{2, 2}));
    // WPARAM_SI_SM stores the generation as a double; cast back to an integer it picks the
    // diagonal element, so 2 reads YE(2,2), the muon coupling.
    const auto generation = static_cast<int>(static_cast<double>(src.get_val("WPARAM_SI_SM", LhaID{2})));
    const double y_lepton = static_cast<double>(src.get_val("YE", LhaID{generation, generation}));
    const double m_w = static_cast<double>(src.get_val("MASS", LhaID{24}));
    const double charged_ratio = (m_charged / m_w) * (m_charged / m_w);
    const double heavy_higgs_ratio = static_cast<double>(pow(src.get_val("MASS", LhaID{35}) / m_w, 2.0));
    const double pseudoscalar_ratio = static_cast<double>(pow(src.get_val("MASS", LhaID{36}) / m_w, 2.0));

    const WilsonBlockEntry out(std::move(block));
    out.store(LhaID{1}, light_higgs_ratio);
    out.store(LhaID{2}, charged_ratio);
    out.store(LhaID{3}, heavy_higgs_ratio);
    out.store(LhaID{4}, pseudoscalar_ratio);
    out.store(LhaID{5}, m_charged);
    out.store(LhaID{6}, beta);
    out.store(LhaID{7}, y_c);
    out.store(LhaID{8}, y_s);
    out.store(LhaID{9}, alpha);
    out.store(LhaID{10}, y_lepton);
    // Ids 101, 102 and 103 hold the diagonal lepton couplings of all three generations, whichever
    // of them entry 10 selects.
    for (int i = 1; i <= 3; ++i) {
        out.store(LhaID{100 + i}, static_cast<double>(src.get_val("YE", LhaID{i, i})));
    }
}

void matching_block(const BlockSrc& src, std::shared_ptr<DependentBlock> block) {
    const scalar_t m_charged = src.get_val("MASS", LhaID{37});
    const scalar_t m_t = src.get_val("WPARAM_MATCH_SM", LhaID{6});
    // For example, m_t = 160 and m_charged = 320 give 0.5 squared, an entry of 0.25.
    const double top_ratio = static_cast<double>(pow(m_t / m_charged, 2.0));
    WilsonBlockEntry(std::move(block)).store(LhaID{1}, top_ratio);
}

}  // namespace thdm_parameters_helper

THDMParameterHelper::THDMParameterHelper(std::shared_ptr<IBlockComposer> composer_)
    : IWilsonParameterHelper(std::move(composer_)) {}

void THDMParameterHelper::init(int lepton, SymbolId<WGroupTag> /*group*/) {
    if (initialized) {
        return;
    }
    init_scale_independent_block(lepton);
    init_matching_block();
    // Set only after both compose calls have returned: if one throws, the next init starts again
    // with the first block.
    initialized = true;
}

void THDMParameterHelper::init_scale_independent_block(int /*lepton*/) {
    composer->compose_block("WPARAM_SI_BSM",
                            {{ParameterType::SM, {"MASS"}},
                             {ParameterType::BSM, {"MASS", "ALPHA", "MINPAR", "YU", "YD", "YE"}},
                             {ParameterType::WILSON, {"WPARAM_SI_SM"}}},
                            thdm_parameters_helper::scale_independent_block);
}

void THDMParameterHelper::init_matching_block() {
    composer->compose_block("WPARAM_MATCH_BSM",
                            {{ParameterType::SM, {"MASS"}}, {ParameterType::WILSON, {"WPARAM_MATCH_SM"}}},
                            thdm_parameters_helper::matching_block);
}
