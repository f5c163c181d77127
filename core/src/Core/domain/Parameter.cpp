/*
 * Stores one database entry's payload and carries news of its changes. Most setters compare old
 * and new bits before storing, so that DatabaseChanges hears only of real moves; set_expected then
 * also sends a notice to the dependent parameters and after them to the owner block. Reads run the
 * other way: get_val lets a stale owner block recompute first and then returns the stored number.
 * What a read needs to know of its owner is gathered once in set_owner_block, so the cached
 * address, flag and weak link have to change together.
 */
#include "Core/domain/Parameter.h"

#include "Common/Logger.h"
#include "Core/domain/Block.h"
#include "Core/domain/DependentBlock.h"
#include "Core/domain/ObserverLinks.h"
#include "Core/domain/ParameterBlockRepartition.h"

#include <algorithm>

#include <cmath>
#include <stdexcept>
#include <string>
#include <typeinfo>

Parameter::Parameter(ParamId id_, scalar_t mean, scalar_t stat, scalar_t syst)
    : id(std::move(id_)), value(mean), std_stat(stat), std_syst(syst) {}

// The owner fields keep their defaults, so get_val of a copy returns its stored number without
// asking a block until set_owner_block is called on it.
Parameter::Parameter(const Parameter& other)
    : std::enable_shared_from_this<Parameter>(),
      id(other.id),
      value(other.value),
      std_stat(other.std_stat),
      std_syst(other.std_syst),
      shift(other.shift),
      mode(other.mode),
      scale(other.scale),
      bin(other.bin) {}

Parameter& Parameter::operator=(const Parameter& other) {
    if (this != &other) {
        id = other.id;
        overwrite_payload_from(other);
    }
    return *this;
}

void Parameter::overwrite_payload_from(const Parameter& other) {
    // The comparison has to precede the writes, after which both payloads would agree and no
    // change could be seen.
    if (!same_payload(other)) {
        DatabaseChanges::note_value();
    }
    value = other.value;
    std_stat = other.std_stat;
    std_syst = other.std_syst;
    shift = other.shift;
    mode = other.mode;
    scale = other.scale;
    bin = other.bin;
}

namespace parameter_payload {

// Inline: every rewrite of a computed entry compares four payload numbers,
// and a recomputation rewrites a few hundred entries.
inline bool same_bits(double a, double b) { return a == b && std::signbit(a) == std::signbit(b); }

// Both parts must match down to the sign of a zero: log(-2+0i) and log(-2-0i) lie on opposite
// sides of the branch cut. A NaN part fails the test, so writing NaN over NaN counts as a change.
inline bool same_bits(const scalar_t& a, const scalar_t& b) {
    return same_bits(a.real(), b.real()) && same_bits(a.imag(), b.imag());
}

}  // namespace parameter_payload

using parameter_payload::same_bits;

void Parameter::note_if_moved(const scalar_t& held, const scalar_t& next) {
    if (!same_bits(held, next)) {
        DatabaseChanges::note_value();
    }
}

void Parameter::overwrite_moved_plain_payload(scalar_t mean, scalar_t stat, scalar_t syst) {
    DatabaseChanges::note_value();
    value = mean;
    std_stat = stat;
    std_syst = syst;
    // A stale shift would leak into reads: an entry left SHIFTABLE with shift 0.5 would read a new
    // mean of 2 as 2.5.
    shift = scalar_t(0.0);
    mode = ParameterMode::FIXED;
    scale.reset();
    bin.reset();
}

bool Parameter::same_payload(const Parameter& other) const {
    const auto same_pair = [](const std::optional<std::pair<double, double>>& a,
                              const std::optional<std::pair<double, double>>& b) {
        // Presence is compared first, so that b holds a pair whenever a does and may be
        // dereferenced.
        return a.has_value() == b.has_value() &&
               (!a || (same_bits(a->first, b->first) && same_bits(a->second, b->second)));
    };
    return same_bits(value, other.value) && same_bits(std_stat, other.std_stat) &&
           same_bits(std_syst, other.std_syst) && same_bits(shift, other.shift) && mode == other.mode &&
           scale.has_value() == other.scale.has_value() && (!scale || same_bits(*scale, *other.scale)) &&
           same_pair(bin, other.bin);
}

void Parameter::set_owner_block(std::weak_ptr<Block> block) {
    // An empty or expired pointer yields a null address, no recomputation and no flag; the entry
    // then reads as one without a block.
    const std::shared_ptr<Block> owner = block.lock();
    owner_address = owner.get();
    owner_recomputes = owner && typeid(*owner) != typeid(Block);
    const DependentBlock* dependent = owner ? owner->as_dependent_block() : nullptr;
    owner_refresh = dependent ? dependent->refresh_flag() : nullptr;
    owner_block = std::move(block);
}

scalar_t Parameter::get_val() const {
    // A recomputing owner that offers no flag takes the slow path on each read, as its state
    // cannot be told from here. If that owner is gone, the last stored number is returned.
    if (!owner_recomputes || (owner_refresh && !owner_refresh->load(std::memory_order_relaxed))) {
        return stored_val();
    }
    if (const std::shared_ptr<Block> block = owner_block.lock()) {
        block->ensure_up_to_date();
    }
    return stored_val();
}

scalar_t Parameter::get_val_in(const std::shared_ptr<Block>& holder) const {
    // A null holder, or one that is not the owner, falls back to get_val, which refreshes the
    // entry's real owner instead.
    if (holder && belongs_to(holder)) {
        holder->ensure_up_to_date();
        return stored_val();
    }
    return get_val();
}

