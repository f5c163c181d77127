#include "PhysicalModel/domain/MartyWilson.h"

#include "Common/BlockName.h"
#include "Common/Logger.h"
#include "Common/Mapper/WCoefMapper.h"
#include "Common/StringUtils.h"
#include "Core/adapters/DefaultPathsProvider.h"
#include "Core/domain/Parameter.h"
#include "DataBase/domain/InterpretedParam.h"
#include "Math/domain/table/CSVReader.h"
#include "PhysicalModel/domain/IMartyWilsonProxy.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace marty_wilson_detail {

namespace fs = std::filesystem;

constexpr double kScaleTolerance = 1e-4;  // GeV

ParamId matching_scale_id() { return ParamId(ParameterType::WILSON, BlockName("EW_SCALE"), LhaID{1}); }

// Parameters found only in the model's own mapping are read from the BSM
// parameters, all others from the Standard-Model ones.
ParameterType type_of(const InterpretedParam& param) {
    return param.isBsm ? ParameterType::BSM : ParameterType::SM;
}

std::string fixed_six(double value) { return doubleToString(value, 6); }  // as %f, in any locale

// Whether `inner` lies below `outer` by at least one path component; both
// absolute and normalised.
bool strictly_inside(const fs::path& inner, const fs::path& outer) {
    auto o = outer.begin();
    auto i = inner.begin();
    for (; o != outer.end(); ++o, ++i) {
        if (i == inner.end() || *i != *o) {
            return false;
        }
    }
    // A trailing separator of `outer` leaves an empty last component.
    while (i != inner.end() && i->empty()) {
        ++i;
    }
    return i != inner.end();
}

// A run directory belongs to one evaluation and goes with it. What the proxy
// names is removed only when it lies strictly inside the MARTY temporary
// directory and is not the directory of the model's persistent table, so a
// wrong answer of the proxy cannot take anything else with it. Never throws:
// a refused or failed removal is logged and the evaluation's own outcome
// stands.
void remove_run_directory(const fs::path& run_directory, const std::string& csv_path,
                          const std::shared_ptr<IMartyWilsonPathProxy>& paths) noexcept {
    try {
        std::error_code error;
        const fs::path temporary =
            fs::weakly_canonical(paths ? paths->marty_temp_dir() : DefaultPathsProvider().marty_temp_dir());
        const fs::path target = fs::weakly_canonical(run_directory, error);
        if (error) {
            TOLVARIN_LOG(WARN, "", "Could not remove MARTY run directory", run_directory.string() + ":",
                         error.message());
            return;
        }
        const bool table_directory =
            !csv_path.empty() && target == fs::weakly_canonical(fs::path(csv_path).parent_path());
        if (!strictly_inside(target, temporary) || table_directory) {
            TOLVARIN_LOG(WARN, "", "Not removing", run_directory.string() + ":",
                         "a MARTY run directory must lie inside", temporary.string(),
                         "and must not hold the model's coefficient table.");
            return;
        }
        fs::remove_all(target, error);
        if (error) {
            TOLVARIN_LOG(WARN, "", "Could not remove MARTY run directory", run_directory.string() + ":",
                         error.message());
        }
    } catch (const std::exception& e) {
        try {
            TOLVARIN_LOG(WARN, "", "Could not remove MARTY run directory", run_directory.string() + ":",
                         std::string(e.what()));
        } catch (...) {
        }
    } catch (...) {
    }
}

class RunDirectoryGuard {
public:
    RunDirectoryGuard(fs::path directory, const std::string& csv_path,
                      const std::shared_ptr<IMartyWilsonPathProxy>& paths)
        : directory(std::move(directory)), csv_path(csv_path), paths(paths) {}
    RunDirectoryGuard(const RunDirectoryGuard&) = delete;
    RunDirectoryGuard& operator=(const RunDirectoryGuard&) = delete;
    ~RunDirectoryGuard() {
        if (!directory.empty()) {
            remove_run_directory(directory, csv_path, paths);
        }
    }

private:
    fs::path directory;
    const std::string& csv_path;
    const std::shared_ptr<IMartyWilsonPathProxy>& paths;
};

// The LO formula of a MARTY-backed coefficient: one MARTY run per call.
struct Evaluation {
    // What the proxy is asked; its wilson_name is the coefficient's name.
    MartyBuildRequest task;
    std::string csv_path;
    std::shared_ptr<IMartyWilsonProxy<InterpretedParam>> proxy;
    // Where run directories may lie; null: the user's default MARTY directory.
    std::shared_ptr<IMartyWilsonPathProxy> paths;
    ContributionType contribution = ContributionType::SM;

    // CP10 is split into its SM, BSM and TOTAL parts when MARTY computes the
    // BSM part alone.
    std::string column_base() const {
        const std::string& coefficient = task.wilson_name;
        if (!task.bsm_only || coefficient != "CP10") {
            return coefficient;
        }
        switch (contribution) {
            case ContributionType::SM: return coefficient + "_SM_SPLIT";
            case ContributionType::BSM: return coefficient + "_BSM_SPLIT";
            case ContributionType::TOTAL: return coefficient + "_TOTAL_SPLIT";
        }
        return coefficient;
    }

