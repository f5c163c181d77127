#pragma once

#include "Core/domain/Block.h"
#include "Core/domain/Parameter.h"

// Stands for a dependent parameter: counts the notices it receives.
class CountingParameter : public Parameter {
public:
    CountingParameter() : Parameter(ParamId(ParameterType::SM, "OBS", 1), 0.0, 0.0, 0.0) {}
    void update() override { ++updates; }
    int updates = 0;
};

// Stands for a dependent block: counts the notices it receives and its
// destructions.
class CountingBlock : public Block {
public:
    void update() override { ++updates; }
    void destroy() override {
        ++destroyed;
        Block::destroy();
    }
    int updates = 0;
    int destroyed = 0;
};
