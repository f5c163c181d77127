/*
 * Checks how a Wilson coefficient turns its name into a storage key, and how matched values are
 * then read and formulas extended. A name is stripped of its model suffix and looked up in the
 * coefficient registry for a code pair, to which an order index and a contribution are added. The
 * resulting key is asked of a proxy, and the two proxies defined here stand in for the real store:
 * one records the keys it is asked, the other serves a small table. The remaining tests cover
 * formula patches, cloning and the lookup of orders by name. The registry is reached through
 * static calls and shared between tests, so the tests that register codes each use their own
 * coefficient name.
 */
#include "PhysicalModel/domain/WilsonCoefficient.h"

#include "Common/Mapper/WCoefMapper.h"
#include "PhysicalModel/domain/IParameterProxy.h"
#include "PhysicalModel/domain/QCDOrderName.h"
#include "PhysicalModel/domain/WCoef/NameOnlyCoefficients.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <string>
#include <functional>
#include <map>
#include <span>
#include <tuple>
#include <vector>
#include <stdexcept>

namespace wilson_coefficient_test {

// Keys are {FLHA codes, order - 1, contribution}; the codes come from the
// coefficient catalogue (checked on their own in the Common tests).
LhaID key(WCoef coef, std::int64_t order_index, std::int64_t contribution) {
    // The lookup throws if the catalogue has no entry for the coefficient, so a missing entry
    // fails the test instead of giving a wrong key.
    const auto pair = wcoef_flha_mapping().at(coef);
    return LhaID{pair.first, pair.second, order_index, contribution};
}

ParamSrc empty_view() {
    // Static, so the map outlives each view made from it, whether or not the view refers back to
    // it.
    static const ParamSrc::Map none;
    return ParamSrc(none, "test");
}

// A coefficient made from an identifier; like a run-time coefficient it may
// take another name afterwards.
class ById final : public WilsonCoefficient {
public:
    using WilsonCoefficient::WilsonCoefficient;
    std::shared_ptr<WilsonCoefficient> clone() const override { return std::make_shared<ById>(*this); }
    void rename(const std::string& text) { name = text; }
    // Writes the field without going through set_storage_block, so the block text and the prepared
    // block name can be made to differ.
    void rename_storage_directly(const std::string& block) { storage_block = block; }
};

TEST(WilsonCoefficient, BaseNameDropsOneUpperCaseModelSuffix) {
    const std::pair<const char*, const char*> cases[] = {
        {"C7_THDM", "C7"},           {"C1_SUSY", "C1"},
        {"C1_susy", "C1_susy"},      // the suffix test is case-sensitive
        {"C1_SUSY_THDM", "C1_SUSY"}, // one suffix only
        {"_THDM", ""},               {"C7", "C7"},
    };
    for (const auto& [name, base] : cases) {
        // The identifier is a mere placeholder, since the name it produces is replaced before the
        // base name is asked.
        ById coefficient(LhaID{305, 4422}, "B", ContributionType::SM);
        coefficient.rename(name);
        EXPECT_EQ(coefficient.get_base_name(), base) << name;
    }
}

TEST(WilsonCoefficient, NameDecidesContributionAndCodes) {
    const CP9 standard("CP9", "B");
    const CP1_THDM thdm("CP1_THDM", "B");
    const CP2_susy susy("CP2_SUSY", "B");
    EXPECT_EQ(standard.get_contribution_type(), ContributionType::SM);
    EXPECT_EQ(thdm.get_contribution_type(), ContributionType::BSM);
    EXPECT_EQ(susy.get_contribution_type(), ContributionType::BSM);
    // The contribution in the key comes from the argument: a BSM coefficient asked for SM still
    // gets 0 as its last part.
    EXPECT_EQ(susy.id(QCDOrder::LO, ContributionType::SM), key(WCoef::CP2, 0, 0)) << "codes of the base name";
    EXPECT_FALSE(standard.is_owned());
    // The suffix test is case-sensitive, so the lower-case ending stays and the whole text is
    // looked up, which finds nothing. The name decides this, not the class CP9.
    expect_error<std::runtime_error>([] { CP9("CP3_susy", "B"); }, "unknown");
}

// The code pair resolved at construction is read only while the name and
// the coefficient registry are as they were: moving either reaches the keys.
TEST(WilsonCoefficient, EveryInputOfTheResolvedCodesReachesTheNextKey) {
    ASSERT_TRUE(WCoefMapper::register_custom("C_resolved_codes", {}, std::make_pair(901, 11)));
    ById coefficient("C_resolved_codes", "B");
    EXPECT_EQ(coefficient.id(QCDOrder::NLO, ContributionType::SM), (LhaID{901, 11, 1, 0}));

    // Registering a name a second time succeeds and replaces its pair. The existing coefficient
    // must follow without being rebuilt, so 901, 11 becomes 902, 12.
    ASSERT_TRUE(WCoefMapper::register_custom("C_resolved_codes", {}, std::make_pair(902, 12)));
    EXPECT_EQ(coefficient.id(QCDOrder::NLO, ContributionType::SM), (LhaID{902, 12, 1, 0}))
        << "a registration moved the pair";
    EXPECT_EQ(coefficient.flha_codes(), std::make_pair(902, 12));

    coefficient.rename("C7_THDM");
    EXPECT_EQ(coefficient.id(QCDOrder::LO, ContributionType::BSM), key(WCoef::C7, 0, 1)) << "renamed";
    // Renaming itself accepts an unregistered name; the failure appears when the codes are next
    // asked for.
    coefficient.rename("C_resolved_codes_unregistered");
    expect_error<std::runtime_error>([&] { (void)coefficient.flha_codes(); }, "unknown");
}

// A proxy that answers each key by its order and contribution parts and
// notes every key asked, with whether it came through the prepared read.
class KeyRecorder final : public WilsonParameterProxy {
public:
    struct Asked {
        LhaID key;
        bool prepared;
        bool operator==(const Asked&) const = default;
    };
    mutable std::vector<Asked> asked;
    bool stands = true;

