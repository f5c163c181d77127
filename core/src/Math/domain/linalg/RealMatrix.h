#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <vector>

#include <gsl/gsl_matrix.h>
#include <gsl/gsl_vector.h>

struct GslMatrixDeleter {
    void operator()(gsl_matrix* m) const { gsl_matrix_free(m); }
};
using GslMatrixPtr = std::unique_ptr<gsl_matrix, GslMatrixDeleter>;

struct EigenSystem;

// ln|det| and the determinant's sign (+1, -1, or 0 for a singular matrix).
struct SignedLogDet {
    double logdet;
    int sign;
};

// Dense row-major matrix of reals: covariances, correlations and Hessians.
class RealMatrix {
public:
    RealMatrix(std::vector<double> data, std::size_t rows, std::size_t cols);
    explicit RealMatrix(std::vector<std::vector<double>> rows);
    RealMatrix(std::size_t rows, std::size_t cols);

    std::size_t rows() const { return rows_; }
    std::size_t cols() const { return cols_; }

    double& at(std::size_t i, std::size_t j);
    const double& at(std::size_t i, std::size_t j) const;
    double& unchecked_at(std::size_t i, std::size_t j) { return data_[i * cols_ + j]; }
    const double& unchecked_at(std::size_t i, std::size_t j) const { return data_[i * cols_ + j]; }

    static RealMatrix from_gsl_copy(const gsl_matrix* m);
    // GSL cannot hold a matrix without rows or columns: such a matrix throws.
    GslMatrixPtr to_gsl_matrix() const;

    RealMatrix& operator*=(double factor);
    RealMatrix& operator/=(double divisor);
    RealMatrix& operator+=(const RealMatrix& other);
    RealMatrix& operator-=(const RealMatrix& other);
    RealMatrix& operator*=(const RealMatrix& other);
    RealMatrix operator-() const;
    RealMatrix transpose() const;

    // Removals throw std::out_of_range for an index outside the shape.
    void remove_row(std::size_t k);
    void remove_column(std::size_t k);
    void remove_row_and_column(std::size_t k);

    bool is_symmetric() const;
    EigenSystem eig() const;
    SignedLogDet slogdet() const;
    RealMatrix inv() const;

private:
    std::vector<double> data_;  // row-major, rows_ * cols_ elements
    std::size_t rows_ = 0;
    std::size_t cols_ = 0;
};

// Eigenvalues on the diagonal of D in descending order; column k of P is the
// normalised eigenvector of D(k, k).
struct EigenSystem {
    RealMatrix D;
    RealMatrix P;
};

RealMatrix eye(std::size_t n);
RealMatrix diag(const gsl_vector* v);
// Lower-triangular L with M = L·Lᵀ.
RealMatrix cholesky_L(RealMatrix M);
RealMatrix block_diag(const std::vector<RealMatrix>& blocks);
// The nearest positive semi-definite correlation matrix: eigenvalues raised
// to at least thr, then rescaled to a unit diagonal.
RealMatrix nearest_psd(RealMatrix R, double thr);
std::ostream& operator<<(std::ostream& os, RealMatrix m);
