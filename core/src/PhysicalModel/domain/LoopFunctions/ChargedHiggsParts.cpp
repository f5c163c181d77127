// Closed forms of the y-dependent parts of the charged-Higgs loop functions,
// with v = y - 1, l = ln y and Li = Li2(1 - 1/y); polynomials are listed from
// the highest power down.
#include "PhysicalModel/domain/LoopFunctions/ChargedHiggsParts.h"

#include <algorithm>
#include <cmath>

#include "Math/domain/functions/Polylog.h"
#include "PhysicalModel/domain/LoopFunctions/Polynomial.h"

namespace charged_higgs_parts {

namespace {

using loop_polynomial::descending;

// What every closed form needs at one y.
struct AtY {
    // v is zero at y = 1, which is why the closed forms are kept away from that point; l is real
    // only for y > 0, so y must be positive.
    double y, v, l, Li;
    // The forms below divide by up to v^6, so the powers are built once and shared by the parts
    // taken at the same y.
    double v2, v3, v4, v5, v6;
    // For y > 0 the dilogarithm's argument 1 - 1/y stays below 1, where Li2 is real; it runs far
    // negative for small y, for example -9 at y = 0.1.
    explicit AtY(double y_)
        : y(y_), v(y_ - 1.0), l(std::log(y_)), Li(Li2(1.0 - 1.0 / y_)) {
        v2 = v * v, v3 = v2 * v, v4 = v3 * v, v5 = v4 * v, v6 = v5 * v;
    }
};

// Covers the enumerators up to kDelta3H. The couplings a_u and a_d are left to the callers, so a
// result depends on y alone.
double dipole_and_four_quark(Part part, const AtY& a) {
    const double y = a.y, v = a.v, l = a.l, Li = a.Li;
    switch (part) {
        case kF7_1:
            // The two terms have poles that cancel at y = 1. There the polynomial is -8 - 5 + 7 =
            // -6, giving -1/(4 v^3), while l is about v and the second term gives +1/(4 v^3). A
            // changed coefficient in either term would leave a pole behind.
            return y * descending(y, {-8, -5, 7}) / (24.0 * a.v3) + y * y * (3.0 * y - 2.0) * l / (4.0 * a.v4);
        case kF7_2:
            return y * (3.0 - 5.0 * y) / (12.0 * a.v2) + y * (3.0 * y - 2.0) * l / (6.0 * a.v3);
        case kF8_1:
            return y * descending(y, {-1, 5, 2}) / (8.0 * a.v3) - 3.0 * y * y * l / (4.0 * a.v4);
        case kF8_2:
            return y * (3.0 - y) / (4.0 * a.v2) - y * l / (2.0 * a.v3);
        case kG7H_uu:
            // The same cancellation sits inside the bracket: at y = 1 the first polynomial sums to
            // -144 and, with l/v = 1, gives -16, while the last sums to 1728 and gives 1728/108 =
            // +16. The terms in l^2/v and Li vanish there, since both go like v.
            return 2.0 * y *
                   (descending(y, {21, -192, -174, 251, -50}) * l / (9.0 * v) +
                    descending(y, {3, 23, -14}) * y * l * l / v + descending(y, {8, -37, 18}) * y * Li +
                    descending(y, {-1202, 7569, -5436, 797}) / 108.0) /
                   (9.0 * a.v4);
        case kG7H_ud:
            return 4.0 * y *
                   (2.0 * descending(y, {-2, 12, -1, -3}) * l / v + descending(y, {-3, -14, 8}) * l * l / v +
                    4.0 * descending(y, {-2, 7, -3}) * Li + 3.0 * descending(y, {2, -13, 7})) /
                   (9.0 * a.v3);
        case kDelta7H_uu:
            return 2.0 * y / (9.0 * a.v4) *
                   (descending(y, {-14, 135, -18, -31}) / 6.0 + descending(y, {-3, -23, 14}) * y * l / v);
        case kDelta7H_ud:
            return 2.0 * y / (9.0 * a.v4) * (descending(y, {8, -47, 21}) * v + 2.0 * descending(y, {3, 14, -8}) * l);
        case kG8H_uu:
            return y *
                   (descending(y, {42, 318, 1353, 817, -226}) * l / (36.0 * v) +
                    descending(y, {13, -17, 30}) * y * Li - (17.0 * y + 31.0) * y * l * l / v +
                    descending(y, {-4451, 7650, -18153, 1130}) / 216.0) /
                   (6.0 * a.v4);
        case kG8H_ud:
            return y *
                   (descending(y, {-14, 12, -187, -3}) * l / (4.0 * v) + (17.0 * y + 19.0) * l * l / v +
                    descending(y, {-17, 25, -36}) * Li / 2.0 + 3.0 * descending(y, {29, -44, 143}) / 8.0) /
                   (3.0 * a.v3);
        case kDelta8H_uu:
            return y / (6.0 * a.v4) * (descending(y, {-7, 18, -261, -38}) / 6.0 + (17.0 * y + 31.0) * y * l / v);
        case kDelta8H_ud:
            return y / (6.0 * a.v4) * (descending(y, {7, -16, 81}) * v - 2.0 * (17.0 * y + 19.0) * l);
        case kEH:
            return y * (descending(y, {7, -29, 16}) * v + 6.0 * (3.0 * y - 2.0) * l) / (36.0 * a.v4);
        case kG4H:
            return descending(y, {1030, -2763, -15, 980}) * y * l / (108.0 * a.v5) +
                   descending(y, {515, -906, 99, 182}) * y * Li / (54.0 * a.v4) +
                   descending(y, {-29467, 68142, -6717, -18134}) * y / (1944.0 * a.v4);
        case kDelta4H:
            return -(descending(y, {133, -108, 4023, -2320}) * y / (324.0 * a.v4) +
                     descending(y, {-375, -95, 182}) * y * l / (54.0 * a.v5));
        case kG3H:
            // The 0 in {10, 0, 30, -20} holds the place of the absent y^2 term; dropping it would
            // shift the higher coefficient down one power. Near y = 1 the three terms go as -92,
            // +60 and +32 over 81 v^3, which add to zero.
            return descending(y, {30, -66, -56}) * y * l / (81.0 * a.v4) +
                   descending(y, {10, 0, 30, -20}) * y * Li / (27.0 * a.v4) +
                   descending(y, {6, -187, 213}) * y / (81.0 * a.v3);
        case kDelta3H:
            return -(descending(y, {-35, 145, -80}) * y / (81.0 * a.v3) + (20.0 - 30.0 * y) * y * l / (27.0 * a.v4));
        default:
            return std::nan("");
    }
}

double semileptonic(Part part, const AtY& a) {
    const double y = a.y, v = a.v, l = a.l, Li = a.Li;
    switch (part) {
        case kC9llH0:
            // As y tends to 1, l/v tends to 1 - v/2, so the bracket tends to v/2 and the whole
            // part to 1/16.
            return (y / v) * (1.0 - l / v) / 8.0;
        case kD9H0:
            return descending(y, {-3, 0, 6, -4}) * y * l / (18.0 * a.v4) +
                   descending(y, {47, -79, 38}) * y / (108.0 * a.v3);
        case kC9llH1_0:
            // The two trailing zeros in these lists supply a factor y^2, so {-24, 88, 0, 0} is y^2
            // (88 - 24 y). The division by 8y at the end then leaves one power of y.
            return (descending(y, {-24, 88, 0, 0}) * l / (3.0 * a.v3) + descending(y, {-8, 16, 0, 0}) * Li / a.v2 +
                    descending(y, {32, -96, 0, 0}) / (3.0 * a.v2)) /
                   (8.0 * y);
        case kC9llH1_L:
            return (descending(y, {8, -24, 0, 0}) / a.v2 + 16.0 * y * y * l / a.v3) / (8.0 * y);
        case kD9H1_0:
            return descending(y, {596, -672, 64, 204}) * y * l / (81.0 * a.v5) +
                   descending(y, {380, -528, 72, 128}) * y * Li / (81.0 * a.v4) +
                   descending(y, {-6175, 9138, -3927, -764}) * y / (729.0 * a.v4);
        case kD9H1_L:
            return descending(y, {432, -456, 40, 128}) * y * l / (81.0 * a.v5) +
                   descending(y, {-352, -972, 1944, -1052}) * y / (243.0 * a.v4);
        default:
            return std::nan("");
    }
}

// Coefficients of L and L^2 only; the scale-independent remainder comes from fits elsewhere. These
// forms have the highest poles, up to l/v^6, and so lose the most digits near y = 1.
double three_loop_scale_terms(Part part, const AtY& a) {
    const double y = a.y, l = a.l, Li = a.Li;
    switch (part) {
        case kC7H2_P1:
            return 2.0 * y * descending(y, {63, -397, -970, 440}) * l / (27.0 * a.v5) +
                   y * descending(y, {284, -1435, 4304, -1425}) / (27.0 * a.v4);
        case kC7H2_P2:
            return 2.0 * y * descending(y, {-1266, 7642, -21467, 8179}) * l / (81.0 * a.v5) +
                   y * descending(y, {3790, -22511, 53614, -21069}) / (81.0 * a.v4) -
                   8.0 * y * descending(y, {139, -612, 1103, -342}) * Li / (27.0 * a.v4);
        case kC7H2_P3:
            return y * descending(y, {-518, 3665, -17397, 3767, 1843}) / (162.0 * a.v5) +
                   y * y * descending(y, {-63, 532, 2089, -1118}) * l / (27.0 * a.v6);
        case kC7H2_P4:
            // The leading poles here are large: at y = 1 the first polynomial sums to 311040 and
            // the second to 103680, and 311040/2187 = 103680/729 = 142.2 cancel with opposite
            // signs.
            return -y * descending(y, {67930, -470095, 1358478, -700243, 54970}) / (2187.0 * a.v5) +
                   y * descending(y, {10422, -84390, 322801, -146588, 1435}) * l / (729.0 * a.v6) +
                   2.0 * y * y * descending(y, {260, -1515, 3757, -1446}) * Li / (27.0 * a.v5);
        case kC8H2_Q1:
            return y * descending(y, {259, -947, -251, -5973}) / (36.0 * a.v4) +
                   y * descending(y, {139, 2134, 1183}) * l / (18.0 * a.v5);
        case kC8H2_Q2:
            return y * descending(y, {-1887, 7115, 2519, 19901}) * l / (54.0 * a.v5) +
                   y * descending(y, {1463, -5794, 5543, -15036}) / (27.0 * a.v4) +
                   y * descending(y, {-629, 2178, -1729, 2196}) * Li / (18.0 * a.v4);
        case kC8H2_Q3:
            return y * descending(y, {-259, 1117, 2925, 28411, 2366}) / (216.0 * a.v5) -
                   y * y * descending(y, {139, 2938, 2683}) * l / (36.0 * a.v6);
        case kC8H2_Q4:
            return y * descending(y, {51948, -233781, 48634, -698693, 2452}) * l / (1944.0 * a.v6) -
                   y * descending(y, {522347, -2423255, 2706021, -5930609, 148856}) / (11664.0 * a.v5) +
                   y * y * descending(y, {481, -1950, 1523, -2550}) * Li / (18.0 * a.v5);
        // kPartCount, which is no part, ends up here through closed_form_at and gives NaN.
        default:
            return std::nan("");
    }
}

// The dispatch compares enumerator values, so it depends on the order of Part: a new part must be
// placed inside the range of the function that holds its case, or it falls to a default and
// returns NaN.
double closed_form_at(Part part, const AtY& a) {
    if (part <= kDelta3H) return dipole_and_four_quark(part, a);
    if (part <= kD9H1_L) return semileptonic(part, a);
    return three_loop_scale_terms(part, a);
}

// The bound is strict and a NaN compares false, so a NaN y goes to the closed forms and comes out
// as NaN. y = 1.3 takes the series, y = 1.5 does not.
bool in_series_window(double y) { return std::fabs(y - 1.0) < kSeriesRadius; }

static_assert(kSeriesTerms % 2 == 0, "the series is summed in pairs of terms");

}  // namespace

// Makes no window check, so it loses digits as y nears 1 and has no finite value at y = 1 itself;
// value() is the one to call there.
double closed_form(Part part, double y) { return closed_form_at(part, AtY(y)); }

double value(Part part, double y) {
    double out;
    values(&part, 1, y, &out);
    return out;
}

// Parts must be real enumerators below kPartCount, because the series branch uses them as row
// indices, and out must have room for n results. With n = 0 nothing is written.
void values(const Part* parts, std::size_t n, double y, double* out) {
    if (in_series_window(y)) {
        // Even and odd powers of up to four parts in eight independent
        // Horner chains in v^2, which keeps the processor's pipelines full.
        const double v = y - 1.0, v2 = v * v;
        for (std::size_t first = 0; first < n; first += 4) {
            // The last group may be short: n = 6 gives groups of 4 and 2.
            const std::size_t m = std::min<std::size_t>(4, n - first);
            const double* c[4];
            // Unused lanes repeat the group's last part, so the inner loops can run over a fixed 4
            // without reading past the end of parts.
            for (std::size_t i = 0; i < 4; ++i) c[i] = kSeriesCoefficients[parts[first + std::min(i, m - 1)]];
            double even[4] = {0.0, 0.0, 0.0, 0.0}, odd[4] = {0.0, 0.0, 0.0, 0.0};
            // Starts at k = 46, so the first pass loads c[46] and c[47] and the last adds c[0] and
            // c[1].
            for (int k = kSeriesTerms - 2; k >= 0; k -= 2)
                for (std::size_t i = 0; i < 4; ++i) {
                    even[i] = even[i] * v2 + c[i][k];
                    odd[i] = odd[i] * v2 + c[i][k + 1];
                }
            // Only the m real lanes are written, which keeps the repeated ones out of the caller's
            // array. At y = 1, v is zero and the result is exactly c[0].
            for (std::size_t i = 0; i < m; ++i) out[first + i] = even[i] + v * odd[i];
        }
        return;
    }
    // Reached only outside the window, so v is at least about 0.4 in size and the divisions by its
    // powers stay finite.
    const AtY a(y);
    for (std::size_t i = 0; i < n; ++i) out[i] = closed_form_at(parts[i], a);
}

}  // namespace charged_higgs_parts
