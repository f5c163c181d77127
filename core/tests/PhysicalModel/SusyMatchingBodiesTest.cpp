/*
 * Checks the functions that compute SUSY contributions to the Wilson coefficients against closed
 * forms, limits and slow term-by-term sums. A test fills or edits a parameter map, wraps it as a
 * ParamSrc and hands it to a body and to a reference that reads the same map, then compares the
 * two. The scalar bodies also ask the global parameter database whether singlet Higgs states
 * exist, so their fixtures load a card before any body runs. Because bodies keep loop values and
 * entry positions per thread, later tests alternate inputs, views and threads and demand
 * bit-identical results.
 */
#include "Core/domain/Parameter.h"
#include "Core/domain/ParameterRuntimeContext.h"
#include "Core/domain/ScopedParameterRuntimeContext.h"
#include "Math/domain/functions/Polylog.h"
#include "Common/Mapper/GroupMapper.h"
#include "PhysicalModel/ComposerDoubles.h"
#include "PhysicalModel/GroupRunningSupport.h"
#include "PhysicalModel/ShippedDatabase.h"
#include "PhysicalModel/domain/Helper/BSM/SUSYParametersHelper.h"
#include "PhysicalModel/domain/Helper/WilsonParametersHelper.h"
#include "PhysicalModel/SusyCards.h"
#include "PhysicalModel/domain/LoopFunctions/ChargedHiggsLoopFunctions.h"
#include "PhysicalModel/domain/LoopFunctions/SusyLoopFunctions.h"
#include "PhysicalModel/domain/LoopFunctions/SusyNextOrderLoopFunctions.h"
#include "PhysicalModel/domain/SusyMatching/DipoleSusyMatching.h"
#include "PhysicalModel/domain/SusyMatching/FourQuarkSusyMatching.h"
#include "PhysicalModel/domain/SusyMatching/PrimedScalarSusyMatching.h"
#include "PhysicalModel/domain/SusyMatching/ScalarSusyMatching.h"
#include "PhysicalModel/domain/SusyMatching/NMSSMScalarMatching.h"
#include "PhysicalModel/domain/SusyMatching/SemileptonicSusyMatching.h"
#include "PhysicalModel/domain/WCoef/BSM/BWilsonTHDM.h"
#include "PhysicalModel/domain/WGroup/BWilsonGroup.h"

#include <gtest/gtest.h>

#include <numbers>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <string>
#include <vector>

// The numbers of the hand-built views below have no physical meaning: they
// are chosen so that no term vanishes by accident and no loop function sits
// on a degenerate argument.
namespace susy_matching_bodies_test {

using namespace susy_matching;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
using DipoleBody = scalar_t (*)(const ParamSrc&);
using ScalarBody = scalar_t (*)(const ParamSrc&, int);

// A self-made parameter map holding the entries the bodies need, so that a test can change one
// input at a time without the database. Copying a View copies the map but shares the Parameter
// objects behind it. Edits through set() stay private to one copy, whereas set_expected() on an
// entry is seen by each copy that still holds that entry.
class View {
public:
    View() { fill(); }

    void set(ParameterType type, const char* block, const LhaID& id, scalar_t value) {
        // Puts a new Parameter object under the key instead of writing into the old one. This
        // keeps copies such as `View w = v` independent: editing w leaves v on the old object. The
        // two zeros after the value leave the entry without any spread around it.
        const ParamId key(type, BlockName(block), id);
        params[key] = std::make_shared<Parameter>(key, value, scalar_t(0.0), scalar_t(0.0));
    }
    void wilson(const char* block, const LhaID& id, scalar_t v) { set(ParameterType::WILSON, block, id, v); }
    void bsm(const char* block, const LhaID& id, scalar_t v) { set(ParameterType::BSM, block, id, v); }
    void erase(ParameterType type, const char* block, const LhaID& id) {
        // Removing a key that is not there does nothing. Tests use this to prove that a body does
        // not read an entry: once it is gone, a body that asks for it throws std::invalid_argument
        // instead of quietly using a number.
        params.erase(ParamId(type, BlockName(block), id));
    }
    // The source reads through to this map rather than holding a snapshot: a source made before an
    // edit sees the replaced entry and fails on an erased one. Keep the View alive for as long as
    // a source made from it is in use; `View().src()` is fine inside a single call expression.
    ParamSrc src() const { return ParamSrc(params, "susy test"); }

    // Every chargino coupling to 0 (scale 0) or scaled.
    void scale_couplings(double s) {
        // The entries are recomputed from their formulas, not multiplied in place, so calls do not
        // accumulate: a factor 0 followed by 1 restores the defaults. For the same reason a call
        // overwrites hand-made edits to these entries, so it has to come before them. The mass and
        // epsilon entries are left alone.
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 6; ++b)
                for (int m : {3, 4})
                    for (int q : {1, 2}) wilson("MATRIX_BSM", LhaID{m, a, b, q}, coupling(m, a, b, q) * s);
        for (int b = 0; b < 6; ++b)
            for (int c = 0; c < 6; ++c) wilson("MATRIX_BSM", LhaID{9, b, c}, z_entry(b, c) * s);
        for (int k = 0; k < 6; ++k)
            for (int r = 0; r < 3; ++r)
                for (int m : {1, 2}) wilson("MATRIX_BSM", LhaID{m, k, r}, 0.3 * std::cos(m + 1.3 * k - 0.8 * r) * s);
        // The last index g is the lepton generation, and the phase is centred on g = 1. The muon
        // entries therefore follow the plain pattern, for example 0.2 sin(10) = -0.109 for {5, 0,
        // 0, 1}, while the electron and tau entries differ from it by a phase of 0.9 either way.
        for (int i = 0; i < 2; ++i)
            for (int l = 0; l < 3; ++l)
                for (int m : {5, 6})
                    for (int g = 0; g < 3; ++g)
                        wilson("MATRIX_BSM", LhaID{m, i, l, g}, 0.2 * std::sin(2.0 * m + i - 0.6 * l + 0.9 * (g - 1)) * s);
        for (int k = 0; k < 6; ++k)
            for (int i = 0; i < 2; ++i)
                for (int p = 0; p < 3; ++p)
                    for (int q = 0; q < 3; ++q)
                        wilson("MATRIX_BSM", LhaID{12, k, i, p, q}, 0.01 * std::cos(0.5 * k + i + 0.3 * p - 0.7 * q) * s);
        // Entries 13 to 16 are ready-made chargino sums that C9 and C10 at leading order read
        // directly. They are complex on purpose: n = 13 gives 0.01 + 0.002i, n = 14 the real value
        // 0.02, and n = 16 gives 0.04 - 0.004i.
        for (int n = 13; n <= 16; ++n) wilson("MATRIX_BSM", n, scalar_t(0.01 * (n - 12), -0.002 * (n - 14)) * s);
    }
    void zero_epsilons() {
        // Entry 5 is left at its default 1.09. The scalar bodies divide their result by it, so
        // setting it to 0 with the others would turn those results into infinities or NaN.
        for (const LhaID& id : {LhaID{0, 1}, LhaID{0, 2}, LhaID{1}, LhaID{2}, LhaID{3}, LhaID{4}})
            wilson("EPSILON_SUSY", id, 0.0);
    }
    // Chargino and up-squark masses times lambda.
    void scale_masses(double lambda) {
        // Starts from the fixed mass tables, so scale_masses(2) followed by scale_masses(4) gives
        // a factor 4, not 8. The sneutrino and down-squark entries stay put, and so do the BSM
        // MASS rows, which hold the up-squark masses a second time.
        for (int a = 0; a < 2; ++a) wilson("WPARAM_SI_BSM", LhaID{13, a}, chargino[a] * lambda);
        for (int b = 0; b < 6; ++b) wilson("WPARAM_SI_BSM", LhaID{14, b}, up[b] * lambda);
    }
    // The two-doublet pattern of the singlet mixing rows.
    void two_doublet_mixing(double m45, double m46) {
        // The rows of h3 and a2 are filled with zeros, so these states carry no doublet share, and
        // the other rows are the plain alpha and beta rotations. Only the first two columns are
        // written. Calling this again resets earlier edits to the mixing rows, so a test that
        // wants its own {3, 1} entry must set it afterwards.
        const double alpha = -0.11, beta = std::atan(tb);
        bsm("MASS", 45, m45);
        bsm("MASS", 46, m46);
        const double S[3][2] = {{std::cos(alpha), std::sin(alpha)}, {-std::sin(alpha), std::cos(alpha)}, {0, 0}};
        const double P[2][2] = {{-std::cos(beta), -std::sin(beta)}, {0, 0}};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 2; ++j) bsm("NMHMIX", LhaID{i + 1, j + 1}, S[i][j]);
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) bsm("NMAMIX", LhaID{i + 1, j + 1}, P[i][j]);
        bsm("ALPHA", LhaID{}, alpha);
    }

    static constexpr double mw = 80.4, tb = 9.0;
    static constexpr double chargino[2] = {181.0, 379.0};
    // Partners such as 561.0 and 562.5 are close but distinct: the ratio of their squares is
    // 0.9947. A body that mixes up two squark indices therefore still gives a slightly different
    // number, which the tight tolerances catch.
    static constexpr double up[6] = {561.0, 562.5, 399.0, 547.0, 548.2, 586.0};
    static constexpr double sneutrino[3] = {186.0, 187.5, 185.3};
    static constexpr double down[6] = {568.0, 569.3, 516.0, 545.0, 546.1, 547.0};

    // A pure function of the indices, so tests can recompute what fill() stored instead of reading
    // it back. For example coupling(3, 0, 0, 1) = 0.1 sin(4.3) = -0.0916. The extra 0.02 for m =
    // 4, q = 2 takes that group off the common sine pattern, so using one group in place of
    // another shows.
    static double coupling(int m, int a, int b, int q) {
        return 0.1 * std::sin(1.0 + m + 2.0 * a + 0.7 * b + 0.3 * q) + (m == 4 && q == 2 ? 0.02 : 0.0);
    }
    // Not symmetric in its indices: z_entry(0, 1) = 0.05 cos(0.9) = 0.031, but z_entry(1, 0) =
    // 0.05 cos(0.4) = 0.046. A chain Z(b, c) Z(c, d) read with its indices swapped gives another
    // value and fails the comparison.
    static double z_entry(int b, int c) { return 0.05 * std::cos(0.4 * b - 0.9 * c); }

private:
    // Several quantities are stored more than once, as they are in the database: the up-squark
    // masses in BSM MASS and in WPARAM_SI_BSM 14, tan(beta) in MINPAR 3 and through entries 6, 7
    // and 8. Nothing links the copies, so an edit to one does not reach the other. The tests make
    // use of this to find out which copy a body reads.
    void fill() {
        set(ParameterType::SM, "MASS", 24, mw);
        set(ParameterType::SM, "MASS", 3, 0.095);
        set(ParameterType::SM, "MASS_EW_SCALE", 3, 0.095);
        set(ParameterType::SM, "MASS", 25, 110.8);
        // The order of these identifiers must match that of the table `up`, since the i-th one
        // gets up[i] and WPARAM_SI_BSM {14, i} gets the same number. Reordering one list alone
        // would make the two sets of masses disagree.
        const long ups[6] = {1000002, 1000004, 1000006, 2000002, 2000004, 2000006};
        for (int i = 0; i < 6; ++i) bsm("MASS", ups[i], up[i]);
        bsm("MASS", 37, 407.0);
        bsm("MASS", 25, 110.8);
        bsm("MASS", 35, 399.6);
        bsm("MASS", 36, 399.4);
        bsm("MINPAR", 3, tb);
        bsm("ALPHA", LhaID{}, -0.11);
        wilson("EW_SCALE", 1, 95.0);
        // These two are cot(beta) and -tan(beta), the up-type and down-type couplings of the
        // charged Higgs, so their product is -1. The expected values in the tests are written with
        // the same two numbers as p7 and p8.
        wilson("WPARAM_SI_BSM", 7, 1.0 / tb);
        wilson("WPARAM_SI_BSM", 8, -tb);
        wilson("WPARAM_SI_BSM", 18, -3.1);
        wilson("WPARAM_SI_BSM", 19, 6.2);
        for (int i = 0; i < 6; ++i) wilson("WPARAM_SI_BSM", LhaID{15, i}, down[i]);
        scale_masses(1.0);
        // The value 0.17 is typed, not derived: the masses of this view would give (168/407)^2 =
        // 0.1704. The tests repeat 0.17 literally in their expected values. The one that needs the
        // two to agree exactly moves the top mass to 407 sqrt(0.17) = 167.81 instead.
        wilson("WPARAM_MATCH_BSM", 1, 0.17);
        wilson("WPARAM_MATCH_BSM", LhaID{2, 0}, 0.0013);
        wilson("WPARAM_MATCH_BSM", LhaID{2, 1}, 0.62);
        wilson("WPARAM_MATCH_BSM", LhaID{2, 2}, 168.0);
        wilson("WPARAM_SI_BSM", 1, (407.0 / mw) * (407.0 / mw));
        wilson("WPARAM_SI_BSM", 11, 1.0085);
        for (int l = 0; l < 3; ++l) wilson("WPARAM_SI_BSM", LhaID{16, l}, sneutrino[l]);
        wilson("WPARAM_SI_SM", 3, 0.1057);
        wilson("WPARAM_SI_SM", 4, 0.231);
        wilson("WPARAM_SI_SM", 31, 0.000511);
        wilson("WPARAM_SI_SM", 32, 0.1057);
        wilson("WPARAM_SI_SM", 33, 1.777);
        wilson("EPSILON_SUSY", 5, 1.09);
        set(ParameterType::SM, "GAUGE", 2, 0.652);
        // Kept different from the Standard-Model GAUGE 2 = 0.652 set just above. C9 at NLO takes
        // the Standard-Model number and C10 the spectrum's, so reading the wrong block shifts a
        // result by more than a percent and is noticed.
        bsm("GAUGE", 2, 0.6465);
        bsm("HMIX", 1, 357.0);
        // tan(beta) at the spectrum's scale, apart from MINPAR 3 as in a real card.
        bsm("HMIX", 2, 8.7);
        wilson("WPARAM_SI_BSM", 6, std::atan(tb));
        const double mix[2][2] = {{-0.916, 0.401}, {-0.401, -0.916}};
        const double vmix[2][2] = {{-0.972, 0.235}, {-0.235, -0.972}};
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                bsm("UMIX", LhaID{i + 1, j + 1}, mix[i][j]);
                bsm("VMIX", LhaID{i + 1, j + 1}, vmix[i][j]);
            }
        wilson("WPARAM_MATCH_SM", LhaID{2, 1}, 4.3);
        wilson("WPARAM_MATCH_SM", LhaID{5, 1}, 2.9);
        wilson("WPARAM_MATCH_SM", 6, 168.0);
        const double eps[6][2] = {{0, 1}, {0, 2}, {1, 0}, {2, 0}, {3, 0}, {4, 0}};
        const double values[6] = {0.0031, -0.0012, 0.0009, 0.0021, 0.0052, 0.0017};
        for (int i = 0; i < 6; ++i) {
            // The table stores each identifier as a pair, and the second number counts only when
            // the first is 0: {0, 1} becomes the two-part identifier {0, 1}, while {3, 0} becomes
            // the single identifier {3}. The casts are needed because the table is of type double.
            const LhaID id = eps[i][0] == 0 ? LhaID{0, static_cast<long>(eps[i][1])} : LhaID{static_cast<long>(eps[i][0])};
            wilson("EPSILON_SUSY", id, values[i]);
        }
        // A unitary-looking CKM matrix with phases on V_ub and V_td, so that
        // the CKM ratios of the next-order scalar sums are not real.
        const scalar_t ckm[3][3] = {{0.9743, 0.2253, std::polar(0.00382, -1.2)},
                                    {-0.2252, 0.9734, 0.0412},
                                    {std::polar(0.0087, -0.38), -0.0404, 0.99914}};
        // CKM entries are numbered from 0, unlike UMIX and VMIX, whose rows and columns start at
        // 1. The top row is therefore r = 2 here, and V_ub is {0, 2}.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) set(ParameterType::SM, "VCKM", LhaID{r, c}, ckm[r][c]);
        scale_couplings(1.0);
    }

    ParamSrc::Map params;
};

void expect_rel(scalar_t got, scalar_t want, double tol, const std::string& what) {
    // The deviation is measured against `want` alone, so the order of the arguments matters. If
    // `want` is 0 the floor of 1e-300 leaves a bound so small that in practice `got` must be
    // exactly 0 as well. A NaN on either side fails, because the comparison with it is false.
    const double scale = std::max(std::abs(want), 1e-300);
    EXPECT_LE(std::abs(got - want), tol * scale) << what << ": " << got << " vs " << want;
}

// ---- four-quark bodies ----------------------------------------------------

TEST(SusyFourQuarkMatching, C1GuardAndSquarkTerms) {
    // Each case edits a fresh default view and then judges the result with its own predicate. That
    // lets exact zeros from the guard, finite non-zero values and tabulated numbers share one
    // loop.
    struct Case {
        std::string name;
        std::function<void(View&)> edit;
        std::function<bool(scalar_t)> holds;
    };
    const double mw = View::mw;
    // -208/3 + 12 T(A) at A = 4 and A = 10; mpmath 1.3 at 30 digits with
    // T(A) = 16A + 8(A - 1/3) log A - 2 (4A - 1)^(3/2) clsin(2, 2 asin(1/(2 sqrt A))).
    auto equal_squarks = [](double A) {
        return [A](View& v) {
            // A mass of sqrt(A) M_W makes (m/M_W)^2 equal to A, for example 160.8 at A = 4. Only
            // the view's squark entries change. The BSM MASS rows keep their defaults, all well
            // above M_W/2 = 40.2, so the guard on those rows does not interfere.
            for (int i = 0; i < 6; ++i) {
                v.wilson("WPARAM_SI_BSM", LhaID{14, i}, std::sqrt(A) * View::mw);
                v.wilson("WPARAM_SI_BSM", LhaID{15, i}, std::sqrt(A) * View::mw);
            }
        };
    };
    auto is = [](double want) {
        // The imaginary part has to be exactly 0 while the real part may be off by 1e-12 relative.
        // `want` is captured by value because the returned predicate outlives this call.
        return [want](scalar_t z) { return std::fabs(z.real() - want) < 1e-12 * std::fabs(want) && z.imag() == 0.0; };
    };
    // Asks for an exact 0 in both parts: when the guard trips, C1 as a whole is dropped, including
    // its constant -208/3, and not merely the terms of the offending squark.
    auto zero = [](scalar_t z) { return z.real() == 0.0 && z.imag() == 0.0; };
    // The boundary differs between the two sources of masses. A BSM MASS row exactly at M_W/2
    // already gives 0, while squark entries of the view at A = 1/4, the same mass, are still
    // evaluated. Negative masses count by their size: -0.4 M_W trips the guard and -0.6 M_W
    // passes.
    const std::vector<Case> cases = {
        {"at M_W/2", [&](View& v) { v.bsm("MASS", 1000006, mw / 2); }, zero},
        {"negative below M_W/2", [&](View& v) { v.bsm("MASS", 2000004, -0.4 * mw); }, zero},
        {"NaN", [](View& v) { v.bsm("MASS", 1000002, kNaN); }, zero},
        // The terms use the view's squarks, down squarks included: one below
        // M_W/2 there is held to the guard as well.
        {"down squark below M_W/2", [&](View& v) { v.wilson("WPARAM_SI_BSM", LhaID{15, 3}, 0.3 * mw); }, zero},
        {"up squark entry NaN", [](View& v) { v.wilson("WPARAM_SI_BSM", LhaID{14, 2}, kNaN); }, zero},
        {"negative mass above M_W/2 passes", [&](View& v) { v.bsm("MASS", 1000006, -0.6 * mw); },
         [](scalar_t z) { return std::isfinite(z.real()) && z.real() != 0.0; }},
        {"six equal squarks A = 4", equal_squarks(4.0), is(-1.3564493829718563559)},
        {"six equal squarks A = 10", equal_squarks(10.0), is(-0.64834242673983149034)},
        {"all at A = 1/4", equal_squarks(0.25), is(-208.0 / 3.0 + 12 * (4.0 + (2.0 / 3.0) * std::log(4.0)))},
    };
    for (const Case& c : cases) {
        View v;
        c.edit(v);
        const scalar_t got = c1_nnlo(v.src());
        EXPECT_TRUE(c.holds(got)) << c.name << ": " << got;
    }
    // At A = 1/4 the root (4A - 1)^(3/2) vanishes and the Clausen part with it. What remains is
    // 16/4 + 8 (1/4 - 1/3) ln(1/4) = 4 + (2/3) ln 4 = 4.924, a value that needs no tabulated
    // reference.
    EXPECT_NEAR(c1_squark_term(0.25), 4.0 + (2.0 / 3.0) * std::log(4.0), 1e-14);
}

// A heavy squark decouples from C1: each term tends to 52/9, so twelve of them
// cancel the constant -208/3. The closed form itself cancels 8 A log A against
// the Clausen part and used to leave 12 instead of 5.78 at A = 1e14.
TEST(SusyFourQuarkMatching, C1HeavySquarksDecouple) {
    // T(A) from mpmath 1.3 at 50 digits, from the closed form of the C1 term;
    // below A = 20 the closed form itself is used, good to about 1e-14 there.
    struct Ref {
        double A, want, rel;
    };
    // The points 19.9 and 20.0 lie on the two sides of the place where the evaluation changes, so
    // a mismatch between the two branches would show there. At 1e20 the tabulated number is 52/9
    // to all the digits given.
    const std::vector<Ref> reference = {
        {19.9, 5.7472417627635079, 1e-13}, {20.0, 5.7473697746928886, 4e-15}, {1e2, 5.7701009659372551, 4e-15},
        {1e6, 5.7777760895599398, 4e-15},  {1e10, 5.7777777775168526, 4e-15}, {1e14, 5.7777777777777425, 4e-15},
        {1e20, 5.7777777777777778, 4e-15}};
    for (const Ref& r : reference) EXPECT_NEAR(c1_squark_term(r.A), r.want, r.rel * r.want) << "A = " << r.A;
    // Twelve equal squarks: -208/3 + 12 T(A), which vanishes as A grows.
    for (const Ref& r : reference) {
        if (r.A < 1e6) continue;
        View v;
        for (int i = 0; i < 6; ++i) {
            v.wilson("WPARAM_SI_BSM", LhaID{14, i}, std::sqrt(r.A) * View::mw);
            v.wilson("WPARAM_SI_BSM", LhaID{15, i}, std::sqrt(r.A) * View::mw);
        }
        // The constant cancels exactly because 208/3 = 12 * 52/9, so C1 equals 12 (T - 52/9). At A
        // = 1e6 that is 12 * (-1.688e-6) = -2.03e-5. The tolerance is absolute because the small
        // result is left over from terms of size 69.
        EXPECT_NEAR(c1_nnlo(v.src()).real(), 12.0 * (r.want - 52.0 / 9.0), 1e-12) << "A = " << r.A;
    }
}

