#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "DataBase/domain/AbstractElement.h"
#include "DataBase/domain/Prototype.h"

// A row of a block read through its prototype: T is double for numeric
// blocks and std::string for the metadata blocks (FCINFO, FMODSEL, SPINFO).
template <typename T>
class LhaElement : public AbstractElement {
public:
    // Throws when the row lacks a cell the prototype needs or a cell does
    // not convert ("Invalid double: '<cell>'", "Invalid scale: ...", ...).
    // `location` says where the row was read ("line 12 of card.slha"); when
    // given, every message ends with " in block <name> at <location>".
    LhaElement(const Prototype& prototype, const std::vector<std::string>& row, const std::string& location = {});

    // The id parts: the integer cells not used as value, scale, scheme or
    // bin. Cells that look like reals and other non-integers are logged at
    // WARN (with the location, when given) and skipped.
    static LhaID encodeId(const Prototype& prototype, const std::vector<std::string>& row,
                          const std::string& location = {});

    std::pair<double, double> getBinning() const override;
    double getScale() const override;
    std::string toString() const override;
    std::shared_ptr<DBNode> toDBNode() const override;

    T getValue() const { return value; }
    // The scheme code, 8 when the row has none.
    int getScheme() const { return scheme.value_or(8); }

private:
    T value{};
    std::optional<int> scheme;
    std::optional<double> scale;
    std::optional<std::pair<double, double>> binning;
};

extern template class LhaElement<double>;
extern template class LhaElement<std::string>;
