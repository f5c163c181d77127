/*
 * Keeps dense real matrices in one row-major vector and hands eigenvalues, LU, inversion and
 * Cholesky to GSL. Those routines overwrite their input, so each decomposition checks the shape,
 * works on a fresh gsl_matrix copy and copies the result back, leaving the source matrix as it
 * was. Empty matrices are answered before that copy, because to_gsl_matrix refuses them. The
 * mutating operators and removals check shapes or indices before touching the elements, so a
 * rejected call changes nothing. nearest_psd sits on top, chaining symmetrisation, eig and matrix
 * products.
 */
#include "Math/domain/linalg/RealMatrix.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <stdexcept>

#include <gsl/gsl_eigen.h>
#include <gsl/gsl_linalg.h>
#include <gsl/gsl_permutation.h>

#include "Math/domain/linalg/GslErrorHandler.h"

namespace {

// Owning handles built on these deleters release GSL storage on every exit, including when a later
// allocation or check throws.
struct GslVectorDeleter {
    void operator()(gsl_vector* v) const { gsl_vector_free(v); }
};
struct GslPermutationDeleter {
    void operator()(gsl_permutation* p) const { gsl_permutation_free(p); }
};
struct GslEigenWorkspaceDeleter {
    void operator()(gsl_eigen_symmv_workspace* w) const { gsl_eigen_symmv_free(w); }
};
using GslVectorPtr = std::unique_ptr<gsl_vector, GslVectorDeleter>;
using GslPermutationPtr = std::unique_ptr<gsl_permutation, GslPermutationDeleter>;

// Ten units in the last place of the smaller magnitude.
bool nearly_equal(double a, double b) {
    // The spacing of doubles near m is 2^(e-52), so for m = 1 the tolerance is 10·2^-52, about
    // 2.2e-15. Below DBL_MIN the spacing stops shrinking, hence the fixed exponent -1022. The test
    // is relative: 0 and 1e-20 count as different, and a NaN on either side is never equal.
    const double m = std::min(std::fabs(a), std::fabs(b));
    const int e = m >= DBL_MIN ? std::ilogb(m) : -1022;
    return std::fabs(a - b) <= 10.0 * std::ldexp(1.0, e - 52);
}

void require_square(const RealMatrix& m, const char* message) {
    if (m.rows() != m.cols()) throw std::invalid_argument(message);
}

void require_index(std::size_t k, std::size_t extent) {
    if (k >= extent) throw std::out_of_range("Indices outside matrix shape");
}

}  // namespace

RealMatrix::RealMatrix(std::vector<double> data, std::size_t rows, std::size_t cols)
    : data_(std::move(data)), rows_(rows), cols_(cols) {
    // The check reads data_ because the parameter has already been moved from at this point.
    if (rows * cols != data_.size()) throw std::invalid_argument("Data size does not match matrix shape.");
}

// The first row fixes the column count. A list of empty rows is accepted and gives a matrix with
// rows but no columns.
RealMatrix::RealMatrix(std::vector<std::vector<double>> rows) {
    if (rows.empty()) throw std::invalid_argument("Matrix should not be sizeless.");
    const std::size_t cols = rows.front().size();
    for (const auto& row : rows)
        if (row.size() != cols) throw std::invalid_argument("All rows should have the same number of columns.");
    data_.reserve(rows.size() * cols);
    for (const auto& row : rows) data_.insert(data_.end(), row.begin(), row.end());
    rows_ = rows.size();
    cols_ = cols;
}

// The zero fill matters: eye, diag, block_diag and cholesky_L write only part of their result and
// rely on the rest being 0.
RealMatrix::RealMatrix(std::size_t rows, std::size_t cols) : data_(rows * cols, 0.0), rows_(rows), cols_(cols) {}

double& RealMatrix::at(std::size_t i, std::size_t j) {
    // Each index is tested on its own, since a column past the end can still land inside data_: in
    // a 2×3 matrix (0, 3) would read element 3, which is (1, 0).
    if (i >= rows_ || j >= cols_) throw std::out_of_range("Indices outside matrix shape");
    return data_[i * cols_ + j];
}

const double& RealMatrix::at(std::size_t i, std::size_t j) const {
    if (i >= rows_ || j >= cols_) throw std::out_of_range("Indices outside matrix shape");
    return data_[i * cols_ + j];
}

RealMatrix RealMatrix::from_gsl_copy(const gsl_matrix* m) {
    RealMatrix out(m->size1, m->size2);
    // Reading through gsl_matrix_get honours the row stride of the GSL matrix, which may be wider
    // than its column count.
    for (std::size_t i = 0; i < m->size1; ++i)
        for (std::size_t j = 0; j < m->size2; ++j) out.unchecked_at(i, j) = gsl_matrix_get(m, i, j);
    return out;
}