// C3 and C4 multiply kappa as a complex number; C5 and C6 are fixed
// combinations of C3 and C4 at NLO with kappa's real part.
TEST(SusyFourQuarkMatching, KappaHandlingAndWeights) {
    View real_kappa;
    View complex_kappa;
    // The imaginary part is 0.3 times the real one, so kappa becomes kappa (1 + 0.3i). Each part
    // of a result that is linear in kappa then gains an imaginary part of 0.3 times itself.
    complex_kappa.wilson("WPARAM_SI_BSM", 19, scalar_t(6.2, 6.2 * 0.3));
    View no_chargino;
    no_chargino.scale_couplings(0.0);

    struct Body {
        const char* name;
        scalar_t (*f)(const ParamSrc&);
    };
    for (const Body& b : {Body{"C3", c3_nnlo}, Body{"C4 NLO", c4_nlo}, Body{"C4 NNLO", c4_nnlo}}) {
        const scalar_t re = b.f(real_kappa.src());
        const scalar_t cx = b.f(complex_kappa.src());
        // With the couplings at 0 only the charged-Higgs part H is left, and kappa does not
        // multiply it. Subtracting H from the full value isolates the part that kappa does
        // multiply.
        const scalar_t higgs = b.f(no_chargino.src());
        EXPECT_EQ(re.imag(), 0.0) << b.name;
        EXPECT_EQ(higgs.imag(), 0.0) << b.name;
        EXPECT_NE(re.real(), higgs.real()) << b.name;
        // kappa (1 + 0.3 i): the chargino part turns by the same factor.
        expect_rel(cx.real(), re.real(), 1e-13, b.name);
        // The complex case is H + (re - H)(1 + 0.3i). Its real part is therefore the unchanged
        // `re`, and its imaginary part 0.3 (re - H). If kappa also multiplied H, the imaginary
        // part would come out as 0.3 re and fail here.
        expect_rel(cx.imag(), 0.3 * (re.real() - higgs.real()), 1e-12, b.name);
    }
    for (View* v : {&real_kappa, &complex_kappa}) {
        // C3 and C4 are taken from the real-kappa view in both passes, on purpose. On the second
        // pass C5 and C6 come from the complex-kappa view and must still match them, which shows
        // that these two use the real part of kappa and drop the rest.
        const double c3 = c3_nnlo(real_kappa.src()).real();
        const double c4 = c4_nlo(real_kappa.src()).real();
        const scalar_t c5 = c5_nnlo(v->src());
        const scalar_t c6 = c6_nnlo(v->src());
        EXPECT_EQ(c5.imag(), 0.0);
        EXPECT_EQ(c6.imag(), 0.0);
        expect_rel(c5, -c3 / 10 + (2.0 / 15) * c4, 1e-12, "C5");
        expect_rel(c6, -(3.0 / 16) * c3 + c4 / 4, 1e-12, "C6");
    }
}

// At NNLO only the one-loop mixing of the NLO C4 moves C3, C5 and C6 with
// the matching scale: d C_j/d ln mu = gamma0_4j C4(1), with gamma0_43 =
// -40/9, gamma0_45 = 4/9, gamma0_46 = 5/6 of the effective basis
// (the shared data tables' b-running/adm_data.json), for the charged-Higgs part
// (C4 = EH) and the chargino part (C4 = kappa sum w h40) alike. Each is
// linear in ln mu, so the central difference is its slope up to rounding.
TEST(SusyFourQuarkMatching, NnloScaleDependenceIsTheMixingOfTheNloC4) {
    constexpr double mu = 95.0, h = 1e-3;
    View with_charginos, without;
    without.scale_couplings(0.0);
    struct Row {
        const char* name;
        scalar_t (*f)(const ParamSrc&);
        double gamma0;
    };
    for (View* v : {&with_charginos, &without}) {
        // Taken once, before the scale is moved. That is sound because C4 at NLO does not depend
        // on the scale entry, as the next test shows by erasing it.
        const double c4 = c4_nlo(v->src()).real();
        // The three slopes fit the fixed weights of C5 and C6. With C4 at NLO constant, C5 =
        // -C3/10 + ... has the slope (40/9)/10 = 4/9, and C6 = -(3/16) C3 + ... has (3/16)(40/9) =
        // 5/6, both in units of C4.
        for (const Row& r : {Row{"C3", c3_nnlo, -40.0 / 9.0}, Row{"C5", c5_nnlo, 4.0 / 9.0},
                             Row{"C6", c6_nnlo, 5.0 / 6.0}}) {
            v->wilson("EW_SCALE", 1, mu * std::exp(h));
            const double up = r.f(v->src()).real();
            v->wilson("EW_SCALE", 1, mu * std::exp(-h));
            const double down = r.f(v->src()).real();
            // The same view serves the next coefficient, so the scale goes back to its starting
            // value. Stepping by exp(h) and exp(-h) makes the distance in ln mu exactly 2h, which
            // is the divisor below.
            v->wilson("EW_SCALE", 1, mu);
            EXPECT_NEAR((up - down) / (2.0 * h), r.gamma0 * c4, 1e-9 * (1.0 + std::fabs(c4)))
                << r.name << (v == &without ? ", charged Higgs only" : ", with charginos");
        }
    }
}

// Both entries are erased, and the NLO value has to stay bit-identical. The two NNLO calls then
// confirm that erasing really has an effect: they need at least one of the entries and throw when
// it is missing.
TEST(SusyFourQuarkMatching, C4AtNloReadsNeitherScaleNorChargedHiggsMass) {
    View v;
    const scalar_t before = c4_nlo(v.src());
    v.erase(ParameterType::WILSON, "EW_SCALE", 1);
    v.erase(ParameterType::BSM, "MASS", 37);
    EXPECT_EQ(c4_nlo(v.src()), before);
    EXPECT_THROW(c4_nnlo(v.src()), std::invalid_argument);
    EXPECT_THROW(c3_nnlo(v.src()), std::invalid_argument);
}

// Without couplings the charged-Higgs part is the two-doublet one at
// lambda_u = cot(beta); log(M_H/mu) enters C3 and C4 at NNLO only.
TEST(SusyFourQuarkMatching, WithoutCouplingsTheChargedHiggsPartRemains) {
    View v;
    v.scale_couplings(0.0);
    // The logarithm here is ln(M_H^2/mu^2) = 2.910, with the Higgs mass on top. The dipole tests
    // use the opposite sign, ln(mu^2/M_H^2) = -2.910. Carrying one over to the other would flip
    // each Delta term.
    const double x = 0.17, p7 = 1.0 / View::tb, L = std::log((407.0 / 95.0) * (407.0 / 95.0));
    EXPECT_NEAR(c3_nnlo(v.src()).real(), G3H(x, p7) + Delta3H(x, p7) * L, 1e-14);
    EXPECT_NEAR(c4_nlo(v.src()).real(), EH(x, p7), 1e-15);
    EXPECT_NEAR(c4_nnlo(v.src()).real(), G4H(x, p7) + Delta4H(x, p7) * L, 1e-14);
}

// The squark-mixing sum of C4 at NNLO on a mixing table with two entries,
// Z(0, 1) and Z(1, 2): one chain b = 0 -> c = 1 -> d = 2 per chargino,
// weighted with r(a), m(1)/M(a), (1 + L(0)) (the log of b, not of c) and
// q61(y(a, 0), y(a, 2)).
TEST(SusyFourQuarkMatching, C4NnloSquarkMixingChain) {
    // The whole mixing table is cleared before the reference value is taken, so `without` contains
    // the charged-Higgs part and the chargino terms that do not involve mixing. The later
    // difference is then the mixing sum alone.
    View v;
    for (int b = 0; b < 6; ++b)
        for (int c = 0; c < 6; ++c) v.wilson("MATRIX_BSM", LhaID{9, b, c}, 0.0);
    const scalar_t without = c4_nnlo(v.src());
    const double z1 = 0.37, z2 = -0.52;
    // With only Z(0, 1) and Z(1, 2) set, the product Z(b, c) Z(c, d) is non-zero for the single
    // path 0, 1, 2. A sum over 6 x 6 x 6 paths per chargino thereby shrinks to one term that can
    // be written out by hand.
    v.wilson("MATRIX_BSM", LhaID{9, 0, 1}, z1);
    v.wilson("MATRIX_BSM", LhaID{9, 1, 2}, z2);
    const double mu = 95.0, kappa = 6.2;
    double S2 = 0.0;
    for (int a = 0; a < 2; ++a) {
        const double M = View::chargino[a], r = (View::mw / M) * (View::mw / M);
        const double y0 = (View::up[0] / M) * (View::up[0] / M), y2 = (View::up[2] / M) * (View::up[2] / M);
        const double L0 = std::log((mu / View::up[0]) * (mu / View::up[0]));
        // The two end squarks carry different couplings: group 3 with q = 1 at squark 0 and with q
        // = 2 at squark 2. The middle squark enters only through m(1)/M(a), and the logarithm
        // belongs to squark 0. A swap of any of these roles changes S2.
        S2 += r * z1 * (View::up[1] / M) * z2 * (1.0 + L0) * View::coupling(3, a, 0, 1) * View::coupling(3, a, 2, 2) * q61(y0, y2);
    }
    ASSERT_NE(S2, 0.0);
    expect_rel(c4_nnlo(v.src()) - without, scalar_t(S2 * kappa), 1e-11, "C4 NNLO mixing chain");
}

// ---- dipole bodies ---------------------------------------------------------

TEST(SusyDipoleMatching, WithoutEpsilonsOrCouplingsTheTwoDoubletFormRemains) {
    View v;
    v.zero_epsilons();
    v.scale_couplings(0.0);
    // Since p7 p8 = -1, the expected C7 is F7_1/243 + F7_2 at tan(beta) = 9. The epsilons have to
    // be zeroed as well as the couplings, because they also change the charged-Higgs part at
    // leading order.
    const double x = 0.17, p7 = 1.0 / View::tb, p8 = -View::tb;
    EXPECT_NEAR(c7_lo(v.src()).real(), p7 * p7 / 3 * F7_1(x) - p7 * p8 * F7_2(x), 1e-15);
    EXPECT_NEAR(c8_lo(v.src()).real(), p7 * p7 / 3 * F8_1(x) - p7 * p8 * F8_2(x), 1e-15);
    // The primed dipoles carry the strange mass: 0.095 * 2.9/168^2 = 9.76e-6, times p8^2/3 = 27,
    // gives 2.64e-4. The expected values are this small, which is why the absolute tolerance is
    // 1e-18 and not 1e-15.
    const double ms_mb = 0.095 * 2.9 / (168.0 * 168.0) * p8 * p8 / 3;
    EXPECT_NEAR(cp7_lo(v.src()).real(), ms_mb * F7_1(x), 1e-18);
    EXPECT_NEAR(cp8_lo(v.src()).real(), ms_mb * F8_1(x), 1e-18);
}

// The chargino sums at LO go as r = (M_W/M)^2 (one power) and rho r (the
// chirally enhanced part, M/m_b): scaling every SUSY mass by lambda at fixed
// couplings leaves exactly a/lambda + b/lambda^2.
TEST(SusyDipoleMatching, CharginoSumsScaleAsOneAndTwoInversePowers) {
    using Body = scalar_t (*)(const ParamSrc&);
    for (Body f : {c7_lo, c8_lo, cp7_lo, cp8_lo}) {
        View plain;
        plain.zero_epsilons();
        View bare = plain;
        bare.scale_couplings(0.0);
        const double higgs = f(bare.src()).real();
        // Each call starts again from `plain`, so the factors do not pile up. The charged-Higgs
        // part does not depend on the scaled masses, so subtracting the constant `higgs` leaves
        // the chargino sums for any lambda.
        auto sum = [&](double lambda) {
            View v = plain;
            v.scale_masses(lambda);
            return f(v.src()).real() - higgs;
        };
        const double s1 = sum(1.0), s2 = sum(2.0);
        // s1 = a + b, s2 = a/2 + b/4.
        const double b = 2 * s1 - 4 * s2;
        // Two sums fix the two unknowns, and a third one tests the form. With a = 2 and b = 1, for
        // instance, s1 = 3 and s2 = 1.25, so b = 6 - 5 = 1 and a = 2 come back. The prediction at
        // lambda = 4 would miss if any other power of lambda were present.
        const double a = s1 - b;
        EXPECT_NE(a, 0.0);
        EXPECT_NE(b, 0.0);
        EXPECT_NEAR(sum(4.0), a / 4 + b / 16, 1e-12 * (std::fabs(a) + std::fabs(b)));
    }
}

TEST(SusyDipoleMatching, SingletFormOnTheTwoDoubletPattern) {
    View mssm;
    mssm.two_doublet_mixing(0.0, 0.0);
    // A spectrum without the singlet entries reads as the two-doublet one.
    View absent = mssm;
    absent.erase(ParameterType::BSM, "MASS", 45);
    absent.erase(ParameterType::BSM, "MASS", 46);
    View singlet = mssm;
    singlet.two_doublet_mixing(500.0, 600.0);
    View tiny = mssm;
    // Masses of size 1e-15, of either sign, count as no singlet state. The comparison with the
    // two-doublet value below is therefore exact, whereas real singlet masses go through the
    // singlet formula and agree only to rounding.
    tiny.two_doublet_mixing(1e-15, -1e-15);
    for (DipoleBody f : {DipoleBody(c7_lo), DipoleBody(c8_lo)}) {
        const scalar_t two = f(mssm.src());
        EXPECT_EQ(two.imag(), 0.0);
        EXPECT_EQ(f(absent.src()), two);
        EXPECT_EQ(f(tiny.src()), two);
        expect_rel(f(singlet.src()), two, 1e-13, "singlet form on the two-doublet pattern");
    }
    EXPECT_FALSE(has_singlet_higgs_states(mssm.src()));
    EXPECT_FALSE(has_singlet_higgs_states(absent.src()));
    EXPECT_TRUE(has_singlet_higgs_states(singlet.src()));
}

// The gluon dipole's neutral-Higgs term is -3 times the photon's: with only
// Phi's numerator eps_2 changed and the charged Higgs, chargino and
// eps-proportional terms fixed otherwise, the shifts keep that ratio.
TEST(SusyDipoleMatching, GluonNeutralHiggsTermIsMinusThreeTimesThePhotons) {
    for (bool singlet : {false, true}) {
        View v;
        v.two_doublet_mixing(singlet ? 500.0 : 0.0, singlet ? 600.0 : 0.0);
        v.wilson("EPSILON_SUSY", 1, 0.0);  // K3 = 0 so eps_2 enters Phi alone
        // A copy that differs from v in eps_2 alone. In the differences below the charged-Higgs
        // and chargino terms cancel, and what is left is the change of the neutral-Higgs term, for
        // which the ratio -3 holds.
        View w = v;
        w.wilson("EPSILON_SUSY", 2, 0.0);
        const double d7 = c7_lo(v.src()).real() - c7_lo(w.src()).real();
        const double d8 = c8_lo(v.src()).real() - c8_lo(w.src()).real();
        EXPECT_NE(d7, 0.0);
        EXPECT_NEAR(d8, -3 * d7, 1e-10 * std::fabs(d7)) << singlet;  // d7 is a difference of O(0.01) values
    }
}

TEST(SusyDipoleMatching, SingletStatesCases) {
    struct Case {
        std::string name;
        double m45, m46;
        scalar_t s31;  // NMHMIX {3,1}
        bool imaginary;
    };
    const std::vector<Case> cases = {
        {"a massless h3 beside a2 contributes nothing", 0.0, 100.0, 0.4, false},
        {"real mixing", 300.0, 100.0, 0.4, false},
        {"complex mixing", 300.0, 100.0, scalar_t(0.4, 0.2), true},
    };
    for (const Case& c : cases) {
        View v;
        v.two_doublet_mixing(c.m45, c.m46);
        // This has to come after two_doublet_mixing(), which writes 0 into the {3, 1} and {2, 1}
        // entries. In the other order the singlet states would end up with no doublet share and
        // the cases would no longer test mixing.
        v.bsm("NMHMIX", LhaID{3, 1}, c.s31);
        v.bsm("NMAMIX", LhaID{2, 1}, 0.3);
        for (DipoleBody f : {DipoleBody(c7_lo), DipoleBody(c8_lo)}) {
            const scalar_t z = f(v.src());
            EXPECT_TRUE(std::isfinite(z.real()) && std::isfinite(z.imag())) << c.name;
            // Compares two truth values, so it demands an imaginary part for complex mixing and
            // exactly none for real mixing.
            EXPECT_EQ(z.imag() != 0.0, c.imaginary) << c.name;
        }
        if (c.m45 == 0.0) {
            // The h3 row has no weight: changing it changes nothing.
            View w = v;
            w.bsm("NMHMIX", LhaID{3, 1}, 0.9);
            EXPECT_EQ(c7_lo(w.src()), c7_lo(v.src())) << c.name;
        }
    }
    // Complex couplings leave the primed dipoles real.
    View v;
    // Only one entry is made complex, and the primed dipoles must return an imaginary part of
    // exactly 0: they keep the real part of their sums.
    v.wilson("MATRIX_BSM", LhaID{4, 1, 2, 1}, scalar_t(0.1, 0.05));
    EXPECT_EQ(cp7_lo(v.src()).imag(), 0.0);
    EXPECT_EQ(cp8_lo(v.src()).imag(), 0.0);
}


TEST(SusyDipoleMatching, NextOrdersChargedHiggsPartsAndKappa) {
    const double x = 0.17, p7 = 1.0 / View::tb, p8 = -View::tb, L = std::log((95.0 / 407.0) * (95.0 / 407.0));
    View bare;
    // The epsilons stay at their non-zero defaults here, unlike in the leading-order test. That
    // the plain charged-Higgs formula still fits shows that these next-order dipoles do not take
    // them in.
    bare.scale_couplings(0.0);
    // The plain coefficients: the group's running adds the C4 term.
    EXPECT_NEAR(c7_nlo(bare.src()).real(), G7H(x, p7, p8) + Delta7H(x, p7, p8) * L, 1e-14);
    EXPECT_NEAR(c8_nlo(bare.src()).real(), G8H(x, p7, p8) + Delta8H(x, p7, p8) * L, 1e-14);
    View real_kappa;
    View complex_kappa;
    complex_kappa.wilson("WPARAM_SI_BSM", 19, scalar_t(6.2, 6.2 * 0.3));
    for (DipoleBody f : {DipoleBody(c7_nlo), DipoleBody(c8_nlo)}) {
        const scalar_t re = f(real_kappa.src()), cx = f(complex_kappa.src());
        const double higgs = f(bare.src()).real();
        EXPECT_EQ(re.imag(), 0.0);
        EXPECT_NE(re.real(), higgs);
        // Im = -(S1 + S2) Im(kappa)/2 and Re - H = -(S1 + S2) Re(kappa)/2.
        expect_rel(cx.real(), re.real(), 1e-13, "real part");
        expect_rel(cx.imag(), 0.3 * (re.real() - higgs), 1e-12, "imaginary part");
    }
    // At mu = m_t(mu) the logarithm handed on is 0.
    View at_top;
    // 168.0 is also the top mass stored in WPARAM_MATCH_SM 6, so the ratio is exactly 1 and its
    // logarithm exactly 0. This is what allows the bit-exact comparisons below, with a literal 0.0
    // as the last argument.
    at_top.wilson("EW_SCALE", 1, 168.0);
    EXPECT_EQ(c7_nnlo(at_top.src()), scalar_t(C7H2(x, p7, p8, 0.0), 0.0));
    EXPECT_EQ(c8_nnlo(at_top.src()), scalar_t(C8H2(x, p7, p8, 0.0), 0.0));
    const double Lt = std::log((95.0 / 168.0) * (95.0 / 168.0));
    // This view has all its chargino couplings, and yet the value is the charged-Higgs function
    // alone: C7 at NNLO has no chargino part. The logarithm is taken with the top mass,
    // ln((95/168)^2) = -1.140, and not with the Higgs mass.
    EXPECT_NEAR(c7_nnlo(View().src()).real(), C7H2(x, p7, p8, Lt), 1e-15);
}

// Every member 0 at LO, NLO and NNLO.
group_running_test::Matched zero_matched() {
    group_running_test::Matched m;
    for (QCDOrder order : {QCDOrder::LO, QCDOrder::NLO, QCDOrder::NNLO}) {
        for (const char* name : {"C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8", "C9", "C10"}) {
            m[order][SymbolId<WCoefTag>(name)] = scalar_t(0.0);
        }
    }
    return m;
}

// The B group's running switched off (unit LO matrix, no higher ones,
// eta = 1): what remains of an order is its matched values with the
// effective dipoles formed from them.
group_running_test::Blocks switched_off_running() {
    group_running_test::Blocks unit;
    unit.set("WPARAM_MATCH_SM", LhaID{1}, scalar_t(0.12));
    unit.set("WPARAM_RUN_SM", LhaID{1}, scalar_t(0.12));
    unit.set("WPARAM_RUN_SM", LhaID{2}, scalar_t(1.0));
    unit.matrix("U_MATRIX", 3, 10, {0});
    return unit;
}

