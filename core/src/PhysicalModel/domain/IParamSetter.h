#pragma once

// Writes one of several parameters of a kind (the matching or the hadronic
// scale): `switch_param` selects which, `set` writes the selected one.
template <class Kind>
class IParamSetter {
public:
    virtual ~IParamSetter() = default;
    virtual void set(double value) = 0;
    virtual void switch_param(Kind kind) = 0;
};
