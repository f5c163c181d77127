#pragma once

#include <memory>

// Builds coefficient groups from a request and hands out providers that
// read their values.
template <class Config, class Provider>
class IWilsonBuilder {
public:
    virtual ~IWilsonBuilder() = default;
    // Builds the requested groups afresh, replacing what an earlier build made.
    virtual void build(Config config) = 0;
    // Adds the requested groups to the current build.
    virtual void add(Config config) = 0;
    virtual std::shared_ptr<Provider> get_wilson_provider() = 0;
};
