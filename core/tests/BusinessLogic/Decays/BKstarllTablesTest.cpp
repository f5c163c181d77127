// B -> K* l l's diagnostic tables on the test doubles: the angular table a
// load writes (its text at any thread count, a failing row, the row at the
// end point, the text kept while its inputs stand), the form-factor and T
// tables, the numbers as a stream writes them, files replaced whole, written
// again only when their text would change, and a directory that cannot be
// written.
#include "BusinessLogic/Decays/BKstarllBench.h"
#include "BusinessLogic/Decays/KeptWatch.h"
#include "BusinessLogic/ObservableTestSupport.h"
#include "Common/DiagnosticTables.h"
#include "Common/Mapper/ObservableMapper.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <locale>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace bkstarll_tables_test {

namespace {

using namespace bkstarll_test;
using complex = std::complex<double>;
using Loaded = BKstarllLoaded;

std::string text_of(const std::string& file) {
    std::ifstream in(file);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

std::vector<std::string> lines_of(const std::string& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The working directory moved into a subdirectory (made when missing) for
// the lifetime of the object.
struct InDirectory {
    explicit InDirectory(const std::string& name) : here(std::filesystem::current_path()) {
        std::filesystem::create_directories(here / name);
        std::filesystem::current_path(here / name);
    }
    ~InDirectory() { std::filesystem::current_path(here); }
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;
    std::filesystem::path here;
};

std::size_t fields(const std::string& line) { return static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')) + 1; }

// A decay on `n` threads loaded with the bin [1.1, 6], its angular table
// written afresh (a table this process already wrote is left alone).
struct LoadedOnThreads : BKstarllBench {
    explicit LoadedOnThreads(std::size_t n) {
        std::filesystem::remove("B_Ksll_J.csv");
        BKstarllConfig cfg;
        cfg.n_threads = n;
        decay->set_config_spe(cfg);
        decay->set_bins({{1.1, 6.0}});
        decay->load_params();
    }
};
// A fill on one, two, four or eight threads writes the angular table's text
// to the byte: the header, then for each of the 201 q² (each the previous
// plus the step) the line a stream makes of q² and the decay's and the
// conjugate's twelve coefficients, computed here in turn on this thread.
TEST(BKstarllDecay, TheAngularTableIsTheSameTextAtEveryThreadCount) {
    const InDirectory scratch("angular_table_threads");
    const std::string header =
        "q2,J1s,J1c,J2s,J2c,J3,J4,J5,J6s,J6c,J7,J8,J9,J1sbar,J1cbar,J2sbar,J2cbar,J3bar,J4bar,J5bar,J6sbar,"
        "J6cbar,J7bar,J8bar,J9bar";
    std::optional<std::string> serial;
    for (std::size_t n : {1, 2, 4, 8}) {
        SCOPED_TRACE(n);
        LoadedOnThreads loaded(n);
        BKstarllDecay& d = *loaded.decay;
        const std::vector<std::string> lines = lines_of("B_Ksll_J.csv");
        ASSERT_EQ(lines.size(), 202u);
        EXPECT_EQ(lines[0], header);
        const double step = (d.part().q2_max - d.part().q2_min) / 200.0;
        double q2 = d.part().q2_min;
        for (std::size_t r = 1; r < lines.size(); ++r, q2 += step) {
            std::ostringstream line;
            line.imbue(std::locale::classic());
            line << q2;
            for (const bool conjugate : {false, true}) {
                for (const double J : d.angular_coefficients(q2, conjugate)) line << ',' << J;
            }
            ASSERT_EQ(lines[r], line.str()) << r;
        }
        const std::string text = text_of("B_Ksll_J.csv");
        if (!serial) {
            serial = text;
        } else {
            EXPECT_EQ(text, *serial);
        }
    }
}

// Rows whose amplitudes all throw (an unknown lepton index, refused before a
// coefficient is read) on four and eight workers: the explicit call raises
// that error once every worker has left its row, the file and the count of
// tables written stay those of the last good load, no temporary file is left,
// and the decay writes the same table again once the index is valid; a load
// warns of the table and fails with the bins.
TEST(BKstarllDecay, AWorkerFailingInARowOfTheAngularTableSurfacesAfterAllJoins) {
    const KeptWatch watch;
    const InDirectory scratch("failing_rows");
    for (std::size_t n : {4, 8}) {
        SCOPED_TRACE(n);
        LoadedOnThreads loaded(n);
        BKstarllDecay& d = *loaded.decay;
        const std::string before = text_of("B_Ksll_J.csv");
        const std::size_t written = watch.count(&d, kept_names::angular_table_written);
        d.config.gen = static_cast<BKstarllConfig::Lepton>(3);
        try {
            d.test_J();
            ADD_FAILURE() << "no failure surfaced";
        } catch (const std::out_of_range& e) {
            EXPECT_EQ(std::string(e.what()), "Invalid zero-based lepton generation index for CPQ2");
        }
        // Written at once: a worker still in a row reads the configuration
        // (a race under ThreadSanitizer).
        d.config.gen = BKstarllConfig::Lepton::MU;
        EXPECT_EQ(text_of("B_Ksll_J.csv"), before);
        EXPECT_EQ(watch.count(&d, kept_names::angular_table_written), written);
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::current_path())) {
            if (entry.path().filename() != "logs") names.push_back(entry.path().filename());
        }
        EXPECT_EQ(names, std::vector<std::string>{"B_Ksll_J.csv"});
        d.test_J();
        EXPECT_EQ(text_of("B_Ksll_J.csv"), before);
        // During a load the table's failure is a warning; the bins, whose
        // amplitudes fail alike, then fail the load. The unknown lepton
        // reads the muon's mass.
        loaded.parameters->set("MASS", {17}, loaded.parameters->get("MASS", {13}));
        d.config.gen = static_cast<BKstarllConfig::Lepton>(3);
        observable_test::LogCapture log;
        try {
            log.run([&] { d.load_cfg_dependent_params(); });
            ADD_FAILURE() << "the load did not fail";
        } catch (const std::out_of_range& e) {
            EXPECT_EQ(std::string(e.what()), "Invalid zero-based lepton generation index for CPQ2");
        }
        d.config.gen = BKstarllConfig::Lepton::MU;
        EXPECT_EQ(log.at("WARN"), std::vector<std::string>{"Invalid zero-based lepton generation index for CPQ2"});
        EXPECT_EQ(text_of("B_Ksll_J.csv"), before);
    }
}

// The rows' q², each the previous plus (q²_max - q²_min)/200, stop at the
// end point (m_B - m_K*)², where 200 such steps overshoot it by their
// rounding (these masses, as for the charged B with muons on the shipped
// inputs). There λ = 0: every amplitude carries √λ, so every coefficient of
// the last row is 0, not NaN.
TEST(BKstarllDecay, TheAngularTableStopsAtTheEndPointWhereEveryCoefficientVanishes) {
    const InDirectory scratch("end_point_row");
    BKstarllBench bench;
    const double m_B = 5.2795, m_V = 0.89166;
    bench.parameters->set("FMASS", {521}, m_B);
    bench.parameters->set("FMASS", {323}, m_V);
    const double m_mu = bench.parameters->get("MASS", {13}).real();
    const double first = 4.0 * m_mu * m_mu, end = (m_B - m_V) * (m_B - m_V);
    double summed = first;
    for (int r = 0; r < 200; ++r) summed += (end - first) / 200.0;
    ASSERT_GT(summed, end);
    bench.decay->set_bins({{1.0, 2.0}});
    bench.decay->load_params();
    const std::vector<std::string> lines = lines_of("B_Ksll_J.csv");
    ASSERT_EQ(lines.size(), 202u);
    std::istringstream last(lines.back());
    std::string field;
    std::getline(last, field, ',');
    std::ostringstream shown;
    shown << end;
    EXPECT_EQ(field, shown.str());
    std::size_t coefficients = 0;
    while (std::getline(last, field, ',')) {
        ++coefficients;
        EXPECT_EQ(std::stod(field), 0.0) << coefficients << ": " << field;
    }
    EXPECT_EQ(coefficients, 24u);
}

TEST(BKstarllDecay, EveryLoadWritesOneWholeAngularTable) {
    Loaded l({{1.0, 2.0}});
    const std::vector<std::string> lines = lines_of("B_Ksll_J.csv");
    ASSERT_EQ(lines.size(), 202u);
    EXPECT_EQ(lines[0],
              "q2,J1s,J1c,J2s,J2c,J3,J4,J5,J6s,J6c,J7,J8,J9,J1sbar,J1cbar,J2sbar,J2cbar,J3bar,J4bar,J5bar,J6sbar,"
              "J6cbar,J7bar,J8bar,J9bar");
    for (std::size_t r = 1; r < lines.size(); ++r) EXPECT_EQ(fields(lines[r]), 25u) << r;
    std::ostringstream first;
    first << l.decay->part().q2_min;
    EXPECT_EQ(lines[1].substr(0, lines[1].find(',')), first.str());
    l.decay->test_ff();
    const std::vector<std::string> ff = lines_of("B_Ksll_FF.csv");
    ASSERT_EQ(ff.size(), 202u);
    EXPECT_EQ(ff[0], "q2,A0,A1,A12,V,T1,T2,T23");
    // Numbers in the default text form of a double: 0.04468996 as 0.04469.
    EXPECT_EQ(ff[1].substr(0, ff[1].find(',')), "0.04469");
    std::ostringstream second;
    second << 0.04468996 + 0.09604755020000001;
    EXPECT_EQ(ff[2].substr(0, ff[2].find(',')), second.str());
    EXPECT_EQ(fields(ff[5]), 8u);
    l.decay->test_T();
    const std::vector<std::string> T = lines_of("B_Ksll_T.csv");
    ASSERT_EQ(T.size(), 202u);
    EXPECT_EQ(T[0], "q2,T_perp_p_re,T_perp_p_im,T_perp_m_re,T_perp_m_im,T_par_m_re,T_par_m_im");
    EXPECT_EQ(fields(T[100]), 7u);
}

// A load writes the angular table again only when its text would change or
// the file is no longer the one this process left: unchanged inputs leave
// it alone, a moved input, a removed file, a file changed or replaced by
// someone else, or another directory gets a new one.
TEST(BKstarllDecay, TheAngularTableIsWrittenAgainOnlyWhenItsTextWouldChange) {
    const KeptWatch watch;
    const InDirectory scratch("written_again");
    const auto text = [] { return text_of("B_Ksll_J.csv"); };
    Loaded l({{1.0, 2.0}});
    BKstarllDecay& d = *l.decay;
    EXPECT_EQ(watch.count(&d, kept_names::angular_table_written), 1u);
    const std::string first = text();
    d.load_params();
    d.load_params();
    EXPECT_EQ(watch.count(&d, kept_names::angular_table_written), 1u);
    EXPECT_EQ(text(), first);
    // A second decay of the process with the same inputs finds the table
    // already there.
    Loaded other({{1.0, 2.0}});
    EXPECT_EQ(watch.count(other.decay.get(), kept_names::angular_table_written), 0u);

    l.wilson->set(WCoef::C9, 3.7);
    d.load_params();
    EXPECT_EQ(watch.count(&d, kept_names::angular_table_written), 2u);
    const std::string moved = text();
    EXPECT_NE(moved, first);
    l.wilson->set(WCoef::C9, 4.2);
    d.load_params();
    EXPECT_EQ(watch.count(&d, kept_names::angular_table_written), 3u);
    EXPECT_EQ(text(), first);

    std::filesystem::remove("B_Ksll_J.csv");
    d.load_params();
    EXPECT_EQ(watch.count(&d, kept_names::angular_table_written), 4u);
    EXPECT_EQ(text(), first);

    {
        std::ofstream append("B_Ksll_J.csv", std::ios::app);
        append << "a line of someone else\n";
    }
    d.load_params();
    EXPECT_EQ(watch.count(&d, kept_names::angular_table_written), 5u);
    EXPECT_EQ(text(), first);

    // The same text written in place by someone else: the file's change time
    // moves, so it is written again rather than trusted.
    {
        std::ofstream same("B_Ksll_J.csv", std::ios::trunc);
        same << first;
    }
    d.load_params();
    EXPECT_EQ(watch.count(&d, kept_names::angular_table_written), 6u);

    // The same text put there under a new file by someone else.
    {
        std::ofstream copy("copy.csv");
        copy << first;
    }
    std::filesystem::rename("copy.csv", "B_Ksll_J.csv");
    d.load_params();
    EXPECT_EQ(watch.count(&d, kept_names::angular_table_written), 7u);
    EXPECT_EQ(text(), first);

    {
        const InDirectory elsewhere("elsewhere");
        d.load_params();
        EXPECT_EQ(watch.count(&d, kept_names::angular_table_written), 8u);
        EXPECT_EQ(text(), first);
    }
}

// Loads inside a statistics workflow (a DeferScope on the thread) neither
// compute nor write the angular table and count each one left out; the
// first load after it writes the table of its own inputs.
TEST(BKstarllDecay, LoadsOfAWorkflowLeaveTheAngularTableOut) {
    const KeptWatch watch;
    const InDirectory scratch("deferred");
    Loaded l({{1.0, 2.0}});
    BKstarllDecay& d = *l.decay;
    const std::string central = text_of("B_Ksll_J.csv");
    const std::size_t written = watch.count(&d, kept_names::angular_table_written), left_out = diagnostic_tables::left_out_count();
    {
        const diagnostic_tables::DeferScope workflow;
        for (double c9 : {3.7, 4.0}) {
            l.wilson->set(WCoef::C9, c9);
            d.load_params();
        }
    }
    EXPECT_EQ(watch.count(&d, kept_names::angular_table_written), written);
    EXPECT_EQ(diagnostic_tables::left_out_count(), left_out + 2);
    EXPECT_EQ(text_of("B_Ksll_J.csv"), central);
    const auto bins = d.part().J_binned, bins_bar = d.part().J_binned_bar;
    d.load_params();
    EXPECT_EQ(watch.count(&d, kept_names::angular_table_written), written + 1);
    const std::string moved = text_of("B_Ksll_J.csv");
    EXPECT_NE(moved, central);
    // The bins and the table are those of a load outside a workflow.
    Loaded fresh({{1.0, 2.0}});
    fresh.wilson->set(WCoef::C9, 4.0);
    std::filesystem::remove("B_Ksll_J.csv");
    fresh.decay->load_params();
    EXPECT_EQ(bins, fresh.decay->part().J_binned);
    EXPECT_EQ(bins_bar, fresh.decay->part().J_binned_bar);
    EXPECT_EQ(text_of("B_Ksll_J.csv"), moved);
}

// The mu/e ratio ends with electrons configured, and leaves their angular
// table in the file, as a switch to them writes it: the muons' table it
// would replace at once is neither computed nor written. Asked again with nothing moved it
// writes nothing, unless someone changed the file; stopped with muons
// configured (no bin list), it leaves theirs. Whether the decay keeps its
// loads (and each lepton's part) or not.
TEST(BKstarllDecay, TheRatioLeavesTheElectronsAngularTable) {
    const InDirectory scratch("ratio_table");
    const auto table_of = [](BKstarllConfig::Lepton gen) {
        const InDirectory own(gen == BKstarllConfig::Lepton::E ? "electrons" : "muons");
        BKstarllBench b;
        BKstarllConfig cfg;
        cfg.gen = gen;
        cfg.charge = BKstarllConfig::B_Charge::B_0;
        b.decay->set_config_spe(cfg);
        b.decay->set_bins({{1.1, 6.0}});
        b.decay->load_params();
        return text_of("B_Ksll_J.csv");
    };
    const std::string electrons = table_of(BKstarllConfig::Lepton::E);
    const std::string muons = table_of(BKstarllConfig::Lepton::MU);
    ASSERT_NE(electrons, muons);
    for (const bool keeps : {false, true}) {
        SCOPED_TRACE(keeps ? "keeping its loads" : "keeping none");
        const KeptWatch watch;
        std::filesystem::remove("B_Ksll_J.csv");
        BKstarllBench b;
        BKstarllDecay& d = *b.decay;
        d.keep_loads(keeps);
        BKstarllConfig electrons_b0;
        electrons_b0.gen = BKstarllConfig::Lepton::E;
        electrons_b0.charge = BKstarllConfig::B_Charge::B_0;
        d.set_config_spe(electrons_b0);
        d.set_bins({{1.1, 6.0}});
        d.load_params();
        EXPECT_EQ(watch.count(&d, kept_names::angular_table_written), 1u);
        EXPECT_TRUE(text_of("B_Ksll_J.csv") == electrons);
        const auto ratio = [&] { return d.compute_observable(Observables::R_1_B0__KSTAR0_L_L).at(0).value; };
        const std::size_t texts = d.angular_texts_kept();
        const double first = ratio();
        // Neither text computed: the muons' is left out, and the electrons'
        // stands through it (the muons' load, which left its text out, left
        // the electrons' kept for inputs it compares before writing it).
        EXPECT_EQ(d.angular_texts_kept(), texts);
        EXPECT_EQ(watch.count(&d, kept_names::angular_table_written), 1u);
        EXPECT_TRUE(text_of("B_Ksll_J.csv") == electrons);
        EXPECT_EQ(ratio(), first);
        EXPECT_EQ(watch.count(&d, kept_names::angular_table_written), 1u);
        {
            std::ofstream append("B_Ksll_J.csv", std::ios::app);
            append << "a line of someone else\n";
        }
        EXPECT_EQ(ratio(), first);
        EXPECT_EQ(watch.count(&d, kept_names::angular_table_written), 2u);
        EXPECT_TRUE(text_of("B_Ksll_J.csv") == electrons);
        // A switch to the muons writes their table, computed then if the
        // ratio left it out; the ratio puts the electrons' back.
        d.compute_observable(Observables::DBR_DQ2_B0__KSTAR0_MU_MU);
        EXPECT_TRUE(text_of("B_Ksll_J.csv") == muons);
        EXPECT_EQ(ratio(), first);
        EXPECT_TRUE(text_of("B_Ksll_J.csv") == electrons);
        d.bins.reset();
        EXPECT_THROW(ratio(), std::bad_optional_access);
        EXPECT_EQ(d.config.gen, BKstarllConfig::Lepton::MU);
        EXPECT_TRUE(text_of("B_Ksll_J.csv") == muons);
    }
}

// A new table takes the place of the old one as a new file: a reader
// holding the old file (here: a second name of it) keeps the old text
// whole, a symbolic link under the table's name is replaced, not followed,
// and no temporary file stays behind.
TEST(BKstarllDecay, ANewTableReplacesTheOldFileWithoutWritingIntoIt) {
    const InDirectory scratch("replaced");
    const auto text = [](const char* name) {
        std::ifstream in(name);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    };
    const auto inode = [](const char* name) {
        struct stat info {};
        EXPECT_EQ(::lstat(name, &info), 0) << name;
        return info.st_ino;
    };
    Loaded l({{1.0, 2.0}});
    BKstarllDecay& d = *l.decay;
    const std::string first = text("B_Ksll_J.csv");
    std::filesystem::create_hard_link("B_Ksll_J.csv", "held.csv");
    const ino_t held = inode("held.csv");
    l.wilson->set(WCoef::C9, 3.7);
    d.load_params();
    const std::string moved = text("B_Ksll_J.csv");
    ASSERT_NE(moved, first);
    EXPECT_EQ(text("held.csv"), first);
    EXPECT_NE(inode("B_Ksll_J.csv"), held);
    EXPECT_EQ(std::filesystem::hard_link_count("held.csv"), 1u);

    {
        std::ofstream other("other.csv");
        other << "someone else's file\n";
    }
    std::filesystem::remove("B_Ksll_J.csv");
    std::filesystem::create_symlink("other.csv", "B_Ksll_J.csv");
    l.wilson->set(WCoef::C9, 4.2);
    d.load_params();
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status("B_Ksll_J.csv")));
    EXPECT_EQ(text("B_Ksll_J.csv"), first);
    EXPECT_EQ(text("other.csv"), "someone else's file\n");

    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        if (entry.path().filename() != "logs") names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"B_Ksll_J.csv", "held.csv", "other.csv"}));
}

