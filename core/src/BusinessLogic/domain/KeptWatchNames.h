#pragma once

#include <string_view>

// The names the decays and calculators note a value computed anew under
// (kept_watch::note), one text for the code that notes and the tests and
// benchmarks that count: a count of a name nobody notes any more would read
// 0, which is what a test of "nothing computed again" expects.
namespace kept_names {
inline constexpr std::string_view bkll_grid = "B -> K l l grid parts of T_P";
inline constexpr std::string_view bvll_grid = "B -> V l l correction grid";
inline constexpr std::string_view angular_table_written = "B -> K* l l angular table written";
inline constexpr std::string_view lepton_part_taken = "B -> K* l l lepton part taken kept";
inline constexpr std::string_view node_value = "B -> K* l l form-factor-free node value";
// The A⊥, A∥ and A0 pairs, At and AS of a node, in this order.
inline constexpr std::string_view amplitude_pairs[5] = {
    "B -> K* l l A_perp pair at a node", "B -> K* l l A_par pair at a node", "B -> K* l l A_0 pair at a node",
    "B -> K* l l A_t at a node", "B -> K* l l A_S at a node"};
inline constexpr std::string_view spectator_integral = "QCD-factorisation spectator integral";
inline constexpr std::string_view spectator_point = "QCD-factorisation spectator point";
}  // namespace kept_names
