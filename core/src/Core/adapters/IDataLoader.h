#pragma once

#include <filesystem>
#include <memory>

// Port of the loaders that fill a target object from one data file. The
// meaning of `flag` belongs to each implementation.
template <class T>
class IDataLoader {
public:
    virtual void load(std::shared_ptr<T> target, std::filesystem::path file, bool flag) = 0;
    virtual ~IDataLoader() = default;
};
