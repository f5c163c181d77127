/*
 * Validates the physical inputs of the running couplings and of the model, and refuses a bad one
 * with std::invalid_argument and a message naming the entry, its value and, when known, its
 * origin. The checks take their values through a lookup function, so they do not depend on where
 * the values are stored; find is such a lookup over a block accessor. An absent input is skipped,
 * and the first bad one ends the check. check_values and check_model_values test values on their
 * own, while check_order compares neighbouring thresholds.
 */
#include "Core/domain/RunningInputCheck.h"

#include "Common/Logger.h"
#include "Common/BlockName.h"
#include "Common/LhaID.h"
#include "Core/domain/BlockAccessor.h"

#include <cmath>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace {

using CheckedInput = RunningInputCheck::Input;

const CheckedInput kInverseAlphaEm{"SMINPUTS", 1, "1/alpha_em(M_Z)"};
const CheckedInput kAlphaS{"SMINPUTS", 3, "alpha_s(M_Z)"};
const CheckedInput kZMass{"SMINPUTS", 4, "M_Z"};
const CheckedInput kBottomMass{"SMINPUTS", 5, "m_b(m_b)"};
const CheckedInput kTopMass{"SMINPUTS", 6, "top pole mass"};
const CheckedInput kDownMass{"MASS", 1, "m_d(1 GeV)"};
const CheckedInput kUpMass{"MASS", 2, "m_u(1 GeV)"};
const CheckedInput kStrangeMass{"MASS", 3, "m_s(1 GeV)"};
const CheckedInput kCharmMass{"MASS", 4, "m_c(m_c)"};

bool same_input(const CheckedInput& a, const CheckedInput& b) {
    // The block names are C strings, so their characters are compared; comparing pointers would
    // depend on how literals are stored. The meaning text takes no part.
    return a.index == b.index && std::strcmp(a.block, b.block) == 0;
}

bool is_light_quark(const CheckedInput& input) {
    return same_input(input, kDownMass) || same_input(input, kUpMass) || same_input(input, kStrangeMass);
}

// "MASS 4 (m_c(m_c)) = 5 from \"card.slha\""
std::string described(const CheckedInput& input, double value, const RunningInputCheck::Origin& origin) {
    std::ostringstream text;
    text << RunningInputCheck::entry_name(input) << " (" << input.meaning << ") = " << value;
    // Both an empty origin function and an empty name it returns leave the source out of the text.
    if (const std::string from = origin ? origin(input) : std::string(); !from.empty()) {
        text << " from \"" << from << "\"";
    }
    return text.str();
}

[[noreturn]] void refuse_running_input(const std::string& message) {
    TOLVARIN_FAIL(std::invalid_argument, "ValueError", message);
}

}  // namespace

const std::vector<RunningInputCheck::Input>& RunningInputCheck::inputs() {
    // The order matters to users: check_values walks this list and reports the first bad entry.
    static const std::vector<Input> all{kInverseAlphaEm, kAlphaS,  kZMass,       kBottomMass, kTopMass,
                                        kDownMass,       kUpMass,  kStrangeMass, kCharmMass};
    return all;
}

void RunningInputCheck::check_hadronic_scale(double scale, const std::string& origin) {
    // A NaN fails this comparison and so goes on to the refusal.
    if (scale >= kLowestHadronicScale) {
        return;
    }
    std::ostringstream text;
    text << "The hadronic scale WILSON B_SCALE 1 = " << scale << " GeV";
    if (!origin.empty()) {
        text << " from \"" << origin << "\"";
    }
    text << " is refused: it must be at least " << kLowestHadronicScale
         << " GeV. The b-decay coefficients and the strong coupling are run to it in perturbation theory, "
            "which fails far below the b mass and gives unphysical rates.";
    refuse_running_input(text.str());
}

bool RunningInputCheck::is_hadronic_scale(const BlockName& block, const LhaID& id) {
    static const LhaID first{1};
    // Asked at every write of an entry: the length rules out nearly all.
    const std::string& name = block.canonical();
    // The cheap tests come first, and a name is normalised only when it has seven characters and
    // the index is 1. This relies on normalisation keeping the length: a longer spelling of
    // B_SCALE would be turned away before it.
    return name.size() == 7 && id == first && BlockAccessor::normalize(name) == "B_SCALE";
}

std::string RunningInputCheck::entry_name(const Input& input) {
    return std::string(input.block) + " " + std::to_string(input.index);
}

std::optional<double> RunningInputCheck::find(const BlockAccessor& blocks, const Input& input) {
    const LhaID id{input.index};
    // Tested first so that an absent entry gives no value instead of reaching getValue. Only the
    // real part of a stored value is used.
    if (!blocks.has_param(std::string_view(input.block), id)) {
        return std::nullopt;
    }
    return blocks.getValue(std::string_view(input.block), id).real();
}

