#pragma once

#include <memory>
#include <string>
#include <utility>

#include "Common/LhaID.h"

class DBNode;

// One row of an LHA-family block, typed by the block's prototype.
class AbstractElement {
public:
    explicit AbstractElement(LhaID id) : id(std::move(id)) {}
    virtual ~AbstractElement() = default;

    // (lower, upper) edges of the bin, (-1, -1) when the row has none.
    virtual std::pair<double, double> getBinning() const = 0;
    // The row's scale, 0 when it has none.
    virtual double getScale() const = 0;
    // "id<TAB>value[<TAB>scale][<TAB>scheme]\n", for logs.
    virtual std::string toString() const = 0;
    // "central_value" and, when set, "scale", "renormalization_scheme",
    // "bin_low" and "bin_high".
    virtual std::shared_ptr<DBNode> toDBNode() const = 0;

    const LhaID& getId() const { return id; }

protected:
    LhaID id;
};
