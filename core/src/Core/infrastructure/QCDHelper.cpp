#include "Core/infrastructure/QCDHelper.h"

#include "Common/Logger.h"
#include "Common/StringUtils.h"
#include "Core/domain/BlockSrc.h"
#include "Core/domain/DependentBlock.h"
#include "Core/domain/DependentBlockManager.h"
#include "Core/domain/BlockAccessor.h"
#include "Core/domain/Parameters.h"
#include "Core/domain/RunningInputCheck.h"
#include "Math/domain/linalg/Quadrature.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <cmath>
#include <numbers>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>

const QCDConstants QCDHelper::_static_constants{};
const QCDConstants* const QCDHelper::constants = &QCDHelper::_static_constants;

namespace {

constexpr double kFourPi = 12.566370614359172;

scalar_t sm_value(const BlockName& block, const LhaID& id) {
    return Parameters::GetInstance(ParameterType::SM)->operator()(block, id);
}

double sm_real(const BlockName& block, const LhaID& id) { return static_cast<double>(sm_value(block, id)); }

// Third index of a Lambda entry: 2 on the chain of pole thresholds, 1 on the MSbar chain.
int scheme_index(MassType type) { return type == MassType::POLE ? 2 : 1; }

// Ten units in the last place of the smaller of the two scales.
bool same_scale(double a, double b) {
    const double smaller = std::min(std::fabs(a), std::fabs(b));
    const int e = smaller < DBL_MIN ? -1022 : std::ilogb(smaller);
    return std::fabs(a - b) <= 10.0 * std::ldexp(1.0, e - 52);
}

int checked_row(int nf) {
    if (nf < 1 || nf > 6) {
        throw std::invalid_argument("QCD coefficients exist for 1 to 6 active flavours, not " + std::to_string(nf));
    }
    return nf - 1;
}

std::string six_decimals(double value) { return doubleToString(value, 6); }  // as %f, in any locale

// A scale that is not a finite positive number has no coupling; saying so
// beats the Lambda or threshold message it would otherwise reach.
void check_scale(const char* what, double scale) {
    if (!(std::isfinite(scale) && scale > 0.0)) {
        std::ostringstream message;
        message << what << " (" << scale << ") must be a finite positive number of GeV.";
        throw std::domain_error(message.str());
    }
}

// What the running reads of the Standard-Model parameters: the threshold
// masses and the Lambdas per flavour number and scheme, read once and kept
// until one of the three blocks they come from moves on (Block::revision).
// One per thread, for the instance that thread last read (its runtime
// context's, else the process-wide one): no thread reads or writes another
// thread's copy, and a worker's copy follows the worker's own inputs.
struct RunningInputs {
    std::weak_ptr<Parameters> owner;
    // SMINPUTS, MASS and QCD, with their revisions when they were read.
    std::array<std::weak_ptr<Block>, 3> blocks;
    std::array<const Block*, 3> block_ptrs{};
    std::array<std::uint64_t, 3> revisions{};

    // d, u, s, c in PDG order; the bottom and top thresholds by scheme
    // index - 1 (MSbar first, pole second).
    std::array<double, 4> light{};
    std::array<double, 2> bottom{};
    std::array<double, 2> top{};
    scalar_t strange;
    // Lambda_3 to Lambda_6 by scheme index - 1; Lambda_5 has one.
    std::array<double, 2> lambda3{}, lambda4{}, lambda6{};
    double lambda5 = 0.0;

    bool holds(const std::shared_ptr<Parameters>& sm) const {
        if (owner.owner_before(sm) || sm.owner_before(owner) || owner.expired()) {
            return false;
        }
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            if (blocks[i].expired() || block_ptrs[i]->revision() != revisions[i]) {
                return false;
            }
        }
        return true;
    }

