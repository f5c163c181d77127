// What a scan over a two-Higgs-doublet point waits for on the Wilson side:
// every matched value of the B-sector groups (B at NNLO, BPrime, BScalar with
// its three leptons) and of the six charged-current groups read again after
// a change of the charged-Higgs mass; and each coefficient formula alone on
// its inputs. The logger stays at WARN, so the scalar coefficients' INFO
// lines cost only their level test.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>

#include "Core/adapters/DefaultPathsProvider.h"
#include "Core/domain/Parameter.h"
#include "ModelPointBench.h"
#include "PhysicalModel/domain/WCoef/BSM/BWilsonTHDM.h"
#include "PhysicalModel/domain/WCoef/BSM/ChargedCurrentScalarCoefficients.h"

namespace {

// Type II at tan(beta) = 30, M_H+ = M_H = M_A = 500 GeV, sin(beta - alpha) =
// 1, read as given over the shipped Standard-Model card.
std::string type_two_spectrum() {
    std::ifstream shipped(DefaultPathsProvider().assets_root() / "input_files" / "sm.slha");
    std::stringstream sm;
    sm << shipped.rdbuf();
    std::string text = sm.str();
    const std::string mass = "BLOCK MASS\n";
    text.insert(text.find(mass) + mass.size(), "   35   5.0E+02\n   36   5.0E+02\n   37   5.0E+02\n");
    std::ostringstream extra;
    extra.precision(17);
    extra << "BLOCK MINPAR\n    3   30.0\nBLOCK ALPHA\n   " << std::atan(30.0) - std::numbers::pi / 2 << "\n";
    for (const auto& [block, v] : {std::pair{"UCOUPL", 1.0 / 30.0}, {"DCOUPL", -30.0}, {"LCOUPL", -30.0}}) {
        extra << "BLOCK " << block << "\n";
        for (int i = 1; i <= 3; ++i) extra << "  " << i << "  " << i << "   " << v << "\n";
    }
    return text + extra.str();
}

void init_point() {
    init_model_point("thdm", Model::THDM, [](const std::filesystem::path& dir) {
        const std::filesystem::path card = dir / "thdm.slha";
        std::ofstream(card) << type_two_spectrum();
        return card;
    });
}

// The nine groups, each matched at the highest order it runs at.
struct Point : ModelPoint {
    Point()
        : ModelPoint({WGroup::B, WGroup::BPrime, WGroup::BScalar, WGroup::CC_bc, WGroup::CC_bu, WGroup::CC_cs,
                      WGroup::CC_cd, WGroup::CC_su, WGroup::CC_du},
                     80.379) {}
};

Point& point() {
    static Point* p = [] {
        init_point();
        return new Point();
    }();
    return *p;
}

void BM_RereadAfterChargedHiggsMassChange(benchmark::State& state) {
    time_reread_after_charged_higgs_mass_change(state, point(), 500.0, 600.0);
}
BENCHMARK(BM_RereadAfterChargedHiggsMassChange)->Unit(benchmark::kMicrosecond);

// Each formula on a view holding every input of the point.
ParamSrc::Map& inputs() {
    static ParamSrc::Map* map = [] {
        auto* m = new ParamSrc::Map();
        auto put = [&](ParameterType type, const char* block, LhaID id, double v) {
            const ParamId pid(type, BlockName(block), id);
            (*m)[pid] = std::make_shared<Parameter>(pid, scalar_t(v), scalar_t(0.0), scalar_t(0.0));
        };
        const double mw = 80.379, r = 1.0 / (mw * mw), beta = std::atan(30.0);
        const auto W = ParameterType::WILSON;
        put(W, "WPARAM_SI_BSM", {1}, 125.25 * 125.25 * r);
        for (long e : {2L, 3L, 4L}) put(W, "WPARAM_SI_BSM", {e}, 500.0 * 500.0 * r);
        put(W, "WPARAM_SI_BSM", {6}, beta);
        put(W, "WPARAM_SI_BSM", {7}, 1.0 / 30.0);
        put(W, "WPARAM_SI_BSM", {8}, -30.0);
        put(W, "WPARAM_SI_BSM", {9}, beta - std::numbers::pi / 2);
        for (long e : {101L, 102L, 103L}) put(W, "WPARAM_SI_BSM", {e}, -30.0);
        put(W, "WPARAM_MATCH_BSM", {1}, std::pow(168.3 / 500.0, 2));
        put(W, "WPARAM_MATCH_SM", {2, 1}, std::pow(168.3 / mw, 2));
        put(W, "WPARAM_MATCH_SM", {5, 1}, 2.95);
        put(W, "WPARAM_MATCH_SM", {6}, 168.3);
        put(W, "WPARAM_SI_SM", {3}, 0.10566);
        put(W, "WPARAM_SI_SM", {4}, 0.2312);
        for (long e : {31L, 32L, 33L}) put(W, "WPARAM_SI_SM", {e}, 0.10566);
        put(W, "EW_SCALE", {1}, mw);
        put(ParameterType::SM, "MASS", {1}, 0.00467);
        put(ParameterType::SM, "MASS", {2}, 0.00216);
        put(ParameterType::SM, "MASS", {3}, 0.0934);
        put(ParameterType::SM, "MASS_EW_SCALE", {3}, 0.0934 / 4.183 * 2.95);
        put(ParameterType::SM, "MASS", {13}, 0.10566);
        put(ParameterType::SM, "MASS", {4}, 1.27);
        put(ParameterType::SM, "MASS", {15}, 1.77686);
        put(ParameterType::SM, "MASS", {24}, mw);
        put(ParameterType::SM, "QCD", {5, 1}, 4.183);
        put(ParameterType::BSM, "MASS", {37}, 500.0);
        put(ParameterType::BSM, "MINPAR", {3}, 30.0);
        put(ParameterType::BSM, "YE", {2, 2}, -30.0);
        put(ParameterType::BSM, "YE", {3, 3}, -30.0);
        return m;
    }();
    return *map;
}

template <double (*Compute)(const ParamSrc&)>
void BM_Formula(benchmark::State& state) {
    Logger::getInstance()->setLevel(Logger::WARN);
    const ParamSrc src(inputs(), "bench");
    for (auto _ : state) benchmark::DoNotOptimize(Compute(src));
}
BENCHMARK(BM_Formula<&C3_THDM::compute_NNLO>)->Name("C3_THDM NNLO");
BENCHMARK(BM_Formula<&C4_THDM::compute_NNLO>)->Name("C4_THDM NNLO");
BENCHMARK(BM_Formula<&C7_THDM::compute_LO>)->Name("C7_THDM LO");
BENCHMARK(BM_Formula<&C7_THDM::compute_NLO>)->Name("C7_THDM NLO");
BENCHMARK(BM_Formula<&C7_THDM::compute_NNLO>)->Name("C7_THDM NNLO");
BENCHMARK(BM_Formula<&C8_THDM::compute_NNLO>)->Name("C8_THDM NNLO");
BENCHMARK(BM_Formula<&C9_THDM::compute_NLO>)->Name("C9_THDM NLO");
BENCHMARK(BM_Formula<&CP9_THDM::compute_LO>)->Name("CP9_THDM LO");
BENCHMARK(BM_Formula<&CQ1_THDM::compute_LO>)->Name("CQ1_THDM LO");
BENCHMARK(BM_Formula<&CQ2_THDM::compute_LO>)->Name("CQ2_THDM LO");
BENCHMARK(BM_Formula<&C_S1_bc_THDM::compute_LO>)->Name("C_S1_bc_THDM LO");
BENCHMARK(BM_Formula<&C_S2_du_SUSY::compute_LO>)->Name("C_S2_du_SUSY LO");

}  // namespace
