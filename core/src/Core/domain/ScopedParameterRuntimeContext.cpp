/*
 * Saves the current context pointer before replacing it, so the destructor can restore exactly
 * that one; nested guards must end in reverse order.
 */
#include "Core/domain/ScopedParameterRuntimeContext.h"

#include "Core/domain/ParameterRuntimeContext.h"
#include "Core/domain/ParameterServices.h"

ScopedParameterRuntimeContext::ScopedParameterRuntimeContext(ParameterRuntimeContext& context)
    : previous(ParameterServices::current_context()) {
    ParameterServices::set_current_context(&context);
}

ScopedParameterRuntimeContext::~ScopedParameterRuntimeContext() { ParameterServices::set_current_context(previous); }
