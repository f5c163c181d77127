// The evaluation of sensitivity probes: every probe's predictions land in its
// own slot, and the evaluations go context by context.
#include "Statistic/domain/SensitivityProbes.h"

#include "BusinessLogic/ShippedSmDatabase.h"
#include "Statistic/StatisticTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <vector>

namespace sensitivity_probes_test {

namespace {

using namespace statistic_test;

// Workers copy the parameter database: the cases run on the shipped one.
class SensitivityProbes : public observable_test::ShippedSmDatabase {};

// y0 = X1 + 10 X2 + 100 X3 at two contexts that differ in every input, probes
// planned input by input as the pruning plans them (both contexts of X1, then
// both of X2), on one and on three workers.
TEST_F(SensitivityProbes, EachProbeFillsItsOwnSlotAndContextsAreVisitedOneAfterTheOther) {
    const std::vector<std::map<ParamId, double>> contexts{{{x_id(1), 1.0}, {x_id(2), 2.0}, {x_id(3), 0.0}},
                                                          {{x_id(1), 1.5}, {x_id(2), 2.5}, {x_id(3), 1.0}}};
    std::vector<SensitivityProbe> probes;
    for (const int input : {1, 2}) {
        for (std::size_t context = 0; context < contexts.size(); ++context) {
            const double centre = contexts[context].at(x_id(input));
            probes.push_back(SensitivityProbe{context, x_id(input), centre - 0.25, centre + 0.25});
        }
    }
    const std::vector<ExperimentObs> measurements{ExperimentObs("E", y_id(0))};
    const auto y = [](const std::map<ParamId, double>& x) {
        return x.at(x_id(1)) + 10.0 * x.at(x_id(2)) + 100.0 * x.at(x_id(3));
    };
    for (const std::size_t workers : {1u, 3u}) {
        LinearModel model({{1.0, 10.0, 100.0}}, {0.0});
        // X3 names the context of each evaluation.
        std::mutex guard;
        std::vector<double> visited;
        model.hook = [&](const std::map<ParamId, double>& draw) {
            const std::lock_guard<std::mutex> lock(guard);
            visited.push_back(draw.at(x_id(3)));
            return false;
        };
        auto shared = std::make_shared<LinearModel>(model);
        const SensitivityEvaluations result =
            evaluate_sensitivity_probes(shared, {}, contexts, measurements, probes, workers, ModelWorkerSettings{});
        for (std::size_t j = 0; j < contexts.size(); ++j) {
            ASSERT_EQ(result.bases[j].values.size(), 1u);
            EXPECT_EQ(result.bases[j].values[0], y(contexts[j])) << j;
        }
        for (std::size_t k = 0; k < probes.size(); ++k) {
            std::map<ParamId, double> up = contexts[probes[k].context];
            std::map<ParamId, double> down = up;
            up[probes[k].id] = probes[k].hi;
            down[probes[k].id] = probes[k].lo;
            ASSERT_EQ(result.probes[k].up.size(), 1u);
            ASSERT_EQ(result.probes[k].down.size(), 1u);
            EXPECT_EQ(result.probes[k].up[0], y(up)) << workers << " " << k;
            EXPECT_EQ(result.probes[k].down[0], y(down)) << workers << " " << k;
        }
        ASSERT_EQ(visited.size(), 2u + 2u * probes.size());
        if (workers == 1) {
            // The first context's base and probes, then the second's.
            const std::vector<double> expected{0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 1.0, 1.0};
            EXPECT_EQ(visited, expected);
        }
    }
}

}  // namespace

}  // namespace sensitivity_probes_test
