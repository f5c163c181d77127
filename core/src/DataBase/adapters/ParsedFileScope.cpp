/*
 * Each scope points a per-thread variable at the caller's string, which must outlive it, and
 * restores the outer pointer on destruction.
 */
#include "DataBase/adapters/ParsedFileScope.h"

namespace {

thread_local const std::string* parsed_file = nullptr;

}  // namespace

ParsedFileScope::ParsedFileScope(const std::string& path) : outer_(parsed_file) { parsed_file = &path; }

ParsedFileScope::~ParsedFileScope() { parsed_file = outer_; }

const std::string* ParsedFileScope::current() { return parsed_file; }
