/*
 * Checks a dense matrix of doubles: construction, arithmetic, removal of rows and columns, the
 * decompositions built on it, and conversion to text and to GSL. Most expected matrices are small
 * enough to work out by hand and go through one comparison helper, with tolerance zero where the
 * arithmetic is exact. The operators and removals change their left operand in place, so tests
 * copy a matrix that they still need. Invalid calls are matched by exception type and exact
 * message.
 */
#include "Math/domain/linalg/RealMatrix.h"

#include <gtest/gtest.h>

#include "Math/ExpectThrowMessage.h"

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

namespace real_matrix_test {

namespace {

// The shape is asserted first because at throws outside it. A failed ASSERT leaves only this
// helper, not the calling test. A tolerance of 0 demands equal values.
void expect_matrix_near(const RealMatrix& got, const RealMatrix& expected, double tol) {
    ASSERT_EQ(got.rows(), expected.rows());
    ASSERT_EQ(got.cols(), expected.cols());
    for (std::size_t i = 0; i < got.rows(); ++i)
        for (std::size_t j = 0; j < got.cols(); ++j)
            EXPECT_NEAR(got.at(i, j), expected.at(i, j), tol) << "(" << i << ", " << j << ")";
}

TEST(RealMatrix, ConstructionChecksShape) {
    const RealMatrix m({1, 2, 3, 4, 5, 6}, 2, 3);
    // The flat data is read row by row: element (1, 0) is at 1 * 3 + 0 = 3, which holds 4.
    EXPECT_EQ(m.at(1, 0), 4);
    EXPECT_EQ(m.at(0, 2), 3);
    expect_throw_message<std::out_of_range>([&] { (void)m.at(2, 0); }, "Indices outside matrix shape");
    // Column 3 of row 0 would land on flat index 3, a stored element, so a check on the flat index
    // alone would miss it.
    expect_throw_message<std::out_of_range>([&] { (void)m.at(0, 3); }, "Indices outside matrix shape");
    expect_throw_message<std::invalid_argument>([] { RealMatrix({1, 2, 3}, 2, 2); },
                                                "Data size does not match matrix shape.");
    expect_throw_message<std::invalid_argument>([] { RealMatrix(std::vector<std::vector<double>>{}); },
                                                "Matrix should not be sizeless.");
    expect_throw_message<std::invalid_argument>([] { RealMatrix({{1, 2}, {3}}); },
                                                "All rows should have the same number of columns.");
    // Rows without columns are a valid 2x0 matrix; only a list without rows is refused.
    const RealMatrix empty_rows(std::vector<std::vector<double>>{{}, {}});
    EXPECT_EQ(empty_rows.rows(), 2u);
    EXPECT_EQ(empty_rows.cols(), 0u);
}

TEST(RealMatrix, DivisionRejectsOnlyDivisorsNearZero) {
    struct Case {
        double divisor;
        bool throws;
    };
    // The smallest subnormal, 5e-324, is refused while 1e-300 is accepted, so the threshold lies
    // far below machine epsilon and small divisors remain usable.
    const Case cases[] = {{0.0, true}, {-0.0, true}, {5e-324, true}, {1e-300, false}, {2.0, false}};
    for (const auto& c : cases) {
        // Built anew for each row, because a successful division changes it.
        RealMatrix m({{2.0, 4.0}});
        if (c.throws) {
            expect_throw_message<std::invalid_argument>([&] { m /= c.divisor; }, "Division by zero.");
            EXPECT_EQ(m.at(0, 0), 2.0) << "a failed division leaves the matrix unchanged";
        } else {
            m /= c.divisor;
            EXPECT_EQ(m.at(0, 1), 4.0 / c.divisor);
        }
    }
}

TEST(RealMatrix, SymmetryToleratesTenUnitsInTheLastPlace) {
    auto pair = [](double a, double b) { return RealMatrix({{1.0, a}, {b, 1.0}}); };
    // Doubles just above 1 are 2^-52 apart, so the two offsets are 4 and 16 units, one on each
    // side of the limit.
    EXPECT_TRUE(pair(1.0, 1.0 + 4 * std::ldexp(1.0, -52)).is_symmetric());
    EXPECT_FALSE(pair(1.0, 1.0 + 16 * std::ldexp(1.0, -52)).is_symmetric());
    EXPECT_FALSE(RealMatrix(2, 3).is_symmetric());
    EXPECT_TRUE(RealMatrix(0, 0).is_symmetric());
    // The tolerance is relative: 1e-300 is tiny, but next to 0 it is a full difference.
    EXPECT_FALSE(pair(0.0, 1e-300).is_symmetric());
}

TEST(RealMatrix, ElementwiseAndShapeErrors) {
    RealMatrix a({{1, 2}, {3, 4}});
    const RealMatrix b({{10, 20}, {30, 40}});
    a += b;
    expect_matrix_near(a, RealMatrix({{11, 22}, {33, 44}}), 0);
    // Subtracting b restores the first values of a, and small integers make both steps exact.
    a -= b;
    expect_matrix_near(-a, RealMatrix({{-1, -2}, {-3, -4}}), 0);
    expect_matrix_near(RealMatrix({1, 2, 3, 4, 5, 6}, 2, 3).transpose(), RealMatrix({{1, 4}, {2, 5}, {3, 6}}), 0);

    RealMatrix wide(2, 3);
    expect_throw_message<std::invalid_argument>([&] { wide += a; }, "Matrices should have the same shape.");
    expect_throw_message<std::invalid_argument>([&] { wide -= a; }, "Matrices should have the same shape.");
    // wide has 3 columns and a has 2 rows; the reverse product would be valid, so the order of the
    // operands matters.
    expect_throw_message<std::invalid_argument>([&] { wide *= a; },
                                                "Matrices don't have the right shape to be multiplied.");
    // A refused operation must leave the shape as it was.
    EXPECT_EQ(wide.rows(), 2u);
    EXPECT_EQ(wide.cols(), 3u);
}

TEST(RealMatrix, ProductByHandAndAcrossTileBoundaries) {
    // (1 2 3; 4 5 6)(7 8; 9 10; 11 12) = (58 64; 139 154), worked by hand.
    RealMatrix a({1, 2, 3, 4, 5, 6}, 2, 3);
    // The product turns the 2x3 left operand into a 2x2 matrix. Its first element is 1*7 + 2*9 +
    // 3*11 = 58.
    a *= RealMatrix({7, 8, 9, 10, 11, 12}, 3, 2);
    expect_matrix_near(a, RealMatrix({{58, 64}, {139, 154}}), 0);

    // Shapes that do not divide the 32-wide tiles: every element of
    // ones(40×70)·ones(70×35) is exactly 70.
    RealMatrix ones(std::vector<double>(40 * 70, 1.0), 40, 70);
    // 40, 70 and 35 leave remainders of 8, 6 and 3 after whole tiles. Dropping the partial tile of
    // the inner dimension, for example, would give 64 in place of 70.
    ones *= RealMatrix(std::vector<double>(70 * 35, 1.0), 70, 35);
    ASSERT_EQ(ones.rows(), 40u);
    ASSERT_EQ(ones.cols(), 35u);
    for (std::size_t i = 0; i < 40; ++i)
        for (std::size_t j = 0; j < 35; ++j) ASSERT_EQ(ones.at(i, j), 70.0);

    // Left-multiplying by the identity leaves a 33×33 matrix unchanged.
    std::vector<double> values(33 * 33);
    // Varied values expose an element copied to the wrong place, which the matrix of ones cannot;
    // 33 is one past a tile.
    for (std::size_t k = 0; k < values.size(); ++k) values[k] = std::sin(static_cast<double>(k));
    const RealMatrix m(values, 33, 33);
    RealMatrix id = eye(33);
    id *= m;
    expect_matrix_near(id, m, 0);
}

TEST(RealMatrix, RemovalsKeepTheOtherRowsAndColumns) {
    // Tens give the row and units the column, so each surviving value tells where it came from.
    RealMatrix m({{0, 1, 2}, {10, 11, 12}, {20, 21, 22}});
    RealMatrix both = m;
    both.remove_row_and_column(1);
    expect_matrix_near(both, RealMatrix({{0, 2}, {20, 22}}), 0);
    RealMatrix row = m;
    row.remove_row(0);
    expect_matrix_near(row, RealMatrix({{10, 11, 12}, {20, 21, 22}}), 0);
    RealMatrix col = m;
    col.remove_column(2);
    expect_matrix_near(col, RealMatrix({{0, 1}, {10, 11}, {20, 21}}), 0);
    // Index 3 is the first one past the end of three rows or columns.
    expect_throw_message<std::out_of_range>([&] { m.remove_row(3); }, "Indices outside matrix shape");
    expect_throw_message<std::out_of_range>([&] { m.remove_column(3); }, "Indices outside matrix shape");
    expect_throw_message<std::out_of_range>([&] { m.remove_row_and_column(3); }, "Indices outside matrix shape");
}

TEST(RealMatrix, SquareOnlyOperationsNameTheirRequirement) {
    const RealMatrix wide(2, 3);
    expect_throw_message<std::invalid_argument>([&] { wide.eig(); }, "Eigen decomposition requires a square matrix.");
    expect_throw_message<std::invalid_argument>([&] { wide.slogdet(); },
                                                "LU decomposition requires a square matrix.");
    expect_throw_message<std::invalid_argument>([&] { wide.inv(); }, "inversion requires a square matrix.");
    expect_throw_message<std::invalid_argument>([&] { cholesky_L(wide); }, "Matrix should be square");
    expect_throw_message<std::invalid_argument>([&] { nearest_psd(wide, 1e-8); }, "Matrix should be square");
    // The square block comes first, so the check has to look beyond the first block.
    expect_throw_message<std::invalid_argument>([&] { block_diag({eye(2), wide}); },
                                                "block_diag: matrices must be square");
    // This matrix is square, so it passes the shape check and fails on 2 against 3.
    expect_throw_message<std::runtime_error>([] { RealMatrix({{1, 2}, {3, 1}}).eig(); }, "Matrix is not symmetric.");
}

TEST(RealMatrix, EigenSystemIsSortedAndReconstructsTheMatrix) {
    const auto [D, P] = RealMatrix({{2, 1}, {1, 2}}).eig();
    expect_matrix_near(D, RealMatrix({{3, 0}, {0, 1}}), 1e-14);
    // An eigenvector is fixed only up to its sign, so the size of one component is checked, then
    // that both components agree, as (1, 1)/√2 for eigenvalue 3 requires.
    EXPECT_NEAR(std::fabs(P.at(0, 0)), 1 / std::sqrt(2.0), 1e-14);
    EXPECT_NEAR(P.at(0, 0), P.at(1, 0), 1e-14);

    const RealMatrix A({{4, 1, -2}, {1, 3, 0.5}, {-2, 0.5, 5}});
    const auto eig = A.eig();
    EXPECT_GE(eig.D.at(0, 0), eig.D.at(1, 1));
    EXPECT_GE(eig.D.at(1, 1), eig.D.at(2, 2));
    // Rebuilds A as P D P^T, in that order. A flipped sign in a column of P cancels out, so this
    // check needs no sign convention.
    RealMatrix back = eig.P;
    back *= eig.D;
    back *= eig.P.transpose();
    expect_matrix_near(back, A, 1e-13);
}

TEST(RealMatrix, SignedLogDeterminant) {
    struct Case {
        RealMatrix m;
        double logdet;
        int sign;
    };
    // logdet is the logarithm of the absolute determinant and sign carries the rest: the row swap
    // has determinant -1, giving 0 and -1, and the diagonal one has -24, giving log 24 and -1.
    const Case cases[] = {
        {RealMatrix({{0, 1}, {1, 0}}), 0.0, -1},
        {RealMatrix({{2, 0, 0}, {0, 3, 0}, {0, 0, -4}}), std::log(24.0), -1},
        {RealMatrix({{4, 7}, {2, 6}}), std::log(10.0), 1},  // 24 - 14
    };
    for (const auto& c : cases) {
        const SignedLogDet d = c.m.slogdet();
        EXPECT_NEAR(d.logdet, c.logdet, 1e-14);
        EXPECT_EQ(d.sign, c.sign);
    }
    // The second row is twice the first, so the determinant is 1*4 - 2*2 = 0. That is reported as
    // sign 0 with the logarithm's limit, not as an exception.
    const SignedLogDet singular = RealMatrix({{1, 2}, {2, 4}}).slogdet();
    EXPECT_EQ(singular.sign, 0);
    EXPECT_EQ(singular.logdet, -std::numeric_limits<double>::infinity());
}

TEST(RealMatrix, InverseAndSingularMatrix) {
    // (4 7; 2 6)^-1 = (6 -7; -2 4) / 10
    expect_matrix_near(RealMatrix({{4, 7}, {2, 6}}).inv(), RealMatrix({{0.6, -0.7}, {-0.2, 0.4}}), 1e-15);
    // Unlike slogdet, inv has no value to return for a singular matrix and throws.
    expect_throw_message<std::runtime_error>([] { RealMatrix({{1, 2}, {2, 4}}).inv(); }, "Matrix is singular");
}

TEST(RealMatrix, CholeskyFactorAndNonPositiveMatrix) {
    // Multiplying back gives 2*2 = 4, 1*2 = 2 and 1 + 2 = 3. The comparison covers the upper
    // triangle too, which must hold zeros.
    expect_matrix_near(cholesky_L(RealMatrix({{4, 2}, {2, 3}})), RealMatrix({{2, 0}, {1, std::sqrt(2.0)}}), 1e-15);
    // After the first column the second pivot is 1 - 2*2 = -3, which has no real square root.
    expect_throw_message<std::runtime_error>([] { cholesky_L(RealMatrix({{1, 2}, {2, 1}})); },
                                             "Cholesky decomposition failed (matrix not PSD)");
}

TEST(RealMatrix, BlockDiagonal) {
    expect_matrix_near(block_diag({RealMatrix({5.0}, 1, 1), eye(2)}), RealMatrix({{5, 0, 0}, {0, 1, 0}, {0, 0, 1}}), 0);
    // An empty list is accepted and gives a matrix without rows.
    EXPECT_EQ(block_diag({}).rows(), 0u);
}

TEST(RealMatrix, NearestCorrelationMatrix) {
    // Eigenvalues 3 and -1 with eigenvectors (1,1)/√2 and (1,-1)/√2; raising
    // -1 to 1e-8 and renormalising gives an off-diagonal (3-1e-8)/(3+1e-8).
    const RealMatrix fixed = nearest_psd(RealMatrix({{1, 2}, {2, 1}}), 1e-8);
    EXPECT_EQ(fixed.at(0, 0), 1.0);
    EXPECT_EQ(fixed.at(1, 1), 1.0);
    EXPECT_NEAR(fixed.at(0, 1), (3 - 1e-8) / (3 + 1e-8), 1e-12);
    // The expected value is about 6.7e-9 below 1; an off-diagonal of exactly 1 would make the
    // matrix singular again.
    EXPECT_LT(fixed.at(0, 1), 1.0);
    EXPECT_EQ(fixed.at(0, 1), fixed.at(1, 0));

    // Off-diagonal sizes in a row add up to at most 0.5, so every eigenvalue is at least 0.5, far
    // above the floor of 1e-8, and nothing needs raising.
    const RealMatrix valid({{1, 0.3, -0.2}, {0.3, 1, 0.1}, {-0.2, 0.1, 1}});
    expect_matrix_near(nearest_psd(valid, 1e-8), valid, 1e-14);
}

TEST(RealMatrix, TextForm) {
    std::ostringstream out;
    out << RealMatrix({{1, 2}, {3, 4}});
    // Later rows start with a space to line up under the first, and the text ends with a newline.
    EXPECT_EQ(out.str(), "[[ 1, 2 ]\n [ 3, 4 ]]\n");
}

TEST(RealMatrix, GslRoundTrip) {
    // A shape that is not square shows up any exchange of rows and columns on the way to GSL and
    // back.
    const RealMatrix m({1, 2, 3, 4, 5, 6}, 2, 3);
    const GslMatrixPtr g = m.to_gsl_matrix();
    EXPECT_EQ(g->size1, 2u);
    EXPECT_EQ(g->size2, 3u);
    EXPECT_EQ(gsl_matrix_get(g.get(), 1, 0), 4.0);
    expect_matrix_near(RealMatrix::from_gsl_copy(g.get()), m, 0);
}

}  // namespace

}  // namespace real_matrix_test
