// The B -> K form factors on the shipped defaults against reference values
// computed outside the library from the published fit files themselves
// (python/tests/test_bk_form_factor_reference.py writes them and runs this
// test with TOLVARIN_BK_FF_REFERENCE naming the file). Without that file the
// test has nothing to compare and is skipped.
#include "BusinessLogic/ShippedSmDatabase.h"
#include "BusinessLogic/adapters/ObsParameterProxy.h"
#include "BusinessLogic/domain/Calculators/BPFFCalculator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>

namespace bk_form_factor_reference_test {

namespace {

class BKFormFactorReference : public observable_test::ShippedSmDatabase {};

// Each line: B code, kaon code, source (BP_FF_Src value), kind (BP_FF value),
// q² in GeV², the reference value and its tolerance.
TEST_F(BKFormFactorReference, EveryGeneratedSourceMatchesTheFitFiles) {
    const char* file = std::getenv("TOLVARIN_BK_FF_REFERENCE");
    if (file == nullptr) GTEST_SKIP() << "no reference values given";
    std::ifstream in(file);
    ASSERT_TRUE(in) << file;
    auto port = std::make_shared<ObsParameterProxy>(ParameterType::DECAY);
    std::map<std::tuple<int, int, int>, std::unique_ptr<BPFFCalculator>> calculators;
    int lines = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        int B = 0, K = 0, source = 0, kind = 0;
        double q2 = 0.0, expected = 0.0, tolerance = 0.0;
        ASSERT_TRUE(fields >> B >> K >> source >> kind >> q2 >> expected >> tolerance) << line;
        auto& calculator = calculators[{B, K, source}];
        if (!calculator) calculator = std::make_unique<BPFFCalculator>(B, K, port, static_cast<BP_FF_Src>(source));
        EXPECT_NEAR(calculator->get(static_cast<BP_FF>(kind), q2), expected, tolerance) << line;
        ++lines;
    }
    EXPECT_GT(lines, 0);
}

}  // namespace

}  // namespace bk_form_factor_reference_test
