#include "Core/infrastructure/QCDHelper.h"

#include "Common/Logger.h"
#include "Common/StringUtils.h"
#include "Core/domain/BlockSrc.h"
#include "Core/domain/DependentBlock.h"
#include "Core/domain/DependentBlockManager.h"
#include "Core/domain/Parameters.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <cstdio>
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

void store(const std::shared_ptr<DependentBlock>& block, const LhaID& id, double value) {
    block->store_or_assign(id, std::make_shared<Parameter>(ParamId(ParameterType::SM, "QCD", id), value, 0.0, 0.0));
}

void compute_qcd_block(const BlockSrc& src, std::shared_ptr<DependentBlock> block) {
    const double mz = static_cast<double>(src.get_val("SMINPUTS", LhaID{4}));
    const double as_mz = static_cast<double>(src.get_val("SMINPUTS", LhaID{3}));
    const double mb = static_cast<double>(src.get_val("SMINPUTS", LhaID{5}));
    const double mt = static_cast<double>(src.get_val("SMINPUTS", LhaID{6}));
    const double mc = static_cast<double>(src.get_val("MASS", LhaID{4}));

    // Each lower Lambda keeps the coupling continuous at its threshold mass.
    const auto matched = [](double lambda, int nf, double threshold, int new_nf) {
        return QCDHelper::match_lambda(QCDHelper::alpha_s_explicit(threshold, lambda, nf), threshold, new_nf);
    };
    const double lambda5 = QCDHelper::match_lambda(as_mz, mz, 5);
    const double lambda6_pole = matched(lambda5, 5, mt, 6);
    const double lambda4_msbar = matched(lambda5, 5, mb, 4);
    const double lambda3_msbar = matched(lambda4_msbar, 4, mc, 3);
    const double mt_mt = QCDHelper::calc_mt_mt(lambda6_pole, lambda5);
    const double lambda6_msbar = matched(lambda5, 5, mt_mt, 6);
    const double mb_pole = QCDHelper::calc_mb_pole(lambda5);
    const double mb_pole_one_loop = QCDHelper::calc_mb_pole_one_loop(lambda5);
    const double lambda4_pole = matched(lambda5, 5, mb_pole, 4);
    const double lambda3_pole = matched(lambda4_pole, 4, mc, 3);
    const double mb_1s = QCDHelper::calc_mb_1S(lambda4_pole, mb_pole);
    const double mc_pole = QCDHelper::calc_mc_pole(lambda4_msbar);
    const double mc_pole_one_loop = QCDHelper::calc_mc_pole_one_loop(lambda4_msbar);
    const double mb_kin = QCDHelper::calc_mb_kinematic(mb, lambda3_msbar);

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
    const double bottom = sm_real("QCD", m_b_type == MassType::POLE ? LhaID{5, 2} : LhaID{5, 1});
    const double top = m_t_type == MassType::MSBAR ? sm_real("QCD", LhaID{6}) : sm_real("SMINPUTS", LhaID{6});
    const double charm = sm_real("MASS", LhaID{4});
    const double up = sm_real("MASS", LhaID{2});
    const double down = sm_real("MASS", LhaID{1});
    const double strange = sm_real("MASS", LhaID{3});
    return {down, up, strange, charm, bottom, top};
}

int QCDHelper::get_nf(double scale, MassType m_b_type, MassType m_t_type) {
    const std::vector<double> masses = getOrderedMasses(m_b_type, m_t_type);
    for (std::size_t i = 0; i < masses.size(); ++i) {
        if (masses[i] > scale) {
            return static_cast<int>(i);
        }
    }
    return 6;
}

double QCDHelper::get_lambda(double scale, MassType m_b_type, MassType m_t_type) {
    const int nf = get_nf(scale, m_b_type, m_t_type);
    if (nf == 3 || nf == 4) {
        return sm_real("QCD", LhaID{1, nf, scheme_index(m_b_type)});
    }
    if (nf == 6) {
        return sm_real("QCD", LhaID{1, 6, scheme_index(m_t_type)});
    }
    return sm_real("QCD", LhaID{1, nf});
}