    void read(const std::shared_ptr<Parameters>& sm) {
        owner.reset();
        const Parameters& p = *sm;
        // Named once: a new top mass reads these sixteen entries again.
        static const BlockName kQcd("QCD");
        const BlockName& kSmInputs = ::SMINPUTS;
        const BlockName& kMass = ::MASS;
        const auto real = [&p](const BlockName& block, const LhaID& id) { return static_cast<double>(p(block, id)); };
        // The QCD entries first: reading them brings the block up to date.
        lambda3 = {real(kQcd, LhaID{1, 3, 1}), real(kQcd, LhaID{1, 3, 2})};
        lambda4 = {real(kQcd, LhaID{1, 4, 1}), real(kQcd, LhaID{1, 4, 2})};
        lambda5 = real(kQcd, LhaID{1, 5});
        lambda6 = {real(kQcd, LhaID{1, 6, 1}), real(kQcd, LhaID{1, 6, 2})};
        bottom = {real(kQcd, LhaID{5, 1}), real(kQcd, LhaID{5, 2})};
        top = {real(kQcd, LhaID{6}), real(kSmInputs, LhaID{6})};
        strange = p(kMass, LhaID{3});
        light = {real(kMass, LhaID{1}), real(kMass, LhaID{2}), static_cast<double>(strange),
                 real(kMass, LhaID{4})};
        const std::shared_ptr<BlockAccessor>& accessor = p.get_accessor();
        const char* names[] = {"SMINPUTS", "MASS", "QCD"};
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const std::shared_ptr<Block>& block = accessor->at(names[i]);
            blocks[i] = block;
            block_ptrs[i] = block.get();
            revisions[i] = block->revision();
        }
        owner = sm;
    }

    std::vector<double> ordered_masses(MassType m_b_type, MassType m_t_type) const {
        return {light[0], light[1], light[2], light[3], bottom[scheme_index(m_b_type) - 1],
                top[scheme_index(m_t_type) - 1]};
    }

    int nf(double scale, MassType m_b_type, MassType m_t_type) const {
        for (int i = 0; i < 4; ++i) {
            if (light[i] > scale) {
                return i;
            }
        }
        if (bottom[scheme_index(m_b_type) - 1] > scale) {
            return 4;
        }
        return top[scheme_index(m_t_type) - 1] > scale ? 5 : 6;
    }

    double lambda(int nf, MassType m_b_type, MassType m_t_type) const {
        switch (nf) {
            case 3: return lambda3[scheme_index(m_b_type) - 1];
            case 4: return lambda4[scheme_index(m_b_type) - 1];
            case 5: return lambda5;
            case 6: return lambda6[scheme_index(m_t_type) - 1];
            default: break;
        }
        // No Lambda below three flavours: the lookup's own error, as an
        // absent entry of the block.
        return sm_real("QCD", LhaID{1, nf});
    }

    double alpha_s(double scale, MassType m_b_type, MassType m_t_type) const {
        check_scale("Renormalisation scale for alpha_s calculation", scale);
        if (static_cast<double>(strange) > scale) {
            std::ostringstream message;
            message << "Renormalisation scale for alpha_s calculation (" << scale << ") is below strange mass ("
                    << static_cast<const std::complex<double>&>(strange) << ").";
            throw std::domain_error(message.str());
        }
        const int flavours = nf(scale, m_b_type, m_t_type);
        const double lam = lambda(flavours, m_b_type, m_t_type);
        const double alpha = QCDHelper::alpha_s_explicit(scale, lam, flavours);
        // Between the strange mass and a little above Lambda_QCD the expansion
        // has no value (log of a non-positive number) or none that is a coupling.
        if (!(scale > lam) || !std::isfinite(alpha) || !(alpha > 0.0)) {
            std::ostringstream message;
            message << "Renormalisation scale for alpha_s calculation (" << scale
                    << ") is too close to or below Lambda_QCD (" << lam << ") for " << flavours
                    << " active flavours: the running coupling is undefined there.";
            throw std::domain_error(message.str());
        }
        return alpha;
    }

    double run_mass(double mass, double scale_from, double scale_to, int nf, MassType m_b_type,
                    MassType m_t_type) const {
        if (same_scale(scale_from, scale_to)) {
            return mass;
        }
        const double alpha_to = alpha_s(scale_to, m_b_type, m_t_type);
        const double alpha_from = alpha_s(scale_from, m_b_type, m_t_type);
        return mass * QCDHelper::R(alpha_to, nf) / QCDHelper::R(alpha_from, nf);
    }
};

