/*
 * Builds a copula from whichever configuration the variant holds, passing on the seed and the
 * matrix, plus nu for Student-t.
 */
#include "Statistic/domain/CopulaFactory.h"

#include "Statistic/domain/GaussianCopula.h"
#include "Statistic/domain/StudentTCopula.h"

#include <stdexcept>
#include <type_traits>

std::unique_ptr<ICopula> make(unsigned int seed, const CopulaConfig& config) {
    return std::visit(
        [seed](const auto& cfg) -> std::unique_ptr<ICopula> {
            if constexpr (std::is_same_v<std::decay_t<decltype(cfg)>, GaussianCopulaConfig>) {
                return std::make_unique<GaussianCopula>(seed, cfg.R);
            } else {
                // Whatever is not Gaussian lands here, so an alternative added to CopulaConfig
                // needs its own branch.
                return std::make_unique<StudentTCopula>(seed, cfg.R, cfg.nu);
            }
        },
        config);
}

std::unique_ptr<ICopula> CopulaFactory::create(CopulaType type, const CopulaConfig& config, unsigned int seed) {
    // An enum class can hold a cast integer such as 7, and make never sees the type.
    if (type != CopulaType::GAUSSIAN && type != CopulaType::STUDENT_T) {
        throw std::invalid_argument("Unknown copula.");
    }
    const CopulaConfig copy = config;
    return make(seed, copy);
}
