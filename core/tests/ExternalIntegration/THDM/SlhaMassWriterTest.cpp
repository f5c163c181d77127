#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "DataBase/domain/DBManager.h"
#include "DataBase/domain/DBNode.h"
#include "ExternalIntegration/MassTestSupport.h"
#include "ExternalIntegration/THDM/THDM.h"
#include "ExternalIntegration/ThdmCards.h"
#include "ExternalIntegration/TwoHDMCalculator.h"

namespace slha_mass_writer_test {

namespace {

using namespace spectrum_test;
using tolvarin::thdm::THDM;

std::vector<std::string> lines_of(const fs::path& path) {
    std::vector<std::string> lines;
    std::istringstream in(slurp(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A line template in printf form: "% 16.8e" stands for one number field,
// "%2d" for a 0/1 flag; everything else literal.
std::regex line_regex(const std::string& tmpl) {
    static const std::string special = "\\^$.|?*+()[]{}";
    std::string rx;
    for (std::size_t i = 0; i < tmpl.size(); ++i) {
        if (tmpl.compare(i, 7, "% 16.8e") == 0) {
            rx += "( [ -][0-9]\\.[0-9]{8}e[+-][0-9]{2})";
            i += 6;
        } else if (tmpl.compare(i, 3, "%2d") == 0) {
            rx += " ([01])";
            i += 2;
        } else {
            if (special.find(tmpl[i]) != std::string::npos) rx += '\\';
            rx += tmpl[i];
        }
    }
    return std::regex(rx);
}

// Checks that the next line has the form of `tmpl` and returns its number.
class LineReader {
public:
    explicit LineReader(std::vector<std::string> lines) : lines_(std::move(lines)) {}
    double next(const std::string& tmpl) {
        std::smatch m;
        const std::string& line = at();
        if (!std::regex_match(line, m, line_regex(tmpl))) {
            ADD_FAILURE() << "line " << pos_ << " is '" << line << "', expected the form '" << tmpl << "'";
            return NAN;
        }
        return m.size() > 1 ? std::stod(m[1].str()) : 0.0;
    }
    void exact(const std::string& expected) { EXPECT_EQ(at(), expected) << "line " << pos_; }
    const std::string& peek() const { return pos_ < lines_.size() ? lines_[pos_] : empty_; }
    bool done() const { return pos_ >= lines_.size(); }
    std::size_t position() const { return pos_; }

private:
    const std::string& at() { return pos_ < lines_.size() ? lines_[pos_++] : empty_; }
    std::vector<std::string> lines_;
    std::size_t pos_ = 0;
    std::string empty_ = "<end of file>";
};

fs::path spectrum_of(const std::string& card) {
    const fs::path dir = scratch_dir();
    write_text(dir / "card.lha", card);
    TwoHDMCalculator().calculateSpectrum((dir / "card.lha").string(), (dir / "Spectrum/card.lha").string());
    return dir / "Spectrum/card.lha";
}

constexpr double pi = 3.14159265358979323846;

// The spectrum of the physical type-II card, line by line. Expected values
// are the card's inputs, textbook relations (v^2 = 1/(sqrt(2) G_F), the
// charged/CP-odd mass splitting, g_3 = sqrt(4 pi alpha_s), the type-II
// coupling ratios 1/tan(beta) and -tan(beta)) or the formats alone.
TEST(SpectrumFile, FollowsTheStatedLayout) {
    LineReader r(lines_of(spectrum_of(kPhysicalCard)));
    const std::string rule(66, '#');
    const std::string blank = "#" + std::string(64, ' ') + "#";
    r.exact(rule);
    r.exact(blank);
    r.exact("#                 Two-Higgs Doublet Model Output                 #");
    {
        const std::string producer = r.peek();
        r.next(producer);  // consume
        ASSERT_EQ(producer.size(), 66u);
        EXPECT_EQ(producer.front(), '#');
        EXPECT_EQ(producer.back(), '#');
        const std::string inner = producer.substr(1, 64);
        const std::size_t left = inner.find_first_not_of(' ');
        const std::size_t right = 63 - inner.find_last_not_of(' ');
        EXPECT_EQ(inner.compare(left, 19, "Produced by 2HDMC: "), 0) << producer;
        EXPECT_LE(right - left + 1, 2u) << "centred: " << producer;
    }
    r.exact(blank);
    r.exact(rule);

    r.exact("Block MODSEL # Select Model");
    r.exact("    0   10    #  10 = 2HDM");
    r.exact("Block FMODSEL # FLHA definitions, see [arXiv:1008.0762]");
    r.exact("    1   32    #  Model");
    r.exact("    5    0    #  No CP-violation");

    r.exact("Block THDM");
    EXPECT_EQ(r.next("    1   %2d    #  Valid parameters (1=Yes, 0=no)"), 1.0);
    r.next("    2   %2d    #  Tree-level unitarity (1=Yes, 0=no)");
    r.next("    3   %2d    #  Perturbativity (1=Yes, 0=no)");
    r.next("    4   %2d    #  Stability (1=Yes, 0=no)");

    r.exact("Block SMINPUTS  # Standard Model inputs");
    EXPECT_DOUBLE_EQ(r.next("    1      % 16.8e   # 1/alpha_em(MZ) SM MSbar"), 127.934);
    const double GF = r.next("    2      % 16.8e   # G Fermi");
    EXPECT_DOUBLE_EQ(GF, 1.16637e-5);
    EXPECT_DOUBLE_EQ(r.next("    3      % 16.8e   # alpha_s(MZ) SM MSbar"), 0.118);
    EXPECT_DOUBLE_EQ(r.next("    4      % 16.8e   # MZ"), 91.1876);
    const double mb_mb = r.next("    5      % 16.8e   # mb(mb)");
    // Below the pole mass 4.75 by the QCD correction (about 10%).
    EXPECT_GT(mb_mb, 4.0);
    EXPECT_LT(mb_mb, 4.5);
    EXPECT_DOUBLE_EQ(r.next("    6      % 16.8e   # mt (pole)"), 173.0);
    EXPECT_DOUBLE_EQ(r.next("    7      % 16.8e   # mtau(pole)"), 1.777);

    r.exact("Block GAUGE  # SM Gauge couplings");
    const double gprime = r.next("    1      % 16.8e   # g'");
    const double g = r.next("    2      % 16.8e   # g");
    EXPECT_NEAR(r.next("    3      % 16.8e   # g_3"), std::sqrt(4 * pi * 0.118), 1e-8);
    // On-shell relations: M_W = g v / 2 and g'/g = tan(theta_W) with cos(theta_W) = M_W / M_Z.
    const double v = std::sqrt(1.0 / (std::sqrt(2.0) * GF));

    r.exact("Block MINPAR    # Model parameters");
    r.exact("# Parameters for general potential in generic basis");
    const double tb = r.next("    3      % 16.8e   # tan(beta)");
    EXPECT_DOUBLE_EQ(tb, 3.0);
    double lambda[7];
    for (int i = 0; i < 7; ++i) {
        lambda[i] = r.next("   " + std::to_string(11 + i) + "      % 16.8e   # lambda_" + std::to_string(i + 1));
    }
    EXPECT_EQ(lambda[5], 0.0);
    EXPECT_EQ(lambda[6], 0.0);
    EXPECT_DOUBLE_EQ(r.next("   18      % 16.8e   # m_12^2"), 15000.0);
    const double sba = r.next("   20      % 16.8e   # sin(beta-alpha)");
    EXPECT_DOUBLE_EQ(sba, 0.98);
    EXPECT_NEAR(r.next("   21      % 16.8e   # cos(beta-alpha)"), std::sqrt(1 - 0.98 * 0.98), 1e-8);
    r.exact("   24     2                   # Yukawas Type");

    r.exact("Block MGCKM     # CKM elements");
    const char* ckm[3][3] = {{"Vud", "Vus", "Vub"}, {"Vcd", "Vcs", "Vcb"}, {"Vtd", "Vts", "Vtb"}};
    for (int i = 1; i <= 3; ++i) {
        double row = 0.0;
        for (int j = 1; j <= 3; ++j) {
            const double x = r.next("    " + std::to_string(i) + "     " + std::to_string(j) + "      % 16.8e   # " +
                                    ckm[i - 1][j - 1]);
            row += x * x;
        }
        EXPECT_NEAR(row, 1.0, 1e-3) << "CKM row " << i << " is unitary";
    }

    r.exact("Block MASS      #  Mass spectrum (kinematic masses)");
    r.exact("#  PDG      Mass");
    for (const char* q : {"     1      % 16.8e   # Md", "     2      % 16.8e   # Mu", "     3      % 16.8e   # Ms", "     4      % 16.8e   # Mc",
                          "     5      % 16.8e   # Mb"}) {
        r.next(q);
    }
    EXPECT_DOUBLE_EQ(r.next("     6      % 16.8e   # Mt"), 173.0);
    r.next("    11      % 16.8e   # Me");
    r.next("    13      % 16.8e   # Mmu");
    EXPECT_DOUBLE_EQ(r.next("    15      % 16.8e   # Mta"), 1.777);
    const double MZ = r.next("    23      % 16.8e   # MZ");
    EXPECT_DOUBLE_EQ(MZ, 91.1876);
    const double MW = r.next("    24      % 16.8e   # MW");
    EXPECT_NEAR(r.next("    25      % 16.8e   # Mh1, lightest CP-even Higgs"), 125.0, 1e-6);
    EXPECT_NEAR(r.next("    35      % 16.8e   # Mh2, heaviest CP-even Higgs"), 400.0, 1e-6);
    const double mA = r.next("    36      % 16.8e   # Mh3, CP-odd Higgs");
    const double mHp = r.next("    37      % 16.8e   # Mhc");
    EXPECT_NEAR(mA, 420.0, 1e-6);
    EXPECT_NEAR(mHp, 440.0, 1e-6);
    EXPECT_NEAR(mHp * mHp - mA * mA, 0.5 * v * v * (lambda[4] - lambda[3]), 1e-3);
    EXPECT_NEAR(gprime / g, std::sqrt(MZ * MZ - MW * MW) / MW, 1e-7);
    EXPECT_NEAR(MW, g * v / 2, 1e-6);

    r.exact("Block ALPHA     # Effective Higgs mixing parameter");
    EXPECT_NEAR(r.next("            % 16.8e   # alpha"), std::atan(3.0) - std::asin(0.98), 1e-8);

    // Type II: rho/kappa is 1/tan(beta) for up-type quarks and -tan(beta) for
    // down-type quarks and leptons; 0 where the fermion is massless (u, d).
    const struct {
        const char* block;
        const char* symbol;
        double diagonal[3];
    } ratios[] = {{"UCOUPL", "LU", {0.0, 1 / tb, 1 / tb}},
                  {"DCOUPL", "LD", {0.0, -tb, -tb}},
                  {"LCOUPL", "LL", {-tb, -tb, -tb}}};
    for (const auto& block : ratios) {
        r.exact(std::string("Block ") + block.block);
        for (int i = 1; i <= 3; ++i) {
            for (int j = 1; j <= 3; ++j) {
                char head[16];
                std::snprintf(head, sizeof head, "%5d%6d", i, j);
                const double x = r.next(std::string(head) + "   % 16.8e   # " + block.symbol + "_{" + std::to_string(i) +
                                        "," + std::to_string(j) + "}");
                EXPECT_NEAR(x, i == j ? block.diagonal[i - 1] : 0.0, 1e-8) << block.block << " " << i << j;
            }
        }
    }

    // DECAY blocks: the top quark and the four Higgs bosons in order, each
    // with its column line; the listed branching ratios add up to 1.
    r.exact("#     PDG   Width");
    const std::regex decay_line("DECAY  ([0-9]+)   ( [ -][0-9]\\.[0-9]{8}e[+-][0-9]{2})   # (.*)");
    const std::regex br_line("     ( [ -][0-9]\\.[0-9]{8}e[+-][0-9]{2})     2     [-0-9 ]{3}   [-0-9 ]{3}");
    const std::pair<const char*, const char*> parents[] = {{"6", "top decays"},
                                                           {"25", "h1 decays, lightest CP-even Higgs"},
                                                           {"35", "h2 decays, heaviest CP-even Higgs"},
                                                           {"36", "h3 decays, CP-odd Higgs"},
                                                           {"37", "Charged Higgs decays"}};
    for (const auto& [pdg, comment] : parents) {
        std::smatch m;
        const std::string header = r.peek();
        r.next(header);
        ASSERT_TRUE(std::regex_match(header, m, decay_line)) << header;
        EXPECT_EQ(m[1].str(), pdg);
        EXPECT_EQ(m[3].str(), comment);
        EXPECT_GT(std::stod(m[2].str()), 0.0) << "width of " << pdg;
        r.exact("#            BR          NDA    ID1   ID2");
        double sum = 0.0;
        int channels = 0;
        while (std::regex_match(r.peek(), m, br_line)) {
            sum += std::stod(m[1].str());
            ++channels;
            r.next(r.peek());
        }
        EXPECT_GT(channels, 0) << pdg;
        EXPECT_NEAR(sum, 1.0, 1e-6) << "branching ratios of " << pdg;
    }
    r.exact("#");

    // MGUSER: 228 numbered couplings with distinct labels.
    r.exact("BLOCK MGUSER");
    const std::regex mguser_line(" *([0-9]+)     ( [ -][0-9]\\.[0-9]{8}e[+-][0-9]{2})   # (.{12}),( {1,2})(.*)");
    std::set<std::string> labels;
    std::map<int, std::pair<std::string, double>> by_line;
    for (int n = 1; n <= 228; ++n) {
        std::smatch m;
        const std::string line = r.peek();
        r.next(line);
        ASSERT_TRUE(std::regex_match(line, m, mguser_line)) << line;
        EXPECT_EQ(line.find(std::to_string(n)), 10 - std::to_string(n).size()) << line;
        EXPECT_EQ(std::stoi(m[1].str()), n);
        EXPECT_EQ(m[4].str().size(), n <= 196 ? 1u : 2u) << line;
        labels.insert(m[3].str());
        by_line[n] = {m[3].str() + "," + m[4].str() + m[5].str(), std::stod(m[2].str())};
    }
    EXPECT_TRUE(r.done()) << "after MGUSER: " << r.peek();
    EXPECT_EQ(labels.size(), 228u);
    const std::pair<int, const char*> named[] = {
        {1, "REPLGH1EE   , Real part of scalar part of h1ee coupling"},
        {2, "IMPLGH1EE   , Imaginary part of scalar part of h1ee coupling"},
        {3, "REPRGH1EE   , Real part of pseudo scalar part of h1ee coupling"},
        {4, "IMPRGH1EE   , Imaginary part of pseudo scalar part of h1ee coupling"},
        {5, "REPLGH2EE   , Real part of scalar part of h2ee coupling"},
        {13, "REPLGH1MUMU , Real part of scalar part of h1mumu coupling"},
        {37, "REPLGH1UU   , Real part of scalar part of h1uu coupling"},
        {73, "REPLGH1DD   , Real part of scalar part of h1dd coupling"},
        {109, "REPLGHCUD   , Real part of scalar part of hcud coupling"},
        {113, "REPLGHCUS   , Real part of scalar part of hcus coupling"},
        {153, "REPLGHCVTTA , Real part of scalar part of hcvtta coupling"},
        {157, "REGWWH1     , Real part of wwh1 coupling"},
        {158, "IMGWWH1     , Imaginary part of wwh1 coupling"},
        {175, "REGWPHCH1   , Real part of wph1hc coupling"},
        {196, "IMGH2HCHC   , Imaginary part of h2hchc coupling"},
        {197, "REGAAHCHC   ,  Real part of aahchc coupling"},
        {207, "REGZZH1H1   ,  Real part of azzh1h1 coupling"},
        {228, "IMGWWHCHC   ,  Imaginary part of awwhchc coupling"},
    };
    for (const auto& [n, text] : named) EXPECT_EQ(by_line[n].first, text) << "MGUSER line " << n;
    // hWW = i g M_W sin(beta-alpha) and HZZ = i g M_Z^2/M_W cos(beta-alpha):
    // purely imaginary, with these magnitudes.
    EXPECT_NEAR(by_line[157].second, 0.0, 1e-12);
    EXPECT_NEAR(std::abs(by_line[158].second), g * MW * sba, 1e-6);
    EXPECT_NEAR(std::abs(by_line[164].second), g * MZ * MZ / MW * std::sqrt(1 - sba * sba), 1e-6);
}

double entry(const DBNode& tree, const char* block, const char* id) {
    const auto group = tree.getGroup({BlockName(block)});
    return std::get<double>(std::get<std::shared_ptr<DBNode>>(group.at(BlockName(id)))->get("central_value"));
}

// The database's LHA reader takes the spectrum: the entries other parts of
// the library read are there with the values of the text.
TEST(SpectrumFile, ReadsBackThroughTheDatabaseReader) {
    const fs::path spectrum = spectrum_of(kPhysicalCard);
    const auto tree = DBManager().read_from_file(spectrum);
    EXPECT_NEAR(entry(*tree, "MASS", "25"), 125.0, 1e-6);
    EXPECT_NEAR(entry(*tree, "MASS", "37"), 440.0, 1e-6);
    EXPECT_GT(entry(*tree, "MASS", "24"), 80.0);
    EXPECT_NEAR(entry(*tree, "ALPHA", ""), std::atan(3.0) - std::asin(0.98), 1e-8);
    EXPECT_EQ(entry(*tree, "MINPAR", "3"), 3.0);
    EXPECT_EQ(entry(*tree, "MINPAR", "24"), 2.0);
    EXPECT_NEAR(entry(*tree, "YU", "2_2"), 1.0 / 3.0, 1e-8);
    EXPECT_NEAR(entry(*tree, "YD", "2_2"), -3.0, 1e-8);
    for (const char* k : {"1_1", "2_2", "3_3"}) EXPECT_NEAR(entry(*tree, "YE", k), -3.0, 1e-8) << k;
    EXPECT_EQ(entry(*tree, "THDM", "1"), 1.0);
    EXPECT_EQ(tree->getGroup({BlockName("MGUSER")}).size(), 228u);
}

THDM generic_model(double l1, double l2, double l3, double l4, double l5, double m12_2, double tb) {
    THDM model;
    EXPECT_TRUE(model.set_param_gen(l1, l2, l3, l4, l5, 0, 0, m12_2, tb));
    return model;
}

std::string written(const THDM& model, bool with_mguser = true) {
    const fs::path path = scratch_dir("-" + std::to_string(std::rand())) / "spectrum.lha";
    std::string why;
    EXPECT_TRUE(model.write_LesHouches(path.c_str(), true, with_mguser, true, nullptr, &why)) << why;
    return slurp(path);
}

// THDM flags at benchmark points, from the quartic couplings: the largest
// scattering eigenvalue 3(lambda_1 + lambda_2)/2 + ... is 60 for
// lambda_1 = lambda_2 = 20 (above 16 pi), the four-h coupling is then at
// least 3 * 20 / 2 (above 4 pi); lambda_2 < 0 leaves the potential unbounded
// from below (and, here, a negative CP-even mass squared); a negative m12^2 at tan(beta) = 2 makes m_A^2 negative.
TEST(SpectrumFile, FlagsOfBenchmarkPoints) {
    struct Case {
        const char* name;
        THDM model;
        std::string flags;
    };
    const Case cases[] = {
        {"Benign", generic_model(0.5, 0.25, 2.0, -0.5, 0.25, 40000, 2), "1111"},
        {"StrongCouplings", generic_model(20, 20, 0, 0, 0, 40000, 2), "1001"},
        // Its CP-even mass matrix has M22 = lambda_2 v^2 sin^2(beta) + m_A^2 cos^2(beta) < 0 as well.
        {"UnboundedPotential", generic_model(0.5, -1, 0.5, 0, 0, 40000, 2), "0110"},
        {"NegativeMassSquared", generic_model(0.5, 0.25, 0.5, 0, 0, -40000, 2), "0111"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = written(c.model);
        std::string flags;
        for (int i = 1; i <= 4; ++i) {
            const std::string head = "\n    " + std::to_string(i) + "    ";
            const std::size_t at = text.find(head, text.find("Block THDM\n"));
            ASSERT_NE(at, std::string::npos);
            flags += text[at + head.size()];
        }
        EXPECT_EQ(flags, c.flags);
        // Written in full even when the masses are not valid.
        EXPECT_NE(text.find("\nBLOCK MGUSER\n"), std::string::npos);
    }
}

TEST(SpectrumFile, HiggsBasisModelWithoutTypeAndWithoutCouplings) {
    THDM model;
    ASSERT_TRUE(model.set_param_higgs(0.5, 0.25, 2.0, -0.5, 0.25, 0.1, -0.1, 500.0));
    const std::string text = written(model, false);
    EXPECT_NE(text.find("\n# Parameters for general potential in Higgs basis\n"), std::string::npos);
    EXPECT_EQ(text.find("# m_12^2"), std::string::npos);
    EXPECT_EQ(text.find("# Yukawas Type"), std::string::npos);
    EXPECT_NE(text.find("\n    1   29    #  Model\n"), std::string::npos);
    EXPECT_EQ(text.find("MGUSER"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 3), "\n#\n");

    // Read back, the file selects the Higgs basis with the same couplings.
    const fs::path path = scratch_dir() / "higgs.lha";
    write_text(path, text);
    THDM back;
    ASSERT_TRUE(back.read_LesHouches(path.c_str()));
    double h[8], b[8];
    model.get_param_higgs(h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7]);
    back.get_param_higgs(b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(b[i], h[i], 1e-7 * (1 + std::abs(h[i]))) << i;
}

TEST(SpectrumFile, GenericModelReadsBackInTheGenericBasis) {
    const THDM model = generic_model(0.5, 0.25, 2.0, -0.5, 0.25, 40000, 2);
    const fs::path path = scratch_dir() / "generic.lha";
    write_text(path, written(model));
    THDM back;
    ASSERT_TRUE(back.read_LesHouches(path.c_str()));
    double g[9];
    back.get_param_gen(g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7], g[8]);
    const double expected[9] = {0.5, 0.25, 2.0, -0.5, 0.25, 0, 0, 40000, 2};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(g[i], expected[i], 1e-7 * (1 + std::abs(expected[i]))) << i;
}

TEST(SpectrumFile, UnopenableFileIsReported) {
    const THDM model = generic_model(0.5, 0.25, 2.0, -0.5, 0.25, 40000, 2);
    const fs::path path = scratch_dir() / "no-such-dir" / "spectrum.lha";
    std::string why;
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(model.write_LesHouches(path.c_str(), true, true, true, nullptr, &why));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Cannot open file \"" + path.string() + "\" for writing\n");
    EXPECT_EQ(why, "No such file or directory");
    EXPECT_FALSE(fs::exists(path));
}

}  // namespace

}  // namespace slha_mass_writer_test
