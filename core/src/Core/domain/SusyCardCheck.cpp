/*
 * Tests a SUSY spectrum for values that the matching cannot use, and lists the inputs it lacks.
 * check_parameters and check_masses stop at the first bad value with std::invalid_argument and
 * pass over what is absent, while missing_inputs looks only at presence and returns its findings
 * as text. The constant tables drive the loops, and check_masses and missing_inputs share the one
 * of masses, so a state added there changes both. The functions keep no state between calls.
 */
#include "Core/domain/SusyCardCheck.h"

#include "Common/Logger.h"
#include "Common/StringUtils.h"
#include "Core/domain/Block.h"
#include "Core/domain/BlockAccessor.h"
#include "Core/domain/Parameter.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <map>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace susy_card_check {

struct SpectrumMass {
    long pdg;
    const char* particle;
    // Set for states that a spectrum may lack: check_masses then accepts 0, and missing_inputs
    // does not report the entry when it is not there.
    bool zero_means_absent;
    bool signed_fermion;  // SLHA's sign as a phase: a gluino, neutralino or chargino
};

// PDG codes of SLHA's MASS block, in its order.
constexpr SpectrumMass kSpectrumMasses[] = {
    {25, "h0", false, false},           {35, "H0", false, false},           {36, "A0", false, false},
    {37, "H+", false, false},           {45, "H3 (singlet)", true, false},  {46, "A2 (singlet)", true, false},
    {1000001, "~d_L", false, false},    {2000001, "~d_R", false, false},    {1000002, "~u_L", false, false},
    {2000002, "~u_R", false, false},    {1000003, "~s_L", false, false},    {2000003, "~s_R", false, false},
    {1000004, "~c_L", false, false},    {2000004, "~c_R", false, false},    {1000005, "~b_1", false, false},
    {2000005, "~b_2", false, false},    {1000006, "~t_1", false, false},    {2000006, "~t_2", false, false},
    {1000012, "~nu_eL", false, false},  {1000014, "~nu_muL", false, false}, {1000016, "~nu_tauL", false, false},
    {1000021, "~g", false, true},       {1000022, "~chi_10", false, true},  {1000023, "~chi_20", false, true},
    {1000025, "~chi_30", false, true},  {1000035, "~chi_40", false, true},  {1000045, "~chi_50", true, true},
    {1000024, "~chi_1+", false, true},  {1000037, "~chi_2+", false, true},
};

std::string from_file(const std::string& file) { return " from \"" + file + "\""; }

// The callers have no return after this call and would carry on with the bad value, so it must
// never come back.
[[noreturn]] void refuse(const std::string& message) { TOLVARIN_FAIL(std::invalid_argument, "ValueError", message); }

// Gives the real part only. An absent entry comes back empty rather than as 0, which lets a caller
// tell "not given" from a zero that it has to refuse.
std::optional<double> entry(const BlockAccessor& spectrum, const char* block, const LhaID& id) {
    if (!spectrum.has_param(std::string_view(block), id)) {
        return std::nullopt;
    }
    return spectrum.getValue(std::string_view(block), id).real();
}

struct MixingMatrix {
    const char* block;
    const char* meaning;
    bool zero_switches_off;  // a chargino matrix of zeros switches its loops off
};

constexpr MixingMatrix kMixingMatrices[] = {
    {"STOPMIX", "stop mixing", false}, {"SBOTMIX", "sbottom mixing", false}, {"STAUMIX", "stau mixing", false},
    {"UMIX", "chargino mixing U", true}, {"VMIX", "chargino mixing V", true}, {"NMIX", "neutralino mixing", false},
};

// How far from unitary a matrix printed with a few digits may be.
constexpr double kUnitarityTolerance = 1e-2;

