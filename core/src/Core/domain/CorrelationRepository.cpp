/*
 * Keeps the statistical and systematic correlation coefficients of parameter pairs and measurement
 * pairs, and answers lookups on them. Start-up installs or merges the tables; a parameter lookup
 * is then a plain map search. An observable lookup first moves waiting entries whose identifiers
 * have become known into the maps, then fails if either experiment still has entries waiting, and
 * only then reads. The observable overloads narrow their arguments down to two ExperimentObs keys,
 * so they share this one path and its reader-writer lock.
 */
#include "Core/domain/CorrelationRepository.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <sstream>
#include <vector>

#include "Common/Logger.h"
#include "Common/Mapper/ObservableMapper.h"

namespace {

template <class T>
double value_or_zero(const std::map<std::pair<T, T>, double>& table, const std::pair<T, T>& key) {
    const auto found = table.find(key);
    return found == table.end() ? 0.0 : found->second;
}

// No second search with the arguments swapped is needed, because both orientations of a pair are
// stored. Each map is searched on its own, so a key held only in stat gives (stat, 0).
template <class T>
std::pair<double, double> lookup(const std::shared_ptr<CorrelationMatrixPair<T>>& tables, const T& a, const T& b) {
    if (!tables) {
        return {0.0, 0.0};
    }
    const auto key = std::make_pair(a, b);
    return {value_or_zero(tables->stat, key), value_or_zero(tables->syst, key)};
}

template <class T>
void merge_into(std::shared_ptr<CorrelationMatrixPair<T>>& held, const std::shared_ptr<CorrelationMatrixPair<T>>& given) {
    if (!given) {
        return;
    }
    // With nothing held yet, the entries go into a new table rather than the caller's pointer
    // being adopted, so later merges do not write into the caller's object.
    if (!held) {
        held = std::make_shared<CorrelationMatrixPair<T>>();
    }
    for (const auto& [key, value] : given->stat) {
        held->stat[key] = value;
    }
    for (const auto& [key, value] : given->syst) {
        held->syst[key] = value;
    }
}

// Guards the observable tables while entries that waited for their
// observables join them: lookups share it, so that a table a lookup reads
// never changes under it.
std::shared_mutex& observable_tables_mutex() {
    // One lock serves every repository in the process.
    static std::shared_mutex mutex;
    return mutex;
}

using ObservableTables = CorrelationMatrixPair<ExperimentObs>;

// Moves every waiting entry whose two observables are now known into the
// tables: an entry of the tables' own files does not replace a stored pair
// (the first entry of a file wins), one merged over them does, except over
// an earlier entry of the same file. Tried again only once the observable
// registry has changed.
void take_up_known_observables(ObservableTables& tables) {
    // Read before the pass and stored at its end: if the registry moves on while the pass runs,
    // the stored number is already old and the next lookup tries again.
    const std::uint64_t generation = ObservableMapper::registry().generation();
    {
        const std::shared_lock<std::shared_mutex> reading(observable_tables_mutex());
        if (tables.unresolved.empty() || tables.tried_at == generation) {
            return;
        }
    }
    const std::unique_lock<std::shared_mutex> writing(observable_tables_mutex());
    // The shared lock was released before this one was taken, so another thread may have finished
    // the same pass in between.
    if (tables.tried_at == generation) {
        return;
    }
    // Remembers which pairs each file has written in this pass. If file 1 gives a pair 0.3 and
    // then 0.5, the second emplace fails and 0.3 stays; file 2 giving 0.7 has a key of its own and
    // overwrites it.
    std::set<std::pair<std::size_t, std::pair<ExperimentObs, ExperimentObs>>> written;
    std::vector<UnresolvedObservableCorrelation> still;
    for (UnresolvedObservableCorrelation& entry : tables.unresolved) {
        const std::optional<BinnedObservableId> a = ObservableMapper::from_binned_flha(entry.id_1);
        const std::optional<BinnedObservableId> b = ObservableMapper::from_binned_flha(entry.id_2);
        if (!a || !b) {
            still.push_back(std::move(entry));
            continue;
        }
        const ExperimentObs first(entry.experiment, *a);
        const ExperimentObs second(entry.experiment, *b);
        for (const auto& key : {std::make_pair(first, second), std::make_pair(second, first)}) {
            // emplace leaves an existing key alone, which is what lets a value already stored win.
            if (!entry.replaces) {
                tables.stat.emplace(key, entry.stat);
                tables.syst.emplace(key, entry.syst);
            } else if (written.emplace(entry.file, key).second) {
                tables.stat[key] = entry.stat;
                tables.syst[key] = entry.syst;
            }
        }
    }
    tables.unresolved = std::move(still);
    tables.tried_at = generation;
}

// A lookup for a measurement of an experiment whose correlation files name
// an observable that is still unknown would read 0 where the file gives a
// value: it fails, naming the entry, its file and the id.
void require_known_observables(const ObservableTables& tables, const std::string& experiment) {
    for (const UnresolvedObservableCorrelation& entry : tables.unresolved) {
        if (entry.experiment != experiment) {
            continue;
        }
        // An entry waits because at least one identifier is unknown: if id_1 resolves, id_2 is the
        // one to report; if neither does, id_1 is named.
        const bool first_known = ObservableMapper::from_binned_flha(entry.id_1).has_value();
        const char* key = first_known ? "id_2" : "id_1";
        const LhaID& id = first_known ? entry.id_2 : entry.id_1;
        TOLVARIN_FAIL(std::invalid_argument, "CorrelationLoader", "Correlation " + entry.place + ": " + key + " " +
                                                                      id.to_string() +
                                                                      " names no known observable (define it "
                                                                      "before its correlations are used).");
    }
}

std::pair<double, double> lookup_observables(const std::shared_ptr<ObservableTables>& tables, const ExperimentObs& a,
                                             const ExperimentObs& b) {
    if (!tables) {
        return {0.0, 0.0};
    }
    // Must come before the shared lock below: it may need the exclusive lock, and a thread that
    // already held the mutex would block itself.
    take_up_known_observables(*tables);
    const std::shared_lock<std::shared_mutex> reading(observable_tables_mutex());
    require_known_observables(*tables, a.experiment);
    if (b.experiment != a.experiment) {
        require_known_observables(*tables, b.experiment);
    }
    return lookup(tables, a, b);
}

// One line per stored pair, each orientation listed once (first < second).
template <class T>
std::string listing(const std::shared_ptr<CorrelationMatrixPair<T>>& tables) {
    std::ostringstream out;
    if (!tables) {
        return "(none)";
    }
    for (const auto& [key, stat] : tables->stat) {
        // Of (A, B) and (B, A) only the ordered one passes; a diagonal key (A, A) passes too,
        // since neither side is smaller.
        if (key.second < key.first) {
            continue;
        }
        const auto syst = tables->syst.find(key);
        out << '\n' << key.first << " , " << key.second << " : stat " << stat << ", syst "
            << (syst == tables->syst.end() ? 0.0 : syst->second);
    }
    return out.str();
}

}  // namespace

