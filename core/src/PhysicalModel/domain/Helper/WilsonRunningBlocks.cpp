/*
 * Computes the entries of the running blocks from the entries of their source blocks. In the
 * B-group chain, wparam_run_sm turns four scales into couplings and ratios, eta_pows raises one
 * ratio to tabulated exponents, and u_matrix and v_matrix weight coefficient tables with those
 * powers. The mixing chain starts from the scales again in eta_pows_mixing, and both UM matrices
 * read only its block. Each stage reads what the one before stored, so the order within a chain is
 * fixed. Between calls only the key lists and the per-thread entry pointers of
 * store_evolution_matrix are kept.
 */
#include "PhysicalModel/domain/Helper/WilsonRunningBlocks.h"

#include "Common/Mapper/MassType.h"
#include "Core/domain/BlockSrc.h"
#include "Core/domain/DependentBlock.h"
#include "Core/infrastructure/QCDHelper.h"
#include "PhysicalModel/domain/Helper/BWilsonRunningParameters.h"
#include "PhysicalModel/domain/Helper/MesonMixingRunningParameters.h"
#include "PhysicalModel/domain/Helper/WilsonBlockEntry.h"
#include "PhysicalModel/domain/IBlockComposer.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace wilson_running_blocks {

double real_entry(const BlockSrc& src, const char* block, const LhaID& id) {
    return static_cast<double>(src.get_val(block, id));
}

// The scale is entry {1} of the named block. Both mass arguments are POLE, while eta_pows_mixing
// passes MSBAR as the first, so the couplings of the two chains must not be interchanged.
double alpha_s_at(const BlockSrc& src, const char* scale_block) {
    return QCDHelper::alpha_s(real_entry(src, scale_block, LhaID{1}), MassType::POLE, MassType::POLE);
}

// Entry {2} is the ratio alpha_w / alpha_b written by wparam_run_sm, so that block must be a
// source of every block whose formula calls this.
double eta(const BlockSrc& src) { return real_entry(src, "WPARAM_RUN_SM", LhaID{2}); }

// The powers eta^ai[k] of ETA_POWS {1, k}.
std::array<double, 10> b_group_powers(const BlockSrc& src) {
    std::array<double, 10> e{};
    for (int k = 0; k < 10; ++k) {
        e[k] = real_entry(src, "ETA_POWS", LhaID{1, k});
    }
    return e;
}

using Table = BWilsonRunningParameters::Table;

// At eta = 1 all ten powers are 1 and the result is the plain sum of the coefficients of (i, j).
double lo_term(const Table& m0, int i, int j, const std::array<double, 10>& e) {
    double sum = 0.0;
    for (int k = 0; k < 10; ++k) {
        sum += m0[i][j][k] * e[k];
    }
    return sum;
}

// Here m0 receives the next-to-leading table (m10 or l10), not the leading-order one that lo_term
// takes under the same name, and m1 receives the table that is divided by eta. For eta = 0.5,
// coefficients m1 = 0.1 and m0 = 0.3 weight e[k] with 0.1 / 0.5 + 0.3 = 0.5. Eta must not be zero.
double nlo_term(const Table& m0, const Table& m1, double eta, int i, int j, const std::array<double, 10>& e) {
    double sum = 0.0;
    for (int k = 0; k < 10; ++k) {
        sum += (m1[i][j][k] / eta + m0[i][j][k]) * e[k];
    }
    return sum;
}

// The tables are fixed rather than passed in, since only the standard basis is stored to this
// order. At eta = 0.5 the m21 coefficients count twice and the m22 coefficients four times.
double nnlo_term(double eta, int i, int j, const std::array<double, 10>& e) {
    const Table& m20 = BWilsonRunningParameters::m20;
    const Table& m21 = BWilsonRunningParameters::m21;
    const Table& m22 = BWilsonRunningParameters::m22;
    double sum = 0.0;
    for (int k = 0; k < 10; ++k) {
        sum += (m21[i][j][k] / eta + m20[i][j][k] + m22[i][j][k] / (eta * eta)) * e[k];
    }
    return sum;
}

