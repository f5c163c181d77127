/*
 * Turns the default and the user's nuisance files into a registry from parameter to bounds and
 * marginal distribution. A provider delivers each file as a DBNode tree; collect_entries() walks
 * what stands under "nuisances" and gathers the entry nodes with their paths, and parse_entry()
 * then makes a NuisanceSpec of each. The search ends before parsing begins, so a malformed list
 * element is refused before any entry of its file reaches the registry. When both files are loaded
 * together, the user's entries win over the default ones.
 */
#include "Statistic/adapters/NuisanceReader.h"

#include "Common/Logger.h"

#include "Common/ErrorLocation.h"
#include "DataBase/adapters/DBNodeProviderFactory.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

using NuisanceNodeList = std::vector<std::shared_ptr<DBNode>>;

// One pair of matching outer quotes (double or single) removed.
std::string strip_outer_quotes(std::string text) {
    // The size test keeps a lone quote character from counting as its own closing quote, which
    // would make the substr length wrap around.
    if (text.size() >= 2 && (text.front() == text.back()) && (text.front() == '"' || text.front() == '\'')) {
        return text.substr(1, text.size() - 2);
    }
    return text;
}

// One entry found under "nuisances": its node and the keys that lead to it.
struct FoundEntry {
    // Not null: collect_from_node() refuses empty elements before it records one, so the parsing
    // loop dereferences it unchecked.
    std::shared_ptr<DBNode> node;
    std::string path;
};

// Must hold every spelling that parse_entry() accepts. With one left out, an incomplete entry that
// has just that field would be taken for a group and passed over.
constexpr const char* kEntryFields[] = {"block", "code", "min_val", "min", "max_val", "max", "distribution", "marginal"};

bool holds_entry_field(const DBNode& node) {
    for (const char* field : kEntryFields) {
        if (node.contains(BlockName(field))) return true;
    }
    return false;
}

// A list as the readers deliver it: a node keyed by the positions "0", "1", ...
bool is_list_node(const DBNode& node) {
    // An empty node has no positions to judge by; it counts as a group without members and yields
    // neither an entry nor an error.
    if (node.children.empty()) return false;
    for (const auto& [key, value] : node.children) {
        const std::string& text = key.canonical();
        // Only digits are asked for, not a gapless sequence: keys "0" and "7" still make a list,
        // while a single key such as "note" makes the node a mapping.
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    }
    return true;
}

// Expects a value that is no node list, since a list would fall through to the last return; both
// callers rule lists out first.
std::string nuisance_value_text(const DBValue& value) {
    if (const auto* text = std::get_if<BlockName>(&value)) return "the text '" + text->canonical() + "'";
    if (std::holds_alternative<bool>(value)) return "a boolean";
    if (std::holds_alternative<std::shared_ptr<DBNode>>(value)) return "nothing";
    return "a number";
}

// "nuisances.yaml, line 4, entry nuisances/2", without the parts not known.
std::string place_of(const std::string& file, int line, const std::string& path) {
    std::string place = file.empty() ? std::string() : file + ", ";
    if (line > 0) place += "line " + std::to_string(line) + ", ";
    return place + "entry " + path;
}

// What the search for entries reports with: the file and the entries found.
struct EntrySearch {
    std::string file;
    std::vector<FoundEntry> entries;
};

// Must not return: collect_from_node() dereferences the node right after the null check that ends
// here.
[[noreturn]] void refuse_element(const EntrySearch& search, const std::string& path, int line, const std::string& what) {
    throw std::runtime_error("NuisanceReader: " + what + " (" + place_of(search.file, line, path) + ")");
}

// Declared ahead because the two functions call each other, one level of the tree per round, so
// groups may be nested.
void collect_entries(const DBValue& value, const std::string& path, int line, EntrySearch& search);

