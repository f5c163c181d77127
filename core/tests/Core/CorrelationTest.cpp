/*
 * Exercises the path of a correlation coefficient from a YAML or JSON file to a lookup. Small
 * files are written and read by CorrelationLoader into a shared matrix pair, one matrix for the
 * statistical and one for the systematic part. That pair is then inspected directly, or set and
 * merged into a CorrelationRepository and asked for as (stat, syst). Refusals are checked by their
 * exact message, including entry index, file and line, so the layout of the written text is part
 * of what is tested. A final group covers observables that get registered only after their
 * correlations were read.
 */
#include "Common/Mapper/ObservableMapper.h"
#include "Core/adapters/CorrelationAdapter.h"
#include "Core/domain/CorrelationRepository.h"
#include "Core/domain/ParamRouter.h"
#include "DataBase/domain/DBNode.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <stdexcept>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace correlation_test {

// Files are written into the test program's temporary working directory.
namespace {

// The stream closes when it leaves scope, so the content is on disk before a loader opens the
// path. An existing file is truncated, which lets the loops below reuse one name for each case.
// Binary mode writes each newline as one byte on each platform.
void write_file(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

using Pairs = CorrelationMatrixPair<ParamId>;
using ObsPairs = CorrelationMatrixPair<ExperimentObs>;
using Values = std::pair<double, double>;

// The parameter type comes from ParamRouter, not from the caller, because the type is part of the
// key: an id built from block and code alone finds nothing in the loaded matrices.
ParamId routed(const char* block, LhaID id) { return ParamId(ParamRouter::GetType(BlockName(block), id), block, id); }

// Loads into a new, empty matrix pair, so the result holds this one file's entries. Tests that
// need to see what a failed load leaves behind, or that load two files into one target, call the
// loader themselves.
std::shared_ptr<Pairs> load_params(const std::string& path, const std::string& content) {
    write_file(path, content);
    auto target = std::make_shared<Pairs>();
    CorrelationLoader<ParamId>().load(target, path, false);
    return target;
}

std::string param_entry(const char* b1, const char* i1, const char* b2, const char* i2, const char* rest) {
    return std::string("  - block_1: ") + b1 + "\n    id_1: " + i1 + "\n    block_2: " + b2 + "\n    id_2: " + i2 +
           "\n" + rest;
}

// The binned FLHA text of an observable: its FLHA code with the bin encoded
// (integer part, fraction, fraction digits) after the first two parts.
std::string binned_flha(Observables observable, std::vector<std::int64_t> bin) {
    // The parts are held in one local vector because the two iterators used further down must
    // belong to the same container.
    const auto flha = ObservableMapper::flha(observable).parts();
    // Needs a code of at least two parts. The bin {1, 1, 1, 6, 0, 0} reads as 1 plus one fraction
    // digit 1, so 1.1, up to 6 with no fraction digits, which is the bin [1.1, 6]. Six zeros stand
    // for no bin.
    std::vector<std::int64_t> parts{flha[0], flha[1]};
    parts.insert(parts.end(), bin.begin(), bin.end());
    parts.insert(parts.end(), flha.begin() + 2, flha.end());
    return LhaID(parts).to_string();
}

}  // namespace

// The second entry repeats the first with the ids swapped and the same values, which is allowed.
// The third leaves out syst_correlation, which then reads as 0.
TEST(CorrelationLoader, StoresBothOrientationsAndKeepsTheFirstEntry) {
    const auto pairs = load_params(
        "corr.yaml", "correlations:\n" +
                         param_entry("MASS", "1", "MASS", "4", "    stat_correlation: 0.5\n    syst_correlation: -0.25\n") +
                         param_entry("MASS", "4", "MASS", "1", "    stat_correlation: 0.5\n    syst_correlation: -0.25\n") +
                         param_entry("SMINPUTS", "3", "MASS", "1", "    stat_correlation: -1\n"));
    CorrelationRepository repo;
    repo.set_correlation_matrix(pairs);
    const ParamId md = routed("MASS", 1), ms = routed("MASS", 4), as = routed("SMINPUTS", 3);
    EXPECT_EQ(repo.get_correlation(md, ms), Values(0.5, -0.25));
    EXPECT_EQ(repo.get_correlation(ms, md), Values(0.5, -0.25)) << "the reversed entry repeats the values";
    EXPECT_EQ(repo.get_correlation(as, md), Values(-1.0, 0.0));
    EXPECT_EQ(repo.get_correlation(md, as), Values(-1.0, 0.0));
    EXPECT_EQ(repo.get_correlation(md, md), Values(0.0, 0.0)) << "no diagonal is stored";
    EXPECT_EQ(repo.get_correlation(ParamId("MASS", 1), ms), Values(0.0, 0.0)) << "an untyped id is another key";
    // Two distinct pairs times two orientations give 4 keys, with the repeat adding none. The
    // systematic matrix has 4 as well, so the missing coefficient of the third entry is stored as
    // an explicit 0.
    EXPECT_EQ(pairs->stat.size(), 4u);
    EXPECT_EQ(pairs->syst.size(), 4u);
    // A pair of an earlier file keeps its values: the second file's entry
    // for it is not read over them.
    write_file("later.yaml", "correlations:\n" + param_entry("MASS", "4", "MASS", "1", "    stat_correlation: 0.9\n"));
    // This loads into the matrix that is already filled. A differing value from another file is
    // passed over without an error, whereas the same disagreement inside one file is refused, as
    // the next test shows.
    CorrelationLoader<ParamId>().load(pairs, "later.yaml", false);
    EXPECT_EQ(pairs->stat.at({md, ms}), 0.5);
}

// A matrix read from a file must be a correlation matrix: a unit diagonal
// (no quantity paired with itself) and symmetric (a pair given twice, in
// either order, with the same values). Each refusal names the entry, its
// file and line.
TEST(CorrelationLoader, PairsWithThemselvesAndAsymmetricRepeatsAreRefused) {
    const ParamId md = routed("MASS", 1), ms = routed("MASS", 4);
    // The expected texts are built with the stream operator of ParamId, so they follow its format.
    // Both orders are needed because a message names the two ids in the order of the refused
    // entry, not of the earlier one.
    std::ostringstream self, pair, forward;
    self << md;
    pair << ms << " and " << md;
    forward << md << " and " << ms;
    struct Case {
        std::string entries;
        std::string message;
    };
    // In the third case the statistical values agree and only the systematic ones differ: the
    // earlier entry has none, which counts as 0 and so contradicts 0.1. Both parts must match for
    // a repeat to be accepted.
    const std::vector<Case> cases = {
        {param_entry("MASS", "1", "MASS", "1", "    stat_correlation: 1.0\n"),
         "Correlation entry 0 of \"self.yaml\", line 2: pairs " + self.str() +
             " with itself; a correlation file gives the pairs of two different quantities, the diagonal being 1."},
        {param_entry("MASS", "1", "MASS", "4", "    stat_correlation: 0.3\n") +
             param_entry("MASS", "4", "MASS", "1", "    stat_correlation: 0.5\n"),
         "Correlation entry 1 of \"self.yaml\", line 7: gives " + pair.str() +
             " the correlations (0.5, 0), but an earlier entry gives them (0.3, 0)."},
        {param_entry("MASS", "1", "MASS", "4", "    stat_correlation: 0.3\n") +
             param_entry("MASS", "1", "MASS", "4", "    stat_correlation: 0.3\n    syst_correlation: 0.1\n"),
         "Correlation entry 1 of \"self.yaml\", line 7: gives " + forward.str() +
             " the correlations (0.3, 0.1), but an earlier entry gives them (0.3, 0)."},
    };
    // Each case gets a fresh target. Pairs left from an earlier case would otherwise be taken as
    // coming from an earlier file, and the entries for them would be skipped instead of compared.
    for (const auto& c : cases) {
        write_file("self.yaml", "correlations:\n" + c.entries);
        auto target = std::make_shared<Pairs>();
        expect_error<std::invalid_argument>([&] { CorrelationLoader<ParamId>().load(target, "self.yaml", false); },
                                            c.message);
    }
    // The same for measurements of one experiment, and an id that names no
    // observable says which entry holds it.
    const std::string low = binned_flha(Observables::BR_DS__TAU_NU, {1, 1, 1, 6, 0, 0});
    write_file("obs_self.yaml", "correlations:\n  LHCb:\n    - id_1: " + low + "\n      id_2: " + low +
                                    "\n      stat_correlation: 0.4\n");
    auto obs = std::make_shared<ObsPairs>();
    // Only the start of the message is compared, up to the experiment name. How the observable and
    // its bin are printed after that is left open.
    expect_error_prefix<std::invalid_argument>(
        [&] { CorrelationLoader<ExperimentObs>().load(obs, "obs_self.yaml", false); },
        "Correlation entry 0 of experiment LHCb in \"obs_self.yaml\", line 3: pairs LHCb:");
    // A well-formed id that names no observable yet is not refused here: a
    // script may define it later (CorrelationRepository.ObservablesDefined...).
}

// JSON gives the ids as quoted strings, and they must lead to the same keys as the bare numbers of
// a YAML file. An empty list is a valid file, while a file without the "correlations" key is an
// error.
TEST(CorrelationLoader, JsonIdsAreTextsAndEmptyListsLoadNothing) {
    const auto pairs = load_params("corr.json", R"({"correlations": [
        {"block_1": "MASS", "id_1": "1", "block_2": "MASS", "id_2": "4", "stat_correlation": 0.3}]})");
    EXPECT_EQ(pairs->stat.at({routed("MASS", 1), routed("MASS", 4)}), 0.3);
    EXPECT_TRUE(load_params("none.json", R"({"correlations": []})")->stat.empty());
}

