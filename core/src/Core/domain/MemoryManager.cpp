#include "Core/domain/MemoryManager.h"

#include "Common/ClosestNames.h"
#include "Common/Logger.h"
#include "Common/Utf8Text.h"
#include "Common/StringUtils.h"
#include "Common/TemporaryFile.h"
#include "Core/domain/MixingMatrices.h"
#include "Version.h"
#include "Core/adapters/RunningCouplings.h"
#include "Core/domain/BlockAccessor.h"
#include "Core/domain/ParamRouter.h"
#include "Core/domain/ParameterBlockRepartition.h"
#include "Core/domain/ParameterServices.h"
#include "Core/domain/Parameters.h"
#include "Core/domain/ParametersFactory.h"
#include "Core/domain/RunningInputCheck.h"
#include "Core/domain/SusyCardCheck.h"
#include "DataBase/adapters/LhaParser.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace {

constexpr const char* kNotReady = "Please init the memory manager before using it.";

ExternalFlag external_flag(DatabaseFlag flag) {
    switch (flag) {
        case DatabaseFlag::HAS_WILSON_INPUT:
            return ExternalFlag::HAS_WILSON_INPUT;
        case DatabaseFlag::HAS_TH_OBSERVABLE_INPUT:
            return ExternalFlag::HAS_TH_OBSERVABLE_INPUT;
    }
    TOLVARIN_FAIL(std::out_of_range, "MemoryManager", "Unknown database flag",
                  static_cast<int>(flag));
}

template <class T>
std::shared_ptr<CorrelationMatrixPair<T>> load_pair(IDataLoader<CorrelationMatrixPair<T>>* loader,
                                                    const std::filesystem::path& file) {
    if (loader == nullptr) {
        TOLVARIN_FAIL(std::invalid_argument, "MemoryManager", "No correlation loader was provided.");
    }
    auto pair = std::make_shared<CorrelationMatrixPair<T>>();
    loader->load(pair, file, false);
    return pair;
}

// The generated companion of a shipped default file: "x.json" -> "x_generated.json"
// in the same directory. set-up writes it from published data files.
std::filesystem::path generated_beside(const std::filesystem::path& file) {
    std::filesystem::path generated = file;
    generated.replace_filename(file.stem().string() + "_generated" + file.extension().string());
    return generated;
}

// True when the file holds nothing but blank and "#" comment lines: a user
// file whose every override is commented out, as the shipped ones are. The
// readers refuse a file without blocks; here it simply overrides nothing.
bool overrides_nothing(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) {
        return false;  // the loader reports the unreadable file
    }
    std::string line;
    while (std::getline(in, line)) {
        const auto first = line.find_first_not_of(" \t\r");
        if (first != std::string::npos && line[first] != '#') {
            return false;
        }
    }
    return true;
}


// --- the two-Higgs-doublet spectrum stage

// The masses of Standard-Model particles in block MASS (quarks, leptons,
// gluon, photon, Z, W): inputs of the database, never taken from a spectrum.
bool is_standard_model_mass(long id) { return (id >= 1 && id <= 6) || (id >= 11 && id <= 16) || (id >= 21 && id <= 24); }

std::optional<double> real_entry(const BlockAccessor& blocks, const BlockName& block, long id) {
    if (!blocks.has_param(block, LhaID{id})) {
        return std::nullopt;
    }
    return blocks.getValue(block, LhaID{id}).real();
}

// The Standard-Model inputs the two-Higgs-doublet calculator takes where the
// card gives none: the database's as read so far, with the card's own
// Wolfenstein parameters for the CKM matrix where it has them.
StandardModelInputs database_standard_model_inputs(const BlockAccessor& stage, const BlockAccessor& card) {
    StandardModelInputs inputs;
    for (long id = 1; id <= 7; ++id) {
        if (const auto value = real_entry(stage, SMINPUTS, id)) {
            inputs.sminputs[static_cast<int>(id)] = *value;
        }
    }
    for (long id : {1, 2, 3, 4, 5, 6, 11, 13, 15, 23, 24}) {
        if (const auto value = real_entry(stage, MASS, id)) {
            inputs.masses[static_cast<int>(id)] = *value;
        }
    }
    double wolfenstein[4];
    for (long id = 1; id <= 4; ++id) {
        std::optional<double> value = real_entry(card, VCKMIN, id);
        if (!value) {
            value = real_entry(stage, VCKMIN, id);
        }
        if (!value) {
            return inputs;
        }
        wolfenstein[id - 1] = *value;
    }
    const MixingMatrices::Matrix3 ckm =
        MixingMatrices::ckm_from_wolfenstein(wolfenstein[0], wolfenstein[1], wolfenstein[2], wolfenstein[3]);
    std::array<std::array<double, 3>, 3> moduli{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            moduli[i][j] = std::abs(ckm[i][j]);
        }
    }
    inputs.ckm = moduli;
    return inputs;
}

void set_entry(BlockAccessor& blocks, const BlockName& block, long id, double value) {
    if (!blocks.contains(block)) {
        auto created = std::make_shared<Block>();
        created->set_name(block);
        blocks.emplace(block, created);
    }
    blocks.setValue(block, LhaID{id}, value);
}

// The stage a two-Higgs-doublet run merges over the user stage: the
// computed spectrum without its Standard-Model inputs (the calculator's
// SMINPUTS and its pole masses of the Standard-Model particles), over the
// card as the database reads it, whose Standard-Model entries are those the
// calculator reports in the database's conventions (the MS-bar m_c(m_c) in
// place of a pole mass on the card, for instance). What neither gives keeps
// the value of the user files and defaults.
std::shared_ptr<BlockAccessor> two_hdm_stage(const std::shared_ptr<BlockAccessor>& spectrum,
                                             const std::shared_ptr<BlockAccessor>& card,
                                             const StandardModelInputs& card_given) {
    spectrum->erase_block(SMINPUTS);
    if (spectrum->contains(MASS)) {
        const std::shared_ptr<Block>& masses = spectrum->at(MASS);
        for (const LhaID& id : masses->getAllIDs()) {
            if (id.size() == 1 && is_standard_model_mass(static_cast<long>(id))) {
                masses->erase_local(id);
            }
        }
    }
    for (const auto& [id, value] : card_given.sminputs) {
        set_entry(*card, SMINPUTS, id, value);
    }
    for (const auto& [id, value] : card_given.masses) {
        set_entry(*card, MASS, id, value);
    }
    return spectrum >> card;
}