// Replaces the whole table, earlier merges included. A null pointer is accepted and makes later
// lookups return (0, 0).
void CorrelationRepository::set_correlation_matrix(std::shared_ptr<CorrelationMatrixPair<ParamId>> pair) {
    param_correlations = std::move(pair);
}

void CorrelationRepository::set_correlation_matrix(std::shared_ptr<CorrelationMatrixPair<ExperimentObs>> pair) {
    obs_correlations = std::move(pair);
}

void CorrelationRepository::merge_correlation_matrix(std::shared_ptr<CorrelationMatrixPair<ParamId>> pair) {
    merge_into(param_correlations, pair);
}

void CorrelationRepository::merge_correlation_matrix(std::shared_ptr<CorrelationMatrixPair<ExperimentObs>> pair) {
    const std::unique_lock<std::shared_mutex> writing(observable_tables_mutex());
    merge_into(obs_correlations, pair);
    if (!pair || pair->unresolved.empty()) {
        return;
    }
    // File 0 is left to entries read into the tables themselves, so merged files count from 1, one
    // above the highest number still waiting: 0 and 2 waiting gives 3, none waiting gives 1. If
    // two files shared a number, the later one could not overwrite the earlier.
    std::size_t file = 1;
    for (const UnresolvedObservableCorrelation& held : obs_correlations->unresolved) {
        file = std::max(file, held.file + 1);
    }
    // Copied, so the caller's pair keeps its entries unmarked. Appending keeps the files in order,
    // so the later one is applied last.
    for (UnresolvedObservableCorrelation entry : pair->unresolved) {
        entry.file = file;
        entry.replaces = true;
        obs_correlations->unresolved.push_back(std::move(entry));
    }
    // Without this reset the new entries would stay untried until the registry changed again,
    // because the generation of the last attempt could still match.
    obs_correlations->tried_at = ~std::uint64_t{0};
}

