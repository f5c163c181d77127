/*
 * Turns one data file into blocks of parameters. A provider made for the file yields a tree of
 * nodes; load walks its keys, read_block splits a block into its scale and its entry nodes, and
 * read_entry checks one node and stores it as a Parameter. Grouped files pass
 * check_measurement_layout as a whole before the first block is made, flat ones are checked entry
 * by entry. Two pieces of state outlive a load: the loader's count of prototypes already handed
 * over, and a process-wide table of error origins behind a mutex.
 */
#include "Core/adapters/ParamBlockLoader.h"

#include <cmath>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <utility>

#include "Common/ErrorLocation.h"
#include "Common/LhaID.h"
#include "Common/Mapper/ObservableMapper.h"
#include "Common/Logger.h"
#include "Common/StringUtils.h"
#include "Common/Utf8Text.h"
#include "Common/ParamId.h"
#include "Core/domain/Parameter.h"
#include "DataBase/adapters/DBNodeProviderFactory.h"
#include "DataBase/adapters/LhaDBNodeProvider.h"
#include "DataBase/domain/LhaElementFactory.h"

namespace {

// The field names looked up in an entry's node. kMeasurementFields repeats the same seven as plain
// text, so a field added here must be added there too, or check_measurement_layout rejects it in
// measurement files.
const BlockName CENTRAL_VALUE_KEY("central_value");
const BlockName IMAGINARY_VALUE_KEY("imaginary_value");
const BlockName STAT_ERROR_KEY("stat_error");
const BlockName SYST_ERROR_KEY("syst_error");
const BlockName SCALE_KEY("scale");
const BlockName BIN_LOW_KEY("bin_low");
const BlockName BIN_HIGH_KEY("bin_high");

// Exact lookup: entry keys compare with their letter case.
const DBValue* find_key(const std::map<BlockName, DBValue>& entries, const BlockName& key) {
    // A walk over the entries instead of a map lookup, so the match rests on hasAlias and not on
    // how BlockName orders its keys. The first match wins, and the pointer returned lives only as
    // long as the map.
    for (const auto& [name, value] : entries) {
        if (name.hasAlias(key.canonical())) {
            return &value;
        }
    }
    return nullptr;
}

// Only the int and double alternatives count, so an int 7 gives 7.0 while a boolean or a text
// gives nothing. The caller decides what that means: read_number fails, the block scale in
// read_block only warns.
std::optional<double> as_number(const DBValue& value) {
    if (const auto* integer = std::get_if<int>(&value)) {
        return static_cast<double>(*integer);
    }
    if (const auto* real = std::get_if<double>(&value)) {
        return *real;
    }
    return std::nullopt;
}

// The cases are positions in the DBValue variant, so reordering its alternatives would change
// these words without a compile error. The default covers the int and double alternatives.
const char* kind_name(const DBValue& value) {
    switch (value.index()) {
        case 0: return "text";
        case 3: return "boolean";
        case 4: return "node";
        case 5: return "list";
        default: return "number";
    }
}

// Where an entry of a file stands, for messages: the file, the entry's
// node and the block the entry belongs to.
struct EntryPlace {
    // References, not copies: a place must not outlive the path, node and names it was built from.
    // read_entry makes one on its stack for the length of one entry.
    const std::filesystem::path& file;
    const DBNode& node;
    const BlockName& reference;
    const BlockName& entry;