    // Encodes the key in the value, so a value read can be traced to its key: {903, 13, 1, 2}
    // answers 2 + 2i. The identifier must have at least four parts.
    static scalar_t answer(const LhaID& id) {
        return scalar_t(static_cast<double>(id.parts()[2]) + 1.0, static_cast<double>(id.parts()[3]));
    }
    // Not recorded, so a read made this way would leave its key out of the list that the tests
    // compare.
    scalar_t operator()(const std::string&, const LhaID& id) const override { return answer(id); }
    bool exist(const std::string&, const LhaID&) const override { return true; }
    std::optional<scalar_t> find(const std::string&, const LhaID& id) const override {
        asked.push_back({id, false});
        return answer(id);
    }
    void values_or_zero(const PreparedBlockName&, std::span<const LhaID> ids,
                        std::span<scalar_t> out) const override {
        for (std::size_t i = 0; i < ids.size(); ++i) {
            asked.push_back({ids[i], true});
            out[i] = answer(ids[i]);
        }
    }
    // The output is filled even when stands is false, which keeps the values and the answer about
    // the block independent of each other.
    bool values_or_zero_in_standing_block(const PreparedBlockName& block, std::span<const LhaID> ids,
                                          std::span<scalar_t> out) const override {
        values_or_zero(block, ids, out);
        return stands;
    }
    double get_scale(const std::string&) const override { return 0.0; }
};

// A read of matched orders asks the keys {codes, order - 1, contribution},
// LO first, with the codes registered now; a block the class renamed
// itself is read by its text, which cannot tell whether the block stands.
TEST(WilsonCoefficient, MatchedReadsAskTheKeysOfTheCodesRegisteredNow) {
    ASSERT_TRUE(WCoefMapper::register_custom("C_read_keys", {}, std::make_pair(903, 13)));
    ById coefficient("C_read_keys", "B_EW_SCALE");
    KeyRecorder proxy;
    // Builds the expected record in ascending order: keys(903, 13, 2, 1, true) gives {903, 13, 0,
    // 1} and then {903, 13, 1, 1}, both marked as prepared.
    auto keys = [](int first, int second, int up_to, std::int64_t c, bool prepared) {
        std::vector<KeyRecorder::Asked> expected;
        for (std::int64_t k = 0; k < up_to; ++k) {
            expected.push_back({LhaID{first, second, k, c}, prepared});
        }
        return expected;
    };
    const ContributionType contributions[] = {ContributionType::SM, ContributionType::BSM, ContributionType::TOTAL};
    // The moves run in sequence on the same coefficient and registry, and their effects add up.
    // The pair 904, 14 set by the second is still registered when the name is put back after the
    // loop. An ASSERT inside a move leaves just that lambda, not the test.
    for (const auto& [label, move, first, second, prepared] :
         std::vector<std::tuple<const char*, std::function<void()>, int, int, bool>>{
             {"as made", [] {}, 903, 13, true},
             {"codes registered anew",
              [] { ASSERT_TRUE(WCoefMapper::register_custom("C_read_keys", {}, std::make_pair(904, 14))); }, 904,
              14, true},
             {"renamed", [&] { coefficient.rename("C7"); }, wcoef_flha_mapping().at(WCoef::C7).first,
              wcoef_flha_mapping().at(WCoef::C7).second, true},
         }) {
        SCOPED_TRACE(label);
        move();
        for (ContributionType contribution : contributions) {
            const auto c = static_cast<std::int64_t>(contribution);
            // The numbers are the orders themselves, 1 for LO up to 3 for NNLO, so the key index
            // is one less and the span needs exactly that many slots.
            for (int highest = 1; highest <= 3; ++highest) {
                // Twice: a second read asks what the first one asked.
                for (int pass = 0; pass < 2; ++pass) {
                    proxy.asked.clear();
                    std::array<scalar_t, 3> values{};
                    EXPECT_TRUE(coefficient.matching_values_up_to(static_cast<QCDOrder>(highest), contribution,
                                                                  proxy, std::span<scalar_t>(values.data(), highest)));
                    EXPECT_EQ(proxy.asked, keys(first, second, highest, c, prepared)) << highest;
                    for (int k = 0; k < highest; ++k) {
                        // Slot k belongs to order k + 1. Reading up to NLO for TOTAL gives 1 + 2i
                        // and 2 + 2i.
                        EXPECT_EQ(values[k], scalar_t(k + 1.0, static_cast<double>(c))) << highest;
                    }
                }
                proxy.asked.clear();
                scalar_t value;
                EXPECT_TRUE(coefficient.matching_value_at(static_cast<QCDOrder>(highest), contribution, proxy, value));
                // Reading a single order asks for its own key alone, the last of the cumulative
                // list, and leaves the lower orders untouched.
                EXPECT_EQ(proxy.asked, std::vector<KeyRecorder::Asked>{keys(first, second, highest, c, prepared).back()});
                EXPECT_EQ(value, scalar_t(highest, static_cast<double>(c)));
                // The read by order name must agree with the read by enum, in whatever letter
                // case. The proxy lives on the stack, so the shared pointer gets a deleter that
                // does nothing; the default one would delete a local object.
                EXPECT_EQ(value, coefficient.get_matching_value(std::array<const char*, 3>{"lo", "NLO", "nnlo"}[highest - 1],
                                                                contribution,
                                                                std::shared_ptr<WilsonParameterProxy>(
                                                                    &proxy, [](WilsonParameterProxy*) {})));
            }
        }
    }
    // The block's name set behind the prepared one's back: read by its text.
    coefficient.rename("C_read_keys");
    coefficient.rename_storage_directly("B_OTHER");
    proxy.asked.clear();
    std::array<scalar_t, 2> values{};
    // False says that the standing of the block is unknown, not that the read failed: the keys
    // were still asked, now through find.
    EXPECT_FALSE(coefficient.matching_values_up_to(QCDOrder::NLO, ContributionType::SM, proxy, values));
    EXPECT_EQ(proxy.asked, keys(904, 14, 2, 0, false));
    scalar_t value;
    EXPECT_FALSE(coefficient.matching_value_at(QCDOrder::NNLO, ContributionType::BSM, proxy, value));
    // The value arrives in spite of the false result. NNLO has index 2 and BSM is 1, hence 3 + i.
    EXPECT_EQ(value, scalar_t(3.0, 1.0));
    // The answer of the proxy about the block is passed on as it is.
    coefficient.rename_storage_directly("B_EW_SCALE");
    // The flag is returned by the prepared read alone, so the block name from construction has to
    // be back in place before it can decide the result.
    proxy.stands = false;
    EXPECT_FALSE(coefficient.matching_values_up_to(QCDOrder::NLO, ContributionType::SM, proxy, values));
    EXPECT_FALSE(coefficient.matching_value_at(QCDOrder::LO, ContributionType::SM, proxy, value));
}

TEST(WilsonCoefficient, KeysOfEveryOrderFollowTheConstructionContribution) {
    CP1_THDM coefficient("CP1_THDM", "BPrimeCoefficients_MATCH");
    EXPECT_EQ(coefficient.get_lhaid(QCDOrder::LO), key(WCoef::CP1, 0, 1));
    EXPECT_EQ(coefficient.get_lhaid(QCDOrder::NNLO), key(WCoef::CP1, 2, 1));
    coefficient.set_contribution_type(ContributionType::TOTAL);
    // get_lhaid keeps the BSM contribution fixed at construction, while get_lhaid_from_name builds
    // its key from the current one, here TOTAL, which is 2.
    EXPECT_EQ(coefficient.get_lhaid(QCDOrder::NLO), key(WCoef::CP1, 1, 1)) << "claiming keeps the keys";
    EXPECT_EQ(coefficient.get_lhaid_from_name(QCDOrder::NLO), key(WCoef::CP1, 1, 2));
    // NONE is 0, so id computes the index 0 - 1 = -1. get_lhaid_from_name instead gives NONE the
    // index 2, the same as for NNLO.
    EXPECT_EQ(coefficient.id(QCDOrder::NONE, ContributionType::SM), key(WCoef::CP1, -1, 0));
    EXPECT_EQ(coefficient.get_lhaid_from_name(QCDOrder::NONE), key(WCoef::CP1, 2, 2));
}

TEST(WilsonCoefficient, GenericScalarNamesUseTheMuonCodes) {
    for (const auto& [generic, muon] : std::map<const char*, WCoef>{{"CPQ1", WCoef::CPQ1_MU}, {"CPQ2", WCoef::CPQ2_MU}}) {
        CPQ1 coefficient(generic, "B");
        EXPECT_EQ(coefficient.id(QCDOrder::LO, ContributionType::SM), key(muon, 0, 0)) << generic;
    }
    // A name that already has its own catalogue entry keeps those codes. The class is CPQ1 here
    // too, so the name alone selects them.
    CPQ1 tau("CPQ2_TA", "B");
    EXPECT_EQ(tau.id(QCDOrder::LO, ContributionType::BSM), key(WCoef::CPQ2_TA, 0, 1));
}

// A coefficient made from an identifier keeps the first two indices and
// needs them: a shorter identifier is refused before anything is built.
TEST(WilsonCoefficient, IdentifierConstructorNeedsTwoIndices) {
    ById made(LhaID{305, 4422, 9}, "B", ContributionType::TOTAL);
    // The third index survives in the name but not in the keys, where its place is taken by the
    // order index.
    EXPECT_EQ(made.get_name(), "305_4422_9");
    EXPECT_EQ(made.get_lhaid(QCDOrder::NNLO), (LhaID{305, 4422, 2, 2}));
    for (const LhaID& too_short : {LhaID(), LhaID{305}}) {
        EXPECT_THROW(ById(too_short, "B", ContributionType::SM), std::invalid_argument) << too_short.to_string();
    }
}

TEST(WilsonCoefficient, PatchesAddToTheFormulaInTheOrderGiven) {
    CP9 coefficient("CP9", "B");
    const ParamId a(ParameterType::SM, BlockName("SMINPUTS"), LhaID{3});
    const ParamId b(ParameterType::SM, BlockName("MASS"), LhaID{6});
    std::vector<int> calls;
    coefficient.add_matching_patch(QCDOrder::NLO, {a}, [&](const ParamSrc&) {
        calls.push_back(1);
        return scalar_t(2.0, 1.0);
    });
    coefficient.add_matching_patch(QCDOrder::NLO, {a, b}, [&](const ParamSrc&) {
        calls.push_back(2);
        return scalar_t(0.5);
    });
    // The composed function runs the formula first and then each patch, adding the results.
    // Neither patch reads its source argument, so an empty view is enough.
    const scalar_t value = coefficient.get_func(QCDOrder::NLO)(empty_view());
    EXPECT_EQ(value, scalar_t(2.5, 1.0)) << "zero formula + 2 + i + 0.5";
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    // The sources are merged as a set: a is named by both patches and appears once.
    EXPECT_EQ(coefficient.get_sources(QCDOrder::NLO), (std::unordered_set<ParamId>{a, b}));
    EXPECT_EQ(coefficient.get_lhaid(QCDOrder::NLO), key(WCoef::CP9, 1, 0)) << "a patch keeps the key";

    expect_error<std::invalid_argument>([&] { coefficient.add_matching_patch(QCDOrder::LO, {a}, nullptr); },
                                        "Cannot add an empty Wilson matching patch to CP9");
    EXPECT_TRUE(coefficient.get_sources(QCDOrder::LO).empty()) << "a refused patch changes nothing";

    // With no formula stored for NONE, the patch result stands alone as 7.
    coefficient.add_matching_patch(QCDOrder::NONE, {}, [](const ParamSrc&) { return scalar_t(7.0); });
    EXPECT_EQ(coefficient.get_lhaid(QCDOrder::NONE), LhaID()) << "an order without entry gets an empty key";
    EXPECT_EQ(coefficient.get_func(QCDOrder::NONE)(empty_view()), scalar_t(7.0));
}

TEST(WilsonCoefficient, ClonesAreIndependentAndKeepTheirClass) {
    CP9 original("CP9", "BPrimeCoefficients_MATCH");
    // Added before cloning, so the copy must carry it along; patches added to either object
    // afterwards stay with that object.
    original.add_matching_patch(QCDOrder::LO, {}, [](const ParamSrc&) { return scalar_t(3.0); });
    std::shared_ptr<WilsonCoefficient> copy = original.clone();
    ASSERT_NE(dynamic_cast<CP9*>(copy.get()), nullptr);
    EXPECT_EQ(copy->get_func(QCDOrder::LO)(empty_view()), scalar_t(3.0));
    EXPECT_TRUE(*copy == original);

    copy->set_storage_block("OTHER");
    copy->add_matching_patch(QCDOrder::LO, {}, [](const ParamSrc&) { return scalar_t(1.0); });
    original.set_contribution_type(ContributionType::BSM);
    EXPECT_EQ(original.get_storage_block(), "BPrimeCoefficients_MATCH");
    EXPECT_EQ(original.get_func(QCDOrder::LO)(empty_view()), scalar_t(3.0));
    // The inherited patch gives 3 and the copy's own adds 1, while the original still yields 3.
    EXPECT_EQ(copy->get_func(QCDOrder::LO)(empty_view()), scalar_t(4.0));
    EXPECT_EQ(copy->get_contribution_type(), ContributionType::SM);
    EXPECT_FALSE(*copy == original);
}

// Answers from a fixed table, like the WILSON proxy: absent reads as absent.
class TableProxy : public IParameterProxy<std::string, LhaID> {
public:
    std::map<std::string, std::map<LhaID, scalar_t>> entries;
    // Throws for an absent block or key, so a caller has to ask exist first if absence is to be
    // tolerated.
    scalar_t operator()(const std::string& block, const LhaID& id) const override { return entries.at(block).at(id); }
    bool exist(const std::string& block, const LhaID& id) const override {
        auto it = entries.find(block);
        return it != entries.end() && it->second.count(id) != 0;
    }
    double get_scale(const std::string&) const override { return 0.0; }
};

TEST(WilsonCoefficient, MatchingValueIsReadFromTheStorageBlockByOrderName) {
    auto proxy = std::make_shared<TableProxy>();
    proxy->entries["G_EW_SCALE"][key(WCoef::CP9, 1, 2)] = scalar_t(1.5, -0.5);
    CP9 coefficient("CP9", "G_EW_SCALE");
    EXPECT_EQ(coefficient.get_matching_value("nlo", ContributionType::TOTAL, proxy), scalar_t(1.5, -0.5));
    // The table has an entry for NLO with TOTAL only. The SM key is absent and reads as zero
    // instead of raising the exception of at.
    EXPECT_EQ(coefficient.get_matching_value("NLO", ContributionType::SM, proxy), scalar_t(0.0));
    expect_error<std::out_of_range>(
        [&] { coefficient.get_matching_value("N3LO", ContributionType::SM, proxy); }, "Unknown QCD order: N3LO");
}

}  // namespace wilson_coefficient_test

namespace wilson_coefficient_test {

TEST(QCDOrderNamed, AnyLetterCaseAndAnOwnMessage) {
    EXPECT_EQ(qcd_order_named("none"), QCDOrder::NONE);
    EXPECT_EQ(qcd_order_named("nNlO"), QCDOrder::NNLO);
    // Every order under the name the catalogue prints it with, and in lower case.
    for (const auto& [order, name] : order_mapping()) {
        EXPECT_EQ(qcd_order_named(name), order) << name;
        std::string lower = name;
        for (char& c : lower) {
            // The cast to unsigned char is needed because tolower is undefined for negative values
            // other than EOF, which a signed char can hold.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        EXPECT_EQ(qcd_order_named(lower), order) << lower;
    }
    // Texts that begin or end like an order's name are none.
    for (const char* text : {"", "N3LO", "L", "NL", "NNL", "LOO", "NLOO", "NNLO ", " LO"}) {
        // The whole text has to match: prefixes, extra letters and surrounding blanks are refused,
        // and the message repeats the text unchanged, even when it is empty.
        expect_error<std::out_of_range>([&] { qcd_order_named(text); }, std::string("Unknown QCD order: ") + text);
    }
}

}  // namespace wilson_coefficient_test
