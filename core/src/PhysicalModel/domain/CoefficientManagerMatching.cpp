// Matching at the matching scale: the decision procedure and the composition
// of the matched-value triplets (SM, BSM, TOTAL) of a group.

#include "PhysicalModel/domain/CoefficientManager.h"

#include "Common/BlockName.h"
#include "Common/Logger.h"
#include "Common/Mapper/GroupMapper.h"
#include "PhysicalModel/domain/QCDOrderName.h"
#include "Common/Mapper/WCoefMapper.h"
#include "Core/domain/DependentParameter.h"
#include "PhysicalModel/domain/WGroup/CoefficientGroup.h"
#include "PhysicalModel/domain/WilsonBlockNames.h"
#include "PhysicalModel/domain/WilsonPorts.h"

#include <array>
#include <optional>
#include <unordered_set>
#include <utility>
#include <stdexcept>

namespace coefficient_manager_matching {

// Kept in ascending order: the loop that copies the twin's values stops at the first order above
// its limit, so an entry out of place would cut off the orders behind it.
constexpr std::array<QCDOrder, 3> kOrders{QCDOrder::LO, QCDOrder::NLO, QCDOrder::NNLO};

// Compares the enumerators as integers, so it holds only while they are numbered in ascending
// order; qcd_index relies on the same numbering, with LO as 1.
bool not_above(QCDOrder order, QCDOrder limit) { return static_cast<int>(order) <= static_cast<int>(limit); }

// The orders a request up to `limit` covers: LO alone for NONE and LO.
std::vector<QCDOrder> orders_up_to(QCDOrder limit) {
    // LO is put in before the limit is looked at, so NONE is not refused here. Callers that must
    // refuse it call qcd_index themselves.
    std::vector<QCDOrder> orders{QCDOrder::LO};
    if (limit == QCDOrder::NLO || limit == QCDOrder::NNLO) {
        orders.push_back(QCDOrder::NLO);
    }
    if (limit == QCDOrder::NNLO) {
        orders.push_back(QCDOrder::NNLO);
    }
    return orders;
}

ParamId entry(const std::string& block, const LhaID& key) { return ParamId(BlockName(block), key); }
// The same with the block's name made once for the entries of a loop: a
// group composes some two hundred matched entries, and making the name
// (alias set and hash) for each cost more than its identifier.
ParamId entry(const BlockName& block, const LhaID& key) { return ParamId(block, key); }

// Builds the key shared by the matching block, the twin's block and the input cards, which is why
// one key serves for all three. The last two parts of an NLO TOTAL entry are 1 and 2. Order NONE
// fails in qcd_index.
LhaID key_of(const SymbolId<WCoefTag>& member, QCDOrder order, ContributionType contribution) {
    const auto pair = WCoefMapper::flha_base(member);
    return LhaID{pair.first, pair.second, qcd_index(order), static_cast<std::int64_t>(contribution)};
}

// The four ways a matched value is composed from others.
void compose_zero(IBlockComposer& composer, const ParamId& target) {
    // The source set is empty because the value depends on no other parameter.
    composer.compose_parameter(target, {}, [](const ParamSrc&, std::shared_ptr<DependentParameter> p) {
        p->set_expected(scalar_t(0.0, 0.0));
    });
}

// Sources are looked up as the composer files them: WILSON where untyped.
ParamId as_wilson(ParamId id) {
    // Works on its own copy, so the caller's identifier stays untyped; an identifier that already
    // has a type keeps it.
    if (!id.parameter_type()) {
        id.set_parameter_type(ParameterType::WILSON);
    }
    return id;
}

void compose_copy(IBlockComposer& composer, const ParamId& target, const ParamId& a) {
    // The formula runs when the database next reads the target, after this call has returned, so
    // it captures the source identifier by value and never by reference.
    composer.compose_parameter(target, {a},
                               [a = as_wilson(a)](const ParamSrc& src, std::shared_ptr<DependentParameter> p) {
                                   p->set_expected(src.get_val(a));
                               });
}

void compose_sum(IBlockComposer& composer, const ParamId& target, const ParamId& a, const ParamId& b) {
    composer.compose_parameter(target, {a, b},
                               [a = as_wilson(a), b = as_wilson(b)](const ParamSrc& src,
                                                                     std::shared_ptr<DependentParameter> p) {
                                   p->set_expected(src.get_val(a) + src.get_val(b));
                               });
}

void compose_difference(IBlockComposer& composer, const ParamId& target, const ParamId& a, const ParamId& b) {
    // The order of the arguments matters: the value is a minus b. It yields BSM as TOTAL minus SM.
    composer.compose_parameter(target, {a, b},
                               [a = as_wilson(a), b = as_wilson(b)](const ParamSrc& src,
                                                                     std::shared_ptr<DependentParameter> p) {
                                   p->set_expected(src.get_val(a) - src.get_val(b));
                               });
}

// A coefficient as the input cards give it: the FWCOEF row is its real part
// and the IMFWCOEF row of the same key (codes, order, contribution) its
// imaginary part, so the value is FWCOEF + i IMFWCOEF; a row the card
// lacks counts 0. Given when either row is.
struct InputEntry {
    // An unset identifier means that the card has no such row, which differs from a row whose
    // value is zero: only a row that is there makes the entry count as given.
    std::optional<ParamId> re;
    std::optional<ParamId> im;
    bool given() const { return re.has_value() || im.has_value(); }
};

// Which rows exist is settled here, when the formulas are composed; their values are read later
// through the identifiers. A changed row value is thus followed, while a row that appears
// afterwards needs the group to be composed again.
InputEntry input_entry(const IParameterProxy<std::string, LhaID>& params, const LhaID& key) {
    InputEntry given;
    if (params.exist("FWCOEF", key)) {
        given.re = as_wilson(entry(FWCOEF, key));
    }
    if (params.exist("IMFWCOEF", key)) {
        given.im = as_wilson(entry(IMFWCOEF, key));
    }
    return given;
}

// A value composed as the sum of weighted terms: an input entry adds its
// FWCOEF value and i times its IMFWCOEF value, a matched value itself.
class InputSum {
public:
    // With sign -1, rows of 0.5 and 0.2 add -1 times 0.5 and -i times 0.2, that is -(0.5 + 0.2i).
    // An entry with neither row adds no term. Returning the object lets calls be chained.
    InputSum& add(const InputEntry& given, double sign) {
        if (given.re) {
            terms.emplace_back(*given.re, scalar_t(sign, 0.0));
        }
        if (given.im) {
            terms.emplace_back(*given.im, scalar_t(0.0, sign));
        }
        return *this;
    }
    // A matched value is already complex, so one term with a real weight covers both of its parts.
    InputSum& add(const ParamId& matched, double sign) {
        terms.emplace_back(as_wilson(matched), scalar_t(sign, 0.0));
        return *this;
    }
    void compose(IBlockComposer& composer, const ParamId& target) const {
        // The set only tells the composer what the target depends on. An identifier added twice is
        // one source here but still counts twice in the sum, which runs over the terms.
        std::unordered_set<ParamId> sources;
        for (const auto& term : terms) {
            sources.insert(term.first);
        }
        // The terms are copied into the formula because callers use a temporary InputSum, which is
        // gone by the time the database evaluates the target.
        composer.compose_parameter(target, sources,
                                   [terms = terms](const ParamSrc& src, std::shared_ptr<DependentParameter> p) {
                                       scalar_t value(0.0, 0.0);
                                       for (const auto& [id, weight] : terms) {
                                           value += weight * src.get_val(id);
                                       }
                                       p->set_expected(value);
                                   });
    }

private:
    std::vector<std::pair<ParamId, scalar_t>> terms;
};

// A card's row of an order above the one a group is built at is read by
// nothing of that build (the orders above are zero): say so, naming the row.
void warn_of_rows_above(const std::string& group, const std::vector<SymbolId<WCoefTag>>& members, QCDOrder order,
                        const IParameterProxy<std::string, LhaID>& params) {
    // Indexed by the integer value of the contribution, so the texts must stay in the order SM,
    // BSM, TOTAL.
    static const char* const kContribution[] = {"Standard-Model part", "new-physics part", "total"};
    for (QCDOrder o : kOrders) {
        // Only orders beyond the one built are searched: a build at LO looks for NLO and NNLO
        // rows, a build at NNLO for none.
        if (not_above(o, order)) {
            continue;
        }
        for (const SymbolId<WCoefTag>& member : members) {
            for (ContributionType c : {ContributionType::SM, ContributionType::BSM, ContributionType::TOTAL}) {
                const LhaID key = key_of(member, o, c);
                const InputEntry given = input_entry(params, key);
                if (!given.given()) {
                    continue;
                }
                const std::string blocks =
                    given.re && given.im ? "FWCOEF and IMFWCOEF" : given.re ? "FWCOEF" : "IMFWCOEF";
                TOLVARIN_LOG(WARN, "", "The row", key, "of", blocks, "(" + member.name, "at",
                             OrderMapper::str(o) + ",", std::string(kContribution[static_cast<int>(c)]) + ")",
                             "is not read: the group", group, "is built at", OrderMapper::str(order) + ",",
                             "and its coefficients of higher orders are zero.");
            }
        }
    }
}

// The name is made from the mapper's own name for the group. The functions that build final_block
// below use the same expression, and the two must agree, or parts of one triplet would land in
// different blocks.
std::string matching_block_of(const std::string& group) {
    return GroupMapper::str_impl(GroupMapper::id_of(group).name, ScaleType::MATCHING, WilsonBasis::STANDARD);
}

}  // namespace coefficient_manager_matching