// --- the spectrum cache

// 64-bit FNV-1a: the cache key only tells apart what produced a spectrum.
class SpectrumKey {
public:
    void add(std::string_view bytes) {
        for (const char c : bytes) {
            hash_ = (hash_ ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
        }
        // A separator, so that ("ab", "c") and ("a", "bc") differ.
        hash_ = (hash_ ^ 0xffU) * 0x100000001b3ULL;
    }
    void add(double value) {
        char text[64];
        const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::hex);
        add(std::string_view(text, static_cast<std::size_t>(written.ptr - text)));
    }
    std::string text() const {
        char text[17];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash_));
        return text;
    }

private:
    std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

// The spectrum's name in the cache: the card's name with a key of what
// produced the spectrum (library version, calculator, the card's bytes and
// the Standard-Model inputs handed over) before its extension, so that two
// cards of one name, or one card with other inputs, never share a file.
std::string spectrum_file_name(const std::filesystem::path& card, Model model, const StandardModelInputs& inputs) {
    std::ifstream in(card, std::ios::binary);
    if (!in) {
        TOLVARIN_FAIL(std::runtime_error, "MemoryManager", "Cannot read LHA File:", card);
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    SpectrumKey key;
    key.add(tolvarin::kVersion);
    key.add(model == Model::THDM ? "2HDMC" : "SOFTSUSY");
    key.add(bytes.str());
    for (const auto* entries : {&inputs.sminputs, &inputs.masses}) {
        key.add("entries");
        for (const auto& [id, value] : *entries) {
            key.add(std::to_string(id));
            key.add(value);
        }
    }
    if (inputs.ckm) {
        key.add("ckm");
        for (const auto& row : *inputs.ckm) {
            for (const double element : row) {
                key.add(element);
            }
        }
    }
    std::filesystem::path stem = card.filename();
    stem.replace_extension();
    return stem.native() + "-" + key.text() + card.extension().native();
}

// A block of a user file that neither the earlier stages hold nor any
// parameter type reads (a misspelt "SMINPUT") would be merged and then never
// read, leaving the default in force: say so, naming file and block.
void warn_unknown_blocks(const BlockAccessor& loaded, const BlockAccessor& known, const std::filesystem::path& file) {
    for (const BlockName& name : loaded.get_block_names()) {
        if (!known.contains(name) && ParamRouter::GetType(name).empty()) {
            TOLVARIN_LOG(WARN, "", "Unknown block", name.canonical(), "in", file,
                         "- no parameter reads it, so its entries change nothing.");
        }
    }
}

// Where a block of a card opens: "line N of <file>", or the file alone when
// the line cannot be found (a spectrum written by a calculator).
std::string block_location(const std::filesystem::path& file, const BlockName& block) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (const std::vector<std::int32_t> lines = LhaParser().headerLines(text.str(), block); !lines.empty()) {
        return "line " + std::to_string(lines.front()) + " of " + file.string();
    }
    return file.string();
}

// The scales the card's coefficients may be given at. That scale becomes
// the matching scale, where the top, W, Z and Higgs are integrated out and
// the Standard-Model part of every coefficient is computed at fixed order
// from m_t(Q) and alpha_s(Q): the matching holds near those masses, within
// the usual factor two of its scale variation, from M_W/2 to 2 m_t. Across
// that range the Standard-Model b-decay rates move by at most 2 % and the
// mixing by up to 6 %, the matching-scale uncertainty; at the b scale,
// where most tools quote coefficients, BR(Bs -> mu mu) comes out three
// times too large, at 10 GeV still half as large again.
// Above 2 m_t the matching still holds and new physics is often matched
// there (the radiative rates drift by a few per cent at 1 TeV), so such a
// scale is only pointed out; beyond the Planck mass no quantum field theory,
// and so no matching, is meant.
constexpr double kLowestWilsonInputScale = 40.0;
constexpr double kHighestUsualWilsonInputScale = 350.0;
constexpr double kPlanckMass = 1.22e19;

[[noreturn]] void refuse_wilson_input(const std::string& message) {
    TOLVARIN_FAIL(std::invalid_argument, "ValueError", message);
}

double block_scale_or_unset(const Block& block) { return block.has_scale() ? block.get_scale() : -1.0; }