// Without sparticle couplings the NLO dipoles that the group's running forms
// (C7eff = C7 - 4 C4/9 - ..., C8eff = C8 - C4/6 + ..., here with the running
// switched off: unit matrix, eta = 1) are the published effective
// charged-Higgs ones, G7H + Delta7H L - (4/9) EH and G8H + Delta8H L -
// (1/6) EH, with the C4 = EH counted once. Values: tools/checks/b_wilson_thdm.py,
// "SUSY view without sparticle couplings" (y = 0.17, tan(beta) = 9,
// mu_W = 95, M_H+ = 407); counted twice they would be 2.2281411648839731 and
// 1.5217866421234362.
TEST(SusyDipoleMatching, EffectiveNloDipolesCountTheChargedHiggsC4Once) {
    View bare;
    bare.scale_couplings(0.0);
    const ParamSrc src = bare.src();
    // All members start at 0 and only those that enter the effective NLO dipoles are filled in,
    // each from the same source. A coefficient left at 0 cannot add to the results, so the numbers
    // below come from these five values.
    group_running_test::Matched m = zero_matched();
    m[QCDOrder::LO][SymbolId<WCoefTag>("C7")] = c7_lo(src);
    m[QCDOrder::LO][SymbolId<WCoefTag>("C8")] = c8_lo(src);
    m[QCDOrder::NLO][SymbolId<WCoefTag>("C4")] = c4_nlo(src);
    m[QCDOrder::NLO][SymbolId<WCoefTag>("C7")] = c7_nlo(src);
    m[QCDOrder::NLO][SymbolId<WCoefTag>("C8")] = c8_nlo(src);
    const auto nlo = BCoefficientGroup::base_1_NLO_calculation(m, switched_off_running().view());
    EXPECT_NEAR(group_running_test::at(nlo, "C4").real(), 0.00079666935105317962, 1e-15);
    // The tolerance separates a single count of C4 from a double one. A second -(4/9) * 0.00079667
    // would lower C7 by 3.54e-4, and a second -(1/6) of it would lower C8 by 1.33e-4, both far
    // above 1e-12.
    EXPECT_NEAR(group_running_test::at(nlo, "C7").real(), 2.2284952401511079, 1e-12);
    EXPECT_NEAR(group_running_test::at(nlo, "C8").real(), 1.5219194203486118, 1e-12);
}

// Without sparticle couplings the mu_W dependence of the NNLO C3 ... C6 and
// of the effective NNLO dipoles the running forms from them and C7H2, C8H2
// must be what the running takes away. Slopes d/d ln mu_W at fixed y and
// m_t(mu_W): tools/checks/b_wilson_thdm_nnlo.py, "SUSY view without sparticle
// couplings" (the renormalisation-group equation with gamma0, gamma1, beta0
// at nf = 5, the six-flavour top mass); m_t(mu_W) = 407 sqrt(0.17) so that
// y = 0.17 and the two logarithms agree. With the four-quark logarithm
// ln(mu^2/M_H+^2) C3 ... C6 move the opposite way and C7eff by 0.0226 more.
TEST(SusyDipoleMatching, NnloChargedHiggsScaleDependenceIsWhatTheRunningTakesAway) {
    constexpr double mu = 95.0, h = 1e-3;
    View bare;
    bare.scale_couplings(0.0);
    // Makes (m_t/M_H)^2 equal to the stored 0.17. With the default 168 the two would differ
    // slightly, 0.1704 against 0.17, and the logarithms of the dipoles and of the four-quark
    // coefficients would not cancel as the reference slopes assume.
    bare.wilson("WPARAM_MATCH_SM", 6, 407.0 * std::sqrt(0.17));
    struct Row {
        const char* name;
        DipoleBody f;
        double slope;
    };
    // The first, third and fourth slopes can be checked by hand from C4 at NLO, 0.00079667 on this
    // view: times -40/9 it gives -0.0035408, times 4/9 it gives 0.00035408 and times 5/6 it gives
    // 0.00066389.
    const Row rows[] = {{"C3", c3_nnlo, -0.003540752671347465},    {"C4", c4_nnlo, 0.009473839413090507},
                        {"C5", c5_nnlo, 0.0003540752671347465},    {"C6", c6_nnlo, 0.00066389112587764968},
                        {"C7", c7_nnlo, 54.520695371412957},       {"C8", c8_nnlo, 34.32440018750072}};
    // Changes the scale in `bare` itself, through the reference capture, and evaluates all six
    // bodies at that scale before the running combines them. The combination is needed because the
    // effective dipoles contain C3 to C6, whose own scale dependence adds to the slope.
    const auto nnlo_at = [&](double scale) {
        bare.wilson("EW_SCALE", 1, scale);
        group_running_test::Matched m = zero_matched();
        for (const Row& r : rows) m[QCDOrder::NNLO][SymbolId<WCoefTag>(r.name)] = r.f(bare.src());
        return BCoefficientGroup::base_1_NNLO_calculation(m, switched_off_running().view());
    };
    const auto up = nnlo_at(mu * std::exp(h)), down = nnlo_at(mu * std::exp(-h));
    for (const Row& r : rows) {
        const double slope =
            (group_running_test::at(up, r.name).real() - group_running_test::at(down, r.name).real()) / (2.0 * h);
        EXPECT_NEAR(slope, r.slope, 1e-8 * (1.0 + std::fabs(r.slope))) << r.name;
    }
}

// The squark-mixing sum weighs each term with (1 + L) of one squark and
// nothing else there depends on the scale: the mixing part is linear in
// log(mu^2), equal steps for each doubling of mu.
TEST(SusyDipoleMatching, NextOrderSquarkMixingSumIsLinearInTheScaleLog) {
    // The scale is set before the copy is made, so both views share it and differ in the mixing
    // table alone. The difference then holds the squark-mixing sum and nothing else. With
    // `diagonal` set, the off-diagonal entries are 0, so only chains that stay on one squark
    // remain.
    auto mixing_part = [](DipoleBody f, bool diagonal, double mu) {
        View v;
        v.wilson("EW_SCALE", 1, mu);
        View no_mixing = v;
        for (int b = 0; b < 6; ++b)
            for (int c = 0; c < 6; ++c) {
                v.wilson("MATRIX_BSM", LhaID{9, b, c}, diagonal && b != c ? 0.0 : View::z_entry(b, c));
                no_mixing.wilson("MATRIX_BSM", LhaID{9, b, c}, 0.0);
            }
        return (f(v.src()) - f(no_mixing.src())).real();
    };
    for (DipoleBody f : {DipoleBody(c7_nlo), DipoleBody(c8_nlo)})
        for (bool diagonal : {true, false}) {
            // The scales 95, 190 and 380 lie a factor 2 apart, which is an equal step of ln 4 =
            // 1.386 in ln(mu^2). A function linear in that logarithm must then satisfy c - b = b -
            // a. A square of the logarithm would break this.
            const double a = mixing_part(f, diagonal, 95.0), b = mixing_part(f, diagonal, 190.0),
                         c = mixing_part(f, diagonal, 380.0);
            EXPECT_NE(a, b);
            EXPECT_NEAR(c - b, b - a, 1e-9 * (std::fabs(a) + std::fabs(b)));
        }
}

// ---- semileptonic bodies ---------------------------------------------------

TEST(SusySemileptonicMatching, LeadingOrderCases) {
    const double x_t = 4.3, lam = 1.0 / View::tb, x_tH = 0.17;
    const double Y = C9llH0(x_t, x_tH, lam), D = D9H0(x_tH, lam);
    struct Case {
        std::string name;
        double s;
        std::array<scalar_t, 4> B;  // B13 .. B16
    };
    const std::vector<Case> cases = {
        {"no chargino sums", 0.231, {0.0, 0.0, 0.0, 0.0}},
        {"complex sums", 0.231, {scalar_t(0.02, 0.003), scalar_t(-0.01, 0.004), scalar_t(0.03, -0.005), scalar_t(0.07, 0.006)}},
        {"s = 1/4", 0.25, {scalar_t(0.02, 0.003), scalar_t(-0.01, 0.004), scalar_t(0.03, -0.005), scalar_t(0.07, 0.006)}},
    };
    for (const Case& c : cases) {
        View v;
        v.wilson("WPARAM_SI_SM", 4, c.s);
        // Overwrites the ready-made sums, while the individual couplings of the view stay as they
        // are. With zeros here only the charged-Higgs terms survive, which shows that the
        // leading-order bodies take the chargino part from these four entries and not from the
        // couplings.
        for (int n = 0; n < 4; ++n) v.wilson("MATRIX_BSM", 13 + n, c.B[n]);
        // The factor t is the vector coupling over s: 0.076/0.231 = 0.329 by default and exactly 0
        // at s = 1/4. In C9 it multiplies Y + B14, the part that C10 carries with opposite sign
        // and without this factor.
        const double t = (1 - 4 * c.s) / c.s;
        const scalar_t c9 = c9_lo(v.src()), c10 = c10_lo(v.src());
        expect_rel(c10, (c.B[3] - c.B[1] - Y) / c.s, 1e-14, c.name + " C10");
        expect_rel(c9, t * (Y + c.B[1]) - c.B[0] / c.s - c.B[2] - D, 1e-14, c.name + " C9");
        // At s = 1/4 the factor t is 0 and 1/s is 4, so Y and B14 leave C9 altogether. This writes
        // out what remains as a second check that does not use t.
        if (c.s == 0.25) expect_rel(c9, -4.0 * c.B[0] - c.B[2] - D, 1e-14, c.name);
    }
}

TEST(SusySemileptonicMatching, C9NextOrderCases) {
    const double x_t = 4.3, lam = 1.0 / View::tb, x_tH = 0.17, L_H = std::log((95.0 / 407.0) * (95.0 / 407.0));
    {
        View v;
        v.scale_couplings(0.0);
        const double t = (1 - 4 * 0.231) / 0.231;
        const scalar_t c9 = c9_nlo(v.src());
        EXPECT_NEAR(c9.real(), t * C9llH1(x_t, x_tH, lam, L_H) - D9H1(x_tH, lam, L_H), 1e-14);
        EXPECT_EQ(c9.imag(), 0.0);
        EXPECT_EQ(c10_nlo(v.src()), scalar_t(-C9llH1(x_t, x_tH, lam, L_H) / 0.231, 0.0));
        // C10 takes the SUSY spectrum's coupling: the Standard-Model one alone does not do.
        v.erase(ParameterType::BSM, "GAUGE", 2);
        // The Standard-Model GAUGE 2 is still in the view at this point. The exception therefore
        // shows that C10 does not fall back on it when the spectrum's own coupling is missing.
        EXPECT_THROW(c10_nlo(v.src()), std::invalid_argument);
    }
    {
        // At s = 1/4 the up-squark mixing reaches C9 only through the sums
        // that t multiplies: changing it changes nothing.
        View v;
        v.wilson("WPARAM_SI_SM", 4, 0.25);
        View w = v;
        // Overwrites one column of the squark mixing for all six squarks. In C9 these entries
        // appear only in the sums B and C, and both have the factor t, which is 0 at this value of
        // s.
        for (int k = 0; k < 6; ++k) w.wilson("MATRIX_BSM", LhaID{1, k, 2}, 0.55);
        const scalar_t base = c9_nlo(v.src());
        EXPECT_TRUE(std::isfinite(base.real()));
        expect_rel(c9_nlo(w.src()), base, 1e-12, "s = 1/4");
        // The counter-check: the same change at the default s = 0.231 does move C9. Without it the
        // comparison above would also pass if the body never read the entries.
        View u;
        for (int k = 0; k < 6; ++k) u.wilson("MATRIX_BSM", LhaID{1, k, 2}, 0.55);
        EXPECT_NE(c9_nlo(u.src()).real(), c9_nlo(View().src()).real());
    }
    {
        // Real couplings and mixing give a real value; a complex chargino
        // mixing entry gives an imaginary part.
        View v;
        EXPECT_EQ(c9_nlo(v.src()).imag(), 0.0);
        v.bsm("UMIX", LhaID{1, 1}, scalar_t(-0.916, 0.05));
        EXPECT_NE(c9_nlo(v.src()).imag(), 0.0);
    }
}

namespace {
// Term-by-term transcription of C9 at NLO: every index of every sum looped,
// every entry read where the term needs it.
struct ReferenceSums {
    // C9 and C10 are built from the same pool of sums with different signs and prefactors, so the
    // loops are written once. D and E, and likewise F and G, enter C9 as differences and C10 as
    // sums. A and H enter C9 alone.
    scalar_t A, B, C, D, E, F, G, H;
};
ReferenceSums c9_nlo_reference_sums(const ParamSrc& src);

scalar_t c9_nlo_reference(const ParamSrc& src) {
    const auto W = ParameterType::WILSON;
    auto g = [&](ParameterType t, const char* b, std::initializer_list<long> id) { return src.get_val(t, b, id); };
    const double x_t = g(W, "WPARAM_MATCH_SM", {2, 1}).real(), lam = g(W, "WPARAM_SI_BSM", {7}).real();
    const double x_tH = g(W, "WPARAM_MATCH_BSM", {1}).real(), mu = g(W, "EW_SCALE", {1}).real();
    const double mw = g(ParameterType::SM, "MASS", {24}).real(), mh = g(ParameterType::BSM, "MASS", {37}).real();
    const double s = g(W, "WPARAM_SI_SM", {4}).real(), gg = g(ParameterType::SM, "GAUGE", {2}).real();
    const double K = g(W, "WPARAM_SI_BSM", {19}).real();
    const auto S = c9_nlo_reference_sums(src);
    const double t = (1 - 4 * s) / s, L_H = std::log((mu / mh) * (mu / mh));
    // Written with the factors left as they stand, so that it can be compared term by term. The
    // vector factor t multiplies only B and C. The charged-Higgs part is added outside the bracket
    // and is not multiplied by K.
    const scalar_t sums = K * (t * S.C / 6.0 - 2.0 * (S.F - S.G) / (3.0 * gg * gg * s) - S.H - t * S.B / 8.0 +
                               (S.D - S.E) * mw * mw / (2.0 * gg * gg * s) - S.A);
    return sums + (t * C9llH1(x_t, x_tH, lam, L_H) - D9H1(x_tH, lam, L_H));
}

// C10 from the same sums: BSM GAUGE 2, the sneutrino sums added, all over s.
scalar_t c10_nlo_reference(const ParamSrc& src) {
    const auto W = ParameterType::WILSON;
    auto g = [&](ParameterType t, const char* b, std::initializer_list<long> id) { return src.get_val(t, b, id); };
    const double x_t = g(W, "WPARAM_MATCH_SM", {2, 1}).real(), lam = g(W, "WPARAM_SI_BSM", {7}).real();
    const double x_tH = g(W, "WPARAM_MATCH_BSM", {1}).real(), mu = g(W, "EW_SCALE", {1}).real();
    const double mw = g(ParameterType::SM, "MASS", {24}).real(), mh = g(ParameterType::BSM, "MASS", {37}).real();
    const double s = g(W, "WPARAM_SI_SM", {4}).real(), gB = g(ParameterType::BSM, "GAUGE", {2}).real();
    const double K = g(W, "WPARAM_SI_BSM", {19}).real();
    const auto S = c9_nlo_reference_sums(src);
    const double L_H = std::log((mu / mh) * (mu / mh));
    return (-C9llH1(x_t, x_tH, lam, L_H) + (S.D + S.E) * K * mw * mw / (2.0 * gB * gB) + K * S.B / 8.0 -
            2.0 * (S.F + S.G) * K / (3.0 * gB * gB) - K * S.C / 6.0) /
           s;
}

ReferenceSums c9_nlo_reference_sums(const ParamSrc& src) {
    const auto W = ParameterType::WILSON;
    auto g = [&](ParameterType t, const char* b, std::initializer_list<long> id) { return src.get_val(t, b, id); };
    auto M = [&](std::initializer_list<long> id) { return g(W, "MATRIX_BSM", id); };
    const double mu = g(W, "EW_SCALE", {1}).real(), mw = g(ParameterType::SM, "MASS", {24}).real();
    auto chi = [&](long a) { return g(W, "WPARAM_SI_BSM", {13, a}); };
    auto up = [&](long k) { return g(W, "WPARAM_SI_BSM", {14, k}); };
    // Ratios are squares of masses, real part taken, with the second index in the denominator:
    // x(0, 1) = (181/379)^2 = 0.228. The helper r below is the plain ratio by absolute value, so
    // for a complex mass it is not the root of x.
    auto x = [&](int a, int b) { return real(pow(chi(a) / chi(b), 2.0)); };
    auto r = [&](int a, int b) { return std::abs(chi(a) / chi(b)); };
    auto y = [&](int k, int b) { return real(pow(up(k) / chi(b), 2.0)); };
    auto w = [&](int n, int b) { return real(pow(g(W, "WPARAM_SI_BSM", {16, n}) / chi(b), 2.0)); };
    auto rho = [&](int b) { return real(pow(mw / chi(b), 2.0)); };
    // The logarithm is ln(mu^2/m^2) with the matching scale on top. The scalar sums further down
    // define theirs with the top mass instead, so the two must not be shared.
    auto L = [&](int k) { return real(std::log(pow(mu / up(k), 2.0))); };
    auto XL = [&](long a, long k, long q) { return M({3, a, k, q}); };
    auto U = [&](long a) { return g(ParameterType::BSM, "UMIX", {a + 1, 1}); };
    auto V = [&](long a) { return g(ParameterType::BSM, "VMIX", {a + 1, 1}); };
    // A central difference in steps of 1e-4 relative to a. Dividing by 0.0002 and not by 0.0002 a
    // gives a f'(a): for f = a^2 at a = 3 the result is 9 * 0.0004/0.0002 = 18 = a f'(a). The step
    // size matters, since the bodies are compared to 1e-12 and an exact derivative would differ by
    // more than that.
    auto D1 = [](auto f, double a, double b) { return (f(a * 1.0001, b) - f(a * 0.9999, b)) / 0.0002; };
    auto D2 = [](auto f, double a, double b) { return (f(a, b * 1.0001) - f(a, b * 0.9999)) / 0.0002; };
    auto f30d = [](double a, double b) { return f30(a, b); };
    auto f40d = [](double a, double b) { return f40(a, b); };
    scalar_t SA(0.0), SB(0.0), SC(0.0), SD(0.0), SE(0.0), SF(0.0), SG(0.0), SH(0.0);
    for (int a = 0; a < 2; ++a)
        for (int k = 0; k < 6; ++k) SA = SA + rho(a) * XL(a, k, 1) * XL(a, k, 2) * h31(y(k, a), L(k));
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
            for (int k = 0; k < 6; ++k) {
                const double X = x(a, b), Y = y(k, b);
                // The combination D2(f) + f is y f' + f, the derivative of y f(y) with respect to
                // y. It multiplies 4 L(k), while f31 and f41 are the parts without a logarithm.
                SB = SB + XL(a, k, 1) * XL(b, k, 2) *
                              (2.0 * r(a, b) * (f31(X, Y) + (D2(f30d, X, Y) + f30(X, Y)) * 4.0 * L(k)) * U(a) * U(b) -
                               ((D2(f40d, X, Y) + f40(X, Y)) * 4.0 * L(k) + f41(X, Y)) * V(a) * V(b));
            }
    for (int a = 0; a < 2; ++a)
        for (int k = 0; k < 6; ++k)
            for (int l = 0; l < 6; ++l)
                for (int q = 0; q < 3; ++q) {
                    const double yl = y(l, a), yk = y(k, a);
                    // Here the squark changes from k to l on one chargino line, so both arguments
                    // are squark ratios to the same chargino. The logarithm belongs to l, the
                    // first argument. The sum over q joins the two squarks through entries {1, k,
                    // q} and {1, l, q}.
                    SB = SB + XL(a, k, 1) * XL(a, l, 2) *
                                  ((D1(f40d, yl, yk) + f40(yl, yk) + D2(f40d, yl, yk)) * 4.0 * L(l) + f51(yl, yk)) *
                                  M({1, k, q}) * M({1, l, q});
                }
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
            for (int k = 0; k < 6; ++k)
                for (int l = 0; l < 6; ++l)
                    for (int m = 0; m < 6; ++m)
                        SC = SC + M({9, k, m}) * y(m, b) * M({9, m, l}) * (1.0 + L(m)) * XL(a, k, 1) * XL(b, l, 2) *
                                      (f60(x(a, b), y(l, b), y(k, b)) * 2.0 * r(a, b) * U(a) * U(b) -
                                       f50(x(a, b), y(l, b), y(k, b)) * V(a) * V(b));
    for (int a = 0; a < 2; ++a)
        for (int k = 0; k < 6; ++k)
            for (int l = 0; l < 6; ++l)
                for (int m = 0; m < 6; ++m) {
                    // Collects the factors that the two terms below share: a double mixing from
                    // squark k over m to l, weighted with y(m) and 1 + L(m). Squark m appears
                    // nowhere else in them.
                    const scalar_t chain = M({9, k, m}) * y(m, a) * M({9, m, l}) * (L(m) + 1.0);
                    for (int p = 0; p < 6; ++p)
                        for (int q = 0; q < 3; ++q) {
                            // This term and the next are mirror images. Here the extra squark p
                            // couples to the first chargino vertex and joins the chain at k, and
                            // in the next it couples to the second vertex and joins at l.
                            SC = SC + chain * XL(a, p, 1) * XL(a, l, 2) * f50(y(l, a), y(k, a), y(p, a)) * M({1, p, q}) *
                                          M({1, k, q});
                            SC = SC + chain * XL(a, k, 1) * XL(a, p, 2) * f50(y(p, a), y(l, a), y(k, a)) * M({1, l, q}) *
                                          M({1, p, q});
                        }
                }
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
            for (int k = 0; k < 6; ++k)
                for (int n = 0; n < 3; ++n) {
                    const double X = x(a, b), Y = y(k, b), Wn = w(n, b);
                    auto f50y = [&](double yy) { return f50(X, yy, Wn); };
                    auto f60y = [&](double yy) { return f60(X, yy, Wn); };
                    // The division by chi(b)^2 gives the sums D and E the dimension of an inverse
                    // mass squared, which the callers undo with a factor M_W^2. Leaving out one of
                    // the two would change the result by a factor of thousands.
                    const scalar_t XX = XL(a, k, 1) * XL(b, k, 2) / pow(chi(b), 2.0);
                    // The last index 1 on entries 5 and 6 is the second generation, so these box
                    // sums are those of the muon. In the scalar references the same position holds
                    // lepton - 31, which is 1 for lepton 32.
                    SD = SD + XX * 0.5 * M({5, b, n, 1}) * M({5, a, n, 1}) *
                                  (f81(X, Y, Wn) + 4.0 * ((f50y(Y * 1.0001) - f50y(Y * 0.9999)) / 0.0002 + f50(X, Y, Wn)) * L(k));
                    SE = SE + XX * M({6, b, n, 1}) * M({6, a, n, 1}) * r(a, b) *
                                  (f91(X, Y, Wn) + ((f60y(Y * 1.0001) - f60y(Y * 0.9999)) / 0.0002 + f60(X, Y, Wn)) * 4.0 * L(k));
                }
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
            for (int k = 0; k < 6; ++k)
                for (int l = 0; l < 6; ++l)
                    for (int m = 0; m < 6; ++m)
                        for (int n = 0; n < 3; ++n) {
                            // The real part is taken of the whole product at once, not factor by
                            // factor. Two imaginary parts can therefore still combine to a real
                            // contribution. The sneutrino couplings are multiplied in afterwards
                            // and may make the sums complex again.
                            const double bracket = real(rho(b) * M({9, k, m}) * y(m, b) * M({9, m, l}) * (1.0 + L(m)) *
                                                        XL(a, k, 1) * XL(b, l, 2));
                            SF = SF + f90(x(a, b), y(k, b), y(l, b), w(n, b)) * 0.5 * bracket * M({5, b, n, 1}) * M({5, a, n, 1});
                            SG = SG + f100(x(a, b), y(k, b), y(l, b), w(n, b)) * r(a, b) * bracket * M({6, b, n, 1}) *
                                          M({6, a, n, 1});
                        }
    for (int a = 0; a < 2; ++a)
        for (int k = 0; k < 6; ++k)
            for (int l = 0; l < 6; ++l)
                for (int m = 0; m < 6; ++m)
                    SH = SH + rho(a) * M({9, k, m}) * y(m, a) * M({9, m, l}) * (1.0 + L(m)) * XL(a, k, 1) * XL(a, l, 2) *
                                  q51(y(k, a), y(l, a));
    return {SA, SB, SC, SD, SE, SF, SG, SH};
}
}  // namespace

