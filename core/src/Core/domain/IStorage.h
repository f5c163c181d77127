#pragma once

#include <memory>

// Keyed storage of shared values.
template <typename Key, typename Value>
class IStorage {
public:
    virtual ~IStorage() = default;

    // Adds a new entry; an existing key is left alone.
    virtual void store(const Key& key, std::shared_ptr<Value> value) = 0;
    // Overwrites an existing entry; a missing key is an error.
    virtual void assign(const Key& key, std::shared_ptr<Value> value) = 0;
    virtual void store_or_assign(const Key& key, std::shared_ptr<Value> value) = 0;
    virtual bool contains(const Key& key) const = 0;
    virtual std::shared_ptr<Value> retrieve(const Key& key) = 0;
    virtual void remove(const Key& key) = 0;
};
