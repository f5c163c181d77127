#include "PhysicalModel/domain/WGroup/BWilsonGroup.h"

#include "Common/Logger.h"
#include "Common/Mapper/GroupMapper.h"
#include "PhysicalModel/GroupRunningSupport.h"
#include "PhysicalModel/ShippedDatabase.h"
#include "PhysicalModel/ComposerDoubles.h"
#include "PhysicalModel/domain/Helper/WilsonParametersHelper.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <numbers>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace b_group_running_test {

using namespace group_running_test;
using G = BCoefficientGroup;
using Ten = std::array<scalar_t, 10>;

const char* const kNames[10] = {"C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8", "C9", "C10"};

Values by_position(const Ten& x) {
    Values out;
    for (int p = 0; p < 10; ++p) out[SymbolId<WCoefTag>(kNames[p])] = x[p];
    return out;
}

// C7 and C8 replaced by their effective combinations, as the running of the
// standard basis defines them: C7 - C3/3 - 4 C4/9 - 20 C5/3 - 80 C6/9 and
// C8 + C3 - C4/6 + 20 C5 - 10 C6/3.
Ten effective(Ten x) {
    x[6] = x[6] - x[2] / 3.0 - 4.0 * x[3] / 9.0 - 20.0 * x[4] / 3.0 - 80.0 * x[5] / 9.0;
    x[7] = x[7] + x[2] - x[3] / 6.0 + 20.0 * x[4] - 10.0 * x[5] / 3.0;
    return x;
}

Ten scaled(Ten x, double f) {
    for (scalar_t& v : x) v = f * v;
    return x;
}

// The couplings of a case: alpha_s at the matching and at the hadronic
// scale, and eta = their ratio.
Blocks couplings(double alpha_w, double alpha_b) {
    Blocks b;
    b.set("WPARAM_MATCH_SM", LhaID{1}, scalar_t(alpha_w));
    b.set("WPARAM_RUN_SM", LhaID{1}, scalar_t(alpha_b));
    b.set("WPARAM_RUN_SM", LhaID{2}, scalar_t(alpha_w / alpha_b));
    return b;
}

const Ten kGeneric{scalar_t(-0.3), scalar_t(1.05), scalar_t(0.011), scalar_t(-0.03),
                   scalar_t(0.008), scalar_t(-0.04), scalar_t(-0.19), scalar_t(-0.1),
                   scalar_t(4.2), scalar_t(-4.1)};
const Ten kOther{scalar_t(2.0), scalar_t(-1.0), scalar_t(0.5), scalar_t(0.25),
                 scalar_t(-0.125), scalar_t(1.5), scalar_t(3.0), scalar_t(-2.0),
                 scalar_t(7.0), scalar_t(11.0)};
constexpr Ten kZero{};

Ten only(int position, scalar_t value) {
    Ten x{};
    x[position] = value;
    return x;
}

struct Case {
    const char* name;
    Running function;
    Blocks blocks;
    Ten lo;
    Ten nlo;
    Ten nnlo;
    Ten expected;
};

constexpr double kEta = 0.6;  // alpha_w = 0.12, alpha_b = 0.2