GslMatrixPtr RealMatrix::to_gsl_matrix() const {
    if (rows_ == 0 || cols_ == 0) throw std::invalid_argument("Matrix should not be sizeless.");
    GslMatrixPtr m(gsl_matrix_alloc(rows_, cols_));
    // A null result is seen here only if the active GSL error handler returns instead of aborting.
    if (!m) throw std::runtime_error("gsl_matrix_alloc failed");
    for (std::size_t i = 0; i < rows_; ++i)
        for (std::size_t j = 0; j < cols_; ++j) gsl_matrix_set(m.get(), i, j, unchecked_at(i, j));
    return m;
}

RealMatrix& RealMatrix::operator*=(double factor) {
    for (double& x : data_) x *= factor;
    return *this;
}

RealMatrix& RealMatrix::operator/=(double divisor) {
    // Against zero the tolerance is 10·2^-1074, about 5e-323, so only zero and the very smallest
    // subnormals are refused; a divisor of 1e-300 still passes.
    if (nearly_equal(divisor, 0.0)) throw std::invalid_argument("Division by zero.");
    for (double& x : data_) x /= divisor;
    return *this;
}

RealMatrix& RealMatrix::operator+=(const RealMatrix& other) {
    if (rows_ != other.rows_ || cols_ != other.cols_)
        throw std::invalid_argument("Matrices should have the same shape.");
    for (std::size_t k = 0; k < data_.size(); ++k) data_[k] += other.data_[k];
    return *this;
}

RealMatrix& RealMatrix::operator-=(const RealMatrix& other) {
    if (rows_ != other.rows_ || cols_ != other.cols_)
        throw std::invalid_argument("Matrices should have the same shape.");
    for (std::size_t k = 0; k < data_.size(); ++k) data_[k] -= other.data_[k];
    return *this;
}

RealMatrix& RealMatrix::operator*=(const RealMatrix& other) {
    if (cols_ != other.rows_) throw std::invalid_argument("Matrices don't have the right shape to be multiplied.");
    constexpr std::size_t tile = 32;
    const std::size_t n = rows_, inner = cols_, m = other.cols_;
    // The result is built in a separate buffer, so other may be this same matrix: its elements and
    // shape are read until the final move.
    std::vector<double> product(n * m, 0.0);
    // Tiled so that a block of B stays in cache; each element still sums its
    // products in increasing k.
    for (std::size_t i0 = 0; i0 < n; i0 += tile)
        for (std::size_t k0 = 0; k0 < inner; k0 += tile)
            for (std::size_t j0 = 0; j0 < m; j0 += tile) {
                // The last tile is cut short at the edge: with n = 70 the row tiles are 0–31,
                // 32–63 and 64–69.
                const std::size_t i1 = std::min(i0 + tile, n), k1 = std::min(k0 + tile, inner),
                                  j1 = std::min(j0 + tile, m);
                for (std::size_t i = i0; i < i1; ++i)
                    for (std::size_t k = k0; k < k1; ++k) {
                        const double a = data_[i * inner + k];
                        for (std::size_t j = j0; j < j1; ++j) {
                            const double term = other.data_[k * m + j] * a;
                            product[i * m + j] = product[i * m + j] + term;
                        }
                    }
            }
    data_ = std::move(product);
    cols_ = m;
    return *this;
}

RealMatrix RealMatrix::operator-() const {
    RealMatrix out(*this);
    for (double& x : out.data_) x = -x;
    return out;
}

RealMatrix RealMatrix::transpose() const {
    RealMatrix out(cols_, rows_);
    for (std::size_t i = 0; i < rows_; ++i)
        for (std::size_t j = 0; j < cols_; ++j) out.unchecked_at(j, i) = unchecked_at(i, j);
    return out;
}

void RealMatrix::remove_row(std::size_t k) {
    require_index(k, rows_);
    // A row is contiguous, so one erase is enough: with 3 columns, k = 1 drops elements 3 to 5.
    data_.erase(data_.begin() + static_cast<std::ptrdiff_t>(k * cols_),
                data_.begin() + static_cast<std::ptrdiff_t>((k + 1) * cols_));
    --rows_;
}

