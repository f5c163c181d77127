#pragma once

#include "Common/Mapper/ScaleType.h"
#include "Math/domain/linalg/scalar.h"
#include "PhysicalModel/domain/IParamSetter.h"

#include <optional>

// Writes the matching scale (WILSON "EW_SCALE" {1}) or the hadronic scale
// (WILSON "B_SCALE" {1}) of the calling thread's parameters, whichever kind
// was selected last. While the Wilson coefficients are user input the
// parameter setter refuses the matching scale with a warning and the old
// value stays. A write holds the Wilson blocks' lock exclusively: the
// blocks computed from the scale become stale under it. Setting the value
// the entry holds already writes and says nothing.
class ScaleSetter : public IParamSetter<ScaleType> {
public:
    explicit ScaleSetter(ScaleType kind = ScaleType::MATCHING) : kind(kind) {}

    // The value with imaginary part 0, in GeV.
    void set(double value) override;
    void switch_param(ScaleType kind) override;

    ScaleType selected() const { return kind; }
    // The scale of that kind in the calling thread's parameters; none when
    // the entry is missing.
    static std::optional<double> current(ScaleType kind);

private:
    // The entry of that kind in the calling thread's parameters, if any.
    static std::optional<scalar_t> held(ScaleType kind);

    ScaleType kind;
};
