#include "PhysicalModel/domain/WGroup/BWilsonGroup.h"

#include "Common/Logger.h"
#include "Common/Mapper/GroupMapper.h"
#include "Common/Mapper/WCoefMapper.h"
#include "PhysicalModel/domain/Helper/BWilsonRunningParameters.h"

#include <array>
#include <complex>
#include <numbers>

namespace b_wilson_group {

using Values = CoefficientGroupSources::Values;
using MatchedValues = CoefficientGroupSources::MatchedValues;

// Working values per order (LO, NLO, NNLO) and position C1 ... C10.
using Working = std::array<std::array<scalar_t, 10>, 3>;

// The effective dipoles of the standard basis: C7eff and C8eff absorb the
// one-loop matrix elements of the penguin operators C3 ... C6.
constexpr double kC7Effective[8] = {0.0, 0.0, -1.0 / 3.0, -4.0 / 9.0, -20.0 / 3.0, -80.0 / 9.0, 1.0, 0.0};
constexpr double kC8Effective[8] = {0.0, 0.0, 1.0, -1.0 / 6.0, 20.0, -10.0 / 3.0, 0.0, 1.0};

constexpr double kFourPi = 4.0 * std::numbers::pi;

enum class Basis { standard, traditional };

struct Running {
    Basis basis;
    int order;  // 0 LO, 1 NLO, 2 NNLO
    const char* function;
    const char* message;
};

QCDOrder qcd_order_at(int m) { return static_cast<QCDOrder>(m + 1); }

scalar_t weighted(const double (&weights)[8], const std::array<scalar_t, 10>& x) {
    scalar_t sum(0.0, 0.0);
    for (int c = 0; c < 8; ++c) {
        sum += weights[c] * x[c];
    }
    return sum;
}

void to_effective_dipoles(std::array<scalar_t, 10>& x) {
    x[6] = weighted(kC7Effective, x);
    // Its weight on C7 is zero: the new C7 does not enter.
    x[7] = weighted(kC8Effective, x);
}

void to_traditional(Working& x, int n) {
    const auto& lo = BWilsonRunningParameters::std_to_trad_LO;
    const auto& nlo = BWilsonRunningParameters::std_to_trad_NLO;
    const Working standard = x;
    for (int r = 0; r < 8; ++r) {
        x[0][r] = weighted(lo[r], standard[0]);
        if (n >= 1) {
            x[1][r] = weighted(lo[r], standard[1]) + weighted(nlo[r], standard[0]);
        }
    }
}

double matrix_entry(const BlockSrc& blocks, const char* matrix, int k, int i, int j) {
    return static_cast<double>(blocks.get_val(matrix, LhaID{k, i, j}));
}

// Row p of the evolution over the columns 0 ... last: the order-n part of
// the product sum_k M(k) x(n - k).
scalar_t evolved_row(const BlockSrc& blocks, const char* matrix, const Working& x, int n, int p, int last) {
    scalar_t sum(0.0, 0.0);
    for (int c = 0; c <= last; ++c) {
        for (int k = 0; k <= n; ++k) {
            sum += matrix_entry(blocks, matrix, k, p, c) * x[n - k][c];
        }
    }
    return sum;
}

Values run(const MatchedValues& matched, const BlockSrc& blocks, const Running& how) {
    Logger::getInstance()->log(Logger::DEBUG, __FILE__, __LINE__, how.function, "", how.message);
    const int n = how.order;
    const std::vector<WCoef> members = WCoefMapper::B_group();
    std::array<SymbolId<WCoefTag>, 10> ids;
    Working x{};
    for (int p = 0; p < 10; ++p) {
        ids[p] = WCoefMapper::to_id(members.at(p));
        for (int m = 0; m <= n; ++m) {
            x[m][p] = matched.at(qcd_order_at(m)).at(ids[p]);
        }
    }

    if (how.basis == Basis::standard) {
        for (int m = 0; m <= n; ++m) {
            to_effective_dipoles(x[m]);
        }
    } else {
        to_traditional(x, n);
    }

    // C9 is normalised with alpha_s: its matched value times alpha_s(mu_W)/4pi
    // runs with the other operators, and the result is divided by
    // alpha_s(mu_b)/4pi again.
    const scalar_t alpha_w = blocks.get_val("WPARAM_MATCH_SM", 1);
    for (int m = 0; m <= n; ++m) {
        x[m][8] = x[m][8] * alpha_w / kFourPi;
    }

    const char* matrix = how.basis == Basis::standard ? "U_MATRIX" : "V_MATRIX";
    const bool log_rows = how.basis == Basis::traditional && n == 0;
    std::array<scalar_t, 10> result{};
    for (int p = 0; p < 8; ++p) {
        result[p] = evolved_row(blocks, matrix, x, n, p, 7);
        if (log_rows) {
            Logger::getInstance()->log(Logger::VERBOSE, __FILE__, __LINE__, how.function, "", "C_run_",
                                       static_cast<unsigned>(p + 1), "=",
                                       static_cast<const std::complex<double>&>(result[p]));
        }
    }
    const scalar_t alpha_b = blocks.get_val("WPARAM_RUN_SM", 1);
    result[8] = kFourPi / alpha_b * evolved_row(blocks, matrix, x, n, 8, 8);
    // C10 does not run.
    result[9] = x[n][9];

    double factor = 1.0;
    if (n == 1) {
        factor = static_cast<double>(blocks.get_val("WPARAM_RUN_SM", 2));
    } else if (n == 2) {
        const scalar_t eta = blocks.get_val("WPARAM_RUN_SM", 2);
        factor = static_cast<double>(scalar_t(eta * eta));
    }

    Values out;
    for (int p = 0; p < 10; ++p) {
        out[ids[p]] = factor * result[p];
    }
    return out;
}

}  // namespace b_wilson_group

