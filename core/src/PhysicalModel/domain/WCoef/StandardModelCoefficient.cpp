/*
 * Joins two table lookups with an underscore, afresh on each call.
 */
#include "PhysicalModel/domain/WCoef/StandardModelCoefficient.h"

#include "Common/Mapper/ScaleType.h"

std::string matching_storage_block(WGroup group) {
    return group_mapping().at(group) + "_" + scaletype_mapping().at(ScaleType::MATCHING);
}