std::pair<double, double> CorrelationRepository::get_correlation(ParamId a, ParamId b) const {
    return lookup(param_correlations, a, b);
}

// Const, yet a call may add to the maps: the member is a shared pointer, and constness does not
// reach the tables it points to.
std::pair<double, double> CorrelationRepository::get_correlation(const ExperimentObs& a, const ExperimentObs& b) const {
    return lookup_observables(obs_correlations, a, b);
}

std::pair<double, double> CorrelationRepository::get_correlation(const std::string& experiment,
                                                                 const BinnedObservableId& a,
                                                                 const BinnedObservableId& b) const {
    return get_correlation(ExperimentObs(experiment, a), ExperimentObs(experiment, b));
}

std::pair<double, double> CorrelationRepository::get_correlation(const std::string& experiment_1,
                                                                 const BinnedObservableId& a,
                                                                 const std::string& experiment_2,
                                                                 const BinnedObservableId& b) const {
    return get_correlation(ExperimentObs(experiment_1, a), ExperimentObs(experiment_2, b));
}

std::pair<double, double> CorrelationRepository::get_correlation(const std::string& experiment,
                                                                 SymbolId<ObservableTag> a,
                                                                 SymbolId<ObservableTag> b) const {
    return get_correlation(experiment, BinnedObservableId{std::move(a), 0.0, 0.0},
                           BinnedObservableId{std::move(b), 0.0, 0.0});
}

// Each enumerator becomes a SymbolId, then a BinnedObservableId with bin (0, 0), then an
// ExperimentObs, one overload handing on to the next.
std::pair<double, double> CorrelationRepository::get_correlation(const std::string& experiment, Observables a,
                                                                 Observables b) const {
    const auto& names = observable_mapping();
    return get_correlation(experiment, SymbolId<ObservableTag>(names.at(a)), SymbolId<ObservableTag>(names.at(b)));
}

void CorrelationRepository::print_content() const {
    TOLVARIN_LOG(INFO, "", "------- Parameter correlations (off-diagonal) -------");
    TOLVARIN_LOG(INFO, "", listing(param_correlations));
    TOLVARIN_LOG(INFO, "", "------- Observable correlations by experiment (off-diagonal) -------");
    std::string observables = listing(obs_correlations);
    if (obs_correlations) {
        const std::shared_lock<std::shared_mutex> reading(observable_tables_mutex());
        // Nothing is resolved here, so an entry can be shown as waiting although its observables
        // have since been defined; the next observable lookup moves it.
        for (const UnresolvedObservableCorrelation& entry : obs_correlations->unresolved) {
            std::ostringstream line;
            line << '\n' << entry.experiment << ": " << entry.id_1 << " , " << entry.id_2 << " : stat " << entry.stat
                 << ", syst " << entry.syst << " (" << entry.place << ", waiting for its observables)";
            observables += line.str();
        }
    }
    TOLVARIN_LOG(INFO, "", observables);
}