// Coefficients outside [-1, 1] or NaN are not correlations: the load stops
// naming the pair.
TEST(CorrelationLoader, RejectsImpossibleCorrelations) {
    const ParamId md = routed("MASS", 1), ms = routed("MASS", 4);
    std::ostringstream pair;
    pair << md << " and " << ms;
    struct Case {
        const char* rest;
        std::string message;
    };
    // The numbers in the messages are the parsed values as printed, not the file's text: -2.0
    // comes back as -2. The third case pairs a valid statistical value with a bad systematic one.
    const std::vector<Case> cases = {
        {"    stat_correlation: 1.5\n", "Invalid statistical correlation 1.5 between " + pair.str() +
                                          " (must lie within [-1, 1])."},
        {"    stat_correlation: -2.0\n", "Invalid statistical correlation -2 between " + pair.str() +
                                           " (must lie within [-1, 1])."},
        {"    stat_correlation: 0.5\n    syst_correlation: 1.01\n",
         "Invalid systematic correlation 1.01 between " + pair.str() + " (must lie within [-1, 1])."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rest);
        write_file("bad.yaml", "correlations:\n" + param_entry("MASS", "1", "MASS", "4", c.rest));
        auto target = std::make_shared<Pairs>();
        expect_error<std::invalid_argument>([&] { CorrelationLoader<ParamId>().load(target, "bad.yaml", false); },
                                            c.message);
        // Both coefficients have to be checked before either is stored. In the third case a loader
        // that stored 0.5 first and then refused 1.01 would leave half an entry behind.
        EXPECT_TRUE(target->stat.empty());
    }
}

