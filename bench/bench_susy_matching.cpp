// Cost of one call of each SUSY matching body on the SPS1a spectrum: the
// dependent blocks are built by the SUSY parameter helpers from the card of
// the SLHA paper's example (Skands et al. 2004), as a SUSY run builds them,
// and the view holds them with the card's own entries. The singlet matching
// runs on the same card with the singlet states added (synthetic inputs,
// orthonormal mixing rows); it is timed last, after the MSSM bodies.
//
// The bodies keep their loop-function values while the spectrum is the
// same, as in a fit that moves other inputs: the *_NewSpectrum cases
// alternate between two spectra that differ in the lighter chargino's mass,
// so that every call computes them again.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>

#include "Common/Logger.h"
#include "Common/Mapper/GroupMapper.h"
#include "Core/adapters/LhaPrototypeLayout.h"
#include "Core/adapters/TolvarinMaster.h"
#include "Core/domain/Parameter.h"
#include "Core/domain/Parameters.h"
#include "Core/domain/TolvarinConfig.h"
#include "PhysicalModel/adapters/WilsonParamComposer.h"
#include "PhysicalModel/domain/Helper/BSM/SUSYParametersHelper.h"
#include "PhysicalModel/domain/Helper/WilsonParametersHelper.h"
#include "PhysicalModel/domain/SusyMatching/DipoleSusyMatching.h"
#include "PhysicalModel/domain/SusyMatching/FourQuarkSusyMatching.h"
#include "PhysicalModel/domain/SusyMatching/NMSSMScalarMatching.h"
#include "PhysicalModel/domain/SusyMatching/PrimedScalarSusyMatching.h"
#include "PhysicalModel/domain/SusyMatching/ScalarSusyMatching.h"
#include "PhysicalModel/domain/SusyMatching/SemileptonicSusyMatching.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The singlet states and inputs added to the card, after the header of MASS
// and AU, and as blocks of their own.
std::string with_singlet_states(std::string card) {
    auto after_header = [&](const std::string& block, const std::string& lines) {
        const std::size_t header = card.find("BLOCK " + block + " ");
        const std::size_t end = card.find('\n', header);
        card = card.substr(0, end + 1) + lines + card.substr(end + 1);
    };
    after_header("MASS", "        45     5.00000000E+02   # H3\n        46     6.00000000E+02   # A2\n");
    after_header("AU", "  1  1    -6.00000000E+02\n");
    card += "BLOCK NMHMIX\n"
            "  1  1  1.10000000E-01\n  1  2  9.90000000E-01\n  1  3  8.80000000E-02\n"
            "  2  1  9.93000000E-01\n  2  2 -1.08000000E-01\n  2  3 -3.80000000E-02\n"
            "  3  1 -2.80000000E-02\n  3  2 -9.20000000E-02\n  3  3  9.95000000E-01\n"
            "BLOCK NMAMIX\n"
            "  1  1  5.00000000E-02\n  1  2  1.00000000E-02\n  1  3  9.98700000E-01\n"
            "  2  1  9.94000000E-01\n  2  2  1.02000000E-01\n  2  3 -5.10000000E-02\n"
            "BLOCK NMSSMRUN\n  1  3.00000000E-01\n  2  2.00000000E-01\n  3  2.00000000E+02\n  5  1.50000000E+02\n";
    return card;
}

