#pragma once

#include "Common/Mapper/ContributionType.h"
#include "Common/Mapper/QCDOrder.h"
#include "Common/Mapper/SymbolId.h"
#include "Common/Mapper/WGroup.h"
#include "Common/Mapper/WilsonBasis.h"
#include "Common/Mapper/wcoef_ids.h"
#include "Math/domain/linalg/scalar.h"
#include "PhysicalModel/adapters/WilsonBuilder.h"
#include "PhysicalModel/domain/CustomWilsonGroupConfig.h"
#include "PhysicalModel/domain/WilsonBuildConfig.h"
#include "PhysicalModel/domain/WilsonMatchingPatch.h"

#include <map>
#include <memory>
#include <vector>

class WilsonProvider;

// The door through which a script reaches Wilson coefficients directly:
// build the groups of a request, add built-in and custom groups and matching
// patches, move the scales, and read one coefficient at one order, summed
// over the orders (Σ_k (α_s/4π)^(k−1) C_k), order by order, or every member
// of a built-in group, at the matching scale or run to the hadronic scale.
// Reads by identifiers reach custom groups too; reads by enumerators only the
// built-in ones. A read at an order above the one the group was built at
// fails (ValueError), naming the coefficient and both orders: the terms
// above it were never matched.
//
// Matching patches given before the first build wait for it. A second build
// starts afresh: the groups, patches and custom groups of the first are not
// carried over. A build that fails leaves the facade as it was.
//
// Facades share the blocks their builds compose by name: a facade that goes
// takes only the blocks no other facade holds, and one facade's requests
// and reads on any thread exclude another's writes (WilsonBlocksLock).
// After switch_lha or a reload its reads ask for a new build.
//
// The facade's own state takes no lock: one caller at a time.
class WilsonInterface {
public:
    using PerOrder = std::map<QCDOrder, scalar_t>;
    using PerCoefficient = std::map<WCoef, scalar_t>;

    WilsonInterface() = default;
    // In MARTY mode the builders get their MARTY proxy from the factory.
    explicit WilsonInterface(WilsonBuilder::MartyProxyFactory marty_proxy_factory)
        : marty_proxy_factory(std::move(marty_proxy_factory)) {}

    void build(WilsonBuildConfig config);
    void addWilsonGroup(WilsonBuildConfig config);
    WilsonInterface& addCustomWilsonGroup(const CustomWilsonGroupConfig& config);
    WilsonInterface& add_custom_group(const CustomWilsonGroupConfig& config) { return addCustomWilsonGroup(config); }
    WilsonInterface& addMatchingPatch(const WilsonMatchingPatch& patch);
    WilsonInterface& add_matching_patch(const WilsonMatchingPatch& patch) { return addMatchingPatch(patch); }
    WilsonInterface& addMatchingPatches(const std::vector<WilsonMatchingPatch>& patches);
    // Written into the database whether or not the facade is built. Checked
    // first: finite, above 0 and with the hadronic scale below the matching
    // one as the database holds the other (ValueError).
    void set_matching_scale(double value);
    void set_hadronic_scale(double value);
    // LO under the MARTY model (with a warning when `order` was higher),
    // `order` otherwise.
    QCDOrder ensure_mty_compat(QCDOrder order);