    scalar_t operator()(const ParamSrc& src) const {
        const std::string& coefficient = task.wilson_name;
        TOLVARIN_LOG(DEBUG, "", "Updating coeff", coefficient);
        const double q = static_cast<double>(src.get_val(matching_scale_id()));
        if (!proxy) {
            throw std::runtime_error("MartyWilson cannot evaluate '" + coefficient +
                                     "': no MARTY proxy was configured");
        }
        const std::string produced =
            proxy->calculate_isolated(coefficient, task.model_name, task.template_model_name, q, task.model_path,
                                      task.sm_like, task.bsm_only, task.target_model);
        const fs::path run_directory = produced.empty() ? fs::path() : fs::path(produced).parent_path();
        const RunDirectoryGuard cleanup(run_directory, csv_path, paths);

        const DataFrame table = CSVReader().read_csv(produced.empty() ? csv_path : produced, CSVOptions{});
        const std::vector<double> scales = table.getColumn<double>("Q_match").values;
        for (std::size_t row = 0; row < scales.size(); ++row) {
            // A NaN cell compares false and never matches.
            if (std::abs(scales[row] - q) < kScaleTolerance) {
                const std::string base = column_base();
                const double real = table.iat<double>(row, base + "_real");
                const double imag = table.iat<double>(row, base + "_img");
                return scalar_t(real, imag);
            }
        }
        throw std::runtime_error("MartyWilson CSV for '" + coefficient + "' contains no row at Q_match=" +
                                 fixed_six(q));
    }
};

}  // namespace marty_wilson_detail

WCoef WCoefMapper::from_flha(int operator_code, int coefficient_code) {
    static const std::map<std::pair<int, int>, WCoef> inverse = [] {
        std::map<std::pair<int, int>, WCoef> table;
        for (const auto& [coef, codes] : wcoef_flha_mapping()) {
            table.emplace(codes, coef);  // keeps the first of a repeated pair
        }
        return table;
    }();
    auto it = inverse.find({operator_code, coefficient_code});
    if (it == inverse.end()) {
        throw std::out_of_range("Unsupported FLHA key");
    }
    return it->second;
}

namespace marty_wilson_detail {

// The coefficient named by the first two parts of the key, checked before the
// base is made from its name.
std::string coefficient_named_by(const LhaID& key) {
    if (key.size() < 4) {
        throw std::invalid_argument("MartyWilson requires an FLHA key of four parts, got '" + key.to_string() + "'");
    }
    return wcoef_mapping().at(WCoefMapper::from_flha(static_cast<int>(key.parts()[0]), static_cast<int>(key.parts()[1])));
}

}  // namespace marty_wilson_detail

MartyWilson::MartyWilson(MartyWilsonConfig config)
    : WilsonCoefficient(marty_wilson_detail::coefficient_named_by(config.lhaid), config.storage_block) {
    using namespace marty_wilson_detail;
    if (config.model_path.empty()) {
        throw std::invalid_argument("MartyWilson requires an explicit runtime-resolved MARTY model path");
    }
    const auto contribution = static_cast<ContributionType>(static_cast<std::int32_t>(config.lhaid.parts()[3]));
    contribution_type = contribution;
    model_name = config.model_name;

    Evaluation evaluation;
    evaluation.task = build_request(config);
    evaluation.csv_path = config.csv_path;
    evaluation.proxy = config.marty_proxy;
    evaluation.paths = config.path_proxy;
    evaluation.contribution = contribution;
    matching[QCDOrder::LO].compute = evaluation;

    // One complete evaluation at the scale 1.0: a coefficient that MARTY
    // cannot evaluate is never made.
    const ParamId scale = matching_scale_id();
    const ParamSrc::Map probe_sources{
        {scale, std::make_shared<Parameter>(scale, scalar_t(1.0, 0.0), scalar_t(0.0, 0.0), scalar_t(0.0, 0.0))}};
    (void)matching[QCDOrder::LO].compute(ParamSrc(probe_sources, ""));

    const std::set<std::string> special = config.marty_proxy->get_special_blocks();
    std::unordered_set<ParamId> sources;
    for (const InterpretedParam& param : config.marty_proxy->get_dependencies(name)) {
        if (special.count(param.block) == 0) {
            sources.insert(ParamId(type_of(param), BlockName(param.block), param.lhaId));
        }
    }
    sources.insert(scale);
    matching[QCDOrder::LO].sources = std::move(sources);
    matching[QCDOrder::LO].lhaid = config.lhaid;

    const auto codes = wcoef_flha_mapping().at(WCoefMapper::from_flha(static_cast<int>(config.lhaid.parts()[0]),
                                                                      static_cast<int>(config.lhaid.parts()[1])));
    const auto c = static_cast<std::int64_t>(contribution);
    matching[QCDOrder::NLO].lhaid = LhaID{codes.first, codes.second, 1, c};
    matching[QCDOrder::NNLO].lhaid = LhaID{codes.first, codes.second, 2, c};
}

MartyBuildRequest MartyWilson::build_request(const MartyWilsonConfig& config) {
    MartyBuildRequest request;
    request.wilson_name = marty_wilson_detail::coefficient_named_by(config.lhaid);
    request.model_name = config.model_name;
    request.template_model_name = config.evaluation_model;
    request.model_path = config.model_path.string();
    request.sm_like = config.sm_like;
    request.bsm_only = config.bsm_only;
    request.target_model = config.target;
    return request;
}

std::shared_ptr<WilsonCoefficient> MartyWilson::clone() const { return std::make_shared<MartyWilson>(*this); }
