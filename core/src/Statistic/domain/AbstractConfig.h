#pragma once

// The polymorphic base of the configuration records passed between the
// statistics components (marginal and copula configurations). Records are
// plain values that validate nothing themselves.
struct AbstractConfig {
    virtual ~AbstractConfig() = default;
};
