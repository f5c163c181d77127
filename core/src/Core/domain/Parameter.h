#pragma once

#include "Common/ParamId.h"
#include "Core/domain/DatabaseChanges.h"
#include "Core/domain/ObserverLinks.h"
#include "Core/domain/ParameterMode.h"
#include "Math/domain/linalg/scalar.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <unordered_map>
#include <utility>
#include <vector>

class Block;

// One entry of the parameter database: a complex central value with its
// statistical and systematic errors, a shift that SHIFTABLE mode adds on
// reading, an optional scale and bin.
//
// An entry knows the dependent parameters that read it (its observers) and
// its block, both weakly; a change of the value is pushed to both as a mark
// only, the dependents recompute when next read.
//
// No lock: a plain read touches only this entry and its block's reference
// count, so several threads may read an entry that nobody writes.
class Parameter : public std::enable_shared_from_this<Parameter> {
public:
    Parameter(ParamId id, scalar_t mean, scalar_t std_stat, scalar_t std_syst);
    // The payload and the id; no observers and no owner block.
    Parameter(const Parameter& other);
    // The payload and the id; this entry's observers and owner block stay.
    Parameter& operator=(const Parameter& other);
    virtual ~Parameter() = default;

    // The payload only (value, errors, shift, mode, scale, bin); no notice.
    void overwrite_payload_from(const Parameter& other);
    // The payload a plain new entry with these numbers would carry (no shift,
    // FIXED, no scale, no bin); no notice. Whether any bit of it changed:
    // whoever keeps numbers computed from this entry may keep them otherwise.
    bool overwrite_plain_payload(scalar_t mean, scalar_t stat, scalar_t syst) {
        // Most rewrites of a recomputation find the very payload they write:
        // that answer is worked out here, where the caller's loop sees it.
        if (holds_plain_payload(mean, stat, syst)) {
            return false;
        }
        overwrite_moved_plain_payload(mean, stat, syst);
        return true;
    }
    // Whether the payloads agree bit for bit (a -0 differs from a 0, a NaN
    // from every value, itself included: neither may stand for the other).
    bool same_payload(const Parameter& other) const;

    // value, plus shift while SHIFTABLE; an entry of a stale dependent block
    // has its block recomputed first.
    virtual scalar_t get_val() const;
    // get_val() of an entry the caller reached through `holder`, a block it
    // holds a reference to: when the entry is the holder's own, the holder
    // is brought up to date without taking a second reference to it (a
    // recomputation reads a hundred entries of the blocks it holds, and each
    // reference taken and given back is a write to memory other threads may
    // share).
    virtual scalar_t get_val_in(const std::shared_ptr<Block>& holder) const;
    std::pair<scalar_t, scalar_t> get_std() const { return {std_stat, std_syst}; }
    // hypot of the real parts of the two errors.
    scalar_t get_combined_std() const;
    // -1 when unset.
    double get_scale() const { return scale ? *scale : -1.0; }
    // (-1, -1) when unset.
    std::pair<double, double> get_bin() const { return bin ? *bin : std::pair{-1.0, -1.0}; }
    ParamId get_id() const { return id; }
    const ParamId& id_ref() const { return id; }
    ParameterMode get_mode() const { return mode; }
    scalar_t get_shift() const { return shift; }
    std::weak_ptr<Block> get_owner_block() const { return owner_block; }
    // Whether block is this entry's block; takes no lock and no copy.
    bool belongs_to(const std::shared_ptr<Block>& block) const {
        return !owner_block.owner_before(block) && !block.owner_before(owner_block);
    }
    virtual std::unordered_map<ParamId, std::shared_ptr<Parameter>> get_source_parameters() const;

    // Sets the value and notifies the observers and the owner block.
    void set_expected(scalar_t v);
    void set_expected_silent(scalar_t v) {
        note_if_moved(value, v);
        value = v;
    }
    void set_std(scalar_t stat, scalar_t syst);
    // Only a SHIFTABLE entry may be shifted; a FIXED one throws
    // std::runtime_error and keeps its shift.
    void set_shift(scalar_t s);
    void set_mode(ParameterMode m) {
        if (m != mode) DatabaseChanges::note();
        mode = m;
    }
    void set_scale(double s) {
        DatabaseChanges::note();
        scale = s;
    }
    void set_bin(std::pair<double, double> b) {
        DatabaseChanges::note();
        bin = b;
    }
    void set_id(ParamId new_id) {
        DatabaseChanges::note();
        id = std::move(new_id);
    }
    void set_owner(ParameterType t) {
        DatabaseChanges::note();
        id.set_parameter_type(t);
    }
    void set_owner_block(std::weak_ptr<Block> block);

