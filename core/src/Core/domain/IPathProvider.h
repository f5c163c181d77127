#pragma once

#include <filesystem>

// Answers where a location named by a key lies.
template <typename Key>
class IPathProvider {
public:
    virtual ~IPathProvider() = default;
    virtual std::filesystem::path get_path(Key key) = 0;
};
