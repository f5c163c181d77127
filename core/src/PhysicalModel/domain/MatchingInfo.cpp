/*
 * Copies one matching into another; assigning one to itself changes nothing.
 */
#include "PhysicalModel/domain/MatchingInfo.h"

MatchingInfo& MatchingInfo::operator=(const MatchingInfo& other) {
    if (this != &other) {
        sources = other.sources;
    }
    compute = other.compute;
    lhaid = other.lhaid;
    return *this;
}