// The keys {k, i, j} of an evolution matrix in the order they are written:
// {0, i, j} (LO), {1, i, j} (NLO) and, for the standard basis, {2, i, j}
// (NNLO), in this order for each (i, j). Made once: a Monte Carlo point
// writes the three hundred entries of the matrix anew.
const std::vector<LhaID>& evolution_matrix_keys(bool with_nnlo) {
    // Index 0 holds the 200 keys without NNLO, index 1 the 300 keys with it. Initialisation of a
    // function-local static is thread-safe, and the lists are only read afterwards.
    static const std::array<std::vector<LhaID>, 2> keys = [] {
        std::array<std::vector<LhaID>, 2> made;
        for (int nnlo = 0; nnlo < 2; ++nnlo) {
            for (int i = 0; i < 10; ++i) {
                for (int j = 0; j < 10; ++j) {
                    // The order k makes the innermost loop has to match the order in which
                    // store_evolution_matrix fills its values, because keys and values are paired
                    // by position alone. With NNLO, key {1, 0, 2} stands at 3 * 2 + 1 = 7.
                    for (int k = 0; k < (nnlo ? 3 : 2); ++k) made[static_cast<std::size_t>(nnlo)].push_back(LhaID{k, i, j});
                }
            }
        }
        return made;
    }();
    return keys[with_nnlo ? 1 : 0];
}

// Where each entry of an evolution matrix is stored in its block, per basis
// on this thread, found once per layout of the block (a layout revision is
// never the same for two blocks): a recomputation rewrites the same entries,
// and finding each by its key again cost more than computing it.
struct MatrixSlots {
    std::uint64_t layout = 0;
    // Borrowed pointers to parameters that the block owns; they may be used only while the block
    // still has the layout revision stored beside them.
    std::vector<Parameter*> at;
};

void store_evolution_matrix(const BlockSrc& src, std::shared_ptr<DependentBlock> block, const Table& lo,
                            const Table& nlo, const Table& nlo_over_eta, bool with_nnlo) {
    const double eta_value = eta(src);
    const std::array<double, 10> e = b_group_powers(src);
    // Sized for 10 * 10 * 3 entries. Without NNLO only the first 200 are filled, and the loops
    // below stop at keys.size(), so the rest is not read.
    std::array<double, 300> values{};
    std::size_t n = 0;
    for (int i = 0; i < 10; ++i) {
        for (int j = 0; j < 10; ++j) {
            values[n++] = lo_term(lo, i, j, e);
            values[n++] = nlo_term(nlo, nlo_over_eta, eta_value, i, j, e);
            if (with_nnlo) {
                values[n++] = nnlo_term(eta_value, i, j, e);
            }
        }
    }
    const std::vector<LhaID>& keys = evolution_matrix_keys(with_nnlo);
    // One set per thread needs no lock, and one per basis keeps alternating U and V computations
    // from displacing each other's pointers.
    thread_local std::array<MatrixSlots, 2> kept;
    MatrixSlots& slots = kept[with_nnlo ? 1 : 0];
    if (slots.layout == block->layout_revision() && slots.at.size() == keys.size()) {
        for (std::size_t m = 0; m < keys.size(); ++m) {
            block->overwrite_found(*slots.at[m], scalar_t(values[m]), scalar_t(0.0), scalar_t(0.0));
        }
        return;
    }
    // Cleared before anything is written, so that an early return or an exception below cannot
    // leave pointers that a later call would take as valid.
    slots.layout = 0;
    slots.at.clear();
    const WilsonBlockEntry out(block);
    for (std::size_t m = 0; m < keys.size(); ++m) {
        out.store(keys[m], values[m]);
    }
    std::vector<Parameter*> found;
    found.reserve(keys.size());
    // The pointers are looked up only after all the stores, since storing by key may add entries
    // and change the layout.
    for (const LhaID& key : keys) {
        const auto it = block->raw_items().find(key);
        if (it == block->raw_items().end() || !it->second) {
            // The values are already stored at this point; only the shortcut is given up, and the
            // next call writes by key again.
            return;
        }
        found.push_back(it->second.get());
    }
    slots.at = std::move(found);
    slots.layout = block->layout_revision();
}

