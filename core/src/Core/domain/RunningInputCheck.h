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