std::vector<Case> cases() {
    const Blocks equal = couplings(0.2, 0.2);
    const Blocks apart = couplings(0.12, 0.2);
    Ten c9_times_eta = kGeneric;
    c9_times_eta[8] = kEta * kGeneric[8];
    Ten nlo_expected = scaled(effective(kOther), kEta);
    nlo_expected[8] = kEta * kEta * kOther[8];
    Ten nnlo_expected = scaled(effective(kGeneric), kEta * kEta);
    nnlo_expected[8] = kEta * kEta * kEta * kGeneric[8];
    nnlo_expected[9] = kEta * kEta * kOther[9];
    Ten traditional_c1{};
    traditional_c1[0] = 0.5;
    traditional_c1[1] = -1.0 / 6.0;
    Ten traditional_c5{};
    traditional_c5[2] = 16.0 * kEta;
    traditional_c5[4] = 4.0 * kEta;
    traditional_c5[6] = -4.0 / 3.0 * kEta;
    traditional_c5[7] = 4.0 * kEta;
    Ten complex_in{};
    complex_in[2] = scalar_t(0.0, 1.0);
    complex_in[9] = scalar_t(1.0, 2.0);
    Ten complex_out{};
    complex_out[2] = scalar_t(0.0, 1.0);
    complex_out[6] = scalar_t(0.0, -1.0 / 3.0);
    complex_out[7] = scalar_t(0.0, 1.0);
    complex_out[9] = scalar_t(1.0, 2.0);

    return {
        // No running at equal couplings: only the dipoles change, to their
        // effective combinations.
        {"LO, unit matrix, equal couplings", &G::base_1_LO_calculation,
         Blocks(equal).matrix("U_MATRIX", 1, 10, {0}), kGeneric, kOther, kOther, effective(kGeneric)},
        {"LO, only C3", &G::base_1_LO_calculation, Blocks(equal).matrix("U_MATRIX", 1, 10, {0}), only(2, 1.0), kZero,
         kZero, Ten{0.0, 0.0, 1.0, 0.0, 0.0, 0.0, -1.0 / 3.0, 1.0, 0.0, 0.0}},
        {"LO, complex values keep their phases", &G::base_1_LO_calculation,
         Blocks(equal).matrix("U_MATRIX", 1, 10, {0}), complex_in, kZero, kZero, complex_out},
        // C9 carries alpha_s(mu_W)/alpha_s(mu_b) from its normalisation.
        {"LO, unit matrix, eta = 0.6", &G::base_1_LO_calculation, Blocks(apart).matrix("U_MATRIX", 1, 10, {0}),
         only(8, 4.2), kZero, kZero, only(8, kEta * 4.2)},
        {"NLO, unit LO matrix, zero NLO matrix", &G::base_1_NLO_calculation,
         Blocks(apart).matrix("U_MATRIX", 2, 10, {0}), kGeneric, kOther, kZero, nlo_expected},
        // The NNLO matrix meets the LO values; the result carries eta^2.
        {"NNLO, unit NNLO matrix only", &G::base_1_NNLO_calculation, Blocks(apart).matrix("U_MATRIX", 3, 10, {2}),
         kGeneric, kOther, kOther, nnlo_expected},
        {"traditional LO, only C1", &G::base_2_LO_calculation, Blocks(equal).matrix("V_MATRIX", 1, 10, {0}),
         only(0, 1.0), kZero, kZero, traditional_c1},
        {"traditional NLO, only C5 at LO", &G::base_2_NLO_calculation, Blocks(apart).matrix("V_MATRIX", 2, 10, {1}),
         only(4, 1.0), kZero, kZero, traditional_c5},
    };
}

TEST(BGroupRunning, CasesOfUnitAndZeroMatrices) {
    for (const Case& c : cases()) {
        const Matched matched{{QCDOrder::LO, by_position(c.lo)},
                              {QCDOrder::NLO, by_position(c.nlo)},
                              {QCDOrder::NNLO, by_position(c.nnlo)}};
        const Values result = c.function(matched, c.blocks.view());
        EXPECT_EQ(result.size(), 10u) << c.name;
        for (int p = 0; p < 10; ++p) {
            expect_near(at(result, kNames[p]), c.expected[p], 1e-13, std::string(c.name) + ", " + kNames[p]);
        }
    }
}

// Extra coefficients and orders are ignored; members are found in any
// letter case and come back under their own names.
TEST(BGroupRunning, ReadsTheTenMembersOfItsOwnOrdersOnly) {
    Blocks blocks = couplings(0.2, 0.2);
    blocks.matrix("U_MATRIX", 1, 10, {0});
    Values lo = by_position(only(0, 2.0));
    lo.erase(SymbolId<WCoefTag>("C1"));
    lo[SymbolId<WCoefTag>("c1")] = scalar_t(2.0);
    lo[SymbolId<WCoefTag>("CP7")] = scalar_t(5.0);
    const Values result = G::base_1_LO_calculation({{QCDOrder::LO, lo}, {QCDOrder::NLO, {}}}, blocks.view());
    EXPECT_EQ(result.size(), 10u);
    EXPECT_EQ(result.count(SymbolId<WCoefTag>("CP7")), 0u);
    const auto c1 = result.find(SymbolId<WCoefTag>("C1"));
    ASSERT_NE(c1, result.end());
    EXPECT_EQ(c1->first.name, "C1");
    EXPECT_EQ(c1->second, scalar_t(2.0));
}

