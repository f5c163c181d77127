#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Common/BlockName.h"
#include "DataBase/domain/AbstractElement.h"
#include "DataBase/domain/Prototype.h"

// Chooses the element type of a row: text for the metadata blocks, real
// otherwise.
class LhaElementFactory {
public:
    // `location` as for the element constructor.
    static std::shared_ptr<AbstractElement> createElement(const Prototype& prototype,
                                                          const std::vector<std::string>& row,
                                                          const std::string& location = {});

    // The metadata blocks, whose values are texts (program names, versions,
    // model codes) rather than parameters: FCINFO, FMODSEL, SPINFO and
    // DCINFO, in any letter case.
    static bool isMetadataBlock(const BlockName& block);
};