TEST(SusySemileptonicMatching, C9NextOrderAgreesWithTheTermByTermSums) {
    View v;
    expect_rel(c9_nlo(v.src()), c9_nlo_reference(v.src()), 1e-12, "real couplings");
    expect_rel(c10_nlo(v.src()), c10_nlo_reference(v.src()), 1e-12, "C10 real couplings");
    // The three complex entries reach different places: a chargino mixing, a squark mixing inside
    // the double chain, and a sneutrino coupling of the box sums. Together they check where the
    // bodies take real parts and where they keep the full value.
    v.bsm("UMIX", LhaID{2, 1}, scalar_t(-0.401, 0.03));
    v.wilson("MATRIX_BSM", LhaID{9, 2, 5}, scalar_t(0.04, -0.02));
    v.wilson("MATRIX_BSM", LhaID{5, 1, 2, 1}, scalar_t(0.1, 0.07));
    expect_rel(c9_nlo(v.src()), c9_nlo_reference(v.src()), 1e-12, "complex couplings");
    expect_rel(c10_nlo(v.src()), c10_nlo_reference(v.src()), 1e-12, "C10 complex couplings");
}

namespace {
// A = -m_b m_s (tb^2/(8 m_W^2) + (m_l tb^2/(4 m_W M_H))^2) f20(x_tH)/s on the
// default view, real inputs.
double primed_a(double tb, double s, double mh = 407.0) {
    const double mw = View::mw, ml = 0.1057;
    const double lep = ml * tb * tb / (4 * mw * mh);
    // At tan(beta) = 9 the first term in the bracket is 81/(8 * 80.4^2) = 1.566e-3 and the squared
    // lepton term (6.54e-5)^2 = 4.3e-9. The second is only 3e-6 of the first, yet still far above
    // the tolerance of 1e-13 used with it.
    return -2.9 * 0.095 * (tb * tb / (8 * mw * mw) + lep * lep) * f20(0.17) / s;
}
}  // namespace

TEST(SusySemileptonicMatching, PrimedCases) {
    const double s = 0.231, tb = View::tb;
    {
        View v;
        v.scale_couplings(0.0);
        const double cp9 = real(primed_a(tb, s)) * (4 * s - 1) - 0.095 * 2.9 * D9H0(0.17, -tb) / (168.0 * 168.0);
        expect_rel(cp9_lo(v.src()), cp9, 1e-13, "CP9 without couplings");
        expect_rel(cp10_lo(v.src()), primed_a(tb, s), 1e-13, "CP10 without couplings");
        // tan(beta) in A is read from MINPAR 3, and A is all that CP10 holds without couplings, so
        // the result is an exact 0. WPARAM_SI_BSM 8 still has the old -tan(beta), which is why
        // CP9, with its D9H0 term, is not asked to vanish.
        v.bsm("MINPAR", 3, 0.0);
        EXPECT_EQ(cp10_lo(v.src()), scalar_t(0.0, 0.0));
    }
    {
        // At s = 1/4 neither the squark-mixing sum nor A reach CP9.
        View v;
        v.wilson("WPARAM_SI_SM", 4, 0.25);
        const scalar_t base = cp9_lo(v.src());
        View w = v;
        for (int k = 0; k < 6; ++k) w.wilson("MATRIX_BSM", LhaID{2, k, 1}, 0.77);
        // The Higgs mass row enters A through the lepton term. The ratio 0.17 used by the loop
        // functions is a separate entry and does not follow this change, so at s = 1/4 CP9 must
        // stay where it was.
        w.bsm("MASS", 37, 250.0);
        expect_rel(cp9_lo(w.src()), base, 1e-13, "s = 1/4");
        View u;
        for (int k = 0; k < 6; ++k) u.wilson("MATRIX_BSM", LhaID{2, k, 1}, 0.77);
        EXPECT_NE(cp9_lo(u.src()).real(), cp9_lo(View().src()).real());
    }
    {
        // Complex couplings change the real part (through the product of two
        // imaginary parts); the imaginary part stays 0.
        View v;
        // The real parts are kept at their default values, so the product of the two couplings
        // changes through the imaginary parts alone, by -0.05 * 0.04 = -0.002. Both entries have
        // to be complex: one on its own would leave the real part as it was.
        v.wilson("MATRIX_BSM", LhaID{4, 0, 2, 1}, scalar_t(View::coupling(4, 0, 2, 1), 0.05));
        v.wilson("MATRIX_BSM", LhaID{4, 0, 2, 2}, scalar_t(View::coupling(4, 0, 2, 2), 0.04));
        for (DipoleBody f : {DipoleBody(cp9_lo), DipoleBody(cp10_lo)}) {
            const scalar_t z = f(v.src());
            EXPECT_EQ(z.imag(), 0.0);
            EXPECT_NE(z.real(), f(View().src()).real());
        }
    }
}

// The squark-chargino sum B is one number in CP9 and CP10 for real inputs:
// with the sneutrino couplings at 0 (no three-mass sum) a change of the
// mixing entries that only B reads moves CP9 by -(1 - 4s) times CP10's
// move. A complex chargino mass separates the two functions' ratio forms.
TEST(SusySemileptonicMatching, PrimedSquarkCharginoSumIsShared) {
    const double s = 0.231;
    for (bool complex_chargino : {false, true}) {
        View v;
        for (int i = 0; i < 2; ++i)
            for (int l = 0; l < 3; ++l)
                for (int m : {5, 6}) v.wilson("MATRIX_BSM", LhaID{m, i, l, 1}, 0.0);
        // The absolute value remains 379 and only a phase is added. A ratio by absolute value does
        // not notice it, while the real part of a squared ratio does, and this is what drives CP9
        // and CP10 apart in the second pass.
        if (complex_chargino) v.wilson("WPARAM_SI_BSM", LhaID{13, 1}, std::polar(379.0, 0.6));
        View w = v;
        for (int k = 0; k < 6; ++k)
            for (int l = 0; l < 3; ++l) w.wilson("MATRIX_BSM", LhaID{2, k, l}, 0.2 * std::sin(0.9 * k + 1.1 * l + 0.3));
        w.bsm("UMIX", LhaID{1, 1}, 0.62);
        w.bsm("VMIX", LhaID{2, 1}, -0.48);
        const double d9 = cp9_lo(w.src()).real() - cp9_lo(v.src()).real();
        const double d10 = cp10_lo(w.src()).real() - cp10_lo(v.src()).real();
        ASSERT_NE(d10, 0.0);
        // With a real mass the two moves are tied by -(1 - 4s) = -0.076. With the complex one the
        // test asks for a clear violation, so that this branch fails if both functions should ever
        // use the same form of the ratio.
        if (complex_chargino)
            EXPECT_GT(std::fabs(d9 + (1 - 4 * s) * d10), 1e-6 * std::fabs(d9));
        else
            EXPECT_NEAR(d9, -(1 - 4 * s) * d10, 1e-10 * std::fabs(d9));
    }
}

// ---- primed scalar bodies --------------------------------------------------

namespace {
// Term-by-term transcription: all six indices, q included, every Kronecker
// factor multiplied in.
scalar_t primed_scalar_reference(const ParamSrc& src, int lepton, double sigma) {
    // The sign sigma is +1 for CPQ1 and -1 for CPQ2. The result is linear in it, so sigma = 0
    // gives the average of the two, and twice that value must equal CPQ1 + CPQ2. This gives a
    // check in which the sigma terms drop out.
    auto g = [&](ParameterType t, const char* b, std::initializer_list<long> id) { return src.get_val(t, b, id); };
    const auto W = ParameterType::WILSON;
    const double mw = g(ParameterType::SM, "MASS", {24}).real(), gg = g(ParameterType::SM, "GAUGE", {2}).real();
    const scalar_t ms = g(ParameterType::SM, "MASS_EW_SCALE", {3});
    const double tb = g(ParameterType::BSM, "MINPAR", {3}).real(), mh = g(ParameterType::BSM, "MASS", {37}).real();
    const double mu = g(ParameterType::BSM, "HMIX", {1}).real();
    auto U = [&](int i) { return g(ParameterType::BSM, "UMIX", {i + 1, 2}); };
    auto V = [&](int i) { return g(ParameterType::BSM, "VMIX", {i + 1, 1}); };
    const scalar_t ml = g(W, "WPARAM_SI_SM", {lepton});
    const long gen = lepton - 31;  // the lepton on both chargino-sneutrino vertices
    const double s = g(W, "WPARAM_SI_SM", {4}).real(), x_t = g(W, "WPARAM_MATCH_SM", {2, 1}).real();
    const double y_H = g(W, "WPARAM_SI_BSM", {1}).real(), a_s = g(W, "WPARAM_SI_BSM", {11}).real();
    const double kappa = g(W, "WPARAM_SI_BSM", {19}).real(), eps = g(W, "EPSILON_SUSY", {5}).real();
    auto chi = [&](int i) { return g(W, "WPARAM_SI_BSM", {13, i}); };
    auto M = [&](std::initializer_list<long> id) { return g(W, "MATRIX_BSM", id); };
    auto x = [&](int i, int j) { return real(pow(chi(i) / chi(j), 2.0)); };
    auto y = [&](int k, int i) { return real(pow(g(W, "WPARAM_SI_BSM", {14, k}) / chi(i), 2.0)); };
    auto z = [&](int l, int i) { return real(pow(g(W, "WPARAM_SI_BSM", {16, l}) / chi(i), 2.0)); };
    auto ratio = [&](int i, int j) { return std::abs(chi(i) / chi(j)); };
    auto T = [&](int k, int i, int kp, int j) {
        double pair = 0.0;
        for (int r = 0; r < 3; ++r)
            pair += real(g(W, "WPARAM_MATCH_BSM", {2, r}) / std::numbers::sqrt2 / chi(i) * mu *
                         (M({2, k, r}) * M({1, kp, r}) + sigma * M({1, k, r}) * M({2, kp, r})));
        // The four pieces have different selection rules: the first two keep the squark (k = kp)
        // while the chargino may change, the third keeps the chargino and lets the squark change,
        // and the last needs both to stay. Each takes a real part of its own before they are
        // added.
        return sigma * real(-f30(x(i, j), y(k, j)) * ratio(i, j) * U(i) * V(j) * kron(k, kp)) +
               real(-f40(x(i, j), y(k, j)) * U(j) * V(i) * kron(k, kp)) +
               pair * f30(y(k, i), y(kp, i)) * (1 / mw) * kron(i, j) +
               tb * real(chi(i) / std::numbers::sqrt2 / mw * f80(y(k, i)) * kron(i, j) * kron(k, kp));
    };
    double S = 0.0;
    for (int k = 0; k < 6; ++k)
        for (int i = 0; i < 2; ++i)
            for (int p = 0; p < 3; ++p)
                for (int q = 0; q < 3; ++q)
                    for (int kp = 0; kp < 6; ++kp)
                        for (int j = 0; j < 2; ++j)
                            S += real(M({12, k, i, p, q}) * M({1, kp, p}) * U(j) * T(k, i, kp, j));
    // The two box terms swap the roles of entries 5 and 6 between the charginos. The second has
    // the additional mass ratio and f60 in place of f50, and it alone carries sigma.
    double R = 0.0;
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 6; ++k)
            for (int j = 0; j < 2; ++j)
                for (int l = 0; l < 3; ++l) {
                    const scalar_t XW = M({4, i, k, 1}) * M({3, j, k, 2}) / chi(j) / chi(j);
                    R += real(XW * M({5, j, l, gen}) * M({6, i, l, gen}) * f50(x(i, j), y(k, j), z(l, j))) +
                         sigma * real(XW * M({6, j, l, gen}) * M({5, i, l, gen}) * ratio(i, j) * f60(x(i, j), y(k, j), z(l, j)));
                }
    // The factor 1/(M_H^2 - M_W^2) requires the two masses to differ. For E the real part is taken
    // with the strange mass inside, whereas C multiplies it outside. A complex strange mass
    // therefore shows up in C but not in the imaginary part of E.
    const double E = real(ml * tb * tb / mw / (mh * mh - mw * mw) * a_s * ms / s) * S + R * kappa * mw * mw / (2 * gg * gg * s);
    const scalar_t C = (real(-ml * tb * tb / (4 * mw * mw) * x_t * f30(x_t, y_H)) +
                        real(ml * tb * tb / (4 * mw * mw) * f70(x_t, y_H))) * ms / s;
    return (E + C) / eps;
}
}  // namespace

TEST(SusyPrimedScalarMatching, AgreesWithTheTermByTermSumAndItsSigmaFreePart) {
    View v;
    for (int lepton : {31, 32, 33}) {
        expect_rel(cpq1_lo(v.src(), lepton), primed_scalar_reference(v.src(), lepton, 1.0), 1e-12, "CPQ1");
        expect_rel(cpq2_lo(v.src(), lepton), primed_scalar_reference(v.src(), lepton, -1.0), 1e-12, "CPQ2");
        expect_rel(cpq1_lo(v.src(), lepton) + cpq2_lo(v.src(), lepton),
                   2.0 * primed_scalar_reference(v.src(), lepton, 0.0), 1e-12, "CPQ1 + CPQ2");
    }
    EXPECT_EQ(cpq1_lo(v.src()), cpq1_lo(v.src(), 32));
    EXPECT_EQ(cpq2_lo(v.src()), cpq2_lo(v.src(), 32));
    EXPECT_THROW(cpq1_lo(v.src(), 34), std::invalid_argument);
}

TEST(SusyPrimedScalarMatching, LeptonAndChargedHiggsCases) {
    // Without the sneutrino couplings the lepton enters through m_l alone,
    // linearly.
    View v;
    for (int i = 0; i < 2; ++i)
        for (int l = 0; l < 3; ++l)
            for (int m : {5, 6})
                for (int g = 0; g < 3; ++g) v.wilson("MATRIX_BSM", LhaID{m, i, l, g}, 0.0);
    for (ScalarBody f : {ScalarBody(cpq1_lo), ScalarBody(cpq2_lo)}) {
        // All sneutrino couplings were set to 0 for the three generations, so the box sum is gone
        // and the lepton enters by its mass alone. Multiplying crosswise, tau value times m_e
        // against electron value times m_tau, avoids dividing by a small number.
        const scalar_t e = f(v.src(), 31), tau = f(v.src(), 33);
        expect_rel(tau * 0.000511, e * 1.777, 1e-12, "lepton mass ratio");
    }
    // Without couplings only C/eps remains, and with tan(beta) = 0 nothing.
    View bare;
    bare.scale_couplings(0.0);
    const double tb2 = View::tb * View::tb, mw = View::mw, y_H = (407.0 / mw) * (407.0 / mw);
    const double lep = 0.1057 * tb2 / (4 * mw * mw);
    const double C = (-lep * 4.3 * f30(4.3, y_H) + lep * f70(4.3, y_H)) * 0.095 / 0.231;
    for (ScalarBody f : {ScalarBody(cpq1_lo), ScalarBody(cpq2_lo)}) expect_rel(f(bare.src(), 32), C / 1.09, 1e-13, "C / eps");
    View flat = bare;
    flat.bsm("MINPAR", 3, 0.0);
    for (ScalarBody f : {ScalarBody(cpq1_lo), ScalarBody(cpq2_lo)}) EXPECT_EQ(f(flat.src(), 32), scalar_t(0.0, 0.0));
    // A complex m_s turns C alone; E stays on the real part.
    View cms;
    // The strange mass is 0.095 (1 + 0.2i), so C turns into C (1 + 0.2i) and, after the division
    // by epsilon = 1.09, the imaginary part is 0.2 C/1.09. The chargino couplings are on in this
    // view, which tests that E adds nothing imaginary.
    cms.set(ParameterType::SM, "MASS_EW_SCALE", 3, scalar_t(0.095, 0.019));
    for (ScalarBody f : {ScalarBody(cpq1_lo), ScalarBody(cpq2_lo)}) {
        const scalar_t z = f(cms.src(), 32);
        EXPECT_NEAR(z.imag(), 0.2 * C / 1.09, 1e-12 * std::fabs(C));
    }
}

// ---- scalar bodies ----------------------------------------------------------

// The singlet matching asks the parameter database whether it applies: an
// MSSM spectrum (SPS1a) is loaded, the bodies read the hand-built view.
class SusyScalarMatching : public physical_model_test::ShippedDatabaseTest {
protected:
    void SetUp() override {
        ShippedDatabaseTest::SetUp();
        init_card(card("susy.slha", physical_model_test::sps1a_spectrum()), Model::SUSY, true,
                  physical_model_test::kUsqmix);
    }
};

TEST_F(SusyScalarMatching, LeptonSelectorsAndRealInputs) {
    // A precondition of the tests on this fixture: if the loaded spectrum had singlet states, the
    // leading-order scalar bodies would return the singlet result in place of the sums over the
    // view, and the next-order ones would return 0.
    ASSERT_FALSE(nmssm_scalar_matching::is_active());
    View v;
    for (ScalarBody f : {ScalarBody(cq1_lo), ScalarBody(cq2_lo)}) {
        for (int lepton : {31, 32, 33}) {
            const scalar_t z = f(v.src(), lepton);
            EXPECT_TRUE(std::isfinite(z.real())) << lepton;
            EXPECT_EQ(z.imag(), 0.0) << lepton;
        }
        EXPECT_THROW(f(v.src(), 30), std::invalid_argument);
    }
    EXPECT_EQ(cq1_lo(v.src()), cq1_lo(v.src(), 32));
    EXPECT_EQ(cq2_lo(v.src()), cq2_lo(v.src(), 32));
    // Without the sneutrino couplings every term carries m_l once.
    for (int i = 0; i < 2; ++i)
        for (int l = 0; l < 3; ++l)
            for (int m : {5, 6})
                for (int g = 0; g < 3; ++g) v.wilson("MATRIX_BSM", LhaID{m, i, l, g}, 0.0);
    for (ScalarBody f : {ScalarBody(cq1_lo), ScalarBody(cq2_lo)})
        expect_rel(f(v.src(), 33) * 0.000511, f(v.src(), 31) * 1.777, 1e-12, "lepton mass ratio");
    // A complex lepton mass turns CQ1 as a whole; CQ2's Higgs part takes
    // the real part of its factor.
    View c = v;
    c.wilson("WPARAM_SI_SM", 32, scalar_t(0.1057, 0.1057 * 0.1));
    // The mass is m_l (1 + 0.1i). The sneutrino couplings were removed above, so each term of CQ1
    // has exactly one factor m_l and the whole value picks up the factor 1 + 0.1i.
    expect_rel(cq1_lo(c.src()), cq1_lo(v.src()) * scalar_t(1.0, 0.1), 1e-12, "CQ1 complex m_l");
}

// With alpha = beta - pi/2 and every extra Higgs state heavy, the Higgs part
// of CQ1 leaves nothing behind: the Standard-Model Higgs part is not
// counted a second time.
TEST_F(SusyScalarMatching, HiggsPartsDecouple) {
    const double beta = std::atan(View::tb);
    View v;
    v.scale_couplings(0.0);
    // With this angle sin(alpha - beta) = -1 and cos(alpha - beta) = 0, so the light Higgs couples
    // like the Standard-Model one. Any other angle would leave a remainder that does not fall off
    // as the heavy masses grow.
    v.bsm("ALPHA", LhaID{}, beta - std::numbers::pi / 2);
    const double factor = 0.1057 * 2.9 / (View::mw * View::mw * 0.231 * 1.09);
    const double yh = (110.8 / View::mw) * (110.8 / View::mw);
    const double sm_part = factor * cq1_standard_model_higgs_part(4.3, yh);
    EXPECT_NEAR(cq1_standard_model_higgs_part(4.3, yh), 4.3 * F0SP(4.3) - 3 * 4.3 / (8 * yh), 1e-15);
    double last1 = 0.0, last2 = 0.0;
    for (double heavy : {1e3, 1e4, 1e5}) {
        for (long id : {35L, 36L, 37L}) v.bsm("MASS", id, heavy);
        const double c1 = cq1_lo(v.src()).real(), c2 = cq2_lo(v.src()).real();
        // The first mass only supplies the values to compare with. From then on each tenfold step
        // has to shrink both coefficients. The check after the loop sets a scale: at 1e5 less than
        // a thousandth of the Standard-Model Higgs part may be left.
        if (heavy > 1e3) {
            EXPECT_LT(std::fabs(c1), std::fabs(last1)) << heavy;
            EXPECT_LT(std::fabs(c2), std::fabs(last2)) << heavy;
        }
        last1 = c1;
        last2 = c2;
    }
    EXPECT_LT(std::fabs(last1), 1e-3 * std::fabs(sm_part));
}