void RealMatrix::remove_column(std::size_t k) {
    require_index(k, cols_);
    std::vector<double> kept;
    // A column is spread over all rows, so the remaining elements are collected in row-major
    // order. The index check has already ruled out cols_ = 0, where cols_ - 1 would wrap.
    kept.reserve(rows_ * (cols_ - 1));
    for (std::size_t i = 0; i < rows_; ++i)
        for (std::size_t j = 0; j < cols_; ++j)
            if (j != k) kept.push_back(unchecked_at(i, j));
    data_ = std::move(kept);
    // Lowered only after the copy, because unchecked_at uses cols_ as the row stride.
    --cols_;
}

void RealMatrix::remove_row_and_column(std::size_t k) {
    require_index(k, rows_);
    require_index(k, cols_);
    std::vector<double> kept;
    kept.reserve((rows_ - 1) * (cols_ - 1));
    for (std::size_t i = 0; i < rows_; ++i) {
        if (i == k) continue;
        for (std::size_t j = 0; j < cols_; ++j)
            if (j != k) kept.push_back(unchecked_at(i, j));
    }
    data_ = std::move(kept);
    --rows_;
    --cols_;
}

// Compares each pair above and below the diagonal once, within the tolerance of nearly_equal. A
// NaN off the diagonal makes the answer false; the diagonal itself is not looked at. An empty
// matrix counts as symmetric.
bool RealMatrix::is_symmetric() const {
    if (rows_ != cols_) return false;
    for (std::size_t i = 0; i < rows_; ++i)
        for (std::size_t j = i + 1; j < cols_; ++j)
            if (!nearly_equal(unchecked_at(i, j), unchecked_at(j, i))) return false;
    return true;
}

// A non-square matrix throws std::invalid_argument, an asymmetric one std::runtime_error.
EigenSystem RealMatrix::eig() const {
    require_square(*this, "Eigen decomposition requires a square matrix.");
    if (!is_symmetric()) throw std::runtime_error("Matrix is not symmetric.");
    if (rows_ == 0) return {RealMatrix(0, 0), RealMatrix(0, 0)};
    GslMatrixPtr a = to_gsl_matrix();
    GslVectorPtr values(gsl_vector_alloc(rows_));
    GslMatrixPtr vectors(gsl_matrix_alloc(rows_, rows_));
    std::unique_ptr<gsl_eigen_symmv_workspace, GslEigenWorkspaceDeleter> work(gsl_eigen_symmv_alloc(rows_));
    if (!values || !vectors || !work) throw std::runtime_error("Eigen decomposition: allocation failed");
    gsl_eigen_symmv(a.get(), values.get(), vectors.get(), work.get());
    // Sorting moves the eigenvector columns together with their values, which keeps column k of P
    // paired with D(k, k).
    gsl_eigen_symmv_sort(values.get(), vectors.get(), GSL_EIGEN_SORT_VAL_DESC);
    return {diag(values.get()), from_gsl_copy(vectors.get())};
}

// After the LU decomposition |det| is the product of |u_ii|, summed as logarithms so that a large
// matrix does not overflow. The sign combines the signs of u_ii with the parity of the row
// exchanges: [[0, 1], [1, 0]] needs one exchange, leaving U as the identity, so the result is {0,
// -1}.
SignedLogDet RealMatrix::slogdet() const {
    require_square(*this, "LU decomposition requires a square matrix.");
    if (rows_ == 0) return {0.0, 1};  // the empty product
    GslMatrixPtr lu = to_gsl_matrix();
    GslPermutationPtr perm(gsl_permutation_alloc(rows_));
    if (!perm) throw std::runtime_error("LU decomposition: allocation failed");
    int signum = 0;
    gsl_linalg_LU_decomp(lu.get(), perm.get(), &signum);
    return {gsl_linalg_LU_lndet(lu.get()), gsl_linalg_LU_sgndet(lu.get(), signum)};
}

RealMatrix RealMatrix::inv() const {
    require_square(*this, "inversion requires a square matrix.");
    if (rows_ == 0) return RealMatrix(0, 0);
    GslMatrixPtr lu = to_gsl_matrix();
    GslMatrixPtr inverse(gsl_matrix_alloc(rows_, rows_));
    GslPermutationPtr perm(gsl_permutation_alloc(rows_));
    if (!inverse || !perm) throw std::runtime_error("Matrix LU decomposition failed");
    int signum = 0;
    if (gsl_linalg_LU_decomp(lu.get(), perm.get(), &signum) != GSL_SUCCESS)
        throw std::runtime_error("Matrix LU decomposition failed");
    // The inverse is solved from the LU factors and the permutation, so the decomposition must
    // come first. The status checks turn a GSL failure into an exception when its error handler
    // returns.
    if (gsl_linalg_LU_invert(lu.get(), perm.get(), inverse.get()) != GSL_SUCCESS)
        throw std::runtime_error("Matrix is singular");
    return from_gsl_copy(inverse.get());
}

