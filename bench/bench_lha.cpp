// Reading LHA-family files: a full SUSY spectrum through the file front end
// (what a user waits for at start-up), and synthetic blocks of growing size
// to show that reading time grows linearly with the number of rows.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Common/Logger.h"
#include "DataBase/adapters/LhaParser.h"
#include "DataBase/domain/DBManager.h"
#include "DataBase/domain/DBNode.h"
#include "DataBase/domain/LhaPrototypes.h"

namespace {

const std::string kSpectrum =
    (std::filesystem::path(__FILE__).parent_path() / "../core/tests/DataBase/data/sps1a.slha").string();

void quietLogger() {
    Logger::getInstance()->setLevel(Logger::ERROR);
}

void BM_ReadSusySpectrumFile(benchmark::State& state) {
    quietLogger();
    DBManager manager;
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager.read_from_file(kSpectrum));
    }
}
BENCHMARK(BM_ReadSusySpectrumFile)->Unit(benchmark::kMicrosecond);

// A mixing-matrix block of n rows of three cells each, with a global scale.
std::string mixingBlock(long rows) {
    std::ostringstream text;
    text << "BLOCK NMIX Q= 4.67034192E+02\n";
    for (long i = 0; i < rows; ++i) {
        text << "  " << i / 100 << "  " << i % 100 << "  " << 1.0 / static_cast<double>(i + 1) << "  # N\n";
    }
    return text.str();
}

void BM_ParseRows(benchmark::State& state) {
    quietLogger();
    LhaParser parser;
    parser.set_prototypes(BSM_PROTOTYPES);
    const std::string text = mixingBlock(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(parser.parse(text));
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<long long>(state.iterations()) * static_cast<long long>(text.size()));
}
BENCHMARK(BM_ParseRows)->RangeMultiplier(4)->Range(1 << 8, 1 << 16)->Complexity()->Unit(benchmark::kMicrosecond);

void BM_WriteRows(benchmark::State& state) {
    quietLogger();
    LhaParser parser;
    parser.set_prototypes(BSM_PROTOTYPES);
    const auto tree = parser.parse(mixingBlock(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(parser.writeToString("bench.slha", tree));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WriteRows)->RangeMultiplier(4)->Range(1 << 8, 1 << 16)->Complexity()->Unit(benchmark::kMicrosecond);

}  // namespace