scalar_t Parameter::get_combined_std() const {
    const double syst = static_cast<double>(std_syst);
    const double stat = static_cast<double>(std_stat);
    return {std::hypot(stat, syst), 0.0};
}

std::unordered_map<ParamId, std::shared_ptr<Parameter>> Parameter::get_source_parameters() const {
    return {};
}

namespace parameter_payload {

// A flavour or decay entry, by its own type and by the block that holds it
// (a name no SM, BSM or Wilson block takes), read by no dependent value: the
// coefficients cannot see its value.
bool hadronic_leaf(const ParamId& id, const observer_links::Observers<Parameter>& observers,
                   const std::weak_ptr<Block>& owner) {
    const std::optional<ParameterType>& type = id.parameter_type();
    if (!type || (*type != ParameterType::FLAVOR && *type != ParameterType::DECAY) ||
        observer_links::any_alive(observers)) {
        return false;
    }
    // Taken only for the entries the type leaves in question.
    const std::shared_ptr<Block> block = owner.lock();
    // Something watching the block may depend on this entry through it, and a vanished block
    // leaves that open. The answer is then false, which makes set_expected note a general change.
    if (!block || block->has_living_observer()) {
        return false;
    }
    const BlockName& name = block->get_name();
    return !ParameterBlockRepartition::is_custom_bsm_block(name) &&
           ParameterBlockRepartition::holds(ParameterBlockRepartition::repartition().at(*type), name);
}

}  // namespace parameter_payload

void Parameter::set_expected(scalar_t v) {
    TOLVARIN_LOG(DEBUG, "", "Parameter::set_expected of ", id.block(), " ", id.id());
    if (!same_bits(value, v)) {
        // Decided while the old value is still held, since only a moved value is noted.
        if (parameter_payload::hadronic_leaf(id, observers, owner_block)) {
            DatabaseChanges::note_hadronic_input();
        } else {
            DatabaseChanges::note_value();
        }
    }
    value = v;
    // Sent after the store, so whoever recomputes reads the new value, and sent even when no bit
    // changed.
    notifyObservers();
}

void Parameter::set_std(scalar_t stat, scalar_t syst) {
    note_if_moved(std_stat, stat);
    note_if_moved(std_syst, syst);
    std_stat = stat;
    std_syst = syst;
}

void Parameter::set_shift(scalar_t s) {
    // Checked before anything is noted or written, so a refused shift leaves the entry and the
    // change record as they were.
    if (mode != ParameterMode::SHIFTABLE) {
        // The entry is named by its first index; an id without parts is named
        // by its (empty) text so that the message itself cannot fail.
        const LhaID& lha = id.id();
        const std::string index = lha.size() == 0 ? lha.to_string() : std::to_string(lha.parts()[0]);
        throw std::runtime_error("Cannot change the value of immutable parameter " +
                                 id.block().canonical() + " " + index);
    }
    note_if_moved(shift, s);
    shift = s;
}

void Parameter::addObserver(std::shared_ptr<Parameter> p) {
    // Counted on each call, whatever add_once does with the link, so an unchanged count means no
    // call came in between.
    observers_added_.fetch_add(1, std::memory_order_relaxed);
    observer_links::add_once(observers, p);
}

void Parameter::removeObserver(const std::shared_ptr<Parameter>& p) { observer_links::remove_first(observers, p); }

void Parameter::notifyParamObserversOnly() {
    observer_links::notify_each(observers, [](Parameter& observer) { observer.update(); });
}

void Parameter::notifyObservers() {
    notifyParamObserversOnly();
    // The raw address may only be followed while the weak link says the block lives.
    if (owner_address != nullptr && !owner_block.expired()) {
        owner_address->notifyObservers();
    }
}

void Parameter::clear_below() {
    // Emptying the list first ends the recursion if a chain leads back here, and the taken
    // references keep the observers alive during the loop.
    std::vector<std::shared_ptr<Parameter>> taken = take_observers();
    TOLVARIN_LOG(DEBUG, "", "cleaning param : ", id.block(), id.id());
    clear_above();
    for (const std::shared_ptr<Parameter>& observer : taken) {
        if (observer) {
            observer->clear_below();
        }
    }
}

// Id, mode, scale and bin stay those of the left operand, and observers are not notified. Errors
// of 3 and 4 combine to 5.
Parameter& Parameter::operator+=(const Parameter& p) {
    DatabaseChanges::note();
    value += p.value;
    std_stat = scalar_t(std::hypot(static_cast<double>(std_stat), static_cast<double>(p.std_stat)), 0.0);
    std_syst = scalar_t(std::hypot(static_cast<double>(std_syst), static_cast<double>(p.std_syst)), 0.0);
    shift = shift + p.shift;
    return *this;
}

Parameter& Parameter::operator*=(const scalar_t& s) {
    DatabaseChanges::note();
    // Errors take the modulus so that a factor cannot turn their sign: -2 makes value 3 with error
    // 0.5 into -6 with error 1.
    const double modulus = std::abs(s);
    value = value * s;
    std_stat = std_stat * modulus;
    std_syst = std_syst * modulus;
    shift = shift * s;
    return *this;
}

std::ostream& operator<<(std::ostream& os, const Parameter& p) {
    os << "Parameter " << p.id.block() << "," << p.id.id();
    if (p.bin) {
        os << " [" << p.bin->first << "," << p.bin->second << "] ";
    }
    // Prints the stored value: no shift is added and a stale owner block is not recomputed.
    os << "=" << p.value << "+-" << p.std_syst << "+-" << p.std_stat << std::endl;
    return os;
}
