#pragma once

#include "Common/LhaID.h"
#include "Common/Mapper/ContributionType.h"
#include "Common/Mapper/QCDOrder.h"
#include "Common/ParamId.h"
#include "PhysicalModel/domain/MatchingInfo.h"
#include "PhysicalModel/domain/PreparedBlockName.h"
#include "PhysicalModel/domain/WilsonPortsFwd.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>

// A Wilson coefficient of the weak effective Hamiltonian: per QCD order the
// formula that matches it, the parameters that formula reads and the key
// under which the value is stored. It does not evaluate itself: the group
// that claims it turns every order into a dependent parameter of its
// matching block and reads the values back.
//
// Values are keyed {FLHA code 1, FLHA code 2, order - 1, contribution}; a
// name ending in "_THDM" or "_SUSY" is a beyond-SM contribution and takes the
// codes of the Standard-Model coefficient of the same base name.
class WilsonCoefficient {
public:
    using Compute = MatchingInfo::Compute;

    // Fails as the FLHA key lookup does when the base name has no key.
    WilsonCoefficient(const std::string& name, const std::string& storage_block);
    // Keys from the first two indices of `id`, which must have at least two
    // (std::invalid_argument otherwise); the name is the text of `id`.
    WilsonCoefficient(const LhaID& id, const std::string& storage_block, ContributionType type);
    WilsonCoefficient(const WilsonCoefficient& other) = default;
    WilsonCoefficient& operator=(const WilsonCoefficient&) = delete;
    virtual ~WilsonCoefficient() = default;

    virtual std::shared_ptr<WilsonCoefficient> clone() const = 0;
    // True for the coefficients whose values MARTY computes; MARTY-only
    // matching patches apply to these alone.
    virtual bool computed_by_marty() const { return false; }

    void set_owned(bool value) { owned = value; }
    void set_storage_block(std::string block) {
        storage_block = std::move(block);
        prepared_storage = PreparedBlockName(storage_block);
    }
    // The keys already held in `matching` keep the contribution they were made with.
    void set_contribution_type(ContributionType type) { contribution_type = type; }

    // Name, contribution and owned mark; the storage block and the formulas
    // are not compared.
    bool operator==(const WilsonCoefficient& other) const;

    const std::string& get_name() const { return name; }
    ContributionType get_contribution_type() const { return contribution_type; }
    bool is_owned() const { return owned; }
    const std::string& get_storage_block() const { return storage_block; }
    // The storage block's prepared name, null when a subclass has renamed the
    // block since it was prepared.
    const PreparedBlockName* prepared_storage_block() const {
        return prepared_storage.name == storage_block ? &prepared_storage : nullptr;
    }
    const std::map<QCDOrder, MatchingInfo>& get_matching() const { return matching; }

    // The name without one trailing "_THDM" or, failing that, "_SUSY".
    std::string get_base_name() const;
    // The FLHA code pair of the base name, as registered now.
    std::pair<int, int> flha_codes() const;
    // {codes, order - 1, contribution}: NONE gives -1 as third part.
    LhaID id(QCDOrder order, ContributionType contribution) const;
    // The key of an order under this coefficient's own contribution; every
    // order above NLO (and NONE) maps to the NNLO index 2.
    LhaID get_lhaid_from_name(QCDOrder order) const;

    // Copies of one order's data; an order without entry gets a default one.
    Compute get_func(QCDOrder order);
    LhaID get_lhaid(QCDOrder order);
    std::unordered_set<ParamId> get_sources(QCDOrder order);

    // Adds `fn` to the order's formula (never replaces it) and its sources to
    // the order's sources. An empty `fn` is an error and changes nothing.
    void add_matching_patch(QCDOrder order, std::unordered_set<ParamId> sources, Compute fn);

    // The stored value of one order and contribution in the storage block,
    // zero when the block does not hold it. The order is a name in any case.
    scalar_t get_matching_value(const std::string& order, ContributionType contribution,
                                const std::shared_ptr<WilsonParameterProxy>& proxy) const;
    // The same value for an order given as such; true when the read saw the
    // storage block stand at its end (false also when it could not tell).
    bool matching_value_at(QCDOrder order, ContributionType contribution, const WilsonParameterProxy& proxy,
                           scalar_t& out) const;
    // The values of the orders LO up to `highest` (at most NNLO) into `out`,
    // read in that order as matching_value_at() reads each; true as there
    // when the reads saw the storage block stand at their end.
    bool matching_values_up_to(QCDOrder highest, ContributionType contribution, const WilsonParameterProxy& proxy,
                               std::span<scalar_t> out) const;

protected:
    std::string name;
    ContributionType contribution_type = ContributionType::SM;
    bool owned = false;
    std::string storage_block;
    std::map<QCDOrder, MatchingInfo> matching;

private:
    // The storage block's name in its normal form, worked out when the name
    // is set: the matched values of a decay's load are read by it. Read only
    // while it is the name of storage_block.
    PreparedBlockName prepared_storage;
    // The FLHA code pair of the name, resolved when a coefficient made from
    // its name is constructed, with the name and the coefficient registry's
    // generation it was resolved under: every matched value read asks for
    // it. Read only while both still hold; never changed after construction,
    // so threads sharing the coefficient may read it at once.
    struct ResolvedCodes {
        std::string name;
        std::uint64_t generation = 0;
        std::pair<int, int> codes;
    };
    std::optional<ResolvedCodes> resolved_codes;
    // The keys of the matched orders under resolved_codes, per contribution
    // (SM, BSM, TOTAL) in runs a read hands to the proxy as they are: the
    // orders up to LO, up to NLO and up to NNLO, then NLO and NNLO alone.
    // A read is remembered by the place of its keys, so every read of the
    // same keys passes the same place, and reads of different lengths never
    // share one. Made with resolved_codes and read only while they hold.
    static constexpr std::size_t kKeyRuns = 8;
    std::array<std::array<LhaID, kKeyRuns>, 3> matched_keys;
    // The run of `count` keys from LO, or of `order` alone; empty when the
    // codes no longer hold or the order or contribution has no run.
    std::span<const LhaID> keys_up_to(int count, ContributionType contribution) const;
    std::span<const LhaID> key_of(QCDOrder order, ContributionType contribution) const;
    bool codes_hold() const;
    scalar_t matching_value(QCDOrder order, ContributionType contribution, const WilsonParameterProxy& proxy) const;
};