TEST(BGroupRunning, MissingOrdersMembersAndBlocksFail) {
    Blocks blocks = couplings(0.12, 0.2);
    blocks.matrix("U_MATRIX", 3, 10, {0}).matrix("V_MATRIX", 2, 10, {0});
    const Matched lo_only{{QCDOrder::LO, by_position(kGeneric)}};
    for (Running f : {&G::base_1_NLO_calculation, &G::base_1_NNLO_calculation, &G::base_2_NLO_calculation}) {
        expect_error<std::out_of_range>([&] { f(lo_only, blocks.view()); }, "unordered_map::at");
    }
    Values without_c10 = by_position(kGeneric);
    without_c10.erase(SymbolId<WCoefTag>("C10"));
    expect_error<std::out_of_range>(
        [&] { G::base_1_LO_calculation({{QCDOrder::LO, without_c10}}, blocks.view()); }, "unordered_map::at");

    Blocks no_matrix = couplings(0.12, 0.2);
    expect_error_prefix<std::invalid_argument>(
        [&] { G::base_1_LO_calculation(lo_only, no_matrix.view()); }, "Missing source Block 'U_MATRIX'");
}

// One VERBOSE line per row of the traditional LO running, rows 1 to 8, in
// order.
TEST(BGroupRunning, TraditionalLeadingOrderLogsEachRunRow) {
    Blocks blocks = couplings(0.2, 0.2);
    blocks.matrix("V_MATRIX", 1, 10, {0});
    const Matched matched{{QCDOrder::LO, by_position(only(0, 1.0))}};
    const std::string quiet = physical_model_test::stdout_of([&] { G::base_2_LO_calculation(matched, blocks.view()); });
    EXPECT_EQ(quiet, "");
    Logger::getInstance()->setLevel(Logger::VERBOSE);
    const std::string out = physical_model_test::stdout_of([&] { G::base_2_LO_calculation(matched, blocks.view()); });
    Logger::getInstance()->setLevel(Logger::INFO);
    std::size_t from = 0;
    for (const char* row : {"C_run_ 1 = (0.5,0)", "C_run_ 2 = (-0.166667,0)", "C_run_ 3 = (0,0)", "C_run_ 4 = (0,0)",
                            "C_run_ 5 = (0,0)", "C_run_ 6 = (0,0)", "C_run_ 7 = (0,0)", "C_run_ 8 = (0,0)"}) {
        const std::size_t found = out.find(row, from);
        ASSERT_NE(found, std::string::npos) << row << " in\n" << out;
        from = found;
    }
    EXPECT_EQ(physical_model_test::count(out, "C_run_"), 8);
    EXPECT_EQ(physical_model_test::count(out, "C_run_ 9"), 0);
}

// -------------------------------------------------- with the library's matrices

// The leading-order running of the radiative coefficients from C2(mu_W) = 1
// alone, in the published form C7eff(mu_b) = sum_i h_i eta^a_i and
// C8eff(mu_b) = sum_i hbar_i eta^a_i (A.J. Buras, M. Misiak, M. Muenz,
// S. Pokorski, Nucl. Phys. B 424 (1994) 374; K. Chetyrkin, M. Misiak,
// M. Muenz, Phys. Lett. B 400 (1997) 206), and the dipoles alone:
// C7 -> eta^(16/23) C7, C8 -> eta^(14/23) C8 + 8/3 (eta^(14/23) -
// eta^(16/23)) in C7.
class BGroupPhysics : public physical_model_test::ShippedDatabaseTest {
protected:
    void SetUp() override {
        ShippedDatabaseTest::SetUp();
        init_sm();
        composer = std::make_shared<physical_model_test::RecordingComposer>();
        WilsonParameterHelper(composer).init(2, GroupMapper::to_id(WGroup::B));
        const auto& accessor = parameters(ParameterType::WILSON)->get_accessor();
        for (const char* name : {"WPARAM_RUN_SM", "WPARAM_MATCH_SM", "U_MATRIX"}) {
            view_blocks[name] = accessor->at(BlockName(name));
        }
    }
    void TearDown() override {
        composer->remove_all_composed_blocks();
        ShippedDatabaseTest::TearDown();
    }
    Values run_lo(const Ten& lo) const {
        return G::base_1_LO_calculation({{QCDOrder::LO, by_position(lo)}}, BlockSrc(view_blocks, "physics"));
    }