std::int64_t qcd_index(QCDOrder order) {
    // Several functions here call this and drop the result, purely to make a request for NONE
    // fail.
    if (order == QCDOrder::NONE) {
        TOLVARIN_FAIL(std::invalid_argument, "ValueError", "Cannot handle QCDOrder::None as qcd index");
    }
    return static_cast<std::int64_t>(order) - 1;
}

void compose_sm_only_triplet(std::string_view group, const std::vector<SymbolId<WCoefTag>>& members, QCDOrder order,
                             WilsonPortsConfig& ports_config) {
    using namespace coefficient_manager_matching;
    // Leaves the SM entries alone: they must come from the twin, run at least to this order, since
    // TOTAL is a copy of them.
    const BlockName block(matching_block_of(std::string(group)));
    for (const SymbolId<WCoefTag>& member : members) {
        const ParamId sm = entry(block, key_of(member, order, ContributionType::SM));
        compose_zero(*ports_config.composer, entry(block, key_of(member, order, ContributionType::BSM)));
        compose_copy(*ports_config.composer, entry(block, key_of(member, order, ContributionType::TOTAL)),
                     sm);
    }
}

// The order named is the highest one matched, not the only one: the lower orders are matched along
// with it.
void CoefficientManager::init_group_matching(const std::string& group, const std::string& order) {
    init_specific_order_group_matching(group, order);
}

