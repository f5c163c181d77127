// Several Wilson facades share the blocks their builds compose by name: one
// facade's destruction, failed request or build on another thread must leave
// the others reading what they read before. Meant to be run under
// ThreadSanitizer too (-DTOLVARIN_SANITIZE=thread), repeated:
//   tests_PhysicalModel --gtest_filter='SharedWilsonBlocks*' --gtest_repeat=30
#include "PhysicalModel/adapters/WilsonInterface.h"

#include "Core/adapters/TolvarinMaster.h"
#include "Core/domain/DependentBlockManager.h"
#include "Core/infrastructure/QCDHelper.h"
#include "PhysicalModel/ShippedDatabase.h"
#include "PhysicalModel/adapters/WilsonBuilder.h"
#include "PhysicalModel/domain/WGroup/GroupDefinitions.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace shared_wilson_blocks_test {

using physical_model_test::count;
using physical_model_test::kShippedSmCard;
using physical_model_test::ShippedDatabaseTest;
using physical_model_test::stdout_of;

constexpr double kMuW = 80.3692;  // GeV, M_W of the shipped card (PDG 2024)
constexpr double kMuB = 4.8;     // GeV
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const SymbolId<WGroupTag> kB = GroupMapper::to_id(WGroup::B);
const SymbolId<WGroupTag> kBScalar = GroupMapper::to_id(WGroup::BScalar);
const SymbolId<WGroupTag> kK = GroupMapper::to_id(WGroup::K);

WilsonBuildConfig cfg(std::unordered_set<SymbolId<WGroupTag>> groups, double mu_w = kMuW, double mu_b = kMuB,
                      QCDOrder order = QCDOrder::NNLO) {
    WilsonBuildConfig config;
    config.groups = std::move(groups);
    config.matching_scale = mu_w;
    config.hadronic_scale = mu_b;
    config.order = order;
    return config;
}

// What a facade built on B reads: run and matched values, single orders and
// sums, so that a lost matching block, run block or coupling block shows.
using Reading = std::array<double, 6>;
Reading read_b(WilsonInterface& facade) {
    const auto sm = ContributionType::SM;
    const auto standard = WilsonBasis::STANDARD;
    return {facade.getFR(WGroup::B, WCoef::C7, QCDOrder::NLO, sm, standard).real(),
            facade.getFR(WGroup::B, WCoef::C7, QCDOrder::NNLO, sm, standard).real(),
            facade.getR(WGroup::B, WCoef::C9, QCDOrder::LO, sm, standard).real(),
            facade.getFM(WGroup::B, WCoef::C9, QCDOrder::NNLO, sm).real(),
            facade.getM(WGroup::B, WCoef::C7, QCDOrder::LO, sm).real(),
            facade.getFR(WGroup::B, WCoef::C10, QCDOrder::NNLO, sm, standard).real()};
}

void expect_same(const Reading& after, const Reading& before) {
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i], before[i]) << "read " << i;
    }
}

class SharedWilsonBlocks : public ShippedDatabaseTest {
protected:
    void SetUp() override {
        ShippedDatabaseTest::SetUp();
        init_sm();
    }
    static double scale_of(const char* block) { return wilson(block, LhaID{1}); }
};

// The summed run value of B's C7 weighs the single orders with a = α_s/(4π)
// at the hadronic scale, α_s taken from the coupling code: a facade whose
// coupling block went with another facade would read its LO value instead.
TEST_F(SharedWilsonBlocks, DestroyingAFacadeLeavesTheOthersReading) {
    struct Case {
        const char* label;
        std::unordered_set<SymbolId<WGroupTag>> other_groups;
    };
    for (const Case& c : {Case{"the same groups", {kB, kBScalar}}, Case{"only K", {kK}}}) {
        SCOPED_TRACE(c.label);
        WilsonInterface a;
        stdout_of([&] { a.build(cfg({kB, kBScalar})); });
        const Reading before = read_b(a);
        {
            WilsonInterface b;
            stdout_of([&] { b.build(cfg(c.other_groups)); });
        }
        const Reading after = read_b(a);
        expect_same(after, before);

        const double a_b = QCDHelper::alpha_s(kMuB, MassType::POLE, MassType::POLE) / (4.0 * std::numbers::pi);
        const auto order = [&](QCDOrder o) {
            return a.getR(WGroup::B, WCoef::C7, o, ContributionType::SM, WilsonBasis::STANDARD).real();
        };
        EXPECT_NEAR(after[1], order(QCDOrder::LO) + a_b * order(QCDOrder::NLO) + a_b * a_b * order(QCDOrder::NNLO),
                    1e-12);
        EXPECT_NE(after[1], order(QCDOrder::LO));
    }
}