    std::shared_ptr<physical_model_test::RecordingComposer> composer;
    BlockSrc::Map view_blocks;
};

TEST_F(BGroupPhysics, LeadingOrderDipolesFromC2AreThePublishedMagicNumbers) {
    const double a[8] = {14.0 / 23.0, 16.0 / 23.0, 6.0 / 23.0, -12.0 / 23.0, 0.4086, -0.4230, -0.8994, 0.1456};
    const double h[8] = {2.2996, -1.0880, -3.0 / 7.0, -1.0 / 14.0, -0.6494, -0.0380, -0.0185, -0.0057};
    const double hbar[8] = {0.8623, 0.0, 0.0, 0.0, -0.9135, 0.0873, -0.0571, 0.0209};
    for (double mu_b : {4.8, 2.5, 10.0}) {
        set(ParameterType::WILSON, "B_SCALE", LhaID{1}, mu_b);
        const double eta = wilson("WPARAM_RUN_SM", LhaID{2});
        double c7 = 0.0;
        double c8 = 0.0;
        for (int i = 0; i < 8; ++i) {
            c7 += h[i] * std::pow(eta, a[i]);
            c8 += hbar[i] * std::pow(eta, a[i]);
        }
        const Values from_c2 = run_lo(only(1, 1.0));
        EXPECT_NEAR(at(from_c2, "C7").real(), c7, 1e-3) << "mu_b = " << mu_b;
        EXPECT_NEAR(at(from_c2, "C8").real(), c8, 1e-3) << "mu_b = " << mu_b;

        const Values from_c7 = run_lo(only(6, 1.0));
        EXPECT_NEAR(at(from_c7, "C7").real(), std::pow(eta, 16.0 / 23.0), 1e-10) << mu_b;
        EXPECT_NEAR(at(from_c7, "C8").real(), 0.0, 1e-10) << mu_b;
        const Values from_c8 = run_lo(only(7, 1.0));
        EXPECT_NEAR(at(from_c8, "C8").real(), std::pow(eta, 14.0 / 23.0), 1e-10) << mu_b;
        EXPECT_NEAR(at(from_c8, "C7").real(), 8.0 / 3.0 * (std::pow(eta, 14.0 / 23.0) - std::pow(eta, 16.0 / 23.0)),
                    1e-8)
            << mu_b;
    }
}

}  // namespace b_group_running_test

