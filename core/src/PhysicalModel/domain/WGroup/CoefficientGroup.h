#pragma once

#include "Common/Mapper/ContributionType.h"
#include "Common/Mapper/QCDOrder.h"
#include "Common/Mapper/SymbolId.h"
#include "Common/Mapper/WilsonBasis.h"
#include "Common/Mapper/ParameterType.h"
#include "Math/domain/linalg/scalar.h"
#include "PhysicalModel/domain/CoefficientGroupSources.h"
#include "PhysicalModel/domain/WilsonCoefficient.h"
#include "PhysicalModel/domain/WilsonGroupAdapterConfig.h"

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

// A named set of Wilson coefficients matched at the matching scale and run to
// the hadronic scale together: member name -> coefficient, in byte order of
// the names. It stamps its storage block and contribution on its members,
// registers every member's value at every order as a dependent WILSON
// parameter of its matching block, and reads matched and run values back.
//
// Always owned by a shared pointer: the formulas that `init` registers hold
// the group, so it lives as long as the database can evaluate them, and they
// look their member up by name at each evaluation.
class CoefficientGroup : public std::map<std::string, std::shared_ptr<WilsonCoefficient>>,
                         public std::enable_shared_from_this<CoefficientGroup> {
public:
    using RunningSources = std::map<WilsonBasis, std::map<QCDOrder, CoefficientGroupSources>>;

    explicit CoefficientGroup(WilsonGroupAdapterConfig config) : config(std::move(config)) {}
    // Each member is a clone of the other's (an empty entry stays empty); the
    // services are shared. Claims and registers nothing.
    CoefficientGroup(const CoefficientGroup& other);
    CoefficientGroup& operator=(const CoefficientGroup&) = delete;
    virtual ~CoefficientGroup() = default;

    // The group of this group's Standard-Model contribution; the base has none.
    virtual std::shared_ptr<CoefficientGroup> get_sm_group();
    virtual std::shared_ptr<CoefficientGroup> clone() const = 0;

    void set_matching_storage_block(std::string block) { matching_storage_block = std::move(block); }
    QCDOrder get_order() const { return order; }

    // Marks every member owned and gives it the group's storage block and
    // contribution.
    void claim_coefficients();
    // Claims the members and composes, for every order from LO up to `order`
    // and every member, the member's value as a dependent parameter (block:
    // the storage block, key: the member's key of that order). Repeatable;
    // entries of orders above `order` registered earlier stay.
    void init(QCDOrder order);

    // Matched and run values of a member (exact, case-sensitive name); zero
    // when the database does not hold the entry.
    scalar_t get_matching_coefficient(const std::string& member, const std::string& order,
                                      ContributionType contribution) const;
    scalar_t get_running_coefficient(const std::string& member, const std::string& order,
                                     ContributionType contribution, WilsonBasis basis) const;

    // Appends the identifier unless an equal one (any letter case) is there.
    void add_member_id(const SymbolId<WCoefTag>& id);
    // The blocks read by the running function of (basis, order); a pair the
    // group lacks is created empty.
    std::unordered_map<ParameterType, std::vector<std::string>> get_sources(QCDOrder order, WilsonBasis basis);

    ContributionType contribution_type = ContributionType::SM;
    QCDOrder order = QCDOrder::LO;
    std::string name;
    std::string matching_storage_block;
    std::vector<SymbolId<WCoefTag>> member_ids;
    RunningSources running_sources;
    WilsonGroupAdapterConfig config;

private:
    const WilsonCoefficient& member(const std::string& member_name) const;
};

// Seven lines per member: a header, then matched and run TOTAL values (the
// standard basis) at LO, NLO and NNLO.
std::ostream& operator<<(std::ostream& out, const CoefficientGroup& group);
std::ostream& operator<<(std::ostream& out, std::shared_ptr<CoefficientGroup>& group);