// The last facade holding the blocks takes them with it; a facade built
// afterwards composes them anew.
TEST_F(SharedWilsonBlocks, TheLastFacadeTakesTheBlocksAlong) {
    Reading first;
    {
        WilsonInterface a;
        WilsonInterface b;
        stdout_of([&] {
            a.build(cfg({kB}));
            b.build(cfg({kB}));
        });
        first = read_b(b);
    }
    for (const char* block : {"BCoefficients_EW_SCALE", "BCoefficients_B_SCALE_STANDARD", "WPARAM_RUN_SM",
                              "WPARAM_MATCH_SM"}) {
        EXPECT_FALSE(holds(ParameterType::WILSON, block)) << block;
    }
    WilsonInterface c;
    stdout_of([&] { c.build(cfg({kB})); });
    expect_same(read_b(c), first);
}

// A block gone from the database under a facade's feet fails the read and
// names the block, however often the same read was made before; an entry the
// block never held still reads as zero.
TEST_F(SharedWilsonBlocks, AReadOfAGoneBlockNamesIt) {
    struct Case {
        const char* block;
        std::function<scalar_t(WilsonInterface&)> read;
    };
    const auto sm = ContributionType::SM;
    const auto standard = WilsonBasis::STANDARD;
    for (const Case& c : {Case{"BCoefficients_B_SCALE_STANDARD",
                               [&](WilsonInterface& f) { return f.getR(WGroup::B, WCoef::C7, QCDOrder::LO, sm, standard); }},
                          Case{"BCoefficients_EW_SCALE",
                               [&](WilsonInterface& f) { return f.getM(WGroup::B, WCoef::C9, QCDOrder::NLO, sm); }},
                          Case{"WPARAM_RUN_SM",
                               [&](WilsonInterface& f) {
                                   return f.getFR(WGroup::B, WCoef::C7, QCDOrder::NNLO, sm, standard);
                               }},
                          // A summed read finds only zeros in a run block that is gone.
                          Case{"BCoefficients_B_SCALE_STANDARD",
                               [&](WilsonInterface& f) {
                                   return f.getFR(WGroup::B, WCoef::C7, QCDOrder::NNLO, sm, standard);
                               }},
                          Case{"BCoefficients_B_SCALE_TRADITIONAL",
                               [&](WilsonInterface& f) {
                                   return f.getFR(SymbolId<WGroupTag>("BCoefficients"), SymbolId<WCoefTag>("C7"),
                                                  QCDOrder::NLO, sm, WilsonBasis::TRADITIONAL);
                               }},
                          Case{"WPARAM_MATCH_SM", [&](WilsonInterface& f) {
                                   return f.getFM(WGroup::B, WCoef::C9, QCDOrder::NLO, sm);
                               }}}) {
        SCOPED_TRACE(c.block);
        WilsonInterface facade;
        stdout_of([&] { facade.build(cfg({kB})); });
        EXPECT_EQ(facade.getM(WGroup::B, WCoef::C7, QCDOrder::LO, ContributionType::BSM), scalar_t(0.0, 0.0))
            << "an SM build holds no BSM value";
        const scalar_t before = c.read(facade);
        EXPECT_EQ(c.read(facade), before);
        DependentBlockManager::removeDependentBlock(c.block, ParameterType::WILSON);
        stdout_of([&] {
            expect_error<std::runtime_error>([&] { c.read(facade); },
                                             std::string("The Wilson block ") + c.block +
                                                 " of group BCoefficients is gone from the database: build the "
                                                 "Wilson coefficients again.");
        });
    }
}

