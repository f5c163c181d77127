// What a script waits for at the front door: the first init on the shipped
// defaults and the shipped Standard-Model example (read once per process, so
// timed once), a switch to another LHA file, and one export of the whole
// database per file format.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>

#include "Core/adapters/FileWriter.h"
#include "Core/adapters/TolvarinMaster.h"
#include "Common/Logger.h"

namespace fs = std::filesystem;

namespace {

const fs::path& scratch() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("tolvarin_bench_facade_" + std::to_string(::getpid()));
        fs::create_directories(d);
        ::setenv("TOLVARIN_CACHE_ROOT", (d / "cache").c_str(), 1);
        std::atexit([] { fs::remove_all(fs::temp_directory_path() / ("tolvarin_bench_facade_" + std::to_string(::getpid()))); });
        return d;
    }();
    return dir;
}

// The banner goes to standard output; keep it out of the table.
void quiet_init() {
    Logger::getInstance()->setLevel(Logger::WARN);
    std::streambuf* saved = std::cout.rdbuf(nullptr);
    TolvarinMaster().init("input_files/sm.slha");
    std::cout.rdbuf(saved);
}

// The later benchmarks need an initialised database even when run alone.
void ensure_initialised() {
    static const bool done = (quiet_init(), true);
    (void)done;
}

void BM_InitOnShippedDefaultsAndSmExample(benchmark::State& state) {
    scratch();
    for (auto _ : state) ensure_initialised();
}
BENCHMARK(BM_InitOnShippedDefaultsAndSmExample)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SwitchLha(benchmark::State& state) {
    scratch();
    ensure_initialised();
    TolvarinMaster master;
    for (auto _ : state) master.switch_lha("input_files/sm.slha", TolvarinConfig{});
}
BENCHMARK(BM_SwitchLha)->Unit(benchmark::kMillisecond);

void BM_ExportWholeDatabase(benchmark::State& state, const char* extension) {
    const std::string path = (scratch() / (std::string("export") + extension)).string();
    ensure_initialised();
    FileWriter writer;
    for (auto _ : state) writer.write(path);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(path)));
}
BENCHMARK_CAPTURE(BM_ExportWholeDatabase, json, ".json")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExportWholeDatabase, yaml, ".yaml")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExportWholeDatabase, slha, ".slha")->Unit(benchmark::kMillisecond);

}  // namespace