BCoefficientGroup::BCoefficientGroup(WilsonGroupAdapterConfig config)
    : CoefficientGroupClass<BCoefficientGroup>(std::move(config)) {
    TOLVARIN_LOG(TRACE, "", "In BCoefficientGroup constructor");
    name = group_mapping().at(WGroup::B);
}

CoefficientGroupSources::Values BCoefficientGroup::base_1_LO_calculation(const MatchedValues& matched,
                                                                         const BlockSrc& blocks) {
    using namespace b_wilson_group;
    return run(matched, blocks,
               {Basis::standard, 0, "base_1_LO_calculation", "Init LO running of BCoefficientGroup in standard basis"});
}

CoefficientGroupSources::Values BCoefficientGroup::base_1_NLO_calculation(const MatchedValues& matched,
                                                                          const BlockSrc& blocks) {
    using namespace b_wilson_group;
    return run(matched, blocks,
               {Basis::standard, 1, "base_1_NLO_calculation",
                "Init NLO running of BCoefficientGroup in standard basis"});
}

CoefficientGroupSources::Values BCoefficientGroup::base_1_NNLO_calculation(const MatchedValues& matched,
                                                                           const BlockSrc& blocks) {
    using namespace b_wilson_group;
    return run(matched, blocks,
               {Basis::standard, 2, "base_1_NNLO_calculation",
                "Init NNLO running of BCoefficientGroup in standard basis"});
}

CoefficientGroupSources::Values BCoefficientGroup::base_2_LO_calculation(const MatchedValues& matched,
                                                                         const BlockSrc& blocks) {
    using namespace b_wilson_group;
    return run(matched, blocks,
               {Basis::traditional, 0, "base_2_LO_calculation",
                "Init LO running of BCoefficientGroup in traditional basis"});
}

CoefficientGroupSources::Values BCoefficientGroup::base_2_NLO_calculation(const MatchedValues& matched,
                                                                          const BlockSrc& blocks) {
    using namespace b_wilson_group;
    return run(matched, blocks,
               {Basis::traditional, 1, "base_2_NLO_calculation",
                "Init NLO running of BCoefficientGroup in traditional basis"});
}