    void addObserver(std::shared_ptr<Parameter> p);
    void removeObserver(const std::shared_ptr<Parameter>& p);
    // The observers in the order of their slots (a new one takes the slot of
    // one that has gone, else comes last); an empty pointer for one that no
    // longer exists.
    std::vector<std::shared_ptr<Parameter>> getObservers() const { return observer_links::lock_all(observers); }
    // update() of every dependent parameter that reads this entry.
    void notifyParamObserversOnly();
    // Whether any dependent parameter reads this entry (also one gone since).
    bool has_param_observers() const { return !observers.empty(); }
    // Moves on whenever an entry of any database gains an observer: whoever
    // kept which entries have observers compares it to know that no other
    // entry has gained one since.
    static std::uint64_t observers_added() { return observers_added_.load(std::memory_order_relaxed); }
    // notifyParamObserversOnly(), then the owner block's observers.
    void notifyObservers();

    virtual void update() {}
    virtual void freeze() {}
    virtual void unfreeze() {}
    // Leaves the sources (nothing for a plain entry).
    virtual void clear_above() {}
    // Cleans the whole chain of dependents below this entry.
    virtual void clear_below();

    // Errors combine in quadrature; values and shifts add.
    Parameter& operator+=(const Parameter& p);
    // Errors scale with |s|; value and shift with s.
    Parameter& operator*=(const scalar_t& s);

    friend std::ostream& operator<<(std::ostream& os, const Parameter& p);

protected:
    // Whether the payload is that of a plain entry with these numbers, bit
    // for bit (a NaN holds no number, not even itself): the numbers compared
    // as bits, which equal bits are unless one of them is a NaN.
    bool holds_plain_payload(const scalar_t& mean, const scalar_t& stat, const scalar_t& syst) const {
        const auto bits = [](const scalar_t& z, std::size_t part) {
            return std::bit_cast<std::uint64_t>(part == 0 ? z.real() : z.imag());
        };
        std::uint64_t differ = 0;
        for (std::size_t part = 0; part < 2; ++part) {
            differ |= bits(value, part) ^ bits(mean, part);
            differ |= bits(std_stat, part) ^ bits(stat, part);
            differ |= bits(std_syst, part) ^ bits(syst, part);
            differ |= bits(shift, part);
        }
        return differ == 0 && mode == ParameterMode::FIXED && !scale && !bin && !std::isnan(mean.real()) &&
               !std::isnan(mean.imag()) && !std::isnan(stat.real()) && !std::isnan(stat.imag()) &&
               !std::isnan(syst.real()) && !std::isnan(syst.imag());
    }
    // The rest of overwrite_plain_payload, for a payload that moved.
    void overwrite_moved_plain_payload(scalar_t mean, scalar_t stat, scalar_t syst);

    // Counts the write of `next` over `held` as a change of the database
    // unless every bit stays (a -0 over a 0 is a change).
    static void note_if_moved(const scalar_t& held, const scalar_t& next);
    // Reads value (plus shift) without consulting the owner block.
    scalar_t stored_val() const { return mode == ParameterMode::SHIFTABLE ? value + shift : value; }
    std::vector<std::shared_ptr<Parameter>> take_observers() {
        return observer_links::lock_all(std::exchange(observers, {}));
    }

    ParamId id;
    // Mutable: a dependent parameter stores its recomputed result inside a
    // const read.
    mutable scalar_t value;
    scalar_t std_stat;
    scalar_t std_syst;
    scalar_t shift{0.0};
    ParameterMode mode = ParameterMode::FIXED;
    observer_links::Observers<Parameter> observers;
    std::weak_ptr<Block> owner_block;
    // The owner block's address, through which a notice reaches it while
    // the link above says it lives, as notices reach observers.
    Block* owner_address = nullptr;
    // Whether the owner block may have to recompute before a read (any kind
    // but a plain block, which never does): a read of an entry of a plain
    // block then takes no reference to it, a write other threads reading
    // the same block would share.
    bool owner_recomputes = false;
    // The owner's refresh_flag() when it is a dependent block: while it says
    // the block is up to date, a read skips taking a reference to the block.
    std::shared_ptr<const std::atomic<bool>> owner_refresh;
    std::optional<double> scale;
    std::optional<std::pair<double, double>> bin;

private:
    static inline std::atomic<std::uint64_t> observers_added_{0};
};

// "Parameter <block>,<id>[ [lo,hi] ]=<value>+-<syst>+-<stat>" and a line end.
std::ostream& operator<<(std::ostream& os, const Parameter& p);
