#pragma once

// A question about the library's setup (the active model, a run flag, the
// MARTY model) that the Wilson layer asks at every use, so that it always
// sees the current configuration.
template <class T>
class ICoreAPI {
public:
    virtual ~ICoreAPI() = default;
    virtual T get() = 0;
};