void collect_from_node(const std::shared_ptr<DBNode>& node, const std::string& path, int line, EntrySearch& search) {
    if (!node) {
        refuse_element(search, path, line,
                       "a list element holds nothing, not an entry with block, code, bounds and distribution");
    }
    // The walk stops at an entry, so anything nested inside it is never searched for further
    // entries.
    if (node->contains(BlockName("block")) && node->contains(BlockName("code"))) {
        search.entries.push_back({node, path});
        return;
    }
    // A mapping with some of an entry's fields is an entry that lacks the
    // rest, not a group: dropping it would leave its parameter unvaried.
    if (holds_entry_field(*node)) {
        // At least one of block and code is missing here, so parse_entry() is sure to fail on it
        // and the error carries this entry's place.
        search.entries.push_back({node, path});
        return;
    }
    // Elements of a list are entries (or groups); the other values of a
    // group mapping are the author's notes and are passed over.
    const bool list = is_list_node(*node);
    for (const auto& [key, child] : node->children) {
        const std::string child_path = path + "/" + key.canonical();
        // A child whose own line is unknown is reported at the line of the node that holds it.
        const int child_line = node->line_of(key) > 0 ? node->line_of(key) : node->line;
        if (list && !std::holds_alternative<std::shared_ptr<DBNode>>(child) &&
            !std::holds_alternative<NuisanceNodeList>(child)) {
            refuse_element(search, child_path, child_line,
                           "a list element is " + nuisance_value_text(child) +
                               ", not a mapping with block, code, bounds and distribution");
        }
        // A plain value of a group mapping also comes through here and has no effect, as
        // collect_entries() acts on nodes and node lists alone.
        collect_entries(child, child_path, child_line, search);
    }
}

void collect_entries(const DBValue& value, const std::string& path, int line, EntrySearch& search) {
    if (const auto* node = std::get_if<std::shared_ptr<DBNode>>(&value)) {
        collect_from_node(*node, path, line, search);
    } else if (const auto* list = std::get_if<NuisanceNodeList>(&value)) {
        for (std::size_t i = 0; i < list->size(); ++i) {
            const auto& element = (*list)[i];
            // Positions count from 0, so the second element of the top list is "nuisances/1". A
            // null element has no line of its own and borrows the list's before it is refused.
            collect_from_node(element, path + "/" + std::to_string(i), element ? element->line : line, search);
        }
    }
}

// The first of the keys that the entry holds, exactly as written.
const char* first_present_key(const DBNode& node, std::initializer_list<const char*> keys) {
    // The order of the keys is their priority: with {"min_val", "min"} an entry that holds both is
    // read by min_val. The result points into the caller's string literals, not into the node.
    for (const char* key : keys) {
        if (node.contains(BlockName(key))) {
            return key;
        }
    }
    return nullptr;
}

}  // namespace

NuisanceReader::NuisanceReader(std::shared_ptr<INuisancePathsProvider> paths_) : paths(std::move(paths_)) {
    // Checked once here, so the path methods can use the provider without a test of their own.
    if (!paths) {
        throw std::invalid_argument("NuisanceReader: paths_provider is null");
    }
}

std::filesystem::path NuisanceReader::default_path() const { return paths->default_nuisances_path(); }

std::filesystem::path NuisanceReader::user_path() const { return paths->user_nuisances_path(); }

NuisanceRegistry NuisanceReader::load_default() const {
    const std::filesystem::path path = default_path();
    // The default file is mandatory: an empty path and a missing file are both errors, unlike for
    // the user file.
    if (path.empty()) {
        throw std::runtime_error("NuisanceReader: default path is empty");
    }
    if (!std::filesystem::exists(path)) {
        throw std::runtime_error("NuisanceReader: default file not found: " + path.native());
    }
    NuisanceRegistry registry;
    merge_file_into_registry(path, registry);
    return registry;
}

NuisanceRegistry NuisanceReader::load_user() const { return load_user(user_path()); }

NuisanceRegistry NuisanceReader::load_user(const std::filesystem::path& path) const {
    NuisanceRegistry registry;
    // No path means that the user has no nuisance file, which gives an empty registry. A path that
    // is given must exist, so a mistyped one is not silently ignored.
    if (path.empty()) {
        return registry;
    }
    if (!std::filesystem::exists(path)) {
        throw std::runtime_error("NuisanceReader: user file not found: " + path.native());
    }
    merge_file_into_registry(path, registry);
    return registry;
}

NuisanceRegistry NuisanceReader::load() const {
    NuisanceRegistry registry = load_default();
    for (const auto& [id, spec] : load_user()) {
        // The whole spec is replaced, not merged field by field: a user entry must give bounds and
        // distribution even when it changes just one of them.
        registry.insert_or_assign(id, spec);
    }
    return registry;
}

