#pragma once

#include "BusinessLogic/domain/BuiltinDecayTable.h"
#include "BusinessLogic/domain/FacadeGuard.h"
#include "BusinessLogic/domain/LambdaDecay.h"
#include "BusinessLogic/domain/ObsManager.h"
#include "BusinessLogic/domain/ObservablePortsConfig.h"
#include "Common/LhaID.h"
#include "Common/Mapper/BinnedObservableId.h"
#include "Common/Mapper/Decays.h"
#include "Common/Mapper/ExperimentObs.h"
#include "Common/Mapper/Observables.h"
#include "Common/Mapper/ParameterType.h"
#include "Common/Mapper/QCDOrder.h"
#include "Common/Mapper/UncertaintyType.h"
#include "Common/ParamId.h"
#include "Math/domain/linalg/scalar.h"
#include "PhysicalModel/domain/CustomWilsonGroupConfig.h"
#include "PhysicalModel/domain/WilsonMatchingPatch.h"

#include <any>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

// The one entry point of the observables: selects them by enumerator, name
// or q² bin at a QCD order, computes one, one bin or the whole selection,
// reads measured values, declares parameter dependences, configures decays,
// adds decays defined by callbacks and makes an independent copy of itself
// for each Monte Carlo worker.
//
// Used by one thread at a time, except clone_for_worker, which every worker
// calls at once, each with its own parameter runtime context: it only reads
// this facade and writes no process-wide registry. A call that changes the
// facade or computes with it while another such call runs (a callback of a
// decay defined by callables calling back, or another thread) is refused
// with std::runtime_error ("the facade is computing").
class ObservableInterface {
public:
    // What a facade is made of: the seven ports, made anew for every facade
    // and every worker copy, and the built-in decays its manager registers.
    struct Assembly {
        std::function<ObservablePortsConfig()> make_ports;
        std::vector<BuiltinDecayRow> builtin_decays;
    };

    // The library's ports over the present parameter database and the
    // built-in decays. Reads the matching and hadronic scales (WILSON
    // EW_SCALE 1 and B_SCALE 1) strictly, and builds its Wilson builder at
    // them, so the scale entries keep their values.
    ObservableInterface();
    explicit ObservableInterface(std::shared_ptr<const Assembly> assembly);
    static std::shared_ptr<const Assembly> default_assembly();

    // --- selection
    ObservableInterface& add_observable(Observables observable, QCDOrder order, bool add_dependencies);
    ObservableInterface& add_observable(SymbolId<ObservableTag> id, QCDOrder order, bool add_dependencies);
    ObservableInterface& add_observable(const BinnedObservableId& binned, QCDOrder order, bool add_dependencies);
    void add_observables(const std::map<Observables, QCDOrder>& observables, bool add_dependencies);
    void add_observables(const std::map<SymbolId<ObservableTag>, QCDOrder>& observables, bool add_dependencies);
    // Every observable of the decay; those in q² bins take `bin` (GeV²).
    void add_observables(Decays decay, QCDOrder order, bool add_dependencies, std::pair<double, double> bin);
    void add_observables(SymbolId<DecayTag> decay, QCDOrder order, bool add_dependencies,
                         std::pair<double, double> bin);
    void remove_observable(Observables observable);
    void remove_observable(SymbolId<ObservableTag> id);
    void remove_observables(const std::unordered_set<Observables>& observables);
    void remove_observables(Decays decay);
    bool is_observable_binned(Observables observable) const;
    bool is_observable_binned(SymbolId<ObservableTag> id) const;
    bool is_decay_binned(Decays decay) const;
    bool is_decay_binned(SymbolId<DecayTag> decay) const;
    std::vector<BinnedObservableId> get_current_observables();

    // --- evaluation
    std::vector<ObservableValue> compute_observable(Observables observable) const;
    std::vector<ObservableValue> compute_observable(SymbolId<ObservableTag> id) const;
    ObservableValue compute_observable(const BinnedObservableId& binned) const;
    std::map<SymbolId<ObservableTag>, std::vector<ObservableValue>> compute_all();
    void enable_obs();
    void reload_params();

