#pragma once

// Port through which a layer stops dependent values from following their
// sources for a while. The operations are static in the implementation, so
// the port declares none; it only names the kinds the freezer works on.
template <typename Kind, typename Name, typename Id>
class IFreezer {};