void NuisanceReader::merge_file_into_registry(const std::filesystem::path& path, NuisanceRegistry& registry) const {
    const std::shared_ptr<IDBNodeProvider> provider = DBNodeProviderFactory::createDBNodeProvider(path);
    if (!provider) {
        throw std::runtime_error("NuisanceReader: could not create provider for: " + path.native());
    }
    const std::shared_ptr<DBNode> tree = provider->provide_db_as_node();
    if (!tree) {
        throw std::runtime_error("NuisanceReader: provider returned null DBNode for: " + path.native());
    }
    merge_node_into_registry(*tree, registry, path.native());
}

void NuisanceReader::merge_node_into_registry(const DBNode& node, NuisanceRegistry& registry) const {
    // Without a file name the places in messages start at the line or, if that is unknown, at the
    // entry.
    merge_node_into_registry(node, registry, std::string());
}

void NuisanceReader::merge_node_into_registry(const DBNode& node, NuisanceRegistry& registry,
                                              const std::string& file) const {
    // A tree without this key is no error and leaves the registry as it was.
    if (!node.contains(BlockName("nuisances"))) {
        return;
    }
    const DBValue nuisances = node.get("nuisances");
    const int line = node.line_of(BlockName("nuisances"));
    if (!std::holds_alternative<std::shared_ptr<DBNode>>(nuisances) &&
        !std::holds_alternative<NuisanceNodeList>(nuisances)) {
        throw std::runtime_error("NuisanceReader: 'nuisances' must hold a list of entries, found " +
                                 nuisance_value_text(nuisances) + " (" + place_of(file, line, "nuisances") + ")");
    }
    EntrySearch search{file, {}};
    collect_entries(nuisances, "nuisances", line, search);
    std::map<ParamId, std::string> read_here;  // the entries of this file, by parameter
    for (const FoundEntry& entry : search.entries) {
        const std::string origin = place_of(file, entry.node->line, entry.path);
        NuisanceSpec spec;
        try {
            // parse_entry() knows neither file nor position, so its failure leaves through the
            // handler below, which has the origin. Entries merged before the failing one stay in
            // the caller's registry.
            spec = parse_entry(*entry.node);
        } catch (...) {
            rethrow_with_location(origin);
        }
        spec.origin = origin;
        // A copy, because the spec is moved into the registry below while its id still serves as
        // the key.
        const ParamId id = spec.param_id;
        // Looks only at entries read in this call, so replacing one that the registry already held
        // gives no warning.
        if (const auto first = read_here.find(id); first != read_here.end()) {
            TOLVARIN_LOG(WARN, "", "NuisanceReader: the nuisance", id.block().canonical() + ":" + id.id().to_string(),
                         "is given twice, at",
                         first->second, "and at", origin + "; the later entry is used");
        }
        // Keeps the latest place: a parameter given three times is reported first with places one
        // and two, then with two and three.
        read_here.insert_or_assign(id, origin);
        registry.insert_or_assign(id, std::move(spec));
    }
}

DBValue NuisanceReader::get_required_value(const DBNode& node, std::initializer_list<const char*> keys) {
    if (const char* key = first_present_key(node, keys)) {
        return node.get(key);
    }
    // Reached when none of the spellings is present; for the lower bound the text lists them as
    // {min_val, min}.
    std::string names;
    for (const char* key : keys) {
        names += (names.empty() ? "" : ", ") + std::string(key);
    }
    throw std::runtime_error("NuisanceReader: missing required field among {" + names + "}");
}

// Accepts text, integers and reals. A boolean matches none of these alternatives and is refused.
std::string NuisanceReader::value_to_string(const DBValue& value, const std::string& field) {
    if (const auto* text = std::get_if<BlockName>(&value)) {
        return strip_outer_quotes(text->to_string());
    }
    if (const auto* integer = std::get_if<int>(&value)) {
        return std::to_string(*integer);
    }
    if (const auto* real = std::get_if<double>(&value)) {
        std::ostringstream out;
        // The stream's default of six significant digits applies: 5.0 becomes "5" and 0.1234567
        // becomes "0.123457".
        out << *real;
        return out.str();
    }
    throw std::runtime_error("NuisanceReader: field '" + field + "' must be string-like");
}

std::string NuisanceReader::value_to_code_string(const DBValue& value, const std::string& field) {
    // value_to_string() has already taken one pair of quotes off a text, so a code wrapped in two
    // pairs loses both.
    return strip_outer_quotes(value_to_string(value, field));
}

