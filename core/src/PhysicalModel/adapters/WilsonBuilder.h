#pragma once

#include "Common/Mapper/Model.h"
#include "DataBase/domain/InterpretedParam.h"
#include "PhysicalModel/domain/PreparedBlockName.h"
#include "PhysicalModel/domain/CoefficientManager.h"
#include "PhysicalModel/domain/CustomWilsonGroupConfig.h"
#include "PhysicalModel/domain/IMartyWilsonPathProxy.h"
#include "PhysicalModel/domain/IMartyWilsonProxy.h"
#include "PhysicalModel/domain/IWilsonBuilder.h"
#include "PhysicalModel/domain/WilsonBuildConfig.h"
#include "PhysicalModel/domain/WilsonGroupAdapterConfig.h"
#include "PhysicalModel/domain/WilsonMatchingPatch.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class Block;
class CoefficientRegistry;
class IWilsonParameterHelper;
class WilsonProvider;

// A new registry filled with the factories of the eleven built-in groups.
std::shared_ptr<CoefficientRegistry> make_coefficient_registry();

// A new port to a MARTY bridge of its own: the builder's proxy when no
// factory is set. Defined beside the bridge
// (ExternalIntegration/MartyInterface/adapters/MartyWilsonProxy.cpp), so that
// this layer names only the port and never the bridge.
std::shared_ptr<IMartyWilsonProxy<InterpretedParam>> make_marty_wilson_proxy();