double QCDHelper::alpha_s(double scale, MassType m_b_type, MassType m_t_type) {
    const scalar_t strange = sm_value("MASS", LhaID{3});
    if (static_cast<double>(strange) > scale) {
        std::ostringstream message;
        message << "Renormalisation scale for alpha_s calculation (" << scale << ") is below strange mass ("
                << static_cast<const std::complex<double>&>(strange) << ").";
        throw std::domain_error(message.str());
    }
    const int nf = get_nf(scale, m_b_type, m_t_type);
    const double lambda = get_lambda(scale, m_b_type, m_t_type);
    const double alpha = alpha_s_explicit(scale, lambda, nf);
    // Between the strange mass and a little above Lambda_QCD the expansion
    // has no value (log of a non-positive number) or none that is a coupling.
    if (!(scale > lambda) || !std::isfinite(alpha) || !(alpha > 0.0)) {
        std::ostringstream message;
        message << "Renormalisation scale for alpha_s calculation (" << scale
                << ") is too close to or below Lambda_QCD (" << lambda << ") for " << nf
                << " active flavours: the running coupling is undefined there.";
        throw std::domain_error(message.str());
    }
    return alpha;
}

double QCDHelper::match_lambda(double target_alpha, double scale, int nf) {
    if (!std::isfinite(target_alpha) || target_alpha <= 0.0 || target_alpha > 1.0) {
        throw std::domain_error("match_lambda: unphysical target_alpha=" + six_decimals(target_alpha));
    }
    double lo = 0.001;
    double hi = 1.0;
    while (true) {
        const double a_lo = alpha_s_explicit(scale, lo, nf);
        const double mid = (lo + hi) * 0.5;
        const double a_mid = alpha_s_explicit(scale, mid, nf);
        // A NaN coupling (scale at or below Lambda) compares false and moves lo up.
        if (target_alpha >= a_lo && a_mid >= target_alpha) {
            hi = mid;
        } else {
            lo = mid;
        }
        if (std::fabs(1.0 - lo / hi) <= 1e-5) {
            throw std::domain_error("match_lambda: target alpha outside bracket, alpha=" + six_decimals(target_alpha));
        }
        if (std::fabs(1.0 - a_lo / target_alpha) <= 1e-4) {
            return lo;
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
    const double alpha_to = alpha_s(scale_to, m_b_type, m_t_type);
    const double alpha_from = alpha_s(scale_from, m_b_type, m_t_type);
    return mass * R(alpha_to, nf) / R(alpha_from, nf);
}

double QCDHelper::msbar_mass(int pdg, double scale, MassType m_b_type, MassType m_t_type) {
    if (pdg < 1 || pdg > 6) {
        TOLVARIN_FAIL(std::invalid_argument, "ValueError", "PDG code", pdg, "is not a quark");
    }
    double m0 = 0.0;
    double mu0 = 1.0;
    if (pdg <= 3) {
        m0 = sm_real("MASS", LhaID{pdg});
    } else if (pdg == 4) {
        m0 = mu0 = sm_real("MASS", LhaID{4});
    } else if (pdg == 5) {
        m0 = mu0 = sm_real("QCD", LhaID{5, 1});
    } else {
        m0 = mu0 = sm_real("QCD", LhaID{6});
    }
    const int nf_start = get_nf(mu0, m_b_type, m_t_type);
    const int nf_end = get_nf(scale, m_b_type, m_t_type);
    const std::vector<double> thresholds = getOrderedMasses(m_b_type, m_t_type);
    if (same_scale(mu0, scale)) {
        return m0;
    }
    double m = m0;
    double mu = mu0;
    if (nf_start > nf_end) {
        for (int n = nf_start; n > nf_end; --n) {
            m = runMass(m, mu, thresholds[n - 1], n, m_b_type, m_t_type);
            mu = thresholds[n - 1];
        }
    } else {
        for (int n = nf_start; n < nf_end; ++n) {
            m = runMass(m, mu, thresholds[n], n, m_b_type, m_t_type);
            mu = thresholds[n];
        }
    }
    return runMass(m, mu, scale, nf_end, m_b_type, m_t_type);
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
