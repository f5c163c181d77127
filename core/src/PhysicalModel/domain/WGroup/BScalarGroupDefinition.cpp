#include "PhysicalModel/domain/WGroup/GroupDefinitions.h"

#include "Common/BlockName.h"
#include "Common/Mapper/DataType.h"
#include "Common/Mapper/ScaleType.h"
#include "Core/adapters/ParameterProvider.h"
#include "Core/domain/Block.h"
#include "Core/domain/BlockAccessor.h"
#include "Core/domain/Parameter.h"
#include "Core/domain/Parameters.h"
#include "Math/domain/functions/Polylog.h"
#include "PhysicalModel/domain/BuildContext.h"
#include "PhysicalModel/domain/LoopFunctions/SusyLoopFunctions.h"
#include "PhysicalModel/domain/WGroup/BScalarWilsonGroup.h"
#include "PhysicalModel/domain/WGroup/BuiltInGroupDefinition.h"

#include <cmath>
#include <complex>
#include <exception>
#include <string>
#include <string_view>

// The NMSSM running of the BScalar group: the ordinary LO running plus, for
// a spectrum with a CP-odd Higgs A1 lighter than the b quark, the tree-level
// A1 exchange in CQ2 of each lepton, with the A1 propagator at the B_s mass.
// The term does not depend on the matched values: it is the BSM part's alone.
namespace b_scalar_group_definition {

constexpr double kEpsilon = 1e-14;
constexpr double kSqrt2 = 1.4142135623730951;
// PDG 2024.
constexpr double kBsMassFallback = 5.36688;
// The A1 width when the view holds no DECAY 36 (the LO source does not
// declare DECAY).
constexpr double kA1WidthFallback = 1e-6;

// The real value of entry {id} of the block, `fallback` when the view lacks
// the block or the entry, or the read fails; logs nothing.
double block_value_or(const BlockSrc& view, std::string_view block, int id, double fallback) {
    try {
        if (!view.has_block(block)) {
            return fallback;
        }
        const std::shared_ptr<Block>& source = view.block(block);
        const LhaID key{id};
        if (!source || !source->contains(key)) {
            return fallback;
        }
        return static_cast<double>(source->retrieve(key)->get_val());
    } catch (const std::exception&) {
        return fallback;
    }
}

double real_at(const BlockSrc& view, std::string_view block, const LhaID& id) {
    return static_cast<double>(view.get_val(block, id));
}

// NMSSMRUN {nmssmrun_id} of the BSM parameters, else EXTPAR {extpar_id} of
// the pass-through parameters, else `fallback`.
double nmssm_parameter(int nmssmrun_id, int extpar_id, double fallback) {
    const ParameterProvider bsm(ParameterType::BSM);
    if (bsm.exists("NMSSMRUN", LhaID{nmssmrun_id})) {
        return bsm("NMSSMRUN", LhaID{nmssmrun_id}, DataType::VALUE).real();
    }
    const ParameterProvider passthrough(ParameterType::PASSTHROUGH);
    if (passthrough.exists("EXTPAR", LhaID{extpar_id})) {
        return passthrough("EXTPAR", LhaID{extpar_id}, DataType::VALUE).real();
    }
    return fallback;
}

// 0-based row and column; entry {row + 1, column + 1}.
double vmix_at(const BlockSrc& view, int row, int column) { return real_at(view, "VMIX", LhaID{row + 1, column + 1}); }
double umix_at(const BlockSrc& view, int row, int column) { return real_at(view, "UMIX", LhaID{row + 1, column + 1}); }

struct HiggsCouplings {
    double lambda;
    double tan_beta;
    double m_w;
    double m_t;
    double g;
    double x;  // the A1 coupling to the charged Higgs, X
};

// The chargino-stop loop S.
double chargino_stop_sum(const BlockSrc& view, const HiggsCouplings& h) {
    const double sin_beta = std::sin(std::atan(h.tan_beta));
    double sum = 0.0;
    for (int j = 0; j < 2; ++j) {
        for (int k = 0; k < 2; ++k) {
            const double m_j = real_at(view, "WPARAM_SI_BSM", LhaID{13, j});
            const double m_k = real_at(view, "WPARAM_SI_BSM", LhaID{13, k});
            if (std::abs(m_j) < kEpsilon || std::abs(m_k) < kEpsilon) {
                continue;
            }
            const double n1 = real_at(view, "NMAMIX", LhaID{1, 1});
            const double n2 = real_at(view, "NMAMIX", LhaID{1, 2});
            const double n3 = real_at(view, "NMAMIX", LhaID{1, 3});
            // U(2, j+1) is row 2, column j+1 of UMIX.
            const double u2j = umix_at(view, 1, j);
            const double u1j = umix_at(view, 0, j);
            const double v1k = vmix_at(view, 0, k);
            const double v2k = vmix_at(view, 1, k);
            const double p = -(h.g / kSqrt2) * (n1 * u2j * v1k + n2 * u1j * v2k) - (h.lambda / kSqrt2) * n3 * u2j * v2k;
            for (int a = 1; a <= 2; ++a) {
                const double w = real_at(view, "WPARAM_SI_BSM", LhaID{14, a == 1 ? 2 : 5});
                if (std::abs(w) < kEpsilon) {
                    continue;
                }
                const double r2 = real_at(view, "STOPMIX", LhaID{a, 2});
                const double r1 = real_at(view, "STOPMIX", LhaID{a, 1});
                const double coupling =
                    u2j * v2k * ((r2 * r2 - kron(a, 1)) - r2 * r1 * h.m_t / (kSqrt2 * sin_beta * h.m_w));
                const double r = m_j / m_k;
                const double y = (w / m_k) * (w / m_k);
                const double x = (w / m_j) * (w / m_j);
                sum += (h.tan_beta / kSqrt2) * coupling *
                       (kron(j, k) * h.x * std::abs(m_j / h.m_w) * f80(x) - p * std::abs(r) * f30(y, r * r) -
                        p * f40(y, r * r));
            }
        }
    }
    return sum;
}

// The A1 contribution to CQ2 of lepton i (0 electron, 1 muon, 2 tau).
scalar_t a1_exchange(const BlockSrc& view, double m_a, int lepton) {
    const double lambda = nmssm_parameter(1, 61, 0.0);
    const double kappa = nmssm_parameter(2, 62, 0.0);
    const double a_lambda = nmssm_parameter(3, 63, 0.0);
    const double mu_from_hmix = block_value_or(view, "HMIX", 1, 0.0);
    const double mu_eff = nmssm_parameter(5, 65, mu_from_hmix);
    if (std::abs(lambda) < kEpsilon || std::abs(mu_eff) < kEpsilon) {
        return scalar_t(0.0, 0.0);
    }
    const double s = mu_eff / lambda;
    const double a = kSqrt2 * a_lambda;
    const double d_denominator = kappa * s + a;
    if (std::abs(d_denominator) < kEpsilon) {
        return scalar_t(0.0, 0.0);
    }

    HiggsCouplings h{};
    h.lambda = lambda;
    h.tan_beta = real_at(view, "HMIX", LhaID{2});
    h.m_w = real_at(view, "MASS", LhaID{24});
    const double m_charged_higgs = real_at(view, "MASS", LhaID{37});
    h.m_t = real_at(view, "WPARAM_MATCH_SM", LhaID{6});
    h.g = real_at(view, "GAUGE", LhaID{2});
    const double g_fermi = real_at(view, "SMINPUTS", LhaID{2});
    const double v = std::sqrt(1.0 / (kSqrt2 * g_fermi));
    h.x = (a - 2.0 * kappa * s) * (v / s) / d_denominator;
    const double f = f30(m_charged_higgs * m_charged_higgs / (h.m_t * h.m_t), h.m_w * h.m_w / (h.m_t * h.m_t));

    const double sum = chargino_stop_sum(view, h);

    const double m_bs = block_value_or(view, "MASS", 531, kBsMassFallback);
    const double width = block_value_or(view, "DECAY", 36, kA1WidthFallback);
    const std::complex<double> propagator(m_bs * m_bs - m_a * m_a, width * m_a);
    if (std::abs(propagator) == 0.0) {
        return scalar_t(0.0, 0.0);
    }
    const double m_b = real_at(view, "WPARAM_MATCH_SM", LhaID{5, 2});
    const double sin2_theta_w = real_at(view, "WPARAM_SI_SM", LhaID{4});
    const double m_lepton = real_at(view, "WPARAM_SI_SM", LhaID{31 + lepton});
    const double z = h.x * 0.5 * m_b / sin2_theta_w * m_lepton;
    const double b = sum - lambda * a_lambda * h.tan_beta * f / (h.g * h.m_w);
    return scalar_t(std::complex<double>(0.0 * z, b * z) / propagator);
}

CoefficientGroupSources::Values nmssm_base_1_LO_calculation(const CoefficientGroupSources::MatchedValues& matched,
                                                            const BlockSrc& view) {
    CoefficientGroupSources::Values result = BScalarCoefficientGroup::base_1_LO_calculation(matched, view);
    const double m_a = block_value_or(view, "MASS", 36, 0.0);
    const double m_a2 = block_value_or(view, "MASS", 46, 0.0);
    const double m_h3 = block_value_or(view, "MASS", 45, 0.0);
    // Only an NMSSM spectrum has the third CP-even and the second CP-odd Higgs.
    if (std::abs(m_h3) < kEpsilon && std::abs(m_a2) < kEpsilon) {
        return result;
    }
    const double m_b = real_at(view, "WPARAM_MATCH_SM", LhaID{5, 2});
    if (std::abs(m_a) < kEpsilon || !(m_b > m_a)) {
        return result;
    }
    for (int lepton = 0; lepton < 3; ++lepton) {
        const WCoef coefficient = static_cast<WCoef>(static_cast<int>(WCoef::CQ2_E) + lepton);
        const scalar_t term = a1_exchange(view, m_a, lepton);
        result[SymbolId<WCoefTag>(wcoef_mapping().at(coefficient))] += term;
    }
    return result;
}

// Installs the NMSSM running on a BScalar group built for SUSY; the spectrum
// decides at each run whether the term applies. The matching block is named
// after the group, whatever the build named it.
void bscalar_nmssm_hook(const BuildContext& context, CoefficientGroup& group) {
    const std::string matching_block = context.group.name + "_" + scaletype_mapping().at(ScaleType::MATCHING);

    std::vector<std::string> bsm_blocks{"GAUGE", "HMIX", "STOPMIX", "UMIX", "VMIX", "NMAMIX", "MASS"};
    // An MSSM spectrum has no NMAMIX; a view cannot be made over a block the
    // parameters do not hold.
    if (!Parameters::GetInstance(ParameterType::BSM)->get_accessor()->contains(BlockName("NMAMIX"))) {
        std::erase(bsm_blocks, "NMAMIX");
    }
    CoefficientGroupSources lo;
    lo.blocks = {{ParameterType::WILSON,
                  {matching_block, "WPARAM_RUN_SM", "WPARAM_SI_SM", "WPARAM_MATCH_SM", "WPARAM_SI_BSM"}},
                 {ParameterType::SM, {"SMINPUTS"}},
                 {ParameterType::BSM, std::move(bsm_blocks)}};
    lo.running = &BScalarCoefficientGroup::base_1_LO_calculation;
    lo.bsm_running = &nmssm_base_1_LO_calculation;

    CoefficientGroupSources nlo;
    nlo.blocks = {{ParameterType::WILSON, {matching_block, "WPARAM_RUN_SM", "WPARAM_SI_SM"}}};
    nlo.running = &BScalarCoefficientGroup::base_1_NLO_calculation;

    group.running_sources[WilsonBasis::STANDARD] = {{QCDOrder::LO, std::move(lo)}, {QCDOrder::NLO, std::move(nlo)}};
}

}  // namespace b_scalar_group_definition

const GroupDefinition& GroupDefinitions::BScalar() {
    static const GroupDefinition definition = [] {
        using G = BScalarCoefficientGroup;
        GroupDefinition d = BuiltInGroupDefinition::named(WGroup::BScalar);
        BuiltInGroupDefinition::add_basis(d, WilsonBasis::STANDARD,
                                          {{ParameterType::WILSON, {"$MATCHING_BLOCK$", "WPARAM_RUN_SM", "WPARAM_SI_SM"}}},
                                          {{QCDOrder::LO, &G::base_1_LO_calculation},
                                           {QCDOrder::NLO, &G::base_1_NLO_calculation}});
        d.model_hooks[Model::SUSY].emplace_back(&b_scalar_group_definition::bscalar_nmssm_hook);
        return d;
    }();
    return definition;
}