// Coefficients given as input hold at the scale their BLOCK line gives after
// "Q=", which becomes the matching scale. A block read without it (the
// reader's -1), with a scale that is no positive number or one where no
// matching holds, or without a row, is refused where it was written, not
// later as a bad matching scale nobody wrote or as Standard-Model values
// matched at the wrong scale. Read without the flag, the blocks change
// nothing, and the user is told.
void check_wilson_input(const BlockAccessor& loaded, const std::filesystem::path& file,
                        const TolvarinConfig& config) {
    const auto flag = config.flags.find(ExternalFlag::HAS_WILSON_INPUT);
    const bool has_input = flag != config.flags.end() && flag->second;
    const bool fwcoef = loaded.contains(FWCOEF) && loaded.at(FWCOEF);
    const bool imfwcoef = loaded.contains(IMFWCOEF) && loaded.at(IMFWCOEF);
    if (!has_input) {
        if (fwcoef || imfwcoef) {
            const std::string blocks = fwcoef && imfwcoef ? std::string("the blocks FWCOEF and IMFWCOEF")
                                       : fwcoef           ? std::string("the block FWCOEF")
                                                          : std::string("the block IMFWCOEF");
            TOLVARIN_LOG(WARN, "", "The card", file, "holds " + blocks + ", but the flag HAS_WILSON_INPUT is not",
                         "set: its Wilson coefficients are not read, and every coefficient keeps its computed",
                         "value. Set HAS_WILSON_INPUT in the configuration given to init to read them.");
        }
        return;
    }
    if (!fwcoef) {
        return;
    }
    const Block& block = *loaded.at(FWCOEF);
    if (block.raw_items().empty()) {
        refuse_wilson_input("Block FWCOEF at " + block_location(file, FWCOEF) +
                            " is empty: it gives no Wilson coefficient. Write its rows (operator code, coefficient "
                            "code, order, contribution, value) below the BLOCK line, or leave HAS_WILSON_INPUT "
                            "unset to compute every coefficient.");
    }
    const double scale = block_scale_or_unset(block);
    if (!(std::isfinite(scale) && scale > 0.0)) {
        refuse_wilson_input("Block FWCOEF at " + block_location(file, FWCOEF) +
                            " gives the Wilson coefficients at the scale " + shortest_real(scale) +
                            ": write \"Q=\" and their positive scale in GeV on its BLOCK line.");
    }
    if (scale < kLowestWilsonInputScale || scale > kPlanckMass) {
        refuse_wilson_input("Block FWCOEF at " + block_location(file, FWCOEF) +
                            " gives the Wilson coefficients at the scale " + shortest_real(scale) +
                            " GeV, which becomes the matching scale, where the Standard-Model part of every "
                            "coefficient is computed: it must lie between " + shortest_real(kLowestWilsonInputScale) +
                            " GeV (M_W/2) and the Planck mass, " + shortest_real(kPlanckMass) +
                            " GeV, or the Standard Model itself comes out wrong. Give the coefficients at the "
                            "electroweak scale, for instance Q= 80.3692 (M_W) or Q= 160.");
    }
    if (scale > kHighestUsualWilsonInputScale) {
        TOLVARIN_LOG(WARN, "", "Block FWCOEF at " + block_location(file, FWCOEF) + " gives the Wilson coefficients at",
                     shortest_real(scale), "GeV, above 2 m_t (" + shortest_real(kHighestUsualWilsonInputScale) +
                                                 " GeV): the Standard Model is matched there too, and its",
                     "b-decay rates drift by a few per cent at 1 TeV. Give the coefficients at the electroweak scale",
                     "to keep the Standard Model as at M_W.");
    }
    if (!imfwcoef) {
        return;
    }
    // The imaginary parts are added to the rows of FWCOEF and matched at its
    // scale: given at another one, they would be read at the wrong scale.
    // Without "Q=" (the reader's -1) they are taken at the scale of FWCOEF.
    const Block& imaginary = *loaded.at(IMFWCOEF);
    const double imaginary_scale = block_scale_or_unset(imaginary);
    if (!imaginary.raw_items().empty() && imaginary_scale != -1.0 && imaginary_scale != scale) {
        refuse_wilson_input("Block IMFWCOEF at " + block_location(file, IMFWCOEF) +
                            " gives the imaginary parts at the scale " + shortest_real(imaginary_scale) +
                            " GeV, the block FWCOEF their real parts at " + shortest_real(scale) +
                            " GeV: give both at the matching scale, on each BLOCK line after \"Q=\".");
    }
}

// The entries a warning names, in the order they were found.
std::string comma_listed(const std::vector<std::string>& texts) {
    std::string listed;
    for (const std::string& text : texts) listed += (listed.empty() ? "" : ", ") + text;
    return listed;
}

}  // namespace

std::shared_ptr<MemoryManager>& MemoryManager::instance_slot() {
    // Never destroyed: the database lives until the process ends, and its
    // blocks must not be torn down by static destruction.
    static auto* slot = new std::shared_ptr<MemoryManager>();
    return *slot;
}

MemoryManager* MemoryManager::GetInstance() {
    std::shared_ptr<MemoryManager>& slot = instance_slot();
    if (!slot) {
        slot.reset(new MemoryManager());
    }
    return slot.get();
}

MemoryManager* MemoryManager::Create(std::shared_ptr<BlockLoader> block_loader,
                                     std::shared_ptr<ParamCorrelationLoader> param_corr_loader,
                                     std::shared_ptr<ObsCorrelationLoader> obs_corr_loader,
                                     std::shared_ptr<ISpectrumCalculator> spectrum_calculator,
                                     std::shared_ptr<IPathsProvider> paths_provider,
                                     std::shared_ptr<ILhaPrototypeRegistry> lha_registry) {
    MemoryManager* instance = GetInstance();
    if (instance->block_loader || instance->ready) {
        return instance;
    }
    instance->block_loader = std::move(block_loader);
    instance->param_corr_loader = std::move(param_corr_loader);
    instance->obs_corr_loader = std::move(obs_corr_loader);
    instance->spectrum_calculator = std::move(spectrum_calculator);
    instance->paths_provider = std::move(paths_provider);
    instance->lha_registry = std::move(lha_registry);
    return instance;
}

void MemoryManager::install_services() {
    ParameterServices::install_database(shared_from_this());
    RunningCouplings::install();
}

void MemoryManager::check_if_ready() const {
    if (!ready) {
        TOLVARIN_FAIL(std::runtime_error, "MemoryManager", kNotReady);
    }
}

void MemoryManager::init(const std::string& lha_path, TolvarinConfig config) {
    if (ready) {
        // A second init on another card keeps the first one: say so, and
        // which call reads another card.
        const std::string kept = memory_cache.lha_path.string();
        TOLVARIN_LOG(WARN, "", "MemoryManager has already been initialized.",
                     lha_path == kept ? "init on the same card " + kept + " again changes nothing."
                                      : "The database keeps the card " + kept + " and does not read " + lha_path +
                                            ": call TolvarinMaster().switch_lha(card, config) to read another card.");
        return;
    }
    install_services();
    // A failed earlier attempt may have left stages behind; they belong to
    // no run.
    memento = DBMemento();
    input_cache = std::make_shared<BlockAccessor>();
    read_default_input();
    read_user_input();
    read_lha_input(lha_path, config);
    store_run(lha_path, std::move(config));
    ready = true;
    TOLVARIN_LOG(DEBUG, "", "Tolvarin successfully initialized !");
}

