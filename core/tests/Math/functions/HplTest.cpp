#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "Math/functions/HplReferenceValues.h"
#include "Math/functions/HplTestSupport.h"

namespace hpl_test {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kZeta2 = kPi * kPi / 6.0;
constexpr double kZeta3 = 1.2020569031595942854;
constexpr double kZeta4 = kPi * kPi * kPi * kPi / 90.0;

std::string wordText(const std::vector<int>& w) {
    std::string s;
    for (int a : w) s += std::to_string(a);
    return s;
}

// The shuffle product of two words, with multiplicity.
std::vector<std::vector<int>> shuffle(const std::vector<int>& u, const std::vector<int>& v) {
    if (u.empty()) return {v};
    if (v.empty()) return {u};
    std::vector<std::vector<int>> out;
    for (auto s : shuffle({u.begin() + 1, u.end()}, v)) {
        s.insert(s.begin(), u[0]);
        out.push_back(s);
    }
    for (auto s : shuffle(u, {v.begin() + 1, v.end()})) {
        s.insert(s.begin(), v[0]);
        out.push_back(s);
    }
    return out;
}

}  // namespace

TEST(HarmonicPolylog, MatchesHighPrecisionValuesInEveryRegion) {
    for (const auto& row : hpl_reference::kValues) {
        const std::vector<int> word(row.word.begin(), row.word.end());
        const scalar_t z(row.z[0], row.z[1]);
        const std::complex<double> expected(row.value[0], row.value[1]);
        EXPECT_LT(scaledDistance(hplOfWord(word, z), expected), 2e-14)
            << "H(" << wordText(word) << "; " << row.z[0] << " + " << row.z[1] << "i) = "
            << hplOfWord(word, z) << ", expected " << expected;
    }
}

// H(u) H(v) = sum over the shuffles w of u and v of H(w), for every pair of
// words of total weight up to 4. Each of the 84 identities enters several
// relations, so a wrong term or constant in any region shows here.
TEST(HarmonicPolylog, SatisfiesEveryShuffleRelation) {
    // Points in each region; in the lower half plane only inside the disc,
    // where every function, weight 1 included, is on the principal branch.
    const std::vector<scalar_t> points = {{0.3, 0.2},  {-0.6, 0.4}, {0.7, 0.5},  {0.4, -0.6},
                                          {-0.5, -0.3}, {1.7, 0.9},  {-2.5, 0.1}, {0.2, 1.3},
                                          {0.9, 0.05}, {1.05, 0.02}};
    std::vector<std::vector<int>> words;
    for (int n = 1; n <= 3; ++n)
        for (auto& w : wordsOfWeight(n)) words.push_back(w);
    for (const auto& z : points) {
        for (const auto& u : words) {
            for (const auto& v : words) {
                if (u.size() + v.size() > 4) continue;
                std::complex<double> sum = 0.0;
                for (const auto& w : shuffle(u, v)) sum += hplOfWord(w, z);
                const std::complex<double> product = hplOfWord(u, z) * hplOfWord(v, z);
                EXPECT_LT(scaledDistance(sum, product), 1e-13)
                    << wordText(u) << " x " << wordText(v) << " at " << z;
            }
        }
    }
}

// The region rule switches identity at |z| = 1 and at Re z = 1/2; the function
// does not jump there (in the upper half plane for |z| = 1).
TEST(HarmonicPolylog, IsContinuousAcrossTheRegionBoundaries) {
    std::vector<std::pair<scalar_t, scalar_t>> pairs;
    for (double phi : {0.2, 0.9, 1.6, 2.4, 3.1}) {
        const std::complex<double> onCircle = std::polar(1.0, phi);
        pairs.emplace_back(onCircle * (1.0 - 1e-14), onCircle * (1.0 + 1e-14));
    }
    pairs.emplace_back(scalar_t(-1.0, 0.0), scalar_t(-1.0 - 1e-14, 1e-300));
    for (double y : {-0.8, -0.3, 0.0, 0.4, 0.85}) {
        pairs.emplace_back(scalar_t(0.5, y), scalar_t(std::nextafter(0.5, 1.0), y));
        pairs.emplace_back(scalar_t(0.5, y), scalar_t(0.5 - 1e-15, y));
    }
    for (const auto& word : allWordsOfWeight2To4()) {
        for (const auto& [a, b] : pairs) {
            EXPECT_LT(scaledDistance(hplOfWord(word, a), hplOfWord(word, b)), 1e-12)
                << "H(" << wordText(word) << ") between " << a << " and " << b;
        }
    }
}

// At z = 1 the functions whose first index is 0 are multiple zeta values; of
// those that start with 1 a few are finite and the rest diverge like powers
// of ln(1 - z). Values and signs checked with mpmath at z = 1 - 1e-40.
TEST(HarmonicPolylog, GivesTheLimitAtOne) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::map<std::string, double> expected = {
        {"00", 0.0},           {"01", kZeta2},         {"10", -kZeta2},        {"11", inf},
        {"000", 0.0},          {"001", kZeta3},        {"010", -2.0 * kZeta3}, {"011", kZeta3},
        {"100", kZeta3},       {"101", inf},           {"110", -inf},          {"111", inf},
        {"0000", 0.0},         {"0001", kZeta4},       {"0010", -3.0 * kZeta4}, {"0011", kZeta4 / 4.0},
        {"0100", 3.0 * kZeta4}, {"0101", 0.75 * kZeta4}, {"0110", -1.25 * kZeta4}, {"0111", kZeta4},
        {"1000", -kZeta4},     {"1001", inf},          {"1010", -inf},         {"1011", inf},
        {"1100", inf},         {"1101", inf},          {"1110", -inf},         {"1111", inf},
    };
    for (const auto& word : allWordsOfWeight2To4()) {
        const double want = expected.at(wordText(word));
        for (const scalar_t z : {scalar_t(1.0, 0.0), scalar_t(1.0, -0.0)}) {
            const scalar_t got = hplOfWord(word, z);
            if (std::isinf(want)) {
                EXPECT_EQ(got.real(), want) << wordText(word);
            } else {
                EXPECT_NEAR(got.real(), want, 4e-16 * std::max(1.0, std::fabs(want))) << wordText(word);
            }
            EXPECT_EQ(got.imag(), 0.0) << wordText(word);
        }
    }
}

