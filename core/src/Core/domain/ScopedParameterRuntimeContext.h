#pragma once

class IParameterRuntimeContext;
class ParameterRuntimeContext;

// Installs a runtime context as the calling thread's current one for the
// guard's lifetime and puts the previous one back afterwards; guards nest.
// The context must outlive the guard.
class ScopedParameterRuntimeContext {
public:
    explicit ScopedParameterRuntimeContext(ParameterRuntimeContext& context);
    ~ScopedParameterRuntimeContext();
    ScopedParameterRuntimeContext(const ScopedParameterRuntimeContext&) = delete;
    ScopedParameterRuntimeContext& operator=(const ScopedParameterRuntimeContext&) = delete;

private:
    IParameterRuntimeContext* previous;
};