// The calling thread's inputs, read again when they no longer hold.
const RunningInputs& running_inputs() {
    thread_local RunningInputs kept;
    const std::shared_ptr<Parameters> sm = Parameters::GetInstance(ParameterType::SM);
    if (!kept.holds(sm)) {
        kept.read(sm);
    }
    return kept;
}

// A recomputation rewrites the entries it made before in place: a new entry
// each time (its id, name and allocation) cost more than the number.
void store(const std::shared_ptr<DependentBlock>& block, const LhaID& id, double value) {
    if (block->overwrite_entry(id, scalar_t(value), scalar_t(0.0), scalar_t(0.0))) {
        return;
    }
    block->store_or_assign(id, std::make_shared<Parameter>(ParamId(ParameterType::SM, "QCD", id), value, 0.0, 0.0));
}

// A step of the block that failed, said with the inputs it was taken from.
template <typename Step>
double qcd_step(const char* what, Step step) {
    try {
        return step();
    } catch (const std::domain_error& e) {
        throw std::domain_error(std::string("Cannot compute the QCD block: ") + what + ": " + e.what());
    }
}

void compute_qcd_block(const BlockSrc& src, std::shared_ptr<DependentBlock> block) {
    const double mz = static_cast<double>(src.get_val("SMINPUTS", LhaID{4}));
    const double as_mz = static_cast<double>(src.get_val("SMINPUTS", LhaID{3}));
    const double mb = static_cast<double>(src.get_val("SMINPUTS", LhaID{5}));
    const double mt = static_cast<double>(src.get_val("SMINPUTS", LhaID{6}));
    const double mc = static_cast<double>(src.get_val("MASS", LhaID{4}));

    // A value set after loading is refused as clearly as one in a file.
    const RunningInputCheck::Lookup lookup = [&src](const RunningInputCheck::Input& input) -> std::optional<double> {
        if (std::string_view(input.block) == "SMINPUTS" && input.index == 1) {
            return std::nullopt;  // the electroweak block's input
        }
        return static_cast<double>(src.get_val(input.block, LhaID{input.index}));
    };
    RunningInputCheck::check_values(lookup, nullptr);
    RunningInputCheck::check_order(lookup, nullptr);

    // Each lower Lambda keeps the coupling continuous at its threshold mass.
    const auto matched = [](double lambda, int nf, double threshold, int new_nf) {
        return QCDHelper::match_lambda(QCDHelper::alpha_s_explicit(threshold, lambda, nf), threshold, new_nf);
    };
    // Everything below the top threshold follows from alpha_s(M_Z), M_Z,
    // m_b(m_b) and the quark masses of MASS 1 to 4 alone (the pole masses
    // read m_b(m_b) and the light masses from the database themselves): kept
    // per thread while those hold the same bits, so that a new top mass (a
    // scan, a Monte Carlo draw of m_t) solves only for the top's Lambdas and
    // mt(mt). Taken only once the whole set was computed, so a step that
    // fails fails again with its message; not taken when an input is absent,
    // so that its read fails where it failed.
    using BelowTopInputs = std::array<double, 9>;
    struct BelowTop {
        BelowTopInputs inputs{};
        bool held = false;
        double lambda5 = 0, lambda4_msbar = 0, lambda3_msbar = 0, mb_pole = 0, mb_pole_one_loop = 0,
               lambda4_pole = 0, lambda3_pole = 0, mb_1s = 0, mc_pole = 0, mc_pole_one_loop = 0, mb_kin = 0;
    };
    thread_local BelowTop kept;
    BelowTopInputs below_top_inputs{as_mz, mz, mb, mc};
    bool keyed = true;
    {
        const std::shared_ptr<Parameters> sm = Parameters::GetInstance(ParameterType::SM);
        // The library's own names of the two blocks: no name is made per read.
        const std::pair<const BlockName*, int> read_directly[] = {
            {&::SMINPUTS, 5}, {&::MASS, 1}, {&::MASS, 2}, {&::MASS, 3}, {&::MASS, 4}};
        std::size_t i = 4;
        for (const auto& [name, index] : read_directly) {
            const std::optional<scalar_t> found = sm->find_value(*name, LhaID{index});
            keyed = keyed && found.has_value();
            below_top_inputs[i++] = found ? static_cast<double>(*found) : 0.0;
        }
    }
    const bool kept_holds =
        keyed && kept.held &&
        std::memcmp(kept.inputs.data(), below_top_inputs.data(), sizeof(double) * below_top_inputs.size()) == 0;
    const double lambda5 = kept_holds ? kept.lambda5
                                      : qcd_step("matching Lambda_5 to alpha_s(M_Z) (SMINPUTS 3) at M_Z (SMINPUTS 4)",
                                                 [&] { return QCDHelper::match_lambda(as_mz, mz, 5); });
    const double lambda6_pole = qcd_step("matching Lambda_6 at the top pole mass (SMINPUTS 6)",
                                         [&] { return matched(lambda5, 5, mt, 6); });
    const double lambda4_msbar = kept_holds ? kept.lambda4_msbar
                                            : qcd_step("matching Lambda_4 at m_b(m_b) (SMINPUTS 5)",
                                                       [&] { return matched(lambda5, 5, mb, 4); });
    const double lambda3_msbar = kept_holds ? kept.lambda3_msbar
                                            : qcd_step("matching Lambda_3 at m_c(m_c) (MASS 4) on the MSbar chain",
                                                       [&] { return matched(lambda4_msbar, 4, mc, 3); });
    const double mt_mt = qcd_step("converting the top pole mass (SMINPUTS 6) to mt(mt)",
                                  [&] { return QCDHelper::calc_mt_mt(lambda6_pole, lambda5); });
    const double lambda6_msbar =
        qcd_step("matching Lambda_6 at mt(mt)", [&] { return matched(lambda5, 5, mt_mt, 6); });
    if (!kept_holds) {
        kept.held = false;
        kept.lambda5 = lambda5;
        kept.lambda4_msbar = lambda4_msbar;
        kept.lambda3_msbar = lambda3_msbar;
        kept.mb_pole = QCDHelper::calc_mb_pole(lambda5);
        kept.mb_pole_one_loop = QCDHelper::calc_mb_pole_one_loop(lambda5);
        kept.lambda4_pole = qcd_step("matching Lambda_4 at the bottom pole mass",
                                     [&] { return matched(lambda5, 5, kept.mb_pole, 4); });
        kept.lambda3_pole = qcd_step("matching Lambda_3 at m_c(m_c) (MASS 4) on the pole chain",
                                     [&] { return matched(kept.lambda4_pole, 4, mc, 3); });
        kept.mb_1s = QCDHelper::calc_mb_1S(kept.lambda4_pole, kept.mb_pole);
        kept.mc_pole = QCDHelper::calc_mc_pole(lambda4_msbar);
        kept.mc_pole_one_loop = QCDHelper::calc_mc_pole_one_loop(lambda4_msbar);
        kept.mb_kin = QCDHelper::calc_mb_kinematic(mb, lambda3_msbar);
        kept.inputs = below_top_inputs;
        kept.held = keyed;
    }
    const double mb_pole = kept.mb_pole;
    const double mb_pole_one_loop = kept.mb_pole_one_loop;
    const double lambda4_pole = kept.lambda4_pole;
    const double lambda3_pole = kept.lambda3_pole;
    const double mb_1s = kept.mb_1s;
    const double mc_pole = kept.mc_pole;
    const double mc_pole_one_loop = kept.mc_pole_one_loop;
    const double mb_kin = kept.mb_kin;

    store(block, LhaID{1, 3, 1}, lambda3_msbar);
    store(block, LhaID{1, 3, 2}, lambda3_pole);
    store(block, LhaID{1, 4, 1}, lambda4_msbar);
    store(block, LhaID{1, 4, 2}, lambda4_pole);
    store(block, LhaID{1, 5}, lambda5);
    store(block, LhaID{1, 6, 1}, lambda6_msbar);
    store(block, LhaID{1, 6, 2}, lambda6_pole);
    store(block, LhaID{4, 1}, mc_pole);
    store(block, LhaID{4, 2}, mc_pole_one_loop);
    store(block, LhaID{5, 1}, mb);
    store(block, LhaID{5, 2}, mb_pole);
    store(block, LhaID{5, 3}, mb_1s);
    store(block, LhaID{5, 4}, mb_kin);
    store(block, LhaID{5, 5}, mb_pole_one_loop);
    store(block, LhaID{6}, mt_mt);
}

}  // namespace