// Chooses one of three routes. With card input, the twin supplies SM and the cards the rest; in
// the Standard Model, the group's own matching supplies SM and BSM is zero; otherwise the group is
// matched, SM is copied from the twin, and the remaining part of each triplet is derived from the
// other two.
void CoefficientManager::init_specific_order_group_matching(const std::string& group, const std::string& order_name) {
    using namespace coefficient_manager_matching;
    if (groups.count(group) == 0) {
        throw_no_group_error(group);
    }
    const bool has_input = ports_config.has_wilson_input->get();
    const bool marty = ports_config.use_marty->get();
    // This port is optional and counts as false when it is not set; the ports read around it must
    // be set.
    const bool tol_sm = ports_config.sm_from_builtin ? ports_config.sm_from_builtin->get() : false;
    const Model model = ports_config.model->get();
    const QCDOrder order = qcd_order_named(order_name);

    const bool beyond_lo = order == QCDOrder::NLO || order == QCDOrder::NNLO;
    // The MARTY backend computes LO only.
    const QCDOrder calc_order = marty && beyond_lo ? QCDOrder::LO : order;
    // True when a twin can be built outside MARTY up to the requested order, so that SM values
    // exist above LO although the group itself is matched at LO only.
    const bool sm_beyond_lo = marty && tol_sm && beyond_lo && static_cast<bool>(ports_config.build_group);

    if (has_input) {
        // Nothing of the group's own matching runs, but its members must read
        // from the matching block that the input is composed into, not from
        // the block their factory gave them (the "_MATCH" blocks of the
        // name-only coefficients hold nothing).
        groups[group]->claim_coefficients();
        // The twin is matched before the cards are read, because an SM row of a card then replaces
        // the formula that the twin's matching composed for the same entry.
        ensure_sm_intermediate_and_copy_to_final(group, order, ports_config);
        compose_from_fwcoef(group, order, ports_config);
        return;
    }

    apply_matching_patches(group, calc_order);
    groups[group]->init(calc_order);

    // No twin is needed here, as the group's own values are the SM ones.
    if (model == Model::SM) {
        ensure_sm_model_triplet_in_matching(group, calc_order);
        // Called only for its failure on NONE; the index is not used.
        qcd_index(order);
        for (QCDOrder m : {QCDOrder::NLO, QCDOrder::NNLO}) {
            // Fills the gap between the order calculated and the order requested. With MARTY and a
            // request for NNLO these are NLO and NNLO; without MARTY the two orders are equal and
            // nothing is zeroed.
            if (static_cast<int>(m) > static_cast<int>(calc_order) && not_above(m, order)) {
                ensure_matching_triplet_zeroed(group, m);
            }
        }
        return;
    }

    // Receives the full requested order, not calc_order: the function decides itself how far the
    // twin can go. It must run before the compositions below, which read the SM entries it copies.
    ensure_sm_intermediate_and_copy_to_final(group, order, ports_config);
    // Here the group was matched at every order requested, so one call derives the missing part
    // for all of them.
    if (order == QCDOrder::LO || !marty) {
        compose_missing_from_calculation(group, order, ports_config);
        return;
    }
    // With MARTY above LO only the LO triplet has calculated values to derive from; the higher
    // orders are filled by the loop below.
    compose_missing_from_calculation(group, QCDOrder::LO, ports_config);
    for (QCDOrder higher : {QCDOrder::NLO, QCDOrder::NNLO}) {
        if (!not_above(higher, order)) {
            break;
        }
        // The twin has already put its SM values at this order into the matching block, so only
        // BSM and TOTAL are left. In the other case the twin stopped at LO and all three parts
        // become zero.
        if (sm_beyond_lo) {
            compose_sm_only_triplet(group, groups.at(group)->member_ids, higher, ports_config);
        } else {
            ensure_matching_triplet_zeroed(group, higher);
        }
    }
    if (!sm_beyond_lo) {
        if (!tol_sm) {
            TOLVARIN_LOG(WARN, "",
                         "(CoefficientManager) Marty backend does not support QCD orders beyond LO; higher orders are "
                         "zero-filled. Set hard_coded_lo=true (with build_group hook) to keep SM up to the requested "
                         "order.");
        } else {
            TOLVARIN_LOG(WARN, "",
                         "(CoefficientManager) hard_coded_lo=true requested but ports_config.build_group is not set; "
                         "cannot compute SM beyond LO. Higher orders are zero-filled.");
        }
    }
}