// The database on the card (USQMIX declared as a SUSY run declares it), at
// WARN, the banner kept off the terminal, in a cache root of its own: made
// on the first call, switched to the card on later ones.
void init_database(const std::string& text, const std::string& tag) {
    const fs::path dir = fs::temp_directory_path() / ("tolvarin_bench_susy_" + tag + "_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ::setenv("TOLVARIN_CACHE_ROOT", (dir / "cache").c_str(), 1);
    const fs::path card = dir / "card.slha";
    std::ofstream(card) << text;
    Logger::getInstance()->setLevel(Logger::WARN);
    std::streambuf* saved = std::cout.rdbuf(nullptr);
    TolvarinConfig config;
    config.model = Model::SUSY;
    config.flags[ExternalFlag::IS_LHA_SPECTRUM] = true;
    static bool made = false;
    if (made) {
        TolvarinMaster().switch_lha(card.native(), config);
    } else {
        TolvarinMaster().pre_init_add_blocks({{BlockName("USQMIX"), 3, 2, -1, -1, -1, false}});
        TolvarinMaster().init(card.native(), config);
        made = true;
    }
    Parameters::GetInstance(ParameterType::SM);
    std::cout.rdbuf(saved);
    fs::remove_all(dir);
}

// The view of every entry the bodies read, built once on SPS1a.
const ParamSrc::Map& view() {
    static const ParamSrc::Map m = [] {
        init_database(slurp(TOLVARIN_SPS1A_CARD), "mssm");
        auto composer = std::make_shared<WilsonParamComposer>();
        std::streambuf* saved = std::cout.rdbuf(nullptr);
        WilsonParameterHelper(composer).init(2, GroupMapper::to_id(WGroup::B));
        SUSYParameterHelper(composer).init(2, GroupMapper::to_id(WGroup::B));
        std::cout.rdbuf(saved);
        ParamSrc::Map out;
        auto add_block = [&](ParameterType type, const char* block) {
            const auto parameters = Parameters::GetInstance(type);
            for (const auto& [id, value] : parameters->get_block_infos(BlockName(block)))
                out[ParamId(type, BlockName(block), id)] = parameters->get_parameter(BlockName(block), id);
        };
        for (const char* block : {"WPARAM_SI_BSM", "WPARAM_MATCH_BSM", "MATRIX_BSM", "EPSILON_SUSY", "WPARAM_SI_SM",
                                  "WPARAM_MATCH_SM", "EW_SCALE"})
            add_block(ParameterType::WILSON, block);
        for (const char* block : {"MASS", "GAUGE", "MINPAR", "ALPHA", "HMIX", "UMIX", "VMIX"})
            add_block(ParameterType::BSM, block);
        for (const char* block : {"MASS", "MASS_EW_SCALE", "GAUGE", "VCKM"}) add_block(ParameterType::SM, block);
        return out;
    }();
    return m;
}

template <scalar_t (*F)(const ParamSrc&)>
void BM_body(benchmark::State& state) {
    const ParamSrc src(view(), "bench");
    for (auto _ : state) benchmark::DoNotOptimize(F(src));
}

// The view with the lighter chargino's mass moved by one part in 10^9.
const ParamSrc::Map& moved_view() {
    static const ParamSrc::Map m = [] {
        ParamSrc::Map out = view();
        const ParamId id(ParameterType::WILSON, BlockName("WPARAM_SI_BSM"), LhaID{13, 0});
        const scalar_t mass = out.at(id)->get_val();
        out[id] = std::make_shared<Parameter>(id, mass * (1.0 + 1e-9), scalar_t(0.0), scalar_t(0.0));
        return out;
    }();
    return m;
}

template <scalar_t (*F)(const ParamSrc&)>
void BM_body_new_spectrum(benchmark::State& state) {
    const ParamSrc spectra[2] = {ParamSrc(view(), "bench"), ParamSrc(moved_view(), "bench")};
    int call = 0;
    for (auto _ : state) benchmark::DoNotOptimize(F(spectra[call++ & 1]));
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
BENCHMARK(BM_body<cq1_lo>)->Name("CQ1_LO");
BENCHMARK(BM_body<cq2_lo>)->Name("CQ2_LO");
BENCHMARK(BM_body<cq1_nlo>)->Name("CQ1_NLO");
BENCHMARK(BM_body<cq2_nlo>)->Name("CQ2_NLO");
BENCHMARK(BM_body_new_spectrum<cp9_lo>)->Name("CP9_LO_NewSpectrum");
BENCHMARK(BM_body_new_spectrum<cp10_lo>)->Name("CP10_LO_NewSpectrum");
BENCHMARK(BM_body_new_spectrum<cpq1_lo>)->Name("CPQ1_LO_NewSpectrum");
BENCHMARK(BM_body_new_spectrum<cq1_lo>)->Name("CQ1_LO_NewSpectrum");
BENCHMARK(BM_body_new_spectrum<cq2_lo>)->Name("CQ2_LO_NewSpectrum");
BENCHMARK(BM_body_new_spectrum<c9_nlo>)->Name("C9_NLO_NewSpectrum");
BENCHMARK(BM_body_new_spectrum<c10_nlo>)->Name("C10_NLO_NewSpectrum");

// Last: the database is made anew with the singlet states.
static void BM_singlet_matching(benchmark::State& state) {
    const ParamSrc src(view(), "bench");
    init_database(with_singlet_states(slurp(TOLVARIN_SPS1A_CARD)), "nmssm");
    if (!nmssm_scalar_matching::compute(src, 32).active) state.SkipWithError("the singlet states are not active");
    for (auto _ : state) benchmark::DoNotOptimize(nmssm_scalar_matching::compute(src, 32));
}
BENCHMARK(BM_singlet_matching)->Name("NMSSM_scalar_matching");

BENCHMARK_MAIN();