// ---- scalar bodies at the next order ----------------------------------------

namespace {
// Term-by-term transcription of CQ1 and CQ2 at the next order: every index
// of every sum looped, every Kronecker factor multiplied in, every entry
// read where its term needs it, U(c, 2) divided and multiplied uncancelled.
struct NloReader {
    // Holds a reference and copies nothing, so a reader must not outlive the source it was made
    // from. The accessors take identifiers as the blocks store them, except U and V, which add 1
    // to the first index because the mixing rows are numbered from 1.
    const ParamSrc& src;
    scalar_t w(const char* block, std::initializer_list<long> id) const {
        return src.get_val(ParameterType::WILSON, block, id);
    }
    scalar_t b(const char* block, std::initializer_list<long> id) const {
        return src.get_val(ParameterType::BSM, block, id);
    }
    scalar_t s(const char* block, std::initializer_list<long> id) const {
        return src.get_val(ParameterType::SM, block, id);
    }
    double re(scalar_t z) const { return z.real(); }
    scalar_t chi(int a) const { return w("WPARAM_SI_BSM", {13, a}); }
    scalar_t sq(int a) const { return w("WPARAM_SI_BSM", {14, a}); }
    scalar_t snu(int a) const { return w("WPARAM_SI_BSM", {16, a}); }
    scalar_t quark(int g) const { return w("WPARAM_MATCH_BSM", {2, g}); }
    scalar_t X(std::initializer_list<long> id) const { return w("MATRIX_BSM", id); }
    scalar_t U(int a, int k) const { return b("UMIX", {a + 1, k}); }
    scalar_t V(int a, int k) const { return b("VMIX", {a + 1, k}); }
    static double rho(scalar_t u, scalar_t v) { return real(pow(u / v, 2.0)); }
    // The ratio shifted up and down by 1e-4, for central differences over 0.0002. The bodies are
    // compared with these sums to 1e-12, so the step is part of the value: another step would give
    // another number.
    static double rho_up(scalar_t u, scalar_t v) { return real(pow(u / v, 2.0) * 1.0001); }
    static double rho_down(scalar_t u, scalar_t v) { return real(pow(u / v, 2.0) * 0.9999); }
    // The reference mass is the top mass of WPARAM_MATCH_SM 6 and not the matching scale: for the
    // squark of 399 this is ln((168/399)^2) = -1.730. The matching scale enters these coefficients
    // through L0 in higgs() alone.
    scalar_t L(int a) const {
        const double m_t = re(w("WPARAM_MATCH_SM", {6}));
        return scalar_t(std::log(pow(scalar_t(m_t) / sq(a), 2.0)));
    }
    // Ratio of CKM entries normalised to the top row, so K(2, 2) is 1. It is proportional to V(d,
    // 2) and becomes 0 for d = 0 when V_ub is 0, which matters because the sums below divide by
    // it.
    scalar_t K(int d, int f) const { return s("VCKM", {d, 2}) * s("VCKM", {f, 1}) / s("VCKM", {2, 2}) / s("VCKM", {2, 1}); }
    // The squark-mixing sum of chargino a; sign + for CQ1, - for CQ2.
    scalar_t A(int a, int u, int v, double sign) const {
        // Exchanging u and v maps the two products onto each other, so the sum is symmetric in the
        // squarks for CQ1 and antisymmetric for CQ2. For sign = -1 the diagonal entries u = v are
        // therefore 0.
        const double mu = re(b("HMIX", {1}));
        scalar_t sum(0.0);
        for (int g = 0; g < 3; ++g)
            sum = sum + quark(g) / 1.4142135623730951 / chi(a) * mu *
                            (X({2, u, g}) * X({1, v, g}) + sign * (X({1, u, g}) * X({2, v, g})));
        return sum;
    }
    // The prologue T0 (CQ1) = R1 + R2 (CQ2).
    scalar_t higgs(int lepton, double tb) const {
        // tan(beta) is an argument and not read here because the two coefficients take it from
        // different entries: CQ1 from HMIX 2, which is 8.7 in the view, and CQ2 from MINPAR 3,
        // which is 9.0. Reading one entry for both would put one coefficient off by several
        // percent.
        const double x = re(w("WPARAM_MATCH_SM", {2, 1})), y = re(w("WPARAM_SI_BSM", {1}));
        const double mu_W = re(w("EW_SCALE", {1})), M_W = re(s("MASS", {24})), m_t = re(w("WPARAM_MATCH_SM", {6}));
        const double L0 = std::log(mu_W * mu_W / m_t / m_t);
        const scalar_t m_l = w("WPARAM_SI_SM", {lepton});
        const double d30 = f30(1.0001 * x, y) - f30(0.9999 * x, y), d70 = f70(1.0001 * x, y) - f70(0.9999 * x, y);
        return -m_l * tb * tb / 4.0 / M_W / M_W * (f141(x, y) + (x * d30 / 0.0002 + f30(x, y)) * (8.0 * x) * L0) +
               m_l * tb * tb / 4.0 / M_W / M_W * (f111(x, y) + 8.0 * d70 / 0.0002 * L0);
    }
};

// The sums are returned one by one and not combined, because the test with a massless lepton needs
// S1 and S3 alone, the two whose prefactor has no lepton mass. T0 has no default and is assigned
// before the loops start.
struct Cq1NloSums {
    scalar_t T0, S1a{0.0}, S1b{0.0}, S2{0.0}, S3a{0.0}, S3b{0.0}, S4{0.0};
};

Cq1NloSums cq1_nlo_reference_sums(const ParamSrc& src, int lepton) {
    const NloReader in{src};
    const double M_W = in.re(in.s("MASS", {24})), tb = in.re(in.b("HMIX", {2}));
    const scalar_t m_s = in.s("MASS_EW_SCALE", {3});
    const long gen = lepton - 31;  // the lepton on both chargino-sneutrino vertices
    Cq1NloSums S;
    S.T0 = in.higgs(lepton, tb);
    auto rho = NloReader::rho;
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 6; ++b) {
            for (int c = 0; c < 2; ++c) {
                for (int d = 0; d < 3; ++d) {
                    const scalar_t E = in.X({3, c, b, 1}) * in.X({4, a, b, 2}) / in.chi(a) / in.chi(a);
                    const double r = rho(in.chi(c), in.chi(a)), x = rho(in.sq(b), in.chi(a)), w = rho(in.snu(d), in.chi(a));
                    const double xu = NloReader::rho_up(in.sq(b), in.chi(a)), xd = NloReader::rho_down(in.sq(b), in.chi(a));
                    // The bracket has the shape f + L(b) times 4 times a logarithmic derivative.
                    // The derivative is taken in the squark argument alone, while the chargino and
                    // sneutrino ratios stay fixed. S1b has the same shape with f131 and f60, the
                    // extra mass ratio, and entries 5 and 6 exchanged.
                    S.S1a = S.S1a + E * (in.X({6, a, d, gen}) * in.X({5, c, d, gen}) *
                                         (f121(r, x, w) + in.L(b) * (4.0 * (f50(r, xu, w) - f50(r, xd, w)) / 0.0002)));
                    S.S1b = S.S1b + E * (in.X({5, a, d, gen}) * in.X({6, c, d, gen}) * std::abs(in.chi(c) / in.chi(a)) *
                                         (f131(r, x, w) + in.L(b) * ((f60(r, xu, w) - f60(r, xd, w)) * 4.0 / 0.0002)));
                    for (int e = 0; e < 6; ++e)
                        for (int f = 0; f < 3; ++f) {
                            const scalar_t A = in.A(a, b, e, 1.0);
                            const double x_ba = rho(in.sq(b), in.chi(a)), x_ea = rho(in.sq(e), in.chi(a));
                            const double rp = rho(in.chi(a), in.chi(c)), xp = rho(in.sq(b), in.chi(c));
                            const double xpu = NloReader::rho_up(in.sq(b), in.chi(c)),
                                         xpd = NloReader::rho_down(in.sq(b), in.chi(c));
                            // These factors are multiplied in instead of shortening the loops. E1
                            // and E2 survive only for a = c, b = e and d = f, H1 and H2 for b = e,
                            // H3 for a = c with e free, and H4 for a = c and b = e.
                            const double dac = kron(a, c), dbe = kron(b, e), ddf = kron(d, f);
                            const scalar_t X12 = in.X({12, b, a, d, f});
                            // U(c, 2) and K are left uncancelled on purpose. The product is finite
                            // for ordinary inputs, but U(c, 2) = 0 or K = 0 makes it 0/0, hence
                            // NaN. The test on diagonal mixing relies on this to show where the
                            // literal sum breaks down while the body does not.
                            const scalar_t E1 = X12 * in.U(c, 2) *
                                                (X12 * 4.0 / M_W / in.K(d, f) / in.U(c, 2) * f151(x_ba) * dac * dbe * ddf);
                            const scalar_t E2 = in.X({1, e, d}) * in.K(d, f) * in.U(c, 2) / 2.0 / M_W * f151(x_ba) * dac *
                                                dbe * ddf * (in.X({1, e, d}) * in.U(c, 2)) * pow(m_s * tb, 2.0);
                            const scalar_t H1 =
                                -(f191(rp, xp) + in.L(b) * ((f40(rp, xpu) - f40(rp, xpd)) * 4.0 / 0.0002)) * in.U(c, 2) *
                                in.U(a, 1) * dbe;
                            const scalar_t H2 = -(f181(rp, xp) + in.L(b) * ((f30(rp, xpu) - f30(rp, xpd)) * 4.0 / 0.0002)) *
                                                std::abs(in.chi(a) / in.chi(c)) * in.U(a, 2) * in.V(c, 1) * dbe;
                            // f30 depends on two squark ratios here, so both logarithmic
                            // derivatives are needed: d2 moves the second argument and d1 the
                            // first. H3 adds them to f30 itself and multiplies by 4 L(b).
                            const double d2 = f30(x_ba, NloReader::rho_up(in.sq(e), in.chi(a))) -
                                              f30(x_ba, NloReader::rho_down(in.sq(e), in.chi(a)));
                            const double d1 = f30(NloReader::rho_up(in.sq(b), in.chi(a)), x_ea) -
                                              f30(NloReader::rho_down(in.sq(b), in.chi(a)), x_ea);
                            const scalar_t H3 =
                                A * ((f171(x_ba, x_ea) + in.L(b) * ((d2 / 0.0002 + (f30(x_ba, x_ea) + d1 / 0.0002)) * 4.0)) *
                                     (1.0 / M_W) * dac);
                            const double d80 = f80(NloReader::rho_up(in.sq(b), in.chi(a))) -
                                               f80(NloReader::rho_down(in.sq(b), in.chi(a)));
                            const scalar_t H4 = in.chi(a) / 1.4142135623730951 / M_W *
                                                (f161(x_ba) + in.L(b) * (d80 * 4.0 / 0.0002)) * dac * dbe * tb;
                            const scalar_t E3 = X12 * in.X({1, e, d}) * in.U(c, 2) * (((H1 + H2) + H3) + H4);
                            S.S2 = S.S2 + ((E3 + E1) + E2);
                        }
                }
                for (int h = 0; h < 6; ++h)
                    for (int i = 0; i < 6; ++i)
                        for (int j = 0; j < 3; ++j) {
                            // The double mixing b to i to h is weighted with one power of m_i/M_a
                            // and with 1 + L(i), the logarithm of the middle squark. Squark i does
                            // not appear in the loop functions, which take the two ends b and h.
                            const scalar_t F = -in.X({3, c, h, 1}) * in.X({4, a, b, 2}) * pow(scalar_t(M_W) / in.chi(a), 2.0) *
                                               in.X({9, b, i}) * in.sq(i) / in.chi(a) * in.X({9, i, h}) * (1.0 + in.L(i));
                            const double r = rho(in.chi(c), in.chi(a)), x = rho(in.sq(b), in.chi(a)),
                                         z = rho(in.sq(h), in.chi(a)), w = rho(in.snu(j), in.chi(a));
                            S.S3a = S.S3a + F * (in.X({5, a, j, gen}) * (f100(r, x, z, w) * std::abs(in.chi(c) / in.chi(a))) *
                                                 in.X({6, c, j, gen}));
                            S.S3b = S.S3b + F * (in.X({6, a, j, gen}) * f90(r, x, z, w) * in.X({5, c, j, gen}));
                        }
            }
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l)
                    for (int m = 0; m < 6; ++m)
                        for (int n = 0; n < 6; ++n) {
                            const double x_ba = rho(in.sq(b), in.chi(a)), x_ma = rho(in.sq(m), in.chi(a));
                            // This chain is normalised to chargino a and serves the first two
                            // parts of S4. The third part further down repeats the factors with
                            // chargino q in the denominator, so `chain` cannot be used there.
                            const scalar_t chain = in.X({9, b, n}) * in.sq(n) / in.chi(a) * in.X({9, n, m}) * (1.0 + in.L(n));
                            S.S4 = S.S4 + in.X({12, b, a, k, l}) * in.X({1, m, k}) * in.U(a, 2) * chain * tb * in.chi(a) /
                                              1.4142135623730951 * f30(x_ba, x_ma);
                            for (int o = 0; o < 6; ++o)
                                S.S4 = S.S4 + in.A(a, m, o, 1.0) * (in.X({12, b, a, k, l}) * in.X({1, o, k}) * in.U(a, 2) *
                                                                  chain * f60(x_ba, x_ma, rho(in.sq(o), in.chi(a))));
                            // In this part a second chargino q appears and all ratios refer to it:
                            // r2 is (M_a/M_q)^2, and the squark ratios are taken to M_q as well.
                            // The variables computed above relative to a do not apply.
                            for (int q = 0; q < 2; ++q) {
                                const double r2 = rho(in.chi(a), in.chi(q)), x_bq = rho(in.sq(b), in.chi(q)),
                                             x_mq = rho(in.sq(m), in.chi(q));
                                S.S4 = S.S4 + -in.X({12, b, a, k, l}) * in.X({1, m, k}) * in.U(q, 2) * in.X({9, b, n}) *
                                                  in.sq(n) / in.chi(q) * in.X({9, n, m}) * (1.0 + in.L(n)) * M_W *
                                                  (in.U(a, 2) * (f60(r2, x_bq, x_mq) * std::abs(in.chi(a) / in.chi(q))) *
                                                       in.V(q, 1) +
                                                   in.U(q, 2) * f50(r2, x_bq, x_mq) * in.V(a, 1));
                            }
                        }
        }
    return S;
}

scalar_t cq1_nlo_reference(const ParamSrc& src, int lepton) {
    const NloReader in{src};
    const Cq1NloSums S = cq1_nlo_reference_sums(src, lepton);
    const double M_W = in.re(in.s("MASS", {24})), M_H = in.re(in.b("MASS", {37})), tb = in.re(in.b("HMIX", {2}));
    const double s4 = in.re(in.w("WPARAM_SI_SM", {4})), m_b = in.re(in.w("WPARAM_MATCH_SM", {5, 1}));
    const double B11 = in.re(in.w("WPARAM_SI_BSM", {11})), B19 = in.re(in.w("WPARAM_SI_BSM", {19}));
    const double g2 = in.re(in.s("GAUGE", {2})), eps = in.re(in.w("EPSILON_SUSY", {5}));
    const scalar_t m_l = in.w("WPARAM_SI_SM", {lepton});
    const scalar_t P1 = m_l * tb * tb / M_W / (M_H * M_H - M_W * M_W) * B11 * m_b / s4;
    const scalar_t P3 = -1.3333333333333333 * m_l * tb * tb / M_W / M_W / (M_H * M_H - M_W * M_W) * B11 * m_b / s4;
    const scalar_t S1 = S.S1a + S.S1b, S3 = S.S3a + S.S3b;
    // The division by epsilon covers the Higgs part, S1 and S2, but not S3 and S4, which are added
    // outside the bracket. T0, P1 and P3 are proportional to the lepton mass, so S1 and S3 are all
    // that is left for a massless lepton.
    return (S.T0 * m_b / s4 + (P1 * S.S2 + S1 * B19 * M_W * M_W * 0.5 / g2 / g2 / s4)) / eps +
           ((S3 + S3) / 3.0 * B19 / g2 / g2 / s4 + P3 * S.S4);
}

struct Cq2NloSums {
    scalar_t R, S1{0.0}, S2{0.0}, S3{0.0}, S4{0.0}, S5{0.0}, S6{0.0};
};

Cq2NloSums cq2_nlo_reference_sums(const ParamSrc& src, int lepton) {
    const NloReader in{src};
    const double M_W = in.re(in.s("MASS", {24})), tb = in.re(in.b("MINPAR", {3}));
    const scalar_t m_s = in.s("MASS_EW_SCALE", {3});
    auto rho = NloReader::rho;
    auto up = NloReader::rho_up;
    auto down = NloReader::rho_down;
    constexpr double sqrt2 = 1.4142135623730951;
    const long gen = lepton - 31;  // the lepton on both chargino-sneutrino vertices
    Cq2NloSums S;
    S.R = in.higgs(lepton, tb);
    // The same squark-mixing sum as in CQ1 with a minus between its two products. It is
    // antisymmetric in the squarks, so G(i, a, a) = 0 and W4 adds nothing for a = b.
    auto G = [&](int i, int a, int b) { return in.A(i, a, b, -1.0); };
    for (int i = 0; i < 2; ++i)
        for (int a = 0; a < 6; ++a) {
            const double r_ai = rho(in.sq(a), in.chi(i));
            for (int j = 0; j < 2; ++j) {
                const double t_ji = rho(in.chi(j), in.chi(i)), t_ij = rho(in.chi(i), in.chi(j));
                const double r_aj = rho(in.sq(a), in.chi(j));
                for (int k = 0; k < 3; ++k) {
                    const scalar_t E = (in.X({3, j, a, 1}) * in.X({4, i, a, 2})) / in.chi(i) / in.chi(i);
                    const double n_ki = rho(in.snu(k), in.chi(i));
                    const double ru = up(in.sq(a), in.chi(i)), rd = down(in.sq(a), in.chi(i));
                    S.S2 = S.S2 + E * ((in.X({6, i, k, gen}) * in.X({5, j, k, gen})) *
                                       (f121(t_ji, r_ai, n_ki) + 4.0 * (f50(t_ji, ru, n_ki) - f50(t_ji, rd, n_ki)) / 0.0002 * in.L(a)));
                    S.S3 = S.S3 + E * ((in.X({5, i, k, gen}) * in.X({6, j, k, gen})) * std::abs(in.chi(j) / in.chi(i)) *
                                       (f131(t_ji, r_ai, n_ki) + (f60(t_ji, ru, n_ki) - f60(t_ji, rd, n_ki)) * 4.0 / 0.0002 * in.L(a)));
                    for (int b = 0; b < 6; ++b)
                        for (int l = 0; l < 3; ++l) {
                            const double r_bi = rho(in.sq(b), in.chi(i));
                            const scalar_t X12 = in.X({12, a, i, k, l});
                            const double dij = kron(i, j), dab = kron(a, b), dkl = kron(k, l);
                            const scalar_t C = X12 * in.X({1, b, k}) * in.U(j, 2);
                            const double d80 = f80(up(in.sq(a), in.chi(i))) - f80(down(in.sq(a), in.chi(i)));
                            const scalar_t W1 = in.chi(i) / sqrt2 / M_W * (f161(r_ai) + d80 * 4.0 / 0.0002 * in.L(a)) * dij * dab * tb;
                            const double aju = up(in.sq(a), in.chi(j)), ajd = down(in.sq(a), in.chi(j));
                            const scalar_t W2 = -((f191(t_ij, r_aj) + (f40(t_ij, aju) - f40(t_ij, ajd)) * 4.0 / 0.0002 * in.L(a)) *
                                                  in.U(j, 2) * in.U(i, 1)) *
                                                dab;
                            const scalar_t W3 = -(std::abs(in.chi(i) / in.chi(j)) *
                                                  (f181(t_ij, r_aj) + (f30(t_ij, aju) - f30(t_ij, ajd)) * 4.0 / 0.0002 * in.L(a)) *
                                                  in.U(i, 2) * in.V(j, 1)) *
                                                dab;
                            const double D2 = f30(r_ai, up(in.sq(b), in.chi(i))) - f30(r_ai, down(in.sq(b), in.chi(i)));
                            const double D1 = f30(up(in.sq(a), in.chi(i)), r_bi) - f30(down(in.sq(a), in.chi(i)), r_bi);
                            const scalar_t W4 =
                                ((1.0 / M_W) * (f171(r_ai, r_bi) + (D2 / 0.0002 + (f30(r_ai, r_bi) + D1 / 0.0002)) * 4.0 * in.L(a)) * dij) *
                                G(i, a, b);
                            // W3 enters with a minus, where CQ1 adds its counterpart H2 to H1.
                            // This relative sign between the f40 and f30 pieces, along with the
                            // sign inside G, is what sets the two coefficients apart in this sum.
                            const scalar_t W = W1 + ((W2 - W3) + W4);
                            const scalar_t T1 =
                                C * W +
                                (X12 * in.U(j, 2)) * (4.0 * X12 / M_W / in.K(k, l) / in.U(j, 2) * f151(r_ai) * dij * dab * dkl) +
                                (in.X({1, b, k}) * in.U(j, 2)) *
                                    (in.X({1, b, k}) * in.K(k, l) * in.U(j, 2) / 2.0 / M_W * f151(r_ai) * dij * dab * dkl) *
                                    pow(m_s * tb, 2.0);
                            S.S1 = S.S1 + T1;
                        }
                }
                for (int b = 0; b < 6; ++b)
                    for (int c = 0; c < 6; ++c)
                        for (int k = 0; k < 3; ++k) {
                            const scalar_t F = (-in.X({3, j, b, 1})) * in.X({4, i, a, 2}) * pow(scalar_t(M_W) / in.chi(i), 2.0) *
                                               in.X({9, a, c}) * in.sq(c) / in.chi(i) * in.X({9, c, b}) * (1.0 + in.L(c));
                            const double r_bi = rho(in.sq(b), in.chi(i)), n_ki = rho(in.snu(k), in.chi(i));
                            S.S5 = S.S5 + F * (f90(t_ji, r_ai, r_bi, n_ki) * in.X({6, i, k, gen}) * in.X({5, j, k, gen}));
                            S.S6 = S.S6 + F * (f100(t_ji, r_ai, r_bi, n_ki) * std::abs(in.chi(j) / in.chi(i)) *
                                               in.X({5, i, k, gen}) * in.X({6, j, k, gen}));
                        }
            }
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l)
                    for (int b = 0; b < 6; ++b)
                        for (int c = 0; c < 6; ++c) {
                            // The common factors of S4 as a function of the squark d at the outer
                            // coupling. The first term closes the chain on b itself, H(b), while
                            // the second lets G carry b over to any d, so the same expression is
                            // needed for different d.
                            auto H = [&](int d) {
                                return in.X({12, a, i, k, l}) * in.X({1, d, k}) * in.U(i, 2) * in.X({9, a, c}) * in.sq(c) /
                                       in.chi(i) * in.X({9, c, b}) * (1.0 + in.L(c));
                            };
                            const double r_bi = rho(in.sq(b), in.chi(i));
                            S.S4 = S.S4 + H(b) * tb * in.chi(i) / sqrt2 * f30(r_ai, r_bi);
                            for (int d = 0; d < 6; ++d)
                                S.S4 = S.S4 + G(i, b, d) * (H(d) * f60(r_ai, r_bi, rho(in.sq(d), in.chi(i))));
                            for (int j = 0; j < 2; ++j) {
                                const double t_ij = rho(in.chi(i), in.chi(j)), r_aj = rho(in.sq(a), in.chi(j)),
                                             r_bj = rho(in.sq(b), in.chi(j));
                                S.S4 = S.S4 + in.X({12, a, i, k, l}) * in.X({1, b, k}) * in.U(j, 2) * in.X({9, a, c}) * in.sq(c) /
                                                  in.chi(j) * in.X({9, c, b}) * (1.0 + in.L(c)) * M_W *
                                                  (f60(t_ij, r_aj, r_bj) * std::abs(in.chi(i) / in.chi(j)) * in.U(i, 2) * in.V(j, 1) +
                                                   f50(t_ij, r_aj, r_bj) * in.U(j, 2) * in.V(i, 1));
                            }
                        }
        }
    return S;
}