// The tables' numbers read as a stream in the classic locale writes them
// (six significant digits, the shortest of fixed and exponent forms), also
// for the values a grid may hold at its edges: infinities, NaN, subnormal
// numbers, signed zeros and numbers at a rounding boundary.
TEST(BKstarllDecay, TableNumbersReadAsAStreamWritesThem) {
    const InDirectory scratch("table_numbers");
    Loaded l({{1.0, 2.0}});
    BKstarllDecay& d = *l.decay;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<complex> values{{inf, -inf},        {nan, -0.0},       {4.9e-324, -2.2250738585072014e-308},
                                      {123456.5, 999999.5}, {1e-5, 9.9999995e-5}, {-1.7976931348623157e308, 0.1}};
    for (const complex v : values) {
        d.part().T_perp_p_grid.fill(v);
        d.part().T_perp_m_grid.fill(v * complex(3.0, 0.0));
        d.part().T_par_m_grid.fill(complex(v.imag(), v.real()));
        d.test_T();
        const std::vector<std::string> lines = lines_of("B_Ksll_T.csv");
        ASSERT_EQ(lines.size(), 202u);
        double q2 = d.part().q2_min;
        const double step = (d.cache.q2_high_min - d.part().q2_min) / 200.0;
        for (std::size_t r = 1; r < lines.size(); ++r) {
            std::ostringstream expected;
            expected.imbue(std::locale::classic());
            expected << q2;
            for (const complex T : {d.T_perp_p_cached(q2, false), d.T_perp_m_cached(q2, false),
                                    d.T_par_m_cached(q2, false)}) {
                expected << ',' << T.real() << ',' << T.imag();
            }
            EXPECT_EQ(lines[r], expected.str()) << r;
            q2 = q2 + step;
        }
    }
}