// NaN needs its own test because each ordered comparison with it is false: a check of the form
// "below -1 or above 1" would let it through.
TEST(CorrelationLoader, RejectsNotANumber) {
    // The entry is built by hand and given straight to emplace_correlation, with no file involved,
    // so the expected message carries no file or line. The ids are set as integers here, where the
    // JSON test has texts.
    auto entry = std::make_shared<DBNode>();
    entry->set("MASS", "block_1");
    entry->set(1, "id_1");
    entry->set("MASS", "block_2");
    entry->set(4, "id_2");
    entry->set(0.2, "stat_correlation");
    entry->set(std::numeric_limits<double>::quiet_NaN(), "syst_correlation");
    std::ostringstream message;
    message << "Invalid systematic correlation nan between " << routed("MASS", 1) << " and " << routed("MASS", 4)
            << " (must lie within [-1, 1]).";
    auto target = std::make_shared<Pairs>();
    expect_error<std::invalid_argument>([&] { CorrelationLoader<ParamId>().emplace_correlation(target, entry); },
                                        message.str());
    // The valid 0.2 must not have been stored before the systematic value was refused.
    EXPECT_TRUE(target->stat.empty());
}

// Two kinds of failure are told apart: a missing key or level raises runtime_error, while a key
// that is present with the wrong kind of value raises invalid_argument. A caller that catches one
// does not catch the other.
TEST(CorrelationLoader, MalformedEntriesFail) {
    write_file("missing.yaml", "correlations:\n  - block_1: MASS\n    id_1: 1\n    block_2: MASS\n    stat_correlation: 0.1\n");
    auto target = std::make_shared<Pairs>();
    expect_error<std::runtime_error>([&] { CorrelationLoader<ParamId>().load(target, "missing.yaml", false); },
                                     "DBNode doesn't have all necessary keys for parameter correlation. (entry 0 of "
                                     "\"missing.yaml\", line 2 lacks id_2)");
    // An integer coefficient is the number it says; a text is named with
    // its entry, file and key.
    write_file("integer.yaml", "correlations:\n" + param_entry("MASS", "1", "MASS", "4", "    stat_correlation: 1\n"));
    // The target of the failed load is used again, which shows that a refused file leaves it
    // usable.
    CorrelationLoader<ParamId>().load(target, "integer.yaml", false);
    EXPECT_EQ(target->stat.at({routed("MASS", 1), routed("MASS", 4)}), 1.0);
    struct Case {
        std::string entry;
        std::string message;
    };
    // The cases cover a text and a boolean as coefficient, an id that does not parse, a number as
    // block name, and a list item that is no map at all. Each message starts with the same entry,
    // file and line, then says which key is wrong where there is one.
    const std::vector<Case> cases = {
        {param_entry("MASS", "1", "MASS", "4", "    stat_correlation: strong\n"),
         "Correlation entry 0 of \"kinds.yaml\", line 2: stat_correlation must be a number, found the text 'strong'."},
        {param_entry("MASS", "1", "MASS", "4", "    stat_correlation: 0.1\n    syst_correlation: true\n"),
         "Correlation entry 0 of \"kinds.yaml\", line 2: syst_correlation must be a number, found a boolean."},
        {param_entry("MASS", "abc", "MASS", "4", "    stat_correlation: 0.1\n"),
         "Correlation entry 0 of \"kinds.yaml\", line 2: id_1: Invalid LhaID 'abc': the part 'abc' does not begin with an "
         "integer (parts are integers joined by '_')."},
        {"  - block_1: 5\n    id_1: 1\n    block_2: MASS\n    id_2: 4\n    stat_correlation: 0.1\n",
         "Correlation entry 0 of \"kinds.yaml\", line 2: block_1 must be a text, found a number."},
        {"  - 0.5\n", "Correlation entry 0 of \"kinds.yaml\", line 2: must hold the keys of a correlation, found a number."},
    };
    for (const auto& c : cases) {
        write_file("kinds.yaml", "correlations:\n" + c.entry);
        auto fresh = std::make_shared<Pairs>();
        expect_error<std::invalid_argument>([&] { CorrelationLoader<ParamId>().load(fresh, "kinds.yaml", false); },
                                            c.message);
    }
    write_file("obs.yaml", "other: 1\n");
    auto obs = std::make_shared<ObsPairs>();
    expect_error<std::runtime_error>([&] { CorrelationLoader<ExperimentObs>().load(obs, "obs.yaml", false); },
                                     "DBNode doesn't contain 'correlations' for observable correlations.");
    // A file whose correlations, or an experiment's, are not entries says where.
    write_file("flat.yaml", "# parameters\ncorrelations: 0.5\n");
    expect_error<std::runtime_error>([&] { CorrelationLoader<ParamId>().load(target, "flat.yaml", false); },
                                     "Key path not found: correlations  (\"flat.yaml\", line 2)");
    write_file("experiment.yaml", "correlations:\n  LHCb: 0.5\n");
    expect_error<std::runtime_error>([&] { CorrelationLoader<ExperimentObs>().load(obs, "experiment.yaml", false); },
                                     "Key path not found: correlations LHCb  (\"experiment.yaml\", line 2)");
}

