#pragma once

#include "Common/Mapper/GenericMapperNoExt.h"
#include "Common/Mapper/ContributionType.h"

// Names of the parts of a coefficient (SM, BSM, TOTAL).
class ContributionTypeMapper : public GenericMapperNoExt<ContrTag, ContributionType, contributiontype_mapping> {};