// The tables' number text is the stream's (printf's %g, six digits) for
// doubles of every size: random mantissas at every binary exponent, exact
// and inexact rounding midpoints, carries into a new decade, the edges
// between the fixed and the exponent forms, and of either sign the zeros,
// subnormal numbers, infinities and NaN.
TEST(BKstarllDecay, TableNumbersAreTheStreamsTextForEveryDouble) {
    const auto stream_text = [](double x) {
        std::ostringstream out;
        out.imbue(std::locale::classic());
        out << x;
        return out.str();
    };
    const auto table_text = [](double x) {
        std::string text;
        BKstarllDecay::append_table_number(text, x);
        return text;
    };
    std::vector<double> values{1234565.0,  1234575.0,  999999.5,  9999995.0, 0.5,        2.5,
                               1e-4,       9.999995e-5, 0.0001,    99999.95,  999999.0,   1e6,
                               123456.0,   1234567.0,  1e-5,      1e21,      1e100,      1e-100,
                               0.1,        1.0 / 3.0,  2.0 / 3.0, 1e15 + 0.5, 4503599627370497.0, 9.9999949999999999e-5,
                               0.0,        4.9e-324,   2.2250738585072009e-308, 1.23456789e-310,
                               std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int k = 0; k < 200000; ++k) {
        double x = 0.0;
        const std::uint64_t bits = next();
        std::memcpy(&x, &bits, sizeof x);
        if (std::isfinite(x)) values.push_back(x);
        // Six significant digits with a 5 after them: the midpoints where
        // the rounding direction is decided (exact for integers below 2^53).
        const double midpoint = static_cast<double>((next() % 900000 + 100000) * 10 + 5);
        values.push_back(midpoint * std::pow(10.0, static_cast<int>(next() % 40) - 20));
        // The doubles just beside an inexact midpoint, over the decades a
        // scaling by powers of ten reaches and a little beyond (the angular
        // coefficients are of order 1e-20).
        const double near = midpoint * std::pow(10.0, static_cast<int>(next() % 110) - 60);
        values.push_back(std::nextafter(near, 0.0));
        values.push_back(std::nextafter(near, std::numeric_limits<double>::infinity()));
        // Random mantissas at those decades, and just below a power of ten.
        values.push_back(static_cast<double>(next() >> 11) * 0x1p-53 * std::pow(10.0, static_cast<int>(next() % 110) - 55));
        values.push_back(std::nextafter(std::pow(10.0, static_cast<int>(next() % 110) - 55), 0.0));
    }
    for (const double v : values) {
        for (const double x : {v, -v}) ASSERT_EQ(table_text(x), stream_text(x)) << std::hexfloat << x;
    }
}

