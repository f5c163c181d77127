#pragma once

#include <memory>
#include <string>
#include <vector>

#include "DataBase/domain/AbstractElement.h"
#include "DataBase/domain/Prototype.h"

class DBNode;

// One block of an LHA-family file: its prototype and one element per row,
// in file order. Filled once by readData, read-only afterwards.
class LhaBlock {
public:
    explicit LhaBlock(Prototype prototype);

    const Prototype& getPrototype() const { return prototype; }
    const std::vector<std::shared_ptr<AbstractElement>>& getEntries() const { return entries; }

    bool hasElement(const LhaID& id) const;
    // The first element with this id, or null; the block keeps ownership.
    const AbstractElement* get(const LhaID& id) const;

    // Throws what the element constructor throws for a malformed row;
    // `location` as for the element constructor.
    void addElement(const std::vector<std::string>& row, const std::string& location = {});
    // One element per non-empty row; stops at the first malformed row.
    void readData(const std::vector<std::vector<std::string>>& rows);

    std::string toString() const;
    // A node with one child named after the block holding the elements by
    // id text, and, for a global-scale block with elements, "scale" beside
    // it. When ids repeat the first element is kept and the others are
    // reported at WARN.
    std::shared_ptr<DBNode> toDBNode() const;

private:
    Prototype prototype;
    std::vector<std::shared_ptr<AbstractElement>> entries;
};
