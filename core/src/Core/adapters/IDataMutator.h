#pragma once

// Write port on one datum: replace (or move) its value and change how it is
// read.
template <typename Id, typename Value, typename Mode>
class IDataMutator {
public:
    virtual ~IDataMutator() = default;
    virtual void mutate(const Id& id, Value value) = 0;
    virtual void change_mode(const Id& id, Mode mode) = 0;
};
