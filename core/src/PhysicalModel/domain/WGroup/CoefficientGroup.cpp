/*
 * Connects a set of coefficients to the parameter database. `init` registers one dependent
 * parameter per member and order, and each evaluation calls back into the group to find the
 * member's function. The storage block and contribution must be set on the group before `init`,
 * which stamps them on the members before asking them for blocks, keys and sources. Matched values
 * are read back through the member, run values from the hadronic block named after the group and
 * basis.
 */
#include "PhysicalModel/domain/WGroup/CoefficientGroup.h"

#include "Common/BlockName.h"
#include "Common/Logger.h"
#include "Common/Mapper/GroupMapper.h"
#include "PhysicalModel/domain/QCDOrderName.h"
#include "Core/domain/DependentParameter.h"
#include "PhysicalModel/domain/WilsonPorts.h"

#include <optional>
#include <stdexcept>
#include <string>

// The map base starts empty because copying it would share the coefficient objects, and a change
// to one group's members would show in the other. The copy has no owner yet: it needs a shared
// pointer of its own before `init` can be called on it.
CoefficientGroup::CoefficientGroup(const CoefficientGroup& other)
    : std::map<std::string, std::shared_ptr<WilsonCoefficient>>(),
      std::enable_shared_from_this<CoefficientGroup>(),
      contribution_type(other.contribution_type),
      order(other.order),
      name(other.name),
      matching_storage_block(other.matching_storage_block),
      member_ids(other.member_ids),
      running_sources(other.running_sources),
      config(other.config) {
    for (const auto& [member_name, coefficient] : other) {
        emplace(member_name, coefficient ? coefficient->clone() : nullptr);
    }
}

std::shared_ptr<CoefficientGroup> CoefficientGroup::get_sm_group() {
    TOLVARIN_FAIL(std::logic_error, "LogicError", "cannot get_sm_group for virtual group");
}

// Overwrites whatever the members held. A member added later, or a new block or contribution set
// on the group, takes effect only at the next call.
void CoefficientGroup::claim_coefficients() {
    for (auto& [member_name, coefficient] : *this) {
        if (!coefficient) {
            continue;
        }
        coefficient->set_owned(true);
        coefficient->set_storage_block(matching_storage_block);
        coefficient->set_contribution_type(contribution_type);
    }
}

void CoefficientGroup::init(QCDOrder new_order) {
    claim_coefficients();
    // Locking the weak pointer gives null for a group without an owner, such as one on the stack
    // or still under construction, so the error can name the group.
    const std::shared_ptr<const CoefficientGroup> self = weak_from_this().lock();
    if (!self) {
        throw std::logic_error("CoefficientGroup '" + name +
                               "' must be owned by a shared pointer before it registers its values");
    }
    // The members share a storage block as a rule: its name is made once
    // while the text stays the same.
    std::optional<BlockName> storage;
    std::string storage_text;
    for (QCDOrder i : {QCDOrder::LO, QCDOrder::NLO, QCDOrder::NNLO}) {
        // Relies on the numeric values rising from LO to NNLO: with `new_order` NLO the loop
        // registers LO and NLO, then stops.
        if (static_cast<int>(i) > static_cast<int>(new_order)) {
            break;
        }
        for (auto& [member_name, coefficient] : *this) {
            if (!coefficient) {
                continue;
            }
            const std::string& text = coefficient->get_storage_block();
            // The first test is needed for a block name that is empty: it would equal the initial
            // `storage_text` and leave `storage` unset when dereferenced below.
            if (!storage || text != storage_text) {
                storage.emplace(text);
                storage_text = text;
            }
            const ParamId entry(*storage, coefficient->get_lhaid(i));
            // The group, not the member object, is held: a coefficient put
            // under the member's name later is the one evaluated.
            auto formula = [self, member_name = member_name, i](const ParamSrc& src,
                                                                 std::shared_ptr<DependentParameter> p) {
                // Stays zero when the member has been removed, is empty or has no function at this
                // order, so the parameter still receives a value.
                scalar_t value(0.0, 0.0);
                auto it = self->find(member_name);
                if (it != self->end() && it->second) {
                    if (auto compute = it->second->get_func(i)) {
                        value = compute(src);
                    }
                }
                p->set_expected(value);
            };
            // The sources are those the member declares now, while its function is looked up at
            // evaluation. A replacement that reads other blocks has them declared only by another
            // `init`.
            config.composer->compose_parameter(entry, coefficient->get_sources(i), formula);
        }
    }
    // Set last, so `order` keeps its old value if a registration throws, though entries composed
    // before that remain.
    order = new_order;
}

// An absent name and an empty entry give the same error. The reference holds only while the entry
// keeps its coefficient.
const WilsonCoefficient& CoefficientGroup::member(const std::string& member_name) const {
    auto it = find(member_name);
    if (it == end() || !it->second) {
        throw std::out_of_range("Coefficient '" + member_name + "' not found in group '" + name + "'");
    }
    return *it->second;
}

scalar_t CoefficientGroup::get_matching_coefficient(const std::string& member_name, const std::string& order_name,
                                                    ContributionType contribution) const {
    return member(member_name).get_matching_value(order_name, contribution, config.wilson_params);
}

scalar_t CoefficientGroup::get_running_coefficient(const std::string& member_name, const std::string& order_name,
                                                   ContributionType contribution, WilsonBasis basis) const {
    const WilsonCoefficient& coefficient = member(member_name);
    // Order and contribution select the key, the basis selects the block. An unknown member has
    // already thrown here, whereas an entry the database lacks reads as zero.
    const LhaID key = coefficient.id(qcd_order_named(order_name), contribution);
    const std::string block = GroupMapper::str_impl(name, ScaleType::HADRONIC, basis);
    return config.wilson_params->find(block, key).value_or(scalar_t(0.0, 0.0));
}

// Keeps the order of insertion; a repeated identifier leaves the first one in place.
void CoefficientGroup::add_member_id(const SymbolId<WCoefTag>& id) {
    for (const SymbolId<WCoefTag>& held : member_ids) {
        if (held == id) {
            return;
        }
    }
    member_ids.push_back(id);
}

std::unordered_map<ParameterType, std::vector<std::string>> CoefficientGroup::get_sources(QCDOrder at,
                                                                                         WilsonBasis basis) {
    // The lookup inserts what it does not find, so the presence of an order in `running_sources`
    // does not show that it was defined. The caller gets a copy of the block lists.
    return running_sources[basis][at].blocks;
}

std::ostream& operator<<(std::ostream& out, const CoefficientGroup& group) {
    for (const auto& [member_name, coefficient] : group) {
        if (!coefficient) {
            continue;
        }
        out << member_name << " --------------------------------" << std::endl;
        // All three orders are printed whatever order `init` was given; those the database does
        // not hold show as zero.
        for (const char* order : {"LO", "NLO", "NNLO"}) {
            const std::complex<double> matched =
                group.get_matching_coefficient(member_name, order, ContributionType::TOTAL);
            const std::complex<double> run =
                group.get_running_coefficient(member_name, order, ContributionType::TOTAL, WilsonBasis::STANDARD);
            out << order << " at mu_W: " << matched << std::endl;
            out << order << " at mu_h: " << run << std::endl;
        }
    }
    return out;
}

// Without this overload the standard library would print the pointer's address. It binds only to a
// non-const named pointer, which must not be null.
std::ostream& operator<<(std::ostream& out, std::shared_ptr<CoefficientGroup>& group) { return out << *group; }
