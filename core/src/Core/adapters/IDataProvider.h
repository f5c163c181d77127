#pragma once

// Tag base of the read ports of the database; each port names itself as the
// argument, so unrelated ports never share a base.
template <typename T>
class IDataProvider {
public:
    virtual ~IDataProvider() = default;
};
