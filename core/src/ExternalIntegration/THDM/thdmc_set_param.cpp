/*
 * Turns plain arrays into one two-Higgs-doublet model and flattens its masses, theory checks and
 * widths back into an array. Standard-Model inputs go in first, then the potential, then the
 * Yukawa type, and results are read only from the finished model.
 */
#include "ExternalIntegration/THDM/thdmc_set_param.h"

#include <algorithm>
#include <cmath>

#include "ExternalIntegration/THDM/DecayTable.h"
#include "ExternalIntegration/THDM/THDM.h"

extern "C" int thdmc_set_param(int basis, double* sm_inputs, double* params, double* results, int write_file) {
    using tolvarin::thdm::DecayTable;
    using tolvarin::thdm::SM;
    using tolvarin::thdm::THDM;

    if (results == nullptr) return -1;
    // Cleared before any refusal, so a caller that gets -1 for a bad basis reads zeros, not stale
    // values.
    std::fill(results, results + 15, 0.0);
    if (sm_inputs == nullptr || params == nullptr) return -1;

    THDM model;
    SM sm = model.get_SM();
    sm.set_alpha(1.0 / sm_inputs[0]);
    sm.set_GF(sm_inputs[1]);
    sm.set_alpha_s(sm_inputs[2]);
    sm.set_MZ(sm_inputs[3]);
    sm.set_qmass_msbar(5, sm_inputs[4]);
    sm.set_qmass_pole(6, sm_inputs[5]);
    model.set_SM(sm);

    const double* p = params;
    bool ok = false;
    switch (basis) {
        case 1: ok = model.set_param_gen(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]); break;
        case 2: ok = model.set_param_phys(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]); break;
        // Both hybrid layouts keep tan(beta) in p[3], but the setters take it last.
        case 3: ok = model.set_param_hybrid_sba(p[0], p[1], p[2], p[4], p[5], p[6], p[3]); break;
        case 4: ok = model.set_param_hybrid(p[0], p[1], p[2], p[4], p[5], p[6], p[3]); break;
        default: break;
    }
    if (!ok) return -1;
    // Truncation drops the fraction, so 2.9 selects type 2.
    model.set_yukawas_type(static_cast<int>(std::trunc(p[9])));

    double mh, mH, mA, mHp, sba, l6, l7, m12_2, tb;
    model.get_param_phys(mh, mH, mA, mHp, sba, l6, l7, m12_2, tb);
    const bool perturbative = model.check_perturbativity(4.0 * M_PI);
    const bool unitary = model.check_unitarity(16.0 * M_PI);
    const bool stable = model.check_stability();
    DecayTable table(model);

    results[0] = mh;
    results[1] = mH;
    results[2] = mA;
    // alpha = beta - asin(sba); tb = 1 and sba = 1 give pi/4 - pi/2 = -pi/4.
    results[3] = std::atan(tb) - std::asin(sba);
    results[4] = tb;
    results[5] = model.get_yukawas_type();
    results[6] = stable ? 1.0 : 0.0;
    results[7] = perturbative ? 1.0 : 0.0;
    results[8] = unitary ? 1.0 : 0.0;
    for (int h = 1; h <= 3; ++h) results[9 + h] = table.get_gammatot_h(h);

    if (write_file != 0) model.write_LesHouches("2HDMC.out", true, false, true, nullptr);
    // A negative mass marks a negative squared mass; results stay filled despite the -1.
    return (mh < 0 || mH < 0 || mA < 0 || mHp < 0) ? -1 : 0;
}