namespace b_group_running_test {

// ------------------------------------------- the evolved rows kept per thread

// A matrix with every entry its own number, so that a move of any entry or
// value the rows read is seen in the result.
Blocks& generic_matrix(Blocks& b, const std::string& name, int orders) {
    for (int k = 0; k < orders; ++k) {
        for (int i = 0; i < 10; ++i) {
            for (int j = 0; j < 10; ++j) {
                const double v = (i == j ? 1.0 : 0.0) + 0.01 * (k + 1) + 0.07 * i - 0.03 * j + 0.001 * i * j;
                b.set(name, LhaID{k, i, j}, scalar_t(v));
            }
        }
    }
    return b;
}

using Bits = std::array<std::uint64_t, 20>;

Bits bits_of(const Values& result) {
    Bits out{};
    for (int p = 0; p < 10; ++p) {
        const scalar_t v = at(result, kNames[p]);
        const double parts[2] = {v.real(), v.imag()};
        std::memcpy(&out[static_cast<std::size_t>(2 * p)], parts, sizeof parts);
    }
    return out;
}

// The run of a thread that keeps nothing yet.
Bits fresh_run(Running f, const Matched& matched, const BlockSrc& view) {
    Bits out{};
    std::thread([&] { out = bits_of(f(matched, view)); }).join();
    return out;
}

// Each number the rows are computed from is moved in turn, one move on top of
// the other, and each run of this thread (which keeps the rows of its last
// run per basis and order) gives the bits of a thread that keeps nothing and
// moves with the input; C10, which enters no row, moves C10 alone. An entry
// taken out of the matrix fails as a fresh run fails.
TEST(BGroupRunning, EveryInputOfTheKeptRowsReachesTheNextRun) {
    const struct Run {
        const char* name;
        Running function;
        const char* matrix;
        int orders;  // used by the run: LO only, LO and NLO, or all three
    } runs[] = {
        {"standard LO", &G::base_1_LO_calculation, "U_MATRIX", 1},
        {"standard NNLO", &G::base_1_NNLO_calculation, "U_MATRIX", 3},
        {"traditional NLO", &G::base_2_NLO_calculation, "V_MATRIX", 2},
    };
    const QCDOrder kOrders[3] = {QCDOrder::LO, QCDOrder::NLO, QCDOrder::NNLO};
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        Blocks blocks = couplings(0.12, 0.2);
        generic_matrix(blocks, run.matrix, run.orders);
        Matched matched{{QCDOrder::LO, by_position(kGeneric)},
                        {QCDOrder::NLO, by_position(kOther)},
                        {QCDOrder::NNLO, by_position(scaled(kGeneric, -0.5))}};
        Bits last = bits_of(run.function(matched, blocks.view()));
        ASSERT_EQ(last, fresh_run(run.function, matched, blocks.view()));

        // Runs after `move`; `moves` says whether the result must change.
        auto step = [&](const std::string& what, const std::function<void()>& move, bool moves) {
            move();
            const Bits kept = bits_of(run.function(matched, blocks.view()));
            EXPECT_EQ(kept, fresh_run(run.function, matched, blocks.view())) << what;
            if (moves) {
                EXPECT_NE(kept, last) << what << " did not reach the result";
            } else {
                EXPECT_EQ(kept, last) << what;
            }
            last = kept;
        };

        step("nothing moved", [] {}, false);
        for (int m = 0; m < run.orders; ++m) {
            // C10 does not run: its value at the run's own order is the
            // result, and the first eighteen numbers stay.
            const Bits before = last;
            step("C10 at order " + std::to_string(m),
                 [&] { matched[kOrders[m]][SymbolId<WCoefTag>("C10")] += scalar_t(0.25, 0.5); },
                 m == run.orders - 1);
            EXPECT_TRUE(std::equal(before.begin(), before.begin() + 18, last.begin()));
            for (int p = 0; p < 9; ++p) {
                step(std::string(kNames[p]) + " at order " + std::to_string(m),
                     [&] { matched[kOrders[m]][SymbolId<WCoefTag>(kNames[p])] *= scalar_t(1.5, 0.25); }, true);
            }
            step("C9 at order " + std::to_string(m) + " back to the same bits",
                 [&] {
                     scalar_t& c9 = matched[kOrders[m]][SymbolId<WCoefTag>("C9")];
                     c9 = scalar_t(c9.real(), c9.imag());
                 },
                 false);
        }
        step("alpha_s at the matching scale", [&] { blocks.set("WPARAM_MATCH_SM", LhaID{1}, scalar_t(0.125)); }, true);
        step("alpha_s at the hadronic scale", [&] { blocks.set("WPARAM_RUN_SM", LhaID{1}, scalar_t(0.21)); }, true);
        for (int k = 0; k < run.orders; ++k) {
            for (const auto& [i, j] : {std::pair{0, 0}, std::pair{6, 2}, std::pair{8, 8}, std::pair{7, 5}}) {
                step("matrix entry " + std::to_string(k) + " " + std::to_string(i) + " " + std::to_string(j),
                     [&, i = i, j = j] { blocks.set(run.matrix, LhaID{k, i, j}, scalar_t(0.3 + 0.1 * k, -0.1)); },
                     true);
            }
        }
        step("another matrix block with other numbers",
             [&] {
                 Blocks other;
                 generic_matrix(other, run.matrix, run.orders);
                 blocks.map[run.matrix] = other.map[run.matrix];
             },
             true);
        step("another matrix block with the same numbers",
             [&] {
                 Blocks same;
                 same.map[run.matrix] = std::make_shared<Block>();
                 same.map[run.matrix]->set_name(BlockName(run.matrix));
                 for (const auto& [id, entry] : blocks.map[run.matrix]->getItems()) {
                     same.set(run.matrix, id, entry->get_val());
                 }
                 blocks.map[run.matrix] = same.map[run.matrix];
             },
             false);

        blocks.map[run.matrix]->erase_local(LhaID{0, 3, 4});
        std::string kept_error = "no error";
        std::string fresh_error = "no error";
        try {
            run.function(matched, blocks.view());
        } catch (const std::exception& e) {
            kept_error = e.what();
        }
        std::thread([&] {
            try {
                run.function(matched, blocks.view());
            } catch (const std::exception& e) {
                fresh_error = e.what();
            }
        }).join();
        EXPECT_EQ(kept_error, fresh_error);
        EXPECT_NE(kept_error, "no error");
    }
}

}  // namespace b_group_running_test

