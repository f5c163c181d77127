#pragma once

// The configuration of a decay without options; configurable decays have a
// record of their own.
struct DecayConfig {};
