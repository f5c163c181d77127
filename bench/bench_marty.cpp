// The MARTY bridge on the project's stand-in installation: a cold build of
// C10, the first evaluation of a new bridge object on a complete cache (what
// a new process does after start-up), and a repeated evaluation.
//
// Run: build/bench/bench_marty (the stand-in is found in build/marty_standin).

#include "BuildInfo.h"
#include "Common/Logger.h"
#include "Core/domain/MartyRuntimeConfig.h"
#include "ExternalIntegration/MartyInterface/FileNameManager.h"
#include "ExternalIntegration/MartyInterface/MartyInterface.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

// Answers from three fixed values only; a lookup of any other block and id throws
// std::out_of_range from the map's at().
class FixedInputs : public IMartyParameterProxy<std::string, LhaID> {
public:
    scalar_t operator()(const std::string& block, const LhaID& id) const override {
        // Keys hold the text form of the id, so the two-part LhaID{7, 1} is found by the same
        // to_string() that line of the lookup applies to its argument.
        static const std::map<std::pair<std::string, std::string>, double> values{
            {{"MASS_EW_SCALE", LhaID{6}.to_string()}, 172.57},
            {{"MASS", LhaID{24}.to_string()}, 80.379},
            {{"SMINPUTS", LhaID{7, 1}.to_string()}, 0.23121}};
        return scalar_t(values.at({block, id.to_string()}));
    }
};

class SmModel : public ICoreAPI<Model> {
public:
    Model get() override { return Model::SM; }
};

const fs::path kRoot = fs::temp_directory_path() / "tolvarin bench marty";

// Points process-wide settings at one cache directory; each benchmark calls it before making a
// bridge.
void use_cache(const fs::path& cache) {
    Logger::getInstance()->setLevel(Logger::WARN);
    FileNameManager::setTestingRoots(cache.native(), (fs::path(TOLVARIN_ASSETS_ROOT) / "template" / "MARTY").native(),
                                     TOLVARIN_ASSETS_ROOT);
    MartyRuntimeConfig::external_install_path() = fs::path(TOLVARIN_MARTY_STANDIN_PREFIX);
}

std::unique_ptr<MartyInterface> bridge() {
    auto inputs = std::make_shared<FixedInputs>();
    // One object serves as both parameter sources.
    return std::make_unique<MartyInterface>(inputs, inputs, std::make_shared<SmModel>());
}

// Removes the directory of the returned table, inside the measured time, so the next call starts
// without that table while the cache outside it stays.
void evaluate(MartyInterface& b) {
    const std::string model = (fs::path(TOLVARIN_ASSETS_ROOT) / "input_files" / "marty_model" / "sm.h").native();
    const fs::path table = b.calculate_isolated("C10", "SM", "SM", 80.379, model, false, false, false);
    fs::remove_all(table.parent_path());
}

void BM_ColdBuildOfC10(benchmark::State& state) {
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each pass gets its own directory, "cold 0" then "cold 1", emptied first because an
        // interrupted run may have left one.
        const fs::path cache = kRoot / ("cold " + std::to_string(n++));
        fs::remove_all(cache);
        use_cache(cache);
        auto b = bridge();
        state.ResumeTiming();
        evaluate(*b);
    }
    fs::remove_all(kRoot);
}
BENCHMARK(BM_ColdBuildOfC10)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_FirstEvaluationOfANewBridge(benchmark::State& state) {
    use_cache(kRoot / "warm");
    // Fills the cache untimed; this temporary bridge is gone before the loop, where construction
    // is timed too.
    evaluate(*bridge());
    for (auto _ : state) {
        auto b = bridge();
        evaluate(*b);
    }
}
BENCHMARK(BM_FirstEvaluationOfANewBridge)->Unit(benchmark::kMillisecond);

void BM_RepeatedEvaluation(benchmark::State& state) {
    use_cache(kRoot / "warm");
    auto b = bridge();
    // The first evaluation stays outside the time, so the loop measures only later calls on the
    // same object.
    evaluate(*b);
    for (auto _ : state) evaluate(*b);
    // The library may call this function again with more iterations; the untimed evaluation then
    // refills the cache.
    fs::remove_all(kRoot);
}
BENCHMARK(BM_RepeatedEvaluation)->Unit(benchmark::kMillisecond);

}  // namespace
