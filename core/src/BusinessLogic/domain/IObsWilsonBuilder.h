#pragma once

#include <memory>

class AbstractConfig;
class IObsWilsonProxy;
struct CustomWilsonGroupConfig;
struct WilsonMatchingPatch;

// How the observable side has Wilson groups built, extended by groups and
// patches defined at run time, and read.
class IObsWilsonBuilder {
public:
    virtual ~IObsWilsonBuilder() = default;
    // Makes the groups of a WilsonBuildConfig available at its scales and
    // order.
    virtual void build(std::shared_ptr<AbstractConfig> config) = 0;
    virtual void add_custom_group(const CustomWilsonGroupConfig& group) = 0;
    virtual void add_matching_patch(const WilsonMatchingPatch& patch) = 0;
    // A new reader at every call, over the builder's present groups.
    virtual std::shared_ptr<IObsWilsonProxy> get_proxy() = 0;
    // Fails when what was built no longer lives in the database (a card
    // switched or the database read again); nothing to check by default.
    virtual void check_current() const {}
};