// Expects the SM entries to have been composed by the group's own matching; only BSM and TOTAL are
// made here.
void CoefficientManager::ensure_sm_model_triplet_in_matching(const std::string& group, QCDOrder order) {
    using namespace coefficient_manager_matching;
    const BlockName block(matching_block_of(group));
    const std::shared_ptr<CoefficientGroup>& g = groups.at(group);
    for (QCDOrder o : orders_up_to(order)) {
        for (const SymbolId<WCoefTag>& member : g->member_ids) {
            const ParamId sm = entry(block, key_of(member, o, ContributionType::SM));
            const ParamId bsm = entry(block, key_of(member, o, ContributionType::BSM));
            compose_zero(*ports_config.composer, bsm);
            // TOTAL is composed as a sum and not as a copy of SM, so it follows the BSM entry too,
            // should that be composed anew.
            compose_sum(*ports_config.composer, entry(block, key_of(member, o, ContributionType::TOTAL)), sm, bsm);
        }
    }
}

void CoefficientManager::ensure_matching_triplet_zeroed(const std::string& group, QCDOrder order) {
    using namespace coefficient_manager_matching;
    const std::shared_ptr<CoefficientGroup>& g = groups.at(group);
    // Writes to the block the group currently stores its matching in, and walks its coefficient
    // objects rather than member_ids.
    const BlockName block(g->matching_storage_block);
    for (const auto& [member_name, coefficient] : *g) {
        if (!coefficient) {
            continue;
        }
        // The key is derived from the coefficient's base name, not from the name it is held under
        // in the group.
        const SymbolId<WCoefTag> id = WCoefMapper::id_of(coefficient->get_base_name());
        for (ContributionType c : {ContributionType::SM, ContributionType::BSM, ContributionType::TOTAL}) {
            compose_zero(*ports_config.composer, entry(block, WCoefMapper::flha_full(id, order, c)));
        }
    }
}

