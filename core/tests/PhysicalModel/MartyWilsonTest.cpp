#include "PhysicalModel/domain/MartyWilson.h"

#include "Common/BlockName.h"
#include "Common/Mapper/WCoefMapper.h"
#include "Core/FacadeTestSupport.h"
#include "Core/domain/Parameter.h"
#include "PhysicalModel/MartyDoubles.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace marty_wilson_test {

namespace fs = std::filesystem;
using namespace marty_doubles;
using facade_test::contains;
using facade_test::stdout_of;

const ParamId kScale(ParameterType::WILSON, BlockName("EW_SCALE"), LhaID{1});

// A table row: the scale and the cells of the other columns in order.
struct Row {
    std::string q;
    std::vector<std::string> cells;
};

std::string table(const std::vector<std::string>& columns, const std::vector<Row>& rows) {
    std::ostringstream text;
    text << "Q_match";
    for (const std::string& column : columns) text << "," << column;
    text << "\n";
    for (const Row& row : rows) {
        text << row.q;
        for (const std::string& cell : row.cells) text << "," << cell;
        text << "\n";
    }
    return text.str();
}

scalar_t evaluate(WilsonCoefficient& coefficient, scalar_t scale) {
    const ParamSrc::Map sources{
        {kScale, std::make_shared<Parameter>(kScale, scale, scalar_t(0.0, 0.0), scalar_t(0.0, 0.0))}};
    return coefficient.get_func(QCDOrder::LO)(ParamSrc(sources, "test"));
}

class MartyWilsonTest : public ::testing::Test {
protected:
    // A configuration as the factory fills it, over the test's MARTY
    // directory; the model's persistent table holds a row at the probe scale.
    MartyWilsonConfig config(WCoef coef, ContributionType contribution, bool bsm_only = false) {
        const auto codes = wcoef_flha_mapping().at(coef);
        MartyWilsonConfig c;
        c.model_name = "Toy";
        c.evaluation_model = "ToyTemplate";
        c.bsm_only = bsm_only;
        c.lhaid = LhaID{codes.first, codes.second, 0, static_cast<std::int64_t>(contribution)};
        c.storage_block = "ToyGroup_EW_SCALE";
        c.model_path = "/models/toy.h";
        c.marty_proxy = proxy;
        c.path_proxy = paths;
        c.refresh_csv_path();
        return c;
    }
    fs::path persistent() const { return paths->wilson_csv_path("Toy"); }
    void write_persistent(const std::string& text) const { write_file(persistent(), text); }
    // Every column a test reads, with a row at the probe scale.
    void write_probe_table() const {
        write_persistent(table({"C9_real", "C9_img", "CP10_real", "CP10_img", "CP10_SM_SPLIT_real",
                                "CP10_SM_SPLIT_img", "CP10_BSM_SPLIT_real", "CP10_BSM_SPLIT_img",
                                "CP10_TOTAL_SPLIT_real", "CP10_TOTAL_SPLIT_img"},
                               {{"1.0", {"0", "0", "0", "0", "0", "0", "0", "0", "0", "0"}}}));
    }

    std::shared_ptr<RecordingProxy> proxy = std::make_shared<RecordingProxy>();
    std::shared_ptr<DirectoryPaths> paths = std::make_shared<DirectoryPaths>(fs::current_path() / "marty");
};