    scalar_t getMatchingCoefficient(SymbolId<WGroupTag> group, SymbolId<WCoefTag> coefficient, QCDOrder order,
                                    ContributionType contribution);
    scalar_t getMatchingCoefficient(WGroup group, WCoef coefficient, QCDOrder order, ContributionType contribution);
    scalar_t getFullMatchingCoefficient(SymbolId<WGroupTag> group, SymbolId<WCoefTag> coefficient, QCDOrder order,
                                        ContributionType contribution);
    scalar_t getFullMatchingCoefficient(WGroup group, WCoef coefficient, QCDOrder order,
                                        ContributionType contribution);
    scalar_t getRunCoefficient(SymbolId<WGroupTag> group, SymbolId<WCoefTag> coefficient, QCDOrder order,
                               ContributionType contribution, WilsonBasis basis);
    scalar_t getRunCoefficient(WGroup group, WCoef coefficient, QCDOrder order, ContributionType contribution,
                               WilsonBasis basis);
    scalar_t getFullRunCoefficient(SymbolId<WGroupTag> group, SymbolId<WCoefTag> coefficient, QCDOrder order,
                                   ContributionType contribution, WilsonBasis basis);
    scalar_t getFullRunCoefficient(WGroup group, WCoef coefficient, QCDOrder order, ContributionType contribution,
                                   WilsonBasis basis);
    PerOrder getSepOrderMatchingCoefficient(SymbolId<WGroupTag> group, SymbolId<WCoefTag> coefficient,
                                            ContributionType contribution);
    PerOrder getSepOrderMatchingCoefficient(WGroup group, WCoef coefficient, ContributionType contribution);
    PerOrder getSepOrderRunCoefficient(SymbolId<WGroupTag> group, SymbolId<WCoefTag> coefficient,
                                       ContributionType contribution, WilsonBasis basis);
    PerOrder getSepOrderRunCoefficient(WGroup group, WCoef coefficient, ContributionType contribution,
                                       WilsonBasis basis);
    PerCoefficient getAllMatchingCoefficients(WGroup group, QCDOrder order, ContributionType contribution);
    PerCoefficient getAllFullMatchingCoefficients(WGroup group, QCDOrder order, ContributionType contribution);
    PerCoefficient getAllRunCoefficients(WGroup group, QCDOrder order, ContributionType contribution,
                                         WilsonBasis basis);
    PerCoefficient getAllFullRunCoefficients(WGroup group, QCDOrder order, ContributionType contribution,
                                             WilsonBasis basis);

    // The short names of the reads.
    template <class... Args>
    scalar_t getM(Args&&... args) { return getMatchingCoefficient(std::forward<Args>(args)...); }
    template <class... Args>
    scalar_t getFM(Args&&... args) { return getFullMatchingCoefficient(std::forward<Args>(args)...); }
    template <class... Args>
    scalar_t getR(Args&&... args) { return getRunCoefficient(std::forward<Args>(args)...); }
    template <class... Args>
    scalar_t getFR(Args&&... args) { return getFullRunCoefficient(std::forward<Args>(args)...); }
    template <class... Args>
    PerOrder getSM(Args&&... args) { return getSepOrderMatchingCoefficient(std::forward<Args>(args)...); }
    template <class... Args>
    PerOrder getSR(Args&&... args) { return getSepOrderRunCoefficient(std::forward<Args>(args)...); }
    PerCoefficient getAM(WGroup group, QCDOrder order, ContributionType contribution) {
        return getAllMatchingCoefficients(group, order, contribution);
    }
    PerCoefficient getAFM(WGroup group, QCDOrder order, ContributionType contribution) {
        return getAllFullMatchingCoefficients(group, order, contribution);
    }
    PerCoefficient getAR(WGroup group, QCDOrder order, ContributionType contribution, WilsonBasis basis) {
        return getAllRunCoefficients(group, order, contribution, basis);
    }
    PerCoefficient getAFR(WGroup group, QCDOrder order, ContributionType contribution, WilsonBasis basis) {
        return getAllFullRunCoefficients(group, order, contribution, basis);
    }

    bool is_built() const { return built; }
    std::size_t pending_patch_count() const { return pending_patches.size(); }
    std::shared_ptr<WilsonBuilder> get_builder() const { return builder; }

private:
    // The value `read` gives for each member of the built-in group, in
    // member order.
    template <class Read>
    PerCoefficient every_member(WGroup group, Read read);
    scalar_t read(SymbolId<WGroupTag> group, SymbolId<WCoefTag> coefficient, QCDOrder order,
                  ContributionType contribution, ScaleType scale, bool summed, std::optional<WilsonBasis> basis);
    // Fails (ValueError), naming the coefficient, the group, the order asked
    // and the order built, when the group is built below `order`.
    void require_built_order(const SymbolId<WGroupTag>& group, const SymbolId<WCoefTag>& coefficient,
                             QCDOrder order) const;

    std::shared_ptr<WilsonBuilder> builder;
    std::shared_ptr<WilsonProvider> provider;
    std::vector<WilsonMatchingPatch> pending_patches;
    bool built = false;
    WilsonBuilder::MartyProxyFactory marty_proxy_factory;
};
