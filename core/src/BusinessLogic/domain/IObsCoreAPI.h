#pragma once

// One question about the library's configuration, asked afresh at every call.
template <typename Answer>
class IObsCoreAPI {
public:
    virtual ~IObsCoreAPI() = default;
    virtual Answer get() = 0;
};