scalar_t cq2_nlo_reference(const ParamSrc& src, int lepton) {
    const NloReader in{src};
    const Cq2NloSums S = cq2_nlo_reference_sums(src, lepton);
    const double M_W = in.re(in.s("MASS", {24})), M_H = in.re(in.b("MASS", {37})), tb = in.re(in.b("MINPAR", {3}));
    const double s4 = in.re(in.w("WPARAM_SI_SM", {4})), m_b = in.re(in.w("WPARAM_MATCH_SM", {5, 1}));
    const double kg = in.re(in.w("WPARAM_SI_BSM", {11})), omega = in.re(in.w("WPARAM_SI_BSM", {19}));
    const double g = in.re(in.s("GAUGE", {2})), eps = in.re(in.w("EPSILON_SUSY", {5}));
    const scalar_t m_l = in.w("WPARAM_SI_SM", {lepton});
    const scalar_t P1 = (-m_l) * tb * tb / M_W / (M_H * M_H - M_W * M_W) * kg * m_b / s4;
    const scalar_t Q2 = 1.3333333333333333 * m_l * tb * tb / M_W / M_W / (M_H * M_H - M_W * M_W) * kg * m_b / s4;
    // CQ2 takes the differences S2 - S3 here and S5 - S6 below, where CQ1 takes sums of the
    // corresponding pieces. As there, epsilon divides the first group only, and S4, S5 and S6 stay
    // outside.
    const scalar_t A = P1 * S.S1 + (-(S.S2 - S.S3)) * omega * M_W * M_W * 0.5 / g / g / s4;
    const scalar_t B = A - S.R * m_b / s4;
    return B / eps + (S.S4 * Q2 + (S.S5 - S.S6) * (-2.0) / 3.0 * omega / g / g / s4);
}

// The hand-built view with complex couplings: every ratio of the sums and
// both parts of every value are exercised.
View complex_nlo_view() {
    View v;
    // Starts from the default view and replaces entries 12 and 9 by complex ones with the same
    // real parts. The entries 5 and 6 of generation 2 get a pattern of their own, so results for
    // lepton 33 differ from those of the muon by more than the mass.
    for (int k = 0; k < 6; ++k)
        for (int i = 0; i < 2; ++i)
            for (int p = 0; p < 3; ++p)
                for (int q = 0; q < 3; ++q)
                    v.wilson("MATRIX_BSM", LhaID{12, k, i, p, q},
                             scalar_t(0.01 * std::cos(0.5 * k + i + 0.3 * p - 0.7 * q), 0.004 * std::sin(k - i + p * q)));
    for (int b = 0; b < 6; ++b)
        for (int c = 0; c < 6; ++c)
            v.wilson("MATRIX_BSM", LhaID{9, b, c}, scalar_t(View::z_entry(b, c), 0.01 * std::sin(b + 2.0 * c)));
    for (int i = 0; i < 2; ++i)
        for (int l = 0; l < 3; ++l)
            for (int m : {5, 6}) v.wilson("MATRIX_BSM", LhaID{m, i, l, 2}, 0.15 * std::cos(m - 1.7 * i + 0.4 * l));
    return v;
}

}  // namespace

class SusyScalarNextOrder : public SusyScalarMatching {};

TEST_F(SusyScalarNextOrder, AgreesWithTheTermByTermSums) {
    const View v = complex_nlo_view();
    // Lepton 33 is used because its generation index is 2. The bodies default to 32, so an index
    // fixed to the muon would go unnoticed with the default but fails here.
    expect_rel(cq1_nlo(v.src(), 33), cq1_nlo_reference(v.src(), 33), 1e-12, "CQ1 NLO");
    expect_rel(cq2_nlo(v.src(), 33), cq2_nlo_reference(v.src(), 33), 1e-12, "CQ2 NLO");
    EXPECT_NE(cq1_nlo(v.src()).imag(), 0.0);
    EXPECT_EQ(cq1_nlo(v.src()), cq1_nlo(v.src(), 32));
    EXPECT_EQ(cq2_nlo(v.src()), cq2_nlo(v.src(), 32));
}

// The lepton mass multiplies the charged-Higgs prologue and the prefactors
// of two sums only: with m_l = 0 the value is the m_l-free sums' part, and
// the value is linear in m_l.
TEST_F(SusyScalarNextOrder, MasslessLeptonForms) {
    View v = complex_nlo_view();
    v.wilson("WPARAM_SI_SM", 32, 0.0);
    const ParamSrc src = v.src();
    const double M_W = View::mw, s4 = 0.231, eps = 1.09, omega = 6.2, g = 0.652;
    const Cq1NloSums one = cq1_nlo_reference_sums(src, 32);
    const scalar_t S1 = one.S1a + one.S1b, S3 = one.S3a + one.S3b;
    // With m_l = 0 the Higgs part and the sums with prefactors P1 and P3 vanish. What remains is
    // the box sum S1, divided by epsilon, and the mixing sum S3, not divided by it.
    expect_rel(cq1_nlo(src), S1 * omega * M_W * M_W * 0.5 / g / g / s4 / eps + (S3 + S3) / 3.0 * omega / g / g / s4, 1e-12,
               "CQ1 at m_l = 0");
    const Cq2NloSums two = cq2_nlo_reference_sums(src, 32);
    expect_rel(cq2_nlo(src),
               -(two.S2 - two.S3) * omega * M_W * M_W * 0.5 / g / g / s4 / eps + (two.S5 - two.S6) * (-2.0) / 3.0 * omega / g / g / s4,
               1e-12, "CQ2 at m_l = 0");
    for (ScalarBody f : {ScalarBody(cq1_nlo), ScalarBody(cq2_nlo)}) {
        // `src` reads through to v, so it gives the massless value only because the mass was set
        // to 0 above and is set back to 0 after `at2`. Without that reset the second body would
        // start from a non-zero mass.
        const scalar_t at0 = f(src, 32);
        v.wilson("WPARAM_SI_SM", 32, 0.1057);
        const scalar_t at1 = f(v.src(), 32);
        v.wilson("WPARAM_SI_SM", 32, 2 * 0.1057);
        const scalar_t at2 = f(v.src(), 32);
        v.wilson("WPARAM_SI_SM", 32, 0.0);
        expect_rel(at2 - at0, 2.0 * (at1 - at0), 1e-9, "linear in m_l");
        // Guards the check of linearity against being empty: if the lepton mass hardly moved the
        // value, both differences would be rounding noise.
        EXPECT_GT(std::abs(at1 - at0), 1e-3 * std::abs(at0));
    }
}

TEST_F(SusyScalarNextOrder, CQ2LogsItsProgressOnEveryCall) {
    const View v = complex_nlo_view();
    const std::string out = facade_test::stdout_of([&] { cq2_nlo(v.src(), 32); });
    std::vector<std::string> steps;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // Keeps only lines with this marker and cuts off what stands before it, so the prefix of a
        // log line does not take part in the comparison. The level is checked separately on the
        // full line.
        const auto at = line.find("CQ2_susy::NLO ");
        if (at != std::string::npos) {
            EXPECT_NE(line.find("[INFO]"), std::string::npos) << line;
            steps.push_back(line.substr(at));
        }
    }
    std::vector<std::string> expected = {"CQ2_susy::NLO 1", "CQ2_susy::NLO 2"};
    // Twelve pairs stand for 2 charginos times 6 squarks, the two outer loops of the sums. With
    // the two steps before and the two after, a call logs 28 lines, and their order is compared as
    // well.
    for (int pair = 0; pair < 12; ++pair) {
        expected.push_back("CQ2_susy::NLO 3");
        expected.push_back("CQ2_susy::NLO 4");
    }
    expected.push_back("CQ2_susy::NLO 5");
    expected.push_back("CQ2_susy::NLO 6");
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(facade_test::stdout_of([&] { cq1_nlo(v.src(), 32); }).find("[INFO]"), std::string::npos);
}

// An exactly diagonal UMIX (U(1,2) = 0) and V_ub = 0 (K(0, f) = 0, with the
// entry-12 array, which carries K as a factor, 0 there too) divide 0 by 0
// in the literal sums. The bodies give the limit of nearby inputs.
TEST_F(SusyScalarNextOrder, DiagonalCharginoMixingAndVanishingVubGiveTheLimit) {
    auto with_umix_angle = [](double angle) {
        View v = complex_nlo_view();
        // A pure rotation, so the matrices are orthogonal for any angle. At angle 0 the sine is
        // exactly 0 and U(1, 2) with it, and at 1e-9 it is tiny but can still be divided by.
        const double c = std::cos(angle), s = std::sin(angle);
        v.bsm("UMIX", LhaID{1, 1}, c);
        v.bsm("UMIX", LhaID{1, 2}, s);
        v.bsm("UMIX", LhaID{2, 1}, -s);
        v.bsm("UMIX", LhaID{2, 2}, c);
        v.bsm("VMIX", LhaID{1, 1}, c);
        v.bsm("VMIX", LhaID{1, 2}, s);
        v.bsm("VMIX", LhaID{2, 1}, -s);
        v.bsm("VMIX", LhaID{2, 2}, c);
        return v;
    };
    auto with_vub = [](double factor) {
        View v = complex_nlo_view();
        // V_ub and the matching part of entry 12 are scaled by the same factor, as they would be
        // in a real spectrum. The term with X12 squared over K then goes like factor^2/factor and
        // tends to 0. Scaling V_ub alone would make it diverge.
        v.set(ParameterType::SM, "VCKM", LhaID{0, 2}, std::polar(0.00382, -1.2) * factor);
        for (int k = 0; k < 6; ++k)
            for (int i = 0; i < 2; ++i)
                for (int q = 0; q < 3; ++q) {
                    const ParamId id(ParameterType::WILSON, BlockName("MATRIX_BSM"), LhaID{12, k, i, 0, q});
                    const scalar_t was = v.src().get_val(id);
                    v.wilson("MATRIX_BSM", LhaID{12, k, i, 0, q}, was * factor);
                }
        return v;
    };
    struct Case {
        const char* name;
        View exact, nearby;
    };
    const std::vector<Case> cases = {{"diagonal UMIX and VMIX", with_umix_angle(0.0), with_umix_angle(1e-9)},
                                     {"V_ub = 0", with_vub(0.0), with_vub(1e-9)}};
    for (const Case& c : cases) {
        for (ScalarBody f : {ScalarBody(cq1_nlo), ScalarBody(cq2_nlo)}) {
            const scalar_t exact = f(c.exact.src(), 33);
            EXPECT_TRUE(std::isfinite(exact.real()) && std::isfinite(exact.imag())) << c.name;
            // The nearby inputs differ by 1e-9 and the tolerance is 1e-6. That leaves room for the
            // shift itself but not for a term that was dropped or kept wrongly at the exact point.
            expect_rel(exact, f(c.nearby.src(), 33), 1e-6, c.name);
        }
        // The transcription, term by term, is not finite there.
        EXPECT_TRUE(std::isnan(std::abs(cq1_nlo_reference(c.exact.src(), 33)))) << c.name;
    }
}

namespace {
// Term-by-term transcription of CQ1 and CQ2 at LO: all six indices of the
// squark sum, every Kronecker factor multiplied in, every entry read where
// its term needs it. CQ1's Higgs part already has the Standard-Model Higgs
// part taken out.
scalar_t scalar_lo_reference(const ParamSrc& src, int lepton, bool cq1) {
    const NloReader in{src};
    const long gen = lepton - 31;  // the lepton on both chargino-sneutrino vertices
    auto rho = NloReader::rho;
    constexpr double sqrt2 = 1.4142135623730951;
    const double x_t = in.re(in.w("WPARAM_MATCH_SM", {2, 1})), cb = in.re(in.w("WPARAM_SI_BSM", {7}));
    const double t8 = in.re(in.w("WPARAM_SI_BSM", {8})), a_s = in.re(in.w("WPARAM_SI_BSM", {11}));
    const double M_W = in.re(in.s("MASS", {24})), M_H = in.re(in.b("MASS", {37}));
    const double s = in.re(in.w("WPARAM_SI_SM", {4})), m_b = in.re(in.w("WPARAM_MATCH_SM", {5, 1}));
    const double g = in.re(in.s("GAUGE", {2})), tb = in.re(in.b("MINPAR", {3})), mu = in.re(in.b("HMIX", {1}));
    const double kappa = in.re(in.w("WPARAM_SI_BSM", {19})), eps = in.re(in.w("EPSILON_SUSY", {5}));
    auto L = [&](int i, int k) { return in.X({3, i, k, 1}); };
    auto R = [&](int i, int k) { return in.X({4, i, k, 2}); };
    auto Lam = [&](int k, int r) { return in.X({1, k, r}); };
    auto Gam = [&](int k, int r) { return in.X({2, k, r}); };
    scalar_t S50(0.0), S60(0.0), SC(0.0);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 6; ++k)
                for (int l = 0; l < 3; ++l) {
                    const double x = rho(in.chi(j), in.chi(i)), y = rho(in.sq(k), in.chi(i)), z = rho(in.snu(l), in.chi(i));
                    S50 = S50 + L(j, k) * R(i, k) / in.chi(i) / in.chi(i) * in.X({6, i, l, gen}) * in.X({5, j, l, gen}) * f50(x, y, z);
                    S60 = S60 + L(j, k) * R(i, k) / in.chi(i) / in.chi(i) * in.X({5, i, l, gen}) * in.X({6, j, l, gen}) *
                                    std::abs(in.chi(j) / in.chi(i)) * f60(x, y, z);
                }
    // The flag decides more than the signs: for CQ1 the real part of each piece is taken before
    // the pieces are added, while CQ2 keeps them complex. This is why CQ2 can have an imaginary
    // part from this sum where CQ1 loses it.
    auto T = [&](int i, int j, int k, int kp) -> scalar_t {
        const double dij = kron(i, j), dkk = kron(k, kp);
        const double y_ki = rho(in.sq(k), in.chi(i)), y_kpi = rho(in.sq(kp), in.chi(i));
        const double x_ij = rho(in.chi(i), in.chi(j)), y_kj = rho(in.sq(k), in.chi(j));
        const scalar_t f80_piece = in.chi(i) / sqrt2 / M_W * f80(y_ki);
        const scalar_t f30_piece = f30(x_ij, y_kj) * std::abs(in.chi(i) / in.chi(j)) * in.U(i, 2) * in.V(j, 1);
        const scalar_t f40_piece = f40(x_ij, y_kj) * in.U(j, 2) * in.V(i, 1);
        if (cq1) {
            double D = 0.0;
            for (int r = 0; r < 3; ++r)
                D += real(in.quark(r) / sqrt2 / in.chi(i) * mu * (Gam(k, r) * Lam(kp, r) + Lam(k, r) * Gam(kp, r)));
            return tb * real(f80_piece) * dij * dkk + (1.0 / M_W) * f30(y_ki, y_kpi) * D * dij - real(f30_piece) * dkk -
                   real(f40_piece) * dkk;
        }
        scalar_t D(0.0);
        for (int r = 0; r < 3; ++r)
            D = D + in.quark(r) / sqrt2 / in.chi(i) * mu * (Gam(k, r) * Lam(kp, r) - Lam(k, r) * Gam(kp, r));
        return tb * f80_piece * dij * dkk - f40_piece * dkk + f30_piece * dkk + (1.0 / M_W) * f30(y_ki, y_kpi) * D * dij;
    };
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 6; ++k)
                for (int p = 0; p < 3; ++p)
                    for (int kp = 0; kp < 6; ++kp)
                        for (int q = 0; q < 3; ++q) SC = SC + in.X({12, k, i, p, q}) * Lam(kp, p) * in.U(j, 2) * T(i, j, k, kp);
    const double yH = (M_H / M_W) * (M_H / M_W);
    const double F1 = F1SP(x_t, yH), F2 = F2SP(x_t, yH), F3 = F3SP(x_t, yH), F6 = F6SP(x_t, yH), F7 = F7SP(x_t, yH);
    const double F8 = F8SP(x_t, yH), F9 = F9SP(x_t, yH), F10 = F10SP(x_t, yH), F11 = F11SP(x_t, yH), F12 = F12SP(x_t, yH);
    const scalar_t m_l = in.w("WPARAM_SI_SM", {lepton});
    const double box = kappa * M_W * M_W * 0.5 / g / g / s;
    const scalar_t squarks = m_l * tb * tb / M_W / (M_H * M_H - M_W * M_W) * a_s * m_b / s;
    if (cq1) {
        const double M_h = in.re(in.s("MASS", {25})), M_H0 = in.re(in.b("MASS", {35}));
        const double alpha = in.re(in.b("ALPHA", {})), beta = in.re(in.w("WPARAM_SI_BSM", {6}));
        const double yh = (M_h / M_W) * (M_h / M_W), yH0 = (M_H0 / M_W) * (M_H0 / M_W);
        const double sab = std::sin(alpha - beta), cab = std::cos(alpha - beta);
        const double A_H = F4SP(x_t, yH) * (cb * t8) - 3.0 / 4.0 + cb * cb * F5SP(x_t, yH);
        const double B_H = (1 + cb * t8) * t8 * F6 - F7 * cb * t8 * cb + cb * cb * (t8 * F8 + F9 * cb - cb * F10) + cb * F11 - F12 * cb;
        // The last bracket removes the Standard-Model Higgs part. At alpha = beta - pi/2 the first
        // product becomes x_t/(2 yh) A_H, and the -3/4 in A_H gives -3 x_t/(8 yh), just the term
        // that the bracket takes away. This cancellation makes the Higgs part decouple.
        const double H = (sab - cab * tb) * (x_t / 2) / yh * (sab * A_H + cab * B_H) +
                         (F0SP(x_t) - (F2 * cb + t8 * F1) * tb - cb * tb * F3) * x_t +
                         (cab * A_H - sab * B_H) * (cab + sab * tb) * (x_t / 2) / yH0 + CSc_2HDM(yH, x_t, cb, t8, -tb) -
                         (x_t * F0SP(x_t) - 3.0 * x_t / (8.0 * yh));
        return ((S60 + S50) * box + SC * squarks + H * (m_l * m_b / M_W / M_W / s)) / eps;
    }
    const double M_A = in.re(in.b("MASS", {36}));
    const double yA = (M_A / M_W) * (M_A / M_W);
    const double B = (1 + cb * t8) * t8 * F6 + F7 * cb * (cb * t8) + (F10 * cb + F8 * t8 + F9 * cb) * cb * cb + F11 * cb + F12 * cb;
    const double H = -(0.5 * x_t / yA * tb * B) + (-(F3 * cb * tb) + tb * (F2 * cb + t8 * F1)) * x_t +
                     CPc_2HDM(yH, x_t, cb, t8, -tb, s);
    // CQ2 takes the real part of the lepton and quark mass factor for its Higgs part, but
    // multiplies the squark sum with the complex one. In CQ1 the complex factor multiplies both.
    return (H * real(m_l * m_b / M_W / M_W / s) + SC * (-squarks) - (S50 - S60) * box) / eps;
}
}  // namespace