// A request is checked whole before anything is written: the scales, the
// earlier build and its values stay as they were, and the error names the
// argument.
TEST_F(SharedWilsonBlocks, ARefusedRequestWritesNothing) {
    WilsonInterface a;
    stdout_of([&] { a.build(cfg({kB}, 120.0, 3.0)); });
    const Reading before = read_b(a);
    struct Case {
        const char* label;
        WilsonBuildConfig config;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"NaN matching scale", cfg({kB}, kNaN), "matching_scale must be a finite scale above 0 GeV, got nan"},
        {"negative matching scale", cfg({kB}, -5.0), "matching_scale must be a finite scale above 0 GeV, got -5"},
        {"zero matching scale", cfg({kB}, 0.0), "matching_scale must be a finite scale above 0 GeV, got 0"},
        {"infinite hadronic scale", cfg({kB}, kMuW, INFINITY),
         "hadronic_scale must be a finite scale above 0 GeV, got inf"},
        {"hadronic scale above the matching scale", cfg({kB}, 4.0, 4.8),
         "hadronic_scale 4.8 must lie below matching_scale 4"},
        {"equal scales", cfg({kB}, 4.8, 4.8), "hadronic_scale 4.8 must lie below matching_scale 4.8"},
        {"order NONE", cfg({kB}, kMuW, kMuB, QCDOrder::NONE), "order must be LO, NLO or NNLO, got NONE"},
        {"unknown group", cfg({kB, SymbolId<WGroupTag>("NoSuchGroup")}),
         "groups: unknown Wilson coefficient group 'NoSuchGroup'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        stdout_of([&] {
            expect_error<std::invalid_argument>([&] { a.build(c.config); }, c.message);
            expect_error<std::invalid_argument>([&] { a.addWilsonGroup(c.config); }, c.message);
        });
        EXPECT_EQ(scale_of("EW_SCALE"), 120.0);
        EXPECT_EQ(scale_of("B_SCALE"), 3.0);
        expect_same(read_b(a), before);
    }
    stdout_of([&] {
        expect_error<std::invalid_argument>([&] { a.set_matching_scale(kNaN); },
                                            "matching_scale must be a finite scale above 0 GeV, got nan");
        expect_error<std::invalid_argument>([&] { a.set_hadronic_scale(-1.0); },
                                            "hadronic_scale must be a finite scale above 0 GeV, got -1");
        expect_error<std::invalid_argument>([&] { a.set_hadronic_scale(130.0); },
                                            "hadronic_scale 130 must lie below matching_scale 120");
        expect_error<std::invalid_argument>([&] { a.set_matching_scale(2.0); },
                                            "hadronic_scale 3 must lie below matching_scale 2");
    });
    EXPECT_EQ(scale_of("EW_SCALE"), 120.0);
    EXPECT_EQ(scale_of("B_SCALE"), 3.0);
    expect_same(read_b(a), before);
}

// A request that fails after it has written (a group whose construction
// fails once the input blocks are composed) puts the scales back and leaves
// the earlier build answering; an added group that failed is not half there.
TEST_F(SharedWilsonBlocks, ALaterFailureRestoresScalesAndTheEarlierBuild) {
    GroupDefinition failing;
    failing.name = SymbolId<WGroupTag>("FailingSharedGroup");
    GroupMapper::register_custom("FailingSharedGroup", {}, std::nullopt);
    failing.members = {WCoef::CP9};
    failing.common_hooks.push_back(
        [](const BuildContext&, CoefficientGroup&) { throw std::runtime_error("the group cannot be made"); });
    GroupDefinitions::register_custom(failing);

    WilsonInterface a;
    WilsonInterface other;
    stdout_of([&] {
        a.build(cfg({kB}, 120.0, 3.0));
        other.build(cfg({kB}, 120.0, 3.0));
    });
    const Reading before = read_b(a);
    struct Case {
        const char* label;
        std::function<void()> request;
    };
    for (const Case& c : {Case{"build", [&] { a.build(cfg({kB, failing.name}, 160.0, 5.0)); }},
                          Case{"add", [&] { a.addWilsonGroup(cfg({kK, failing.name}, 160.0, 5.0)); }},
                          Case{"add that builds B again at another order",
                               [&] { a.addWilsonGroup(cfg({kB, failing.name}, 160.0, 5.0, QCDOrder::NLO)); }}}) {
        SCOPED_TRACE(c.label);
        stdout_of([&] { expect_error<std::runtime_error>(c.request, "the group cannot be made"); });
        EXPECT_EQ(scale_of("EW_SCALE"), 120.0);
        EXPECT_EQ(scale_of("B_SCALE"), 3.0);
        expect_same(read_b(a), before);
        expect_same(read_b(other), before);
    }
    stdout_of([&] {
        expect_error_prefix<std::out_of_range>(
            [&] { a.getM(kK, SymbolId<WCoefTag>("CK_L"), QCDOrder::LO, ContributionType::SM); },
            "map::at: no Wilson coefficient group ");
    });
}

// After switch_lha the blocks a facade composed are gone with the dropped
// parameters: its reads and additions ask for a new build, which then reads
// as before on the same card.
TEST_F(SharedWilsonBlocks, ASwitchOfTheCardAsksForANewBuild) {
    WilsonInterface a;
    stdout_of([&] { a.build(cfg({kB})); });
    const Reading before = read_b(a);
    stdout_of([&] { TolvarinMaster().switch_lha(kShippedSmCard.native(), TolvarinConfig{}); });
    const std::string message = "Wilson coefficients must be built again after switch_lha or init";
    stdout_of([&] {
        expect_error_prefix<std::logic_error>([&] { read_b(a); }, message + ": ");
        expect_error_prefix<std::logic_error>([&] { a.addWilsonGroup(cfg({kK})); }, message + ": ");
    });
    stdout_of([&] { a.build(cfg({kB})); });
    expect_same(read_b(a), before);
}