void MemoryManager::store_run(const std::string& lha_path, TolvarinConfig config) {
    memory_cache.lha_path = lha_path;
    memory_cache.config = std::move(config);
    deduce_parameter_types(memory_cache.config);
}

const IPathsProvider& MemoryManager::paths() const {
    if (!paths_provider) {
        TOLVARIN_FAIL(std::invalid_argument, "MemoryManager", "No IPathsProvider was provided.");
    }
    return *paths_provider;
}

std::shared_ptr<BlockAccessor> MemoryManager::load_blocks(const std::filesystem::path& file, bool grouped) {
    if (!block_loader) {
        TOLVARIN_FAIL(std::invalid_argument, "MemoryManager", "No block loader was provided.");
    }
    auto blocks = std::make_shared<BlockAccessor>();
    block_loader->load(blocks, file, grouped);
    return blocks;
}

void MemoryManager::read_default_input() {
    if (!block_loader) {
        TOLVARIN_FAIL(std::invalid_argument, "MemoryManager", "No block loader was provided.");
    }
    if (!input_cache) {
        input_cache = std::make_shared<BlockAccessor>();
    }
    input_origins[0].clear();
    block_loader->load(input_cache, paths().default_param_values(), false);
    check_running_inputs(*input_cache, paths().default_param_values(), 0);
    const std::filesystem::path generated_values = generated_beside(paths().default_param_values());
    if (std::filesystem::exists(generated_values)) {
        input_cache = load_blocks(generated_values, false) >> input_cache;
    } else {
        TOLVARIN_LOG(WARN, "", "Generated default inputs not found:", generated_values,
                     "- scripts/setup.sh writes them; the rare B decays cannot be computed without them.");
    }
    input_cache = input_cache >> load_blocks(paths().default_obs_values(), true);
    // The measurements set-up maps from published data files; a value typed
    // into the shipped file wins over a generated one for the same experiment.
    const std::filesystem::path generated_obs = generated_beside(paths().default_obs_values());
    if (std::filesystem::exists(generated_obs)) {
        input_cache = input_cache >> load_blocks(generated_obs, true);
    }
    save_input_cache();
    TOLVARIN_LOG(VERBOSE, "", "Default cache stored");

    auto param_pairs = load_pair(param_corr_loader.get(), paths().default_param_corr());
    const std::filesystem::path generated_corr = generated_beside(paths().default_param_corr());
    if (std::filesystem::exists(generated_corr)) {
        param_corr_loader->load(param_pairs, generated_corr, false);
    }
    TOLVARIN_LOG(VERBOSE, "", "Default param correlations loaded");
    auto obs_pairs = load_pair(obs_corr_loader.get(), paths().default_obs_corr());
    const std::filesystem::path generated_obs_corr = generated_beside(paths().default_obs_corr());
    if (std::filesystem::exists(generated_obs_corr)) {
        obs_corr_loader->load(obs_pairs, generated_obs_corr, false);  // a shipped pair is kept
    }
    TOLVARIN_LOG(VERBOSE, "", "Default observable correlations loaded");
    default_param_corr = std::make_shared<const CorrelationMatrixPair<ParamId>>(*param_pairs);
    default_obs_corr = std::make_shared<const CorrelationMatrixPair<ExperimentObs>>(*obs_pairs);
    correlations.set_correlation_matrix(param_pairs);
    correlations.set_correlation_matrix(obs_pairs);
    TOLVARIN_LOG(VERBOSE, "", "Default files loaded");
}

void MemoryManager::reinstall_default_correlations() {
    // Fresh tables each time: the user merges change the installed ones in
    // place, and the kept defaults must stay as loaded.
    correlations = CorrelationRepository();
    if (default_param_corr) {
        correlations.set_correlation_matrix(std::make_shared<CorrelationMatrixPair<ParamId>>(*default_param_corr));
    }
    if (default_obs_corr) {
        correlations.set_correlation_matrix(
            std::make_shared<CorrelationMatrixPair<ExperimentObs>>(*default_obs_corr));
    }
}

void MemoryManager::read_user_input() {
    const IPathsProvider& provider = paths();
    input_origins[1].clear();
    user_entries.clear();
    const auto user_blocks = [this](const std::filesystem::path& file, bool grouped) {
        if (overrides_nothing(file)) {
            TOLVARIN_LOG(VERBOSE, "", "No entry to merge in", file);
            return std::make_shared<BlockAccessor>();
        }
        std::shared_ptr<BlockAccessor> loaded = load_blocks(file, grouped);
        check_running_inputs(*loaded, file, 1);
        return loaded;
    };
    for (const std::filesystem::path& file :
         {provider.user_sm_params(), provider.user_flavor_params(), provider.user_decay_params()}) {
        const auto blocks = user_blocks(file, false);
        std::map<std::filesystem::path, std::vector<std::string>> replaced;
        warn_unknown_blocks(*blocks, *input_cache, file);
        // Only a value the file changes is the user's: the shipped files
        // repeat the defaults, which a card may replace without a word.
        for (const BlockName& name : blocks->get_block_names()) {
            const std::shared_ptr<Block>* before = input_cache->find(name);
            for (const auto& [id, parameter] : blocks->at(name)->raw_items()) {
                if (!parameter) continue;
                const double value = parameter->get_val().real();
                if (before != nullptr) {
                    const auto held = (*before)->raw_items().find(id);
                    if (held != (*before)->raw_items().end() && held->second &&
                        held->second->get_val().real() == value) {
                        continue;
                    }
                }
                note_user_entry({name, id, value, file}, replaced);
            }
        }
        warn_of_later_user_file(file, replaced);
        input_cache = blocks >> input_cache;
    }
    // The shipped observables file holds a measurement: one without any is a
    // file the user chose, left empty or commented out.
    if (overrides_nothing(provider.user_obs_values())) {
        TOLVARIN_LOG(WARN, "", "The observables file", provider.user_obs_values(),
                     "holds no measurement (it is empty or holds comments only): only the shipped measurements are "
                     "used");
    }
    input_cache = user_blocks(provider.user_obs_values(), true) >> input_cache;
    save_input_cache();
    merge_user_correlations();
    TOLVARIN_LOG(VERBOSE, "", "User input files loaded");
}