void QCDHelper::Init() {
    TOLVARIN_LOG(DEBUG, "", "Init QCD dependent block");
    DependentBlockManager::addDependentBlock("QCD", {{ParameterType::SM, {"SMINPUTS", "MASS"}}}, ParameterType::SM,
                                             compute_qcd_block);
}

double QCDHelper::alpha_s_explicit(double scale, double lambda, int nf) {
    const double* b = constants->beta[checked_row(nf)];
    const double t = std::log((scale / lambda) * (scale / lambda));
    const double l = std::log(t);
    const double b0t = b[0] * t;
    return kFourPi / b0t *
           (1.0 - 2.0 * b[1] * l / (b[0] * b0t) +
            4.0 * b[1] * b[1] / (b[0] * b[0] * b0t * b0t) *
                ((l - 0.5) * (l - 0.5) + b[2] * b[0] / (8.0 * b[1] * b[1]) - 1.25));
}

std::vector<double> QCDHelper::getOrderedMasses(MassType m_b_type, MassType m_t_type) {
    return running_inputs().ordered_masses(m_b_type, m_t_type);
}

int QCDHelper::get_nf(double scale, MassType m_b_type, MassType m_t_type) {
    return running_inputs().nf(scale, m_b_type, m_t_type);
}

double QCDHelper::get_lambda(double scale, MassType m_b_type, MassType m_t_type) {
    const RunningInputs& inputs = running_inputs();
    return inputs.lambda(inputs.nf(scale, m_b_type, m_t_type), m_b_type, m_t_type);
}

