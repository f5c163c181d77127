// Cost of one call of each SUSY matching body on a synthetic view: every
// entry the bodies read, with masses and couplings of SPS1a's size (the
// numbers have no physical meaning). The database is the shipped
// Standard-Model one, which defines no BSM parameters: the CQ1/CQ2 bodies,
// which ask it for the singlet Higgs states, are not timed here.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "Core/domain/Parameter.h"
#include "PhysicalModel/domain/SusyMatching/DipoleSusyMatching.h"
#include "PhysicalModel/domain/SusyMatching/FourQuarkSusyMatching.h"
#include "PhysicalModel/domain/SusyMatching/PrimedScalarSusyMatching.h"
#include "PhysicalModel/domain/SusyMatching/SemileptonicSusyMatching.h"
#include "QuietDatabase.h"

namespace {

ParamSrc::Map synthetic_view() {
    ParamSrc::Map m;
    auto set = [&](ParameterType t, const char* b, const LhaID& id, double v) {
        const ParamId key(t, BlockName(b), id);
        m[key] = std::make_shared<Parameter>(key, scalar_t(v), scalar_t(0.0), scalar_t(0.0));
    };
    const auto W = ParameterType::WILSON, S = ParameterType::SM, B = ParameterType::BSM;
    const double tb = 9.7, up[6] = {561, 562.5, 399, 547, 548.2, 586}, down[6] = {568, 569.3, 516, 545, 546.1, 547};
    set(S, "MASS", 24, 80.4);
    set(S, "MASS", 3, 0.095);
    set(S, "MASS", 25, 110.8);
    set(S, "GAUGE", 2, 0.646);
    set(B, "GAUGE", 2, 0.646);
    const long ups[6] = {1000002, 1000004, 1000006, 2000002, 2000004, 2000006};
    for (int i = 0; i < 6; ++i) set(B, "MASS", ups[i], up[i]);
    set(B, "MASS", 37, 407);
    set(B, "MASS", 25, 110.8);
    set(B, "MASS", 35, 399.6);
    set(B, "MASS", 36, 399.4);
    set(B, "MINPAR", 3, tb);
    set(B, "ALPHA", LhaID{}, -0.11);
    set(B, "HMIX", 1, 357.7);
    for (long i = 1; i <= 2; ++i)
        for (long j = 1; j <= 2; ++j) {
            set(B, "UMIX", LhaID{i, j}, i == j ? 0.916 : (i < j ? -0.4 : 0.4));
            set(B, "VMIX", LhaID{i, j}, i == j ? 0.973 : (i < j ? -0.23 : 0.23));
        }
    set(W, "EW_SCALE", 1, 80.4);
    set(W, "WPARAM_SI_BSM", 1, (407 / 80.4) * (407 / 80.4));
    set(W, "WPARAM_SI_BSM", 6, std::atan(tb));
    set(W, "WPARAM_SI_BSM", 7, 1 / tb);
    set(W, "WPARAM_SI_BSM", 8, -tb);
    set(W, "WPARAM_SI_BSM", 11, 1.0085);
    set(W, "WPARAM_SI_BSM", 18, -29.0);
    set(W, "WPARAM_SI_BSM", 19, 58.0);
    set(W, "WPARAM_SI_BSM", LhaID{13, 0}, 181.7);
    set(W, "WPARAM_SI_BSM", LhaID{13, 1}, 379.9);
    for (int i = 0; i < 6; ++i) {
        set(W, "WPARAM_SI_BSM", LhaID{14, i}, up[i]);
        set(W, "WPARAM_SI_BSM", LhaID{15, i}, down[i]);
    }
    for (int l = 0; l < 3; ++l) set(W, "WPARAM_SI_BSM", LhaID{16, l}, 186.0 + l);
    set(W, "WPARAM_MATCH_BSM", 1, 0.17);
    for (int r = 0; r < 3; ++r) set(W, "WPARAM_MATCH_BSM", LhaID{2, r}, r == 0 ? 0.0013 : (r == 1 ? 0.62 : 168.0));
    set(W, "WPARAM_MATCH_SM", LhaID{2, 1}, 4.3);
    set(W, "WPARAM_MATCH_SM", LhaID{5, 1}, 2.9);
    set(W, "WPARAM_MATCH_SM", 6, 168);
    for (int n : {3, 32}) set(W, "WPARAM_SI_SM", n, 0.1057);
    set(W, "WPARAM_SI_SM", 4, 0.231);
    for (const LhaID& id : {LhaID{0, 1}, LhaID{0, 2}, LhaID{1}, LhaID{2}, LhaID{3}, LhaID{4}})
        set(W, "EPSILON_SUSY", id, 0.002);
    set(W, "EPSILON_SUSY", 5, 1.09);
    for (int k = 0; k < 6; ++k) {
        for (int r = 0; r < 3; ++r)
            for (int mm : {1, 2}) set(W, "MATRIX_BSM", LhaID{mm, k, r}, 0.3 * std::cos(mm + 1.3 * k - 0.8 * r));
        for (int c = 0; c < 6; ++c) set(W, "MATRIX_BSM", LhaID{9, k, c}, 0.05 * std::cos(0.4 * k - 0.9 * c));
        for (int i = 0; i < 2; ++i) {
            for (int mm : {3, 4})
                for (int q : {1, 2}) set(W, "MATRIX_BSM", LhaID{mm, i, k, q}, 0.1 * std::sin(1.0 + mm + 2 * i + 0.7 * k + 0.3 * q));
            for (int p = 0; p < 3; ++p)
                for (int q = 0; q < 3; ++q) set(W, "MATRIX_BSM", LhaID{12, k, i, p, q}, 0.01 * std::cos(0.5 * k + i + 0.3 * p - 0.7 * q));
        }
    }
    for (int i = 0; i < 2; ++i)
        for (int l = 0; l < 3; ++l)
            for (int mm : {5, 6}) set(W, "MATRIX_BSM", LhaID{mm, i, l, 1}, 0.2 * std::sin(2.0 * mm + i - 0.6 * l));
    for (int n = 13; n <= 16; ++n) set(W, "MATRIX_BSM", n, 0.01 * (n - 12));
    return m;
}

const ParamSrc::Map& view() {
    static const ParamSrc::Map m = [] {
        quiet_init("susy_matching");
        return synthetic_view();
    }();
    return m;
}

template <scalar_t (*F)(const ParamSrc&)>
void BM_body(benchmark::State& state) {
    const ParamSrc src(view(), "bench");
    for (auto _ : state) benchmark::DoNotOptimize(F(src));
}

}  // namespace

using namespace susy_matching;
BENCHMARK(BM_body<c1_nnlo>)->Name("C1_NNLO");
BENCHMARK(BM_body<c3_nnlo>)->Name("C3_NNLO");
BENCHMARK(BM_body<c4_nlo>)->Name("C4_NLO");
BENCHMARK(BM_body<c4_nnlo>)->Name("C4_NNLO");
BENCHMARK(BM_body<c7_lo>)->Name("C7_LO");
BENCHMARK(BM_body<c8_lo>)->Name("C8_LO");
BENCHMARK(BM_body<cp7_lo>)->Name("CP7_LO");
BENCHMARK(BM_body<c7_nlo>)->Name("C7_NLO");
BENCHMARK(BM_body<c9_lo>)->Name("C9_LO");
BENCHMARK(BM_body<c9_nlo>)->Name("C9_NLO");
BENCHMARK(BM_body<c10_nlo>)->Name("C10_NLO");
BENCHMARK(BM_body<cp9_lo>)->Name("CP9_LO");
BENCHMARK(BM_body<cp10_lo>)->Name("CP10_LO");
BENCHMARK(BM_body<cpq1_lo>)->Name("CPQ1_LO");

BENCHMARK_MAIN();