// Matches a Standard-Model twin of the group in a block of its own, then makes each SM entry of
// the group's matching block a copy of the twin's. The separate block keeps the twin's values
// apart from those the group calculates, and a card can replace an SM value there without touching
// the copy.
void CoefficientManager::ensure_sm_intermediate_and_copy_to_final(const std::string& group, QCDOrder order,
                                                                  WilsonPortsConfig& ports) {
    using namespace coefficient_manager_matching;
    const SymbolId<WGroupTag> id = GroupMapper::id_of(group);
    const std::string twin = WilsonBlockNames::sm_matching(id);
    const std::string final_block = GroupMapper::str_impl(id.name, ScaleType::MATCHING, WilsonBasis::STANDARD);

    // Tells build_group whether to use MARTY. For a request at NNLO: without MARTY the twin runs
    // to NNLO; with MARTY alone it stops at LO; with the built-in SM and a build_group hook MARTY
    // is switched off and NNLO is kept.
    bool backend = ports.use_marty->get();
    QCDOrder twin_order = order;
    if (ports.sm_from_builtin && ports.sm_from_builtin->get() && backend) {
        if (ports.build_group) {
            backend = false;
        } else {
            TOLVARIN_LOG(WARN, "",
                         "(CoefficientManager) TOL_AS_SM_MARTY=true but no ports_config.build_group provided; cannot "
                         "build a built-in SM group. Falling back to MARTY SM at LO.");
            // NONE is left as it is, so that it still fails in the copy loop below instead of
            // passing for LO.
            if (twin_order != QCDOrder::NONE) {
                twin_order = QCDOrder::LO;
            }
        }
    } else if (backend && static_cast<int>(twin_order) > static_cast<int>(QCDOrder::LO)) {
        twin_order = QCDOrder::LO;
    }

    std::shared_ptr<CoefficientGroup> twin_group;
    if (ports.build_group) {
        twin_group = ports.build_group(id, Model::SM, backend, ContributionType::SM, twin);
        if (!twin_group) {
            TOLVARIN_FAIL(std::logic_error, "LogicError", "No SM group found for " + group);
        }
    } else {
        // Without the hook the group supplies its own SM counterpart, which must be pointed at the
        // twin's block before init composes its values.
        twin_group = groups.at(group)->get_sm_group();
        twin_group->set_matching_storage_block(twin);
    }
    // The twin just built replaces one registered before: the formulas it
    // composes below are the ones evaluated from now on, and the registered
    // group is the one that patches and queries reach.
    registerCoefficientGroup(twin, twin_group);
    // Registering a new object has cleared the record of patches applied under the twin's name, so
    // the stored patches reach this one as well.
    apply_matching_patches(twin, twin_order);
    twin_group->init(twin_order);

    const std::vector<SymbolId<WCoefTag>> members = groups.at(group)->member_ids;
    for (QCDOrder o : kOrders) {
        // NONE fails in qcd_index on the first pass, so the break serves only orders above the
        // twin's. A twin held at LO under a request for NNLO gets its LO entries copied and no
        // others.
        if (twin_order == QCDOrder::NONE || !not_above(o, twin_order)) {
            if (twin_order == QCDOrder::NONE) {
                qcd_index(twin_order);
            }
            break;
        }
        for (const SymbolId<WCoefTag>& member : members) {
            const LhaID key = key_of(member, o, ContributionType::SM);
            compose_copy(*ports.composer, entry(final_block, key), entry(twin, key));
        }
    }
}