    // The line of the field itself when the node recorded one, else the line where the entry
    // starts. A result of 0 or less counts as not known, and text then leaves the line out.
    int line_of(const BlockName& key) const {
        const int line = node.line_of(key);
        return line > 0 ? line : node.line;
    }
    // "a.yaml, line 4, entry 5 of block MASS", the line left out when not known.
    std::string text(int line) const {
        std::ostringstream out;
        out << file.string();
        if (line > 0) out << ", line " << line;
        out << ", entry " << entry.canonical() << " of block " << reference.canonical();
        return out.str();
    }
};

// The number under `key`, failing with the file, line, block and entry named
// when the value is of another kind (a text is quoted: "0.1185x", "0,118").
double read_number(const DBValue& value, const BlockName& key, const EntryPlace& place) {
    if (const auto number = as_number(value)) {
        return *number;
    }
    // Index 0 is the text alternative, which is what makes the std::get valid. A value of another
    // kind is only named, as in "a boolean.".
    const std::string found = value.index() == 0 ? "the text '" + std::get<BlockName>(value).canonical() + "'."
                                                 : std::string("a ") + kind_name(value) + ".";
    const int line = place.line_of(key);
    std::ostringstream at;
    at << place.file;
    if (line > 0) at << ", line " << line << ",";
    TOLVARIN_FAIL(std::invalid_argument, "ParamBlockLoader", "Expected a number for", key.canonical(), "of entry",
                  place.entry.canonical(), "in block", place.reference, "of file", at.str(), "but found", found);
}

// Only an absent field gives an empty result. One that is present but no number still fails
// through read_number, so a missing stat_error can default to 0.0 while "stat_error: abc" ends the
// load.
std::optional<double> optional_number(const std::map<BlockName, DBValue>& entry, const BlockName& key,
                                      const EntryPlace& place) {
    const DBValue* value = find_key(entry, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    return read_number(*value, key, place);
}

// A measurement is a finite number with errors that are finite and not
// negative: a NaN read from a file would otherwise reach a fit, which then
// reports success on nonsense. A parameter's errors are held to the same: a
// negative one would be squared into a variance by the Monte Carlo and
// enter a profiled fit's constraint as a negative width.
void check_measurement(double value, const BlockName& key, bool is_error, const EntryPlace& place,
                       bool measurement = true) {
    // isfinite turns away NaN and both infinities. The sign counts for errors alone: a
    // central_value of -0.5 passes, a stat_error of -0.5 fails. The measurement flag changes only
    // the wording of the message.
    if (std::isfinite(value) && !(is_error && value < 0.0)) {
        return;
    }
    TOLVARIN_FAIL(std::invalid_argument, "ParamBlockLoader", measurement ? "The measurement's" : "The parameter's",
                  key.canonical(), "is",
                  shortest_real(value) + ";",
                  is_error ? "an error must be a finite number, not negative" : "it must be a finite number",
                  "(" + place.text(place.line_of(key)) + ")");
}

// An error a billion times below its measurement (a lost exponent, 1e-30
// for 1e-3) makes the measurement an exact constraint that no prediction,
// computed to a few digits, can meet.
void warn_of_tiny_error(double value, double stat, double syst, const EntryPlace& place) {
    // The errors are joined in quadrature, and hypot keeps tiny ones from vanishing when squared.
    // With a value of 0.5 the bound is 5e-10, so a stat_error of 1e-30 warns. Errors that are both
    // 0 do not warn, nor does a central value of 0, whose bound is 0.
    const double combined = std::hypot(stat, syst);
    if (combined > 0.0 && combined < 1e-9 * std::fabs(value)) {
        TOLVARIN_LOG(WARN, "", "ParamBlockLoader", "The measurement's error", shortest_real(combined),
                     "(stat_error", shortest_real(stat) + ", syst_error", shortest_real(syst) + ") lies below 1e-9",
                     "of its central_value", shortest_real(value) + ": a fit takes it as an exact constraint",
                     "(" + place.text(place.line_of(STAT_ERROR_KEY)) + ")");
    }
}

// DBNode::getGroup, a failure followed by the file and the line of the key
// that holds no block ("Key path not found: FOBS (obs.yaml, line 1)").
std::map<BlockName, DBValue> block_group_at(const DBNode& root, const std::vector<BlockName>& path,
                                      const std::filesystem::path& file) {
    // The path is walked again only once getGroup has failed, to find how far it leads.
    try {
        return root.getGroup(path);
    } catch (const std::runtime_error&) {
        const DBNode* node = &root;
        int line = 0;
        for (const BlockName& key : path) {
            // Keeps the last line that was known: if the second key of a path has no recorded
            // line, the message still points at the first.
            line = node->line_of(key) > 0 ? node->line_of(key) : line;
            const auto found = node->children.find(key);
            const auto* sub = found == node->children.end() ? nullptr : std::get_if<std::shared_ptr<DBNode>>(&found->second);
            if (sub == nullptr || !*sub) break;
            node = sub->get();
        }
        // Must run inside the handler, while the exception is in flight, and must not return,
        // since the function has no value to give after it.
        rethrow_with_location(file.string() + (line > 0 ? ", line " + std::to_string(line) : std::string()));
    }
}

// The node the path leads to, null when a step holds no node.
const DBNode* block_node_at(const DBNode& root, const std::vector<BlockName>& path) {
    // The result points into the tree and owns nothing, so the root has to stay alive while it is
    // used. An empty path gives the root itself.
    const DBNode* node = &root;
    for (const BlockName& key : path) {
        const auto found = node->children.find(key);
        const auto* sub = found == node->children.end() ? nullptr : std::get_if<std::shared_ptr<DBNode>>(&found->second);
        if (sub == nullptr || !*sub) return nullptr;
        node = sub->get();
    }
    return node;
}

// " (a.yaml, line 4)" for a warning about an entry of `block`, the line left
// out when not known.
std::string warning_place(const std::filesystem::path& file, const DBNode* block, const BlockName& key) {
    // A null block is accepted and reads as an unknown line, so a warning can be written even when
    // the node was not found.
    const int line = block != nullptr ? block->line_of(key) : 0;
    return "(" + file.string() + (line > 0 ? ", line " + std::to_string(line) : std::string()) + ")";
}


// The fields an entry of a measurement file may hold.
constexpr const char* kMeasurementFields[] = {"central_value", "imaginary_value", "stat_error", "syst_error",
                                               "scale",         "bin_low",         "bin_high"};

std::string line_text(const std::filesystem::path& file, int line) {
    return "(" + file.string() + (line > 0 ? ", line " + std::to_string(line) : std::string()) + ")";
}

// What a value that is no mapping is, for messages: "the text '5x'", "a number".
std::string found_text(const DBValue& value) {
    if (value.index() == 0) {
        std::string text = std::get<BlockName>(value).canonical();
        // The cut counts bytes, not characters, so it may split a multibyte one; load's handler
        // passes the error through rethrow_with_valid_utf8.
        if (text.size() > 40) text = text.substr(0, 40) + "...";
        return "the text '" + text + "'";
    }
    return std::string("a ") + kind_name(value);
}

// Null stands both for a value of another kind and for an empty node pointer, so callers need a
// single test before they dereference. The tree keeps ownership.
const DBNode* node_of(const DBValue& value) {
    const auto* node = std::get_if<std::shared_ptr<DBNode>>(&value);
    return node != nullptr ? node->get() : nullptr;
}

// A list read from YAML or JSON is a node keyed 0, 1, 2...
bool is_list(const DBNode& node) {
    // An empty node is not taken for a list, as it has no key to judge by. One key with a
    // character other than a digit makes it a mapping: keys 0 and 1 are a list, 0 and "a" are not.
    // Whether the numbers follow one another is not tested.
    if (node.children.empty()) return false;
    for (const auto& [key, value] : node.children) {
        (void)value;
        if (key.canonical().find_first_not_of("0123456789") != std::string::npos) return false;
    }
    return true;
}

// The binned FLHA identifier of an observable: parent, type, the six parts
// of the two bin edges, the number of daughters and the daughters.
void check_measurement_id(const BlockName& key, const std::string& experiment, const std::filesystem::path& file,
                          int line) {
    const std::string place = " of experiment " + experiment + " in block FOBS " + line_text(file, line);
    std::optional<LhaID> id;
    // A key that LhaID refuses leaves id empty, and so ends in the same warning as a key with too
    // few parts.
    try {
        id = LhaID(key.canonical());
    } catch (const std::exception&) {
    }
    // Gives the reference below an empty list to bind to when the key did not parse.
    const std::vector<std::int64_t> none;
    const auto& parts = id ? id->parts() : none;
    // Nine parts are fixed, at positions 0 to 8, and the daughters follow. For
    // 531_15_0_0_0_0_0_0_2_13_-13 there are 11 parts, and parts[8] is 2, which equals 11 - 9. The
    // size test has to come first, since it guards both the access to parts[8] and the unsigned
    // subtraction; the sign test guards the cast.
    if (parts.size() < 9 || parts[8] < 0 || static_cast<std::size_t>(parts[8]) != parts.size() - 9) {
        // Kept (a program may read the entry by its key), but no observable
        // finds it.
        TOLVARIN_LOG(WARN, "", "ParamBlockLoader", "The measurement key '" + key.canonical() + "'" + place,
                     "is no binned FLHA identifier, so no observable reads it: the identifier takes the parent, "
                     "the observable type, the six parts of the bin edges (0 0 0 0 0 0 unbinned), the number of "
                     "daughters and the daughters, joined by '_' (for instance 531_15_0_0_0_0_0_0_2_13_-13)");
        return;
    }
    double low = 0.0;
    double high = 0.0;
    // Each edge takes three parts, 2 to 4 for the low one and 5 to 7 for the high one. Unlike a
    // malformed key, which only warns, an edge that cannot be decoded ends the load.
    try {
        low = ObservableMapper::decode_bin_gev(parts[2], parts[3], parts[4]);
        high = ObservableMapper::decode_bin_gev(parts[5], parts[6], parts[7]);
    } catch (const std::exception& e) {
        TOLVARIN_FAIL(std::invalid_argument, "ParamBlockLoader", "The bin of the measurement key '" + key.canonical() +
                      "'" + place, "cannot be read:", e.what());
    }
    // Equal edges pass, which lets the unbinned form with its six zeros through.
    if (low > high) {
        TOLVARIN_FAIL(std::invalid_argument, "ParamBlockLoader",
                      "The measurement key '" + key.canonical() + "'" + place, "gives the bin [" + shortest_real(low) + ", " + shortest_real(high) + "]: its low edge lies "
                      "above its high edge (an unbinned observable has the bin 0 0 0 0 0 0)");
    }
}

// A measurement file holds one block, FOBS, of experiments, each a mapping
// of measurements keyed by their binned FLHA identifier; anything else in it
// would be dropped without a word, and the fit would only say later that no
// measurement is available.
void check_measurement_layout(const DBNode& root, const std::filesystem::path& file) {
    // Walks block, experiment, measurement and field in turn, and stops at the first fault of
    // layout. It judges names and shapes only: whether central_value is there, and whether the
    // values are numbers, is left to read_entry.
    if (root.children.empty()) {
        TOLVARIN_FAIL(std::invalid_argument, "ParamBlockLoader", "The measurement file", file.string(),
                      "holds no block: its measurements go under FOBS, then the experiment, then the binned FLHA "
                      "identifier");
    }
    for (const auto& [block, value] : root.children) {
        const int line = root.line_of(block);
        if (block.canonical() != "FOBS") {
            TOLVARIN_FAIL(std::invalid_argument, "ParamBlockLoader", "The measurement file holds the block",
                          block.canonical(), line_text(file, line) + "; a measurement file holds the block FOBS only");
        }
        const DBNode* experiments = node_of(value);
        // The null test must stay first, because the other two dereference the pointer. The
        // message below repeats the same order to say which case it met.
        if (experiments == nullptr || experiments->children.empty() || is_list(*experiments)) {
            TOLVARIN_FAIL(std::invalid_argument, "ParamBlockLoader", "Block FOBS", line_text(file, line),
                          "holds", experiments == nullptr ? found_text(value)
                                   : experiments->children.empty() ? std::string("nothing") : std::string("a list"),
                          "where a mapping of experiments to their measurements is expected");
        }
        for (const auto& [experiment, measurements] : experiments->children) {
            const int experiment_line = experiments->line_of(experiment);
            const DBNode* entries = node_of(measurements);
            // A list is not refused at this level. Its keys 0, 1... go on to check_measurement_id,
            // which warns about them, and an element that is no mapping then fails with the hint
            // about lists.
            if (entries == nullptr || entries->children.empty()) {
                TOLVARIN_FAIL(std::invalid_argument, "ParamBlockLoader", "Experiment", experiment.canonical(),
                              "of block FOBS", line_text(file, experiment_line), "holds",
                              entries == nullptr ? found_text(measurements) : std::string("nothing"),
                              "where a mapping of binned FLHA identifiers to measurements is expected");
            }
            for (const auto& [key, entry] : entries->children) {
                const int entry_line = entries->line_of(key);
                check_measurement_id(key, experiment.canonical(), file, entry_line);
                const DBNode* fields = node_of(entry);
                if (fields == nullptr) {
                    TOLVARIN_FAIL(std::invalid_argument, "ParamBlockLoader", "The measurement", key.canonical(),
                                  "of experiment", experiment.canonical(), "in block FOBS",
                                  line_text(file, entry_line), "is", found_text(entry) + ", not a mapping with",
                                  std::string("central_value and its errors") +
                                      (is_list(*entries) ? " (the experiment holds a list: key its measurements by "
                                                           "their binned FLHA identifiers)"
                                                         : ""));
                }
                for (const auto& [field, field_value] : fields->children) {
                    (void)field_value;
                    bool known = false;
                    // Compares whole names against the table, so a misspelt "stat_err" is reported
                    // instead of leaving the error at 0.
                    for (const char* name : kMeasurementFields) known = known || field.canonical() == name;
                    if (!known) {
                        TOLVARIN_FAIL(std::invalid_argument, "ParamBlockLoader", "Unknown field '" +
                                      field.canonical() + "' in the measurement", key.canonical(), "of experiment",
                                      experiment.canonical(), line_text(file, fields->line_of(field)) +
                                      "; a measurement takes central_value, imaginary_value, stat_error, "
                                      "syst_error, scale, bin_low and bin_high");
                    }
                }
            }
        }
    }
}
// The places error_origin answers with, by block and entry: the loads write
// on the driving thread, a Monte-Carlo worker may read.
struct ErrorOrigins {
    // To be held for every access to places, reads included.
    std::mutex mutex;
    std::map<std::pair<std::string, std::string>, std::string> places;
};

// One table for the whole process, shared by all loaders and made on first use; the language makes
// that first call thread-safe.
ErrorOrigins& error_origins() {
    static ErrorOrigins origins;
    return origins;
}

}  // namespace

// The key must be formed exactly as read_entry forms it, from the canonical block name and the
// text of the LhaID, or the lookup misses. The text is copied while the lock is held, so the
// caller's string does not change with later loads.
std::string ParamBlockLoader::error_origin(const BlockName& block, const LhaID& id) {
    ErrorOrigins& origins = error_origins();
    const std::lock_guard<std::mutex> lock(origins.mutex);
    const auto found = origins.places.find({block.canonical(), id.to_string()});
    return found == origins.places.end() ? std::string() : found->second;
}

// In the flat layout each root key names a block; in the grouped one FOBS and an inner key EXP
// give the block FOBS_EXP. A block is filled before it is emplaced, so an entry that fails never
// leaves a half-read block in the target, though blocks placed earlier in the same load stay
// there.
void ParamBlockLoader::load(std::shared_ptr<BlockAccessor> target, std::filesystem::path file, bool grouped) {
    // The errors quote the file's texts, which need not be UTF-8.
    try {
        if (!target) {
            TOLVARIN_FAIL(std::invalid_argument, "ParamBlockLoader", "target is null");
        }
        TOLVARIN_LOG(DEBUG, "", "Loading parameter blocks from", file);
        auto provider = DBNodeProviderFactory::createDBNodeProvider(file);
        // Has to come before the tree is built, so that an LHA reader knows the extra layouts when
        // it provides its nodes.
        apply_lha_prototypes(provider);
        const std::shared_ptr<DBNode> root = provider->provide_db_as_node();

        if (!grouped) {
            for (const BlockName& block_key : root->get_keys()) {
                auto block = std::make_shared<Block>();
                block->set_name(block_key);
                TOLVARIN_LOG(DEBUG, "", "Loading block", block_key);
                const Entries entries = block_group_at(*root, {block_key}, file);
                read_block(entries, block_key, block, file, false, block_node_at(*root, {block_key}));
                target->emplace(block_key, block);
            }
            TOLVARIN_LOG(DEBUG, "", "Parameter blocks loaded");
            return;
        }

        // Runs before the first emplace, so a fault of layout leaves the target as it was.
        check_measurement_layout(*root, file);
        for (const BlockName& outer_key : root->get_keys()) {
            const Entries outer = block_group_at(*root, {outer_key}, file);
            for (const auto& [inner_key, inner_value] : outer) {
                (void)inner_value;
                const Entries entries = block_group_at(*root, {outer_key, inner_key}, file);
                // Every alias of the experiment gets the prefix, so the block answers to each of
                // them: aliases EXP and EXP1 become FOBS_EXP and FOBS_EXP1. Of the outer key only
                // the canonical name is used.
                std::unordered_set<std::string> aliases;
                for (const std::string& alias : inner_key.aliases()) {
                    aliases.insert(outer_key.canonical() + "_" + alias);
                }
                const BlockName name(std::move(aliases));
                // The block carries the joined name, but read_block gets outer_key as reference,
                // so the ParamIds of its entries name the base block and not the experiment.
                auto block = std::make_shared<Block>();
                block->set_name(name);
                // The grouped files are the measurements of the experiments.
                read_block(entries, outer_key, block, file, true, block_node_at(*root, {outer_key, inner_key}));
                target->emplace(name, block);
            }
        }
    } catch (...) {
        rethrow_with_valid_utf8();
    }
}

// Handles what may be passed over with a warning, while failures from read_entry go through to
// load. The source node may be null, as it serves only to find lines for the warnings.
void ParamBlockLoader::read_block(const Entries& entries, const BlockName& reference,
                                  const std::shared_ptr<Block>& block, const std::filesystem::path& file,
                                  bool measurements, const DBNode* source) {
    for (const auto& [key, value] : entries) {
        if (key.hasAlias("scale")) {
            // The first scale stays: a further key that matches is ignored without being read.
            if (block->has_scale()) {
                continue;
            }
            if (const auto scale = as_number(value)) {
                block->set_scale(*scale);
            } else {
                TOLVARIN_LOG(WARN, "", "ParamBlockLoader", "Non-numeric block scale under ", reference,
                             warning_place(file, source, key));
            }
            continue;
        }
        const auto* node = std::get_if<std::shared_ptr<DBNode>>(&value);
        // A bare value such as "4: 91.2" in place of a mapping lands here and is skipped. In a
        // measurement file it cannot get this far, because the layout check has already failed on
        // it.
        if (node == nullptr || !*node) {
            TOLVARIN_LOG(WARN, "", "ParamBlockLoader", "Unexpected non-node entry under ", reference, " key ", key,
                         " \xE2\x80\x94 skipping", warning_place(file, source, key));
            continue;
        }
        read_entry(**node, reference, key, block, file, measurements);
    }
}

// Reads and checks every field before it records an origin or stores a parameter, so a bad field
// leaves the block without this entry. An imaginary part or error that is missing counts as 0.0,
// whereas a missing scale or bin stays unset.
void ParamBlockLoader::read_entry(const DBNode& node, const BlockName& reference, const BlockName& key,
                                  const std::shared_ptr<Block>& block, const std::filesystem::path& file,
                                  bool measurements) {
    const Entries& entry = node.children;
    const EntryPlace place{file, node, reference, key};
    const DBValue* central = find_key(entry, CENTRAL_VALUE_KEY);
    if (central == nullptr) {
        TOLVARIN_FAIL(std::runtime_error, "ParamBlockLoader", "DBNode doesn't have all necessary keys (central_value).",
                      "(" + place.text(node.line) + ")");
    }
    // The metadata blocks hold texts (program names, versions), which never
    // become parameters. Anywhere else a text is a typo ("0.1185x", "0,118",
    // an unclosed quote) that would leave the default in force unnoticed.
    if (std::holds_alternative<BlockName>(*central) && LhaElementFactory::isMetadataBlock(reference)) {
        // Leaves before the key is turned into an LhaID.
        return;
    }
    const double re = read_number(*central, CENTRAL_VALUE_KEY, place);
    const double im = optional_number(entry, IMAGINARY_VALUE_KEY, place).value_or(0.0);
    const double stat = optional_number(entry, STAT_ERROR_KEY, place).value_or(0.0);
    const double syst = optional_number(entry, SYST_ERROR_KEY, place).value_or(0.0);
    const std::optional<double> scale = optional_number(entry, SCALE_KEY, place);
    const std::optional<double> bin_low = optional_number(entry, BIN_LOW_KEY, place);
    const std::optional<double> bin_high = optional_number(entry, BIN_HIGH_KEY, place);
    // The edges come as a pair or not at all: bin_low without bin_high fails here. The set_bin
    // call at the end relies on this when it reads bin_high after testing bin_low alone.
    if (bin_low.has_value() != bin_high.has_value()) {
        TOLVARIN_FAIL(std::logic_error, "LogicError", "Missing one end of the binning.",
                      "(" + place.text(node.line) + ")");
    }
    if (measurements) {
        check_measurement(re, CENTRAL_VALUE_KEY, false, place);
        check_measurement(im, IMAGINARY_VALUE_KEY, false, place);
        check_measurement(stat, STAT_ERROR_KEY, true, place);
        check_measurement(syst, SYST_ERROR_KEY, true, place);
        warn_of_tiny_error(re, stat, syst, place);
    } else {
        // For a parameter only the errors are held to the rule; its central and imaginary values
        // are not tested here.
        check_measurement(stat, STAT_ERROR_KEY, true, place, false);
        check_measurement(syst, SYST_ERROR_KEY, true, place, false);
    }

    const LhaID id(key.canonical());
    // Errors that are both 0 leave an earlier record standing, while others overwrite it. The line
    // given is that of stat_error unless it is 0: with stat 0 and syst 0.002 it is the line of
    // syst_error. The lock ends with this branch.
    if (!measurements && (stat != 0.0 || syst != 0.0)) {
        ErrorOrigins& origins = error_origins();
        const std::lock_guard<std::mutex> lock(origins.mutex);
        origins.places[{reference.canonical(), id.to_string()}] =
            place.text(place.line_of(stat != 0.0 ? STAT_ERROR_KEY : SYST_ERROR_KEY));
    }
    auto parameter = std::make_shared<Parameter>(ParamId(reference, id), scalar_t(re, im), scalar_t(stat, 0.0),
                                                 scalar_t(syst, 0.0));
    // Must precede the two calls below, which set the scale and the bin on what the block holds
    // under this id.
    block->store(id, parameter);
    if (scale) {
        block->retrieve(id)->set_scale(*scale);
    }
    if (bin_low) {
        block->retrieve(id)->set_bin({*bin_low, *bin_high});
    }
}

// Only queues the layout. It reaches a reader at the next load of an LHA-family file, through
// apply_lha_prototypes.
void ParamBlockLoader::add_lha_prototype(BlockName block_name, std::size_t item_count, std::size_t value_idx,
                                         int scale_idx, int rg_idx, int bin_idx, bool global_scale) {
    prototypes_.push_back({std::move(block_name), item_count, value_idx, scale_idx, rg_idx, bin_idx, global_scale});
}

void ParamBlockLoader::add_lha_prototypes(const std::vector<LhaPrototypeSpec>& layouts) {
    for (const LhaPrototypeSpec& layout : layouts) {
        add_lha_prototype(layout.block_name, layout.item_count, layout.value_idx, layout.scale_idx, layout.rg_idx, layout.bin_idx,
                          layout.global_scale);
    }
}

// For any other kind of provider the cast gives null and the count stays as it is, so the queued
// layouts wait for the next LHA file.
void ParamBlockLoader::apply_lha_prototypes(std::shared_ptr<IDBNodeProvider> provider) const {
    auto lha = std::dynamic_pointer_cast<LhaDBNodeProvider>(provider);
    if (!lha) {
        return;
    }
    // The count moves on after each handover, not at the end: if one throws, those before it are
    // not sent twice. With 3 layouts queued and 2 applied, only index 2 is sent.
    for (; applied_prototypes_ < prototypes_.size(); ++applied_prototypes_) {
        const LhaPrototypeSpec& layout = prototypes_[applied_prototypes_];
        lha->add_lha_prototype(layout.block_name, layout.item_count, layout.value_idx, layout.scale_idx, layout.rg_idx,
                               layout.bin_idx, layout.global_scale);
    }
}