double QCDHelper::alpha_s(double scale, MassType m_b_type, MassType m_t_type) {
    return running_inputs().alpha_s(scale, m_b_type, m_t_type);
}

QCDHelper::CouplingOnThread::CouplingOnThread(MassType m_b_type_, MassType m_t_type_)
    : inputs(&running_inputs()), m_b_type(m_b_type_), m_t_type(m_t_type_) {}

double QCDHelper::CouplingOnThread::operator()(double scale) const {
    return static_cast<const RunningInputs*>(inputs)->alpha_s(scale, m_b_type, m_t_type);
}

std::vector<double> QCDHelper::alpha_s_inputs(MassType m_b_type, MassType m_t_type) {
    const std::array<double, 13> inputs = msbar_mass_inputs(m_b_type, m_t_type);
    return {inputs.begin(), inputs.begin() + 11};
}

std::array<double, 13> QCDHelper::msbar_mass_inputs(MassType m_b_type, MassType m_t_type) {
    const RunningInputs& inputs = running_inputs();
    const std::size_t b = scheme_index(m_b_type) - 1;
    const std::size_t t = scheme_index(m_t_type) - 1;
    return {static_cast<double>(inputs.strange),
            inputs.light[0],
            inputs.light[1],
            inputs.light[2],
            inputs.light[3],
            inputs.bottom[b],
            inputs.top[t],
            inputs.lambda3[b],
            inputs.lambda4[b],
            inputs.lambda5,
            inputs.lambda6[t],
            inputs.bottom[0],
            inputs.top[0]};
}

