#include "Core/infrastructure/EWHelper.h"

#include "Common/KeptValues.h"
#include "Common/Logger.h"
#include "Core/domain/BlockSrc.h"
#include "Core/domain/DependentBlock.h"
#include "Core/domain/DependentBlockManager.h"
#include "Core/domain/Parameter.h"
#include "Core/infrastructure/QCDHelper.h"
#include "Math/domain/linalg/GslCallback.h"
#include "Math/domain/linalg/Quadrature.h"
#include "Math/domain/table/PointMap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <numbers>
#include <optional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

// The four-flavour couplings from the five-flavour one at mu_b.
namespace ew_running {
double alpha_4_mu_b_from(double alpha5, double inverse_alpha_mz, double m_b, double mu_b);
double alpha_4_mu_c_from(double alpha5, double inverse_alpha_mz, double m_b, double mu_b, double mu_c);
}  // namespace ew_running

namespace {

constexpr double kPiSquared = 9.869604401089358;
constexpr double kOneOverThreePi = 0.1061032953945969;
constexpr double kThreePi = 9.42477796076938;
// 1/137.036, the coupling at zero momentum transfer.
constexpr double kThomsonAlpha = 0.0072973525205055605;

// The coupling the running reads: alpha_s with pole masses at the thresholds.
QCDHelper::CouplingOnThread strong_coupling() { return {MassType::POLE, MassType::POLE}; }

double a_s(const QCDHelper::CouplingOnThread& coupling, double scale) { return coupling(scale) / std::numbers::pi; }

double a_s(double scale) { return a_s(strong_coupling(), scale); }

double log_ratio_squared(double mu1, double mu2) { return std::log((mu2 / mu1) * (mu2 / mu1)); }

// An input the running cannot take, named before it turns into a NaN.
void check_ew_input(const char* entry, const char* meaning, double value) {
    if (!(std::isfinite(value) && value > 0.0)) {
        std::ostringstream message;
        message << "Cannot compute the EW block: " << entry << " (" << meaning << ") = " << value
                << ": it must be a finite positive number.";
        throw std::invalid_argument(message.str());
    }
}

// Positions of the top threshold and of Lambda_6 in alpha_s_inputs().
constexpr std::size_t kTopThreshold = 6;
constexpr std::size_t kLambda6 = 10;

// The two run couplings, alpha_5(mu_b) and alpha_4(mu_c).
struct EwCouplings {
    double alpha5 = 0.0;
    double alpha4c = 0.0;
    void add_bits(KeptKey& key) const { key.add_words(*this); }
};

EwCouplings ew_couplings(double inverse_alpha, double mz, double m_b, double mu_b, double mu_c) {
    // The four-flavour coupling runs down from the five-flavour one at
    // mu_b: its quadratures are done once for both.
    const double alpha5 = EWHelper::alpha_5_mu_b(inverse_alpha, mz, mu_b);
    return {alpha5, ew_running::alpha_4_mu_c_from(alpha5, inverse_alpha, m_b, mu_b, mu_c)};
}

// The run couplings of the last computation on this thread, under every
// number they were computed from. The block is marked stale by every write
// of a scale, also one that puts the scale back (neutral-meson mixing does,
// at every load); the quadratures are then done again only for other numbers.
std::pair<double, double> run_ew_couplings(double inverse_alpha, double mz, double m_b, double mu_b, double mu_c) {
    thread_local KeptValues<EwCouplings> kept(1, KeptEviction::OLDEST);
    std::vector<double> strong = QCDHelper::alpha_s_inputs(MassType::POLE, MassType::POLE);
    // The couplings read alpha_s only between the lowest and the highest of
    // mu_c, mu_b and M_Z (the quadrature's nodes lie inside its bounds). While
    // the top threshold lies above all three, no scale read has six flavours:
    // neither the threshold nor Lambda_6 enters, and a new top mass keeps the
    // integrals. Both stand in the key as zeros then.
    if (strong.size() > kLambda6 && strong[kTopThreshold] > std::max({mz, mu_b, mu_c})) {
        strong[kTopThreshold] = 0.0;
        strong[kLambda6] = 0.0;
    }
    KeptKey key;
    key.reserve(6 + strong.size());
    key.add_each(inverse_alpha, mz, m_b, mu_b, mu_c, strong);
    const auto fresh = [&] { return ew_couplings(inverse_alpha, mz, m_b, mu_b, mu_c); };
    const EwCouplings* found = kept.find(key.bits(), "the EW run couplings", fresh);
    if (found == nullptr) {
        found = &kept.keep(std::move(key).take(), fresh());
    }
    return {found->alpha5, found->alpha4c};
}

void compute_ew_block(const BlockSrc& src, std::shared_ptr<DependentBlock> block) {
    const double inverse_alpha = static_cast<double>(src.get_val("SMINPUTS", LhaID{1}));
    const double mz = static_cast<double>(src.get_val("SMINPUTS", LhaID{4}));
    const double m_b = static_cast<double>(src.get_val("QCD", std::pair<int, int>{5, 2}));
    const double mu_b = static_cast<double>(src.get_val("B_SCALE", LhaID{1}));
    const double mu_c = static_cast<double>(src.get_val("D_SCALE", LhaID{1}));
    check_ew_input("SMINPUTS 1", "1/alpha_em(M_Z)", inverse_alpha);
    check_ew_input("SMINPUTS 4", "M_Z", mz);
    check_ew_input("B_SCALE 1", "mu_b", mu_b);
    check_ew_input("D_SCALE 1", "mu_c", mu_c);

    const auto [alpha5, alpha4c] = run_ew_couplings(inverse_alpha, mz, m_b, mu_b, mu_c);

    const std::pair<LhaID, double> entries[] = {
        {LhaID{1, 1}, 1.0 / inverse_alpha}, {LhaID{1, 2}, alpha5}, {LhaID{1, 3}, alpha4c}, {LhaID{1, 4}, kThomsonAlpha}};
    for (const auto& [id, value] : entries) {
        // In place when the entry is there from the last recomputation.
        if (block->overwrite_entry(id, scalar_t(value), scalar_t(0.0), scalar_t(0.0))) {
            continue;
        }
        block->store_or_assign(id, std::make_shared<Parameter>(ParamId(ParameterType::SM, "EW", id), value, 0.0, 0.0));
    }
}

}  // namespace

