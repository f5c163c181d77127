// Worker threads read one database that the driving thread leaves alone, as
// the Monte Carlo workers do. Meant to be run under ThreadSanitizer too
// (-DTOLVARIN_SANITIZE=thread): any write on the read path shows up there as
// a data race; here the values read must stay exact.
#include "Core/domain/BlockAccessor.h"
#include "Core/domain/DependentBlock.h"
#include "Core/domain/DependentParameter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace concurrent_read_test {

TEST(ConcurrentRead, WorkersReadUpToDateValuesWithoutWriting) {
    auto database = std::make_shared<BlockAccessor>();
    auto inputs = std::make_shared<Block>();
    inputs->set_name(SMINPUTS);
    for (long i = 1; i <= 8; ++i) {
        inputs->store(i, std::make_shared<Parameter>(ParamId(ParameterType::SM, SMINPUTS, i), 0.5 * i, 0.0, 0.0));
    }
    database->emplace(SMINPUTS, inputs);
    auto squares = std::make_shared<DependentBlock>(
        DependentBlock::Sources{{"SMINPUTS", inputs}}, [](const BlockSrc& src, std::shared_ptr<DependentBlock> self) {
            for (int i = 1; i <= 8; ++i) {
                const scalar_t v = src.get_val("SMINPUTS", i);
                self->store_or_assign(i, std::make_shared<Parameter>(ParamId(ParameterType::SM, "SQUARES", i), v * v,
                                                                     0.0, 0.0));
            }
        });
    squares->set_name("SQUARES");
    database->emplace(BlockName("SQUARES"), squares);
    squares->init();
    const auto first = inputs->retrieve(1);
    const auto sum = std::make_shared<DependentParameter>(
        ParamId(ParameterType::SM, "SQUARES", 100), DependentParameter::Sources{{first->get_id(), first}},
        [id = first->get_id()](const ParamSrc& src, std::shared_ptr<DependentParameter> self) {
            self->set_expected(src.get_val(id) + 1.0);
        });
    sum->init();
    squares->getItems();
    squares->store(100, sum);
    // Brought up to date once on the driving thread; then only read.
    ASSERT_EQ(sum->get_val(), scalar_t(1.5));
    const ParamSrc::Map sources{{first->get_id(), first}};
    const auto shared = database->view({SMINPUTS, BlockName("SQUARES")});

    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&] {
            const ParamSrc src(sources, "SM::READ");
            for (int n = 0; n < 2000; ++n) {
                const long i = 1 + n % 8;
                const double x = 0.5 * static_cast<double>(i);
                if (database->getValue(SMINPUTS, i) != scalar_t(x) ||
                    shared->getValue(std::string_view("squares"), i) != scalar_t(x * x) ||
                    src.get_val(ParameterType::SM, "SMINPUTS", 1) != scalar_t(0.5) ||
                    database->getParameter(BlockName("SQUARES"), 100)->get_val() != scalar_t(1.5)) {
                    ++wrong;
                }
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace concurrent_read_test