// The two coupling ratios of the mixing chain with their powers. Without a four-flavour step eta4
// is 1, and so is every F[k].
struct MixingPowers {
    double eta;
    double eta4;
    double E[5];  // eta^ai[k]
    double F[5];  // eta4^bi[k]
};

MixingPowers mixing_powers(const BlockSrc& src) {
    MixingPowers powers{};
    powers.eta = real_entry(src, "ETA_POWS_MIXING", LhaID{0, 1});
    powers.eta4 = real_entry(src, "ETA_POWS_MIXING", LhaID{0, 2});
    for (int k = 0; k < 5; ++k) {
        powers.E[k] = real_entry(src, "ETA_POWS_MIXING", LhaID{1, k});
        powers.F[k] = real_entry(src, "ETA_POWS_MIXING", LhaID{2, k});
    }
    return powers;
}

// The LO and NLO entries of one 2x2 sector of UM_MATRIX_4, starting at s.
void store_four_flavour_sector(const WilsonBlockEntry& out, const MixingPowers& w, int s,
                               const double (&a0)[2][2][4], const double (&a1)[2][2][4],
                               const double (&b)[2][2][4], const double (&c)[2][2][4], bool with_copy) {
    for (int r = s; r <= s + 1; ++r) {
        for (int col = s; col <= s + 1; ++col) {
            // The keys use the absolute indices r and col, the tables the offsets within the
            // sector: for s = 3, r = 4 reads table row 1.
            const int row = r - s;
            const int column = col - s;
            double lo = 0.0;
            double nlo = 0.0;
            for (int p = 0; p < 2; ++p) {
                for (int q = 0; q < 2; ++q) {
                    // Flattens the pair of powers into the last table index: p picks the
                    // four-flavour power, q the five-flavour one. For s = 1, t = 2 means p = 1, q
                    // = 0 and goes with F[2] * E[1].
                    const int t = 2 * p + q;
                    const double powers = w.F[s + p] * w.E[s + q];
                    lo += a0[row][column][t] * powers;
                    nlo += (b[row][column][t] * w.eta4 + a1[row][column][t] + c[row][column][t] * w.eta4 * w.eta) *
                           powers;
                }
            }
            out.store(LhaID{0, r, col}, lo);
            out.store(LhaID{1, r, col}, nlo);
            // The copy sits three rows and columns further on, so the sector at 3 and 4 is
            // repeated at 6 and 7.
            if (with_copy) {
                out.store(LhaID{0, r + 3, col + 3}, lo);
                out.store(LhaID{1, r + 3, col + 3}, nlo);
            }
        }
    }
}

// The LO and NLO entries of one 2x2 sector of UM_MATRIX_5, starting at s.
void store_five_flavour_sector(const WilsonBlockEntry& out, const MixingPowers& w, int s,
                               const double (&a0)[2][2][2], const double (&a1)[2][2][2],
                               const double (&b)[2][2][2], bool with_copy) {
    for (int r = s; r <= s + 1; ++r) {
        for (int col = s; col <= s + 1; ++col) {
            const double* a0_t = a0[r - s][col - s];
            const double* a1_t = a1[r - s][col - s];
            const double* b_t = b[r - s][col - s];
            // Only the two powers of the sector itself enter, E[s] and E[s + 1], so s may be at
            // most 3 with five powers stored.
            const double lo = a0_t[0] * w.E[s] + a0_t[1] * w.E[s + 1];
            const double nlo = (b_t[0] * w.eta + a1_t[0]) * w.E[s] + (b_t[1] * w.eta + a1_t[1]) * w.E[s + 1];
            out.store(LhaID{0, r, col}, lo);
            out.store(LhaID{1, r, col}, nlo);
            if (with_copy) {
                out.store(LhaID{0, r + 3, col + 3}, lo);
                out.store(LhaID{1, r + 3, col + 3}, nlo);
            }
        }
    }
}