// Decides for each member and order separately, by which of the SM, BSM and TOTAL rows the cards
// hold. Rows that are there are taken as given, and the others are derived from them and from the
// twin's SM value.
void CoefficientManager::compose_from_fwcoef(const std::string& group, QCDOrder order, WilsonPortsConfig& ports) {
    using namespace coefficient_manager_matching;
    const SymbolId<WGroupTag> id = GroupMapper::id_of(group);
    const std::string twin = WilsonBlockNames::sm_matching(id);
    const std::string final_block = GroupMapper::str_impl(id.name, ScaleType::MATCHING, WilsonBasis::STANDARD);
    IBlockComposer& composer = *ports.composer;

    const std::vector<SymbolId<WCoefTag>> members = groups.at(group)->member_ids;
    for (QCDOrder o : orders_up_to(order)) {
        // The list for NONE still holds LO, so the loop is entered and the request fails here
        // before anything is composed.
        if (order == QCDOrder::NONE) {
            qcd_index(order);
        }
        for (const SymbolId<WCoefTag>& member : members) {
            const LhaID k_sm = key_of(member, o, ContributionType::SM);
            const LhaID k_bsm = key_of(member, o, ContributionType::BSM);
            const LhaID k_total = key_of(member, o, ContributionType::TOTAL);
            const InputEntry in_sm = input_entry(*ports.wilson_params, k_sm);
            const InputEntry in_bsm = input_entry(*ports.wilson_params, k_bsm);
            const InputEntry in_total = input_entry(*ports.wilson_params, k_total);

            // A card's SM value goes into the twin's block and reaches the matching block through
            // the copy composed earlier. With neither an SM row nor both of the others, the twin's
            // calculated value stands.
            if (in_sm.given()) {
                InputSum().add(in_sm, 1.0).compose(composer, entry(twin, k_sm));
            } else if (in_total.given() && in_bsm.given()) {
                // SM follows as TOTAL minus BSM: rows of 1.2 and 0.2 give 1.0, and imaginary parts
                // are subtracted in the same way.
                InputSum().add(in_total, 1.0).add(in_bsm, -1.0).compose(composer, entry(twin, k_sm));
            }

            const ParamId sm = entry(final_block, k_sm);
            const ParamId bsm = entry(final_block, k_bsm);
            const ParamId total = entry(final_block, k_total);
            if (in_bsm.given()) {
                InputSum().add(in_bsm, 1.0).compose(composer, bsm);
                if (in_total.given()) {
                    InputSum().add(in_total, 1.0).compose(composer, total);
                } else {
                    // With a BSM row alone, TOTAL adds it to the SM entry: 1.0 from the twin and
                    // 0.2 from the card give 1.2.
                    compose_sum(composer, total, sm, bsm);
                }
            } else if (in_total.given()) {
                // With no BSM row, BSM is whatever TOTAL holds beyond SM. If the card gives SM as
                // well, that value is the one subtracted, since the SM entry copies it from the
                // twin's block.
                InputSum().add(in_total, 1.0).add(sm, -1.0).compose(composer, bsm);
                InputSum().add(in_total, 1.0).compose(composer, total);
            } else {
                // Without a BSM or TOTAL row there is no new physics, and TOTAL equals SM, whether
                // that was calculated or came from a card.
                compose_zero(composer, bsm);
                compose_copy(composer, total, sm);
            }
        }
    }
    // Comes after the loop, where NONE has already failed, so the order named in the warnings is a
    // real one.
    coefficient_manager_matching::warn_of_rows_above(group, members, order, *ports.wilson_params);
}

// Needs the SM entries copied from the twin and the group's own matching done up to this order: it
// composes just the one part of each triplet that neither of them supplied.
void CoefficientManager::compose_missing_from_calculation(const std::string& group, QCDOrder order,
                                                          WilsonPortsConfig& ports) {
    using namespace coefficient_manager_matching;
    const SymbolId<WGroupTag> id = GroupMapper::id_of(group);
    const std::string final_block = GroupMapper::str_impl(id.name, ScaleType::MATCHING, WilsonBasis::STANDARD);
    const std::shared_ptr<CoefficientGroup>& g = groups.at(group);
    for (QCDOrder o : orders_up_to(order)) {
        if (order == QCDOrder::NONE) {
            qcd_index(order);
        }
        for (const SymbolId<WCoefTag>& member : g->member_ids) {
            const ParamId sm = entry(final_block, key_of(member, o, ContributionType::SM));
            const ParamId bsm = entry(final_block, key_of(member, o, ContributionType::BSM));
            const ParamId total = entry(final_block, key_of(member, o, ContributionType::TOTAL));
            // A group that calculates TOTAL has BSM derived: 1.3 with an SM value of 1.0 gives
            // 0.3. For other contribution types the BSM entry is taken as calculated and TOTAL is
            // the sum. Composing the calculated part itself here would overwrite it.
            if (g->contribution_type == ContributionType::TOTAL) {
                compose_difference(*ports.composer, bsm, total, sm);
            } else {
                compose_sum(*ports.composer, total, sm, bsm);
            }
        }
    }
}
