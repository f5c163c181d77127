/*
 * Linear search over a bounded queue; at 256 messages the oldest is dropped and would count as
 * new.
 */
#include "BusinessLogic/domain/Decays/SaidOnce.h"

#include <algorithm>

bool SaidOnce::first_time(const std::string& message) {
    if (std::find(said.begin(), said.end(), message) != said.end()) {
        return false;
    }
    if (said.size() == remembered) {
        said.pop_front();
    }
    said.push_back(message);
    return true;
}
