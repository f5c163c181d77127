#pragma once

// Stops (freeze) and resumes (unfreeze) the recomputation of every stored
// value of one Wilson group. Owned through a shared pointer made for the
// concrete class, never deleted through this interface.
template <typename GroupId>
class IWilsonFreezer {
public:
    virtual void freeze(GroupId group) = 0;
    virtual void unfreeze(GroupId group) = 0;

protected:
    IWilsonFreezer() = default;
    IWilsonFreezer(const IWilsonFreezer&) = default;
    IWilsonFreezer& operator=(const IWilsonFreezer&) = default;
    ~IWilsonFreezer() = default;
};
