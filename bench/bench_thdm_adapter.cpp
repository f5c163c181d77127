// One two-Higgs-doublet spectrum from an input card, as the library computes
// it before loading a model: the card read into the calculator with its
// consistency checks, then (second case) the whole spectrum file with the
// QCD-corrected widths, DECAY blocks and the MGUSER couplings.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "ExternalIntegration/THDM/THDM.h"
#include "ExternalIntegration/TwoHDMCalculator.h"

namespace {

namespace fs = std::filesystem;
using tolvarin::thdm::THDM;

// Physical basis, type II, PDG-like Standard-Model inputs.
const char* const kCard =
    "Block MODSEL\n    0   10\n"
    "Block SMINPUTS\n    1  127.934\n    2  1.16637e-05\n    3  0.118\n    4  91.1876\n    6  173.0\n    7  1.777\n"
    "Block MINPAR\n    3  3.0\n   18  15000.0\n   20  0.98\n   24  2\n"
    "Block MASS\n   25  125.0\n   35  400.0\n   36  420.0\n   37  440.0\n";

struct Scratch {
    fs::path dir = fs::temp_directory_path() / ("bench-thdm-spectrum-" + std::to_string(::getpid()));
    fs::path card = dir / "card.lha";
    fs::path spectrum = dir / "Spectrum" / "card.lha";
    Scratch() {
        fs::create_directories(dir);
        std::ofstream(card) << kCard;
    }
    ~Scratch() { fs::remove_all(dir); }
};

// The calculator reports each written file on standard output.
struct QuietStdout {
    int saved = ::dup(STDOUT_FILENO);
    QuietStdout() {
        std::fflush(stdout);
        std::FILE* null = std::fopen("/dev/null", "w");
        ::dup2(::fileno(null), STDOUT_FILENO);
        std::fclose(null);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
    }
};

void BM_ThdmSpectrumFromCard(benchmark::State& state) {
    const Scratch scratch;
    for (auto _ : state) {
        THDM model;
        benchmark::DoNotOptimize(model.read_LesHouches(scratch.card.c_str()));
        benchmark::DoNotOptimize(model.check_unitarity(50.26548245743669));
        benchmark::DoNotOptimize(model.check_perturbativity(12.566370614359172));
        benchmark::DoNotOptimize(model.check_stability());
    }
}
BENCHMARK(BM_ThdmSpectrumFromCard)->Unit(benchmark::kMicrosecond);

void BM_ThdmSpectrumFileWithWidths(benchmark::State& state) {
    const Scratch scratch;
    const QuietStdout quiet;
    for (auto _ : state) {
        TwoHDMCalculator().calculateSpectrum(scratch.card.string(), scratch.spectrum.string());
    }
}
BENCHMARK(BM_ThdmSpectrumFileWithWidths)->Unit(benchmark::kMillisecond);

}  // namespace
