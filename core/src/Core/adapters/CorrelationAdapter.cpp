/*
 * Reads correlation files into a CorrelationMatrixPair, for parameters and for measured
 * observables. Each loader parses the file into a node tree, takes the "correlations" group, and
 * turns each entry into two quantities with a statistical and a systematic coefficient. Accepted
 * pairs go into both matrices in both orders. Observable entries with an id that is not known yet
 * are put in the target's unresolved list instead. The place of an entry travels with it, so that
 * a failure can name the entry, the file and the line.
 */
#include "Core/adapters/CorrelationAdapter.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Common/ErrorLocation.h"
#include "Common/LhaID.h"
#include "Common/Logger.h"
#include "Common/Mapper/ObservableMapper.h"
#include "Common/StringUtils.h"
#include "Core/domain/ParamRouter.h"
#include "DataBase/adapters/DBNodeProviderFactory.h"
#include "DataBase/domain/DBNode.h"

namespace {

// The cases are positions in the DBValue variant, so they must follow any change to the order of
// its alternatives.
const char* correlation_value_kind(const DBValue& value) {
    switch (value.index()) {
        case 0: return "a text";
        case 3: return "a boolean";
        case 4: return "a node";
        case 5: return "a list";
        default: return "a number";
    }
}

// Where an entry of a correlation file stands, for messages: "entry 2 of
// \"corr.yaml\"", "entry 2 of experiment LHCb in \"obs.yaml\"".
struct CorrelationPlace {
    std::string text;
};

// Being noreturn, it can end a function that returns a value. An empty place, as
// emplace_correlation gives, leaves the message without its prefix.
[[noreturn]] void correlation_fail(const CorrelationPlace& place, const std::string& what) {
    TOLVARIN_FAIL(std::invalid_argument, "CorrelationLoader",
                  place.text.empty() ? what : "Correlation " + place.text + ": " + what);
}

std::string correlation_found(const DBValue& value) {
    if (const auto* text = std::get_if<BlockName>(&value)) {
        return "the text '" + text->canonical() + "'";
    }
    return correlation_value_kind(value);
}

// A coefficient: a real, or an integer (YAML reads "1" as one).
double read_correlation(const DBNode& entry, const char* key, const CorrelationPlace& place) {
    const DBValue value = entry.get(key);
    if (const auto* real = std::get_if<double>(&value)) {
        return *real;
    }
    if (const auto* integer = std::get_if<int>(&value)) {
        return static_cast<double>(*integer);
    }
    correlation_fail(place, std::string(key) + " must be a number, found " + correlation_found(value) + ".");
}

std::string correlation_read_text(const DBNode& entry, const char* key, const CorrelationPlace& place) {
    const DBValue value = entry.get(key);
    if (const auto* text = std::get_if<BlockName>(&value)) {
        return text->canonical();
    }
    correlation_fail(place, std::string(key) + " must be a text, found " + correlation_found(value) + ".");
}

// An entry id: a text such as "511_1", or a whole number (JSON has reals
// only, YAML gives integers).
LhaID read_param_index(const DBNode& entry, const char* key, const CorrelationPlace& place) {
    const DBValue value = entry.get(key);
    if (const auto* integer = std::get_if<int>(&value)) {
        return LhaID(*integer);
    }
    if (const auto* real = std::get_if<double>(&value)) {
        // Below 9.0e15, which is under 2^53, a double holds whole numbers exactly, so the cast
        // loses nothing. 511.0 becomes the id 511, while 511.5, an infinity or a NaN is refused.
        if (std::isfinite(*real) && *real == std::trunc(*real) && std::abs(*real) < 9.0e15) {
            return LhaID(static_cast<std::int64_t>(*real));
        }
        correlation_fail(place, std::string(key) + " must be an entry id such as 511 or 511_1, found the number " +
                              shortest_real(*real) + ".");
    }
    // Neither number form matched, so the value must be a text; a boolean, node or list fails
    // inside this call.
    const std::string text = correlation_read_text(entry, key, place);
    try {
        return LhaID(text);
    } catch (const std::exception& e) {
        // The message of the LhaID parser is kept and put behind the entry's place and key, since
        // the parser knows neither.
        correlation_fail(place, std::string(key) + ": " + e.what() + ".");
    }
}

std::shared_ptr<DBNode> read_tree(const std::filesystem::path& file) {
    return DBNodeProviderFactory::createDBNodeProvider(file)->provide_db_as_node();
}

const std::shared_ptr<DBNode>& as_node(const DBValue& value, const CorrelationPlace& place) {
    const auto* node = std::get_if<std::shared_ptr<DBNode>>(&value);
    if (node == nullptr || !*node) {
        correlation_fail(place,
                         std::string("must hold the keys of a correlation, found ") + correlation_found(value) + ".");
    }
    return *node;
}

// "entry 2 of \"corr.yaml\", line 7", the line left out when not known.
std::string with_line(std::string text, int line) {
    // A line of 0 or below stands for an unknown one and is left out.
    return line > 0 ? text + ", line " + std::to_string(line) : text;
}

CorrelationPlace correlation_place(const DBNode& group, const BlockName& key, const std::filesystem::path& file) {
    std::ostringstream text;
    // Streaming a filesystem path puts it in quotes, which gives the form: entry 2 of "corr.yaml".
    text << "entry " << key.canonical() << " of " << file;
    return {with_line(text.str(), group.line_of(key))};
}

// DBNode::getGroup, a failure followed by the file and the line of the key.
std::map<BlockName, DBValue> correlation_group(const DBNode& root, const std::vector<BlockName>& path,
                                               const std::filesystem::path& file) {
    try {
        return root.getGroup(path);
    } catch (const std::runtime_error&) {
        // Starts from the line of the outer key. With a path of two keys, and when the outer one
        // holds a node, the line of the inner key replaces it, so the message points at the
        // experiment rather than at "correlations".
        int line = root.line_of(path[0]);
        const auto first = root.children.find(path[0]);
        if (path.size() == 2 && first != root.children.end()) {
            if (const auto* node = std::get_if<std::shared_ptr<DBNode>>(&first->second); node && *node) {
                line = (*node)->line_of(path[1]);
            }
        }
        std::ostringstream where;
        where << file;
        rethrow_with_location(with_line(where.str(), line));
    }
}

template <class T>
void check_correlation(double value, const char* which, const T& first, const T& second) {
    // Written as a negated comparison so that NaN is refused too: every ordered comparison with
    // NaN is false, and a plain "> 1.0" test would let it through.
    if (!(std::abs(value) <= 1.0)) {
        TOLVARIN_FAIL(std::invalid_argument, "CorrelationLoader", "Invalid", which, "correlation", value, "between",
                      first, "and", second, "(must lie within [-1, 1]).");
    }
}

template <class T>
std::string text_of(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// The pairs one file has given so far, in the order given, with their values.
template <class T>
using PairsOfFile = std::map<std::pair<T, T>, std::pair<double, double>>;

// Both orientations, without replacing a pair already present (a pair of an
// earlier file wins). A quantity paired with itself, or a pair the same file
// gives again with other values (in either order), is refused: the matrix
// read would have a diagonal other than 1 or not be symmetric. Given again
// with the same values, it changes nothing.
// Refuses a quantity paired with itself, or a pair the same file gives
// again with other values (in either order): the matrix read would have a
// diagonal other than 1 or not be symmetric. Given again with the same
// values, it changes nothing.
template <class T>
void check_pair(const T& first, const T& second, double stat, double syst, const CorrelationPlace& place,
                PairsOfFile<T>& seen) {
    // The range checks come first, so no NaN reaches the comparison of stored values below, where
    // it would differ even from itself.
    check_correlation(stat, "statistical", first, second);
    check_correlation(syst, "systematic", first, second);
    // Two quantities count as the same when neither sorts before the other, which is also how the
    // map's keys are compared.
    if (!(first < second) && !(second < first)) {
        correlation_fail(place, "pairs " + text_of(first) +
                                    " with itself; a correlation file gives the pairs of two different quantities, "
                                    "the diagonal being 1.");
    }
    // emplace keeps the values given first, and known then points at them. After A, B with (0.3,
    // 0.1), the entry B, A with (0.3, 0.1) passes, but B, A with (0.4, 0.1) fails and shows both
    // pairs of values.
    const auto [known, fresh] = seen.emplace(std::make_pair(first, second), std::make_pair(stat, syst));
    if (!fresh && known->second != std::make_pair(stat, syst)) {
        correlation_fail(place, "gives " + text_of(first) + " and " + text_of(second) + " the correlations (" +
                                    shortest_real(stat) + ", " + shortest_real(syst) +
                                    "), but an earlier entry gives them (" + shortest_real(known->second.first) +
                                    ", " + shortest_real(known->second.second) + ").");
    }
    // The reversed key is stored as well, so a single lookup above finds a repeated pair whichever
    // way round it is written.
    seen.emplace(std::make_pair(second, first), std::make_pair(stat, syst));
}

// Both orientations, without replacing a pair already present (a pair of an
// earlier file wins).
template <class T>
void insert_pair(CorrelationMatrixPair<T>& target, const T& first, const T& second, double stat, double syst,
                 const CorrelationPlace& place, PairsOfFile<T>& seen) {
    // Checked before anything is inserted, so a refused pair leaves both matrices as they were.
    check_pair(first, second, stat, syst, place, seen);
    // emplace does nothing when the key exists, which is what lets the earlier file win. With
    // insert_or_assign the last file read would win instead.
    target.stat.emplace(std::make_pair(first, second), stat);
    target.syst.emplace(std::make_pair(first, second), syst);
    target.stat.emplace(std::make_pair(second, first), stat);
    target.syst.emplace(std::make_pair(second, first), syst);
}

// The measured observable a binned FLHA id names; none when the id is well
// formed but names no observable yet: a script may define that observable
// after the files are read. A malformed id fails as it always did.
std::optional<BinnedObservableId> read_binned_observable(const LhaID& flha) {
    // Known observables are tried first; the checks below matter only for an id that the mapper
    // does not recognise.
    if (std::optional<BinnedObservableId> known = ObservableMapper::from_binned_flha(flha)) {
        return known;
    }
    // An id of eight or more parts carries two bins, in parts 2 to 4 and 5 to 7. They are decoded
    // only so that a malformed bin fails now; the results are dropped. A shorter id is left to
    // from_flha, which decides by itself.
    const auto& parts = flha.parts();
    if (parts.size() < 8) {
        return BinnedObservableId::from_flha(flha);
    }
    (void)ObservableMapper::decode_bin_gev(parts[2], parts[3], parts[4]);
    (void)ObservableMapper::decode_bin_gev(parts[5], parts[6], parts[7]);
    return std::nullopt;
}

}  // namespace

void CorrelationLoader<ParamId>::load(std::shared_ptr<CorrelationMatrixPair<ParamId>> target,
                                      std::filesystem::path file, bool /*flag*/) {
    const auto root = read_tree(file);
    const auto group = correlation_group(*root, {BlockName("correlations")}, file);
    // The group holds keys and values but no lines, so the parent node is fetched too:
    // correlation_place asks it for the line of each entry.
    const auto* list = std::get_if<std::shared_ptr<DBNode>>(&root->children.at(BlockName("correlations")));
    // Lives for one file. Contradictions are therefore refused within a file, while a pair
    // repeated in a later file is not compared and the earlier values stay.
    PairsOfFile<ParamId> seen;
    for (const auto& [key, value] : group) {
        const CorrelationPlace place = correlation_place(**list, key, file);
        read_entry(target, as_node(value, place), place.text, seen);
    }
}

void CorrelationLoader<ParamId>::emplace_correlation(std::shared_ptr<CorrelationMatrixPair<ParamId>> target,
                                                     std::shared_ptr<DBNode> entry) {
    // A fresh record for each call: entries added one at a time are not checked against each
    // other, and the first values in the target stay.
    PairsOfFile<ParamId> seen;
    read_entry(std::move(target), std::move(entry), std::string(), seen);
}

void CorrelationLoader<ParamId>::read_entry(std::shared_ptr<CorrelationMatrixPair<ParamId>> target,
                                            std::shared_ptr<DBNode> entry, const std::string& where,
                                            std::map<std::pair<ParamId, ParamId>, std::pair<double, double>>& seen) {
    const CorrelationPlace place{where};
    // All required keys are checked before any value is read, so an absent key is reported by
    // name. syst_correlation is not among them because it is optional.
    for (const char* key : {"block_1", "block_2", "id_1", "id_2", "stat_correlation"}) {
        if (!entry->contains(BlockName(key))) {
            TOLVARIN_FAIL(std::runtime_error, "CorrelationLoader",
                          "DBNode doesn't have all necessary keys for parameter correlation.",
                          where.empty() ? std::string() : "(" + where + " lacks " + key + ")");
        }
    }
    auto read_param = [&](const char* block_key, const char* id_key) {
        const LhaID id = read_param_index(*entry, id_key, place);
        const BlockName block(correlation_read_text(*entry, block_key, place));
        // The parameter type is not written in the file; the router derives it from the block and
        // the id together.
        return ParamId(ParamRouter::GetType(block, id), block, id);
    };
    const ParamId first = read_param("block_1", "id_1");
    const ParamId second = read_param("block_2", "id_2");
    // Both parameters are recorded with the place that names them, even when the target already
    // has the pair and insert_pair changes nothing.
    target->named.emplace_back(first, where.empty() ? "block_1 and id_1" : where + ", block_1 and id_1");
    target->named.emplace_back(second, where.empty() ? "block_2 and id_2" : where + ", block_2 and id_2");
    const double stat = read_correlation(*entry, "stat_correlation", place);
    // An absent systematic coefficient counts as 0, meaning uncorrelated.
    const double syst = entry->contains(BlockName("syst_correlation"))
                            ? read_correlation(*entry, "syst_correlation", place)
                            : 0.0;
    insert_pair(*target, first, second, stat, syst, place, seen);
}

// Here the group has two levels, experiments and then their entries, so both quantities of a pair
// belong to the same experiment. An entry is stored at once when both observables are known, and
// otherwise kept with its raw ids.
void CorrelationLoader<ExperimentObs>::load(std::shared_ptr<CorrelationMatrixPair<ExperimentObs>> target,
                                            std::filesystem::path file, bool /*flag*/) {
    const auto root = read_tree(file);
    if (!root->contains(BlockName("correlations"))) {
        TOLVARIN_FAIL(std::runtime_error, "CorrelationLoader",
                      "DBNode doesn't contain 'correlations' for observable correlations.");
    }
    // Shared by all experiments of the file; ExperimentObs includes the experiment, so the same
    // observables in two experiments stay separate pairs.
    PairsOfFile<ExperimentObs> seen;
    // The entries that wait for their observables, by experiment and FLHA id.
    PairsOfFile<std::string> waiting;
    const auto* experiments = std::get_if<std::shared_ptr<DBNode>>(&root->children.at(BlockName("correlations")));
    for (const auto& [experiment_key, experiment_value] : correlation_group(*root, {BlockName("correlations")}, file)) {
        const std::string experiment = experiment_key.canonical();
        {
            std::ostringstream where;
            where << "experiment " << experiment << " in " << file;
            // The experiment is recorded with its place before its entries are read. If its line
            // cannot be looked up, 0 is passed and with_line leaves it out.
            target->experiments.emplace_back(
                experiment, with_line(where.str(), experiments && *experiments ? (*experiments)->line_of(experiment_key)
                                                                               : 0));
        }
        const auto entries = correlation_group(*root, {BlockName("correlations"), BlockName(experiment)}, file);
        const DBNode& list = *std::get<std::shared_ptr<DBNode>>(experiment_value);
        for (const auto& [key, value] : entries) {
            std::ostringstream where;
            where << "entry " << key.canonical() << " of experiment " << experiment << " in " << file;
            const CorrelationPlace place{with_line(where.str(), list.line_of(key))};
            const auto& entry = as_node(value, place);
            for (const char* required : {"id_1", "id_2", "stat_correlation"}) {
                if (!entry->contains(BlockName(required))) {
                    TOLVARIN_FAIL(std::runtime_error, "CorrelationLoader",
                                  "DBNode doesn't have all necessary keys for observable correlation.",
                                  "(" + place.text + " lacks " + required + ")");
                }
            }
            // The raw ids are kept in their own variables because an unresolved entry stores them
            // in place of observables.
            const LhaID id_1 = read_param_index(*entry, "id_1", place);
            const LhaID id_2 = read_param_index(*entry, "id_2", place);
            auto read_obs = [&](const char* id_key, const LhaID& flha) -> std::optional<BinnedObservableId> {
                try {
                    return read_binned_observable(flha);
                } catch (...) {
                    // Adds the entry, the key and the id to whatever failure the decoding raised,
                    // since the decoder sees only the id.
                    rethrow_with_location(place.text + ", " + id_key + " " + flha.to_string());
                }
            };
            const std::optional<BinnedObservableId> first = read_obs("id_1", id_1);
            const std::optional<BinnedObservableId> second = read_obs("id_2", id_2);
            const double stat = read_correlation(*entry, "stat_correlation", place);
            const double syst = entry->contains(BlockName("syst_correlation"))
                                    ? read_correlation(*entry, "syst_correlation", place)
                                    : 0.0;
            // One unknown observable is enough to make the whole entry wait, even when the other
            // one is known.
            if (first && second) {
                insert_pair(*target, ExperimentObs(experiment, *first), ExperimentObs(experiment, *second), stat, syst,
                            place, seen);
                continue;
            }
            // check_pair tests the range again, but doing it here first makes the message name the
            // plain ids instead of the combined texts used as keys below.
            check_correlation(stat, "statistical", id_1, id_2);
            check_correlation(syst, "systematic", id_1, id_2);
            // The keys are texts such as "LHCb :: 511_1", as there is no observable to compare
            // yet. The experiment in front keeps equal ids of two experiments apart. Self-pairs
            // and contradictions among waiting entries are thus refused while the file is read.
            check_pair(experiment + " :: " + id_1.to_string(), experiment + " :: " + id_2.to_string(), stat, syst,
                       place, waiting);
            // An observable a script may still define: the entry waits for it.
            target->unresolved.push_back(UnresolvedObservableCorrelation{experiment, id_1, id_2, stat, syst, place.text});
        }
    }
}