    // --- dependences
    std::unordered_set<ParamId> get_all_ops_deps(SymbolId<ObservableTag> id);
    std::unordered_set<ParamId> get_all_ops_deps(Observables observable);
    void add_observable_parameter(Observables observable, ParamId parameter);
    void add_observable_parameter(SymbolId<ObservableTag> id, ParamId parameter);
    void add_observable_parameters(Observables observable, std::unordered_set<ParamId> parameters);
    void add_observable_parameters(SymbolId<ObservableTag> id, std::unordered_set<ParamId> parameters);

    // --- measured values ("FOBS_" + experiment; "DEFAULT" and the bin (0, 0)
    // when the form names none)
    scalar_t get_exp_value(Observables observable);
    scalar_t get_exp_value(SymbolId<ObservableTag> id);
    scalar_t get_exp_value(const BinnedObservableId& binned);
    scalar_t get_exp_value(const ExperimentObs& measurement);
    scalar_t get_exp_uncertainty(Observables observable, UncertaintyType type);
    scalar_t get_exp_uncertainty(SymbolId<ObservableTag> id, UncertaintyType type);
    scalar_t get_exp_uncertainty(const BinnedObservableId& binned, UncertaintyType type);
    scalar_t get_exp_uncertainty(const ExperimentObs& measurement, UncertaintyType type);

    // --- database entries of the calling thread
    void set_param(const std::string& block, LhaID code, double value, ParameterType type);
    // The same with a complex value: a Wilson coefficient of FWCOEF keeps
    // its imaginary part (complex new physics), where the real overload
    // writes value + 0i.
    void set_param(const std::string& block, LhaID code, scalar_t value, ParameterType type);
    double get_param(const std::string& block, LhaID code, ParameterType type);

    // --- threads and configurations
    void set_decay_threads(Decays decay, std::size_t n_threads);
    void set_bkstarll_threads(std::size_t n_threads);
    void set_bkll_threads(std::size_t n_threads);
    void set_bsphi_threads(std::size_t n_threads);
    void set_lblll_threads(std::size_t n_threads);
    void set_all_decay_threads(std::size_t n_threads);
    std::unordered_map<SymbolId<DecayTag>, std::size_t> snapshot_decay_threads() const;
    void restore_decay_threads(const std::unordered_map<SymbolId<DecayTag>, std::size_t>& snapshot);
    void set_decay_config(Decays decay, std::any config);

    // --- decays and Wilson coefficients of the script's own
    void add_custom_decay(SymbolId<DecayTag> id, std::shared_ptr<DecayParent> decay);
    ObservableInterface& add_matching_patch(const WilsonMatchingPatch& patch);
    ObservableInterface& addMatchingPatch(const WilsonMatchingPatch& patch);
    ObservableInterface& add_lambda_decay(LambdaDecayConfig config, bool add_observables);

    // The manager's copy of the port record.
    ObservablePortsConfig& get_ports();
    const std::shared_ptr<ObservablePortsConfig>& get_own_ports() const { return ports; }
    const std::shared_ptr<ObsManager>& get_manager() const { return manager; }

    // A new facade with new ports and decays that computes what this one
    // computes: the same scales of the built-in decays, matching patches and
    // custom groups in their order, decays defined by callbacks, decay
    // configurations (thread counts excepted) and selection.
    std::shared_ptr<ObservableInterface> clone_for_worker() const;

private:
    // A copy for a worker gives its built-in decays the scales of its source's:
    // the scale entries of the database move with every Wilson build.
    ObservableInterface(std::shared_ptr<const Assembly> assembly, std::optional<ObsManager::Scales> scales);

    // A step that changed the Wilson builder, replayed in order by a copy.
    using BuilderAddition = std::variant<WilsonMatchingPatch, CustomWilsonGroupConfig>;

    void install_custom_group(const CustomWilsonGroupConfig& group);
    void install_lambda_decay(const LambdaDecayConfig& config);
    // The facade's Wilson groups are composed into the parameters of the
    // runtime context installed when they were first built: computing on
    // another one fails, saying how to get a facade for it.
    void check_runtime_context() const;

    std::shared_ptr<ObsManager> manager;
    std::shared_ptr<ObservablePortsConfig> ports;
    std::shared_ptr<const Assembly> assembly;
    // Written by this facade's thread only; read by workers while they clone.
    std::vector<BuilderAddition> builder_additions;
    std::vector<LambdaDecayConfig> lambda_decays;
    mutable FacadeGuard guard;
    // The runtime context of the first build (null: the shared database);
    // empty before it.
    mutable std::optional<const void*> built_on_context;
};
