// Caller-side cost of one log call: at a level that is written (formatting,
// the terminal line and the queue append; the file is written by the writer
// thread) and at a level that is filtered out, from 1 and from 8 threads.
//
// Every written call prints its terminal line, so run it as
//   bench_common --benchmark_out=bench.txt --benchmark_out_format=console >/dev/null
// The log files go to a temporary directory that is removed at exit.
#include "Common/Logger.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <stdlib.h>

namespace {

struct TemporaryWorkDir {
    TemporaryWorkDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tolvarin-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            dir = pattern;
            std::filesystem::current_path(dir);
        }
    }
    ~TemporaryWorkDir() {
        std::error_code ec;
        std::filesystem::current_path(std::filesystem::temp_directory_path(), ec);
        std::filesystem::remove_all(dir, ec);
    }
    std::filesystem::path dir;
};

// Built before the logger, so destroyed after it has written its last line.
const TemporaryWorkDir work_dir;

void BM_LogWritten(benchmark::State& state) {
    Logger* logger = Logger::getInstance();
    int i = 0;
    for (auto _ : state) {
        logger->log(Logger::INFO, __FILE__, __LINE__, __func__, "", "Observable", "BR_B_Kstar_mu_mu", "bin", i++, 0.25);
    }
    if (state.thread_index() == 0) {
        logger->flush();
    }
}
BENCHMARK(BM_LogWritten)->Threads(1)->Threads(8)->UseRealTime();

void BM_LogFiltered(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        TOLVARIN_LOG(DEBUG, "", "Observable", "BR_B_Kstar_mu_mu", "bin", i++, 0.25);
    }
    benchmark::DoNotOptimize(i);
}
BENCHMARK(BM_LogFiltered)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