namespace {

// a_s(sqrt s) at the nodes of one interval, for the three powers of the
// hadronic term: their quadratures start on the same nodes and mostly
// bisect alike, and each a_s is a run of alpha_s. The same number comes back
// for the same s, so every integral is the one computed alone.
class StrongCouplingAtNodes {
public:
    // The nodes are kept in `values`, emptied first: a map of the thread's
    // own that keeps its room from one interval to the next.
    explicit StrongCouplingAtNodes(PointMap<double>& values) : values(values) { values.clear(); }

    double operator()(double s) {
        if (const double* kept = values.find(s)) {
            return *kept;
        }
        // The inputs of the coupling are looked up at the first node, as a
        // run of alpha_s there would; no node writes the database.
        if (!coupling) {
            coupling = strong_coupling();
        }
        // A failed run keeps nothing.
        return values.insert(s, a_s(*coupling, std::sqrt(s)));
    }

private:
    PointMap<double>& values;
    std::optional<QCDHelper::CouplingOnThread> coupling;
};

// The thread's map of nodes, lent to one interval at a time. A run of
// alpha_s at a node reads the database but never this block, so an interval
// is not begun while another is open; should one be, it gets a map of its
// own.
class LentNodes {
public:
    LentNodes() : owned(lent() ? std::make_unique<PointMap<double>>() : nullptr) {
        if (!owned) {
            lent() = true;
        }
    }
    ~LentNodes() {
        if (!owned) {
            lent() = false;
        }
    }
    LentNodes(const LentNodes&) = delete;
    LentNodes& operator=(const LentNodes&) = delete;

    PointMap<double>& map() { return owned ? *owned : shared(); }

private:
    static PointMap<double>& shared() {
        thread_local PointMap<double> nodes;
        return nodes;
    }
    static bool& lent() {
        thread_local bool in_use = false;
        return in_use;
    }
    std::unique_ptr<PointMap<double>> owned;
};

// The integrand a_s^n / s where GSL calls it, without a std::function
// between: the same values in the same order, so the same integral. The
// power is read at run time, as it always was: a constant power could be
// compiled into a product, which need not be pow's number.
struct StrongPower {
    StrongCouplingAtNodes* a;
    int n;
};

double strong_integrand(double s, void* params) {
    auto* callback = static_cast<GslCallback<StrongPower>*>(params);
    if (callback->failed()) return std::numeric_limits<double>::quiet_NaN();
    try {
        const StrongPower& power = *callback->function;
        // glibc's pow gives x itself for the power 1 (checked on 2e8 doubles
        // and every power of two around 1): the division alone is the same
        // number.
        if (power.n == 1) {
            return (*power.a)(s) / s;
        }
        return std::pow((*power.a)(s), power.n) / s;
    } catch (...) {
        callback->error = std::current_exception();
        return std::numeric_limits<double>::quiet_NaN();
    }
}

double strong_integral(int n, double mu1, double mu2, StrongCouplingAtNodes& a) {
    const StrongPower power{&a, n};
    GslCallback<StrongPower> callback{&power, {}};
    return integrate(&strong_integrand, &callback, callback.error, mu1 * mu1, mu2 * mu2, 0.001);
}

}  // namespace

double EWHelper::I_s(int n, double mu1, double mu2) {
    LentNodes nodes;
    StrongCouplingAtNodes a(nodes.map());
    return strong_integral(n, mu1, mu2, a);
}

double EWHelper::delta_lept(double mu1, double mu2, double alpha) {
    return 3.0 * (1.0 + 0.75 * alpha / std::numbers::pi) * log_ratio_squared(mu1, mu2);
}