// Four processes loading at once: the file is replaced whole each time.
TEST(BKstarllDecay, ConcurrentProcessesLeaveOneWholeTable) {
    Loaded l({{1.0, 2.0}});
    std::vector<pid_t> children;
    for (int p = 0; p < 4; ++p) {
        const pid_t child = fork();
        if (child == 0) {
            int status = 0;
            try {
                for (int k = 0; k < 3; ++k) l.decay->test_J();
            } catch (...) {
                status = 1;
            }
            _exit(status);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::vector<std::string> lines = lines_of("B_Ksll_J.csv");
    ASSERT_EQ(lines.size(), 202u);
    for (std::size_t r = 1; r < lines.size(); ++r) EXPECT_EQ(fields(lines[r]), 25u) << r;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        EXPECT_EQ(entry.path().filename().string().find("B_Ksll_J.csv."), std::string::npos) << entry.path();
    }
}
// The angular table's text and the bin integrals outlive a load that moves
// only inputs no amplitude reads (a coefficient of a form-factor source not
// selected, the other charge's meson mass); a load that moves an input
// they read computes both again, bit for bit as a decay meeting the moved
// input first does, and a new bin list integrates the bins alone. The
// form-factor-free values of their nodes (loop functions, C7_eff, C9_eff,
// Y, the root of N) outlive a move of a form factor and are computed again
// after a move of any input they read: the masses, the scale, the
// coefficients, the CKM factor of C9_eff.
TEST(BKstarllDecay, TheAngularTextAndTheBinIntegralsFollowEveryInputTheyRead) {
    const InDirectory scratch("kept_angular_values");
    const auto text = [] { return text_of("B_Ksll_J.csv"); };
    // Whether the node values are computed again: none, all, or no claim
    // (an input none of them reads, which may still be in their key).
    enum class Nodes { KEPT, COMPUTED, EITHER };
    struct Change {
        const char* name;
        std::function<void(BKstarllBench&)> apply;
        bool read;
        Nodes nodes;
    };
    const std::vector<Change> changes{
        {"a0 of V of another source", [](BKstarllBench& b) { b.parameters->set("B_Ks", {3, 4, 0}, 0.39); }, false,
         Nodes::KEPT},
        {"the neutral K* mass", [](BKstarllBench& b) { b.parameters->set("FMASS", {313}, 0.9); }, false, Nodes::KEPT},
        {"a0 of V of the selected source", [](BKstarllBench& b) { b.parameters->set("B_Ks", {1, 4, 0}, 0.39); }, true,
         Nodes::KEPT},
        {"a1 of T23 of the selected source", [](BKstarllBench& b) { b.parameters->set("B_Ks", {1, 7, 1}, 1.2); },
         true, Nodes::KEPT},
        {"C9", [](BKstarllBench& b) { b.wilson->set(WCoef::C9, 3.7); }, true, Nodes::COMPUTED},
        {"C1", [](BKstarllBench& b) { b.wilson->set(WCoef::C1, -0.25); }, true, Nodes::COMPUTED},
        {"C7", [](BKstarllBench& b) { b.wilson->set(WCoef::C7, -0.31); }, true, Nodes::COMPUTED},
        {"C8", [](BKstarllBench& b) { b.wilson->set(WCoef::C8, -0.2); }, true, Nodes::COMPUTED},
        {"a low-q2 power correction", [](BKstarllBench& b) { b.parameters->set("B_Ks", {18, 1, 1}, 0.1); }, true,
         Nodes::EITHER},
        {"a high-q2 power correction and its phase",
         [](BKstarllBench& b) {
             b.parameters->set("B_Ks", {18, 3, 1}, 0.1);
             b.parameters->set("B_Ks", {18, 6, 1}, 0.7);
         },
         true, Nodes::EITHER},
        {"lambda_B (the grid)", [](BKstarllBench& b) { b.parameters->set("B_Ks", {13}, 0.4); }, true, Nodes::EITHER},
        {"the muon mass", [](BKstarllBench& b) { b.parameters->set("MASS", {13}, 0.12); }, true, Nodes::COMPUTED},
        {"the charged B mass", [](BKstarllBench& b) { b.parameters->set("FMASS", {521}, 5.3); }, true,
         Nodes::COMPUTED},
        {"the charged K* mass", [](BKstarllBench& b) { b.parameters->set("FMASS", {323}, 0.9); }, true,
         Nodes::COMPUTED},
        {"the charm mass", [](BKstarllBench& b) { b.parameters->set("MASS", {4}, 1.3); }, true, Nodes::COMPUTED},
        {"the b pole mass", [](BKstarllBench& b) { b.parameters->set("QCD", {5, 2}, 4.7); }, true, Nodes::COMPUTED},
        {"the scale mu_b", [](BKstarllBench& b) { b.parameters->set("B_SCALE", {1}, 4.5); }, true, Nodes::COMPUTED},
        {"V_ub", [](BKstarllBench& b) { b.parameters->set("VCKM", {0, 2}, std::complex<double>(0.0016, -0.0035)); },
         true, Nodes::COMPUTED},
    };
    const auto bins_of = [](BKstarllBench& b) {
        std::vector<double> v;
        for (const auto* table : {&b.decay->part().J_binned, &b.decay->part().J_binned_bar}) {
            for (const std::vector<double>& slot : *table) v.insert(v.end(), slot.begin(), slot.end());
        }
        return v;
    };
    const DecayParent::Bins list{{1.1, 6.0}, {15.0, 19.0}};
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        Loaded used(list);
        BKstarllDecay& d = *used.decay;
        const std::string first = text();
        const std::vector<double> before = bins_of(used);
        const std::size_t texts = d.angular_texts_kept();
        const std::size_t integrations = d.bin_integrals_kept();
        // The nodes the load computes a value into.
        const KeptWatch watch;
        change.apply(used);
        d.load_params();
        EXPECT_EQ(d.angular_texts_kept(), texts + (change.read ? 1u : 0u));
        EXPECT_EQ(d.bin_integrals_kept(), integrations + (change.read ? 1u : 0u));
        if (change.nodes == Nodes::KEPT) {
            EXPECT_EQ(watch.owners(kept_names::node_value), 0u);
        } else if (change.nodes == Nodes::COMPUTED) {
            // Every row's and every bin node's.
            EXPECT_EQ(watch.owners(kept_names::node_value), 201u + 2u * 24u);
        }
        const std::string after = text();
        const std::vector<double> moved = bins_of(used);
        if (!change.read) {
            EXPECT_EQ(after, first);
            EXPECT_EQ(moved, before);
            continue;
        }
        EXPECT_NE(after, first);
        EXPECT_NE(moved, before);
        BKstarllBench fresh;
        change.apply(fresh);
        fresh.decay->set_bins(list);
        fresh.decay->load_params();
        EXPECT_EQ(text(), after);
        EXPECT_EQ(bins_of(fresh), moved);
    }
    // New bins: integrated anew, the table's text kept.
    Loaded used(list);
    BKstarllDecay& d = *used.decay;
    const std::size_t texts = d.angular_texts_kept();
    const std::size_t integrations = d.bin_integrals_kept();
    d.set_bins({{1.1, 6.0}, {15.0, 19.0}, {2.0, 4.0}});
    d.load_params();
    EXPECT_EQ(d.angular_texts_kept(), texts);
    EXPECT_EQ(d.bin_integrals_kept(), integrations + 1);
    EXPECT_EQ(d.part().J_binned[0].size(), 3u);
    Loaded fresh({{1.1, 6.0}, {15.0, 19.0}, {2.0, 4.0}});
    EXPECT_EQ(bins_of(used), bins_of(fresh));
}

