#pragma once

#include "Common/Mapper/ContributionType.h"
#include "Common/Mapper/Model.h"
#include "Common/Mapper/QCDOrder.h"
#include "Common/Mapper/SymbolId.h"
#include "Common/Mapper/WilsonBasis.h"
#include "Common/Mapper/ParameterType.h"
#include "Math/domain/linalg/scalar.h"
#include "PhysicalModel/domain/WilsonMatchingPatch.h"
#include "PhysicalModel/domain/WilsonPortsConfig.h"
#include "PhysicalModel/domain/WilsonRunReadKeys.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class CoefficientGroup;

// Owns the coefficient groups of one Wilson build and the ports through
// which their values reach the parameter database. It computes nothing
// itself: every matched value is a dependent WILSON parameter and every run
// value a dependent WILSON block, composed through the ports' composer and
// evaluated by the database at their next read, so they follow every change
// of scale or input.
//
// Matched values: the group's matching block (group + "_EW_SCALE"), keys
// {FLHA code 1, FLHA code 2, order - 1, contribution} with SM 0, BSM 1,
// TOTAL 2. Run values: group + "_B_SCALE_" + basis, same keys.
//
// A read of a group the manager holds whose matching or run block (or the
// block of strong couplings a summed read needs) is gone from the database
// fails, naming the block; an entry missing from a block that is there
// reads as zero.
//
// No lock of its own: the builder and the provider hold the Wilson blocks'
// lock around its use.
class CoefficientManager {
public:
    using Groups = std::map<std::string, std::shared_ptr<CoefficientGroup>>;
    using Helpers = std::map<Model, std::shared_ptr<IWilsonParameterHelper>>;
    using BlockSources = std::unordered_map<ParameterType, std::vector<std::string>>;

    // Has every helper create its input blocks for every group, registers the
    // groups, writes the two scales and matches and runs every group, in
    // ascending name order. A failure propagates; the half-built manager is
    // released and removes what it composed. `group_orders` gives a group
    // named there its own order in place of `order`, and runs each of its
    // bases at most at the highest order that basis runs at.
    static std::shared_ptr<CoefficientManager> Builder(Groups groups, double matching_scale, double hadronic_scale,
                                                       std::string order, WilsonPortsConfig ports_config,
                                                       Helpers helpers,
                                                       const std::map<std::string, std::string>& group_orders = {});

    explicit CoefficientManager(WilsonPortsConfig ports_config);
    CoefficientManager(const CoefficientManager&) = delete;
    CoefficientManager& operator=(const CoefficientManager&) = delete;
    // Removes what the build composed. Never throws: a failing removal is
    // logged and the other blocks are removed all the same.
    ~CoefficientManager();

    // Matching at the matching scale.
    void init_group_matching(const std::string& group, const std::string& order);
    void init_specific_order_group_matching(const std::string& group, const std::string& order);
    void ensure_sm_model_triplet_in_matching(const std::string& group, QCDOrder order);
    void ensure_matching_triplet_zeroed(const std::string& group, QCDOrder order);

    // Composition of the triplets from the Standard-Model twin, from FWCOEF
    // and from each other.
    void ensure_sm_intermediate_and_copy_to_final(const std::string& group, QCDOrder order,
                                                  WilsonPortsConfig& ports_config);
    void compose_from_fwcoef(const std::string& group, QCDOrder order, WilsonPortsConfig& ports_config);
    void compose_missing_from_calculation(const std::string& group, QCDOrder order, WilsonPortsConfig& ports_config);

    // Running to the hadronic scale.
    void init_group_hadronic_all_bases(const std::string& group, const std::string& order);
    // As init_group_hadronic_all_bases, but each basis runs at most at the
    // highest order it has a running function for, so that a group built at
    // NNLO whose traditional basis stops at NLO reads in both bases.
    void init_group_hadronic_bases_at_most(const std::string& group, const std::string& order);
    void init_group_hadronic(const std::string& group, const std::string& order, WilsonBasis basis);
    void fill_sources_for_group(const std::string& group, const std::string& order, BlockSources& sources,
                                WilsonBasis basis);
    void fill_matching_groups(const std::string& group, const std::string& order);

    // Matching patches.
    void add_matching_patch(const WilsonMatchingPatch& patch);
    void add_matching_patches(const std::vector<WilsonMatchingPatch>& patches);
    void apply_matching_patches(const std::string& group, QCDOrder order);
    bool apply_matching_patch_to_group(const std::string& group, const WilsonMatchingPatch& patch,
                                       unsigned long index, QCDOrder order);