RealMatrix eye(std::size_t n) {
    RealMatrix out(n, n);
    for (std::size_t i = 0; i < n; ++i) out.unchecked_at(i, i) = 1.0;
    return out;
}

RealMatrix diag(const gsl_vector* v) {
    RealMatrix out(v->size, v->size);
    for (std::size_t i = 0; i < v->size; ++i) out.unchecked_at(i, i) = gsl_vector_get(v, i);
    return out;
}

// M is taken to be symmetric, as GSL reads only its diagonal and lower triangle. A pivot that is
// not positive fails: for [[1, 1], [1, 1]] the second pivot is 1 - 1 = 0.
RealMatrix cholesky_L(RealMatrix M) {
    require_square(M, "Matrix should be square");
    const std::size_t n = M.rows();
    if (n == 0) return M;
    GslMatrixPtr a = M.to_gsl_matrix();
    if (gsl_linalg_cholesky_decomp1(a.get()) != GSL_SUCCESS)
        throw std::runtime_error("Cholesky decomposition failed (matrix not PSD)");
    RealMatrix L(n, n);
    // GSL leaves other values above the diagonal, so only the lower triangle is copied.
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j <= i; ++j) L.unchecked_at(i, j) = gsl_matrix_get(a.get(), i, j);
    return L;
}

// The first pass checks every block and adds up the size, the second copies each one at its
// running offset. A 2×2 and a 1×1 block give a 3×3 result with the second block at (2, 2). An
// empty list gives a 0×0 matrix.
RealMatrix block_diag(const std::vector<RealMatrix>& blocks) {
    std::size_t n = 0;
    for (const auto& b : blocks) {
        if (b.rows() != b.cols()) throw std::invalid_argument("block_diag: matrices must be square");
        n += b.rows();
    }
    RealMatrix out(n, n);
    std::size_t offset = 0;
    for (const auto& b : blocks) {
        for (std::size_t i = 0; i < b.rows(); ++i)
            for (std::size_t j = 0; j < b.cols(); ++j) out.unchecked_at(offset + i, offset + j) = b.unchecked_at(i, j);
        offset += b.rows();
    }
    return out;
}

namespace {

// The mean of m and its transpose. Floating-point addition commutes, so mirrored elements come out
// identical for finite input and pass is_symmetric. m must be square.
RealMatrix symmetrised(const RealMatrix& m) {
    RealMatrix s = m;
    s += m.transpose();
    s *= 0.5;
    return s;
}

}  // namespace

// For R = [[1, 2], [2, 1]] and thr = 0 the eigenvalues 3 and -1 become 3 and 0, the product P·D·Pᵀ
// has 1.5 everywhere, and rescaling gives 1 everywhere.
RealMatrix nearest_psd(RealMatrix R, double thr) {
    require_square(R, "Matrix should be square");
    const std::size_t n = R.rows();
    const RealMatrix S = symmetrised(R);
    auto [D, P] = S.eig();
    for (std::size_t k = 0; k < n; ++k) {
        double& d = D.unchecked_at(k, k);
        if (d < thr) d = thr;  // NaN stays NaN
    }
    RealMatrix C = P;
    C *= D;
    C *= P.transpose();
    std::vector<double> s(n);
    // Each diagonal element is a mean of the raised eigenvalues weighted by squared eigenvector
    // components, so a positive thr keeps it above zero and the root and quotient finite.
    for (std::size_t i = 0; i < n; ++i) s[i] = 1.0 / std::sqrt(C.unchecked_at(i, i));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) C.unchecked_at(i, j) = C.unchecked_at(i, j) * s[i] * s[j];
    // Rounding in the products can leave mirrored elements a last bit apart and the diagonal
    // slightly off 1; both are made exact here.
    C = symmetrised(C);
    for (std::size_t i = 0; i < n; ++i) C.unchecked_at(i, i) = 1.0;
    return C;
}

// A 2×2 matrix prints as "[[ 1, 2 ]" and, on the next line, " [ 3, 4 ]]". The loop leaves the last
// row open because the final "]]" closes it.
std::ostream& operator<<(std::ostream& os, RealMatrix m) {
    os << "[";
    for (std::size_t i = 0; i < m.rows(); ++i) {
        os << (i == 0 ? "[ " : " [ ");
        for (std::size_t j = 0; j < m.cols(); ++j) {
            if (j > 0) os << ", ";
            os << m.unchecked_at(i, j);
        }
        os << " ";
        if (i + 1 < m.rows()) os << "]" << std::endl;
    }
    os << "]]" << std::endl;
    return os;
}
