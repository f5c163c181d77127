#pragma once

namespace tolvarin::thdm {

// Result of an outside check of the Higgs sector against collider limits.
// The spectrum writer accepts one and reads nothing from it; no line of the
// spectrum depends on it.
struct HBHSResult {};

}  // namespace tolvarin::thdm
