#pragma once

// GSL's default error handler aborts the process. The toolkit reads every GSL
// status itself, so the handler is switched off once, while the library is
// loaded, before any GSL routine can run, and it is never put back: saving
// and restoring it around calls would race between threads and could
// reinstate the aborting handler for good.
class GslErrorHandler {
public:
    // Switches the handler off on the first call; later calls do nothing.
    // Returns true so that it can initialise a variable at load time.
    static bool switch_off();
};

// Every unit that calls GSL includes this header, so the switch happens
// during static initialisation of whichever of them is linked in.
inline const bool gsl_error_handler_switched_off = GslErrorHandler::switch_off();