// The first row in file order whose Q_match lies strictly within 1e-4 GeV of
// the scale gives the value; a cell that is not a number never matches.
TEST_F(MartyWilsonTest, RowChoiceFollowsTheScaleWithinTheTolerance) {
    write_probe_table();
    MartyWilson coefficient(config(WCoef::C9, ContributionType::SM));
    struct Case {
        const char* label;
        std::vector<Row> rows;  // columns C9_real, C9_img
        double scale;
        std::optional<scalar_t> value;  // none: the "no row" failure
    };
    const Case cases[] = {
        {"half the tolerance above", {{"80.00005", {"1.5", "-0.5"}}}, 80.0, scalar_t(1.5, -0.5)},
        {"half the tolerance below", {{"79.99995", {"2", "0"}}}, 80.0, scalar_t(2.0, 0.0)},
        {"twice the tolerance", {{"80.0002", {"3", "0"}}, {"79.9998", {"3", "0"}}}, 80.0, std::nullopt},
        {"first of two rows within", {{"91.1876", {"7", "1"}}, {"91.18765", {"8", "2"}}}, 91.1876, scalar_t(7.0, 1.0)},
        {"rows in any order", {{"4.8", {"0.25", "0"}}, {"80", {"-4.1", "0.3"}}}, 80.0, scalar_t(-4.1, 0.3)},
        {"a NaN scale never matches", {{"abc", {"9", "9"}}, {"80", {"4", "0"}}}, 80.0, scalar_t(4.0, 0.0)},
        {"only a NaN scale", {{"nan", {"9", "9"}}}, 80.0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        write_persistent(table({"C9_real", "C9_img"}, c.rows));
        if (c.value) {
            const scalar_t got = evaluate(coefficient, scalar_t(c.scale, 0.0));
            EXPECT_EQ(got.real(), c.value->real());
            EXPECT_EQ(got.imag(), c.value->imag());
        } else {
            expect_error<std::runtime_error>([&] { evaluate(coefficient, scalar_t(c.scale, 0.0)); },
                                             "MartyWilson CSV for 'C9' contains no row at Q_match=80.000000");
        }
    }
    // The scale in the message is written with six decimals.
    write_persistent(table({"C9_real", "C9_img"}, {{"1", {"0", "0"}}}));
    expect_error<std::runtime_error>([&] { evaluate(coefficient, scalar_t(91.18765432, 0.0)); },
                                     "MartyWilson CSV for 'C9' contains no row at Q_match=91.187654");
}

// CP10 computed as a BSM part alone is split into SM, BSM and TOTAL columns;
// every other coefficient, and CP10 otherwise, reads its plain columns.
TEST_F(MartyWilsonTest, SplitColumnsOfCP10) {
    write_probe_table();
    struct Case {
        WCoef coef;
        ContributionType contribution;
        bool bsm_only;
        scalar_t expected;
    };
    const Case cases[] = {
        {WCoef::CP10, ContributionType::SM, true, scalar_t(2.0, 0.2)},
        {WCoef::CP10, ContributionType::BSM, true, scalar_t(3.0, 0.3)},
        {WCoef::CP10, ContributionType::TOTAL, true, scalar_t(4.0, 0.4)},
        {WCoef::CP10, ContributionType::BSM, false, scalar_t(1.0, 0.1)},
        {WCoef::C9, ContributionType::BSM, true, scalar_t(9.0, 0.9)},
        {WCoef::C9, ContributionType::TOTAL, true, scalar_t(9.0, 0.9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(wcoef_mapping().at(c.coef) + " contribution " + std::to_string(static_cast<int>(c.contribution)) +
                     (c.bsm_only ? " bsm_only" : ""));
        write_probe_table();
        MartyWilson coefficient(config(c.coef, c.contribution, c.bsm_only));
        write_persistent(table({"C9_real", "C9_img", "CP10_real", "CP10_img", "CP10_SM_SPLIT_real",
                                "CP10_SM_SPLIT_img", "CP10_BSM_SPLIT_real", "CP10_BSM_SPLIT_img",
                                "CP10_TOTAL_SPLIT_real", "CP10_TOTAL_SPLIT_img"},
                               {{"80", {"9", "0.9", "1", "0.1", "2", "0.2", "3", "0.3", "4", "0.4"}}}));
        const scalar_t got = evaluate(coefficient, scalar_t(80.0, 0.0));
        EXPECT_EQ(got.real(), c.expected.real());
        EXPECT_EQ(got.imag(), c.expected.imag());
        EXPECT_EQ(coefficient.get_contribution_type(), c.contribution);
    }
}

// Construction evaluates once at the scale 1.0, before it asks for the
// special blocks and the dependencies; the arguments reach the proxy as the
// configuration gives them.
TEST_F(MartyWilsonTest, ConstructionProbesOnceAtUnitScaleBeforeAskingForDependencies) {
    write_probe_table();
    MartyWilsonConfig c = config(WCoef::C9, ContributionType::TOTAL);
    c.target = true;
    c.sm_like = true;
    MartyWilson coefficient(c);
    EXPECT_EQ(proxy->ops(), (std::vector<std::string>{"calculate_isolated", "get_special_blocks", "get_dependencies"}));
    const MartyCall& probe = proxy->calls.front();
    EXPECT_EQ(probe.wilson_name, "C9");
    EXPECT_EQ(probe.model_name, "Toy");
    EXPECT_EQ(probe.template_model_name, "ToyTemplate");
    EXPECT_EQ(probe.q_match, 1.0);
    EXPECT_EQ(probe.model_path, "/models/toy.h");
    EXPECT_TRUE(probe.sm_like);
    EXPECT_FALSE(probe.bsm_only);
    EXPECT_TRUE(probe.target_model);
    EXPECT_EQ(proxy->calls.back().wilson_name, "C9");
    EXPECT_EQ(coefficient.get_model_name(), "Toy");
    EXPECT_EQ(coefficient.get_name(), "C9");
    EXPECT_EQ(coefficient.get_storage_block(), "ToyGroup_EW_SCALE");
    EXPECT_TRUE(coefficient.computed_by_marty());
}

// The LO sources are the dependencies outside the special blocks, typed by
// where they are read, and always the matching scale.
TEST_F(MartyWilsonTest, SpecialBlocksLeaveTheSources) {
    write_probe_table();
    proxy->dependencies = {{"SMINPUTS", LhaID{3}, false, false},
                           {"KIN", LhaID{1}, false, false},
                           {"WEIN", LhaID{2}, true, false},
                           {"NMIX", LhaID{1, 2}, true, true},
                           {"MASS", LhaID{6}, false, false}};
    MartyWilson coefficient(config(WCoef::C9, ContributionType::BSM));
    const std::unordered_set<ParamId> expected{
        ParamId(ParameterType::SM, BlockName("SMINPUTS"), LhaID{3}),
        ParamId(ParameterType::BSM, BlockName("NMIX"), LhaID{1, 2}),
        ParamId(ParameterType::SM, BlockName("MASS"), LhaID{6}),
        kScale,
    };
    EXPECT_EQ(coefficient.get_sources(QCDOrder::LO), expected);

    proxy->dependencies.clear();
    MartyWilson bare(config(WCoef::C9, ContributionType::BSM));
    EXPECT_EQ(bare.get_sources(QCDOrder::LO), std::unordered_set<ParamId>{kScale});
}

// MARTY computes LO only: the higher orders compute zero, keyed by the
// coefficient's codes and contribution; the LO key is the configuration's.
TEST_F(MartyWilsonTest, HigherOrdersAreZeroUnderTheirOwnKeys) {
    write_probe_table();
    MartyWilson coefficient(config(WCoef::CP10, ContributionType::TOTAL));
    const auto codes = wcoef_flha_mapping().at(WCoef::CP10);
    EXPECT_EQ(coefficient.get_lhaid(QCDOrder::LO), (LhaID{codes.first, codes.second, 0, 2}));
    EXPECT_EQ(coefficient.get_lhaid(QCDOrder::NLO), (LhaID{codes.first, codes.second, 1, 2}));
    EXPECT_EQ(coefficient.get_lhaid(QCDOrder::NNLO), (LhaID{codes.first, codes.second, 2, 2}));
    const ParamSrc::Map none;
    for (QCDOrder order : {QCDOrder::NLO, QCDOrder::NNLO}) {
        const scalar_t value = coefficient.get_func(order)(ParamSrc(none, "test"));
        EXPECT_EQ(value.real(), 0.0);
        EXPECT_EQ(value.imag(), 0.0);
        EXPECT_TRUE(coefficient.get_sources(order).empty());
    }
}

// The scale is the real part of the matching-scale parameter; a copy shares
// the proxy and answers alike.
TEST_F(MartyWilsonTest, ScaleIsTheRealPartAndCopiesShareTheProxy) {
    write_probe_table();
    MartyWilson coefficient(config(WCoef::C9, ContributionType::SM));
    write_persistent(table({"C9_real", "C9_img"}, {{"80", {"4.2", "0.1"}}}));
    std::shared_ptr<WilsonCoefficient> copy = coefficient.clone();
    ASSERT_NE(dynamic_cast<MartyWilson*>(copy.get()), nullptr);
    const std::size_t before = proxy->calls.size();
    std::string out = stdout_of([&] { EXPECT_EQ(evaluate(*copy, scalar_t(80.0, 0.0)).real(), 4.2); });
    EXPECT_EQ(proxy->calls.size(), before + 1) << "the copy asks the same proxy";
    EXPECT_EQ(proxy->calls.back().q_match, 80.0);
    out = stdout_of([&] { evaluate(coefficient, scalar_t(80.0, 1e-3)); });
    EXPECT_EQ(proxy->calls.back().q_match, 80.0);
    EXPECT_TRUE(contains(out, "Casting complex values to double discards imaginary part")) << out;
}

// A run directory goes with its evaluation, successful or failed, but only
// one strictly inside the MARTY directory that does not hold the model's
// persistent table; anything else the proxy names is left alone, with a
// warning.
TEST_F(MartyWilsonTest, RunDirectoriesAreRemovedOnlyInsideTheMartyDirectory) {
    write_probe_table();
    const fs::path marty = paths->root;
    const fs::path outside = fs::current_path() / "outside";
    struct Case {
        const char* label;
        fs::path table;          // where the proxy writes the run's table; empty: it answers ""
        std::string row;         // the row's scale
        bool removed;            // whether the table's directory is gone afterwards
        bool fails;              // no row at the scale
        bool warns;
    };
    const Case cases[] = {
        {"run directory inside", marty / "Toy" / "runs" / "r1" / "wilson.csv", "80", true, false, false},
        {"run directory inside, no row", marty / "Toy" / "runs" / "r2" / "wilson.csv", "70", true, true, false},
        {"nested run directory", marty / "Toy" / "runs" / "r3" / "deep" / "wilson.csv", "80", true, false, false},
        {"outside the MARTY directory", outside / "r4" / "wilson.csv", "80", false, false, true},
        {"outside, no row", outside / "r5" / "wilson.csv", "70", false, true, true},
        {"the MARTY directory itself", marty / "wilson.csv", "80", false, false, true},
        {"escaping with ..", marty / "Toy" / ".." / ".." / "outside" / "r6" / "wilson.csv", "80", false, false, true},
        {"no run directory", fs::path(), "80", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MartyWilson coefficient(config(WCoef::C9, ContributionType::SM));
        const std::string text = table({"C9_real", "C9_img"}, {{c.row, {"5", "0"}}});
        write_persistent(table({"C9_real", "C9_img"}, {{"1", {"0", "0"}}, {"80", {"6", "0"}}}));
        proxy->produce = [&](const MartyCall&) {
            if (c.table.empty()) return std::string();
            write_file(c.table, text);
            return c.table.string();
        };
        double value = 0.0;
        const std::string out = stdout_of([&] {
            if (c.fails) {
                EXPECT_THROW(evaluate(coefficient, scalar_t(80.0, 0.0)), std::runtime_error);
            } else {
                value = evaluate(coefficient, scalar_t(80.0, 0.0)).real();
            }
        });
        proxy->produce = nullptr;
        if (!c.fails) {
            EXPECT_EQ(value, c.table.empty() ? 6.0 : 5.0) << "the run's own table, else the persistent one";
        }
        if (!c.table.empty()) {
            EXPECT_EQ(fs::exists(c.table.parent_path()), !c.removed);
        }
        EXPECT_TRUE(fs::exists(marty)) << "the MARTY directory stays";
        EXPECT_TRUE(fs::exists(persistent())) << "the persistent table stays";
        EXPECT_EQ(contains(out, "[WARN] Not removing"), c.warns) << out;
    }
    EXPECT_TRUE(fs::exists(outside / "r4" / "wilson.csv"));
    EXPECT_TRUE(fs::exists(outside / "r6" / "wilson.csv"));
}

// A directory that also holds the persistent table is never a run directory.
TEST_F(MartyWilsonTest, TheDirectoryOfThePersistentTableIsKept) {
    write_probe_table();
    MartyWilsonConfig c = config(WCoef::C9, ContributionType::SM);
    c.csv_path = (paths->root / "persist" / "Toy_wilson.csv").string();
    write_file(c.csv_path, table({"C9_real", "C9_img"}, {{"1", {"0", "0"}}}));
    MartyWilson coefficient(c);
    const fs::path run_table = paths->root / "persist" / "wilson.csv";
    proxy->produce = [&](const MartyCall&) {
        write_file(run_table, table({"C9_real", "C9_img"}, {{"80", {"5", "0"}}}));
        return run_table.string();
    };
    const std::string out = stdout_of([&] { EXPECT_EQ(evaluate(coefficient, scalar_t(80.0, 0.0)).real(), 5.0); });
    EXPECT_TRUE(fs::exists(c.csv_path));
    EXPECT_TRUE(contains(out, "[WARN] Not removing")) << out;
}

// A proxy that leaves calculate_isolated to the interface runs the full
// calculate once per evaluation, and the value comes from the persistent
// table.
TEST_F(MartyWilsonTest, ProxyWithoutIsolatedRunsReadsThePersistentTable) {
    auto plain = std::make_shared<PlainProxy>();
    write_persistent(table({"C9_real", "C9_img"}, {{"1", {"0", "0"}}, {"80", {"4.211", "-0.01"}}}));
    MartyWilsonConfig c = config(WCoef::C9, ContributionType::BSM, true);
    c.marty_proxy = plain;
    MartyWilson coefficient(c);
    ASSERT_EQ(plain->calls.size(), 1u);
    const scalar_t value = evaluate(coefficient, scalar_t(80.0, 0.0));
    EXPECT_EQ(value.real(), 4.211);
    EXPECT_EQ(value.imag(), -0.01);
    ASSERT_EQ(plain->calls.size(), 2u);
    for (const MartyCall& call : plain->calls) {
        EXPECT_EQ(call.op, "calculate");
        EXPECT_EQ(call.wilson_name, "C9");
        EXPECT_EQ(call.model_name, "Toy");
        EXPECT_EQ(call.template_model_name, "ToyTemplate");
        EXPECT_TRUE(call.bsm_only);
    }
    EXPECT_EQ(plain->calls[1].q_match, 80.0);
}

TEST_F(MartyWilsonTest, ConstructionFailures) {
    write_probe_table();
    struct Case {
        const char* label;
        std::function<void(MartyWilsonConfig&)> change;
        std::string message;
    };
    const auto codes = wcoef_flha_mapping().at(WCoef::C9);
    const Case cases[] = {
        {"no proxy", [](MartyWilsonConfig& c) { c.marty_proxy = nullptr; },
         "MartyWilson cannot evaluate 'C9': no MARTY proxy was configured"},
        {"no model path", [](MartyWilsonConfig& c) { c.model_path.clear(); },
         "MartyWilson requires an explicit runtime-resolved MARTY model path"},
        {"codes of no coefficient", [](MartyWilsonConfig& c) { c.lhaid = LhaID{999, 999, 0, 0}; },
         "Unsupported FLHA key"},
        {"a key of two parts", [&](MartyWilsonConfig& c) { c.lhaid = LhaID{codes.first, codes.second}; },
         "MartyWilson requires an FLHA key of four parts, got '" + std::to_string(codes.first) + "_" +
             std::to_string(codes.second) + "'"},
        {"no table", [](MartyWilsonConfig& c) { c.csv_path = "/nonexistent/Toy_wilson.csv"; }, "Could not open file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MartyWilsonConfig cfg = config(WCoef::C9, ContributionType::SM);
        c.change(cfg);
        try {
            MartyWilson coefficient(cfg);
            ADD_FAILURE() << "constructed";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // The table must have the scale column, and the coefficient's columns.
    write_persistent("Q,C9_real,C9_img\n1,0,0\n");
    expect_error<std::invalid_argument>([&] { MartyWilson(config(WCoef::C9, ContributionType::SM)); },
                                        "Column Q_match not found");
    write_persistent("Q_match,C10_real,C10_img\n1,0,0\n");
    expect_error<std::invalid_argument>([&] { MartyWilson(config(WCoef::C9, ContributionType::SM)); },
                                        "Column C9_real not found");
}

// The inverse of the coefficients' FLHA table: every coefficient with codes
// of its own comes back from them; the generic scalar coefficients, which
// borrow their muon variant's codes, never do.
TEST(FromFlha, InvertsTheCoefficientCodes) {
    int rows = 0;
    for (const auto& [coef, codes] : wcoef_flha_mapping()) {
        EXPECT_EQ(WCoefMapper::from_flha(codes.first, codes.second), coef) << wcoef_mapping().at(coef);
        ++rows;
    }
    EXPECT_EQ(rows, 103);
    for (WCoef generic : {WCoef::CQ1, WCoef::CQ2, WCoef::CPQ1, WCoef::CPQ2}) {
        const auto borrowed = WCoefMapper::flha_base(generic);
        EXPECT_NE(WCoefMapper::from_flha(borrowed.first, borrowed.second), generic);
    }
    expect_error<std::out_of_range>([] { WCoefMapper::from_flha(0, 0); }, "Unsupported FLHA key");
    const auto c9 = wcoef_flha_mapping().at(WCoef::C9);
    expect_error<std::out_of_range>([&] { WCoefMapper::from_flha(c9.second, c9.first); }, "Unsupported FLHA key");
}

}  // namespace marty_wilson_test
