/*
 * Holds the rows of one block as elements and looks them up by id. Rows enter through readData or
 * addElement and are built by LhaElementFactory from the block's prototype. Lookups, the text form
 * and the node tree all walk the same list, in the order the rows came.
 */
#include "DataBase/domain/LhaBlock.h"

#include <map>
#include <sstream>
#include <utility>

#include "Common/Logger.h"
#include "DataBase/domain/DBNode.h"
#include "DataBase/domain/LhaElementFactory.h"

LhaBlock::LhaBlock(Prototype prototype) : prototype(std::move(prototype)) {}

bool LhaBlock::hasElement(const LhaID& id) const {
    for (const auto& element : entries) {
        if (element->getId() == id) {
            return true;
        }
    }
    return false;
}

const AbstractElement* LhaBlock::get(const LhaID& id) const {
    TOLVARIN_LOG(DEBUG, "", "Trying to retrieve element", id, "within block", prototype.block);
    // The returned pointer stays valid when entries grows, because the vector moves its shared
    // pointers and not the elements.
    for (const auto& element : entries) {
        if (element->getId() == id) {
            return element.get();
        }
    }
    return nullptr;
}

void LhaBlock::addElement(const std::vector<std::string>& row, const std::string& location) {
    // A row the factory rejects throws before push_back runs, so entries keeps only fully built
    // elements.
    entries.push_back(LhaElementFactory::createElement(prototype, row, location));
}

void LhaBlock::readData(const std::vector<std::vector<std::string>>& rows) {
    for (const auto& row : rows) {
        if (!row.empty()) {
            addElement(row);
        }
    }
}

std::string LhaBlock::toString() const {
    std::ostringstream out;
    out << "Block " << prototype.block << ":\n";
    for (const auto& element : entries) {
        out << element->toString();
    }
    return out.str();
}

std::shared_ptr<DBNode> LhaBlock::toDBNode() const {
    std::map<BlockName, DBValue> children;
    for (const auto& element : entries) {
        const std::string key = element->getId().to_string();
        const bool inserted = children.emplace(BlockName(key), element->toDBNode()).second;
        if (!inserted) {
            TOLVARIN_LOG(WARN, "", "Duplicate id", key, "in block", prototype.block, "- the first entry is kept.");
        }
    }
    auto node = std::make_shared<DBNode>();
    // The emptiness test must come first, since front() on an empty vector is undefined. The first
    // element can speak for the block because the reader puts the block's scale in front of every
    // row.
    if (!entries.empty() && prototype.global_scale) {
        node->set(entries.front()->getScale(), "scale");
    }
    node->setGroup({prototype.block}, children);
    return node;
}