// Pair (0, 0) and its copy (5, 5).
void store_diagonal_pair(const WilsonBlockEntry& out, double lo, double nlo) {
    out.store(LhaID{0, 0, 0}, lo);
    out.store(LhaID{0, 5, 5}, lo);
    out.store(LhaID{1, 0, 0}, nlo);
    out.store(LhaID{1, 5, 5}, nlo);
}

}  // namespace wilson_running_blocks

void WilsonRunningBlocks::wparam_run_sm(const BlockSrc& src, std::shared_ptr<DependentBlock> block) {
    using wilson_running_blocks::alpha_s_at;
    const double alpha_w = alpha_s_at(src, "EW_SCALE");
    const double alpha_b = alpha_s_at(src, "B_SCALE");
    const double alpha_d = alpha_s_at(src, "D_SCALE");
    const double alpha_k = alpha_s_at(src, "K_SCALE");
    const WilsonBlockEntry out(std::move(block));
    out.store(LhaID{1}, alpha_b);
    // For alpha_w = 0.12 and alpha_b = 0.20 the entry is 0.6. The coupling grows towards lower
    // scales, so the ratio stays below 1 while the electroweak scale is the higher one.
    out.store(LhaID{2}, alpha_w / alpha_b);
    out.store(LhaID{3}, alpha_b / alpha_d);
    out.store(LhaID{4}, alpha_d / alpha_k);
}

// Row 1 uses the exponents ai, row 2 the exponents ai2; b_group_powers reads back row 1 only, so
// the matrices depend on that row.
void WilsonRunningBlocks::eta_pows(const BlockSrc& src, std::shared_ptr<DependentBlock> block) {
    const double eta = wilson_running_blocks::eta(src);
    const WilsonBlockEntry out(std::move(block));
    for (int k = 0; k < 10; ++k) {
        out.store(LhaID{1, k}, std::pow(eta, BWilsonRunningParameters::ai[k]));
        out.store(LhaID{2, k}, std::pow(eta, BWilsonRunningParameters::ai2[k]));
    }
}

void WilsonRunningBlocks::u_matrix(const BlockSrc& src, std::shared_ptr<DependentBlock> block) {
    wilson_running_blocks::store_evolution_matrix(src, std::move(block), BWilsonRunningParameters::m00,
                                                  BWilsonRunningParameters::m10, BWilsonRunningParameters::m11, true);
}

// Without NNLO the block gets no entries {2, i, j}, unlike U_MATRIX.
void WilsonRunningBlocks::v_matrix(const BlockSrc& src, std::shared_ptr<DependentBlock> block) {
    wilson_running_blocks::store_evolution_matrix(src, std::move(block), BWilsonRunningParameters::l00,
                                                  BWilsonRunningParameters::l10, BWilsonRunningParameters::l11, false);
}

