/*
 * Extends the group's standard-basis matching block name with the twin's suffix.
 */
#include "PhysicalModel/domain/WilsonBlockNames.h"

#include "Common/Mapper/GroupMapper.h"

std::string WilsonBlockNames::sm_matching(const SymbolId<WGroupTag>& group) {
    return GroupMapper::str_impl(group.name, ScaleType::MATCHING, WilsonBasis::STANDARD) + "_SM";
}
