/*
 * Provides a test fixture that runs MemoryManager with real block and correlation loaders on small
 * files, while the spectrum calculation is replaced by a recorder. SetUp writes defaults, user
 * files and cards into a temporary assets root, create wires the process-wide instance to them,
 * and init also loads a card. The values are chosen so that a result shows which file it came
 * from. The helpers value and has read the input cache of the current instance, so they are meant
 * for use after init.
 */
#pragma once

#include "Core/adapters/CorrelationAdapter.h"
#include "Core/adapters/IMassCalculator.h"
#include "Core/adapters/OverridePathsProvider.h"
#include "Core/adapters/ParamBlockLoader.h"
#include "Core/domain/BlockAccessor.h"
#include "Core/domain/MemoryManager.h"
#include "support/MemoryManagerTestAccess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

// A spectrum calculator that records its calls and "computes" by copying a
// fixed card to the output path.
class RecordingSpectrumCalculator : public ISpectrumCalculator {
public:
    struct Call {
        std::filesystem::path input;
        std::filesystem::path output;
        Model model;
    };

    // The input is recorded but not opened. The call is noted before the copy, so it stays in the
    // list even if the copy throws, and overwriting lets a test calculate into the same output
    // twice.
    void calculate_spectrum(std::filesystem::path input, std::filesystem::path output, Model model) override {
        calls.push_back({input, output, model});
        std::filesystem::copy_file(result_card, output, std::filesystem::copy_options::overwrite_existing);
    }
    // Records the database's inputs it was handed and reports card_given as
    // what the card gave.
    StandardModelInputs calculate_spectrum_with_inputs(std::filesystem::path input, std::filesystem::path output,
                                                       Model model, const StandardModelInputs& database) override {
        // This entry point delegates to the plain one, so a single request adds one element here
        // and one to calls. A plain request adds to calls only, which lets a test tell the two
        // apart.
        database_inputs.push_back(database);
        calculate_spectrum(std::move(input), std::move(output), model);
        return card_given;
    }

    // Has to name an existing file before the first calculation, since copy_file throws otherwise;
    // SetUp takes care of it.
    std::filesystem::path result_card;
    std::vector<Call> calls;
    std::vector<StandardModelInputs> database_inputs;
    StandardModelInputs card_given;
};