// Collects the block's two-index entries, then tests that the rows are orthonormal. Values that
// are not finite are refused during the collection, even when the matrix turns out to be
// incomplete.
void check_mixing(const BlockAccessor& spectrum, const MixingMatrix& mixing, const std::string& file) {
    if (!spectrum.contains(mixing.block)) {
        return;
    }
    const std::shared_ptr<Block>& block = spectrum.at(mixing.block);
    if (!block) {
        return;
    }
    std::map<std::pair<std::int64_t, std::int64_t>, std::complex<double>> entries;
    std::int64_t size = 0;
    for (const auto& [id, parameter] : block->raw_items()) {
        if (!parameter || id.size() != 2) {
            continue;
        }
        const std::complex<double> value = parameter->get_val();
        const std::int64_t row = id.parts()[0], column = id.parts()[1];
        if (!std::isfinite(value.real()) || !std::isfinite(value.imag())) {
            refuse(std::string(mixing.block) + " " + std::to_string(row) + " " + std::to_string(column) + " (" +
                   mixing.meaning + ") = " + shortest_real(value.real()) + from_file(file) +
                   ": a mixing matrix entry must be a finite number.");
        }
        entries[{row, column}] = value;
        // The largest index seen, of row or column, is taken as the dimension, so the test below
        // asks for a full square counted from 1. Three entries of a 2x2 matrix give size 2 and 3
        // != 4, and the unitarity test is skipped.
        size = std::max({size, row, column});
    }
    if (entries.empty() || static_cast<std::int64_t>(entries.size()) != size * size) {
        return;  // an incomplete matrix fails where the matching reads it
    }
    bool all_zero = true;
    for (const auto& [key, value] : entries) {
        all_zero = all_zero && value == 0.0;
    }
    // A zero matrix without this flag goes on to the loop below, where its first row has norm 0
    // and is refused.
    if (all_zero && mixing.zero_switches_off) {
        TOLVARIN_LOG(WARN, "", mixing.block, "from", file, "is zero: the chargino couplings it gives vanish, which "
                     "switches the chargino loops of the SUSY matching off.");
        return;
    }
    // Rows of a unitary matrix are orthonormal: sum_k M_ik conj(M_jk) = delta_ij.
    for (std::int64_t i = 1; i <= size; ++i) {
        // Starting at j = i is enough: the product of rows j and i is the complex conjugate of
        // that of rows i and j. The case j = i tests the norm of the row.
        for (std::int64_t j = i; j <= size; ++j) {
            std::complex<double> product = 0.0;
            for (std::int64_t k = 1; k <= size; ++k) {
                product += entries[{i, k}] * std::conj(entries[{j, k}]);
            }
            const double expected = i == j ? 1.0 : 0.0;
            // The tolerance applies to the squared norm, not to the norm. The row (0.80, 0.605)
            // gives 0.640 + 0.366 = 1.006 and passes; (0.80, 0.61) gives 1.0121 and is refused,
            // with a reported norm of about 1.006.
            if (std::abs(product - expected) <= kUnitarityTolerance) {
                continue;
            }
            refuse(std::string(mixing.block) + " (" + mixing.meaning + ")" + from_file(file) + " is not unitary: " +
                   (i == j ? "row " + std::to_string(i) + " has norm " + shortest_real(std::sqrt(std::abs(product)))
                           : "rows " + std::to_string(i) + " and " + std::to_string(j) +
                                 " have the scalar product " + shortest_real(std::abs(product))) +
                   ", where the rows of a mixing matrix are orthonormal.");
        }
    }
}

// The left-right mass term of a third-generation sfermion pair that its two
// masses and its 2x2 mixing matrix give, M^2_LR = O11 O12 m1^2 + O21 O22 m2^2
// (m_t X_t for the stops), against the heavier mass: as a trilinear coupling
// of the Higgs doublet, M^2_LR/v, it must stay below 4 pi times that mass for
// the one-loop matching to hold, and the chargino loops grow with it (a 1e12
// GeV stop with the mixing of a 400 GeV one gave BR(Bs -> mu mu) = 1e23).
struct SfermionPair {
    const char* mixing;
    const char* name;
    long light, heavy;  // PDG codes of MASS
};

constexpr SfermionPair kSfermionPairs[] = {{"STOPMIX", "stop", 1000006, 2000006},
                                           {"SBOTMIX", "sbottom", 1000005, 2000005}};

