#include "Math/domain/linalg/SparseMatrixWrapper.h"

// The index type the library uses; compiled once here.
template class SparseMatrixWrapper<int>;