TEST(CorrelationLoader, ObservableEntriesBelongToTheirExperiment) {
    const std::string low = binned_flha(Observables::BR_DS__TAU_NU, {1, 1, 1, 6, 0, 0});  // [1.1, 6]
    const std::string all = binned_flha(Observables::BR_DS__TAU_NU, {0, 0, 0, 0, 0, 0});
    write_file("obs_corr.yaml", "correlations:\n  LHCb:\n    - id_1: " + low + "\n      id_2: " + all +
                                    "\n      stat_correlation: 0.4\n      syst_correlation: 0.2\n");
    auto obs = std::make_shared<ObsPairs>();
    CorrelationLoader<ExperimentObs>().load(obs, "obs_corr.yaml", true);
    CorrelationRepository repo;
    repo.set_correlation_matrix(obs);
    const std::string name = observable_mapping().at(Observables::BR_DS__TAU_NU);
    // The bounds are written as plain literals, so the bin decoded from the integer parts 1, 1, 1
    // has to give exactly the double 1.1. Lookups have no tolerance, and a last-bit difference
    // would read as uncorrelated.
    const BinnedObservableId binned{SymbolId<ObservableTag>(name), 1.1, 6.0};
    const BinnedObservableId whole{SymbolId<ObservableTag>(name), 0.0, 0.0};
    EXPECT_EQ(repo.get_correlation("LHCb", binned, whole), Values(0.4, 0.2));
    EXPECT_EQ(repo.get_correlation("LHCb", whole, binned), Values(0.4, 0.2));
    EXPECT_EQ(repo.get_correlation("LHCb", BinnedObservableId{SymbolId<ObservableTag>(name), 0.0, -0.0}, binned),
              Values(0.4, 0.2)) << "-0 and +0 bounds are one key";
    EXPECT_EQ(repo.get_correlation("LHCb", binned, "LHCb", whole),
              Values(0.4, 0.2));
    EXPECT_EQ(repo.get_correlation("lhcb", binned, whole),
              Values(0.0, 0.0)) << "experiment names keep their letter case";
    // One step to the next double above 1.1 is already another key. The answer is (0, 0), not an
    // error, so a caller with a slightly different edge gets no warning.
    const BinnedObservableId nudged{SymbolId<ObservableTag>(name), std::nextafter(1.1, 2.0), 6.0};
    EXPECT_EQ(repo.get_correlation("LHCb", nudged, whole),
              Values(0.0, 0.0));
}

