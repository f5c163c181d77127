#include "Core/adapters/CorrelationAdapter.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

#include "Common/LhaID.h"
#include "Common/Logger.h"
#include "Core/domain/ParamRouter.h"
#include "DataBase/adapters/DBNodeProviderFactory.h"
#include "DataBase/domain/DBNode.h"

namespace {

double read_correlation(const DBNode& entry, const char* key) {
    return std::get<double>(entry.get(key));
}

template <class T>
void check_correlation(double value, const char* which, const T& first, const T& second) {
    if (!(std::abs(value) <= 1.0)) {
        TOLVARIN_FAIL(std::invalid_argument, "CorrelationLoader", "Invalid", which, "correlation", value, "between",
                      first, "and", second, "(must lie within [-1, 1]).");
    }
}

// Both orientations, without replacing a pair already present.
template <class T>
void insert_pair(CorrelationMatrixPair<T>& target, const T& first, const T& second, double stat, double syst) {
    check_correlation(stat, "statistical", first, second);
    check_correlation(syst, "systematic", first, second);
    target.stat.emplace(std::make_pair(first, second), stat);
    target.syst.emplace(std::make_pair(first, second), syst);
    target.stat.emplace(std::make_pair(second, first), stat);
    target.syst.emplace(std::make_pair(second, first), syst);
}

LhaID read_param_index(const DBValue& value) {
    if (const auto* integer = std::get_if<int>(&value)) {
        return LhaID(*integer);
    }
    return LhaID(std::get<BlockName>(value).canonical());
}

std::shared_ptr<DBNode> read_tree(const std::filesystem::path& file) {
    return DBNodeProviderFactory::createDBNodeProvider(file)->provide_db_as_node();
}

const std::shared_ptr<DBNode>& as_node(const DBValue& value) {
    return std::get<std::shared_ptr<DBNode>>(value);
}

}  // namespace

void CorrelationLoader<ParamId>::load(std::shared_ptr<CorrelationMatrixPair<ParamId>> target,
                                      std::filesystem::path file, bool /*flag*/) {
    const auto root = read_tree(file);
    for (const auto& [key, value] : root->getGroup({BlockName("correlations")})) {
        emplace_correlation(target, as_node(value));
    }
}

void CorrelationLoader<ParamId>::emplace_correlation(std::shared_ptr<CorrelationMatrixPair<ParamId>> target,
                                                     std::shared_ptr<DBNode> entry) {
    for (const char* key : {"block_1", "block_2", "id_1", "id_2", "stat_correlation"}) {
        if (!entry->contains(BlockName(key))) {
            TOLVARIN_FAIL(std::runtime_error, "CorrelationLoader",
                          "DBNode doesn't have all necessary keys for parameter correlation.");
        }
    }
    auto read_param = [&](const char* block_key, const char* id_key) {
        const LhaID id = read_param_index(entry->get(id_key));
        const BlockName block(std::get<BlockName>(entry->get(block_key)).canonical());
        return ParamId(ParamRouter::GetType(block, id), block, id);
    };
    const ParamId first = read_param("block_1", "id_1");
    const ParamId second = read_param("block_2", "id_2");
    const double stat = read_correlation(*entry, "stat_correlation");
    const double syst = entry->contains(BlockName("syst_correlation")) ? read_correlation(*entry, "syst_correlation")
                                                                      : 0.0;
    insert_pair(*target, first, second, stat, syst);
}

void CorrelationLoader<ExperimentObs>::load(std::shared_ptr<CorrelationMatrixPair<ExperimentObs>> target,
                                            std::filesystem::path file, bool /*flag*/) {
    const auto root = read_tree(file);
    if (!root->contains(BlockName("correlations"))) {
        TOLVARIN_FAIL(std::runtime_error, "CorrelationLoader",
                      "DBNode doesn't contain 'correlations' for observable correlations.");
    }
    for (const auto& [experiment_key, experiment_value] : root->getGroup({BlockName("correlations")})) {
        const std::string experiment = experiment_key.canonical();
        for (const auto& [key, value] :
             root->getGroup({BlockName("correlations"), BlockName(experiment)})) {
            const auto& entry = as_node(value);
            for (const char* required : {"id_1", "id_2", "stat_correlation"}) {
                if (!entry->contains(BlockName(required))) {
                    TOLVARIN_FAIL(std::runtime_error, "CorrelationLoader",
                                  "DBNode doesn't have all necessary keys for observable correlation.");
                }
            }
            auto read_obs = [&](const char* id_key) {
                const LhaID flha(std::get<BlockName>(entry->get(id_key)).canonical());
                return ExperimentObs(experiment, BinnedObservableId::from_flha(flha));
            };
            const ExperimentObs first = read_obs("id_1");
            const ExperimentObs second = read_obs("id_2");
            const double stat = read_correlation(*entry, "stat_correlation");
            const double syst = entry->contains(BlockName("syst_correlation"))
                                    ? read_correlation(*entry, "syst_correlation")
                                    : 0.0;
            insert_pair(*target, first, second, stat, syst);
        }
    }
}
