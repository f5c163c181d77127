#pragma once

// Two-Higgs-doublet input cards shared by the spectrum tests.

#include <string>

namespace spectrum_test {

// Physical basis, type II: m_h = 125, m_H = 400, m_A = 420, m_H+ = 440,
// sin(beta-alpha) = 0.98, m12^2 = 15000, tan(beta) = 3, with PDG-like
// Standard-Model inputs.
inline const std::string kPhysicalCard =
    "# two-Higgs-doublet input\n"
    "Block MODSEL\n"
    "    0   10   # 2HDM\n"
    "Block SMINPUTS\n"
    "    1    1.27934000e+02   # 1/alpha_em(MZ)\n"
    "    2    1.16637000e-05   # G_F\n"
    "    3    1.18000000e-01   # alpha_s(MZ)\n"
    "    4    9.11876000e+01   # MZ\n"
    "    6    1.73000000e+02   # mt\n"
    "    7    1.77700000e+00   # mtau\n"
    "Block MINPAR\n"
    "    3    3.0              # tan(beta)\n"
    "   18    15000.0          # m12^2\n"
    "   20    0.98             # sin(beta-alpha)\n"
    "   24    2                # Yukawa type\n"
    "Block MASS\n"
    "   25    125.0\n"
    "   35    400.0\n"
    "   36    420.0\n"
    "   37    440.0\n";

// Generic basis, type I: lambda_1..5 = 0.5, 0.25, 2.0, -0.5, 0.25, tan(beta) = 2, m12^2 = 40000.
inline const std::string kGenericCard =
    "Block MODSEL\n"
    "    0   10\n"
    "Block MINPAR\n"
    "    3    2.0\n"
    "   11    0.5\n"
    "   12    0.25\n"
    "   13    2.0\n"
    "   14   -0.5\n"
    "   15    0.25\n"
    "   18    40000.0\n"
    "   24    1\n";

}  // namespace spectrum_test
