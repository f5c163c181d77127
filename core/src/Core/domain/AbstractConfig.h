#pragma once

// Base of the configuration records handed across layers as
// std::shared_ptr<AbstractConfig>; the receiving operation casts to the
// concrete record it expects.
class AbstractConfig {
public:
    AbstractConfig() = default;
    AbstractConfig(const AbstractConfig&) = default;
    AbstractConfig& operator=(const AbstractConfig&) = default;
    AbstractConfig(AbstractConfig&&) = default;
    AbstractConfig& operator=(AbstractConfig&&) = default;
    virtual ~AbstractConfig() = default;
};
