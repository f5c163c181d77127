/*
 * Gathers the masses and couplings of one quark pair and lepton from the view and evaluates the
 * loop functions of their mass ratios. reads_for() supplies a per-thread list of entries, read()
 * copies the values through stored positions and then forms the squared ratios, and loop_values()
 * turns those into loop functions, so it needs an object that read() has filled. The loop values
 * are kept per thread and computed again when a ratio changes.
 */
#include "PhysicalModel/domain/SusyMatching/ScalarMatchingInputs.h"

#include "PhysicalModel/domain/LoopFunctions/SusyLoopFunctions.h"
#include "PhysicalModel/domain/SusyMatching/KeptLoopValues.h"
#include "PhysicalModel/domain/SusyMatching/ViewEntries.h"

#include <algorithm>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

namespace susy_matching {

namespace {

// Every entry read() reads for one pair of quark indices and one lepton, in
// the order it reads them, as places among the values of one ViewEntries:
// each is found in the view once per view and thread. The pairs and leptons
// read different couplings, and a view need not hold those of the others.
struct ScalarInputReads {
    // The index arrays hold positions that entries.add() returned, so they are meaningful for this
    // object's list alone.
    ViewEntries entries;
    std::array<std::size_t, 2> chi, U, V;
    std::array<std::size_t, 6> up;
    std::array<std::size_t, 3> snu, q;
    std::array<std::array<std::size_t, 3>, 6> Lambda, Gamma;
    std::array<std::array<std::size_t, 6>, 2> left, right;
    std::array<std::array<std::size_t, 3>, 2> nuL, nuR;
    // All four indices are listed here, 6 * 2 * 3 * 3 = 108 entries; read() sums over the last
    // one.
    std::array<std::array<std::array<std::array<std::size_t, 3>, 3>, 2>, 6> Y12;

    // Here the lepton is the generation 0 to 2, not the selector 31 to 33. The quark indices go
    // unchanged into the last place of the coupling entries.
    ScalarInputReads(long left_quark, long right_quark, long lepton) {
        auto add = [this](ParameterType type, const char* block, LhaID id) {
            return entries.add(ParamId(type, BlockName(block), id));
        };
        auto wilson = [&](const char* block, LhaID id) { return add(ParameterType::WILSON, block, std::move(id)); };
        for (long i = 0; i < 2; ++i) chi[i] = wilson("WPARAM_SI_BSM", {13, i});
        for (long k = 0; k < 6; ++k) up[k] = wilson("WPARAM_SI_BSM", {14, k});
        for (long l = 0; l < 3; ++l) snu[l] = wilson("WPARAM_SI_BSM", {16, l});
        for (long r = 0; r < 3; ++r) q[r] = wilson("WPARAM_MATCH_BSM", {2, r});
        for (long i = 0; i < 2; ++i) {
            // The mixing blocks count from 1, the Wilson blocks from 0. U takes the second column
            // and V the first.
            U[i] = add(ParameterType::BSM, "UMIX", {i + 1, 2});
            V[i] = add(ParameterType::BSM, "VMIX", {i + 1, 1});
        }
        for (long k = 0; k < 6; ++k)
            for (long r = 0; r < 3; ++r) {
                Lambda[k][r] = wilson("MATRIX_BSM", {1, k, r});
                Gamma[k][r] = wilson("MATRIX_BSM", {2, k, r});
            }
        for (long i = 0; i < 2; ++i) {
            for (long k = 0; k < 6; ++k) {
                left[i][k] = wilson("MATRIX_BSM", {3, i, k, left_quark});
                right[i][k] = wilson("MATRIX_BSM", {4, i, k, right_quark});
            }
            for (long l = 0; l < 3; ++l) {
                nuL[i][l] = wilson("MATRIX_BSM", {5, i, l, lepton});
                nuR[i][l] = wilson("MATRIX_BSM", {6, i, l, lepton});
            }
        }
        for (long k = 0; k < 6; ++k)
            for (long i = 0; i < 2; ++i)
                for (long p = 0; p < 3; ++p)
                    for (long qq = 0; qq < 3; ++qq) Y12[k][i][p][qq] = wilson("MATRIX_BSM", {12, k, i, p, qq});
    }
};

// Both checks come before the slot is computed, since an invalid index would fall outside the
// array or onto another combination's slot.
ScalarInputReads& reads_for(int left_quark, int right_quark, int lepton) {
    if (left_quark < 1 || left_quark > 2 || right_quark < 1 || right_quark > 2)
        throw std::out_of_range("ScalarMatchingInputs: quark index out of range");
    if (lepton < 31 || lepton > 33)
        throw std::invalid_argument("ScalarMatchingInputs: lepton selector " + std::to_string(lepton) +
                                " is none of 31 (e), 32 (mu), 33 (tau)");
    const int generation = lepton - 31;
    thread_local std::array<std::unique_ptr<ScalarInputReads>, 12> made;
    // Left 2, right 1 and lepton 32 give 3 * (2 * 1 + 0) + 1 = 7; the largest slot is 3 * 3 + 2 =
    // 11. A list is built on first use and stays for the life of the thread, so the returned
    // reference remains valid there.
    std::unique_ptr<ScalarInputReads>& reads = made[3 * (2 * (left_quark - 1) + (right_quark - 1)) + generation];
    if (!reads) reads = std::make_unique<ScalarInputReads>(left_quark, right_quark, generation);
    return *reads;
}

}  // namespace

ScalarMatchingInputs ScalarMatchingInputs::read(const ParamSrc& src, int left_quark, int right_quark, int lepton) {
    ScalarInputReads& at = reads_for(left_quark, right_quark, lepton);
    const std::span<const scalar_t> value = at.entries.read(src);
    ScalarMatchingInputs sp;
    for (int i = 0; i < 2; ++i) sp.chi[i] = value[at.chi[i]];
    for (int k = 0; k < 6; ++k) sp.up[k] = value[at.up[k]];
    for (int l = 0; l < 3; ++l) sp.snu[l] = value[at.snu[l]];
    for (int r = 0; r < 3; ++r) sp.q[r] = value[at.q[r]];
    for (int i = 0; i < 2; ++i) {
        sp.U[i] = value[at.U[i]];
        sp.V[i] = value[at.V[i]];
    }
    for (int k = 0; k < 6; ++k)
        for (int r = 0; r < 3; ++r) {
            sp.Lambda[k][r] = value[at.Lambda[k][r]];
            sp.Gamma[k][r] = value[at.Gamma[k][r]];
        }
    for (int i = 0; i < 2; ++i) {
        for (int k = 0; k < 6; ++k) {
            sp.left[i][k] = value[at.left[i][k]];
            sp.right[i][k] = value[at.right[i][k]];
        }
        for (int l = 0; l < 3; ++l) {
            sp.nuL[i][l] = value[at.nuL[i][l]];
            sp.nuR[i][l] = value[at.nuR[i][l]];
        }
    }
    for (int k = 0; k < 6; ++k)
        for (int i = 0; i < 2; ++i)
            for (int p = 0; p < 3; ++p) {
                // Starts from 0 because the last index is summed here, which leaves three indices
                // for the callers.
                sp.Y12[k][i][p] = scalar_t(0.0);
                for (int qq = 0; qq < 3; ++qq) sp.Y12[k][i][p] = sp.Y12[k][i][p] + value[at.Y12[k][i][p][qq]];
            }
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            // Masses of 200 and -400 give x_[0][1] = 0.25 and ratio_[0][1] = 0.5: the sign is lost
            // in both. The diagonal is 1.
            sp.x_[i][j] = real(pow(sp.chi[i] / sp.chi[j], 2.0));
            sp.ratio_[i][j] = std::abs(sp.chi[i] / sp.chi[j]);
        }
        // The chargino is the second index and the denominator: an up-type mass of 800 over 400
        // gives 4.
        for (int k = 0; k < 6; ++k) sp.y_[k][i] = real(pow(sp.up[k] / sp.chi[i], 2.0));
        for (int l = 0; l < 3; ++l) sp.z_[l][i] = real(pow(sp.snu[l] / sp.chi[i], 2.0));
    }
    return sp;
}