// Needs both masses and all four matrix elements, and returns without a verdict if one is absent.
// SMINPUTS 2 is optional, since v has a default.
void check_left_right_mixing(const BlockAccessor& spectrum, const SfermionPair& pair, const std::string& file) {
    const std::optional<double> g_fermi = entry(spectrum, "SMINPUTS", LhaID{2});
    const std::optional<double> m1 = entry(spectrum, "MASS", LhaID{pair.light});
    const std::optional<double> m2 = entry(spectrum, "MASS", LhaID{pair.heavy});
    // Indices here count from 0 and those of the block from 1: o[0][1] is entry (1, 2).
    std::optional<double> o[2][2];
    for (long i = 0; i < 2; ++i)
        for (long j = 0; j < 2; ++j) o[i][j] = entry(spectrum, pair.mixing, LhaID{i + 1, j + 1});
    if (!m1 || !m2 || !o[0][0] || !o[0][1] || !o[1][0] || !o[1][1]) {
        return;
    }
    // G_F = 1.1663788e-5 GeV^-2 (PDG 2024) where the card gives none.
    const double v = 1.0 / std::sqrt(std::sqrt(2.0) * (g_fermi && *g_fermi > 0.0 ? *g_fermi : 1.1663788e-5));
    // In a real unitary 2x2 matrix the two products have opposite signs, so equal masses cancel
    // and the term grows with their splitting. With products 0.5 and -0.5, masses of 400 and 800
    // GeV give -240000 GeV^2, and a coupling of about 975 GeV against a limit of about 10053. With
    // 10000 GeV for the second mass the coupling is about 202700 GeV against 125700, and the card
    // is refused.
    const double left_right = *o[0][0] * *o[0][1] * *m1 * *m1 + *o[1][0] * *o[1][1] * *m2 * *m2;
    // The heavier mass is chosen by value, since nothing here makes the card list the pair in
    // order of mass.
    const double heavier = std::max(std::abs(*m1), std::abs(*m2));
    const double coupling = std::abs(left_right) / v;
    // Written as a negation so that NaN returns here too; check_masses is what refuses a mass that
    // is not finite. Two zero masses give 0 > 0 and also return, so the division by the heavier
    // mass below never has a zero divisor.
    if (!(coupling > 4.0 * std::numbers::pi * heavier)) {
        return;
    }
    refuse("MASS " + std::to_string(pair.light) + " = " + shortest_real(*m1) + ", MASS " + std::to_string(pair.heavy) +
           " = " + shortest_real(*m2) + " and " + pair.mixing + from_file(file) + " give the left-right " + pair.name +
           " mass term O11 O12 m1^2 + O21 O22 m2^2 = " + shortest_real(left_right) +
           " GeV^2: its Higgs coupling M^2_LR/v = " + shortest_real(coupling) + " GeV is " +
           shortest_real(coupling / heavier) + " times the heavier " + pair.name +
           " mass, beyond 4 pi, where the one-loop SUSY matching fails. A spectrum's mixing angle falls as "
           "M^2_LR/(m1^2 - m2^2): a heavy " + pair.name + " mixes little.");
}

}  // namespace susy_card_check

void SusyCardCheck::check_parameters(const BlockAccessor& spectrum, const std::string& file) {
    using namespace susy_card_check;
    // Tan beta can stand in either block, and each value present is tested by itself; the two are
    // not compared. The negated condition also catches NaN.
    for (const auto& [block, id] : {std::pair<const char*, long>{"MINPAR", 3}, {"HMIX", 2}}) {
        const std::optional<double> tan_beta = entry(spectrum, block, LhaID{id});
        if (tan_beta && !(std::isfinite(*tan_beta) && *tan_beta > 0.0)) {
            refuse(std::string(block) + " " + std::to_string(id) + " (tan beta) = " + shortest_real(*tan_beta) +
                   from_file(file) + ": tan beta must be a finite positive number.");
        }
    }
    if (const std::optional<double> mu = entry(spectrum, "HMIX", LhaID{1});
        mu && !(std::isfinite(*mu) && *mu != 0.0)) {
        // Either sign of mu is accepted; only 0, NaN and the infinities end here.
        refuse("HMIX 1 (mu) = " + shortest_real(*mu) + from_file(file) +
               ": the higgsino mass mu must be a finite number other than 0 (the chargino and epsilon terms divide "
               "by it).");
    }
    if (spectrum.contains("ALPHA") && spectrum.at("ALPHA")) {
        // The block is walked instead of looked up by id, so the angle is tested under whatever id
        // it was stored. An entry without a parameter counts as 0 and passes.
        for (const auto& [id, parameter] : spectrum.at("ALPHA")->raw_items()) {
            const double alpha = parameter ? parameter->get_val().real() : 0.0;
            if (!std::isfinite(alpha)) {
                refuse("ALPHA (the neutral Higgs mixing angle) = " + shortest_real(alpha) + from_file(file) +
                       ": it must be a finite angle in radians.");
            }
        }
    }
    // The neutral states may be light (a singlet-like A1 of the NMSSM is).
    if (const std::optional<double> m_b = entry(spectrum, "SMINPUTS", LhaID{5}); m_b && *m_b > 0.0) {
        const std::optional<double> mass = entry(spectrum, "MASS", LhaID{37});
        // With m_b(m_b) = 4.18 GeV, an H+ mass of 3 or 0 is refused here and one of 80 passes. The
        // absolute value lets -80 through, which check_masses refuses as a negative scalar mass;
        // it also handles values that are not finite.
        if (mass && std::isfinite(*mass) && std::abs(*mass) < *m_b) {
            refuse("MASS 37 (H+ mass) = " + shortest_real(*mass) + from_file(file) + " lies below m_b(m_b) = " +
                   shortest_real(*m_b) +
                   " (SMINPUTS 5): the SUSY matching integrates the charged Higgs out above the b-decay scale.");
        }
    }
    // The matrices come before the sfermion pairs, so a complete stop or sbottom matrix that is
    // not unitary is reported as such, and not as a left-right term that is too large.
    for (const MixingMatrix& mixing : kMixingMatrices) {
        check_mixing(spectrum, mixing, file);
    }
    for (const SfermionPair& pair : kSfermionPairs) {
        check_left_right_mixing(spectrum, pair, file);
    }
}

