// The B -> K* form factors on the shipped defaults against reference values
// computed outside the library from the published fit files themselves
// (python/tests/test_form_factor_reference.py writes them and runs this
// test with TOLVARIN_FF_REFERENCE naming the file). Without that file the
// test has nothing to compare and is skipped.
#include "BusinessLogic/ShippedSmDatabase.h"
#include "BusinessLogic/adapters/ObsParameterProxy.h"
#include "BusinessLogic/domain/Calculators/BVFFCalculator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>

namespace form_factor_reference_test {

namespace {

class FormFactorReference : public observable_test::ShippedSmDatabase {};

// Each line: source (BV_FF_Src value), kind (BV_FF value), q² in GeV², the
// reference value and its tolerance, optionally followed by the PDG codes of
// the B meson and the vector meson (B0 -> K*0 when absent).
TEST_F(FormFactorReference, EverySourceMatchesTheFitFiles) {
    const char* file = std::getenv("TOLVARIN_FF_REFERENCE");
    if (file == nullptr) GTEST_SKIP() << "no reference values given";
    std::ifstream in(file);
    ASSERT_TRUE(in) << file;
    auto port = std::make_shared<ObsParameterProxy>(ParameterType::DECAY);
    std::map<std::tuple<int, int, int>, std::unique_ptr<BVFFCalculator>> calculators;
    int lines = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        int source = 0, kind = 0;
        double q2 = 0.0, expected = 0.0, tolerance = 0.0;
        ASSERT_TRUE(fields >> source >> kind >> q2 >> expected >> tolerance) << line;
        int B = 511, V = 313;
        if (!(fields >> B >> V)) B = 511, V = 313;
        auto& calculator = calculators[{source, B, V}];
        if (!calculator) calculator = std::make_unique<BVFFCalculator>(B, V, port, static_cast<BV_FF_Src>(source));
        EXPECT_NEAR(calculator->get(static_cast<BV_FF>(kind), q2), expected, tolerance) << line;
        ++lines;
    }
    EXPECT_GT(lines, 0);
}

}  // namespace

}  // namespace form_factor_reference_test
