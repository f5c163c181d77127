#pragma once

#include "Common/Mapper/WGroup.h"
#include "PhysicalModel/domain/WilsonCoefficient.h"

#include <memory>
#include <string>
#include <unordered_set>
#include <utility>

// The matching block of a built-in group: its name, "_" and the name of the
// matching scale ("BCoefficients_EW_SCALE"). std::out_of_range ("map::at")
// for a group the tables do not hold.
std::string matching_storage_block(WGroup group);

// The shape every built-in coefficient class shares (the Standard-Model
// ones, and the two-Higgs-doublet and charged-Higgs ones whose names end in
// "_THDM" or "_SUSY"): named after its
// coefficient, stored in its group's matching block, and per QCD order a
// record of key, sources and formula. Orders without a formula keep the
// base's record (no sources, value 0). Copies share nothing: a clone copies
// every record by value.
template <class Derived>
class StandardModelCoefficient : public WilsonCoefficient {
public:
    std::shared_ptr<WilsonCoefficient> clone() const override {
        return std::make_shared<Derived>(static_cast<const Derived&>(*this));
    }

protected:
    StandardModelCoefficient(const std::string& name, WGroup group)
        : WilsonCoefficient(name, matching_storage_block(group)) {}

    // Replaces the whole record of `order`; its key is the name's key of
    // that order.
    void set_formula(QCDOrder order, std::unordered_set<ParamId> sources, Compute compute) {
        MatchingInfo record(get_lhaid_from_name(order));
        record.sources = std::move(sources);
        record.compute = std::move(compute);
        matching[order] = record;
    }
};
