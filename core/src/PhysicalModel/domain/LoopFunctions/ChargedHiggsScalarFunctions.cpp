// Scalar-operator functions of the charged-Higgs and Higgs contributions.
// Functions of two mass ratios (a, b) take d = b - a after moving the ratios
// off a = 1, b = 1 and a = b.
#include <cmath>

#include "PhysicalModel/domain/LoopFunctions/ChargedHiggsLoopFunctions.h"
#include "PhysicalModel/domain/LoopFunctions/DegenerateArguments.h"
#include "PhysicalModel/domain/LoopFunctions/Polynomial.h"

namespace charged_higgs_scalar {

void separate(double& a, double& b) { degenerate_arguments::two(a, b, degenerate_arguments::kSetA); }

}  // namespace charged_higgs_scalar

double F0SP(double x) {
    if (std::fabs(1.0 - x) < 1e-5) x = 0.9999;
    const double v = x - 1.0;
    return ((x - 3.0) / 2.0 - x * (x - 2.0) * std::log(x) / v) / (8.0 * v * v);
}

double F1SP(double a, double b) {
    charged_higgs_scalar::separate(a, b);
    const double d = b - a;
    return (a * std::log(a) / (a - 1.0) - b * std::log(b) / (b - 1.0)) / (4.0 * d);
}

double F2SP(double a, double b) {
    charged_higgs_scalar::separate(a, b);
    const double d = b - a;
    return (a * a * std::log(a) / ((a - 1.0) * d) + b / (b - 1.0) -
            b * (a * b + b - 2.0 * a) * std::log(b) / ((b - 1.0) * (b - 1.0) * d)) /
           (8.0 * d);
}

double F3SP(double a, double b) {
    charged_higgs_scalar::separate(a, b);
    const double d = b - a;
    return ((a - 2.0) * a * std::log(a) / ((a - 1.0) * (a - 1.0)) + d / ((b - 1.0) * (a - 1.0)) -
            b * (b - 2.0) * std::log(b) / ((b - 1.0) * (b - 1.0))) /
           (8.0 * d);
}

double F4SP(double a, double b) {
    charged_higgs_scalar::separate(a, b);
    const double d = b - a;
    return (a / d) * (1.0 - (b / d) * std::log(b / a));
}

double F5SP(double a, double b) {
    charged_higgs_scalar::separate(a, b);
    const double d = b - a;
    return (a / (2.0 * d * d)) * ((a + b) / 2.0 - (a * b / d) * std::log(b / a));
}

double F6SP(double a, double b) {
    charged_higgs_scalar::separate(a, b);
    const double d = b - a;
    return (a - b + b * std::log(b) - a * std::log(a)) / (2.0 * d);
}

double F7SP(double a, double b) {
    charged_higgs_scalar::separate(a, b);
    const double d = b - a;
    return (a - (a * b / d) * std::log(b / a)) / (2.0 * d);
}

double F8SP(double a, double b) {
    charged_higgs_scalar::separate(a, b);
    const double d = b - a;
    return ((2.0 * b - a) * a * std::log(a) / d + b - b * b * std::log(b) / d) / (2.0 * d);
}

double F9SP(double a, double b) {
    charged_higgs_scalar::separate(a, b);
    const double d = b - a;
    return ((3.0 * b - a) * a / 2.0 - (a * b * b / d) * std::log(b / a)) / (4.0 * d * d);
}

double F10SP(double a, double b) {
    charged_higgs_scalar::separate(a, b);
    const double d = b - a;
    return ((b - 3.0 * a) * a / 2.0 - (a * b * (b - 2.0 * a) / d) * std::log(b / a)) / (4.0 * d * d);
}

double F11SP(double a, double b) {
    using loop_polynomial::descending;
    charged_higgs_scalar::separate(a, b);
    const double d = b - a;
    const double am1 = a - 1.0;
    const double bracket = descending(a, {-2, 6, -9, 2}) * b * b + 3.0 * a * a * descending(a, {1, -2, 3}) * b -
                           a * a * descending(a, {2, -2, 3, 1});
    return (bracket * std::log(a) / (2.0 * am1 * am1 * am1 * d) +
            (a * a - 3.0 * a * b + 9.0 * b - 5.0 * a - 2.0) * a / (4.0 * am1 * am1) +
            (a * b - 3.0 * b + 2.0 * a) * b * std::log(b) / (2.0 * (b - 1.0) * d)) /
           (2.0 * d);
}

double F12SP(double a, double b) {
    using loop_polynomial::descending;
    charged_higgs_scalar::separate(a, b);
    const double d = b - a;
    const double am1 = a - 1.0;
    return ((descending(a, {1, -3, 3, 2}) * b + 3.0 * (a - 2.0) * a * a) * std::log(a) / (2.0 * am1 * am1 * am1) +
            (a * a + a - 8.0) * d / (4.0 * am1 * am1) - (b + 2.0) * b * std::log(b) / (2.0 * (b - 1.0))) /
           (2.0 * d);
}

namespace charged_higgs_scalar {

// The two brackets shared by CSc_2HDM and CPc_2HDM, D = a - b.
struct Brackets {
    double D, P, Q, de_bracket;
    Brackets(double a, double b) {
        D = a - b;
        const double la = std::log(a), lb = std::log(b);
        P = a * lb / (D * (b - 1.0)) + 1.0 / (a - 1.0) - (2.0 * a - b - 1.0) * a * la / (D * (a - 1.0) * (a - 1.0));
        Q = (b - a) / ((a - 1.0) * (b - 1.0)) + b * lb / ((b - 1.0) * (b - 1.0)) - a * la / ((a - 1.0) * (a - 1.0));
        de_bracket = la / (a - 1.0) - lb / (b - 1.0);
    }
};

}  // namespace charged_higgs_scalar

double CSc_2HDM(double a, double b, double c, double d, double e) {
    charged_higgs_scalar::separate(a, b);
    const charged_higgs_scalar::Brackets k(a, b);
    return (b / (8.0 * k.D)) * (c * e * k.P + 2.0 * d * e * k.de_bracket - c * e * k.Q);
}

double CPc_2HDM(double a, double b, double c, double d, double e, double g) {
    charged_higgs_scalar::separate(a, b);
    const charged_higgs_scalar::Brackets k(a, b);
    const double D = k.D, rho = std::log(a / b);
    const double first = -(b / (8.0 * D)) * (2.0 * d * e * k.de_bracket + c * e * k.P + c * e * k.Q);
    const double second =
        (b / (4.0 * D * D)) *
        ((c * c / (6.0 * D)) * ((a * a - 8.0 * a * b - 17.0 * b * b) / 6.0 + b * b * (3.0 * a + b) * rho / D) -
         c * d * (a * b * rho / D - (a + b) / 2.0));
    const double third =
        (g * b / (6.0 * D * D)) *
        ((c * c / (6.0 * D)) * ((4.0 * a * a * a - 12.0 * a * a * b + a * b * b + 3.0 * b * b * b) * rho / D -
                                (17.0 * a * a - 64.0 * a * b + 71.0 * b * b) / 6.0) -
         c * d * ((2.0 * a - 3.0 * b) * a * rho / D + (5.0 * b - 3.0 * a) / 2.0));
    const double fourth = (1.0 - g) * c * c * b * b * (b + a * rho - a) / (4.0 * D * D);
    return first + second + third + fourth;
}
