// Reading the parameter database's files: a JSON parameter file and a YAML
// user file, with the entry count doubling from row to row so that the
// growth with size shows (Complexity reports the fitted order).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "DataBase/adapters/JsonParser.h"
#include "DataBase/adapters/YAMLParser.h"

namespace {

// n entries spread over blocks of `per_block` entries, in the layout of the
// default parameter file.
std::string json_parameters(int n, int per_block) {
    std::string text = "{\n";
    for (int block = 0; block * per_block < n; ++block) {
        text += block ? ",\n" : "";
        text += "  \"BLOCK" + std::to_string(block) + "\": {\n";
        for (int i = 0; i < per_block && block * per_block + i < n; ++i) {
            text += i ? ",\n" : "";
            text += "    \"" + std::to_string(i + 1) + "\": {\"central_value\": 0.1234567, \"stat_error\": 0.0012,"
                    " \"syst_error\": 0.0003, \"scale\": 4.18}";
        }
        text += "\n  }";
    }
    return text + "\n}";
}

std::string yaml_parameters(int n, int per_block) {
    std::string text = "# user parameters\n";
    for (int block = 0; block * per_block < n; ++block) {
        text += "BLOCK" + std::to_string(block) + ":\n";
        for (int i = 0; i < per_block && block * per_block + i < n; ++i) {
            text += "  " + std::to_string(i + 1) + ":\n    central_value: 0.1234567\n    stat_error: 0.0012\n"
                    "    scale: 4.18\n";
        }
    }
    return text;
}

std::string write_temp(const std::string& text, const char* extension) {
    const std::string path = "/tmp/tolvarin_bench_" + std::to_string(::getpid()) + extension;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

template <class Parser>
void read_file(benchmark::State& state, const std::string& text, const char* extension) {
    const std::string path = write_temp(text, extension);
    const Parser parser;
    for (auto _ : state) benchmark::DoNotOptimize(parser.readFromFile(path));
    std::remove(path.c_str());
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

// 100 entries per block, as in the default parameter file.
void BM_ReadJsonParameterFile(benchmark::State& state) {
    read_file<JSONParser>(state, json_parameters(static_cast<int>(state.range(0)), 100), ".json");
}

// All entries in one block: the case where storing through an alias scan
// per entry would grow with the square of the count.
void BM_ReadJsonSingleBlock(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    read_file<JSONParser>(state, json_parameters(n, n), ".json");
}

void BM_ReadYamlUserFile(benchmark::State& state) {
    read_file<YAMLParser>(state, yaml_parameters(static_cast<int>(state.range(0)), 100), ".yaml");
}

void BM_ReadYamlSingleBlock(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    read_file<YAMLParser>(state, yaml_parameters(n, n), ".yaml");
}

// For comparison: storing n members through DBNode::set, whose alias scan
// per key makes filling one node grow with the square of n. The readers
// store through the map's ordering instead (DBNode::set_by_order).
void BM_FillNodeByAliasScan(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        DBNode node;
        for (int i = 0; i < n; ++i) node.set(0.5, std::to_string(i));
        benchmark::DoNotOptimize(node);
    }
    state.SetComplexityN(n);
}

void BM_FillNodeByOrder(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        DBNode node;
        for (int i = 0; i < n; ++i) node.set_by_order(0.5, std::to_string(i));
        benchmark::DoNotOptimize(node);
    }
    state.SetComplexityN(n);
}

}  // namespace

BENCHMARK(BM_ReadJsonParameterFile)->RangeMultiplier(2)->Range(1250, 40000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_ReadJsonSingleBlock)->RangeMultiplier(2)->Range(1250, 40000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_ReadYamlUserFile)->RangeMultiplier(2)->Range(1250, 40000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_ReadYamlSingleBlock)->RangeMultiplier(2)->Range(1250, 40000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_FillNodeByAliasScan)->RangeMultiplier(2)->Range(1250, 8000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_FillNodeByOrder)->RangeMultiplier(2)->Range(1250, 20000)->Unit(benchmark::kMillisecond)->Complexity();
