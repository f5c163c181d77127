#pragma once

struct QCDConstants;

// What the observable side needs of the QCD running beyond the coupling and
// the masses themselves: the colour factors and the beta and gamma
// coefficients.
class IQCDProvider {
public:
    virtual ~IQCDProvider() = default;
    // The one process-wide record; never null.
    virtual const QCDConstants* get_constants() const = 0;
};