// A private assets root in the temporary directory, removed at the end.
class TemporaryAssetsRoot {
public:
    TemporaryAssetsRoot() {
        // The process id separates test programs running at once, the counter separates objects
        // within one of them: process 4711 gets tolvarin-assets-4711-0, then
        // tolvarin-assets-4711-1.
        static std::atomic<int> counter{0};
        root = std::filesystem::temp_directory_path() /
               ("tolvarin-assets-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // Process ids are reused, so a run that was killed may have left a directory of the same
        // name.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
    }
    ~TemporaryAssetsRoot() {
        // The overload with an error code is used because an exception leaving a destructor would
        // end the test program.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    // The object owns its directory; a copy would delete the tree while the other object still
    // used it.
    TemporaryAssetsRoot(const TemporaryAssetsRoot&) = delete;
    TemporaryAssetsRoot& operator=(const TemporaryAssetsRoot&) = delete;

    // Takes a path below root, creates the directories it needs and returns the full path. An
    // absolute argument would replace root in the join and write outside the tree.
    std::filesystem::path write(const std::filesystem::path& relative, const std::string& content) const {
        const std::filesystem::path file = root / relative;
        std::filesystem::create_directories(file.parent_path());
        // The temporary stream is closed at the end of this statement, so the content is on file
        // before the path is returned.
        std::ofstream(file) << content;
        return file;
    }

    std::filesystem::path root;
};

// Standard-Model inputs every parameter type can be built on (PDG 2024:
// alpha_s(M_Z) = 0.1180, M_Z = 91.1876, mb(mb) = 4.18, M_t = 172.57,
// mc(mc) = 1.2730, m_u = 2.16 MeV, m_d = 4.70 MeV, m_s = 93.5 MeV,
// m_W = 80.3692, 1/alpha(M_Z) = 127.951; CKM Wolfenstein global fit; the
// PMNS angles in radians as the other Core fixtures hold them; FMASS: the
// B0 and B+ masses of PDG 2024, 5.27966 and 5.27934), plus the unowned block MGUSER whose
// entry n is first set by the n-th input file, so each entry shows which
// stage won.
inline const char* kDefaultParameters = R"({
  "SMINPUTS": {"1": {"central_value": 127.951}, "3": {"central_value": 0.1180},
               "4": {"central_value": 91.1876}, "5": {"central_value": 4.18},
               "6": {"central_value": 172.57}},
  "MASS": {"1": {"central_value": 0.00470}, "2": {"central_value": 0.00216},
           "3": {"central_value": 0.0935}, "4": {"central_value": 1.2730},
           "6": {"central_value": 172.57}, "24": {"central_value": 80.3692}},
  "VCKMIN": {"1": {"central_value": 0.22501}, "2": {"central_value": 0.826},
             "3": {"central_value": 0.1591}, "4": {"central_value": 0.3523}},
  "UPMNSIN": {"1": {"central_value": 0.5836}, "2": {"central_value": 0.8587},
              "3": {"central_value": 0.1496}, "4": {"central_value": 3.40},
              "5": {"central_value": 0.0}, "6": {"central_value": 0.0}},
  "SCALE_NUIS": {"1": {"central_value": 0.0}, "2": {"central_value": 0.0}},
  "B_SCALE": {"1": {"central_value": 4.18}},
  "D_SCALE": {"1": {"central_value": 2.0}},
  "FMASS": {"511": {"central_value": 5.27966}, "521": {"central_value": 5.27934}},
  "FOBS_DEFAULT": {"1": {"central_value": 10.0}},
  "MGUSER": {"1": {"central_value": 1.0}, "2": {"central_value": 1.0}, "3": {"central_value": 1.0},
               "4": {"central_value": 1.0}, "5": {"central_value": 1.0}}
})";

// All entries start at 20.0 and the user file gives only entry 2 another value, 30.0, so entries 1
// and 3 show that defaults survive beside an override.
inline const char* kDefaultObservables = R"({
  "FOBS": {"DEFAULT": {"1": {"central_value": 20.0}, "2": {"central_value": 20.0}, "3": {"central_value": 20.0}}}
})";

// The user file repeats this pair with 0.75 and 0.125 in place of 0.5 and 0.25, so either number
// tells which source was used.
inline const char* kDefaultParamCorr = R"({"correlations": [
  {"block_1": "FMASS", "id_1": "511", "block_2": "FMASS", "id_2": "521",
   "stat_correlation": 0.5, "syst_correlation": 0.25}
]})";

// Each later file sets one entry fewer. Read in the order defaults, sm, flavor, decay, card A,
// entries 1 to 5 end as 1.0, 2.0, 3.0, 4.0 and 5.0; a changed order shows up as a wrong number.
inline const char* kUserSm = "MGUSER:\n  2:\n    central_value: 2.0\n  3:\n    central_value: 2.0\n"
                             "  4:\n    central_value: 2.0\n  5:\n    central_value: 2.0\n";
inline const char* kUserFlavor = "MGUSER:\n  3:\n    central_value: 3.0\n  4:\n    central_value: 3.0\n"
                                 "  5:\n    central_value: 3.0\n";
inline const char* kUserDecay = "MGUSER:\n  4:\n    central_value: 4.0\n  5:\n    central_value: 4.0\n";
inline const char* kUserObservables = "FOBS:\n  DEFAULT:\n    2:\n      central_value: 30.0\n";
inline const char* kUserParamCorr =
    "correlations:\n"
    "  - block_1: FMASS\n    id_1: 511\n    block_2: FMASS\n    id_2: 521\n"
    "    stat_correlation: 0.75\n    syst_correlation: 0.125\n"
    "  - block_1: SMINPUTS\n    id_1: 3\n    block_2: MASS\n    id_2: 4\n"
    "    stat_correlation: -0.5\n    syst_correlation: 0.0\n";