void WilsonRunningBlocks::eta_pows_mixing(const BlockSrc& src, std::shared_ptr<DependentBlock> block) {
    using wilson_running_blocks::real_entry;
    // The bag parameters are MS-bar values of the theory whose flavours are
    // active at their scale, the b quark counted from mu = m_b(m_b) on (the
    // B mesons' at m_b(m_b) itself have five): the coefficients run with
    // five flavours from the matching scale down to the hadronic scale, or
    // to m_b(m_b) and on with four, and stop at the hadronic scale.
    const auto alpha_s = [](double scale) { return QCDHelper::alpha_s(scale, MassType::MSBAR, MassType::POLE); };
    const double mu_w = real_entry(src, "EW_SCALE", LhaID{1});
    const double mu_h = real_entry(src, "B_SCALE", LhaID{1});
    const int flavours = QCDHelper::get_nf(mu_h, MassType::MSBAR, MassType::POLE);
    const double alpha_w = alpha_s(mu_w);
    const double alpha_h = alpha_s(mu_h);
    // The single-step case: the whole running is in eta, and eta4 = 1 leaves every power of it at
    // 1.
    double eta = alpha_w / alpha_h;
    double eta4 = 1.0;
    if (flavours < 5) {
        const double alpha_threshold = alpha_s(QCDHelper::getOrderedMasses(MassType::MSBAR, MassType::POLE).at(4));
        // Splitting at the threshold keeps the product of the ratios: couplings 0.11, 0.22 and
        // 0.33 at the matching scale, threshold and hadronic scale give 0.5 and 0.667, whose
        // product is 0.11 / 0.33.
        eta = alpha_w / alpha_threshold;
        eta4 = alpha_threshold / alpha_h;
    }
    const WilsonBlockEntry out(std::move(block));
    out.store(LhaID{0, 1}, eta);
    out.store(LhaID{0, 2}, eta4);
    out.store(LhaID{0, 3}, alpha_h);
    out.store(LhaID{0, 4}, static_cast<double>(flavours));
    for (int k = 0; k < 5; ++k) {
        out.store(LhaID{1, k}, std::pow(eta, MesonMixingRunningParameters::ai[k]));
        out.store(LhaID{2, k}, std::pow(eta4, MesonMixingRunningParameters::bi[k]));
    }
}

void WilsonRunningBlocks::um_matrix_5(const BlockSrc& src, std::shared_ptr<DependentBlock> block) {
    using namespace wilson_running_blocks;
    using P = MesonMixingRunningParameters;
    const MixingPowers w = mixing_powers(src);
    const WilsonBlockEntry out(std::move(block));
    // The NLO factor vanishes at eta = 1, where there is no running; at eta = 0.5 it is 0.81365.
    store_diagonal_pair(out, w.E[0], (1.6273 - 1.6273 * w.eta) * w.E[0]);
    store_five_flavour_sector(out, w, 1, P::a0_LR_5, P::a1_LR_5, P::b_LR_5, false);
    store_five_flavour_sector(out, w, 3, P::a0_S_5, P::a1_S_5, P::b_S_5, true);
}

void WilsonRunningBlocks::um_matrix_4(const BlockSrc& src, std::shared_ptr<DependentBlock> block) {
    using namespace wilson_running_blocks;
    using P = MesonMixingRunningParameters;
    const MixingPowers w = mixing_powers(src);
    const WilsonBlockEntry out(std::move(block));
    const double lo = w.E[0] * w.F[0];
    // With eta4 = 1 the constants combine to 1.7917 - 0.1644 = 1.6273, so the entry becomes that
    // of um_matrix_5. Changing one constant alone would break this agreement.
    store_diagonal_pair(out, lo, (1.7917 - 0.1644 * w.eta4 - 1.6273 * w.eta * w.eta4) * w.E[0] * w.F[0]);
    store_four_flavour_sector(out, w, 1, P::a0_LR_4, P::a1_LR_4, P::b_LR_4, P::c_LR_4, false);
    store_four_flavour_sector(out, w, 3, P::a0_S_4, P::a1_S_4, P::b_S_4, P::c_S_4, true);
}

// Nothing here checks whether the blocks are composed already; another call replaces them.
// ETA_POWS_MIXING comes first because both matrices name it as their source.
void WilsonRunningBlocks::compose_meson_mixing(IBlockComposer& composer) {
    composer.compose_block("ETA_POWS_MIXING",
                           {{ParameterType::WILSON, {"EW_SCALE", "B_SCALE"}}, {ParameterType::SM, {"QCD", "MASS"}}},
                           eta_pows_mixing);
    composer.compose_block("UM_MATRIX_5", {{ParameterType::WILSON, {"ETA_POWS_MIXING"}}}, um_matrix_5);
    composer.compose_block("UM_MATRIX_4", {{ParameterType::WILSON, {"ETA_POWS_MIXING"}}}, um_matrix_4);
}
