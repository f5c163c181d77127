/*
 * Switches the handler off through a static initialiser, which runs once even under concurrent
 * calls.
 */
#include "Math/domain/linalg/GslErrorHandler.h"

#include <gsl/gsl_errno.h>

bool GslErrorHandler::switch_off() {
    static const bool done = [] {
        gsl_set_error_handler_off();
        return true;
    }();
    return done;
}