double QCDHelper::match_lambda(double target_alpha, double scale, int nf) {
    if (!std::isfinite(target_alpha) || target_alpha <= 0.0 || target_alpha > 1.0) {
        throw std::domain_error("match_lambda: unphysical target_alpha=" + six_decimals(target_alpha));
    }
    // Halve [0.001, 1] GeV from above until the target lies between the
    // couplings at both ends of the lower half (a NaN coupling, scale at or
    // below Lambda, compares false and moves lo up), then solve exactly
    // there: the coupling grows with Lambda.
    double lo = 0.001;
    double hi = 1.0;
    while (true) {
        const double a_lo = alpha_s_explicit(scale, lo, nf);
        const double mid = (lo + hi) * 0.5;
        const double a_mid = alpha_s_explicit(scale, mid, nf);
        if (target_alpha >= a_lo && a_mid >= target_alpha) {
            if (std::isfinite(a_mid)) {
                const auto miss = [&](double lambda) { return alpha_s_explicit(scale, lambda, nf) - target_alpha; };
                return brent_root(miss, lo, mid, 0.0, 0.0, 400);
            }
            hi = mid;
        } else {
            lo = mid;
        }
        if (std::fabs(1.0 - lo / hi) <= 1e-5) {
            throw std::domain_error("match_lambda: target alpha outside bracket, alpha=" + six_decimals(target_alpha));
        }
    }
}

double QCDHelper::R(double alpha, int nf) {
    const int row = checked_row(nf);
    const double* b = constants->beta[row];
    const double* g = constants->gamma[row];
    const double A = 2.0 * g[1] / b[0] - g[0] * b[1] / (b[0] * b[0]);
    const double a = alpha / std::numbers::pi;
    const double second = A * A + 2.0 * g[2] / b[0] - g[1] * b[1] / (b[0] * b[0]) -
                          b[2] * g[0] / (16.0 * b[0] * b[0]) + b[1] * b[1] * g[0] / (2.0 * b[0] * b[0] * b[0]);
    return std::pow(b[0] * alpha / (2.0 * std::numbers::pi), 2.0 * g[0] / b[0]) * (1.0 + A * a + 0.5 * second * a * a);
}

double QCDHelper::runMass(double mass, double scale_from, double scale_to, int nf, MassType m_b_type,
                          MassType m_t_type) {
    if (same_scale(scale_from, scale_to)) {
        return mass;
    }
    return running_inputs().run_mass(mass, scale_from, scale_to, nf, m_b_type, m_t_type);
}

double QCDHelper::msbar_mass(int pdg, double scale, MassType m_b_type, MassType m_t_type) {
    if (pdg < 1 || pdg > 6) {
        TOLVARIN_FAIL(std::invalid_argument, "ValueError", "PDG code", pdg, "is not a quark");
    }
    check_scale("Scale of the running quark mass", scale);
    const RunningInputs& inputs = running_inputs();
    double m0 = 0.0;
    double mu0 = 1.0;
    if (pdg <= 3) {
        m0 = inputs.light[pdg - 1];
    } else if (pdg == 4) {
        m0 = mu0 = inputs.light[3];
    } else if (pdg == 5) {
        m0 = mu0 = inputs.bottom[0];
    } else {
        m0 = mu0 = inputs.top[0];
    }
    const int nf_start = inputs.nf(mu0, m_b_type, m_t_type);
    const int nf_end = inputs.nf(scale, m_b_type, m_t_type);
    const std::vector<double> thresholds = inputs.ordered_masses(m_b_type, m_t_type);
    if (same_scale(mu0, scale)) {
        return m0;
    }
    double m = m0;
    double mu = mu0;
    if (nf_start > nf_end) {
        for (int n = nf_start; n > nf_end; --n) {
            m = inputs.run_mass(m, mu, thresholds[n - 1], n, m_b_type, m_t_type);
            mu = thresholds[n - 1];
        }
    } else {
        for (int n = nf_start; n < nf_end; ++n) {
            m = inputs.run_mass(m, mu, thresholds[n], n, m_b_type, m_t_type);
            mu = thresholds[n];
        }
    }
    return inputs.run_mass(m, mu, scale, nf_end, m_b_type, m_t_type);
}