ScalarLoopValues ScalarMatchingInputs::loop_values() const {
    // x, y and z are every argument of the loop functions below.
    std::array<double, 22> ratios;
    // x_ has 4 values, y_ 12 and z_ 6, which fill the 22 places exactly. A change of shape must
    // change the size too, or the copies overrun the array or leave part of the key unset.
    auto out = ratios.begin();
    for (const auto& row : x_) out = std::copy(row.begin(), row.end(), out);
    for (const auto& row : y_) out = std::copy(row.begin(), row.end(), out);
    for (const auto& row : z_) out = std::copy(row.begin(), row.end(), out);
    // Shared by all objects of the thread. The ratios do not depend on the quark pair or the
    // lepton, so calls for different ones reuse the same values.
    thread_local LoopValueStore<ScalarLoopValues> kept("the scalar SUSY loop values");
    // The lambda reads the members instead of the span, so a new loop argument must also go into
    // ratios or stale values would be returned. The caller gets a copy, which outlasts the store's
    // next call.
    return kept.get(ratios, [this](std::span<const double>) {
        ScalarLoopValues F;
        // b is the chargino in the denominator of each argument, and a the one in the numerator of
        // x. One pass makes 276 evaluations, 144 of them for f50 and f60.
        for (int b = 0; b < 2; ++b) {
            for (int a = 0; a < 2; ++a)
                for (int k = 0; k < 6; ++k) {
                    const double x = x_[a][b], y = y_[k][b];
                    F.f30[a][b][k] = f30(x, y);
                    F.f40[a][b][k] = f40(x, y);
                    for (int l = 0; l < 3; ++l) {
                        F.f50[a][b][k][l] = f50(x, y, z_[l][b]);
                        F.f60[a][b][k][l] = f60(x, y, z_[l][b]);
                    }
                }
            for (int k = 0; k < 6; ++k) {
                F.f80[b][k] = f80(y_[k][b]);
                for (int kp = 0; kp < 6; ++kp) F.f30_squarks[b][k][kp] = f30(y_[k][b], y_[kp][b]);
            }
        }
        return F;
    });
}

}  // namespace susy_matching
