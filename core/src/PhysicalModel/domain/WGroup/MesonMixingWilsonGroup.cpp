/*
 * Evolves the Delta F = 2 coefficients from the matching scale to the hadronic scale. The running
 * function chooses the matrix for the active flavours, changes each octet of coefficients to the
 * BMU basis, applies the evolution there and changes back. The evolution matrix is assembled once
 * per call and shared by the flavour pairs.
 */
#include "PhysicalModel/domain/WGroup/MesonMixingWilsonGroup.h"

#include "Common/Logger.h"
#include "Common/Mapper/GroupMapper.h"
#include "Common/Mapper/MassType.h"
#include "Common/Mapper/WCoefMapper.h"
#include "Core/domain/Block.h"
#include "Core/domain/Parameter.h"
#include "Core/infrastructure/QCDHelper.h"
#include "PhysicalModel/domain/Helper/MesonMixingRunningParameters.h"
#include "PhysicalModel/domain/Helper/WilsonRunningBlocks.h"
#include "PhysicalModel/domain/IBlockComposer.h"

#include <array>
#include <numbers>
#include <stdexcept>
#include <string>

namespace meson_mixing_wilson_group {

using Vector = std::array<scalar_t, 8>;

// Matrices are stored row by row: entry (i, j) is at 8 * i + j, so (1, 2) is element 10.
Vector times(const double (&matrix)[64], const Vector& x) {
    Vector y{};
    for (int i = 0; i < 8; ++i) {
        scalar_t sum(0.0, 0.0);
        for (int j = 0; j < 8; ++j) {
            sum += matrix[8 * i + j] * x[j];
        }
        y[i] = sum;
    }
    return y;
}

// The real value of entry {k, i, j}; 0 when the block lacks it.
double entry_or_zero(const Block::Items& matrix, int k, int i, int j) {
    const auto it = matrix.find(LhaID{k, i, j});
    // An entry that exists but holds no parameter counts as zero as well.
    if (it == matrix.end() || !it->second) {
        return 0.0;
    }
    return static_cast<double>(it->second->get_val());
}

}  // namespace meson_mixing_wilson_group

MesonMixingCoefficientGroup::MesonMixingCoefficientGroup(WilsonGroupAdapterConfig config)
    : CoefficientGroupClass<MesonMixingCoefficientGroup>(std::move(config)) {
    name = group_mapping().at(WGroup::MESON_MIXING);
}

void MesonMixingCoefficientGroup::init_running_parameter_blocks() {
    TOLVARIN_LOG(DEBUG, "", "Init running matrices blocks of Meson Mixing Coefficient group");
    WilsonRunningBlocks::compose_meson_mixing(*config.composer);
}

CoefficientGroupSources::Values MesonMixingCoefficientGroup::base_1_LO_calculation(const MatchedValues& matched,
                                                                                   const BlockSrc& blocks) {
    using namespace meson_mixing_wilson_group;
    using P = MesonMixingRunningParameters;
    // Used only in the error text; the calculation takes the scale's effect from ETA_POWS_MIXING
    // and the matrix.
    const double mu_h = static_cast<double>(blocks.get_val("B_SCALE", 1));
    const int flavours = static_cast<int>(static_cast<double>(blocks.get_val("ETA_POWS_MIXING", LhaID{0, 4})));
    if (flavours < 4) {
        throw std::invalid_argument("The Delta F = 2 coefficients run with five or four active flavours: B_SCALE " +
                                    std::to_string(mu_h) + " GeV has " + std::to_string(flavours) +
                                    ", below the charm threshold.");
    }
    const char* matrix_name = flavours == 4 ? "UM_MATRIX_4" : "UM_MATRIX_5";

    const std::vector<WCoef> members = WCoefMapper::meson_mixing_group();
    // The member list is read as consecutive runs of eight, one per flavour pair, so its order
    // must match the rows of the basis matrices.
    const std::size_t pairs = members.size() / 8;
    std::vector<SymbolId<WCoefTag>> ids(members.size());
    std::vector<Vector> bmu(pairs);
    for (std::size_t p = 0; p < pairs; ++p) {
        Vector x{};
        for (std::size_t k = 0; k < 8; ++k) {
            const auto& lo = matched.at(QCDOrder::LO);
            ids[8 * p + k] = SymbolId<WCoefTag>(wcoef_mapping().at(members[8 * p + k]));
            // Both lookups use at(), so a missing LO set or a missing member throws
            // std::out_of_range instead of counting as zero.
            x[k] = lo.at(ids[8 * p + k]);
        }
        bmu[p] = times(P::SUSY_to_BMU, x);
    }

    // The NLO part of either matrix goes with the coupling of the scale it
    // ends at.
    const double a = static_cast<double>(blocks.get_val("ETA_POWS_MIXING", LhaID{0, 3})) / (4.0 * std::numbers::pi);
    const std::shared_ptr<Block>& matrix_block = blocks.raw().at(matrix_name);
    if (!matrix_block) {
        throw std::invalid_argument("Source Block '" + std::string(matrix_name) + "' holds no block.");
    }
    // Brought up to date once, read entry by entry.
    const Block::Items& matrix = matrix_block->getItems();
    double u[64];
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            u[8 * i + j] = entry_or_zero(matrix, 0, i, j) + a * entry_or_zero(matrix, 1, i, j);
        }
    }

    Values out;
    for (std::size_t p = 0; p < pairs; ++p) {
        // Read from the inside out: evolve in the BMU basis first, then return to the SUSY basis
        // in which the matched values came. Swapping the two would apply the evolution to the
        // wrong operators.
        const Vector run = times(P::BMU_to_SUSY, times(u, bmu[p]));
        for (std::size_t k = 0; k < 8; ++k) {
            out[ids[8 * p + k]] = run[k];
        }
    }
    return out;
}