// Two-loop pole-MSbar relation with the first-order corrections of the four
// lighter quark masses.
double QCDHelper::calc_mb_pole(double lambda5) {
    const double mb = sm_real("SMINPUTS", LhaID{5});
    const double a = alpha_s_explicit(mb, lambda5, 5) / std::numbers::pi;
    const double lighter =
        sm_real("MASS", LhaID{4}) + (sm_real("MASS", LhaID{2}) + sm_real("MASS", LhaID{1}) + sm_real("MASS", LhaID{3}));
    return mb * (1.0 + a * (constants->C_F + a * (9.2778 + 1.3885333333333334 * lighter / mb)));
}

double QCDHelper::calc_mb_pole_one_loop(double lambda5) {
    const double mb = sm_real("SMINPUTS", LhaID{5});
    return mb * (1.0 + constants->C_F * alpha_s_explicit(mb, lambda5, 5) / std::numbers::pi);
}

double QCDHelper::calc_mc_pole(double lambda4) {
    const double mc = sm_real("MASS", LhaID{4});
    const double a = alpha_s_explicit(mc, lambda4, 4) / std::numbers::pi;
    const double lighter = sm_real("MASS", LhaID{3}) + (sm_real("MASS", LhaID{2}) + sm_real("MASS", LhaID{1}));
    return mc * (1.0 + a * (constants->C_F + a * (10.3192 + 1.3885333333333334 * lighter / mc)));
}

double QCDHelper::calc_mc_pole_one_loop(double lambda4) {
    const double mc = sm_real("MASS", LhaID{4});
    return mc * (1.0 + constants->C_F * alpha_s_explicit(mc, lambda4, 4) / std::numbers::pi);
}

// The coupling of the 1S binding is taken at half of mb(mb), whatever pole mass is given.
double QCDHelper::calc_mb_1S(double lambda4, double mb_pole) {
    const double alpha = alpha_s_explicit(sm_real("SMINPUTS", LhaID{5}) / 2.0, lambda4, 4);
    return mb_pole * (1.0 - 0.2222222222222222 * alpha * alpha);
}

// Kinetic mass at the scale mb(mb), where the logarithms of the scale vanish;
// r and l carry mb in GeV, the factors 3 count the light flavours.
double QCDHelper::calc_mb_kinematic(double mb_msbar, double lambda3) {
    const double a = alpha_s_explicit(mb_msbar, lambda3, 3) / std::numbers::pi;
    const double r = 1.0 / mb_msbar;
    const double l = std::log(2.0 / mb_msbar);
    const double c0 = 13.443396256931756 - 3.0 * 1.041366911171631;
    const double c1 = 3.0 * (1.5802469135802468 - 0.5925925925925926 * l) + 9.777777777777779 * l - 23.078870161994644;
    const double c2 = 3.6666666666666665 * l - 5.932354088525768 + 3.0 * (0.48148148148148145 - 0.2222222222222222 * l);
    return mb_msbar * (1.0 + a * (1.3333333333333333 - 1.7777777777777777 * r - 0.6666666666666666 * r * r) +
                       a * a * (c0 + c1 * r + c2 * r * r));
}

// One refinement: the six-flavour Lambda is matched again at the first
// estimate of mt(mt) before the final conversion.
double QCDHelper::calc_mt_mt(double lambda6_pole, double lambda5) {
    constexpr double K = 10.97811847915398;
    const double mt = sm_real("SMINPUTS", LhaID{6});
    const double a1 = alpha_s_explicit(mt, lambda6_pole, 6) / std::numbers::pi;
    const double m1 = mt / (1.0 + a1 * (constants->C_F + K * a1));
    const double lambda6 = match_lambda(alpha_s_explicit(m1, lambda5, 5), m1, 6);
    const double a2 = alpha_s_explicit(m1, lambda6, 6) / std::numbers::pi;
    return mt / (1.0 + a2 * (constants->C_F + K * a2));
}
