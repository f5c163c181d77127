#include "PhysicalModel/domain/SusyMatching/ScalarMatchingInputs.h"

#include "PhysicalModel/domain/SusyMatching/SusyViewReads.h"

namespace susy_matching {

using namespace susy_reads;

ScalarMatchingInputs ScalarMatchingInputs::read(const ParamSrc& src, int left_quark, int right_quark) {
    ScalarMatchingInputs sp;
    for (int i = 0; i < 2; ++i) sp.chi[i] = si_bsm(src, {13, i});
    for (int k = 0; k < 6; ++k) sp.up[k] = si_bsm(src, {14, k});
    for (int l = 0; l < 3; ++l) sp.snu[l] = si_bsm(src, {16, l});
    for (int r = 0; r < 3; ++r) sp.q[r] = match_bsm(src, {2, r});
    for (int i = 0; i < 2; ++i) {
        sp.U[i] = val(src, ParameterType::BSM, "UMIX", {i + 1, 2});
        sp.V[i] = val(src, ParameterType::BSM, "VMIX", {i + 1, 1});
    }
    for (int k = 0; k < 6; ++k)
        for (int r = 0; r < 3; ++r) {
            sp.Lambda[k][r] = matrix_bsm(src, {1, k, r});
            sp.Gamma[k][r] = matrix_bsm(src, {2, k, r});
        }
    for (int i = 0; i < 2; ++i) {
        for (int k = 0; k < 6; ++k) {
            sp.left[i][k] = matrix_bsm(src, {3, i, k, left_quark});
            sp.right[i][k] = matrix_bsm(src, {4, i, k, right_quark});
        }
        for (int l = 0; l < 3; ++l) {
            sp.nuL[i][l] = matrix_bsm(src, {5, i, l, 1});
            sp.nuR[i][l] = matrix_bsm(src, {6, i, l, 1});
        }
    }
    for (int k = 0; k < 6; ++k)
        for (int i = 0; i < 2; ++i)
            for (int p = 0; p < 3; ++p) {
                sp.Y12[k][i][p] = scalar_t(0.0);
                for (int qq = 0; qq < 3; ++qq) sp.Y12[k][i][p] = sp.Y12[k][i][p] + matrix_bsm(src, {12, k, i, p, qq});
            }
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2; ++j) {
            sp.x_[i][j] = real(pow(sp.chi[i] / sp.chi[j], 2.0));
            sp.ratio_[i][j] = std::abs(sp.chi[i] / sp.chi[j]);
        }
        for (int k = 0; k < 6; ++k) sp.y_[k][i] = real(pow(sp.up[k] / sp.chi[i], 2.0));
        for (int l = 0; l < 3; ++l) sp.z_[l][i] = real(pow(sp.snu[l] / sp.chi[i], 2.0));
    }
    return sp;
}

}  // namespace susy_matching