void MemoryManager::merge_user_correlations() {
    auto param_pairs = load_pair(param_corr_loader.get(), paths().user_param_corr());
    auto obs_pairs = load_pair(obs_corr_loader.get(), paths().user_obs_corr());
    // The measurements are read by now: the correlations of an experiment
    // none of them gives apply to nothing (a misspelt name, or a file kept
    // for measurements not read this run), which is said.
    std::vector<std::string> measured;
    for (const BlockName& name : input_cache->get_block_names()) {
        if (name.canonical().rfind("FOBS_", 0) == 0) measured.push_back(name.canonical().substr(5));
    }
    for (const auto& [experiment, place] : obs_pairs->experiments) {
        if (!input_cache->contains("FOBS_" + experiment)) {
            TOLVARIN_LOG(WARN, "", "Correlation " + place +
                                       closest_names::unknown_name_detail("measured experiment", experiment, measured,
                                                                          "the measurement files, under block FOBS,") +
                                       ". Its correlations apply to no measurement.");
        }
    }
    user_param_correlated = std::move(param_pairs->named);
    correlations.merge_correlation_matrix(param_pairs);
    correlations.merge_correlation_matrix(obs_pairs);
}

void MemoryManager::read_lha_input(const std::string& lha_path, const TolvarinConfig& config) {
    const std::filesystem::path card = format_lha_path(lha_path);
    input_origins[2].clear();
    std::shared_ptr<BlockAccessor> loaded;
    // The file named when an input of the running couplings is refused: the
    // two-Higgs-doublet stage carries the card's Standard-Model inputs, a SUSY
    // spectrum its calculator's.
    std::filesystem::path origin = card;
    if (computes_spectrum(config)) {
        SpectrumRun run = compute_spectrum(card, config);
        loaded = run.blocks;
        if (config.model != Model::THDM) origin = run.file;
    } else {
        loaded = load_blocks(card, false);
        warn_of_unused_model(*loaded, card, config);
    }
    warn_of_unknown_sminputs(*loaded, origin);
    check_running_inputs(*loaded, origin, 2);
    if (config.model == Model::SUSY) {
        SusyCardCheck::check_masses(*loaded, origin.string());
        SusyCardCheck::check_parameters(*loaded, origin.string());
    }
    check_wilson_input(*loaded, origin, config);
    warn_of_card_over_user_files(*loaded, origin);
    input_cache = loaded >> input_cache;
    check_running_input_order();
    check_user_param_correlations();
    save_input_cache();
    TOLVARIN_LOG(VERBOSE, "", "LHA file loaded");
}

void MemoryManager::check_user_param_correlations() const {
    for (const auto& [parameter, place] : user_param_correlated) {
        const std::shared_ptr<Block>* block = input_cache->find(parameter.block());
        if (block != nullptr && *block && (*block)->raw_items().count(parameter.id()) > 0) {
            continue;
        }
        std::string detail;
        if (block == nullptr || !*block) {
            std::vector<std::string> names;
            for (const BlockName& name : input_cache->get_block_names()) names.push_back(name.canonical());
            detail = closest_names::unknown_name_detail("block", parameter.block().canonical(), names,
                                                        "the parameter files and the card");
        } else {
            std::vector<std::string> entries;
            for (const auto& [id, value] : (*block)->raw_items()) entries.push_back(id.to_string());
            detail = closest_names::unknown_name_detail("entry of block " + parameter.block().canonical(),
                                                        parameter.id().to_string(), entries,
                                                        "the parameter files and the card");
        }
        TOLVARIN_LOG(WARN, "", "Correlation " + place + ": " + parameter.block().canonical() + " " +
                                   parameter.id().to_string() + " is no parameter of the inputs" + detail +
                                   ". Its correlations apply to nothing.");
    }
}

void MemoryManager::warn_of_unknown_sminputs(const BlockAccessor& loaded, const std::filesystem::path& card) {
    if (!loaded.contains("SMINPUTS") || !loaded.at("SMINPUTS")) {
        return;
    }
    // The entries SLHA2 defines (Allanach et al. 2009): 1 to 9, 11 to 14,
    // 21 to 24. Any other is stored but read by nothing.
    const auto defined = [](std::int64_t n) {
        return (n >= 1 && n <= 9) || (n >= 11 && n <= 14) || (n >= 21 && n <= 24);
    };
    for (const auto& [id, parameter] : loaded.at("SMINPUTS")->raw_items()) {
        if (id.size() == 1 && defined(id.parts()[0])) {
            continue;
        }
        TOLVARIN_LOG(WARN, "", "SMINPUTS", id.to_string(), "in", card,
                     "is no entry SLHA defines (1 to 9, 11 to 14, 21 to 24): no computation reads it.");
    }
}

void MemoryManager::warn_of_unused_model(const BlockAccessor& loaded, const std::filesystem::path& card,
                                         const TolvarinConfig& config) {
    // A two-Higgs-doublet card (MODSEL 10) read as a Standard-Model one
    // loses its BSM blocks without a word: the SM strategy reads none of them.
    if (config.model != Model::SM || !loaded.contains("MODSEL")) {
        return;
    }
    for (const auto& [id, parameter] : loaded.at("MODSEL")->raw_items()) {
        if (parameter && static_cast<double>(parameter->get_val()) == 10.0) {
            TOLVARIN_LOG(WARN, "", "The card", card, "selects the two-Higgs-doublet model (MODSEL", id,
                         "= 10), but the library was initialised with the model SM: the card's two-Higgs-doublet "
                         "inputs are not used. Initialise with the model THDM to use them.");
            return;
        }
    }
}

