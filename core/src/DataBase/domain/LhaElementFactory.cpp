/*
 * Picks the class that will hold a row. The decision rests on the block's name alone, not on the
 * row's cells: a metadata block gives a text element, any other a numeric one, whose constructor
 * throws if the value is no number.
 */
#include "DataBase/domain/LhaElementFactory.h"

#include <algorithm>
#include <string_view>

#include "DataBase/domain/LhaElement.h"

namespace {

// ASCII only: block names are ASCII, and the locale's case mapping may not be.
bool equalsIgnoringCase(std::string_view text, std::string_view upper) {
    // The size test comes first because std::equal takes its length from text and would read past
    // a shorter upper. Only text is folded, so upper must already be in capitals.
    return text.size() == upper.size() && std::equal(text.begin(), text.end(), upper.begin(), [](char a, char b) {
               return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a) == b;
           });
}

}  // namespace

bool LhaElementFactory::isMetadataBlock(const BlockName& block) {
    return std::any_of(block.aliases().begin(), block.aliases().end(), [](const std::string& alias) {
        return equalsIgnoringCase(alias, "FCINFO") || equalsIgnoringCase(alias, "FMODSEL") ||
               equalsIgnoringCase(alias, "SPINFO") || equalsIgnoringCase(alias, "DCINFO");
    });
}

std::shared_ptr<AbstractElement> LhaElementFactory::createElement(const Prototype& prototype,
                                                                  const std::vector<std::string>& row,
                                                                  const std::string& location) {
    if (isMetadataBlock(prototype.block)) {
        return std::make_shared<LhaElement<std::string>>(prototype, row, location);
    }
    return std::make_shared<LhaElement<double>>(prototype, row, location);
}