// Card A overrides entry 5 (set by every file before it) and adds 6; card B
// sets only 7.
inline const char* kCardA = "BLOCK MGUSER\n    5 5.0\n    6 6.0\n";
// Leaves entry 5 alone, so with this card in place of card A it keeps the 4.0 of the decay file.
inline const char* kCardB = "BLOCK MGUSER\n    7 7.0\n";

// A database over real loaders and small files in a temporary assets root.
// Each test starts from a bare process-wide instance.
class MemoryManagerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        MemoryManagerTestAccess::reset();
        assets.write("default/parameters.json", kDefaultParameters);
        assets.write("default/observables.json", kDefaultObservables);
        assets.write("default/parameters_corr.json", kDefaultParamCorr);
        assets.write("default/observables_corr.json", R"({"correlations": {}})");
        assets.write("input_files/parameters/sm.yaml", kUserSm);
        assets.write("input_files/parameters/flavor.yaml", kUserFlavor);
        assets.write("input_files/parameters/decay.yaml", kUserDecay);
        assets.write("input_files/parameters/correlations.yaml", kUserParamCorr);
        assets.write("input_files/observables/observables.yaml", kUserObservables);
        // A key without a value is null in YAML: the file exists but lists no correlations.
        assets.write("input_files/observables/correlations.yaml", "correlations:\n");
        assets.write("cards/a.slha", kCardA);
        assets.write("cards/b.slha", kCardB);
        spectrum = std::make_shared<RecordingSpectrumCalculator>();
        // Entry 8 occurs in no other file here, so finding it shows that the calculated card was
        // read.
        spectrum->result_card = assets.write("computed.slha", "BLOCK MGUSER\n    8 8.0\n");
    }
    // Runs before the members are destroyed, so the instance is reset while its files still exist.
    void TearDown() override { MemoryManagerTestAccess::reset(); }

    std::shared_ptr<IPathsProvider> paths() const {
        return std::make_shared<OverridePathsProvider>(std::map<APIPath, std::filesystem::path>{
            {APIPath::ASSETS_ROOT, assets.root}, {APIPath::SPECTRUM_DIR, assets.root / "spectra"}});
    }

    // The same loader object fills the first and the last port. Without a spectrum calculator a
    // null pointer is passed, for tests of a database that has none.
    MemoryManager* create(bool with_spectrum = true) {
        auto loader = std::make_shared<ParamBlockLoader>();
        return MemoryManager::Create(loader, std::make_shared<CorrelationLoader<ParamId>>(),
                                     std::make_shared<CorrelationLoader<ExperimentObs>>(),
                                     with_spectrum ? spectrum : nullptr, paths(), loader);
    }

    // The default card is named relative to the assets root, where SetUp writes it, not to the
    // working directory.
    MemoryManager* init(const std::string& card = "cards/a.slha", TolvarinConfig config = {}) {
        MemoryManager* memory = create();
        memory->init(card, std::move(config));
        return memory;
    }

    static double value_in(const std::shared_ptr<BlockAccessor>& blocks, const char* block, const LhaID& id) {
        // Stored values are complex; the fixture's inputs are real, so the real part is the whole
        // value.
        return blocks->getValue(BlockName(block), id).real();
    }
    static double value(const char* block, const LhaID& id) {
        return value_in(MemoryManager::GetInstance()->get_input_cache(), block, id);
    }
    // Asks for presence without fetching a value, for checking that an entry is absent.
    static bool has(const char* block, const LhaID& id) {
        return MemoryManager::GetInstance()->get_input_cache()->has_param(BlockName(block), id);
    }

    TemporaryAssetsRoot assets;
    std::shared_ptr<RecordingSpectrumCalculator> spectrum;
};
