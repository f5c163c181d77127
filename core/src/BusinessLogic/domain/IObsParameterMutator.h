#pragma once

// How a decay writes into the parameter database: a new value, a shift, or
// a new reading mode of one parameter.
template <typename Id, typename Value, typename Mode>
class IObsParameterMutator {
public:
    virtual ~IObsParameterMutator() = default;
    virtual void set(const Id& id, Value value) = 0;
    virtual void shift(const Id& id, Value value) = 0;
    virtual void change_mode(const Id& id, Mode mode) = 0;
};