double EWHelper::delta_part(double mu1, double mu2, int n, double alpha) {
    const double nf = static_cast<double>(n);
    return ((nf / 36.0 + 0.8333333333333334) * alpha / std::numbers::pi + (nf / 3.0 + 2.0)) * log_ratio_squared(mu1, mu2);
}

// c1 is the sum of 3 Q^2 over the active quarks with its QED correction; the
// four-flavour QED factor 0.5 is kept as the established value.
double EWHelper::delta_had(double mu1, double mu2, int n, double alpha) {
    const bool four = n == 4;
    const double c1 = four ? 3.3333333333333335 - 0.5 * alpha / std::numbers::pi
                           : 3.6666666666666665 - 0.32407407407407407 * alpha / std::numbers::pi;
    const double c2 = four ? 6.643518518518519 : 6.747685185185185;
    const double c3 = four ? 3.6308534800738324 : -3.6808890872846867;
    LentNodes nodes;
    StrongCouplingAtNodes a(nodes.map());
    return c1 * strong_integral(1, mu1, mu2, a) + c2 * strong_integral(2, mu1, mu2, a) +
           c3 * strong_integral(3, mu1, mu2, a);
}

double EWHelper::pi_heavy(double scale, double charge, double mass, double n_light, double alpha) {
    const double L = log_ratio_squared(mass, scale);
    const double a = a_s(scale);
    const double B = (4.924196240746594 - (2.0 / 3.0) * n_light) * kPiSquared / 6.0 +
                     (15.902391975308642 - 0.7075617283950617 * n_light) + 5.0670037515130115 +
                     (12.13888888888889 - 0.7777777777777778 * n_light) * L +
                     (1.2916666666666667 - n_light / 12.0) * L * L;
    return L + (alpha / std::numbers::pi) * charge * charge * (0.75 * L + 2.8125) + a * (L + 3.75) + a * a * B;
}

double EWHelper::pi_light_heavy(double scale, double mass, double n_light) {
    const double L = log_ratio_squared(mass, scale);
    const double a = a_s(scale);
    return ((n_light - 2.0) / 9.0 + 8.0 / 9.0) * 3.0 * a * a *
           (0.22762345679012347 - 0.1527777777777778 * L - L * L / 12.0);
}

double EWHelper::alpha_5_mu_b(double inverse_alpha_mz, double mz, double mu_b) {
    const double alpha = 1.0 / inverse_alpha_mz;
    const double lept = delta_lept(mu_b, mz, alpha);
    const double part = delta_part(mu_b, mz, 5, alpha);
    const double had = delta_had(mu_b, mz, 5, alpha);
    return 1.0 / (inverse_alpha_mz + (lept + part + had) * kOneOverThreePi);
}

// The heavy-quark term takes the charge -2/3 with four light flavours: the
// established matching, kept although the b quark carries -1/3.
double EWHelper::alpha_4_mu_b(double inverse_alpha_mz, double mz, double m_b, double mu_b) {
    return ew_running::alpha_4_mu_b_from(alpha_5_mu_b(inverse_alpha_mz, mz, mu_b), inverse_alpha_mz, m_b, mu_b);
}

double EWHelper::alpha_4_mu_c(double inverse_alpha_mz, double mz, double m_b, double mu_b, double mu_c) {
    return ew_running::alpha_4_mu_c_from(alpha_5_mu_b(inverse_alpha_mz, mz, mu_b), inverse_alpha_mz, m_b, mu_b, mu_c);
}

namespace ew_running {

double alpha_4_mu_b_from(double alpha5, double inverse_alpha_mz, double m_b, double mu_b) {
    const double alpha = 1.0 / inverse_alpha_mz;
    const double heavy = EWHelper::pi_heavy(mu_b, -0.6666666666666666, m_b, 4.0, alpha);
    const double light = EWHelper::pi_light_heavy(mu_b, m_b, 4.0);
    return 1.0 / ((heavy + light) / kThreePi + 1.0 / alpha5);
}

double alpha_4_mu_c_from(double alpha5, double inverse_alpha_mz, double m_b, double mu_b, double mu_c) {
    const double alpha = 1.0 / inverse_alpha_mz;
    const double alpha4 = alpha_4_mu_b_from(alpha5, inverse_alpha_mz, m_b, mu_b);
    const double lept = EWHelper::delta_lept(mu_c, mu_b, alpha);
    const double part = EWHelper::delta_part(mu_c, mu_b, 4, alpha);
    const double had = EWHelper::delta_had(mu_c, mu_b, 4, alpha);
    return 1.0 / ((lept + part + had) * kOneOverThreePi + 1.0 / alpha4);
}

}  // namespace ew_running

double EWHelper::alpha_em(double /*scale*/) {
    throw std::logic_error("EWHelper::alpha_em running is not implemented; use the precomputed EW block values");
}

void EWHelper::Init() {
    TOLVARIN_LOG(DEBUG, "", "Init EW dependent block");
    DependentBlockManager::addDependentBlock(
        "EW", {{ParameterType::SM, {"SMINPUTS", "QCD"}}, {ParameterType::WILSON, {"B_SCALE", "D_SCALE"}}},
        ParameterType::SM, compute_ew_block);
}
