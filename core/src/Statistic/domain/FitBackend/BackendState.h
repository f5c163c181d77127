#pragma once

namespace fit_app {

// What a backend keeps inside a result (the minimum a contour is traced
// around) without the result knowing its type.
class BackendState {
public:
    virtual ~BackendState() = default;
};

}  // namespace fit_app
