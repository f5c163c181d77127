#pragma once

#include "Math/domain/twoloop/TwoLoopGridData.h"

// Interpolation of the published grid of the exact two-loop functions at
// mu = m_b (L = 0), for the ranges whose coefficient tables are not available.
//
// Middle range (0.4 <= s < 0.900001): local 8-node Lagrange interpolation in s
// over the nodes 0.42 ... 0.90, then 8-node Lagrange interpolation in z; below
// 0.42 the nodes 0.42 ... 0.63 are extrapolated. High range (s >= 0.900001): at
// each z node, the least-squares quartic in u = 1 - s through the 20 nodes
// 0.93 ... 1.5 (the shape of the high form), its coefficients then interpolated
// over 6 z nodes. The grid covers 0.05 <= z <= 0.15; outside it, and for a NaN
// z, both throw std::domain_error naming z and that range. Linear
// interpolation would be off by 1e-3 to 1e-2.
//
// The F19 and F29 columns hold s * F; these functions return F itself (the
// column divided by s at each node). Thread-safe: the quartic fits are made
// once, on first use, into a constant table.
namespace twoloop_grid {

double grid_middle(Column column, double s, double z);
double grid_high(Column column, double s, double z);

// The function value stored at node (i, j): column / s for the s*F columns.
double node_value(Column column, std::size_t z_index, std::size_t s_index);

}  // namespace twoloop_grid