// At z = 0 every function with an index 1 vanishes; ln^n(z)/n! diverges.
TEST(HarmonicPolylog, GivesTheLimitAtZero) {
    const double inf = std::numeric_limits<double>::infinity();
    for (const auto& word : allWordsOfWeight2To4()) {
        const bool allZero = std::all_of(word.begin(), word.end(), [](int a) { return a == 0; });
        const scalar_t got = hplOfWord(word, scalar_t(0.0, 0.0));
        if (allZero) {
            EXPECT_EQ(got.real(), word.size() % 2 == 0 ? inf : -inf) << wordText(word);
        } else {
            EXPECT_EQ(got.real(), 0.0) << wordText(word);
            EXPECT_EQ(got.imag(), 0.0) << wordText(word);
        }
    }
}

TEST(HarmonicPolylog, RejectsIndicesOtherThanZeroAndOne) {
    for (const scalar_t z : {scalar_t(0.3, 0.0), scalar_t(0.8, 0.2), scalar_t(2.0, 1.0)}) {
        EXPECT_EQ(hpl2(2, 0, z), scalar_t(0.0, 0.0));
        EXPECT_EQ(hpl2(0, -1, z), scalar_t(0.0, 0.0));
        EXPECT_EQ(hpl3(0, 0, -1, z), scalar_t(0.0, 0.0));
        EXPECT_EQ(hpl3(3, 0, 1, z), scalar_t(0.0, 0.0));
        EXPECT_EQ(hpl4(1, 1, 1, 5, z), scalar_t(0.0, 0.0));
        EXPECT_EQ(hpl4(0, 2, 0, 1, z), scalar_t(0.0, 0.0));
    }
}

// Closed forms on the real axis, with either sign of the zero imaginary part:
// beyond 1 and below -1 both signs give the limit from above.
TEST(HarmonicPolylog, TakesTheDocumentedBranchOnTheRealAxis) {
    const double l25 = std::log(2.5);
    const double l15 = std::log(1.5);
    const std::complex<double> i(0.0, 1.0);
    struct Case {
        std::vector<int> word;
        double x;
        std::complex<double> expected;
    };
    const std::vector<Case> cases = {
        // Li2(-1) = -zeta2/2, Li3(-1) = -3/4 zeta3, Li4(-1) = -7/8 zeta4.
        {{0, 1}, -1.0, -kZeta2 / 2.0},
        {{0, 0, 1}, -1.0, -0.75 * kZeta3},
        {{0, 0, 0, 1}, -1.0, -0.875 * kZeta4},
        // Im Li2(x + i0) = pi ln x, Im Li3(x + i0) = pi ln^2(x)/2 for x > 1.
        {{0, 1}, 2.5, {0.0, kPi * l25}},  // real part not checked
        {{1, 1}, 2.5, (l15 - kPi * i) * (l15 - kPi * i) / 2.0},
        {{1, 1, 1}, 2.5, -std::pow(l15 - kPi * i, 3) / 6.0},
        {{0, 0}, -2.5, (l25 + kPi * i) * (l25 + kPi * i) / 2.0},
        {{0, 0, 0}, -2.5, std::pow(l25 + kPi * i, 3) / 6.0},
    };
    for (const auto& c : cases) {
        for (const double zeroImag : {0.0, -0.0}) {
            const scalar_t got = hplOfWord(c.word, scalar_t(c.x, zeroImag));
            // For Li2(2.5) only the imaginary part has a closed form here.
            if (c.word == std::vector<int>{0, 1} && c.x == 2.5) {
                EXPECT_NEAR(got.imag(), c.expected.imag(), 1e-14);
                continue;
            }
            EXPECT_LT(scaledDistance(got, c.expected), 1e-14)
                << "H(" << wordText(c.word) << "; " << c.x << ", imaginary " << zeroImag << ") = " << got;
        }
    }
    // Li2 is real on the whole axis below 1, and H(0,0,1) has Im = pi ln^2(x)/2 above 1.
    EXPECT_NEAR(hpl2(0, 1, scalar_t(-2.5, 0.0)).imag(), 0.0, 1e-15);
    EXPECT_NEAR(hpl2(0, 1, scalar_t(-2.5, -0.0)).imag(), 0.0, 1e-15);
    EXPECT_NEAR(hpl3(0, 0, 1, scalar_t(2.5, 0.0)).imag(), kPi * l25 * l25 / 2.0, 1e-14);
    // The weight-1 function is a plain logarithm and lands below the cut.
    EXPECT_LT(scaledDistance(hpl1(1, scalar_t(2.5, 0.0)), -l15 - kPi * i), 1e-15);
}

}  // namespace hpl_test
