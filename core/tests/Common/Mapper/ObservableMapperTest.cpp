// The observable mapper: names, FLHA identifiers and binned FLHA identifiers
// in both directions, and the registration of observables that scripts
// define. The registries are process-wide and only grow, so every test that
// registers uses names of its own; the one that takes over a built-in FLHA
// identifier does so in a child process, which leaves with _Exit so that the
// parent's exit handlers do not run twice.
#include "Common/Mapper/ObservableMapper.h"

#include "Common/Mapper/DecayGraph.h"
#include "Common/Mapper/DecayMapper.h"

#include "support/CommaLocale.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace observable_mapper_test {

namespace {

using ObsId = SymbolId<ObservableTag>;
using DecayId = SymbolId<DecayTag>;
using Parts = std::vector<std::int64_t>;

std::string upper(std::string s) {
    // std::toupper is undefined for negative arguments other than EOF, and a plain char may be
    // negative, hence the cast to unsigned char. Signs such as * and ' pass through unchanged.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Shared by the bin tests below. Its unbinned FLHA identifier is 521, 1, 3, 323, 11, -11.
const ObsId kDbrKstarEe("dBR_dq2_B__K*_e_e");

}  // namespace

// The name test is registered but has no FLHA row, and each call reports that in its own way: the
// enumerator overload through the table's at, flha_of with an empty optional, and the identifier
// overload with a message that names the observable.
TEST(ObservableMapper, TestObservableHasNoFlha) {
    expect_error<std::out_of_range>([] { ObservableMapper::flha(Observables::TEST); }, "map::at");
    EXPECT_EQ(ObservableMapper::flha_of(ObsId("test")), std::nullopt);
    expect_error<std::runtime_error>([] { ObservableMapper::flha(ObsId("test")); }, "Observable has no FLHA: test");
}

TEST(ObservableMapper, LegacyEnumLookupFindsBuiltinsInAnyCaseOnly) {
    EXPECT_EQ(ObservableMapper::enum_elt_legacy("br_b__xs_gamma"), Observables::BR_B_XS_GAMMA);
    EXPECT_EQ(ObservableMapper::enum_elt_legacy("A_1C_B0__K*0_TAU_TAU"), Observables::A_1C_B0__KSTAR0_TAU_TAU);
    // The custom name is registered first, so the failure below shows that the legacy lookup
    // leaves out custom observables, not merely that the name is unknown.
    ASSERT_TRUE(ObservableMapper::register_custom("legacy_custom_obs", {}, std::nullopt, Decays::B__l_l));
    expect_error<std::out_of_range>([] { ObservableMapper::enum_elt_legacy("legacy_custom_obs"); },
                                    "Unknown builtin observable: legacy_custom_obs");
}

// name -> identifier -> name and enumerator for every built-in, and
// enumerator -> FLHA identifier -> enumerator for every one that has one.
TEST(ObservableMapper, EveryBuiltinRoundTrips) {
    for (const auto& [value, name] : observable_mapping()) {
        // Asking in upper case means that the right spelling can only come from the stored name,
        // not from an echo of the argument.
        const ObsId id = ObservableMapper::id_of(upper(name));
        EXPECT_EQ(id.name, name);
        EXPECT_EQ(ObservableMapper::enum_of(id), value) << name;
        EXPECT_EQ(ObservableMapper::to_id(value).name, name);
        EXPECT_EQ(ObservableMapper::str(value), name);
    }
    // This direction needs each identifier to lead to one built-in only. A custom observable that
    // took one over in this process would make from_flha answer with the custom name and break the
    // loop.
    for (const auto& [value, flha] : observable_flha_mapping()) {
        EXPECT_EQ(ObservableMapper::flha(value), flha);
        EXPECT_EQ(ObservableMapper::enum_elt(flha), value) << flha;
        EXPECT_EQ(ObservableMapper::flha_of(ObservableMapper::to_id(value)), flha);
        const auto found = ObservableMapper::from_flha(flha);
        ASSERT_TRUE(found.has_value()) << flha;
        EXPECT_EQ(found->name, observable_mapping().at(value));
    }
}

TEST(ObservableMapper, ListsEveryBuiltinName) {
    const auto names = ObservableMapper::get_str();
    // The first, the last-but-many and the total pin the listing: a row lost or added before
    // position 125 would move the name expected there.
    ASSERT_EQ(names.size(), 531u);
    EXPECT_EQ(names.front(), "test");
    EXPECT_EQ(names[125], "P'_5_B__K*_mu_mu");
    // The full list is searched rather than compared, since it also holds whatever custom names
    // other tests have registered in this process.
    const auto all = ObservableMapper::get_str_all();
    for (const auto& name : names) {
        EXPECT_NE(std::find(all.begin(), all.end(), name), all.end()) << name;
    }
}

TEST(ObservableMapper, OlderPolarisationTypeCodesAreStillRead) {
    // tau polarisation of B -> D0 tau nu (9212) and D* polarisation of
    // B -> D*0 tau nu (9221), written with their older codes
    const std::vector<std::pair<Parts, std::string>> cases{
        {{521, 92015, 3, 421, -15, 16}, "P_tau_B__D0_tau_nu"},
        {{511, 92015, 3, 413, -15, 16}, "P_tau_B0__D*_tau_nu"},
        {{521, 921423, 3, 423, -15, 16}, "P_D0*_B__D0*_tau_nu"},
    };
    // Only reading is checked with the older codes. The table itself holds 9212 for the first of
    // these observables, so that is the code written for it.
    for (const auto& [parts, name] : cases) {
        const auto found = ObservableMapper::from_flha(LhaID(parts));
        ASSERT_TRUE(found.has_value()) << name;
        EXPECT_EQ(found->name, name);
    }
    // Lists this short are simply unknown. Recognising an older code must not rely on the parts
    // that would normally follow it.
    EXPECT_EQ(ObservableMapper::from_flha(LhaID{92015}), std::nullopt);
    EXPECT_EQ(ObservableMapper::from_flha(LhaID{521, 92015}), std::nullopt);
}

// enum_elt can fail at two points: when no observable has the identifier, where the message joins
// the parts with underscores, and when one is found that has no enumerator because it is custom.
TEST(ObservableMapper, UnknownOrCustomFlhaHasNoBuiltinEnumerator) {
    expect_error<std::out_of_range>([] { ObservableMapper::enum_elt(LhaID{1, 2, 3}); },
                                    "Unknown observable (FLHA): 1_2_3");
    ASSERT_TRUE(ObservableMapper::register_custom("flha_custom_obs", {}, LhaID{777, 1, 1, 5}, Decays::B__l_l));
    expect_error<std::out_of_range>([] { ObservableMapper::enum_elt(LhaID{777, 1, 1, 5}); },
                                    "ObservableId has no builtin enum: flha_custom_obs");
}

// The takeover changes one direction only: the identifier now leads to the custom observable,
// while the built-in still states the same identifier as its own.
TEST(ObservableMapper, CustomObservableTakesOverABuiltinFlha) {
    // The statement runs in a child process, whose registry changes and test assertions do not
    // reach the parent. All conditions are therefore folded into the exit status, 0 when every one
    // of them holds.
    EXPECT_EXIT(
        {
            const LhaID taken = ObservableMapper::flha(Observables::BR_DS__TAU_NU);
            const bool registered =
                ObservableMapper::register_custom("Takeover_Obs", {}, taken, Decays::Ds__l_nu);
            const auto found = ObservableMapper::from_flha(taken);
            const auto builtin = ObservableMapper::flha_of(ObsId("BR_Ds__tau_nu"));
            std::_Exit(registered && found && found->name == "Takeover_Obs" && builtin == taken ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The decay can be given as an enumerator, a name or an identifier. The last two are matched
// without regard to case, and all three end in the decay's table spelling.
TEST(ObservableMapper, RegistrationLinksTheObservableToItsDecay) {
    const std::vector<std::string> aliases{"reg_alias_one"};
    ASSERT_TRUE(ObservableMapper::register_custom("Reg_Obs_Enum", aliases, LhaID{900, 1, 1, 1},
                                                  Decays::B__Kstar_l_l));
    ASSERT_TRUE(ObservableMapper::register_custom("Reg_Obs_Name", {}, std::nullopt, std::string_view("b__xs")));
    ASSERT_TRUE(ObservableMapper::register_custom("Reg_Obs_Id", {}, std::nullopt, DecayId("M0_MIX")));

    EXPECT_EQ(DecayMapper::get_decay_id(ObsId("reg_obs_enum"))->name, "B__K*_l_l");
    EXPECT_EQ(DecayMapper::get_decay_id(ObsId("REG_ALIAS_ONE")), std::nullopt);  // aliases are not linked
    EXPECT_EQ(ObservableMapper::id_of("REG_ALIAS_ONE").name, "Reg_Obs_Enum");
    // The alias does lead to the registry entry, so the FLHA identifier is found through it
    // although the decay is not.
    EXPECT_EQ(ObservableMapper::flha_of(ObsId("reg_alias_one")), (LhaID{900, 1, 1, 1}));
    EXPECT_EQ(DecayMapper::get_decay_id(ObsId("Reg_Obs_Name"))->name, "B__Xs");
    EXPECT_EQ(DecayMapper::get_decay_id(ObsId("Reg_Obs_Id"))->name, "M0_Mix");
}

// The decay has to be resolved before anything is written. In the opposite order a failed call
// would leave the name, the alias or the FLHA identifier behind, which the last three checks would
// reveal.
TEST(ObservableMapper, RegistrationUnderAnUnknownDecayChangesNothing) {
    expect_error<std::runtime_error>(
        [] { ObservableMapper::register_custom("orphan_obs", {"orphan_alias"}, LhaID{901, 1}, DecayId("no_such_decay")); },
        "unknown");
    expect_error<std::runtime_error>(
        [] { ObservableMapper::register_custom("orphan_obs", {}, std::nullopt, std::string_view("no_such_decay")); },
        "unknown");
    // An enumerator fails differently from a name: 17 has no row in the decay table, so the error
    // is the map's out_of_range.
    expect_error<std::out_of_range>(
        [] { ObservableMapper::register_custom("orphan_obs", {}, std::nullopt, static_cast<Decays>(17)); },
        "map::at");
    expect_error<std::runtime_error>([] { ObservableMapper::id_of("orphan_obs"); }, "unknown");
    expect_error<std::runtime_error>([] { ObservableMapper::id_of("orphan_alias"); }, "unknown");
    EXPECT_EQ(ObservableMapper::from_flha(LhaID{901, 1}), std::nullopt);
}

// The refusal has to come before the decay link too, or the call would attach this observable to
// M0_Mix.
TEST(ObservableMapper, BuiltinNameIsNotRegisteredAgainNorLinked) {
    EXPECT_FALSE(ObservableMapper::register_custom("br_bs__MU_MU", {"builtin_alias"}, LhaID{902, 1}, Decays::M0_Mix));
    // The graph holds no parent for this observable, yet get_decay_id finds B__l_l, so for a
    // built-in that answer does not come from a link in the graph.
    EXPECT_EQ(DecayGraph::instance().parent_of(ObsId("BR_Bs__mu_mu")), std::nullopt);
    EXPECT_EQ(DecayMapper::get_decay_id(ObsId("BR_Bs__mu_mu"))->name, "B__l_l");
    expect_error<std::runtime_error>([] { ObservableMapper::id_of("builtin_alias"); }, "unknown");
    EXPECT_EQ(ObservableMapper::from_flha(LhaID{902, 1}), std::nullopt);
}

// A second registration of a custom observable under another decay is
// refused before anything is written: the first registration's aliases,
// FLHA identifier, spelling and decay all stay.
TEST(ObservableMapper, RelinkingToAnotherDecayIsRefusedWithoutSideEffects) {
    ASSERT_TRUE(ObservableMapper::register_custom("Moving_Obs", {"moving_first_alias"}, LhaID{903, 1, 1, 1},
                                                  Decays::B__l_l));
    // The conflict must be seen although the name is now in capitals. The message gives the
    // spelling of the second call and the decay of the first.
    expect_error<std::runtime_error>(
        [] {
            ObservableMapper::register_custom("MOVING_OBS", {"moving_second_alias"}, LhaID{903, 2, 1, 1},
                                              Decays::B__Kstar_l_l);
        },
        "Observable 'MOVING_OBS' is already linked to decay 'B__l_l'");

    // Each index is checked by itself, since a partial write could touch one and not the others:
    // name and alias, FLHA identifier in both directions, and the decay link.
    EXPECT_EQ(ObservableMapper::id_of("moving_obs").name, "Moving_Obs");
    EXPECT_EQ(ObservableMapper::id_of("moving_first_alias").name, "Moving_Obs");
    expect_error<std::runtime_error>([] { ObservableMapper::id_of("moving_second_alias"); }, "unknown");
    EXPECT_EQ(ObservableMapper::flha_of(ObsId("Moving_Obs")), (LhaID{903, 1, 1, 1}));
    EXPECT_EQ(ObservableMapper::from_flha(LhaID{903, 2, 1, 1}), std::nullopt);
    EXPECT_EQ(DecayMapper::get_decay_id(ObsId("moving_obs"))->name, "B__l_l");

    // under the same decay, in another letter case, it may be registered again
    EXPECT_TRUE(ObservableMapper::register_custom("MOVING_OBS", {"moving_third_alias"}, LhaID{903, 3, 1, 1},
                                                  DecayId("b__L_L")));
    // An accepted repeat replaces the entry, so both the spelling and the FLHA identifier are now
    // those of the latest call.
    EXPECT_EQ(ObservableMapper::id_of("moving_third_alias").name, "MOVING_OBS");
    EXPECT_EQ(ObservableMapper::flha_of(ObsId("moving_obs")), (LhaID{903, 3, 1, 1}));
}

// ------------------------------------------------------------ bin bounds

// Bounds and their three integers, worked out by hand from the rule: integer
// part, fractional digits read as an integer, their count; the sign on the
// integer part, or on the fraction when the integer part is 0.
TEST(ObservableMapper, BoundsEncodeToIntegerFractionAndDigits) {
    // The digit count keeps leading zeros of the fraction apart: 10.09 has the fraction 9 with 2
    // digits, where 10.9 would have 9 with 1. Bounds are rounded to 12 decimals and trailing zeros
    // dropped, so 1e-12 is the smallest power of ten kept, 1e-13 becomes zero, and
    // 19.000000000000004 becomes plain 19.
    const std::vector<std::pair<double, ObservableMapper::BinBound>> cases{
        {1.5, {1, 5, 1}},
        {6.0, {6, 0, 0}},
        {0.045, {0, 45, 3}},
        {10.09, {10, 9, 2}},
        {1.1, {1, 1, 1}},
        {-1.5, {-1, 5, 1}},
        {-0.25, {0, -25, 2}},
        {-0.5, {0, -5, 1}},
        {1e-13, {0, 0, 0}},
        {-0.0, {0, 0, 0}},
        {1e-12, {0, 1, 12}},
        {0.1 + 0.2, {0, 3, 1}},  // 0.30000000000000004 kept to 12 decimals
        {19.000000000000004, {19, 0, 0}},
    };
    for (const auto& [bound, expected] : cases) {
        EXPECT_EQ(ObservableMapper::encode_bin_gev(bound), expected) << bound;
    }
}

// A host program's decimal-comma locale (German groups 1234.5 as 1.234,5)
// changes no bin identifier.
TEST(ObservableMapper, BinEncodingIgnoresTheLocale) {
    comma_locale::Scope german;
    // Without the comma locale in force the checks below would pass and show nothing, so the test
    // stops here instead.
    ASSERT_TRUE(german.active());
    EXPECT_EQ(ObservableMapper::encode_bin_gev(1.1), (ObservableMapper::BinBound{1, 1, 1}));
    EXPECT_EQ(ObservableMapper::encode_bin_gev(1234.5), (ObservableMapper::BinBound{1234, 5, 1}));
    EXPECT_EQ(ObservableMapper::encode_bin_gev(-0.25), (ObservableMapper::BinBound{0, -25, 2}));
}

// Infinities and NaN have no digits to encode and are refused by an explicit check.
TEST(ObservableMapper, BoundsThatCannotBeEncoded) {
    for (double bound : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN()}) {
        expect_error<std::runtime_error>([bound] { ObservableMapper::encode_bin_gev(bound); },
                                         "Bin value must be finite");
    }
    // This bound is finite, but its integer part exceeds the largest 64-bit signed value, about
    // 9.22e18. The text stol is what the library's string conversion reports.
    expect_error<std::out_of_range>([] { ObservableMapper::encode_bin_gev(1e19); }, "stol");
}

TEST(ObservableMapper, BoundsDecodeWithTheirSign) {
    // A minus on either part makes the whole bound negative, so {-3, -5, 1} is -3.5 and not -2.5.
    // With 0 digits the fraction is ignored, which is why {1, 10, 0} is 1.0.
    const std::vector<std::pair<ObservableMapper::BinBound, double>> cases{
        {{1, 5, 1}, 1.5},     {{6, 0, 0}, 6.0},    {{0, 45, 3}, 0.045}, {{10, 9, 2}, 10.09},
        {{-1, 5, 1}, -1.5},   {{0, -25, 2}, -0.25}, {{0, -5, 1}, -0.5},  {{1, 10, 0}, 1.0},
        {{-3, -5, 1}, -3.5},  {{0, 1, 12}, 1e-12},
    };
    for (const auto& [bound, expected] : cases) {
        const auto [int_part, frac_part, frac_digits] = bound;
        EXPECT_EQ(ObservableMapper::decode_bin_gev(int_part, frac_part, frac_digits), expected) << expected;
    }
    // Negative zero compares equal to zero, so the sign bit is looked at separately. The bound {0,
    // -7, 0} drops its fraction and must not keep the minus.
    const double zero = ObservableMapper::decode_bin_gev(0, 0, 0);
    EXPECT_EQ(zero, 0.0);
    EXPECT_FALSE(std::signbit(zero));
    EXPECT_FALSE(std::signbit(ObservableMapper::decode_bin_gev(0, -7, 0)));
    // the most negative integer parts have no positive counterpart in int64
    const auto lowest = std::numeric_limits<std::int64_t>::min();
    // Minus 2^63 is a power of two in size, so a double holds it exactly and the comparison needs
    // no tolerance.
    EXPECT_EQ(ObservableMapper::decode_bin_gev(lowest, 0, 0), -9223372036854775808.0);
    EXPECT_EQ(ObservableMapper::decode_bin_gev(0, lowest, 0), 0.0);
}

TEST(ObservableMapper, MalformedBoundsAreRefused) {
    // The allowed digit counts are 0 to 12, and these are the first values beyond either end.
    for (std::int64_t digits : {-1, 13}) {
        expect_error<std::runtime_error>([digits] { ObservableMapper::decode_bin_gev(1, 0, digits); },
                                         "decode_bin_gev: invalid frac_digits");
    }
    // A fraction must be smaller in size than ten to the power of its digit count. With one digit,
    // 10 would mean a whole unit and spill into the integer part. The lowest 64-bit value checks
    // that the size test works where plain negation would overflow.
    for (auto [frac, digits] : std::vector<std::pair<std::int64_t, std::int64_t>>{
             {10, 1}, {-10, 1}, {1000, 3}, {std::numeric_limits<std::int64_t>::min(), 12}}) {
        expect_error<std::runtime_error>([frac, digits] { ObservableMapper::decode_bin_gev(1, frac, digits); },
                                         "decode_bin_gev: frac_part does not fit frac_digits");
    }
}

TEST(ObservableMapper, BoundsWithTwelveDecimalsSurviveTheRoundTrip) {
    // The comparison is exact on purpose: most of these decimals have no exact binary form, so
    // decoding must arrive at the very same double and not at a neighbour of it.
    for (double bound : {0.0, 0.045, 0.1, 1.1, 2.0, 4.3, 6.0, 8.68, 10.09, 14.18, 16.0, 19.0, 22.9, -0.5,
                         -2.75, 1e-12, 0.123456789012, 1234.56789}) {
        const auto [int_part, frac_part, frac_digits] = ObservableMapper::encode_bin_gev(bound);
        EXPECT_EQ(ObservableMapper::decode_bin_gev(int_part, frac_part, frac_digits), bound) << bound;
    }
}

// ------------------------------------------------------------ binned identifiers

TEST(ObservableMapper, BinnedIdentifierCarriesTheBoundsAfterTheSecondPart) {
    // In the first row 1.1 becomes 1, 1, 1 and 6.0 becomes 6, 0, 0. These six numbers stand
    // between 521, 1 and the remaining 3, 323, 11, -11.
    const std::vector<std::tuple<double, double, Parts>> cases{
        {1.1, 6.0, {521, 1, 1, 1, 1, 6, 0, 0, 3, 323, 11, -11}},
        {0.045, 1.1, {521, 1, 0, 45, 3, 1, 1, 1, 3, 323, 11, -11}},
        {6.0, 1.1, {521, 1, 6, 0, 0, 1, 1, 1, 3, 323, 11, -11}},  // bounds are not ordered
        {-0.5, 0.0, {521, 1, 0, -5, 1, 0, 0, 0, 3, 323, 11, -11}},
    };
    for (const auto& [q2_min, q2_max, parts] : cases) {
        const BinnedObservableId binned{kDbrKstarEe, q2_min, q2_max};
        EXPECT_EQ(ObservableMapper::binned_flha_or_throw(binned).parts(), parts);
        EXPECT_EQ(ObservableMapper::flha(binned).parts(), parts);

        // Reading takes the six numbers out again, finds the observable from what is left and
        // decodes the bounds. They come back in the order given, even when the first is the
        // larger.
        const BinnedObservableId back = ObservableMapper::binned_from_flha(LhaID(parts));
        EXPECT_EQ(back.id.name, "dBR_dq2_B__K*_e_e");
        EXPECT_EQ(back.q2_min, q2_min);
        EXPECT_EQ(back.q2_max, q2_max);
    }
}

// Each bound takes three numbers, so the binned identifier is six longer than the plain one,
// whatever the number of daughters.
TEST(ObservableMapper, EveryBuiltinWithFlhaRoundTripsThroughABin) {
    for (const auto& [value, flha] : observable_flha_mapping()) {
        const BinnedObservableId binned{ObservableMapper::to_id(value), 15.0, 19.0};
        const LhaID binned_flha = ObservableMapper::flha(binned);
        EXPECT_EQ(binned_flha.size(), flha.size() + 6);
        const auto back = ObservableMapper::from_binned_flha(binned_flha);
        ASSERT_TRUE(back.has_value()) << binned_flha;
        EXPECT_EQ(ObservableMapper::enum_of(back->id), value) << binned_flha;
        EXPECT_EQ(back->q2_min, 15.0);
        EXPECT_EQ(back->q2_max, 19.0);
    }
}

TEST(ObservableMapper, BinnedIdentifierWithOlderTypeCodeIsRead) {
    // Without the bounds 1, 0, 0 and 2, 0, 0 this is 521, 92015, 3, 421, -15, 16, the older form
    // that from_flha accepts as well.
    const auto back = ObservableMapper::binned_from_flha(LhaID{521, 92015, 1, 0, 0, 2, 0, 0, 3, 421, -15, 16});
    EXPECT_EQ(back.id.name, "P_tau_B__D0_tau_nu");
    EXPECT_EQ(back.q2_min, 1.0);
    EXPECT_EQ(back.q2_max, 2.0);
}

TEST(ObservableMapper, BinnedIdentifierFailures) {
    const double inf = std::numeric_limits<double>::infinity();
    // An infinite bound cannot be encoded. binned_flha_of turns that into an empty optional, while
    // flha throws and prints the observable with its bounds.
    EXPECT_EQ(ObservableMapper::binned_flha_of({kDbrKstarEe, 1.0, inf}), std::nullopt);
    expect_error<std::runtime_error>([&] { ObservableMapper::flha(BinnedObservableId{kDbrKstarEe, 1.0, inf}); },
                                     "BinnedObservableId has no FLHA: dBR_dq2_B__K*_e_e [1, inf]");
    // For an observable without an FLHA identifier, binned_flha_or_throw names the cause, whereas
    // flha reports the binned observable as a whole.
    expect_error<std::runtime_error>([] { ObservableMapper::binned_flha_or_throw({ObsId("test"), 1.0, 2.0}); },
                                     "ObservableId to flha mapping unknown");
    expect_error<std::runtime_error>([] { ObservableMapper::flha(BinnedObservableId{ObsId("test"), 0.1, 2e-5}); },
                                     "BinnedObservableId has no FLHA: test [0.1, 2e-05]");

    // A binned identifier needs at least eight parts, the two leading ones and six for the bounds,
    // so this one is just too short. The three readers report it differently: a message about the
    // length, an empty optional, and a message that quotes the identifier.
    const LhaID seven{521, 1, 1, 1, 1, 6, 0};
    expect_error<std::runtime_error>([&] { BinnedObservableId::from_flha(seven); },
                                     "from_flha: LhaID has not enough parts to contain robust binning");
    EXPECT_EQ(ObservableMapper::from_binned_flha(seven), std::nullopt);
    expect_error<std::runtime_error>([&] { ObservableMapper::binned_from_flha(seven); },
                                     "Unknown binned observable (FLHA): 521_1_1_1_1_6_0");

    // Eight parts pass the length check and the bounds read as 1 and 2, but the remaining 1, 2
    // belongs to no observable.
    expect_error<std::runtime_error>([] { BinnedObservableId::from_flha(LhaID{1, 2, 1, 0, 0, 2, 0, 0}); },
                                     "from_flha: flha to ObservableId mapping unknown");
    // the lower bound's error is the one reported
    expect_error<std::runtime_error>(
        [] { BinnedObservableId::from_flha(LhaID{521, 1, 1, 0, 13, 2, 30, 1, 3, 323, 11, -11}); },
        "decode_bin_gev: invalid frac_digits");
    // The same two faults with the bounds exchanged: now the lower one has the fraction 30 with a
    // single digit, and the 13 digits of the upper one go unreported.
    expect_error<std::runtime_error>(
        [] { BinnedObservableId::from_flha(LhaID{521, 1, 1, 30, 1, 2, 0, 13, 3, 323, 11, -11}); },
        "decode_bin_gev: frac_part does not fit frac_digits");
}

// A custom FLHA identifier of one part leaves no place after its second part
// for the bounds: the binned form is refused rather than made unreadable.
TEST(ObservableMapper, CustomFlhaShorterThanTwoPartsHasNoBinnedForm) {
    ASSERT_TRUE(ObservableMapper::register_custom("short_flha_obs", {}, LhaID{904}, Decays::K__l_l));
    EXPECT_EQ(ObservableMapper::binned_flha_of({ObsId("short_flha_obs"), 1.0, 2.0}), std::nullopt);

    ASSERT_TRUE(ObservableMapper::register_custom("two_part_flha_obs", {}, LhaID{905, 7}, Decays::K__l_l));
    // Two parts are enough. The bounds then simply end the identifier, 1.0 as 1, 0, 0 and 2.5 as
    // 2, 5, 1.
    const LhaID binned = ObservableMapper::flha(BinnedObservableId{ObsId("two_part_flha_obs"), 1.0, 2.5});
    EXPECT_EQ(binned.parts(), (Parts{905, 7, 1, 0, 0, 2, 5, 1}));
    EXPECT_EQ(ObservableMapper::binned_from_flha(binned).id.name, "two_part_flha_obs");
}

// A stream's default format keeps six significant digits, so 123456.7 prints as 123457, and very
// small or large values switch to exponent form. The text can therefore lose digits that the FLHA
// form of the same bound keeps.
TEST(ObservableMapper, BinnedTextFormWritesBoundsAsAStreamDoes) {
    EXPECT_EQ((BinnedObservableId{ObsId("x"), 1.1, 6.0}.to_string()), "x [1.1, 6]");
    EXPECT_EQ((BinnedObservableId{ObsId("x"), 1e-5, 1e6}.to_string()), "x [1e-05, 1e+06]");
    EXPECT_EQ((BinnedObservableId{ObsId("x"), 123456.7, -0.0001}.to_string()), "x [123457, -0.0001]");
}

}  // namespace observable_mapper_test