void MemoryManager::check_running_inputs(const BlockAccessor& loaded, const std::filesystem::path& file,
                                         std::size_t stage) {
    const RunningInputCheck::Lookup lookup = [&loaded](const RunningInputCheck::Input& input) {
        return RunningInputCheck::find(loaded, input);
    };
    const RunningInputCheck::Origin origin = [&file](const RunningInputCheck::Input&) { return file.string(); };
    RunningInputCheck::check_values(lookup, origin);
    RunningInputCheck::check_model_values(lookup, origin);
    for (const RunningInputCheck::Input& input : RunningInputCheck::inputs()) {
        if (RunningInputCheck::find(loaded, input)) {
            input_origins[stage][RunningInputCheck::entry_name(input)] = file;
        }
    }
    static const LhaID hadronic_scale{1};
    if (loaded.has_param(std::string_view("B_SCALE"), hadronic_scale)) {
        RunningInputCheck::check_hadronic_scale(loaded.getValue(std::string_view("B_SCALE"), hadronic_scale).real(),
                                                file.string());
    }
}

void MemoryManager::note_user_entry(UserEntry entry,
                                    std::map<std::filesystem::path, std::vector<std::string>>& replaced) {
    // The user files are merged in turn, the later winning: an entry an
    // earlier file changed and a later one gives another value (the shipped
    // flavour file, say, left as the flavour path while the constants were
    // typed into the SM file) is lost to the later file.
    for (auto earlier = user_entries.begin(); earlier != user_entries.end(); ++earlier) {
        if (earlier->block == entry.block && earlier->id == entry.id && earlier->file != entry.file) {
            if (earlier->central != entry.central) {
                std::ostringstream text;
                text << entry.block.to_string() << " " << entry.id.to_string() << " (" << earlier->central
                     << " in it, " << entry.central << " in the later file)";
                replaced[earlier->file].push_back(text.str());
            }
            user_entries.erase(earlier);
            break;
        }
    }
    user_entries.push_back(std::move(entry));
}

void MemoryManager::warn_of_later_user_file(
    const std::filesystem::path& later, const std::map<std::filesystem::path, std::vector<std::string>>& replaced) {
    for (const auto& [file, entries] : replaced) {
        const std::string listed = comma_listed(entries);
        TOLVARIN_LOG(WARN, "", "The user file", later.string(), "is read after the user file", file.string(),
                     "and gives its entries another central value:", listed + "; the later file's values stand. "
                     "To use the earlier file's values, take the entries out of the later file, or give them in "
                     "the file of their kind (USER_SM_PARAMS, USER_FLAVOR_PARAMS, USER_DECAY_PARAMS).");
    }
}

void MemoryManager::warn_of_card_over_user_files(const BlockAccessor& loaded, const std::filesystem::path& card) const {
    // The card is merged last and wins for every entry it gives; the file's
    // uncertainties stay, since a card carries none. A value typed into a
    // user file and then lost must not go unsaid.
    std::map<std::filesystem::path, std::vector<std::string>> replaced;
    for (const UserEntry& entry : user_entries) {
        const std::shared_ptr<Block>* block = loaded.find(entry.block);
        if (block == nullptr) continue;
        const auto found = (*block)->raw_items().find(entry.id);
        if (found == (*block)->raw_items().end() || !found->second) continue;
        const double stands = found->second->get_val().real();
        if (stands == entry.central) continue;
        std::ostringstream text;
        text << entry.block.to_string() << " " << entry.id.to_string() << " (" << entry.central << " in the file, "
             << stands << " in the card)";
        replaced[entry.file].push_back(text.str());
    }
    for (const auto& [file, entries] : replaced) {
        const std::string listed = comma_listed(entries);
        TOLVARIN_LOG(WARN, "", "The card", card.string(), "gives entries of the user file", file.string(),
                     "another central value:", listed + "; the card's values stand, with the uncertainties read "
                     "before the card (a card carries none). To use the file's values, take the entries out of the "
                     "card (or set them after init with set_param).");
    }
}

void MemoryManager::check_running_input_order() const {
    const BlockAccessor& merged = *input_cache;
    RunningInputCheck::check_order(
        [&merged](const RunningInputCheck::Input& input) { return RunningInputCheck::find(merged, input); },
        [this](const RunningInputCheck::Input& input) {
            const std::string entry = RunningInputCheck::entry_name(input);
            for (auto stage = input_origins.rbegin(); stage != input_origins.rend(); ++stage) {
                if (const auto found = stage->find(entry); found != stage->end()) {
                    return found->second.string();
                }
            }
            return std::string();
        });
}

void MemoryManager::save_input_cache() { memento.takeSnapshot(input_cache); }

std::filesystem::path MemoryManager::locate_lha_file(const std::string& lha_path,
                                                     const std::filesystem::path& assets_root) {
    const std::filesystem::path given(lha_path);
    if (given.has_root_directory()) {
        return given;
    }
    // A card the user keeps (or edited) in the working directory wins over a
    // shipped one of the same relative name.
    std::error_code error;
    if (!given.empty() && std::filesystem::exists(given, error)) {
        return std::filesystem::absolute(given, error);
    }
    return assets_root / given;
}

std::filesystem::path MemoryManager::format_lha_path(const std::string& lha_path) {
    require_path_without_nul(lha_path, "LHA file");
    if (lha_path.empty()) {
        TOLVARIN_FAIL(std::invalid_argument, "ValueError",
                      "The LHA file to initialise on is named by an empty path: give the path of an LHA/SLHA/FLHA card.");
    }
    const std::filesystem::path assets_root = paths().assets_root();
    const std::filesystem::path resolved = locate_lha_file(lha_path, assets_root);
    std::error_code error;
    if (std::filesystem::is_directory(resolved, error)) {
        TOLVARIN_FAIL(std::invalid_argument, "ValueError", "The LHA file", resolved,
                      "is a directory: give the path of an LHA/SLHA/FLHA card.");
    }
    if (std::filesystem::exists(resolved, error)) {
        TOLVARIN_LOG(DEBUG, "", "LHA File path:", resolved);
        return resolved;
    }
    const std::filesystem::path given(lha_path);
    // A name that is no valid UTF-8 is shown with its stray bytes escaped.
    const auto shown = [](const std::filesystem::path& path) {
        std::ostringstream quoted;
        quoted << path;
        return escape_invalid_utf8(quoted.str());
    };
    if (given.has_root_directory()) {
        TOLVARIN_FAIL(std::runtime_error, "MemoryManager", "Cannot find LHA File:", shown(resolved));
    }
    TOLVARIN_FAIL(std::runtime_error, "MemoryManager", "Cannot find LHA File:",
                  shown(std::filesystem::absolute(given, error)), "nor", shown(resolved));
}

