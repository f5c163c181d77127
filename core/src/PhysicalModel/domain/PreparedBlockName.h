#pragma once

#include "Core/domain/BlockAccessor.h"

#include <string>
#include <utility>

// A block name read again and again: the name as given and its normal form,
// the text under which a database files its aliases, worked out once.
struct PreparedBlockName {
    std::string name;
    std::string normalized;

    PreparedBlockName() = default;
    explicit PreparedBlockName(std::string text)
        : name(std::move(text)), normalized(BlockAccessor::normalize(name)) {}
};