// Bodies running at once on their own views, each view with its own lepton
// mass, give the values of serial calls (the per-thread identifiers of the
// view reads included). Also a program the thread sanitizer runs.
TEST_F(SusyScalarNextOrder, WorkersOnTheirOwnViews) {
    constexpr int kWorkers = 4;
    std::vector<View> views(kWorkers, complex_nlo_view());
    std::vector<scalar_t> expected(kWorkers), got(kWorkers);
    for (int w = 0; w < kWorkers; ++w) {
        // Each view gets its own lepton mass, and set() gives it a Parameter of its own, although
        // the other entries are still shared between the copies. The expected sums are computed on
        // the main thread before any worker starts.
        views[w].wilson("WPARAM_SI_SM", 32, 0.1 + 0.01 * w);
        expected[w] = cq1_lo(views[w].src()) + cq1_nlo(views[w].src()) + cpq1_lo(views[w].src()) + c9_nlo(views[w].src());
    }
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([&, w] {
            // Each worker writes one element of its own, so no lock is needed. The results are
            // read after join(), which makes the writes visible to the main thread.
            got[w] = cq1_lo(views[w].src()) + cq1_nlo(views[w].src()) + cpq1_lo(views[w].src()) + c9_nlo(views[w].src());
        });
    for (auto& worker : workers) worker.join();
    for (int w = 0; w < kWorkers; ++w) EXPECT_EQ(got[w], expected[w]) << w;
    // If the lepton mass had no effect, all workers would share one value and a mix-up between
    // them would pass. This confirms that the expected numbers differ.
    EXPECT_NE(expected[0], expected[1]);
}

// The loop values a body keeps per thread follow every mass (and, at the
// next order, the matching scale) they are computed from: after each input
// moves, the body on this thread, which kept the values of the old input,
// agrees bit for bit with the body on a new thread, which keeps nothing; and
// moving the input back gives the first value again.
TEST_F(SusyScalarNextOrder, EveryInputOfTheKeptLoopValuesReachesTheNextValue) {
    struct Input {
        LhaID id;
        const char* block;
    };
    std::vector<Input> masses;
    for (long a = 0; a < 2; ++a) masses.push_back({LhaID{13, a}, "WPARAM_SI_BSM"});
    for (long b = 0; b < 6; ++b) masses.push_back({LhaID{14, b}, "WPARAM_SI_BSM"});
    for (long l = 0; l < 3; ++l) masses.push_back({LhaID{16, l}, "WPARAM_SI_BSM"});
    std::vector<Input> with_scale = masses;
    with_scale.push_back({LhaID{1}, "EW_SCALE"});
    // The `inputs` member is a reference to one of the two lists above, so these must live as long
    // as the table. The lambdas are needed for bodies with a lepton parameter: a function pointer
    // does not carry a default argument, so they cannot be stored as DipoleBody directly.
    const struct {
        const char* name;
        DipoleBody body;
        const std::vector<Input>& inputs;
    } cases[] = {
        {"CQ1 LO", [](const ParamSrc& s) { return cq1_lo(s); }, masses},
        {"CQ2 LO", [](const ParamSrc& s) { return cq2_lo(s); }, masses},
        {"CPQ1 LO", [](const ParamSrc& s) { return cpq1_lo(s); }, masses},
        {"CPQ2 LO", [](const ParamSrc& s) { return cpq2_lo(s); }, masses},
        {"CQ1 NLO", [](const ParamSrc& s) { return cq1_nlo(s); }, masses},
        {"CQ2 NLO", [](const ParamSrc& s) { return cq2_nlo(s); }, masses},
        {"CP9 LO", cp9_lo, masses},
        {"CP10 LO", cp10_lo, masses},
        {"C9 NLO", c9_nlo, with_scale},
        {"C10 NLO", c10_nlo, with_scale},
    };
    const View v = complex_nlo_view();
    auto on_new_thread = [](DipoleBody body, const View& view) {
        scalar_t value;
        // A fresh thread starts without any kept values, so it gives the result of a first call.
        // Joining at once keeps `value` and `view` alive for as long as the thread uses them.
        std::thread([&] { value = body(view.src()); }).join();
        return value;
    };
    for (const auto& c : cases) {
        const scalar_t before = c.body(v.src());
        EXPECT_EQ(before, on_new_thread(c.body, v)) << c.name;
        for (const Input& input : c.inputs) {
            const std::string what = std::string(c.name) + " after moving " + input.block + " " + input.id.to_string();
            View moved = v;
            const scalar_t old = v.src().get_val(ParamId(ParameterType::WILSON, BlockName(input.block), input.id));
            // One input moves by a tenth of a percent in a copy. If a body left this input out of
            // the key of its kept values, the call on this thread would return loop values of the
            // old mass and differ from the new thread. Comparing with `before` rules out that the
            // input has no effect.
            moved.wilson(input.block, input.id, old * 1.001);
            const scalar_t here = c.body(moved.src());
            EXPECT_EQ(here, on_new_thread(c.body, moved)) << what;
            EXPECT_NE(here, before) << what;
            EXPECT_EQ(c.body(v.src()), before) << what << " and back";
        }
    }
}

// The leading-order bodies keep, per thread and view, which entry each of
// their reads finds; the values are read anew on every call. Each entry of
// the view is moved in place while one view stays: the bodies on that view
// agree bit for bit with the bodies on a view made after the move, which
// finds every entry anew; moving it back gives the first value again.
TEST_F(SusyScalarNextOrder, EveryEntryTheBodiesFindInTheirViewIsReadAnew) {
    const struct {
        const char* name;
        DipoleBody body;
        // The count guards against an empty test: an entry that a body does not read passes the
        // comparisons trivially. More entries than this number must have changed the body's value
        // by the end.
        int reads;  // entries the body reads at least, each moving its value
    } bodies[] = {
        {"CQ1 LO", [](const ParamSrc& s) { return cq1_lo(s, 33); }, 200},
        {"CQ2 LO", [](const ParamSrc& s) { return cq2_lo(s, 33); }, 200},
        {"CPQ1 LO", [](const ParamSrc& s) { return cpq1_lo(s, 33); }, 200},
        {"CPQ2 LO", [](const ParamSrc& s) { return cpq2_lo(s, 33); }, 200},
        {"C7 LO", c7_lo, 50},
        {"C8 LO", c8_lo, 50},
        {"CP7 LO", cp7_lo, 40},
        {"CP8 LO", cp8_lo, 40},
        {"CP9 LO", cp9_lo, 60},
        {"CP10 LO", cp10_lo, 60},
    };
    const View v = complex_nlo_view();
    // One source kept for the whole test, so that what the bodies remember about it is used again
    // and again. The values it is compared with come from v.src(), a new source over the same map.
    const ParamSrc kept = v.src();
    std::vector<scalar_t> before;
    for (const auto& b : bodies) before.push_back(b.body(kept));
    std::vector<int> moved(std::size(bodies), 0);
    for (const auto& [id, entry] : kept.raw()) {
        const scalar_t old = entry->get_val();
        // Writes into the Parameter object in place, so the map keeps its structure and the loop
        // over it stays valid. An entry of 0 cannot be moved by a factor and is set to 0.5
        // instead, otherwise it would never show an effect.
        entry->set_expected(old == scalar_t(0.0) ? scalar_t(0.5) : old * 1.001);
        for (std::size_t n = 0; n < std::size(bodies); ++n) {
            const scalar_t here = bodies[n].body(kept);
            EXPECT_EQ(here, bodies[n].body(v.src())) << bodies[n].name << " after moving " << to_string(id);
            if (here != before[n]) ++moved[n];
        }
        // Restored before the next entry is touched, so that one entry at a time is off its value
        // and the comparison with `before` means the same on each pass.
        entry->set_expected(old);
        for (std::size_t n = 0; n < std::size(bodies); ++n)
            EXPECT_EQ(bodies[n].body(kept), before[n]) << bodies[n].name << " after moving back " << to_string(id);
    }
    for (std::size_t n = 0; n < std::size(bodies); ++n) EXPECT_GT(moved[n], bodies[n].reads) << bodies[n].name;
}

// An entry the body found in a view it still reads through, then replaced or
// taken out of the map: the replacement is read, the missing entry fails with
// the view's own message.
TEST_F(SusyScalarNextOrder, AnEntryGoneFromTheViewIsNotReadAgain) {
    View v = complex_nlo_view();
    const ParamSrc kept = v.src();
    const scalar_t first = cq1_lo(kept, 33);
    // wilson() stores a new Parameter object under the same key, and the source `kept` remains. A
    // body that held on to the old object would return the first value here.
    v.wilson("MATRIX_BSM", LhaID{12, 2, 1, 0, 2}, scalar_t(0.3, 0.1));
    const scalar_t replaced = cq1_lo(kept, 33);
    EXPECT_NE(replaced, first);
    EXPECT_EQ(replaced, cq1_lo(v.src(), 33));
    v.erase(ParameterType::WILSON, "MATRIX_BSM", LhaID{12, 2, 1, 0, 2});
    try {
        cq1_lo(kept, 33);
        ADD_FAILURE() << "no error for the entry taken out";
    } catch (const std::invalid_argument& e) {
        // rfind with position 0 can match only at the start, so this tests that the message begins
        // with the text. Anything the view adds after its name is left open.
        EXPECT_EQ(std::string(e.what()).rfind("Missing source Parameter 'WILSON::MATRIX_BSM::12_2_1_0_2' in susy test", 0),
                  0u)
            << e.what();
    }
}

TEST_F(SusyScalarNextOrder, LeadingOrderAgreesWithTheTermByTermSums) {
    const View v = complex_nlo_view();
    for (int lepton : {31, 33}) {
        expect_rel(cq1_lo(v.src(), lepton), scalar_lo_reference(v.src(), lepton, true), 1e-12, "CQ1 LO");
        expect_rel(cq2_lo(v.src(), lepton), scalar_lo_reference(v.src(), lepton, false), 1e-12, "CQ2 LO");
    }
    EXPECT_NE(cq2_lo(v.src()).imag(), 0.0);
}

// Without chargino couplings and without the epsilon corrections the
// scalar bodies are the type-II two-doublet values: A_u = cot(beta),
// A_d = A_l = -tan(beta), on the same masses, angles and couplings.
TEST_F(SusyScalarNextOrder, WithoutCouplingsTheTypeTwoValuesRemain) {
    View v;
    v.scale_couplings(0.0);
    // The bodies divide by this entry, so it has to be 1 for the plain two-doublet value to come
    // out. The default 1.09 would put the result about 8 % low.
    v.wilson("EPSILON_SUSY", 5, 1.0);
    View thdm;
    const double tb = View::tb, MW = View::mw;
    auto ratio = [&](double m) { return (m / MW) * (m / MW); };
    // A second view is needed because the two models number WPARAM_SI_BSM differently: entry 1 is
    // the light Higgs ratio here, but the charged-Higgs ratio (407/80.4)^2 = 25.6 in the SUSY
    // view.
    thdm.wilson("WPARAM_SI_BSM", 1, ratio(110.8));
    thdm.wilson("WPARAM_SI_BSM", 2, ratio(407.0));
    thdm.wilson("WPARAM_SI_BSM", 3, ratio(399.6));
    thdm.wilson("WPARAM_SI_BSM", 4, ratio(399.4));
    thdm.wilson("WPARAM_SI_BSM", 6, std::atan(tb));
    thdm.wilson("WPARAM_SI_BSM", 9, -0.11);
    thdm.wilson("WPARAM_SI_BSM", 7, 1.0 / tb);
    thdm.wilson("WPARAM_SI_BSM", 8, -tb);
    thdm.wilson("WPARAM_SI_BSM", 101, -tb);
    thdm.wilson("WPARAM_SI_BSM", 102, -tb);
    thdm.wilson("WPARAM_SI_BSM", 103, -tb);
    for (const auto& [alpha, heavy] : std::vector<std::pair<double, double>>{{-0.11, 407.0}, {0.4, 1500.0}}) {
        v.bsm("ALPHA", LhaID{}, alpha);
        thdm.wilson("WPARAM_SI_BSM", 9, alpha);
        for (long id : {35L, 36L, 37L}) v.bsm("MASS", id, heavy);
        thdm.wilson("WPARAM_SI_BSM", 2, ratio(heavy));
        thdm.wilson("WPARAM_SI_BSM", 3, ratio(heavy));
        thdm.wilson("WPARAM_SI_BSM", 4, ratio(heavy));
        for (int lepton : {31, 32, 33}) {
            const std::string what = "alpha " + std::to_string(alpha) + " lepton " + std::to_string(lepton);
            // The last argument is the identifier of the lepton's coupling: 31 + 70 = 101, up to
            // 103 for the tau. All three were set to -tan(beta) above, as the type-II model has
            // it.
            const double cq1 = CQ1_THDM::compute_LO(thdm.src(), lepton, lepton + 70);
            expect_rel(cq1_lo(v.src(), lepton), cq1, 1e-13, "CQ1 " + what);
            double cq2 = 0.0;
            // The call writes progress to the output. Running it inside stdout_of keeps that out
            // of the test log, and the result is brought out through the captured variable.
            facade_test::stdout_of([&] { cq2 = CQ2_THDM::compute_LO(thdm.src(), lepton, lepton + 70); });
            expect_rel(cq2_lo(v.src(), lepton), cq2, 1e-13, "CQ2 " + what);
        }
    }
}

// ---- singlet-extended scalar matching ---------------------------------------

// SPS1a edited into a singlet-extended spectrum. The numbers are synthetic
// and claim no physics value: the mixing rows are orthonormal, the singlet
// couplings arbitrary.
struct NmssmCard {
    bool run_block = true;        // lambda .. mu_eff in NMSSMRUN
    bool extpar_block = false;    // the same in EXTPAR 61 .. 65
    bool with_kappa = true;
    bool with_mu_eff = true;
    bool with_au11 = true;
    bool without_hmix = false;
    // Numbers are kept as text because they are pasted into the card as they stand. This gives a
    // test control over the exact input, such as 1.00000000E-15.
    std::string lambda = "3.00000000E-01";
    std::string m45 = "5.00000000E+02", m46 = "6.00000000E+02";

    std::string text() const {
        using physical_model_test::with_entries;
        std::string card = physical_model_test::sps1a_spectrum();
        card = with_entries(card, "MASS", "        45     " + m45 + "   # H3\n        46     " + m46 + "   # A2\n");
        if (with_au11) card = with_entries(card, "AU", "  1  1    -6.00000000E+02\n");
        if (without_hmix) card = physical_model_test::with_block(card, "HMIX", "");
        // CP-even rows: a rotation by 0.1 of (cos a, sin a, 0) ... with a
        // singlet share; CP-odd rows orthonormal as well.
        card += "BLOCK NMHMIX\n"
                "  1  1  1.10000000E-01\n  1  2  9.90000000E-01\n  1  3  8.80000000E-02\n"
                "  2  1  9.93000000E-01\n  2  2 -1.08000000E-01\n  2  3 -3.80000000E-02\n"
                "  3  1 -2.80000000E-02\n  3  2 -9.20000000E-02\n  3  3  9.95000000E-01\n";
        card += "BLOCK NMAMIX\n"
                "  1  1  5.00000000E-02\n  1  2  1.00000000E-02\n  1  3  9.98700000E-01\n"
                "  2  1  9.94000000E-01\n  2  2  1.02000000E-01\n  2  3 -5.10000000E-02\n";
        auto inputs = [&](int first) {
            // The same values go to two blocks that differ by an offset of 60: lambda at 1 or 61,
            // kappa at 2 or 62, A_lambda at 3 or 63 and mu_eff at 5 or 65. No line is written for
            // 4 or 64.
            std::string lines = "  " + std::to_string(first) + "  " + lambda + "\n";
            if (with_kappa) lines += "  " + std::to_string(first + 1) + "  2.00000000E-01\n";
            lines += "  " + std::to_string(first + 2) + "  2.00000000E+02\n";
            if (with_mu_eff) lines += "  " + std::to_string(first + 4) + "  1.50000000E+02\n";
            return lines;
        };
        if (run_block) card += "BLOCK NMSSMRUN\n" + inputs(1);
        if (extpar_block) card += "BLOCK EXTPAR\n" + inputs(61);
        return card;
    }
};