// A custom group may not take a built-in group's name in any letter case,
// nor an empty or blank one; the built-in group is untouched.
TEST_F(SharedWilsonBlocks, CustomGroupsCannotTakeBuiltInOrBlankNames) {
    WilsonInterface a;
    stdout_of([&] { a.build(cfg({kB})); });
    const Reading before = read_b(a);
    struct Case {
        std::string name;
        std::string message;
    };
    for (const Case& c :
         {Case{"bcoefficients", "The custom Wilson group 'bcoefficients' takes the name of the built-in group "
                                "BCoefficients"},
          Case{"BCOEFFICIENTS", "The custom Wilson group 'BCOEFFICIENTS' takes the name of the built-in group "
                                "BCoefficients"},
          Case{"k", "The custom Wilson group 'k' takes the name of the built-in group K"},
          Case{"", "A custom Wilson group needs a name, got ''"},
          Case{" \t", "A custom Wilson group needs a name, got ' \t'"}}) {
        SCOPED_TRACE(c.name);
        CustomWilsonGroupConfig group{SymbolId<WGroupTag>(c.name)};
        group.add_coefficient(CustomWilsonCoefficientConfig(SymbolId<WCoefTag>("C7")));
        WilsonInterface fresh;
        stdout_of([&] {
            expect_error<std::invalid_argument>([&] { a.add_custom_group(group); }, c.message);
            expect_error<std::invalid_argument>([&] { fresh.add_custom_group(group); }, c.message);
        });
        EXPECT_FALSE(fresh.is_built());
        expect_same(read_b(a), before);
    }
}

// A contribution is SM, BSM or TOTAL; any other value is refused rather
// than read as an absent entry.
TEST_F(SharedWilsonBlocks, AContributionOutsideTheEnumeratorsIsRefused) {
    WilsonInterface a;
    stdout_of([&] { a.build(cfg({kB})); });
    stdout_of([&] {
        for (int value : {3, 9, -1}) {
            expect_error<std::invalid_argument>(
                [&] { a.getM(WGroup::B, WCoef::C7, QCDOrder::LO, static_cast<ContributionType>(value)); },
                "contribution must be SM, BSM or TOTAL, got " + std::to_string(value));
        }
    });
}

// The scalar group runs up to NLO: asked for at NNLO it is built at NLO, and
// the builder says so at WARN once, not at every later request.
TEST_F(SharedWilsonBlocks, AGroupAskedAboveItsRunningIsWarnedOnce) {
    WilsonInterface a;
    const std::string warning = "Building group BScalarCoefficients at NLO, the highest order of its running, in "
                                "place of NNLO";
    const std::string first = stdout_of([&] { a.build(cfg({kBScalar})); });
    EXPECT_EQ(count(first, "[WARN]"), 1) << first;
    EXPECT_EQ(count(first, warning), 1) << first;
    const std::string again = stdout_of([&] {
        a.addWilsonGroup(cfg({kBScalar}));
        a.addWilsonGroup(cfg({kBScalar, kB}));
    });
    EXPECT_EQ(count(again, warning), 0) << again;
}

// Threads build, fail to build and destroy facades of their own while the
// main thread reads one built earlier: every read gives the value it gave
// before, and nothing crashes.
TEST_F(SharedWilsonBlocks, ReadsWhileOtherThreadsBuildFailAndDestroy) {
    WilsonInterface a;
    stdout_of([&] { a.build(cfg({kB, kBScalar})); });
    const Reading before = read_b(a);

    std::atomic<int> builders_left{3};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            for (int n = 0; n < 6; ++n) {
                try {
                    WilsonInterface mine;
                    mine.build(cfg(t == 1 ? std::unordered_set<SymbolId<WGroupTag>>{kK}
                                          : std::unordered_set<SymbolId<WGroupTag>>{kB, kBScalar}));
                    if (t == 2) {
                        try {
                            mine.build(cfg({kB}, kNaN));
                        } catch (const std::invalid_argument&) {
                        }
                    }
                    if (t != 1 && mine.getR(WGroup::B, WCoef::C9, QCDOrder::LO, ContributionType::SM,
                                            WilsonBasis::STANDARD)
                                          .real() != before[2]) {
                        ++failures;
                    }
                } catch (...) {
                    ++failures;
                }
            }
            --builders_left;
        });
    }
    int wrong = 0;
    stdout_of([&] {
        while (builders_left.load() > 0) {
            const Reading now = read_b(a);
            wrong += now != before ? 1 : 0;
        }
    });
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(failures.load(), 0);
    expect_same(read_b(a), before);
}

}  // namespace shared_wilson_blocks_test
