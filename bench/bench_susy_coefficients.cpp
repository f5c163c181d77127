// What a scan over an MSSM point waits for on the Wilson side: building the
// SUSY groups B (NNLO), BPrime and BScalar (NLO) on SPS1a, and every matched
// value of the three groups, three leptons, read again after a change of
// the charged-Higgs mass (goal: under 5 ms). The logger stays at WARN.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

#include "Common/Logger.h"
#include "Common/Mapper/GroupMapper.h"
#include "Core/adapters/DefaultPathsProvider.h"
#include "Core/adapters/LhaPrototypeLayout.h"
#include "Core/adapters/TolvarinMaster.h"
#include "Core/domain/Parameters.h"
#include "PhysicalModel/adapters/WilsonBuilder.h"
#include "PhysicalModel/domain/CoefficientManager.h"
#include "PhysicalModel/domain/WGroup/CoefficientGroup.h"

namespace {

namespace fs = std::filesystem;

// The shipped SPS1a spectrum read as given, with model SUSY.
void init_point() {
    const fs::path dir = fs::temp_directory_path() / ("tolvarin_bench_susy_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ::setenv("TOLVARIN_CACHE_ROOT", (dir / "cache").c_str(), 1);
    Logger::getInstance()->setLevel(Logger::WARN);
    TolvarinConfig config;
    config.model = Model::SUSY;
    config.flags[ExternalFlag::IS_LHA_SPECTRUM] = true;
    std::streambuf* saved = std::cout.rdbuf(nullptr);
    TolvarinMaster().pre_init_add_blocks({LhaPrototypeSpec{BlockName("USQMIX"), 3, 2, -1, -1, -1, false}});
    TolvarinMaster().init((DefaultPathsProvider().assets_root() / "input_files" / "sps1a.slha").native(), config);
    std::cout.rdbuf(saved);
    fs::remove_all(dir);
}

struct Point {
    std::unique_ptr<WilsonBuilder> builder;
    std::shared_ptr<CoefficientManager> manager;
    std::map<std::string, std::vector<std::string>> orders;

    Point() {
        WilsonBuildConfig config;
        for (WGroup g : {WGroup::B, WGroup::BPrime, WGroup::BScalar}) {
            const SymbolId<WGroupTag> id = GroupMapper::to_id(g);
            config.groups.insert(id);
            orders[id.name] = g == WGroup::B         ? std::vector<std::string>{"LO", "NLO", "NNLO"}
                              : g == WGroup::BScalar ? std::vector<std::string>{"LO", "NLO"}
                                                     : std::vector<std::string>{"LO"};
        }
        config.matching_scale = 80.4191121;
        config.hadronic_scale = 4.8;
        config.order = QCDOrder::NNLO;
        builder = std::make_unique<WilsonBuilder>(config);
        manager = builder->get_coefficient_manager();
    }

    double read_all() const {
        double sum = 0.0;
        for (const auto& [name, group_orders] : orders) {
            for (const auto& [member, coefficient] : *manager->getGroups().at(name)) {
                for (const std::string& order : group_orders) {
                    sum += manager->getMatchingCoefficient(name, member, order, ContributionType::TOTAL).real();
                }
            }
        }
        return sum;
    }
};

bool& initialised() {
    static bool done = [] {
        init_point();
        return true;
    }();
    return done;
}

void BM_BuildSusyGroups(benchmark::State& state) {
    initialised();
    for (auto _ : state) {
        Point p;
        benchmark::DoNotOptimize(p.manager.get());
    }
}
BENCHMARK(BM_BuildSusyGroups)->Unit(benchmark::kMillisecond);

void BM_RereadAfterChargedHiggsMassChange(benchmark::State& state) {
    initialised();
    static Point* p = new Point();
    const auto bsm = Parameters::GetInstance(ParameterType::BSM);
    double m_h = 408.131823;
    for (auto _ : state) {
        m_h = m_h == 408.131823 ? 450.0 : 408.131823;
        bsm->setBlockValue(BlockName("MASS"), LhaID{37}, scalar_t(m_h));
        benchmark::DoNotOptimize(p->read_all());
    }
}
BENCHMARK(BM_RereadAfterChargedHiggsMassChange)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// The reads alone, nothing changed: what the re-read above costs beyond
// recomputing the values that follow M_H+.
void BM_RereadUnchanged(benchmark::State& state) {
    initialised();
    static Point* p = new Point();
    for (auto _ : state) benchmark::DoNotOptimize(p->read_all());
}
BENCHMARK(BM_RereadUnchanged)->Unit(benchmark::kMicrosecond);

}  // namespace
