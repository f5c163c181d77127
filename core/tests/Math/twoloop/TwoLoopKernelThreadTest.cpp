#include <gtest/gtest.h>

#include <complex>
#include <cstring>
#include <thread>
#include <vector>

#include "Math/domain/twoloop/EffectiveCoefficients.h"
#include "Math/domain/twoloop/GluonDipole.h"
#include "Math/domain/twoloop/KaonLoops.h"
#include "Math/domain/twoloop/QcdfKernels.h"
#include "Math/domain/twoloop/UpQuarkLoops.h"

namespace two_loop_kernel_thread_test {

// Every kernel over a mesh of its arguments, in a fixed order.
std::vector<std::complex<double>> EvaluateMesh() {
    std::vector<std::complex<double>> out;
    for (int i = 0; i <= 40; ++i) {
        const double s = -0.05 + i * 0.0275;  // -0.05 ... 1.05, both windows of A and B
        const double s4 = 4.4 * i / 40.0;     // 0 ... 4.4, past the ends of F87, F89, KP::F, KP::G
        for (double L : {-0.7, 0.0, 0.3}) {
            out.push_back(BV::A_Seidel(s, L));
            out.push_back(BV::B_Seidel(s, L));
            out.push_back(BV::f_27_u(s, L));
            out.push_back(BV::f_19_u(s, L));
            out.push_back(BV::f_29_u(s, L));
            out.push_back(BV::f_87(s4, L));
            out.push_back(BV::G2(s, L));
        }
        out.push_back(BV::f_89(s4));
        out.push_back(BV::G8(s));
        out.push_back(BV::h(1 + 0.5 * i, 1.4, 4.8));
        out.push_back(BV::h(1 + 0.5 * i, 0.0, 4.8));
        out.push_back(BV::C_Seidel(1 + 0.5 * i, 4.8));
        out.push_back(BV::B_0(0.5 * i - 2, 1.4));
        out.push_back(BV::L_1({s - 0.5, 0.1 * (i % 5) - 0.2}));
        for (double u : {0.1, 0.5, 0.9}) {
            out.push_back(BV::I_1(u, s * 0.8, 0.27));
            out.push_back(BV::hard_kernel(u, 0.02 + 0.005 * i));
        }
        out.push_back(BV::G(s, 0.08));
        out.push_back(KP::F(10 * s - 2));
        out.push_back(KP::G(10 * s - 2));
        out.push_back(KP::H(0.0, 0.1 + 0.05 * i));
        out.push_back(KP::H(0.3, 0.1 + 0.05 * i));
    }
    return out;
}

// The kernels keep no state: eight threads evaluating the whole mesh at once
// reproduce the single-thread values bit for bit (NaN payloads included).
TEST(TwoLoopKernelThreads, EightThreadsGiveTheSingleThreadBits) {
    const std::vector<std::complex<double>> reference = EvaluateMesh();
    constexpr int n_threads = 8;
    std::vector<std::vector<std::complex<double>>> results(n_threads);
    {
        std::vector<std::jthread> workers;
        for (int t = 0; t < n_threads; ++t) {
            workers.emplace_back([&results, t] {
                for (int repeat = 0; repeat < 3; ++repeat) results[t] = EvaluateMesh();
            });
        }
    }
    for (int t = 0; t < n_threads; ++t) {
        ASSERT_EQ(results[t].size(), reference.size()) << t;
        EXPECT_EQ(std::memcmp(results[t].data(), reference.data(), reference.size() * sizeof(reference[0])), 0)
            << "thread " << t;
    }
}

}  // namespace two_loop_kernel_thread_test
