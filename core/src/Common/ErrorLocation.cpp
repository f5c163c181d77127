#include "Common/ErrorLocation.h"

#include <exception>
#include <stdexcept>
#include <typeinfo>

namespace {

template <class Kind>
[[noreturn]] void throw_as(const std::exception& e, const std::string& location) {
    throw Kind(std::string(e.what()) + " (" + location + ")");
}

}  // namespace

void rethrow_with_location(const std::string& location) {
    try {
        // With no exception being handled, this bare throw calls std::terminate. An exception not
        // derived from std::exception passes the handler below and leaves unchanged.
        throw;
    } catch (const std::exception& e) {
        // Exact kinds only: a derived kind would lose its identity.
        const std::type_info& kind = typeid(e);
        if (kind == typeid(std::runtime_error)) throw_as<std::runtime_error>(e, location);
        if (kind == typeid(std::invalid_argument)) throw_as<std::invalid_argument>(e, location);
        if (kind == typeid(std::out_of_range)) throw_as<std::out_of_range>(e, location);
        if (kind == typeid(std::logic_error)) throw_as<std::logic_error>(e, location);
        if (kind == typeid(std::domain_error)) throw_as<std::domain_error>(e, location);
        if (kind == typeid(std::length_error)) throw_as<std::length_error>(e, location);
        if (kind == typeid(std::range_error)) throw_as<std::range_error>(e, location);
        if (kind == typeid(std::overflow_error)) throw_as<std::overflow_error>(e, location);
        if (kind == typeid(std::underflow_error)) throw_as<std::underflow_error>(e, location);
        // Passes on the original object, so a derived kind such as KeyLookupError keeps its type
        // and message.
        throw;
    }
}
