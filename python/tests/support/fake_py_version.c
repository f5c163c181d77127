/* Preloaded into a test interpreter: the extension module then sees the
   version string of FAKE_PY_VERSION instead of the real one. */
#include <stdlib.h>

const char* Py_GetVersion(void) {
    const char* v = getenv("FAKE_PY_VERSION");
    return v ? v : "3.10.0 (fake)";
}