bool MemoryManager::computes_spectrum(const TolvarinConfig& config) const {
    if (config.model != Model::SUSY && config.model != Model::THDM) {
        return false;
    }
    if (config.flags.at(ExternalFlag::IS_LHA_SPECTRUM)) {
        return false;
    }
    if (!spectrum_calculator) {
        TOLVARIN_LOG(WARN, "", "MemoryManager", "No ISpectrumCalculator provided, skipping spectrum calculation.");
        return false;
    }
    return true;
}

std::filesystem::path MemoryManager::calculate_spectrum(std::filesystem::path input, const TolvarinConfig& config) {
    return computes_spectrum(config) ? compute_spectrum(input, config).file : input;
}

MemoryManager::SpectrumRun MemoryManager::compute_spectrum(const std::filesystem::path& card,
                                                           const TolvarinConfig& config) {
    const std::filesystem::path directory = paths().spectrum_dir();
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) {
        TOLVARIN_FAIL(std::runtime_error, "MemoryManager", "Cannot create spectrum cache directory:", directory,
                      error.message());
    }
    // The two-Higgs-doublet calculator computes with Standard-Model inputs:
    // the card's, else the database's as read so far.
    const bool two_hdm = config.model == Model::THDM;
    std::shared_ptr<BlockAccessor> card_blocks;
    StandardModelInputs database_inputs;
    if (two_hdm) {
        card_blocks = load_blocks(card, false);
        database_inputs = database_standard_model_inputs(*input_cache, *card_blocks);
    }
    const std::filesystem::path file = directory / spectrum_file_name(card, config.model, database_inputs);

    // Computed into a new file of this run alone and read from there, then
    // moved into place: processes sharing the cache never read each other's
    // half-written files.
    TemporaryFile computed(file.native(), true);
    if (!computed.created()) {
        TOLVARIN_FAIL(std::runtime_error, "MemoryManager", "Cannot create a spectrum file beside", file,
                      std::generic_category().message(computed.error()));
    }
    computed.close_descriptor();
    std::shared_ptr<BlockAccessor> blocks;
    if (two_hdm) {
        const StandardModelInputs card_given = spectrum_calculator->calculate_spectrum_with_inputs(
            card, computed.path(), config.model, database_inputs);
        blocks = two_hdm_stage(load_blocks(computed.path(), false), card_blocks, card_given);
    } else {
        spectrum_calculator->calculate_spectrum(card, computed.path(), config.model);
        blocks = load_blocks(computed.path(), false);
    }
    if (!computed.move_into_place()) {
        TOLVARIN_FAIL(std::runtime_error, "MemoryManager", "Cannot move the computed spectrum to", file,
                      std::generic_category().message(computed.error()));
    }
    // The spectrum this process computed before from the same card, with
    // other contents or inputs, is of no further use.
    std::filesystem::path& previous = computed_spectra[card];
    if (!previous.empty() && previous != file) {
        std::filesystem::remove(previous, error);
    }
    previous = file;
    return {blocks, file};
}

void MemoryManager::deduce_parameter_types(const TolvarinConfig& config) {
    memory_cache.parameter_types = {ParameterType::SM,          ParameterType::FLAVOR, ParameterType::DECAY,
                                    ParameterType::OBSERVABLE,  ParameterType::PASSTHROUGH,
                                    ParameterType::WILSON};
    if (!ParameterBlockRepartition::custom_bsm_blocks().empty() || config.model != Model::SM) {
        memory_cache.parameter_types.push_back(ParameterType::BSM);
    }
}

void MemoryManager::go_back(std::size_t n) {
    memento.drop(n);
    input_cache = memento.snapshot(0);
}

void MemoryManager::rollback(Checkpoint checkpoint) {
    memento = std::move(checkpoint.memento);
    input_cache = std::move(checkpoint.input_cache);
    correlations = std::move(checkpoint.correlations);
    input_origins = std::move(checkpoint.input_origins);
    user_entries = std::move(checkpoint.user_entries);
    user_param_correlated = std::move(checkpoint.user_param_correlated);
}

void MemoryManager::rerun_from(std::size_t steps_back, const std::string& lha_path, TolvarinConfig config) {
    check_if_ready();
    install_services();
    const bool user_stage_too = steps_back == 2;
    Checkpoint checkpoint{memento, input_cache, correlations, input_origins, user_entries, user_param_correlated};
    ready = false;
    try {
        go_back(steps_back);
        if (user_stage_too) {
            reinstall_default_correlations();
            read_user_input();
        }
        read_lha_input(lha_path, config);
    } catch (...) {
        rollback(std::move(checkpoint));
        if (user_stage_too) {
            // Rebuilt from the restored input on next use, so no instance can
            // hold blocks a half-done user stage touched.
            ParametersFactory::clear();
        }
        ready = true;
        throw;
    }
    store_run(lha_path, std::move(config));
    ParametersFactory::clear();
    memory_cache.internal_flags[InternalFlag::MODEL_SWITCHED] = true;
    ready = true;
}

void MemoryManager::switch_lha(const std::string& lha_path, TolvarinConfig config) {
    rerun_from(1, lha_path, std::move(config));
}

void MemoryManager::reload_user_input(const std::string& lha_path, TolvarinConfig config) {
    rerun_from(2, lha_path, std::move(config));
}

