#pragma once

// Answers whether a run flag is set.
template <typename Flag>
class IMonitor {
public:
    virtual ~IMonitor() = default;
    virtual bool check_flag(Flag flag) = 0;
};
