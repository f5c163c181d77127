// The hot path of every computation: reading one parameter (held, by
// identifier through an accessor, through a dependent value's source view),
// recomputing a stale dependent block, and layering two input stages.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "Core/domain/BlockAccessor.h"
#include "Core/domain/DependentBlock.h"
#include "Core/domain/ParamSrc.h"

namespace {

std::shared_ptr<Block> filled_block(const std::string& name, long entries, double offset) {
    auto block = std::make_shared<Block>();
    block->set_name(name);
    for (long i = 1; i <= entries; ++i) {
        block->store(i, std::make_shared<Parameter>(ParamId(ParameterType::SM, name, i), offset + 0.001 * i, 0.01, 0.0));
    }
    return block;
}

// A database of the size of the Standard-Model input: a few blocks of a few
// dozen entries.
std::shared_ptr<BlockAccessor> database() {
    auto accessor = std::make_shared<BlockAccessor>();
    for (const BlockName& name : {SMINPUTS, MASS, VCKMIN, FMASS, FCONST, FLIFE}) {
        accessor->emplace(name, filled_block(name.canonical(), 40, 1.0));
    }
    accessor->emplace(YU, filled_block("YU", 9, 0.5));
    return accessor;
}

// The first eight MASS entries, keyed as a dependent parameter's sources.
ParamSrc::Map mass_sources(const BlockAccessor& accessor) {
    ParamSrc::Map sources;
    for (long i = 1; i <= 8; ++i) {
        const auto p = accessor.getParameter(MASS, i);
        sources.emplace(p->get_id(), p);
    }
    return sources;
}

void BM_ReadHeldParameter(benchmark::State& state) {
    const auto accessor = database();
    const auto p = accessor->getParameter(MASS, 5);
    for (auto _ : state) {
        benchmark::DoNotOptimize(p->get_val());
    }
}
BENCHMARK(BM_ReadHeldParameter);

void BM_ReadParameterById(benchmark::State& state) {
    const auto accessor = database();
    const BlockName block = MASS;
    const LhaID id(5);
    for (auto _ : state) {
        benchmark::DoNotOptimize(accessor->getValue(block, id));
    }
}
BENCHMARK(BM_ReadParameterById);

void BM_ReadThroughParamSrc(benchmark::State& state) {
    const auto accessor = database();
    const ParamSrc::Map sources = mass_sources(*accessor);
    const ParamSrc src(sources, "SM::BENCH");
    const ParamId id(ParameterType::SM, MASS, 5);
    for (auto _ : state) {
        benchmark::DoNotOptimize(src.get_val(id));
    }
}
BENCHMARK(BM_ReadThroughParamSrc);

void BM_ReadThroughParamSrcShortForm(benchmark::State& state) {
    const auto accessor = database();
    const ParamSrc::Map sources = mass_sources(*accessor);
    const ParamSrc src(sources, "SM::BENCH");
    for (auto _ : state) {
        benchmark::DoNotOptimize(src.get_val(ParameterType::SM, "MASS", 5));
    }
}
BENCHMARK(BM_ReadThroughParamSrcShortForm);

// A 3 x 3 block computed from nine inputs, made stale by one input change and
// read again.
void BM_RecomputeDirtyDependentBlock(benchmark::State& state) {
    const auto accessor = database();
    const std::shared_ptr<Block> inputs = accessor->at(YU);
    auto matrix = std::make_shared<DependentBlock>(
        DependentBlock::Sources{{"YU", inputs}}, [](const BlockSrc& src, std::shared_ptr<DependentBlock> self) {
            for (int i = 1; i <= 3; ++i) {
                for (int j = 1; j <= 3; ++j) {
                    const scalar_t v = src.get_val("YU", 3 * (i - 1) + j) * src.get_val("YU", 3 * (j - 1) + i);
                    self->store_or_assign(LhaID{i, j}, std::make_shared<Parameter>(ParamId(ParameterType::SM, "M", LhaID{i, j}),
                                                                                  v, 0.0, 0.0));
                }
            }
        });
    matrix->set_name("M");
    accessor->emplace(BlockName("M"), matrix);
    matrix->init();
    const auto input = inputs->retrieve(1);
    const LhaID entry{2, 2};
    double x = 0.5;
    for (auto _ : state) {
        x += 1e-9;
        input->set_expected(x);
        benchmark::DoNotOptimize(matrix->retrieve(entry)->get_val());
    }
}
BENCHMARK(BM_RecomputeDirtyDependentBlock);

// Two stages of 1,000 entries each (10 blocks of 100), half of the blocks in
// common.
void BM_PriorityMerge1000(benchmark::State& state) {
    auto newer = std::make_shared<BlockAccessor>();
    auto older = std::make_shared<BlockAccessor>();
    for (int b = 0; b < 10; ++b) {
        const std::string name = "BLOCK" + std::to_string(b);
        newer->emplace(BlockName(name), filled_block(name, 100, 2.0));
        const std::string other = "BLOCK" + std::to_string(b + 5);
        older->emplace(BlockName(other), filled_block(other, 100, 1.0));
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(newer >> older);
    }
}
BENCHMARK(BM_PriorityMerge1000)->Unit(benchmark::kMicrosecond);

}  // namespace