// The defaults are set first and the user file merged on top. One pair is in both files, one only
// in the defaults and one only in the user file, so replacing, keeping and adding are each seen
// once.
TEST(CorrelationRepository, UserMergeReplacesAddsAndKeeps) {
    const ParamId md = routed("MASS", 1), ms = routed("MASS", 4), as = routed("SMINPUTS", 3);
    CorrelationRepository repo;
    EXPECT_EQ(repo.get_correlation(md, ms), Values(0.0, 0.0)) << "nothing installed reads as uncorrelated";
    repo.set_correlation_matrix(load_params(
        "defaults.yaml", "correlations:\n" +
                             param_entry("MASS", "1", "MASS", "4", "    stat_correlation: 0.5\n    syst_correlation: 0.3\n") +
                             param_entry("MASS", "1", "SMINPUTS", "3", "    stat_correlation: 0.1\n")));
    // The shared pair is written as (4, 1) here but as (1, 4) in the defaults. The merge must
    // replace both orientations, or the two lookup orders would give different values.
    const auto user = load_params("user.yaml", "correlations:\n" +
                                                   param_entry("MASS", "4", "MASS", "1", "    stat_correlation: 0.7\n") +
                                                   param_entry("MASS", "4", "SMINPUTS", "3", "    stat_correlation: -0.2\n"));
    repo.merge_correlation_matrix(user);
    // Merging the same matrices a second time must change nothing.
    repo.merge_correlation_matrix(user);
    EXPECT_EQ(repo.get_correlation(md, ms), Values(0.7, 0.0)) << "a user entry without syst sets it to 0";
    EXPECT_EQ(repo.get_correlation(ms, md), Values(0.7, 0.0));
    EXPECT_EQ(repo.get_correlation(as, md), Values(0.1, 0.0));
    EXPECT_EQ(repo.get_correlation(as, ms), Values(-0.2, 0.0));
    // Three distinct pairs in two orientations make 6 keys, so neither the replaced pair nor the
    // second merge left extra ones.
    EXPECT_EQ(repo.parameter_pairs()->stat.size(), 6u);
}