// Each amplitude of a table row or a bin node (the A⊥, A∥ and A0 pairs, At,
// AS) is kept with what it read beyond the inputs of its node's values. A
// move of one form factor computes again those that read it and no other:
// A⊥ reads V, and T1 below the high-q² form; A∥ A1, and T2 below it; A0
// A12, T23 below it and A1 in it; At and AS A0. Below the high-q² form A∥
// and A0 also read the grid's T⊥-, which carries ξ⊥ (V), and A0 its T∥-,
// which carries ξ∥ (A1, A12). The table and the bins come out bit for bit
// as a decay meeting the moved input first computes them. Under the soft
// form factors and the other power corrections, whose amplitudes read other
// form factors, E and Delta_par, the same holds.
TEST(BKstarllDecay, EachKeptAmplitudeFollowsWhatItReadsBeyondItsNodesInputs) {
    const InDirectory scratch("kept_amplitudes");
    const DecayParent::Bins list{{1.1, 6.0}, {15.0, 19.0}};
    // Each kind at every row and bin node, of the decay and the conjugate.
    const std::size_t every = 2u * (201u + 2u * 24u);
    enum class Pairs { NONE, SOME, ALL, ANY };
    struct Move {
        const char* name;
        LhaID entry;
        double value;
        std::array<Pairs, 5> computed;  // A⊥, A∥, A0, At, AS
    };
    using P = Pairs;
    // B_Ks {1, i, j}: a_j of form factor i of the selected source (1 A0,
    // 2 A1, 3 A12, 4 V, 5 T1, 6 T2, 7 T23).
    const std::vector<Move> moves{
        {"a0 of A0", {1, 1, 0}, 0.35, {P::NONE, P::NONE, P::NONE, P::ALL, P::ALL}},
        {"a0 of A1", {1, 2, 0}, 0.31, {P::NONE, P::ALL, P::SOME, P::NONE, P::NONE}},
        {"a1 of A12", {1, 3, 1}, 0.6, {P::NONE, P::NONE, P::ALL, P::NONE, P::NONE}},
        {"a0 of V", {1, 4, 0}, 0.39, {P::ALL, P::SOME, P::SOME, P::NONE, P::NONE}},
        {"a2 of T1", {1, 5, 2}, 1.4, {P::SOME, P::NONE, P::NONE, P::NONE, P::NONE}},
        {"a0 of T2", {1, 6, 0}, 0.3, {P::NONE, P::SOME, P::NONE, P::NONE, P::NONE}},
        {"a1 of T23", {1, 7, 1}, 1.2, {P::NONE, P::NONE, P::SOME, P::NONE, P::NONE}},
        // Also an input of the nodes' own values: no claim.
        {"lambda_B", {13}, 0.4, {P::ANY, P::ANY, P::ANY, P::ANY, P::ANY}},
    };
    const auto bins_of = [](BKstarllBench& b) {
        std::vector<double> v;
        for (const auto* table : {&b.decay->part().J_binned, &b.decay->part().J_binned_bar}) {
            for (const std::vector<double>& slot : *table) v.insert(v.end(), slot.begin(), slot.end());
        }
        return v;
    };
    const auto text = [] { return text_of("B_Ksll_J.csv"); };
    // Test values of the other power corrections' parameters, which the
    // defaults do not ship.
    const auto with_other_corrections = [](BKstarllBench& b) {
        b.parameters->set("FMASS", {421}, 1.86484);
        for (int j = 0; j < 3; ++j) {
            for (int k = 1; k <= 3; ++k) {
                b.parameters->set("B_Ks", {19, 1, k, j}, 0.01 * (k + j));
                b.parameters->set("B_Ks", {19, 2, k, j}, -0.005 * (j + 1));
            }
            b.parameters->set("B_Ks", {20, j}, 0.1 * (j + 1));
            b.parameters->set("B_Ks", {21, 1, j}, 0.05 * (j + 1));
            b.parameters->set("B_Ks", {21, 2, j}, -0.02 * (j + 1));
        }
    };
    // The moved decay against one meeting the moved input first.
    const auto same_as_fresh = [&](BKstarllBench& used, const BKstarllConfig& cfg, const LhaID& entry, double value) {
        const std::string after = text();
        const std::vector<double> moved = bins_of(used);
        BKstarllBench fresh;
        with_other_corrections(fresh);
        fresh.parameters->set("B_Ks", entry, value);
        fresh.decay->set_config_spe(cfg);
        fresh.decay->set_bins(list);
        fresh.decay->load_params();
        EXPECT_EQ(text(), after);
        EXPECT_EQ(bins_of(fresh), moved);
    };
    for (const Move& move : moves) {
        SCOPED_TRACE(move.name);
        Loaded used(list);
        BKstarllDecay& d = *used.decay;
        const KeptWatch watch;
        used.parameters->set("B_Ks", move.entry, move.value);
        d.load_params();
        for (std::size_t k = 0; k < 5; ++k) {
            SCOPED_TRACE(k);
            const std::size_t computed = watch.count(&d, kept_names::amplitude_pairs[k]);
            switch (move.computed[k]) {
                case P::NONE: EXPECT_EQ(computed, 0u); break;
                case P::ALL: EXPECT_EQ(computed, every); break;
                case P::SOME:
                    EXPECT_GT(computed, 0u);
                    EXPECT_LT(computed, every);
                    break;
                case P::ANY: break;
            }
        }
        same_as_fresh(used, BKstarllConfig{}, move.entry, move.value);
    }
    std::vector<BKstarllConfig> others(3);
    others[0].ff_type = B_FF_Type::SOFT;
    others[1].power_corr_impl = BKstarllConfig::Power_Corrections_Impl::BCvDV;
    others[2].power_corr_impl = BKstarllConfig::Power_Corrections_Impl::KMPW;
    for (const BKstarllConfig& cfg : others) {
        SCOPED_TRACE(static_cast<int>(cfg.ff_type) * 10 + static_cast<int>(cfg.power_corr_impl));
        for (const Move& move : {moves[0], moves[1], moves[3]}) {
            SCOPED_TRACE(move.name);
            BKstarllBench used;
            with_other_corrections(used);
            used.decay->set_config_spe(cfg);
            used.decay->set_bins(list);
            used.decay->load_params();
            const KeptWatch watch;
            used.parameters->set("B_Ks", move.entry, move.value);
            used.decay->load_params();
            std::size_t computed = 0;
            for (std::size_t k = 0; k < 5; ++k) {
                computed += watch.count(used.decay.get(), kept_names::amplitude_pairs[k]);
            }
            // Something moved, and something was kept.
            EXPECT_GT(computed, 0u);
            EXPECT_LT(computed, 5u * every);
            same_as_fresh(used, cfg, move.entry, move.value);
        }
    }
}