class NmssmScalarMatching : public physical_model_test::ShippedDatabaseTest {
protected:
    void load(const NmssmCard& c) {
        init_card(card("susy.slha", c.text()), Model::SUSY, true, physical_model_test::kUsqmix);
    }
    static std::string error_of(const View& v) {
        try {
            // Only std::runtime_error is turned into text. An exception of another type leaves the
            // helper and fails the test, and a call that succeeds gives "no error", which matches
            // none of the expected messages.
            nmssm_scalar_matching::compute(v.src(), 32);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "no error";
    }
};

TEST_F(NmssmScalarMatching, ActivationAndTheValuesItReplaces) {
    View v;
    load(NmssmCard{});
    ASSERT_TRUE(nmssm_scalar_matching::is_active());
    const auto on = nmssm_scalar_matching::compute(v.src(), 32);
    EXPECT_TRUE(on.active);
    EXPECT_TRUE(std::isfinite(on.cq1.real()) && std::isfinite(on.cq2.real()));
    EXPECT_EQ(on.cq1.imag(), 0.0);
    EXPECT_NE(on.cq1.real(), 0.0);
    // The LO bodies hand the singlet values on unchanged.
    EXPECT_EQ(cq1_lo(v.src(), 32), on.cq1);
    EXPECT_EQ(cq2_lo(v.src(), 32), on.cq2);
    // Only the lepton mass differs between the leptons, and every term holds it once.
    const auto tau = nmssm_scalar_matching::compute(v.src(), 33);
    expect_rel(tau.cq1 * 0.1057, on.cq1 * 1.777, 1e-12, "lepton ratio");

    struct Case {
        std::string name, m45, m46;
        bool active;
    };
    // One state of non-negligible mass is enough to switch the matching on. It stays off only if
    // both masses are negligible, for which 1e-15 with either sign counts.
    for (const Case& c : std::vector<Case>{{"both tiny", "1.00000000E-15", "-1.00000000E-15", false},
                                           {"h3 massless, a2 present", "0.00000000E+00", "1.00000000E+02", true},
                                           {"a2 massless, h3 present", "1.00000000E+02", "0.00000000E+00", true}}) {
        NmssmCard card;
        card.m45 = c.m45;
        card.m46 = c.m46;
        load(card);
        EXPECT_EQ(nmssm_scalar_matching::is_active(), c.active) << c.name;
        EXPECT_EQ(nmssm_scalar_matching::provider_reads().empty(), !c.active) << c.name;
        if (!c.active) {
            // Calling compute() without singlet states is allowed: it reports `active` as false
            // and returns zeros, so a caller has to look at the flag and cannot tell from the
            // value alone.
            const auto off = nmssm_scalar_matching::compute(v.src(), 32);
            EXPECT_FALSE(off.active);
            EXPECT_EQ(off.cq1, scalar_t(0.0, 0.0));
        }
    }
}

TEST_F(NmssmScalarMatching, InputFallbacksGiveTheSameValues) {
    View v;
    load(NmssmCard{});
    const auto from_run = nmssm_scalar_matching::compute(v.src(), 32);
    NmssmCard extpar;
    extpar.run_block = false;
    extpar.extpar_block = true;
    load(extpar);
    const auto from_extpar = nmssm_scalar_matching::compute(v.src(), 32);
    EXPECT_EQ(from_extpar.cq1, from_run.cq1);
    EXPECT_EQ(from_extpar.cq2, from_run.cq2);
    // The list of reads follows the source that was really used. With NMSSMRUN absent it has to
    // name EXTPAR 62 for kappa, under the PASSTHROUGH type and not under BSM.
    const auto reads = nmssm_scalar_matching::provider_reads();
    EXPECT_NE(std::find(reads.begin(), reads.end(), ParamId(ParameterType::PASSTHROUGH, BlockName("EXTPAR"), LhaID{62})),
              reads.end());
    // Without mu_eff in either block HMIX 1 serves it.
    NmssmCard hmix = extpar;
    hmix.with_mu_eff = false;
    load(hmix);
    set(ParameterType::BSM, "HMIX", LhaID{1}, 150.0);
    // HMIX 1 was set to 150, the mu_eff of the card, so that the third fallback has to give the
    // same value as the first two.
    const auto from_hmix = nmssm_scalar_matching::compute(v.src(), 32);
    EXPECT_EQ(from_hmix.cq1, from_run.cq1);
    const auto hreads = nmssm_scalar_matching::provider_reads();
    EXPECT_NE(std::find(hreads.begin(), hreads.end(), ParamId(ParameterType::BSM, BlockName("HMIX"), LhaID{1})),
              hreads.end());
}

TEST_F(NmssmScalarMatching, MessagesToTheCharacter) {
    View v;
    struct Case {
        std::string name;
        NmssmCard card;
        std::string message;
    };
    std::vector<Case> cases;
    {
        NmssmCard c;
        c.with_kappa = false;
        cases.push_back({"kappa", c, "NMSSM scalar matching: missing kappa (NMSSMRUN 2 or EXTPAR 62)"});
    }
    {
        NmssmCard c;
        c.with_mu_eff = false;
        // HMIX has to go as well. With HMIX 1 present the missing mu_eff would be served from
        // there and no error would be raised.
        c.without_hmix = true;
        cases.push_back({"mu_eff", c, "NMSSM scalar matching: missing lambda*<S> = mu_eff (NMSSMRUN 5 or EXTPAR 65)"});
    }
    {
        NmssmCard c;
        c.with_au11 = false;
        cases.push_back({"AU", c, "NMSSM scalar matching: missing AU(1,1) (AU, 1_1)"});
    }
    {
        NmssmCard c;
        c.lambda = "1.00000000E-15";
        cases.push_back({"tiny lambda", c, "NMSSM scalar matching: zero/near-zero lambda"});
    }
    {
        // A NaN coupling would pass a plain |x| < 1e-14 test and turn every
        // value into NaN.
        NmssmCard c;  // the card is loaded, then lambda set to NaN below
        cases.push_back({"NaN lambda", c, "NMSSM scalar matching: zero/near-zero lambda"});
    }
    for (const Case& c : cases) {
        load(c.card);
        // The NaN goes into the database after the card is loaded, since the next load would
        // replace it. The case expects the same message as a tiny lambda.
        if (c.name == "NaN lambda")
            set(ParameterType::BSM, "NMSSMRUN", LhaID{1}, std::numeric_limits<double>::quiet_NaN());
        EXPECT_EQ(error_of(v), c.message) << c.name;
    }
    load(NmssmCard{});
    View no_epsilon;
    // An infinite epsilon would turn the result into a silent 0 by division. It has to be refused
    // with the same message as an epsilon near 0.
    no_epsilon.wilson("EPSILON_SUSY", 5, std::numeric_limits<double>::infinity());
    EXPECT_EQ(error_of(no_epsilon), "NMSSM scalar matching: zero/near-zero epsilon factor");
}

// The a1 term enters CQ2's imaginary part only above the matching scale.
TEST_F(NmssmScalarMatching, LightCpOddStateAtTheMatchingScale) {
    View v;
    load(NmssmCard{});
    set(ParameterType::BSM, "MASS", LhaID{36}, 95.0);  // = EW_SCALE 1 of the view
    // A mass exactly at the matching scale counts as not above it, so the imaginary part is
    // exactly 0. Half a GeV higher it has to appear.
    EXPECT_EQ(nmssm_scalar_matching::compute(v.src(), 32).cq2.imag(), 0.0);
    set(ParameterType::BSM, "MASS", LhaID{36}, 95.5);
    EXPECT_NE(nmssm_scalar_matching::compute(v.src(), 32).cq2.imag(), 0.0);
}

// Workers, each with its own parameter context and its own lambda, run the
// singlet matching at once: each sees its own value. Also the program the
// thread sanitizer runs.
TEST_F(NmssmScalarMatching, WorkersSeeTheirOwnCouplings) {
    const View v;
    load(NmssmCard{});
    constexpr int kWorkers = 4;
    auto lambda_of = [](int w) { return 0.1 + 0.05 * w; };
    std::vector<scalar_t> expected(kWorkers), got(kWorkers);
    // The expected values are computed one after another in the shared database. It is then set
    // back to 0.3, a value none of the workers uses, so that a worker reading the shared number
    // would be noticed.
    for (int w = 0; w < kWorkers; ++w) {
        set(ParameterType::BSM, "NMSSMRUN", LhaID{1}, lambda_of(w));
        expected[w] = nmssm_scalar_matching::compute(v.src(), 32).cq1;
    }
    set(ParameterType::BSM, "NMSSMRUN", LhaID{1}, 0.3);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([&, w] {
            ParameterRuntimeContext context;
            // The guard has to be in place before GetInstance() is called, so that the write lands
            // in this worker's own context and not in the shared one. The last check of the test
            // confirms that the shared lambda is still 0.3.
            ScopedParameterRuntimeContext guard(context);
            Parameters::GetInstance(ParameterType::BSM)
                ->setBlockValue(BlockName("NMSSMRUN"), LhaID{1}, scalar_t(lambda_of(w)));
            for (int repeat = 0; repeat < 3; ++repeat) got[w] = nmssm_scalar_matching::compute(v.src(), 32).cq1;
        });
    for (auto& worker : workers) worker.join();
    for (int w = 0; w < kWorkers; ++w) EXPECT_EQ(got[w], expected[w]) << w;
    EXPECT_NE(expected[0], expected[1]);
    EXPECT_EQ(value(ParameterType::BSM, "NMSSMRUN", LhaID{1}), 0.3);
}

// Without the chargino weights (the second UMIX row 0, so K = 0) only the
// charged-Higgs sums remain. With P(1,1) = P(2,1) = 0.3 the factor of F1 is
// 0.09 g_H for the first CP-odd state and 0.3 + 0.09 g_H for the second.
TEST_F(NmssmScalarMatching, ChargedHiggsSumsAlone) {
    View v;
    load(NmssmCard{});
    for (long i : {1L, 2L}) set(ParameterType::BSM, "UMIX", LhaID{2, i}, 0.0);
    set(ParameterType::BSM, "NMAMIX", LhaID{1, 1}, 0.3);
    set(ParameterType::BSM, "NMAMIX", LhaID{2, 1}, 0.3);
    const double MW = View::mw, MH = 407.0, mt = 168.0, mb = 2.9, s4 = 0.231, eps = 1.09, tb = View::tb;
    const double m_l = 0.1057, gH = (MH / MW) * (MH / MW);
    const double F1 = f30((MH / mt) * (MH / mt), (MW / mt) * (MW / mt));
    const double F2 = f30((mt / MH) * (mt / MH), (mt / MW) * (mt / MW));
    const double Pi = m_l * (-0.25) * tb * tb;
    // The contribution of one neutral state of mass m: its weight times F1, plus an F2 term
    // proportional to m^2, all divided by m^2. The mass cancels in the F2 term, so this part is
    // the same for each state.
    auto state = [&](double weight, double m) { return (weight * F1 + F2 * mt * mt * m * m / MW / MW / MH / MH) / (m * m); };
    const double ma1 = value(ParameterType::BSM, "MASS", LhaID{36}), ma2 = 600.0;
    const double C_odd = state(0.09 * gH, ma1) + state(0.3 + 0.09 * gH, ma2);
    double C_even = 0.0;
    // The first column of NMHMIX as written in the card. Each CP-even state enters with the square
    // of its number, so the sign of -0.028 does not matter.
    const double Z11[3] = {0.11, 0.993, -0.028};
    const double mh[3] = {value(ParameterType::SM, "MASS", LhaID{25}), value(ParameterType::BSM, "MASS", LhaID{35}), 500.0};
    for (int h = 0; h < 3; ++h) C_even += state(Z11[h] * Z11[h] * gH, mh[h]);
    const auto r = nmssm_scalar_matching::compute(v.src(), 32);
    EXPECT_NEAR(r.cq1.real(), C_even * Pi * mb / s4 / eps, 1e-12 * std::fabs(r.cq1.real()));
    EXPECT_NEAR(r.cq2.real(), -C_odd * Pi * mb / s4 / eps, 1e-12 * std::fabs(r.cq2.real()));
}

// The u_R-like squark joins no stop: with the first VMIX row 0 its own
// weight K(1, 1) vanishes, and its mass then changes nothing.
TEST_F(NmssmScalarMatching, TheFirstSquarkJoinsNoStop) {
    View v;
    load(NmssmCard{});
    for (long j : {1L, 2L}) set(ParameterType::BSM, "VMIX", LhaID{1, j}, 0.0);
    const auto before = nmssm_scalar_matching::compute(v.src(), 32);
    set(ParameterType::BSM, "MASS", LhaID{2000002}, 377.0);
    const auto after = nmssm_scalar_matching::compute(v.src(), 32);
    // Exact equality is right here: with the row at 0 the weight is exactly 0, so the changed mass
    // must not reach the result even through rounding.
    EXPECT_EQ(after.cq1, before.cq1);
    EXPECT_EQ(after.cq2, before.cq2);
    // With the row back the squark's own terms come in.
    set(ParameterType::BSM, "VMIX", LhaID{1, 1}, 0.9);
    const auto with_row = nmssm_scalar_matching::compute(v.src(), 32);
    set(ParameterType::BSM, "MASS", LhaID{2000002}, 611.0);
    EXPECT_NE(nmssm_scalar_matching::compute(v.src(), 32).cq1, with_row.cq1);
}

// Mixing rows of the two-doublet pattern (no singlet share in h1, h2, a1;
// h3 and a2 pure singlets): every term of h3 and a2 loses its mass
// dependence and lambda enters only through mu_eff, so the real parts do
// not move with M_h3, M_a2 or lambda at fixed mu_eff. With singlet shares
// they do.
TEST_F(NmssmScalarMatching, TwoDoubletPatternRows) {
    View v;
    for (bool pattern : {true, false}) {
        // Loaded anew on each pass, because the first one overwrites the mixing rows, two masses
        // and lambda in the database. The second pass would otherwise start from these values.
        load(NmssmCard{});
        if (pattern) {
            const double alpha = -0.11, beta = std::atan(View::tb);
            const double S[3][3] = {{std::cos(alpha), std::sin(alpha), 0}, {-std::sin(alpha), std::cos(alpha), 0}, {0, 0, 1}};
            const double P[2][3] = {{std::sin(beta), std::cos(beta), 0}, {0, 0, 1}};
            for (int h = 0; h < 3; ++h)
                for (int c = 0; c < 3; ++c) set(ParameterType::BSM, "NMHMIX", LhaID{h + 1, c + 1}, S[h][c]);
            for (int k = 0; k < 2; ++k)
                for (int c = 0; c < 3; ++c) set(ParameterType::BSM, "NMAMIX", LhaID{k + 1, c + 1}, P[k][c]);
        }
        const auto base = nmssm_scalar_matching::compute(v.src(), 32);
        set(ParameterType::BSM, "MASS", LhaID{45}, 900.0);
        set(ParameterType::BSM, "MASS", LhaID{46}, 1100.0);
        set(ParameterType::BSM, "NMSSMRUN", LhaID{1}, 0.45);
        const auto moved = nmssm_scalar_matching::compute(v.src(), 32);
        if (pattern) {
            expect_rel(moved.cq1, base.cq1, 1e-13, "CQ1 in the two-doublet pattern");
            EXPECT_NEAR(moved.cq2.real(), base.cq2.real(), 1e-13 * std::fabs(base.cq2.real()));
        } else {
            // The counter-check with the card's own rows, where the singlet states have doublet
            // shares. The same three changes must now move CQ1, which shows that the pattern and
            // not a missing read keeps it fixed above.
            EXPECT_GT(std::abs(moved.cq1 - base.cq1), 1e-6 * std::abs(base.cq1));
        }
    }
}

// One INFO line with the singlet inputs on every call that computes.
TEST_F(NmssmScalarMatching, InfoLineOnEveryActiveCall) {
    View v;
    const std::string line = "NMSSM scalar matching enabled: lambda= 0.3 kappa= 0.2 A_lambda= 200 mu_eff= 150 M_h3= 500 M_a2= 600";
    load(NmssmCard{});
    const std::string out = facade_test::stdout_of([&] {
        // The three calls run over leptons 31 to 33, and the count must be three. A message
        // printed once per process or per spectrum would give one.
        for (int call = 0; call < 3; ++call) nmssm_scalar_matching::compute(v.src(), 31 + call);
    });
    EXPECT_EQ(facade_test::count(out, "[INFO] " + line), 3) << out;
    NmssmCard off;
    off.m45 = off.m46 = "0.00000000E+00";
    load(off);
    EXPECT_EQ(facade_test::stdout_of([&] { nmssm_scalar_matching::compute(v.src(), 32); }), "");
}

// The singlet matching has no next order: with the singlet states present
// both next-order bodies are exactly 0, read nothing (an empty view does)
// and log nothing.
TEST_F(NmssmScalarMatching, NextOrderScalarBodiesAreZeroWithoutReading) {
    load(NmssmCard{});
    const ParamSrc::Map nothing;
    // A source over an empty map fails on any read with an exception. Getting a value back
    // therefore shows that the bodies return before they touch it.
    const ParamSrc empty(nothing, "empty");
    for (ScalarBody f : {ScalarBody(cq1_nlo), ScalarBody(cq2_nlo)}) {
        // Starts from 1 + i so that the zeros checked below must come from the body and cannot be
        // left over from the initial value.
        scalar_t value(1.0, 1.0);
        const std::string out = facade_test::stdout_of([&] { value = f(empty, 32); });
        EXPECT_EQ(value.real(), 0.0);
        EXPECT_EQ(value.imag(), 0.0);
        EXPECT_EQ(out, "");
    }
}

// ---- the bodies on SPS1a's SUSY blocks --------------------------------------

// The view holds the dependent blocks as the SUSY helpers build them from the
// SPS1a card, and the card's own entries that the bodies read.
class SusyMatchingOnSps1a : public physical_model_test::ShippedDatabaseTest {
protected:
    void SetUp() override {
        ShippedDatabaseTest::SetUp();
        init_card(card("susy.slha", physical_model_test::sps1a_spectrum()), Model::SUSY, true,
                  physical_model_test::kUsqmix);
        composer = std::make_shared<physical_model_test::RecordingComposer>();
        WilsonParameterHelper(composer).init(2, GroupMapper::to_id(WGroup::B));
        SUSYParameterHelper susy(composer);
        facade_test::stdout_of([&] { susy.init(2, GroupMapper::to_id(WGroup::B)); });
        auto add_block = [&](ParameterType type, const char* block) {
            // The map takes the database's own Parameter objects and not copies of their values.
            // When the database recomputes a block in place, sources over this map see the new
            // numbers, and the tests that change the spectrum depend on it.
            for (const auto& [id, value] : parameters(type)->get_block_infos(BlockName(block)))
                view[ParamId(type, BlockName(block), id)] = parameters(type)->get_parameter(BlockName(block), id);
        };
        for (const char* block : {"WPARAM_SI_BSM", "WPARAM_MATCH_BSM", "MATRIX_BSM", "EPSILON_SUSY", "WPARAM_SI_SM",
                                  "WPARAM_MATCH_SM", "EW_SCALE"})
            add_block(ParameterType::WILSON, block);
        for (const char* block : {"MASS", "GAUGE", "MINPAR", "ALPHA", "HMIX", "UMIX", "VMIX"})
            add_block(ParameterType::BSM, block);
        add_block(ParameterType::SM, "MASS");
        add_block(ParameterType::SM, "MASS_EW_SCALE");
        add_block(ParameterType::SM, "GAUGE");
        add_block(ParameterType::SM, "VCKM");
    }
    void TearDown() override {
        // The composed blocks are removed before the base class tears the database down. The check
        // for null covers a SetUp() that stopped before the composer was made.
        if (composer) composer->remove_all_composed_blocks();
        ShippedDatabaseTest::TearDown();
    }
    std::shared_ptr<physical_model_test::RecordingComposer> composer;
    ParamSrc::Map view;
};

TEST_F(SusyMatchingOnSps1a, EveryBodyGivesAFiniteRealValue) {
    const ParamSrc src(view, "sps1a");
    struct Named {
        const char* name;
        std::function<scalar_t()> value;
    };
    const std::vector<Named> bodies = {
        {"C1 NNLO", [&] { return c1_nnlo(src); }},   {"C3 NNLO", [&] { return c3_nnlo(src); }},
        {"C4 NLO", [&] { return c4_nlo(src); }},     {"C4 NNLO", [&] { return c4_nnlo(src); }},
        {"C5 NNLO", [&] { return c5_nnlo(src); }},   {"C6 NNLO", [&] { return c6_nnlo(src); }},
        {"C7 LO", [&] { return c7_lo(src); }},       {"C8 LO", [&] { return c8_lo(src); }},
        {"CP7 LO", [&] { return cp7_lo(src); }},     {"CP8 LO", [&] { return cp8_lo(src); }},
        {"C7 NLO", [&] { return c7_nlo(src); }},     {"C8 NLO", [&] { return c8_nlo(src); }},
        {"C7 NNLO", [&] { return c7_nnlo(src); }},   {"C8 NNLO", [&] { return c8_nnlo(src); }},
        {"C9 LO", [&] { return c9_lo(src); }},       {"C10 LO", [&] { return c10_lo(src); }},
        {"C9 NLO", [&] { return c9_nlo(src); }},     {"C10 NLO", [&] { return c10_nlo(src); }},
        {"CP9 LO", [&] { return cp9_lo(src); }},     {"CP10 LO", [&] { return cp10_lo(src); }},
        {"CPQ1 LO", [&] { return cpq1_lo(src); }},   {"CPQ2 LO", [&] { return cpq2_lo(src); }},
        {"CQ1 LO", [&] { return cq1_lo(src); }},     {"CQ2 LO", [&] { return cq2_lo(src); }},
    };
    for (const Named& b : bodies) {
        const scalar_t v = b.value();
        EXPECT_TRUE(std::isfinite(v.real())) << b.name << " " << v;
        EXPECT_EQ(v.imag(), 0.0) << b.name;
    }
    // The next-order scalar sums carry ratios of CKM entries, complex with
    // the CKM phase: only finiteness is asked of them.
    for (ScalarBody f : {ScalarBody(cq1_nlo), ScalarBody(cq2_nlo)}) {
        const scalar_t v = f(src, 32);
        EXPECT_TRUE(std::isfinite(v.real()) && std::isfinite(v.imag())) << v;
    }
    // SPS1a's squarks all lie above M_W/2: C1 is the constant plus twelve terms.
    EXPECT_NE(c1_nnlo(src).real(), 0.0);
}

// Each lepton's scalar coefficients take that lepton's couplings. The box
// diagrams carry the lepton's Yukawa coupling on their chargino-sneutrino
// vertex as every other term carries its mass, so with degenerate sneutrinos
// (SPS1a: nu~_e = nu~_mu; nu~_tau is set to them here) every body is
// proportional to m_l. Taking the muon's couplings for the electron gave
// CQ1_E/CQ1_MU = 0.0080 on SPS1a against m_e/m_mu = 0.0048.
TEST_F(SusyMatchingOnSps1a, ScalarCoefficientsOfEachLeptonAreProportionalToItsMass) {
    set(ParameterType::BSM, "MASS", LhaID{1000016}, value(ParameterType::BSM, "MASS", LhaID{1000014}));
    const ParamSrc src(view, "sps1a");
    const struct {
        const char* name;
        ScalarBody body;
    } bodies[] = {{"CQ1 LO", cq1_lo},   {"CQ2 LO", cq2_lo},   {"CPQ1 LO", cpq1_lo},
                  {"CPQ2 LO", cpq2_lo}, {"CQ1 NLO", cq1_nlo}, {"CQ2 NLO", cq2_nlo}};
    // Ratios are taken to the muon mass as the bodies read it, from WPARAM_SI_SM, so that the
    // comparison is not limited by a difference between that entry and a mass typed here.
    const double m_mu = value(ParameterType::WILSON, "WPARAM_SI_SM", LhaID{32});
    for (const auto& b : bodies) {
        const scalar_t muon = b.body(src, 32);
        for (int lepton : {31, 33}) {
            const double ratio = value(ParameterType::WILSON, "WPARAM_SI_SM", LhaID{lepton}) / m_mu;
            expect_rel(b.body(src, lepton), muon * ratio, 1e-10, std::string(b.name) + " " + std::to_string(lepton));
        }
    }
}

// The matched values are smooth where a squark mass crosses a chargino mass
// (the loop functions' argument crosses 1): with m(t~1) = m(chi1)(1 + e) the
// value at e = 6e-6 lies on the line through e = -1e-3 and e = +1e-3, to the
// curvature of the values over that interval. Moving the loop functions'
// arguments off 1 put C7 at LO 0.27 % and C8 1.7 % off that line there.
TEST_F(SusyMatchingOnSps1a, ValuesAreSmoothWhereTheLightStopCrossesTheLightChargino) {
    const ParamSrc src(view, "sps1a");
    struct Named {
        const char* name;
        std::function<scalar_t()> value;
    };
    const std::vector<Named> bodies = {
        {"C7 LO", [&] { return c7_lo(src); }},    {"C8 LO", [&] { return c8_lo(src); }},
        {"C7 NLO", [&] { return c7_nlo(src); }},  {"C8 NLO", [&] { return c8_nlo(src); }},
        {"C4 NLO", [&] { return c4_nlo(src); }},  {"C9 NLO", [&] { return c9_nlo(src); }},
        {"C10 NLO", [&] { return c10_nlo(src); }}, {"CQ1 LO", [&] { return cq1_lo(src); }},
        {"CQ1 NLO", [&] { return cq1_nlo(src, 32); }}, {"CPQ1 LO", [&] { return cpq1_lo(src); }},
    };
    const double chargino = value(ParameterType::BSM, "MASS", LhaID{1000024});
    const double e[3] = {-1e-3, 6e-6, 1e-3};
    std::vector<std::array<scalar_t, 3>> at(bodies.size());
    for (int n = 0; n < 3; ++n) {
        set(ParameterType::BSM, "MASS", LhaID{1000006}, chargino * (1.0 + e[n]));
        for (std::size_t b = 0; b < bodies.size(); ++b) at[b][n] = bodies[b].value();
    }
    // The position of the middle point between the outer two: (6e-6 + 1e-3)/2e-3 = 0.503. The line
    // is then evaluated at that point and not at the exact middle, which matters for a slope.
    const double w = (e[1] - e[0]) / (e[2] - e[0]);
    for (std::size_t b = 0; b < bodies.size(); ++b) {
        const scalar_t line = at[b][0] + w * (at[b][2] - at[b][0]);
        // The scale is the larger of the two outer values, so a coefficient that is small at one
        // end does not tighten the bound. Curvature over the interval of 1e-3 stays below 1e-5 of
        // it.
        const double scale = std::max(std::abs(at[b][0]), std::abs(at[b][2]));
        EXPECT_LE(std::abs(at[b][1] - line), 1e-5 * scale) << bodies[b].name << ": " << at[b][1] << " against " << line;
    }
}

// On the database's own entries, a spectrum change recomputes the SUSY
// blocks in place: a view kept since before the change reads the new values,
// as a view made after it does.
TEST_F(SusyMatchingOnSps1a, AKeptViewReadsTheBlocksRecomputedAfterASpectrumChange) {
    const ParamSrc kept(view, "sps1a");
    const ScalarBody bodies[] = {cq1_lo, cq2_lo, cpq1_lo, cpq2_lo};
    std::vector<scalar_t> first;
    for (ScalarBody f : bodies) first.push_back(f(kept, 33));
    // The three changes reach the bodies by different routes: a chargino mass, an element of the
    // chargino mixing matrix and the charged-Higgs mass. The second has no mass in it, so a body
    // that watched masses alone would miss it.
    const struct {
        const char* block;
        LhaID id;
        double factor;
    } changes[] = {{"MASS", LhaID{1000024}, 1.01}, {"UMIX", LhaID{1, 2}, 0.9}, {"MASS", LhaID{37}, 1.1}};
    for (const auto& c : changes) {
        const double old = value(ParameterType::BSM, c.block, c.id);
        set(ParameterType::BSM, c.block, c.id, old * c.factor);
        for (std::size_t n = 0; n < std::size(bodies); ++n) {
            const scalar_t here = bodies[n](kept, 33);
            EXPECT_EQ(here, bodies[n](ParamSrc(view, "made after"), 33)) << c.block << " " << c.id.to_string() << " " << n;
            EXPECT_NE(here, first[n]) << c.block << " " << c.id.to_string() << " " << n;
        }
        set(ParameterType::BSM, c.block, c.id, old);
        // After the old value is back, the kept source must return the first results bit for bit,
        // so the recomputed blocks keep no trace of the change in between.
        for (std::size_t n = 0; n < std::size(bodies); ++n) EXPECT_EQ(bodies[n](kept, 33), first[n]) << c.block << " back";
    }
}

}  // namespace susy_matching_bodies_test
