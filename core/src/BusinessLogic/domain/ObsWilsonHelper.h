#pragma once

#include "BusinessLogic/domain/IWilsonFreezer.h"
#include "Common/Mapper/QCDOrder.h"
#include "Common/Mapper/SymbolId.h"
#include "PhysicalModel/domain/WilsonBuildConfig.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class IObsWilsonBuilder;

// Which Wilson groups the observable side has built, with the scales and
// order each was built at, and whether each is frozen. One per facade, shared
// by all its decays: enabling a decay builds only its groups that are new or
// were built at another signature, reuses (and unfreezes) the others, and
// freezes every group the decay does not use.
//
// Owned by one facade and used from the thread that uses the facade.
class ObsWilsonHelper {
public:
    using GroupId = SymbolId<WGroupTag>;
    using Freezer = IWilsonFreezer<GroupId>;

    // Scales in GeV; two signatures are the same only when both scales are
    // exactly equal (a NaN scale equals nothing) and the orders are equal.
    struct Signature {
        double matching_scale = 0.0;
        double hadronic_scale = 0.0;
        QCDOrder order = QCDOrder::LO;

        friend bool operator==(const Signature& a, const Signature& b) {
            return a.matching_scale == b.matching_scale && a.hadronic_scale == b.hadronic_scale && a.order == b.order;
        }
        friend bool operator!=(const Signature& a, const Signature& b) { return !(a == b); }
    };

    struct GroupState {
        bool frozen = false;
        Signature signature;
    };

    // Freezes and unfreezes as the request demands, then asks the builder, in
    // one request, for the groups that need building. A group enters the
    // record only once the builder has returned: after a failed build the
    // next request asks for it again. A frozen group built again at another
    // signature is released first.
    //
    // The builder keeps one matching and one hadronic scale for all its
    // groups, and every build or custom group moves them. When the request
    // reuses groups while the builder may sit at other scales, a request
    // without groups puts the builder back at the request's scales, so the
    // reused groups are read at the scales they were recorded with.
    void build(WilsonBuildConfig config, std::shared_ptr<IObsWilsonBuilder>& builder,
               std::shared_ptr<Freezer> freezer);

    // Whether `build` would change anything for this request: one of its
    // groups is missing, frozen or recorded at another signature, or the
    // builder may sit at other scales. A decay enabled again skips `build`
    // when nothing changed, which keeps repeated computations cheap.
    bool needs_build(const WilsonBuildConfig& config) const;

    // Applies the freezing rules and records the request at once; returns the
    // groups that must be built.
    std::unordered_set<GroupId> update_state(const WilsonBuildConfig& config, std::shared_ptr<Freezer> freezer);

    // Every recorded group and every requested one, each once.
    std::unordered_set<GroupId> get_all_groups(const std::unordered_set<GroupId>& requested) const;

    // Records a group built elsewhere (a decay's own group added to the
    // builder), calling neither builder nor freezer. Adding it may have moved
    // the builder's scales, which are unknown afterwards.
    void mark_built(GroupId group, const WilsonBuildConfig& config, bool frozen);
    void mark_built(GroupId group, double matching_scale, double hadronic_scale, QCDOrder order, bool frozen);

    static Signature make_signature(const WilsonBuildConfig& config);

    // Forgets every group without calling the freezer.
    void clear();
    // The builder's scales were moved outside this record (the database's
    // scale entries put back): the next request puts them where it needs.
    void forget_builder_scales() { builder_scales.reset(); }

    const std::unordered_map<GroupId, GroupState>& get_states() const { return states; }

    // While held, a request leaves the groups it does not use as they are
    // instead of freezing them. A pass that computes decays which all sit at
    // the same scales holds it: each group is read right after its own
    // decay's request, and freezing and releasing every group once per decay
    // would cost more than the whole computation otherwise. Frozen or not, a
    // group reads the same numbers once its decay is enabled.
    class FreezingHeld {
    public:
        explicit FreezingHeld(ObsWilsonHelper& helper) : helper(helper), was(helper.freezing_held) {
            helper.freezing_held = true;
        }
        FreezingHeld(const FreezingHeld&) = delete;
        FreezingHeld& operator=(const FreezingHeld&) = delete;
        ~FreezingHeld() { helper.freezing_held = was; }

    private:
        ObsWilsonHelper& helper;
        bool was;
    };

private:
    // Freezes and unfreezes, returns the groups to build; records them only
    // when `record` is set.
    std::unordered_set<GroupId> apply_request(const WilsonBuildConfig& config, const std::shared_ptr<Freezer>& freezer,
                                              bool record);

    // What a request walks: every group get_all_groups lists, in its order,
    // with the group's record (null when none) and whether it is requested.
    // Every enable of a decay asks the same groups again; listing them anew
    // hashed each name three times and cost more than the rest of a request.
    // Kept per request while the record holds the same keys and the request
    // names the same groups, letter for letter, in the same order: then the
    // list made afresh would be this one.
    struct Visit {
        GroupId group;
        GroupState* state = nullptr;
        bool requested = false;
    };
    struct VisitOrder {
        std::uint64_t states_keys = 0;
        std::vector<std::string> requested;
        std::vector<Visit> visits;
    };
    // The walks of the requests seen, one per decay of a facade as a rule;
    // a copy of the helper starts without any (they point into the record).
    struct VisitOrders {
        VisitOrders() = default;
        VisitOrders(const VisitOrders&) {}
        VisitOrders& operator=(const VisitOrders&) {
            held.clear();
            return *this;
        }
        std::vector<VisitOrder> held;
    };
    const std::vector<Visit>& visits_for(const std::unordered_set<GroupId>& requested);
    // Called wherever `states` may gain or lose a key.
    void keys_may_move() { ++states_keys; }

    std::unordered_map<GroupId, GroupState> states;
    std::uint64_t states_keys = 0;
    VisitOrders visit_orders;
    // (matching, hadronic) in GeV of the builder's last request from this
    // record; empty when unknown.
    std::optional<std::pair<double, double>> builder_scales;
    bool freezing_held = false;
};
