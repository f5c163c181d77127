#pragma once

#include "Common/BlockName.h"
#include "Common/LhaID.h"

#include <memory>

class DependentBlock;

// Writes the entries of a computed WILSON block: each run of a formula
// stores every entry anew as a real parameter {WILSON, block, id} with zero
// uncertainties, replacing the entry of the last run in place.
class WilsonBlockEntry {
public:
    explicit WilsonBlockEntry(std::shared_ptr<DependentBlock> block);

    void store(const LhaID& id, double value) const;

private:
    std::shared_ptr<DependentBlock> block;
    BlockName name;
};
