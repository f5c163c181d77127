#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

class BlockAccessor;
class BlockName;
class LhaID;

// The Standard-Model inputs that the running couplings read, and what the
// running needs of them: every one finite, alpha_s(M_Z) between 0 and 1, the
// inverse electromagnetic coupling and the heavy masses positive, the light
// quark masses positive or zero (massless), and the masses in the order of
// the flavour thresholds, m_d, m_u <= m_s < m_c < m_b(m_b) < M_Z < M_t
// (alpha_s(M_Z) is a five-flavour coupling). An input that is absent is not
// checked: its reader fails on it when it is read.
//
// The database checks each file it loads and the merged inputs after the last
// one; the QCD and EW blocks check what they are computed from, so a value set
// later is refused as clearly. Stateless.
class RunningInputCheck {
public:
    struct Input {
        const char* block;
        int index;
        // What the running takes the entry for, as shown in messages.
        const char* meaning;
    };

    // The value of an input, empty when absent.
    using Lookup = std::function<std::optional<double>(const Input&)>;
    // Where the value came from (a file), empty when not known.
    using Origin = std::function<std::string(const Input&)>;

    RunningInputCheck() = delete;

    // SMINPUTS 1, 3, 4, 5, 6 and MASS 1 to 4.
    static const std::vector<Input>& inputs();

    // The first present input with a value the running cannot take fails
    // with std::invalid_argument, logged under "ValueError", naming the
    // entry, its meaning, its value, where it came from and what it must be.
    static void check_values(const Lookup& lookup, const Origin& origin);
    // The other Standard-Model inputs of a loaded file, each where present:
    // G_F (SMINPUTS 2), M_W (MASS 24) and M_h (MASS 25) finite and positive;
    // the top pole mass (SMINPUTS 6) at most kHighestTopMass, where its
    // Yukawa coupling sqrt(2) m_t/v reaches the perturbative limit
    // sqrt(4 pi) (beyond it no loop function of the matching holds: m_t =
    // 1e6 GeV gave BR(Bs -> mu mu) = 3e7); the Wolfenstein lambda (VCKMIN 1)
    // in [0, 1), where the CKM matrix is real-valued in sqrt(1 - lambda^2),
    // and A, rho-bar, eta-bar (VCKMIN 2 to 4) finite. Fails like check_values.
    static void check_model_values(const Lookup& lookup, const Origin& origin);
    // sqrt(4 pi) v/sqrt(2) with v = (sqrt(2) G_F)^(-1/2) = 246.22 GeV (PDG 2024,
    // the electroweak review).
    static constexpr double kHighestTopMass = 617.2;

    // The first two present masses out of the threshold order fail the same
    // way, naming both.
    static void check_order(const Lookup& lookup, const Origin& origin);

    // The hadronic scale, WILSON B_SCALE 1, must be at least
    // kLowestHadronicScale GeV: below it fails with std::invalid_argument,
    // logged under "ValueError", naming the scale, its value and, when not
    // empty, the file it came from. Called where the scale is set: a file
    // loaded, an entry written or shifted, the scales a facade is made with.
    static constexpr double kLowestHadronicScale = 1.0;
    static void check_hadronic_scale(double scale, const std::string& origin = "");
    // Whether the entry is the hadronic scale, the block named in any case.
    static bool is_hadronic_scale(const BlockName& block, const LhaID& id);

    // The real part of the input in the blocks, empty when they lack it.
    static std::optional<double> find(const BlockAccessor& blocks, const Input& input);
    // "SMINPUTS 3", the entry as a user writes it.
    static std::string entry_name(const Input& input);
};