// Walks the table, not the block, so a MASS entry whose code is not listed there is not looked at.
void SusyCardCheck::check_masses(const BlockAccessor& spectrum, const std::string& file) {
    for (const susy_card_check::SpectrumMass& mass : susy_card_check::kSpectrumMasses) {
        const LhaID id{mass.pdg};
        if (!spectrum.has_param(std::string_view("MASS"), id)) {
            continue;
        }
        const double value = spectrum.getValue(std::string_view("MASS"), id).real();
        // A 0 passes for code 45 but not for 1000006, and NaN or infinity passes for none. The
        // sign is judged separately: -350 is accepted for the neutralino 1000022 and refused for
        // the stop 1000006.
        const bool usable = std::isfinite(value) && (value != 0.0 || mass.zero_means_absent);
        // The singlet states, 0 when absent, keep their old leniency.
        if (usable && value < 0.0 && !mass.signed_fermion && !mass.zero_means_absent) {
            TOLVARIN_FAIL(std::invalid_argument, "ValueError",
                          "MASS " + std::to_string(mass.pdg) + " (" + mass.particle + " mass) = " +
                              shortest_real(value) + " from \"" + file +
                              "\": the mass of a scalar is the root of its mass squared and must be positive (SLHA "
                              "signs only the masses of the gluino, neutralinos and charginos).");
        }
        if (usable) {
            continue;
        }
        TOLVARIN_FAIL(std::invalid_argument, "ValueError",
                      "MASS " + std::to_string(mass.pdg) + " (" + mass.particle + " mass) = " + shortest_real(value) +
                          " from \"" + file + "\": the SUSY matching needs " +
                          (mass.zero_means_absent ? "a finite mass in GeV (0 for a state that is absent)."
                                                  : "a finite mass in GeV other than 0."));
    }
}

// Gathers everything that is lacking before it answers, so one message can name it all. Apart from
// MASS, a block counts as given once it exists; its entries are not examined.
std::string SusyCardCheck::missing_inputs(const BlockAccessor& spectrum, const std::string& file) {
    using namespace susy_card_check;
    // Where NMNMIX is present it stands in for NMIX, and a card with neither is told about NMIX.
    const std::string neutralino_mixing = spectrum.contains("NMNMIX") ? "NMNMIX" : "NMIX";
    std::vector<std::string> missing;
    for (const std::string& block : {std::string("MASS"), std::string("HMIX"), std::string("STOPMIX"),
                                     std::string("SBOTMIX"), std::string("UMIX"), std::string("VMIX"),
                                     neutralino_mixing, std::string("ALPHA"), std::string("GAUGE"),
                                     std::string("MSOFT"), std::string("AD"), std::string("AU"),
                                     std::string("USQMIX")}) {
        if (!spectrum.contains(block)) {
            missing.push_back("block " + block);
        }
    }
    // Without the block, "block MASS" is already in the list, and naming each mass would only
    // repeat it.
    if (spectrum.contains("MASS")) {
        // The Standard-Model masses stand in MASS whatever the card gives:
        // a card without its own MASS block lacks every sparticle mass.
        std::vector<std::string> masses;
        bool any_sparticle = false;
        for (const SpectrumMass& mass : kSpectrumMasses) {
            const bool present = spectrum.has_param(std::string_view("MASS"), LhaID{mass.pdg});
            // Codes from 1000000 up are the sparticles; the Higgs states lie below. A card with
            // Higgs masses alone therefore still counts as having no sparticle mass.
            any_sparticle = any_sparticle || (present && mass.pdg >= 1000000);
            if (!mass.zero_means_absent && !present) {
                masses.push_back("MASS " + std::to_string(mass.pdg) + " (" + mass.particle + " mass)");
            }
        }
        // One line then replaces the whole list, including any Higgs masses collected in it. As
        // soon as a single sparticle mass is present, each absent one is named, such as "MASS
        // 1000016 (~nu_tauL mass)".
        if (!any_sparticle) {
            missing.push_back("sparticle mass in block MASS (the squark, sneutrino, gluino, neutralino and chargino "
                              "masses, MASS 1000001 to 2000006)");
        } else {
            missing.insert(missing.end(), masses.begin(), masses.end());
        }
    }
    if (missing.empty()) {
        return {};
    }
    std::string text = "the SUSY card \"" + file + "\" gives no ";
    for (std::size_t i = 0; i < missing.size(); ++i) {
        // Three items read "a, b and c", two read "a and b". The test for the first item comes
        // before that for the last, so a single item gets no separator.
        text += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + missing[i];
    }
    // The result is a clause without capital or full stop, and the empty string returned earlier
    // means that nothing is missing.
    return text + ", which the SUSY matching reads";
}