namespace b_group_running_test {

// The Standard-Model and the new-physics runs of a group take turns on one
// thread with the same matrix. Each input of one run is moved in turn: that
// run gives the bits of a thread that keeps nothing and moves with the
// input, and the other run, whose numbers stayed, gives its bits of before;
// a move of the matrix or of the couplings reaches both.
TEST(BGroupRunning, TwoRunsTakingTurnsEachFollowTheirOwnInputs) {
    const Running run = &G::base_1_NNLO_calculation;
    Blocks blocks = couplings(0.12, 0.2);
    generic_matrix(blocks, "U_MATRIX", 3);
    Matched sm{{QCDOrder::LO, by_position(kGeneric)},
               {QCDOrder::NLO, by_position(kOther)},
               {QCDOrder::NNLO, by_position(scaled(kGeneric, -0.5))}};
    Matched np{{QCDOrder::LO, by_position(kZero)},
               {QCDOrder::NLO, by_position(kZero)},
               {QCDOrder::NNLO, by_position(kZero)}};
    Matched* const runs[2] = {&sm, &np};
    Bits last[2] = {bits_of(run(sm, blocks.view())), bits_of(run(np, blocks.view()))};
    ASSERT_NE(last[0], last[1]);

    // Moves, then runs both in turn; `moved` says which results must change.
    auto step = [&](const std::string& what, const std::function<void()>& move, std::array<bool, 2> moved) {
        move();
        for (int r = 0; r < 2; ++r) {
            const Bits kept = bits_of(run(*runs[r], blocks.view()));
            EXPECT_EQ(kept, fresh_run(run, *runs[r], blocks.view())) << what << ", run " << r;
            if (moved[static_cast<std::size_t>(r)]) {
                EXPECT_NE(kept, last[r]) << what << " did not reach run " << r;
            } else {
                EXPECT_EQ(kept, last[r]) << what << ", run " << r;
            }
            last[r] = kept;
        }
    };

    step("nothing moved", [] {}, {false, false});
    const QCDOrder kOrders[3] = {QCDOrder::LO, QCDOrder::NLO, QCDOrder::NNLO};
    for (int r = 0; r < 2; ++r) {
        for (QCDOrder order : kOrders) {
            for (int p = 0; p < 9; ++p) {
                step("C" + std::to_string(p + 1) + " of run " + std::to_string(r) + " at order " +
                         std::to_string(static_cast<int>(order)),
                     [&] { (*runs[r])[order][SymbolId<WCoefTag>(kNames[p])] += scalar_t(0.5, -0.25); },
                     {r == 0, r == 1});
            }
        }
    }
    step("alpha_s at the matching scale", [&] { blocks.set("WPARAM_MATCH_SM", LhaID{1}, scalar_t(0.125)); },
         {true, true});
    step("matrix entry 1 6 2", [&] { blocks.set("U_MATRIX", LhaID{1, 6, 2}, scalar_t(0.4, -0.1)); }, {true, true});
    // A third set of numbers takes the place of the set used longest ago;
    // both runs find theirs again afterwards only by computing them anew.
    Matched third{{QCDOrder::LO, by_position(kOther)},
                  {QCDOrder::NLO, by_position(kGeneric)},
                  {QCDOrder::NNLO, by_position(kOther)}};
    const Bits third_bits = bits_of(run(third, blocks.view()));
    EXPECT_EQ(third_bits, fresh_run(run, third, blocks.view()));
    step("a third run in between", [] {}, {false, false});
}

}  // namespace b_group_running_test