// A table that cannot be written (here: a directory holds its name, which
// stops even a privileged user): a load warns once and completes, however
// many loads follow (nothing fails: no error is logged), an explicit call
// fails, and no temporary file is left behind.
TEST(BKstarllDecay, AnUnwritableTableWarnsOnceDuringLoadsAndFailsAnExplicitCall) {
    const std::filesystem::path dir = std::filesystem::current_path() / "unwritable";
    std::filesystem::create_directories(dir / "B_Ksll_J.csv");
    std::filesystem::create_directories(dir / "B_Ksll_FF.csv");
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    BKstarllBench bench;
    bench.decay->set_bins({{1.0, 2.0}});
    observable_test::LogCapture log;
    EXPECT_NO_THROW(log.run([&] {
        for (int load = 0; load < 3; ++load) {
            bench.parameters->set("B_Ks", {1, 4, 0}, 0.37 + 0.01 * load);
            bench.decay->load_params();
        }
    }));
    EXPECT_TRUE(log.at("ERROR").empty()) << log.at("ERROR").front();
    EXPECT_EQ(log.at("WARN").size(), 1u);
    EXPECT_THROW(bench.decay->test_ff(), std::runtime_error);
    std::vector<std::string> left;
    // The logger keeps its files under "logs" in the working directory.
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename() != "logs") left.push_back(entry.path().filename());
    std::filesystem::current_path(here);
    const std::vector<std::string> warnings = log.at("WARN");
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings.back().rfind("Cannot write B_Ksll_J.csv :", 0), 0u) << warnings.back();
    EXPECT_EQ(bench.decay->part().J_binned[0].size(), 1u);
    EXPECT_EQ(left.size(), 2u) << ::testing::PrintToString(left);
}

}  // namespace

}  // namespace bkstarll_tables_test
