#pragma once

#include <filesystem>
#include <memory>
#include <map>
#include <string>
#include <utility>

#include "Common/Mapper/ExperimentObs.h"
#include "Common/ParamId.h"
#include "Core/adapters/IDataLoader.h"
#include "Core/domain/CorrelationMatrixPair.h"

class DBNode;

// Reads a correlation file into a pair of tables. Every coefficient must be
// a number (real or integer) in [-1, 1]; a NaN or a value outside fails the
// load naming the pair, a value of another kind names the entry, its file,
// line and the key. A quantity paired with itself, or a pair named twice in
// one file with other values, fails the load: the matrix would not have a
// unit diagonal or not be symmetric. A pair that an earlier file gave keeps
// that file's values.
template <class T>
class CorrelationLoader;

// Parameter correlations: "correlations" holds entries with "block_1",
// "id_1", "block_2", "id_2", "stat_correlation" and an optional
// "syst_correlation".
template <>
class CorrelationLoader<ParamId> : public IDataLoader<CorrelationMatrixPair<ParamId>> {
public:
    void load(std::shared_ptr<CorrelationMatrixPair<ParamId>> target, std::filesystem::path file,
              bool flag) override;
    ~CorrelationLoader() override = default;

    // A value of the wrong kind fails naming the key and what was found.
    void emplace_correlation(std::shared_ptr<CorrelationMatrixPair<ParamId>> target, std::shared_ptr<DBNode> entry);

private:
    // emplace_correlation, naming `where` (the entry, its file and line) in
    // errors; `seen` holds the pairs the same file gave before.
    void read_entry(std::shared_ptr<CorrelationMatrixPair<ParamId>> target, std::shared_ptr<DBNode> entry,
                    const std::string& where,
                    std::map<std::pair<ParamId, ParamId>, std::pair<double, double>>& seen);
};

// Observable correlations: "correlations" maps each experiment to entries
// with binned FLHA identifiers "id_1", "id_2", "stat_correlation" and an
// optional "syst_correlation".
template <>
class CorrelationLoader<ExperimentObs> : public IDataLoader<CorrelationMatrixPair<ExperimentObs>> {
public:
    void load(std::shared_ptr<CorrelationMatrixPair<ExperimentObs>> target, std::filesystem::path file,
              bool flag) override;
    ~CorrelationLoader() override = default;
};
