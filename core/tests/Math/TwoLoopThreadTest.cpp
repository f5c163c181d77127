// The two-loop functions keep no state: eight threads evaluating every one of
// them over a mesh give the single-thread results bit for bit (run under
// ThreadSanitizer to see that they touch nothing shared, the grid's fits made
// on first use included).
#include <gtest/gtest.h>

#include <complex>
#include <cstring>
#include <thread>
#include <vector>

#include "Math/domain/twoloop/ExponentialIntegral.h"
#include "Math/domain/twoloop/TwoLoopInterface.h"

namespace two_loop_thread_test {

std::vector<double> evaluate_mesh() {
    std::vector<double> out;
    for (double s : {0x1p-52, 0.05, 0.2, 0.39, 0.4, 0.45, 0.6, 0.75, 0.89, 0.900001, 0.95, 1.0, 1.3, 2.5}) {
        for (double z : {0.055, 0.0841, 0.1276}) {
            for (double L : {-0.3, 0.0, 0.4}) {
                for (unsigned long depth : {1ul, 6ul, 20ul}) {
                    for (auto f : {&BV::f_17, &BV::f_27, &BV::f_19_PS, &BV::f_19_1S, &BV::f_29_PS, &BV::f_29_1S}) {
                        const std::complex<double> v = f(s, L, z, depth);
                        out.push_back(v.real());
                        out.push_back(v.imag());
                    }
                }
            }
        }
    }
    for (double x : {-30.0, -5.0, -1.0, 0.5, 6.8, 7.5, 20.0, 49.9, 50.0, 120.0}) out.push_back(Ei(x));
    return out;
}

TEST(TwoLoopThreads, EightThreadsGiveTheSingleThreadResultsBitForBit) {
    std::vector<std::vector<double>> results(8);
    {
        std::vector<std::thread> workers;
        for (auto& r : results) workers.emplace_back([&r] { r = evaluate_mesh(); });
        for (auto& w : workers) w.join();
    }
    const std::vector<double> single = evaluate_mesh();
    for (const auto& r : results) {
        ASSERT_EQ(r.size(), single.size());
        // Bitwise, so that equal NaNs compare equal too.
        EXPECT_EQ(std::memcmp(r.data(), single.data(), single.size() * sizeof(double)), 0);
    }
}

}  // namespace two_loop_thread_test