    // Registration and queries.
    // A new group object under a known name also receives the stored patches
    // again: the name's record of applied patches is forgotten.
    void registerCoefficientGroup(const std::string& name, std::shared_ptr<CoefficientGroup> group);
    Groups getGroups() const { return groups; }
    // The group registered under `name` (which may be empty), or nothing
    // when no group is registered under it.
    std::optional<std::shared_ptr<CoefficientGroup>> registered_group(const std::string& name) const {
        const auto it = groups.find(name);
        if (it == groups.end()) {
            return std::nullopt;
        }
        return it->second;
    }
    std::shared_ptr<CoefficientGroup> getCoefficientGroup(const std::string& name) const;
    // Whether `group` is the object registered under `name`.
    bool holds_group(const std::string& name, const CoefficientGroup* group) const {
        const auto it = groups.find(name);
        return it != groups.end() && it->second.get() == group;
    }
    [[noreturn]] void throw_no_group_error(const std::string& name) const;
    std::unordered_set<WilsonBasis> getGroupBases(const SymbolId<WGroupTag>& group);
    // The orders at which the group is run to the hadronic scale in `basis`
    // (none when it has no running there).
    std::set<QCDOrder> getGroupRunOrders(const SymbolId<WGroupTag>& group, WilsonBasis basis);
    scalar_t getMatchingCoefficient(const std::string& group, const std::string& coefficient,
                                    const std::string& order, ContributionType contribution);
    scalar_t getRunCoefficient(const std::string& group, const std::string& coefficient, const std::string& order,
                               ContributionType contribution, WilsonBasis basis);
    // Sum over k = 1..order of (alpha_s / 4 pi)^(k - 1) C_k, alpha_s at the
    // matching scale (WPARAM_MATCH_SM 1) or at the hadronic scale
    // (WPARAM_RUN_SM 1).
    scalar_t getFullMatchingCoefficient(const std::string& group, const std::string& coefficient,
                                        const std::string& order, ContributionType contribution);
    scalar_t getFullRunCoefficient(const std::string& group, const std::string& coefficient,
                                   const std::string& order, ContributionType contribution, WilsonBasis basis);
    // The same for an order given as such, as a read by order name reads it:
    // the order's name is neither made nor read back.
    scalar_t getFullRunCoefficient(const std::string& group, const std::string& coefficient, QCDOrder order,
                                   ContributionType contribution, WilsonBasis basis);
    // getFullRunCoefficient of each member named, in that order: the group,
    // the coupling and the run block are looked for once for all of them.
    std::vector<scalar_t> getFullRunCoefficients(const std::string& group,
                                                 std::span<const std::string* const> coefficients,
                                                 const std::string& order, ContributionType contribution,
                                                 WilsonBasis basis);
    std::string getModel();
    void set_matching_scale(double scale);
    void set_hadronic_scale(double scale);
    void update(double matching_scale, double hadronic_scale);
    // Looks the group up and logs its values at INFO.
    void printGroupCoefficients(const std::string& name) const;

    const std::set<std::string>& get_applied_patch_keys() const { return applied_patch_keys; }
    const WilsonPortsConfig& get_ports_config() const { return ports_config; }

    // Takes the group out of the manager (a request that brought it in
    // failed); its blocks stay with the composer.
    void forget_coefficient_group(const std::string& name);

private:
    // Fails, naming the block and the group, when the database no longer
    // holds a block this manager composed for one of its groups.
    void require_block(const std::string& block, const std::string& group) const;
    void require_block(const PreparedBlockName& block, const std::string& group) const;
    void require_matching_block(const std::string& group, const CoefficientGroup& g,
                                const std::string& coefficient) const;
    void require_run_block(const std::string& group, const CoefficientGroup& g, WilsonBasis basis) const;
    // Fails (ValueError), naming the group, the basis and the bases it has,
    // when the group has no running in `basis`.
    static void require_basis(const std::string& group, const CoefficientGroup& g, WilsonBasis basis);
    // Fails (ValueError), naming the group, the order, the basis and the
    // orders it has there, when the group is not run in `basis` at `order`
    // (summed: at one of the orders from LO to `order`).
    static void require_order(const std::string& group, const CoefficientGroup& g, WilsonBasis basis, QCDOrder order,
                              bool summed);
    void init_group_hadronic_bases(const std::string& group, const std::string& order, bool at_most_own_order);
    // The prepared block and keys of an existing member, when they hold.
    std::optional<WilsonRunReadKeys::Read> run_read(const std::string& group, const CoefficientGroup& g,
                                                    const std::string& coefficient, WilsonBasis basis) const;
    // The run value of a member of the group registered under `group` (an
    // existing member, else the read fails as get_running_coefficient does).
    scalar_t run_value(const std::string& group, const CoefficientGroup& g, const std::string& coefficient,
                       QCDOrder order, ContributionType contribution, WilsonBasis basis) const;
    // Checks the group and the coupling of a summed run read: alpha_s / 4 pi
    // at the hadronic scale and the highest order summed.
    std::pair<double, int> full_run_start(const std::string& group, const std::string& order);
    // The same for the group found under `group` and the order's number.
    double full_run_coupling(const std::string& group, int highest) const;
    // One member's summed run value of the group `g` registered under
    // `group`, alpha_s / 4 pi being `a`; the run block is checked for at most
    // once while `run_block_found` is false.
    scalar_t full_run_value(const std::string& group, const CoefficientGroup& g, const std::string& coefficient,
                            double a, int highest, ContributionType contribution, WilsonBasis basis,
                            bool& run_block_found);

    Groups groups;
    // By registered name, made on the driving thread when a group is
    // registered and when its run blocks are composed; only read afterwards.
    std::map<std::string, WilsonRunReadKeys> run_read_keys;
    WilsonPortsConfig ports_config;
    // "<registered group name>|<patch index>" of every application made.
    std::set<std::string> applied_patch_keys;
};

// The third key part of an order: LO 0, NLO 1, NNLO 2. NONE fails (ValueError).
std::int64_t qcd_index(QCDOrder order);

// One order above LO of a group whose BSM values are zero and whose TOTAL
// values equal its SM values.
void compose_sm_only_triplet(std::string_view group, const std::vector<SymbolId<WCoefTag>>& members,
                             QCDOrder order, WilsonPortsConfig& ports_config);
