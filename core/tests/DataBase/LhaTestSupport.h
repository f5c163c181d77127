/*
 * Reads LHA files into DBNode trees and compares two such trees. readLha picks the prototypes from
 * the file extension before it parses, so a test must name its file accordingly. Two functions
 * that call each other do the comparison: one walks the children of two nodes in step, the other
 * compares two values and goes back to the first for nested nodes. An empty result means equal,
 * otherwise the text names the first difference found.
 */
#pragma once

// Helpers shared by the LHA reader and writer tests.

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <variant>

#include "DataBase/adapters/LhaParser.h"
#include "DataBase/domain/DBNode.h"
#include "DataBase/domain/LhaPrototypes.h"
#include "support/TestDataDir.h"

namespace lha_test {

// The prototypes a read of a file with this extension knows by default.
inline PrototypeSet defaultPrototypesFor(const std::string& extension) {
    if (extension == ".lha") {
        return allBuiltInPrototypes();
    }
    // The set is built up from a copy of the SM prototypes: ".slha" adds the BSM ones, ".flha" the
    // FLHA ones, and an extension not named here gets the SM ones alone.
    PrototypeSet set = SM_PROTOTYPES;
    if (extension == ".slha") {
        set.insert(BSM_PROTOTYPES.begin(), BSM_PROTOTYPES.end());
    }
    if (extension == ".flha") {
        set.insert(FLHA_PROTOTYPES.begin(), FLHA_PROTOTYPES.end());
    }
    return set;
}

inline std::shared_ptr<DBNode> readLha(const std::string& path) {
    LhaParser parser;
    // The path needs a dot: without one rfind gives npos and substr throws std::out_of_range.
    const auto dot = path.rfind('.');
    parser.set_prototypes(defaultPrototypesFor(path.substr(dot)));
    return parser.readFromFile(path);
}

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline std::string dataFile(const std::string& name) {
    return std::string(TOLVARIN_TEST_DATA_DIR) + "/" + name;
}

std::string describeDifference(const DBNode& a, const DBNode& b, const std::string& where);

// Empty when the trees hold the same keys (same alias sets) and the same
// values (numbers compared exactly by value, integer or real); else where
// they first differ.
inline std::string describeValueDifference(const DBValue& a, const DBValue& b, const std::string& where) {
    const auto number = [](const DBValue& v) -> std::optional<double> {
        if (const auto* real = std::get_if<double>(&v)) {
            return *real;
        }
        if (const auto* integer = std::get_if<int>(&v)) {
            return *integer;
        }
        return std::nullopt;
    };
    // An int 3 and a double 3.0 count as equal, so this comes before the check of the variant
    // kinds, which would tell them apart. Two NaNs are taken as equal too, though == says
    // otherwise.
    if (const auto x = number(a), y = number(b); x && y) {
        const bool same = *x == *y || (std::isnan(*x) && std::isnan(*y));
        return same ? "" : where + ": " + std::to_string(*x) + " vs " + std::to_string(*y);
    }
    if (a.index() != b.index()) {
        return where + ": kinds " + std::to_string(a.index()) + " and " + std::to_string(b.index());
    }
    if (const auto* x = std::get_if<BlockName>(&a)) {
        return x->get_alias() == std::get<BlockName>(b).get_alias() ? "" : where + ": texts differ";
    }
    if (const auto* x = std::get_if<std::shared_ptr<DBNode>>(&a)) {
        const auto& y = std::get<std::shared_ptr<DBNode>>(b);
        // Two null nodes are equal, one null is a difference. This must come before the
        // dereference below.
        if (!*x || !y) {
            return (!*x && !y) ? "" : where + ": one node is null";
        }
        return describeDifference(**x, *y, where);
    }
    return where + ": unexpected kind";
}

inline std::string describeDifference(const DBNode& a, const DBNode& b, const std::string& where) {
    // With equal sizes both iterators run out together, so the loop below needs to test only the
    // end of the first.
    if (a.children.size() != b.children.size()) {
        return where + ": " + std::to_string(a.children.size()) + " vs " + std::to_string(b.children.size()) +
               " children";
    }
    for (auto ia = a.children.begin(), ib = b.children.begin(); ia != a.children.end(); ++ia, ++ib) {
        const std::string here = where + "/" + ia->first.canonical();
        if (ia->first.get_alias() != ib->first.get_alias()) {
            return here + ": key differs from " + ib->first.canonical();
        }
        const std::string diff = describeValueDifference(ia->second, ib->second, here);
        if (!diff.empty()) {
            return diff;
        }
    }
    return "";
}

}  // namespace lha_test
