#pragma once

#include <memory>
#include <string>
#include <vector>

#include "DataBase/domain/AbstractElement.h"
#include "DataBase/domain/Prototype.h"

// Chooses the element type of a row: text for the metadata blocks, real
// otherwise.
class LhaElementFactory {
public:
    static std::shared_ptr<AbstractElement> createElement(const Prototype& prototype,
                                                          const std::vector<std::string>& row);
};