void RunningInputCheck::check_values(const Lookup& lookup, const Origin& origin) {
    for (const Input& input : inputs()) {
        const std::optional<double> value = lookup(input);
        if (!value) {
            continue;
        }
        const bool finite = std::isfinite(*value);
        // Both ends are excluded: 0.118 passes, while 0 and 1 are refused.
        if (same_input(input, kAlphaS)) {
            if (!(finite && *value > 0.0 && *value < 1.0)) {
                refuse_running_input(described(input, *value, origin) +
                                     ": the strong coupling must be a finite number between 0 and 1.");
            }
        } else if (is_light_quark(input)) {
            // Massless light quarks are a limit the running takes: their
            // thresholds are then never crossed.
            if (!(finite && *value >= 0.0)) {
                refuse_running_input(described(input, *value, origin) +
                                     ": it must be a finite mass in GeV, zero or positive.");
            }
        } else if (!(finite && *value > 0.0)) {
            // Reached by the inverse electromagnetic coupling and by the Z, bottom, top and charm
            // masses, for which zero is refused too. The coupling has no unit, so its message
            // leaves out the GeV.
            refuse_running_input(described(input, *value, origin) + ": it must be a finite positive number" +
                                 (same_input(input, kInverseAlphaEm) ? "." : " (a mass in GeV)."));
        }
    }
}

// Covers entries that inputs() does not list, plus an upper limit on the top mass.
void RunningInputCheck::check_model_values(const Lookup& lookup, const Origin& origin) {
    static const CheckedInput kFermi{"SMINPUTS", 2, "G_F"};
    static const CheckedInput kWMass{"MASS", 24, "M_W"};
    static const CheckedInput kHiggsMass{"MASS", 25, "M_h"};
    for (const CheckedInput& input : {kFermi, kWMass, kHiggsMass}) {
        const std::optional<double> value = lookup(input);
        if (value && !(std::isfinite(*value) && *value > 0.0)) {
            refuse_running_input(described(input, *value, origin) + ": it must be a finite positive number" +
                                 (same_input(input, kFermi) ? " (in GeV^-2)." : " (a mass in GeV)."));
        }
    }
    // Only the upper limit is tested here; the sign and finiteness of the top mass are left to
    // check_values. Setting sqrt(2) m_t/v equal to sqrt(4 pi) gives m_t = v sqrt(2 pi), about 617
    // GeV for v = 246 GeV.
    if (const std::optional<double> top = lookup(kTopMass); top && *top > kHighestTopMass) {
        std::ostringstream limit;
        limit << kHighestTopMass;
        refuse_running_input(described(kTopMass, *top, origin) + " exceeds " + limit.str() +
                             " GeV, where the top Yukawa coupling sqrt(2) m_t/v reaches the perturbative limit "
                             "sqrt(4 pi): the matching's loop expansion does not hold beyond it.");
    }
    static const CheckedInput kLambda{"VCKMIN", 1, "Wolfenstein lambda"};
    // Zero is accepted and 1 is not. For lambda = 0.225 the root is sqrt(1 - 0.050625), about
    // 0.974.
    if (const std::optional<double> lambda = lookup(kLambda);
        lambda && !(std::isfinite(*lambda) && *lambda >= 0.0 && *lambda < 1.0)) {
        refuse_running_input(described(kLambda, *lambda, origin) +
                             ": it must lie in [0, 1), where the CKM matrix's sqrt(1 - lambda^2) is real.");
    }
    // These three may be zero or negative, so only infinities and NaN are refused.
    for (const CheckedInput& input : {CheckedInput{"VCKMIN", 2, "Wolfenstein A"},
                                      CheckedInput{"VCKMIN", 3, "Wolfenstein rho-bar"},
                                      CheckedInput{"VCKMIN", 4, "Wolfenstein eta-bar"}}) {
        if (const std::optional<double> value = lookup(input); value && !std::isfinite(*value)) {
            refuse_running_input(described(input, *value, origin) + ": it must be a finite number.");
        }
    }
}

void RunningInputCheck::check_order(const Lookup& lookup, const Origin& origin) {
    // The light quarks need only be active from the strange mass up, the
    // lowest scale of the coupling; the heavier thresholds must be distinct.
    struct Pair {
        CheckedInput lower, upper;
        bool strict;
    };
    // Comparing neighbours is enough when all values are present, since the order carries along
    // the chain. The down and up masses are each compared with the strange mass but not with each
    // other.
    static const Pair pairs[] = {
        {kDownMass, kStrangeMass, false},  {kUpMass, kStrangeMass, false}, {kStrangeMass, kCharmMass, true},
        {kCharmMass, kBottomMass, true}, {kBottomMass, kZMass, true},    {kZMass, kTopMass, true},
    };
    for (const Pair& pair : pairs) {
        const std::optional<double> low = lookup(pair.lower);
        const std::optional<double> high = lookup(pair.upper);
        // A pair with an absent member is passed over. A charm mass of 5 against a bottom mass of
        // 4.2 is refused, as 5 < 4.2 is false, while down and strange masses both at 0 pass the
        // non-strict test. A NaN makes either comparison false and is refused.
        if (!low || !high || (pair.strict ? *low < *high : *low <= *high)) {
            continue;
        }
        refuse_running_input(described(pair.lower, *low, origin) +
                             (pair.strict ? " must lie below " : " must not lie above ") +
                             described(pair.upper, *high, origin) +
                             ": the running couplings take the quark thresholds in the order "
                             "m_d, m_u <= m_s < m_c < m_b(m_b) < M_Z < M_t.");
    }
}