// A correlation file may name observables that a script defines after the
// files are read (a Python observable with its own FLHA code): the entries
// wait for them, join the tables once they are known, and until then a
// lookup in their experiment fails naming the entry, its file and the id.
TEST(CorrelationRepository, ObservablesDefinedLaterTakeUpTheirCorrelations) {
    // Codes and names of their own at every repetition: the registry keeps
    // what an earlier one registered.
    static std::int64_t repetition = 0;
    // The codes are 61, 62 and 63 on the first run and 71, 72 and 73 on the second. They must be
    // computed before the counter is raised in the next statement, so that codes and name suffix
    // belong to the same repetition.
    const std::int64_t a = 61 + 10 * repetition, b = a + 1, c = a + 2;
    const std::string suffix = "_" + std::to_string(repetition++);
    const std::string name_a = "Late_Corr_A" + suffix, name_b = "Late_Corr_B" + suffix,
                      name_c = "Late_Corr_C" + suffix;
    // The files need the binned form, so six zeros for "no bin" follow the two code parts. The
    // registration further down uses the bare two-part code, and the two must be recognised as the
    // same observable.
    const auto text = [](std::int64_t code) { return LhaID{9901, code, 0, 0, 0, 0, 0, 0}.to_string(); };
    const auto entry = [&](std::int64_t first, std::int64_t second, const char* rest) {
        return "    - id_1: " + text(first) + "\n      id_2: " + text(second) + "\n" + rest;
    };
    const std::string builtin = binned_flha(Observables::BR_DS__TAU_NU, {0, 0, 0, 0, 0, 0});
    write_file("late_defaults.yaml", "correlations:\n  LHCb:\n" + entry(a, b, "      stat_correlation: 0.5\n"
                                                                          "      syst_correlation: 0.25\n") +
                                         entry(a, c, "      stat_correlation: 0.3\n"));
    // A pair given again with the same value changes nothing; with another
    // it is refused when read, as for observables already known.
    write_file("late_contradicting.yaml", "correlations:\n  LHCb:\n" + entry(b, a, "      stat_correlation: -0.4\n") +
                                              entry(a, b, "      stat_correlation: 0.9\n"));
    // The contradiction is found while neither id names an observable, so waiting entries are
    // compared by their ids, in either order. The message shows the id texts, as there is no name
    // yet.
    expect_error<std::invalid_argument>(
        [&] { CorrelationLoader<ExperimentObs>().load(std::make_shared<ObsPairs>(), "late_contradicting.yaml", false); },
        "Correlation entry 1 of experiment LHCb in \"late_contradicting.yaml\", line 6: gives LHCb :: " + text(a) +
            " and LHCb :: " + text(b) + " the correlations (0.9, 0), but an earlier entry gives them (-0.4, 0).");
    write_file("late_user.yaml", "correlations:\n  LHCb:\n" + entry(b, a, "      stat_correlation: -0.4\n") +
                                     entry(a, b, "      stat_correlation: -0.4\n") +
                                     "    - id_1: " + builtin + "\n      id_2: " + text(c) +
                                     "\n      stat_correlation: 0.2\n");
    auto defaults = std::make_shared<ObsPairs>();
    CorrelationLoader<ExperimentObs>().load(defaults, "late_defaults.yaml", false);
    auto user = std::make_shared<ObsPairs>();
    CorrelationLoader<ExperimentObs>().load(user, "late_user.yaml", false);
    CorrelationRepository repo;
    // The order decides who wins: the user file is merged after the defaults, so its -0.4 for (a,
    // b) must prevail over 0.5 even though both entries are still waiting at this point.
    repo.set_correlation_matrix(defaults);
    repo.merge_correlation_matrix(user);

    const std::string ds = observable_mapping().at(Observables::BR_DS__TAU_NU);
    const BinnedObservableId known{SymbolId<ObservableTag>(ds), 0.0, 0.0};
    const auto lhcb = [&](const std::string& first, const std::string& second) {
        return repo.get_correlation("LHCb", BinnedObservableId{SymbolId<ObservableTag>(first), 0.0, 0.0},
                                    BinnedObservableId{SymbolId<ObservableTag>(second), 0.0, 0.0});
    };
    // Both ids of this lookup are known, yet it fails, because its experiment still has entries
    // waiting. Answering (0, 0) could hide a correlation that was given but not taken up. The
    // first waiting entry is the one reported.
    expect_error<std::invalid_argument>(
        [&] { lhcb(ds, ds); },
        "Correlation entry 0 of experiment LHCb in \"late_defaults.yaml\", line 3: id_1 " + text(a) +
            " names no known observable (define it before its correlations are used).");
    EXPECT_EQ(repo.get_correlation("CMS", known, known), Values(0.0, 0.0)) << "another experiment is not concerned";
    // The capture must be ended by reading it back before the checks, or later output of the test
    // program would be swallowed too.
    testing::internal::CaptureStdout();
    repo.print_content();
    const std::string listed = testing::internal::GetCapturedStdout();
    EXPECT_NE(listed.find("LHCb: " + text(a) + " , " + text(c) + " : stat 0.3, syst 0 (entry 1 of experiment LHCb in "
                          "\"late_defaults.yaml\", line 7, waiting for its observables)"),
              std::string::npos)
        << listed;

    // ASSERT is used because each lookup that follows relies on the registration having worked.
    ASSERT_TRUE(ObservableMapper::register_custom(name_a, {}, LhaID{9901, a}, Decays::K__pi_nu_nu));
    ASSERT_TRUE(ObservableMapper::register_custom(name_b, {}, LhaID{9901, b}, Decays::K__pi_nu_nu));
    // With A and B known, entry 0 no longer blocks and the error moves on to entry 1, which still
    // lacks c. The pair asked for is complete by now, but the experiment is answered only once
    // none of its entries is waiting.
    expect_error<std::invalid_argument>(
        [&] { lhcb(name_a, name_b); },
        "Correlation entry 1 of experiment LHCb in \"late_defaults.yaml\", line 7: id_2 " + text(c) +
            " names no known observable (define it before its correlations are used).");

    ASSERT_TRUE(ObservableMapper::register_custom(name_c, {}, LhaID{9901, c}, Decays::K__pi_nu_nu));
    // The user file's entry for (A, B) wins over the defaults, in both
    // orientations.
    EXPECT_EQ(lhcb(name_a, name_b), Values(-0.4, 0.0));
    EXPECT_EQ(lhcb(name_b, name_a), Values(-0.4, 0.0));
    // This pair is in the defaults alone and survives the merge. It is asked for in the reverse of
    // the file's order.
    EXPECT_EQ(lhcb(name_c, name_a), Values(0.3, 0.0));
    // A user entry may join a built-in observable with a custom one; only the custom side had to
    // wait.
    EXPECT_EQ(lhcb(ds, name_c), Values(0.2, 0.0));
    // This experiment refused lookups earlier and now answers, with (0, 0) for a key paired with
    // itself, since the repository stores no diagonal.
    EXPECT_EQ(repo.get_correlation("LHCb", known, known), Values(0.0, 0.0));
}