// Turns a build request (groups, matching and hadronic scale, QCD order)
// into a coefficient manager whose groups are matched and run: it creates
// the per-model parameter helpers that compose the input blocks, the ports
// of the groups and of the manager, the factory registry and the groups.
// Later requests add built-in or run-time groups and matching patches to the
// same manager; providers read its values.
//
// A build is made aside and takes the builder's place only once it has
// succeeded: a failed build leaves the helpers, ports, path proxy and
// manager of the previous one, and puts back the blocks the failed attempt
// composed over theirs (reinstate). In MARTY mode (the model is MARTY) the
// MARTY packaged Standard-Model model is resolved and a MARTY proxy is made;
// otherwise neither is touched.
//
// Every request is checked whole before anything is written (groups known,
// order above NONE, scales finite and positive with the hadronic one below
// the matching one; std::invalid_argument "ValueError" naming the argument).
// A build without groups writes nothing, so only its groups are checked.
// A request that fails later puts the scales back, takes out the groups it
// brought in and composes the earlier build's blocks again. Building,
// adding and removing hold the Wilson blocks' lock exclusively.
//
// The scales of a request are written into the database's scale entries
// (WILSON EW_SCALE and B_SCALE), which the run values read; the builder does
// not keep them. Where the card gives no scales those entries are derived
// (M_W, the b pole mass), and a later write of SMINPUTS or MASS derives them
// again: a kept builder then reads at the derived scales until its scales
// are asked for again (add, or the interface's set_*_scale).
//
// The builder remembers the database generation it built in: after
// switch_lha or a reload has dropped the parameters its blocks lived in,
// extending it and reading through its providers fail until it is built
// again.
//
// One thread at a time; must be owned by a shared pointer for
// get_wilson_provider.
class WilsonBuilder : public IWilsonBuilder<WilsonBuildConfig, WilsonProvider>,
                      public std::enable_shared_from_this<WilsonBuilder> {
public:
    using MartyProxy = IMartyWilsonProxy<InterpretedParam>;
    // Makes the MARTY proxy of a build in MARTY mode; empty: a MartyWilsonProxy.
    using MartyProxyFactory = std::function<std::shared_ptr<MartyProxy>()>;

    // Builds at once; a failed build fails the construction.
    explicit WilsonBuilder(WilsonBuildConfig config, MartyProxyFactory marty_proxy_factory = {});
    // Wraps an existing manager: patches and providers work, `add` and
    // `add_custom_group` fail for want of group services.
    explicit WilsonBuilder(std::shared_ptr<CoefficientManager> manager);
    ~WilsonBuilder() override;

    void build(WilsonBuildConfig config) override;
    void add(WilsonBuildConfig config) override;
    void add_custom_group(const CustomWilsonGroupConfig& config);
    void add_matching_patch(const WilsonMatchingPatch& patch);
    void add_matching_patches(const std::vector<WilsonMatchingPatch>& patches);
    std::shared_ptr<WilsonProvider> get_wilson_provider() override;
    std::shared_ptr<CoefficientManager> get_coefficient_manager() const { return manager; }

    // The checks of a request, made before anything is written; the order
    // and scales only when the request writes the scales (a build without
    // groups does not).
    static void check_request(const WilsonBuildConfig& config, bool writes_scales);
    static void check_scales(double matching_scale, double hadronic_scale);
    // Also refuses an empty or blank name and the name of a built-in group
    // in any letter case.
    static void check_custom_group(const CustomWilsonGroupConfig& config);

    // Whether the database still holds the parameters this build composed
    // into; check_current fails with "Wilson coefficients must be built again
    // after switch_lha or init" when a built builder is not.
    bool is_current() const;
    void check_current() const;

    // The order the group registered under `name` was matched and run at in
    // this build (a built-in group capped at its running's highest order),
    // or nothing for a group it does not hold.
    std::optional<QCDOrder> built_order(const std::string& name) const;

    // Composes the input, matching and run blocks of the current build again
    // through its own composer: after another build of the same blocks failed
    // and took its blocks away. Never throws; a failure is logged at ERROR.
    void reinstate() noexcept;

private:
    struct Staged;
    // A group initialised in the current manager, so that reinstate can
    // compose it again.
    struct Initialised {
        std::string group;
        std::string order;
        bool with_helpers;
        // A built-in request: each basis runs at most at its own highest order.
        bool bases_at_most = true;
    };

    // The two scales as the database holds them, to be put back after a
    // failed request.
    struct Scales {
        std::optional<double> matching;
        std::optional<double> hadronic;

        static Scales now();
        void restore() const noexcept;
    };

    // What the composition of a group by `add` read besides the two scales,
    // and the blocks it left in the database. Its formulas read the scales
    // from their sources, so a request at other scales with the same answers
    // keeps them and only writes the scales.
    struct Composed {
        std::string order;
        Model model = Model::SM;
        bool marty_backend = false;
        bool sm_from_builtin = false;
        bool has_input = false;
        std::vector<LhaID> input_keys;
        std::size_t patches = 0;
        std::uint64_t coefficient_generation = 0;
        std::shared_ptr<CoefficientGroup> group;
        // Whether each block was there, and the block.
        std::vector<std::pair<bool, std::weak_ptr<Block>>> blocks;
        // The names of those blocks, prepared for look-ups, with what they
        // were made from: the group's matching storage block and bases, and
        // the group registry's generation.
        std::vector<PreparedBlockName> block_names;
        std::string names_storage_block;
        std::vector<WilsonBasis> names_bases;
        std::uint64_t names_registry = 0;
    };
    Composed composition_inputs(const std::string& order, Model model, bool marty_backend,
                                bool sm_from_builtin) const;
    // Whether the group's last composition still stands as `now` would make
    // it: the same answers, the same group object, and each of its blocks the
    // one it composed, neither frozen nor detached.
    bool composition_stands(const std::string& group, const Composed& now) const;
    void remember_composition(const std::string& group, Composed now);

    void commit(Staged staged);
    // Runs `step`, which adds the groups `names` to the current manager; when
    // it fails, the builder is put back as it was before.
    template <class Step>
    void extending(const std::vector<std::string>& names, Step step);
    std::shared_ptr<MartyProxy> make_marty_proxy() const;

    std::map<Model, std::shared_ptr<IWilsonParameterHelper>> helpers;
    std::shared_ptr<CoefficientManager> manager;
    std::shared_ptr<WilsonGroupAdapterConfig> group_adapters;
    std::shared_ptr<IMartyWilsonPathProxy> path_proxy;
    MartyProxyFactory marty_proxy_factory;
    std::vector<Initialised> initialised;
    std::map<std::string, Composed> composed;
    std::uint64_t built_generation = 0;
    // The groups built below the order asked for, said once each.
    std::set<std::string> capped_groups;

public:
    // A script asking for a group above the order its running reaches is
    // warned. The observable facade turns this off: each decay asks for all
    // its groups at the decay's own order by design, and the cap is expected.
    bool warn_order_caps = true;
};