// Numbers may also arrive as text, quoted or not; the text must then be a number from its start to
// its end.
double NuisanceReader::value_to_double(const DBValue& value, const std::string& field) {
    if (const auto* real = std::get_if<double>(&value)) {
        return *real;
    }
    if (const auto* integer = std::get_if<int>(&value)) {
        return static_cast<double>(*integer);
    }
    const std::string not_numeric = "NuisanceReader: field '" + field + "' must be numeric";
    const auto* text = std::get_if<BlockName>(&value);
    if (!text) {
        throw std::runtime_error(not_numeric);
    }
    const std::string number = strip_outer_quotes(text->to_string());
    if (number.empty()) {
        throw std::runtime_error(not_numeric);
    }
    std::size_t used = 0;
    double result = 0.0;
    try {
        result = std::stod(number, &used);
    } catch (const std::invalid_argument&) {
        throw std::runtime_error(not_numeric);
    } catch (const std::out_of_range&) {
        // Text such as 1e400 is numeric but does not fit, so it gets a message of its own.
        throw std::runtime_error("NuisanceReader: field '" + field + "' holds '" + number +
                                 "', beyond the range of a double");
    }
    // stod stops at the first character it cannot use: "1.5GeV" gives 1.5 with 3 of 6 characters
    // used, and this test refuses it.
    if (used != number.size()) {
        throw std::runtime_error(not_numeric);
    }
    return result;
}

ParamId NuisanceReader::make_param_id(const DBNode& entry) {
    const std::string block = value_to_string(get_required_value(entry, {"block"}), "block");
    const std::string code = value_to_code_string(get_required_value(entry, {"code"}), "code");
    // The code goes through text in every case, so an integer 5 and a quoted "5" give the same
    // LhaID.
    return ParamId(BlockName(block), LhaID(code));
}

std::string NuisanceReader::normalise(std::string text) {
    for (char& c : text) {
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which a plain char can hold for bytes beyond ASCII.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    std::replace(text.begin(), text.end(), '-', '_');
    std::replace(text.begin(), text.end(), ' ', '_');
    return text;
}

MarginalType NuisanceReader::parse_marginal_type(std::string text) {
    // Keys must be in the form normalise() produces: "Half-Gaussian" arrives as "half_gaussian".
    // The spelling without a separator needs its own row, since normalise() inserts none.
    static const std::map<std::string, MarginalType> kNames = {
        {"gaussian", MarginalType::GAUSSIAN},           {"half_gaussian", MarginalType::HALF_GAUSSIAN},
        {"halfgaussian", MarginalType::HALF_GAUSSIAN},  {"split_gaussian", MarginalType::HALF_GAUSSIAN},
        {"flat", MarginalType::FLAT},                   {"uniform", MarginalType::FLAT},
        {"likelihood", MarginalType::LIKELIHOOD},
    };
    const std::string name = normalise(strip_outer_quotes(std::move(text)));
    const auto found = kNames.find(name);
    if (found == kNames.end()) {
        throw std::runtime_error("NuisanceReader: unknown distribution '" + name + "'");
    }
    return found->second;
}

NuisanceSpec NuisanceReader::parse_entry(const DBNode& entry) {
    NuisanceSpec spec;
    spec.param_id = make_param_id(entry);
    // Errors about the value name the field min_val even when the entry spelled it min; the upper
    // bound and the distribution work alike.
    const double lower = value_to_double(get_required_value(entry, {"min_val", "min"}), "min_val");
    const double upper = value_to_double(get_required_value(entry, {"max_val", "max"}), "max_val");
    // Equal bounds pass, so a range of zero width is accepted.
    if (lower > upper) {
        std::ostringstream message;
        message << "NuisanceReader: invalid bounds for parameter (min_val=" << lower << " > max_val=" << upper << ")";
        throw std::runtime_error(message.str());
    }
    spec.bounds = {lower, upper};
    spec.marginal = parse_marginal_type(
        value_to_string(get_required_value(entry, {"distribution", "marginal"}), "distribution"));
    // Read here, these kinds would fail only once a propagation builds the
    // marginal, long after the file was read.
    if (spec.marginal == MarginalType::HALF_GAUSSIAN || spec.marginal == MarginalType::LIKELIHOOD) {
        // Only the type is known by now, so an entry that said split_gaussian is reported as
        // half_gaussian.
        throw std::runtime_error(std::string("NuisanceReader: distribution '") +
                                 (spec.marginal == MarginalType::HALF_GAUSSIAN ? "half_gaussian" : "likelihood") +
                                 "' is not available for nuisance parameters; use gaussian or flat");
    }
    return spec;
}