void MemoryManager::reload_user_input(TolvarinConfig config) {
    reload_user_input(memory_cache.lha_path.string(), std::move(config));
}

std::shared_ptr<BlockAccessor> MemoryManager::clone_input_cache_deep() const {
    return input_cache ? input_cache->deep_clone_plain() : std::make_shared<BlockAccessor>();
}

void MemoryManager::set_paths_provider(std::shared_ptr<IPathsProvider> provider) {
    if (!provider) {
        TOLVARIN_FAIL(std::invalid_argument, "MemoryManager", "Cannot install a null IPathsProvider.");
    }
    if (ready) {
        TOLVARIN_LOG(WARN, "", "MemoryManager",
                     "set_paths_provider called after init; it will only affect future reload or switch operations.");
    }
    paths_provider = std::move(provider);
}

std::filesystem::path MemoryManager::get_path(APIPath key) const {
    if (key == APIPath::LHA_PATH) {
        check_if_ready();
        return memory_cache.lha_path;
    }
    const IPathsProvider& provider = paths();
    switch (key) {
        case APIPath::ASSETS_ROOT:
            return provider.assets_root();
        case APIPath::DEFAULT_PARAM_VALUES:
            return provider.default_param_values();
        case APIPath::DEFAULT_OBS_VALUES:
            return provider.default_obs_values();
        case APIPath::DEFAULT_PARAM_CORR:
            return provider.default_param_corr();
        case APIPath::DEFAULT_OBS_CORR:
            return provider.default_obs_corr();
        case APIPath::DEFAULT_NUISANCES:
            return provider.default_nuisances();
        case APIPath::USER_SM_PARAMS:
            return provider.user_sm_params();
        case APIPath::USER_FLAVOR_PARAMS:
            return provider.user_flavor_params();
        case APIPath::USER_DECAY_PARAMS:
            return provider.user_decay_params();
        case APIPath::USER_OBS_VALUES:
            return provider.user_obs_values();
        case APIPath::USER_PARAM_CORR:
            return provider.user_param_corr();
        case APIPath::USER_OBS_CORR:
            return provider.user_obs_corr();
        case APIPath::USER_NUISANCES:
            return provider.user_nuisances();
        case APIPath::PARAM_MAPPING_DIR:
            return provider.param_mapping_dir_path();
        case APIPath::TEMPLATE_DIR:
            return provider.template_dir_path();
        case APIPath::SPECTRUM_DIR:
            return provider.spectrum_dir();
        case APIPath::MARTY_TEMP_DIR:
            return provider.marty_temp_dir();
        case APIPath::LHA_PATH:
            break;
    }
    TOLVARIN_FAIL(std::out_of_range, "MemoryManager", "Unknown path for APIAdapter.");
}

void MemoryManager::add_lha_prototype(BlockName block_name, std::size_t item_count, std::size_t value_idx,
                                      int scale_idx, int rg_idx, int bin_idx, bool global_scale) {
    if (ready) {
        TOLVARIN_LOG(WARN, "", "MemoryManager", "add_lha_prototype called after init; it will only affect future LHA reloads.");
    }
    if (!lha_registry) {
        TOLVARIN_FAIL(std::invalid_argument, "MemoryManager", "No ILhaPrototypeRegistry port was provided.");
    }
    lha_registry->add_lha_prototype(block_name, item_count, value_idx, scale_idx, rg_idx, bin_idx, global_scale);
    ParameterBlockRepartition::register_custom_bsm_block(block_name);
}

void MemoryManager::add_lha_prototypes(const std::vector<LhaPrototypeSpec>& layouts) {
    for (const LhaPrototypeSpec& layout : layouts) {
        add_lha_prototype(layout.block_name, layout.item_count, layout.value_idx, layout.scale_idx, layout.rg_idx, layout.bin_idx,
                          layout.global_scale);
    }
}

void MemoryManager::switch_model(Model model) {
    memory_cache.config.model = model;
    deduce_parameter_types(memory_cache.config);
    memory_cache.internal_flags[InternalFlag::MODEL_SWITCHED] = true;
}

std::shared_ptr<BlockAccessor> MemoryManager::extract_blocks(const std::unordered_set<BlockName>& names) {
    if (!input_cache) {
        return (*std::make_shared<BlockAccessor>())[names];
    }
    return (*input_cache)[names];
}

std::unordered_set<BlockName> MemoryManager::input_block_names() const {
    return input_cache ? input_cache->get_block_names() : std::unordered_set<BlockName>{};
}

std::shared_ptr<BlockAccessor> MemoryManager::combined_accessor() const {
    // A read-only view: the blocks stay bound to their own databases, so an
    // export from a worker thread writes nothing shared.
    auto combined = std::make_shared<BlockAccessor>();
    for (ParameterType type : memory_cache.parameter_types) {
        const std::shared_ptr<BlockAccessor>& blocks = Parameters::GetInstance(type)->get_accessor();
        for (const BlockName& name : blocks->get_block_names()) {
            combined->emplace_unbound(name, blocks->at(name));
        }
    }
    if (input_cache) {
        for (const BlockName& name : input_cache->get_block_names()) {
            if (!combined->contains(name)) {
                combined->emplace_unbound(name, input_cache->at(name));
            }
        }
    }
    return combined;
}

std::shared_ptr<BlockAccessor> MemoryManager::extract_block_accessor() { return combined_accessor(); }

std::unordered_set<ParamId> MemoryManager::get_all_source_parameters(const std::unordered_set<ParamId>& ids) const {
    return combined_accessor()->get_all_source_parameters(ids);
}

CorrelationRepository& MemoryManager::get_correlation_repository() {
    check_if_ready();
    return correlations;
}

std::optional<bool> MemoryManager::flag(DatabaseFlag which) const {
    const auto found = memory_cache.config.flags.find(external_flag(which));
    if (found == memory_cache.config.flags.end()) {
        return std::nullopt;
    }
    return found->second;
}

void MemoryManager::set_flag(DatabaseFlag which, bool value) { memory_cache.config.flags[external_flag(which)] = value; }
