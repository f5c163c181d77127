/*
 * Walks a fixed table of mass entries in order and stops at the first one present in the MASS
 * block whose value is unusable. The table also decides, per state, whether 0 passes, so covering
 * another particle takes only a new row.
 */
#include "Core/domain/SusySpectrumCheck.h"

#include "Common/Logger.h"
#include "Common/StringUtils.h"
#include "Core/domain/BlockAccessor.h"

#include <cmath>
#include <stdexcept>

namespace susy_spectrum_check {

struct SpectrumMass {
    long pdg;
    const char* particle;
    // Selects both the zero test and the wording of the error, so the two stay in agreement.
    bool zero_means_absent;
};

// PDG codes of SLHA's MASS block, in its order.
constexpr SpectrumMass kSpectrumMasses[] = {
    {25, "h0", false},          {35, "H0", false},           {36, "A0", false},          {37, "H+", false},
    {45, "H3 (singlet)", true}, {46, "A2 (singlet)", true},  {1000001, "~d_L", false},   {2000001, "~d_R", false},
    {1000002, "~u_L", false},   {2000002, "~u_R", false},    {1000003, "~s_L", false},   {2000003, "~s_R", false},
    {1000004, "~c_L", false},   {2000004, "~c_R", false},    {1000005, "~b_1", false},   {2000005, "~b_2", false},
    {1000006, "~t_1", false},   {2000006, "~t_2", false},    {1000012, "~nu_eL", false}, {1000014, "~nu_muL", false},
    {1000016, "~nu_tauL", false}, {1000021, "~g", false},    {1000022, "~chi_10", false}, {1000023, "~chi_20", false},
    {1000025, "~chi_30", false}, {1000035, "~chi_40", false}, {1000045, "~chi_50", true}, {1000024, "~chi_1+", false},
    {1000037, "~chi_2+", false},
};

}  // namespace susy_spectrum_check

void SusySpectrumCheck::check_masses(const BlockAccessor& spectrum, const std::string& file) {
    for (const susy_spectrum_check::SpectrumMass& mass : susy_spectrum_check::kSpectrumMasses) {
        const LhaID id{mass.pdg};
        if (!spectrum.has_param(std::string_view("MASS"), id)) {
            continue;
        }
        // Only the real part is tested; an imaginary part would go unnoticed here.
        const double value = spectrum.getValue(std::string_view("MASS"), id).real();
        // The finiteness test is needed because NaN != 0.0 is true. For 1000021, -500 passes and 0
        // fails, while 0 passes for 45.
        const bool usable = std::isfinite(value) && (value != 0.0 || mass.zero_means_absent);
        if (usable) {
            continue;
        }
        // With 25 and 1000021 both zero, the message names 25, the earlier row.
        TOLVARIN_FAIL(std::invalid_argument, "ValueError",
                      "MASS " + std::to_string(mass.pdg) + " (" + mass.particle + " mass) = " + shortest_real(value) +
                          " from \"" + file + "\": the SUSY matching needs " +
                          (mass.zero_means_absent ? "a finite mass in GeV (0 for a state that is absent)."
                                                  : "a finite mass in GeV other than 0."));
    }
}
