#pragma once

// What the benchmarks of the new-physics coefficients at a model point
// share: the library initialised on a spectrum read as given, the point's
// Wilson groups built and matched, every matched value read again, and that
// read after a change of the charged-Higgs mass.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "Common/Logger.h"
#include "Common/Mapper/GroupMapper.h"
#include "Core/adapters/TolvarinMaster.h"
#include "Core/domain/Parameters.h"
#include "Core/domain/TolvarinConfig.h"
#include "PhysicalModel/adapters/WilsonBuilder.h"
#include "PhysicalModel/domain/CoefficientManager.h"
#include "PhysicalModel/domain/WGroup/CoefficientGroup.h"

// Initialises the library for `model` on the spectrum card `card` gives
// (called with a scratch directory it may write the card into), read as
// given, with warnings only, the banner kept off the terminal and a cache
// root of its own that is removed again.
template <class Card>
void init_model_point(const std::string& tag, Model model, Card card) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("tolvarin_bench_" + tag + "_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ::setenv("TOLVARIN_CACHE_ROOT", (dir / "cache").c_str(), 1);
    Logger::getInstance()->setLevel(Logger::WARN);
    TolvarinConfig config;
    config.model = model;
    config.flags[ExternalFlag::IS_LHA_SPECTRUM] = true;
    std::streambuf* saved = std::cout.rdbuf(nullptr);
    const fs::path path = card(dir);
    TolvarinMaster().init(path.native(), config);
    std::cout.rdbuf(saved);
    fs::remove_all(dir);
}

// The groups of a point built at a matching scale (hadronic scale 4.8 GeV,
// NNLO), each read at the orders it is matched at: B to NNLO, BScalar to
// NLO, every other at LO.
struct ModelPoint {
    std::unique_ptr<WilsonBuilder> builder;
    std::shared_ptr<CoefficientManager> manager;
    std::map<std::string, std::vector<std::string>> orders;

    ModelPoint(std::initializer_list<WGroup> groups, double matching_scale) {
        WilsonBuildConfig config;
        for (WGroup g : groups) {
            const SymbolId<WGroupTag> id = GroupMapper::to_id(g);
            config.groups.insert(id);
            orders[id.name] = g == WGroup::B         ? std::vector<std::string>{"LO", "NLO", "NNLO"}
                              : g == WGroup::BScalar ? std::vector<std::string>{"LO", "NLO"}
                                                     : std::vector<std::string>{"LO"};
        }
        config.matching_scale = matching_scale;
        config.hadronic_scale = 4.8;
        config.order = QCDOrder::NNLO;
        builder = std::make_unique<WilsonBuilder>(config);
        manager = builder->get_coefficient_manager();
    }

    // The sum of the real parts of every matched value.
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

// Every matched value of `point` read again after the charged-Higgs mass
// (BSM MASS 37) is set from one of two values to the other.
inline void time_reread_after_charged_higgs_mass_change(benchmark::State& state, const ModelPoint& point,
                                                        double m_first, double m_second) {
    const auto bsm = Parameters::GetInstance(ParameterType::BSM);
    double m_h = m_first;
    for (auto _ : state) {
        m_h = m_h == m_first ? m_second : m_first;
        bsm->setBlockValue(BlockName("MASS"), LhaID{37}, scalar_t(m_h));
        benchmark::DoNotOptimize(point.read_all());
    }
}