// An id that names no observable yet is still read whole: a malformed bin or
// a value outside [-1, 1] fails when the file is read.
TEST(CorrelationLoader, AnUnknownObservableIdIsCheckedWhenRead) {
    struct Case {
        std::string entry;
        std::string message;
    };
    // The first id has 13 in the place of the lower edge's fraction digits, which the bin decoder
    // refuses. The second has only its two code parts and no room for a bin. The third is well
    // formed, so the coefficient check is reached and names the pair by its raw ids.
    const std::vector<Case> cases = {
        {"    - id_1: 9905_71_0_0_13_0_0_0\n      id_2: 9905_72_0_0_0_0_0_0\n      stat_correlation: 0.1\n",
         "decode_bin_gev: invalid frac_digits (entry 0 of experiment LHCb in \"unknown_ids.yaml\", line 3, id_1 "
         "9905_71_0_0_13_0_0_0)"},
        {"    - id_1: 9905_71\n      id_2: 9905_72_0_0_0_0_0_0\n      stat_correlation: 0.1\n",
         "from_flha: LhaID has not enough parts to contain robust binning (entry 0 of experiment LHCb in "
         "\"unknown_ids.yaml\", line 3, id_1 9905_71)"},
        {"    - id_1: 9905_71_0_0_0_0_0_0\n      id_2: 9905_72_0_0_0_0_0_0\n      stat_correlation: 1.5\n",
         "Invalid statistical correlation 1.5 between 9905_71_0_0_0_0_0_0 and 9905_72_0_0_0_0_0_0 (must lie within "
         "[-1, 1])."},
    };
    for (const Case& c : cases) {
        write_file("unknown_ids.yaml", "correlations:\n  LHCb:\n" + c.entry);
        auto target = std::make_shared<ObsPairs>();
        // The message is checked inside the catch block and the exception is then thrown on, so
        // that EXPECT_THROW sees it. Without this outer check a load that succeeds would skip the
        // catch block and the case would pass. The exception's exact type is left open.
        EXPECT_THROW(
            {
                try {
                    CorrelationLoader<ExperimentObs>().load(target, "unknown_ids.yaml", false);
                } catch (const std::exception& e) {
                    EXPECT_EQ(std::string(e.what()), c.message);
                    throw;
                }
            },
            std::exception)
            << c.entry;
    }
}

}  // namespace correlation_test
